#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ferrodot {

class Dialogs;
class Logger;
class SettingsStore;
class SharedSettings;

// An entry of the API box 组合框1: the text shown and its item value (-1 for "默认接口", else
// the endpoint's line in apiList.txt).
struct EndpointEntry {
    std::string text;
    long long value = 0;

    bool operator==(const EndpointEntry&) const = default;
};

// The API box and the way to the settings window. Called on the UI thread only.
class EndpointBoxView {
  public:
    virtual ~EndpointBoxView() = default;
    virtual void SetEndpointEntries(const std::vector<EndpointEntry>& entries) = 0;
    virtual void SelectEndpointEntry(int index) = 0;
    // Shows the API settings window modally; true when it changed the list or the default.
    virtual bool RunApiSettings() = 0;
};

struct EndpointSelectorParts {
    SharedSettings& shared;
    SettingsStore& settings;
    Logger& logger;
    Dialogs& dialogs;
    EndpointBoxView& view;
    std::string listPath;  // apiList.txt in the program folder
};

// Which endpoint the requests go to: the entries of 组合框1 and the choice among them.
class EndpointSelector {
  public:
    explicit EndpointSelector(EndpointSelectorParts parts);

    // Fills the box from apiList.txt; the selection is left to the caller.
    void LoadEndpointList();
    // The user chose entry `index`; the choice is stored for the next start.
    void SelectEndpoint(int index);
    // The stored choice, without storing it again. An index outside the box picks the default.
    void SelectAtStartup();
    // The "..." button: the settings window, then the box reloaded when the window changed it.
    void OpenApiSettings();

    const std::vector<EndpointEntry>& Entries() const { return entries_; }
    int SelectedIndex() const { return selected_; }

  private:
    // Points currentEndpoint at entry `index` (the default one when there is no such entry)
    // and returns the index selected.
    int Apply(int index);

    EndpointSelectorParts parts_;
    std::vector<EndpointEntry> entries_;
    int selected_ = 0;
};

// [解析] 默认接口 and [解析] Cookie into the shared settings (start-up).
void LoadEndpointSettings(const SettingsStore& settings, SharedSettings& shared,
                          const std::string& builtInEndpoint);

}  // namespace ferrodot
