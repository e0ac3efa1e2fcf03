#include "service_client/endpoint_list.h"

#include "app/dialogs.h"
#include "net/list_file.h"
#include "net/record_lines.h"
#include "os/atomic_file.h"

namespace ferrodot {

Record EndpointRecord(const std::string& address) {
    return {address, ""};
}

EndpointFile ReadEndpointFile(const std::string& path) {
    EndpointFile file;
    file.overLimit = CountLines(ReadWholeFile(path)) > kMaxEndpointLines;
    for (ListFileEntry& entry : LoadListFile(path)) {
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
