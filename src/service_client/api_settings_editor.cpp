/*
 * Keeps the rows of the settings list in step with the endpoint file and the stored default
 * endpoint. InitApiSettings builds the rows, the default one first and then one for each endpoint
 * read. Adding, modifying and deleting write to the file or the settings first; rows_ and
 * endpointListChanged_ change only after that write succeeded. A file row's value is the line its
 * record stands on, and later writes address the record by it, so a deletion has to renumber the
 * rows behind it. The cookie methods work on the settings alone and touch neither the rows nor the
 * flag.
 */
#include "service_client/api_settings_editor.h"

#include <utility>

#include "app/dialogs.h"
#include "app/preferences.h"
#include "net/list_file.h"
#include "service_client/cookie_setting.h"
#include "service_client/endpoint_list.h"

namespace ferrodot {

namespace {

constexpr const char* kWriteFailed = "写入文件失败";

EndpointRow RowForLine(long long lineNumber, std::string address) {
    return EndpointRow{std::to_string(lineNumber + 1), lineNumber, std::move(address)};
}

}  // namespace

ApiSettingsEditor::ApiSettingsEditor(ApiSettingsParts parts) : parts_(std::move(parts)) {}

void ApiSettingsEditor::InitApiSettings() {
    endpointListChanged_ = false;
    EndpointFile file = ReadEndpointFile(parts_.listPath);
    if (file.overLimit) ReportEndpointLimit(parts_.services.dialogs);

    rows_.clear();
    const std::string defaultEndpoint = parts_.services.settings.DefaultEndpoint();
    rows_.push_back({"1", kDefaultEndpointItem,
                     defaultEndpoint == parts_.builtInEndpoint ? "默认接口" : defaultEndpoint});
    for (ApiEndpoint& endpoint : file.endpoints)
        rows_.push_back(RowForLine(endpoint.lineNumber, std::move(endpoint.address)));
}

std::string ApiSettingsEditor::PickEndpointRow(std::size_t row) const {
    return row < rows_.size() ? rows_[row].api : std::string();
}

bool ApiSettingsEditor::AddEndpoint(const std::string& address) {
    if (address.empty()) {
        parts_.services.dialogs.Message("接口地址不能为空", "添加接口", DialogIcon::Warning);
        return false;
    }
    for (const ListFileEntry& entry : LoadListFile(parts_.listPath)) {
        // The match is exact and runs over the file's records, not over rows_, so the default
        // endpoint's address does not count as a duplicate by itself.
        if (FieldOf(entry.fields, 1) == address) {
            parts_.services.dialogs.Message("存在相同的接口地址，添加失败", "",
                                            DialogIcon::Warning);
            return false;
        }
    }
    // The new record's line keeps later changes on the right line.
    const std::optional<long long> line = AppendRecord(parts_.listPath, EndpointRecord(address));
    if (!line) {
        parts_.services.dialogs.Message(kWriteFailed, "", DialogIcon::Error);
        return false;
    }
    rows_.push_back(RowForLine(*line, address));
    endpointListChanged_ = true;
    return true;
}

bool ApiSettingsEditor::ModifyEndpoint(std::optional<std::size_t> selected,
                                       const std::string& text) {
    if (!selected || *selected >= rows_.size()) return false;
    EndpointRow& row = rows_[*selected];
    // The default row has no line in the file, so its new text goes to the settings; the other
    // rows replace the record on their line.
    if (row.value == kDefaultEndpointItem) {
        if (!parts_.services.settings.SetDefaultEndpoint(text)) {
            parts_.services.dialogs.Message(kWriteFailed, "", DialogIcon::Error);
            return false;
        }
    } else if (!ReplaceRecord(parts_.listPath, row.value, EndpointRecord(text))) {
        parts_.services.dialogs.Message(kWriteFailed, "", DialogIcon::Error);
        return false;
    }
    // Only the text changes: the row keeps its value, as the new record takes the place of the old
    // one on the same line.
    row.api = text;
    endpointListChanged_ = true;
    return true;
}

bool ApiSettingsEditor::DeleteEndpoint(std::optional<std::size_t> selected) {
    if (!selected || *selected >= rows_.size()) return false;
    // Copied out, because the renumbering below still needs the line after the row is erased.
    const long long line = rows_[*selected].value;
    if (line == kDefaultEndpointItem) {
        parts_.services.dialogs.Message("默认接口不可删除", "", DialogIcon::Information);
        return false;
    }
    if (!DeleteRecord(parts_.listPath, line)) {
        parts_.services.dialogs.Message("保存接口数据失败", "", DialogIcon::Error);
        return false;
    }
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*selected));
    // The lines after the deleted one moved up by one.
    for (EndpointRow& row : rows_) {
        if (row.value > line) row = RowForLine(row.value - 1, std::move(row.api));
    }
    endpointListChanged_ = true;
    return true;
}

void ApiSettingsEditor::EditCookie() {
    const std::optional<std::string> entered = parts_.services.dialogs.Input(
        "在这里设置或修改自定义Cookie\n自定义Cookie在所有接口都会生效\n输入为空则清除自定义Cookie",
        "自定义Cookie", parts_.services.settings.CookieSetting());
    // A cancel stores the cookie as it is.
    parts_.services.settings.SetCookieSetting(entered ? *entered
                                                      : parts_.services.settings.CookieSetting());
}

bool ApiSettingsEditor::StoreCookieSetting(const std::string& setting) {
    if (parts_.services.settings.SetCookieSetting(setting)) return true;
    parts_.services.dialogs.Message(kWriteFailed, "", DialogIcon::Error);
    return false;
}

bool ApiSettingsEditor::SetLoginCookie(const std::string& cookieHeader) {
    // Stored escaped, since a raw "+" or "%" would be changed by the decoding before sending.
    return StoreCookieSetting(CookieSettingFromHeader(cookieHeader));
}

bool ApiSettingsEditor::LogOut() {
    return StoreCookieSetting("");
}

}  // namespace ferrodot
