#pragma once

#include <string>
#include <vector>

#include "net/list_file.h"

namespace ferrodot {

class Dialogs;

// Lines of apiList.txt beyond this one are not loaded (adding does not check the limit).
inline constexpr long long kMaxEndpointLines = 100;
// The item value of the entry "默认接口" and of the default row of the settings window.
inline constexpr long long kDefaultEndpointItem = -1;

// One endpoint of apiList.txt: the record on line `lineNumber` (from 1), field 1 its address.
struct ApiEndpoint {
    long long lineNumber = 0;
    std::string address;
};

struct EndpointFile {
    std::vector<ApiEndpoint> endpoints;  // the non-empty records of lines 1 to 100
    bool overLimit = false;              // the file has more than 100 lines
    bool refused = false;  // not a regular file, or too large: not read, and not to be replaced
};

// The record of an endpoint: its address as field 1, followed by CR LF (an empty second field).
Record EndpointRecord(const std::string& address);

// A missing file gives no endpoints.
[[nodiscard]] EndpointFile ReadEndpointFile(const std::string& path);

// The information box about the lines beyond the limit.
void ReportEndpointLimit(Dialogs& dialogs);

}  // namespace ferrodot
