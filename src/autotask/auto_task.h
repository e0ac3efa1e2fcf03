#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/list_file.h"

namespace ferrodot {

// One subscribed bangumi season or list of videos, one line of ferrodotList.txt.
struct AutoTask {
    std::string title;  // data.title when the task was added; shown only
    // A season: data.season_id as the service wrote it. A list: its key (data.list_key, such as
    // "fav:345"). Unique in the list either way.
    std::string seasonId;
    int apiIndex = 0;       // entry of the API box: 0 "默认接口", n the n-th listed endpoint
    std::string listUrl{};  // a list of videos: its page address; "" for a season

    bool IsList() const { return !listUrl.empty(); }
    bool operator==(const AutoTask&) const = default;
};

inline constexpr const char* kDefaultEndpointEntry = "默认接口";
// A longer title is cut (at a character boundary) before it is kept.
inline constexpr std::size_t kMaxTaskTitleBytes = 1024;

// A text made fit for a record field, whose fields are separated by CR LF: CR and LF become a
// space, other control characters are dropped, and at most `maxBytes` bytes are kept.
std::string RecordFieldText(std::string_view text, std::size_t maxBytes = kMaxTaskTitleBytes);
// A season id is decimal digits only (at most 20 of them).
bool IsSeasonId(std::string_view text);

// The record's fields: title, season id and API index, each made fit for a field. A list's
// record is "list", its key, title, address and API index, stored behind a zero byte
// (EncodeZeroLedRecord) so that readers of the season records alone skip it.
Record AutoTaskRecord(const AutoTask& task);
// The file line of a task.
std::string AutoTaskLine(const AutoTask& task);
// Missing fields read as empty; an empty or non-numeric index reads as 0. A record with more
// than three fields (a title with a line break, as older builds wrote it) reads its last two
// fields as the season id and the index when they fit, and joins the rest into the title.
AutoTask AutoTaskFromRecord(const Record& fields);
// The task of a line as the list file loads it (ZeroByte::Dropped): a season, a list, or
// nothing for a record of a kind this build does not know.
std::optional<AutoTask> AutoTaskFromEntry(const ListFileEntry& entry);

// The API index as the file keeps it: its leading number, 0 when there is none.
[[nodiscard]] int ParseApiIndex(std::string_view text);

}  // namespace ferrodot
