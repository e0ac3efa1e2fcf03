/*
 * Keeps the endpoint choice in step between the box, the shared settings and the stored index.
 * Entry 0 is the default and the endpoints of the list file follow it. LoadEndpointList has to run
 * before a choice is applied, because Apply checks the index against the loaded entries and falls
 * back to the default.
 */
#include "service/endpoint_selector.h"

#include <utility>

#include "app/logger.h"
#include "app/settings_store.h"
#include "app/shared_settings.h"
#include "service/endpoint_list.h"

namespace ferrodot {

EndpointSelector::EndpointSelector(EndpointSelectorParts parts) : parts_(std::move(parts)) {}

void EndpointSelector::LoadEndpointList() {
    parts_.logger.WriteLog("正在读取接口列表...", LogLevel::Info);
    EndpointFile file = ReadEndpointFile(parts_.listPath);
    if (file.overLimit) ReportEndpointLimit(parts_.dialogs);

    entries_.clear();
    entries_.push_back({"默认接口", kDefaultEndpointItem});
    for (ApiEndpoint& endpoint : file.endpoints)
        entries_.push_back({std::move(endpoint.address), endpoint.lineNumber});
    parts_.view.SetEndpointEntries(entries_);
}

int EndpointSelector::Apply(int index) {
    const bool listed = index >= 0 && index < static_cast<int>(entries_.size());
    // The default entry's text is a label, not an address, so its address comes from the shared
    // settings.
    if (listed && entries_[index].value != kDefaultEndpointItem) {
        parts_.shared.SetCurrentEndpoint(entries_[index].text);
    } else {
        parts_.shared.SetCurrentEndpoint(parts_.shared.DefaultEndpoint());
    }
    selected_ = listed ? index : 0;
    return selected_;
}

void EndpointSelector::SelectEndpoint(int index) {
    const int selected = Apply(index);
    parts_.settings.WriteIni("解析", "当前接口", std::to_string(selected));
}

void EndpointSelector::SelectAtStartup() {
    const long long stored = LeadingNumber(parts_.settings.ReadIni("解析", "当前接口", "0"));
    // Checked before narrowing to int, so a huge stored number cannot wrap into a valid index.
    // With 3 entries, 2 passes, while 7 becomes -1, which Apply turns into entry 0.
    const bool listed = stored >= 0 && stored < static_cast<long long>(entries_.size());
    parts_.view.SelectEndpointEntry(Apply(listed ? static_cast<int>(stored) : -1));
}

void EndpointSelector::OpenApiSettings() {
    if (!parts_.view.RunApiSettings()) return;
    LoadEndpointList();
    // A reload can shift positions, so the endpoint in use is found again by its address; if it is
    // gone, index 0 selects the default.
    const std::string current = parts_.shared.CurrentEndpoint();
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

// Has to run before SelectAtStartup, which may copy the default endpoint set here into the current
// one.
void LoadEndpointSettings(const SettingsStore& settings, SharedSettings& shared,
                          const std::string& builtInEndpoint) {
    shared.SetCookieSetting(settings.ReadIni("解析", "Cookie", ""));
    shared.SetDefaultEndpoint(settings.ReadIni("解析", "默认接口", builtInEndpoint));
}

}  // namespace ferrodot
