#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/services.h"

namespace ferrodot {

// A row of 接口列表框: "ID", its item value (-1 for the default row, else the endpoint's line
// in apiList.txt) and "API".
struct EndpointRow {
    std::string id;
    long long value = 0;
    std::string api;

    bool operator==(const EndpointRow&) const = default;
};

struct ApiSettingsParts {
    Services services;
    std::string listPath;         // apiList.txt
    std::string builtInEndpoint;  // shown as "默认接口" while it is the default
};

// What the API settings window does, without the window: the rows of its list and the
// changes of apiList.txt, the default endpoint and the cookie. A failed write leaves rows and
// file as they were. UI thread only.
class ApiSettingsEditor {
  public:
    explicit ApiSettingsEditor(ApiSettingsParts parts);

    // The window opens: the rows are read afresh.
    void InitApiSettings();
    const std::vector<EndpointRow>& Rows() const { return rows_; }
    // The text for 编辑框1 when a row is activated.
    std::string PickEndpointRow(std::size_t row) const;

    // Each returns true when it changed a row.
    bool AddEndpoint(const std::string& address);
    bool ModifyEndpoint(std::optional<std::size_t> selected, const std::string& text);
    bool DeleteEndpoint(std::optional<std::size_t> selected);
    void EditCookie();
    // A log-in gave this Cookie header: it becomes the cookie setting, so that every request
    // sends exactly it. False (after "写入文件失败") when the file could not be written; the
    // setting holds it for this run all the same.
    bool SetLoginCookie(const std::string& cookieHeader);
    // "退出登录": the cookie setting is cleared.
    bool LogOut();

    // The list or the default endpoint changed since the window opened.
    bool EndpointListChanged() const { return endpointListChanged_; }

  private:
    bool StoreCookieSetting(const std::string& setting);

    ApiSettingsParts parts_;
    std::vector<EndpointRow> rows_;
    bool endpointListChanged_ = false;
};

}  // namespace ferrodot
