#include "autotask/auto_task.h"

#include <algorithm>
#include <climits>

#include "app/settings_store.h"
#include "net/text_encoding.h"

namespace ferrodot {

std::string RecordFieldText(std::string_view text, std::size_t maxBytes) {
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') {
            out += ' ';
        } else if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        }
        if (out.size() > maxBytes) break;
    }
    return std::string(Utf8Prefix(out, maxBytes));
}

bool IsSeasonId(std::string_view text) {
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Record AutoTaskRecord(const AutoTask& task) {
    return {RecordFieldText(task.title), RecordFieldText(task.seasonId),
            std::to_string(task.apiIndex)};
}

std::string AutoTaskLine(const AutoTask& task) {
    return EncodeRecord(AutoTaskRecord(task));
}

int ParseApiIndex(std::string_view text) {
    return static_cast<int>(std::clamp<std::int64_t>(LeadingNumber(text), INT_MIN, INT_MAX));
}

AutoTask AutoTaskFromRecord(const Record& fields) {
    std::size_t titleFields = 1;
    if (fields.size() > 3 && IsSeasonId(fields[fields.size() - 2])) titleFields = fields.size() - 2;
    std::string title;
    for (std::size_t i = 0; i < titleFields && i < fields.size(); ++i) {
        if (i > 0) title += ' ';
        title += fields[i];
    }
    AutoTask task;
    task.title = RecordFieldText(title);
    if (fields.size() > titleFields) task.seasonId = RecordFieldText(fields[titleFields]);
    if (fields.size() > titleFields + 1) task.apiIndex = ParseApiIndex(fields[titleFields + 1]);
    return task;
}

}  // namespace ferrodot
