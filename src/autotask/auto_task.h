#pragma once

#include <string>
#include <string_view>

#include "net/list_file.h"

namespace ferrodot {

// One subscribed bangumi season, one line of ferrodotList.txt.
struct AutoTask {
    std::string title;     // data.title when the task was added; shown only
    std::string seasonId;  // data.season_id as the service wrote it; unique in the list
    int apiIndex = 0;      // entry of the API box: 0 "默认接口", n the n-th listed endpoint
};

inline constexpr const char* kDefaultEndpointEntry = "默认接口";

// The record's fields: title, season id and API index.
Record AutoTaskRecord(const AutoTask& task);
// The file line of a task.
std::string AutoTaskLine(const AutoTask& task);
// Missing fields read as empty; an empty or non-numeric index reads as 0.
AutoTask AutoTaskFromRecord(const Record& fields);

// The API index as the file keeps it: its leading number, 0 when there is none.
int ParseApiIndex(std::string_view text);

}  // namespace ferrodot
