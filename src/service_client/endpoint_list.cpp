/*
 * Reads the endpoint file into the addresses to be loaded, with flags for a file that is too long
 * or refused, and builds the record for one address.
 */
#include "service_client/endpoint_list.h"

#include "app/dialogs.h"
#include "net/list_file.h"

namespace ferrodot {

Record EndpointRecord(const std::string& address) {
    return {address, ""};
}

EndpointFile ReadEndpointFile(const std::string& path) {
    EndpointFile file;
    ListFileContents contents = ReadListFile(path);
    file.overLimit = contents.lineCount > kMaxEndpointLines;
    file.refused = contents.state == OwnFileState::Refused;
    for (ListFileEntry& entry : contents.entries) {
        // The limit goes by line number, not by endpoints found: an empty line uses up one of the
        // 100.
        if (entry.lineNumber > kMaxEndpointLines) break;
        file.endpoints.push_back({entry.lineNumber, FieldOf(entry.fields, 1)});
    }
    return file;
}

void ReportEndpointLimit(Dialogs& dialogs) {
    dialogs.Message("接口数量已经超过100个，程序只会加载前100个接口地址！", "初始化",
                    DialogIcon::Information);
}

}  // namespace ferrodot
