/*
 * Fills the endpoint box and stores which endpoint is chosen. LoadEndpointList turns the file into
 * entries_, with the default entry at index 0, and hands them to the view; SelectEndpoint turns an
 * index into the address for the settings. After a change in the settings window, OpenApiSettings
 * reloads and looks for the current endpoint by its address, as its index may have shifted.
 */
#include "service_client/endpoint_selector.h"

#include <utility>

#include "app/logger.h"
#include "app/preferences.h"
#include "service_client/endpoint_list.h"

namespace ferrodot {

EndpointSelector::EndpointSelector(EndpointSelectorParts parts) : parts_(std::move(parts)) {}

void EndpointSelector::LoadEndpointList() {
    parts_.services.logger.WriteLog("正在读取接口列表...", LogLevel::Info);
    EndpointFile file = ReadEndpointFile(parts_.listPath);
    if (file.overLimit) ReportEndpointLimit(parts_.services.dialogs);
    if (file.refused && !refusalReported_) {
        refusalReported_ = true;
        parts_.services.logger.WriteLog(
            "接口列表文件 " + parts_.listPath + " 不是普通文件或过大，未读取也不会改写",
            LogLevel::Warn);
    }

    entries_.clear();
    entries_.push_back({"默认接口", kDefaultEndpointItem});
    for (ApiEndpoint& endpoint : file.endpoints)
        entries_.push_back({std::move(endpoint.address), endpoint.lineNumber});
    parts_.view.SetEndpointEntries(entries_);
}

void EndpointSelector::SelectEndpoint(int index) {
    Preferences& settings = parts_.services.settings;
    const bool listed = index >= 0 && index < static_cast<int>(entries_.size());
    // An index outside entries_, such as -1, is passed on as it is, but together with the default
    // endpoint's address.
    settings.ChooseEndpoint(index, listed && entries_[index].value != kDefaultEndpointItem
                                       ? entries_[index].text
                                       : settings.DefaultEndpoint());
}

void EndpointSelector::OpenApiSettings() {
    if (!parts_.view.RunApiSettings()) return;
    LoadEndpointList();
    const std::string current = parts_.services.settings.CurrentEndpoint();
    // Index 0, the default entry, stays when no address matches, for instance after the endpoint
    // was deleted. The search starts at 1 because entry 0 holds a label, not an address.
    int index = 0;
    for (std::size_t i = 1; i < entries_.size(); ++i) {
        if (entries_[i].text == current) {
            index = static_cast<int>(i);
            break;
        }
    }
    // The stored choice follows what the box now shows.
    SelectEndpoint(index);
    parts_.view.SelectEndpointEntry(index);
}

}  // namespace ferrodot
