#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/services.h"

namespace ferrodot {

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
    Services services;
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
    // The "..." button: the settings window, then the box reloaded when the window changed it.
    void OpenApiSettings();

    const std::vector<EndpointEntry>& Entries() const { return entries_; }

  private:
    EndpointSelectorParts parts_;
    std::vector<EndpointEntry> entries_;
    bool refusalReported_ = false;  // a refused list file is said once
};

}  // namespace ferrodot
