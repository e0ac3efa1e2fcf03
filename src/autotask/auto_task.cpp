/*
 * Converts subscribed tasks to and from the lines of the list file. A season and a list of videos
 * have different records: AutoTaskLine picks the encoding by IsList, and AutoTaskFromEntry picks
 * the reader by the zero-byte mark. Texts are cleaned by RecordFieldText in both directions, so a
 * hand-edited file is held to the same limits as a new task.
 */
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
        // One byte over the limit is enough for Utf8Prefix to make the cut below, so the rest of a
        // long text isn't walked.
        if (out.size() > maxBytes) break;
    }
    return std::string(Utf8Prefix(out, maxBytes));
}

bool IsSeasonId(std::string_view text) {
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

constexpr const char* kListKind = "list";

}  // namespace

Record AutoTaskRecord(const AutoTask& task) {
    if (task.IsList()) {
        // AutoTaskFromEntry reads these fields back by position, so a change of order here must be
        // made there too.
        return {kListKind, RecordFieldText(task.seasonId), RecordFieldText(task.title),
                RecordFieldText(task.listUrl), std::to_string(task.apiIndex)};
    }
    return {RecordFieldText(task.title), RecordFieldText(task.seasonId),
            std::to_string(task.apiIndex)};
}

std::string AutoTaskLine(const AutoTask& task) {
    const Record record = AutoTaskRecord(task);
    return task.IsList() ? EncodeZeroLedRecord(record) : EncodeRecord(record);
}

std::optional<AutoTask> AutoTaskFromEntry(const ListFileEntry& entry) {
    if (!entry.zeroLed) return AutoTaskFromRecord(entry.fields);
    // The zero byte left an empty first field; the kind follows it.
    if (FieldOf(entry.fields, 2) != kListKind) return std::nullopt;
    AutoTask task;
    // Positions count from 1: the empty field is 1 and the kind 2, which puts the key at 3 and the
    // index at 6.
    task.seasonId = RecordFieldText(FieldOf(entry.fields, 3));
    task.title = RecordFieldText(FieldOf(entry.fields, 4));
    task.listUrl = RecordFieldText(FieldOf(entry.fields, 5));
    task.apiIndex = ParseApiIndex(FieldOf(entry.fields, 6));
    if (task.seasonId.empty() || task.listUrl.empty()) return std::nullopt;
    return task;
}

int ParseApiIndex(std::string_view text) {
    // Clamped before narrowing, so 3000000000 becomes INT_MAX instead of wrapping to a negative
    // index.
    return static_cast<int>(std::clamp<std::int64_t>(LeadingNumber(text), INT_MIN, INT_MAX));
}

AutoTask AutoTaskFromRecord(const Record& fields) {
    std::size_t titleFields = 1;
    // With "A", "B", "123", "0" the last field but one is a season id, so two fields form the
    // title "A B". Were it not digits, the title would be "A" and the second field the id.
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
