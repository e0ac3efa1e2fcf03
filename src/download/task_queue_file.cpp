/*
 * Turns the task queue into JSON text and back, and moves that text to and from disk. Saving
 * passes the rows through RowJson and QueueFileText into one atomic write; loading reads the file
 * up to a size cap, and ParseQueueFile rebuilds the rows with RowFrom. Reading is lenient: a
 * missing or mistyped field gets a default, and a row is dropped when it is no object or its state
 * or CID is unusable. Both directions share the name tables and the JSON keys, so a change to one
 * side needs the same change on the other.
 */
#include "download/task_queue_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "os/atomic_file.h"
#include "os/own_file.h"

namespace ferrodot {

namespace {

using Json = nlohmann::json;

// A file with another number does not parse, so raising it makes LoadQueueFile move existing files
// aside.
constexpr int kFormat = 1;
constexpr unsigned kOwnerOnly = 0600;

// Pairs an enum value with its name in the file. The array sizes below must match their entries: a
// spare element would have a null name, which ValueOf would compare with a string.
template <typename Enum>
struct Named {
    Enum value;
    const char* name;
};

// Queued must stay first, because NameOf falls back to the first entry: a phase that is not
// listed, such as that of a running row, is stored as "waiting". Paused is left out here and
// handled by StoredPhase and the "paused" flag.
constexpr std::array<Named<TaskPhase>, 4> kPhases{{{TaskPhase::Queued, "waiting"},
                                                   {TaskPhase::Failed, "failed"},
                                                   {TaskPhase::Stopped, "stopped"},
                                                   {TaskPhase::Cancelled, "cancelled"}}};
// These names are part of the file format. A step stored under a name that is no longer listed
// loads as Merge.
constexpr std::array<Named<FailedStep>, 10> kSteps{{{FailedStep::CreateFolder, "folder"},
                                                    {FailedStep::StreamAddress, "address"},
                                                    {FailedStep::FetchSubtitle, "subtitle"},
                                                    {FailedStep::WriteSubtitle, "subtitleFile"},
                                                    {FailedStep::OutputExists, "outputExists"},
                                                    {FailedStep::StartDownloader, "downloader"},
                                                    {FailedStep::VideoStream, "videoStream"},
                                                    {FailedStep::AudioStream, "audioStream"},
                                                    {FailedStep::StartMerge, "mergeProcess"},
                                                    {FailedStep::Merge, "merge"}}};
// Unknown is first, so it is what NameOf writes for a kind without an entry, and RowFrom chooses
// it too for a name it does not find.
constexpr std::array<Named<FailureKind>, 11> kKinds{{{FailureKind::Unknown, "unknown"},
                                                     {FailureKind::DiskFull, "diskFull"},
                                                     {FailureKind::NoPermission, "noPermission"},
                                                     {FailureKind::FolderMissing, "folderMissing"},
                                                     {FailureKind::HttpStatus, "httpStatus"},
                                                     {FailureKind::TimedOut, "timedOut"},
                                                     {FailureKind::Network, "network"},
                                                     {FailureKind::ServiceMessage, "service"},
                                                     {FailureKind::ProgramMissing, "program"},
                                                     {FailureKind::JoinFailed, "join"},
                                                     {FailureKind::Cancelled, "cancelled"}}};

template <typename Enum, std::size_t N>
const char* NameOf(const std::array<Named<Enum>, N>& names, Enum value) {
    for (const auto& named : names) {
        if (named.value == value) return named.name;
    }
    return names.front().name;
}

// Unlike NameOf it has no fallback of its own, so the caller decides: RowFrom drops a row with an
// unknown phase but keeps one with an unknown step or kind.
template <typename Enum, std::size_t N>
std::optional<Enum> ValueOf(const std::array<Named<Enum>, N>& names, const std::string& name) {
    for (const auto& named : names) {
        if (name == named.name) return named.value;
    }
    return std::nullopt;
}

// The type is checked before get, which throws on a mismatch; a number or null under the key
// therefore reads as "".
std::string Text(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a JSON true counts; 1 or "true" reads as false.
bool Flag(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A string such as "3" or a fraction such as 1.5 reads as 0.
int Number(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// Where the addresses came from, so that they can be asked for again once they have run out.
Json SourceJson(const AddressSource& source) {
    return Json{{"endpoint", source.endpoint},
                {"link", source.link},
                {"part", source.part},
                {"quality", source.quality},
                {"mirrorWish", source.mirrorWish},
                {"codec", source.wishes.codec},
                {"container", source.wishes.container}};
}

// An empty object gives empty texts, part 0 and quality 0, which is how a row without a "source"
// loads.
AddressSource SourceFrom(const Json& json) {
    return {.endpoint = Text(json, "endpoint"),
            .link = Text(json, "link"),
            .part = Number(json, "part"),
            .quality = Number(json, "quality"),
            .mirrorWish = Flag(json, "mirrorWish"),
            .wishes = {.codec = Text(json, "codec"), .container = Text(json, "container")}};
}

Json ExtrasJson(const TaskExtras& extras) {
    Json subtitles = Json::array();
    for (const SubtitleSource& subtitle : extras.subtitles)
        subtitles.push_back(Json{{"lan", subtitle.lan}, {"address", subtitle.address}});
    return Json{{"folder", extras.folder},
                {"subtitles", std::move(subtitles)},
                {"mediaInfoUrl", extras.mediaInfoUrl},
                {"danmakuUrl", extras.danmakuUrl},
                {"nfo", extras.nfo}};
}

TaskExtras ExtrasFrom(const Json& json) {
    TaskExtras extras{.folder = Text(json, "folder"),
                      .mediaInfoUrl = Text(json, "mediaInfoUrl"),
                      .danmakuUrl = Text(json, "danmakuUrl"),
                      .nfo = Text(json, "nfo")};
    const auto subtitles = json.find("subtitles");
    // Without a subtitle array the other extras are still kept.
    if (subtitles == json.end() || !subtitles->is_array()) return extras;
    // Entries that are not objects are skipped; an object without "lan" or "address" still gives
    // an entry, with empty text for what it lacks.
    for (const Json& subtitle : *subtitles) {
        if (subtitle.is_object())
            extras.subtitles.push_back({Text(subtitle, "lan"), Text(subtitle, "address")});
    }
    return extras;
}

// An object member, or an empty object when there is none.
const Json& Member(const Json& object, const char* key) {
    // Static because the function returns a reference, which must stay valid after the call. In
    // the other case the reference points into `object` and lives as long as that does.
    static const Json none = Json::object();
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : none;
}

// Without this step NameOf would find no entry for Paused and store it as "waiting", so a reader
// that ignores the "paused" flag would queue the row again.
TaskPhase StoredPhase(TaskPhase phase) {
    return phase == TaskPhase::Paused ? TaskPhase::Stopped : phase;
}

Json RowJson(const KeptTask& row) {
    const TaskRequest& r = row.request;
    Json json{{"cid", r.cid},
              {"episodeTitle", r.episodeTitle},
              {"title", r.title},
              {"videoUrl", r.videoUrl},
              {"audioUrl", r.audioUrl},
              {"subtitleUrl", r.subtitleUrl},
              {"origin", r.origin == TaskOrigin::AutoTask ? "autoTask" : "manual"},
              {"mirror", r.mirror},
              {"folder", r.folder},
              {"source", SourceJson(r.source)},
              {"extras", ExtrasJson(r.extras)},
              {"avid", r.avid},
              {"parts", r.parts},
              {"listKey", r.listKey},
              {"state", NameOf(kPhases, StoredPhase(row.state.phase))}};
    // A reader that knows no pause still finds a valid row: a stopped one.
    if (row.state.phase == TaskPhase::Paused) json["paused"] = true;
    // A failed row without details gets no "failure" member; RowFrom then fills in Merge, Unknown,
    // an empty detail and status 0.
    if (row.state.phase == TaskPhase::Failed && row.state.failure) {
        const TaskFailure& f = *row.state.failure;
        json["failure"] = Json{{"step", NameOf(kSteps, f.step)},
                               {"kind", NameOf(kKinds, f.kind)},
                               {"httpStatus", f.httpStatus},
                               {"detail", f.detail}};
    }
    return json;
}

// The inverse of RowJson. The request's initializers have to follow the declaration order of
// TaskRequest, so a new field goes in at its place there.
std::optional<KeptTask> RowFrom(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    std::optional<TaskPhase> phase = ValueOf(kPhases, Text(json, "state"));
    // The flag counts only together with "stopped": "stopped" with "paused": true loads as Paused,
    // while "failed" with the same flag stays Failed.
    if (phase == TaskPhase::Stopped && Flag(json, "paused")) phase = TaskPhase::Paused;
    const std::string cid = Text(json, "cid");
    // The CID is the key of the duplicate check, so a row without one cannot be used.
    if (!phase || cid.empty()) return std::nullopt;
    KeptTask row{.request = {.videoUrl = Text(json, "videoUrl"),
                             .audioUrl = Text(json, "audioUrl"),
                             .episodeTitle = Text(json, "episodeTitle"),
                             .title = Text(json, "title"),
                             .cid = cid,
                             .subtitleUrl = Text(json, "subtitleUrl"),
                             .origin = Text(json, "origin") == "autoTask" ? TaskOrigin::AutoTask
                                                                          : TaskOrigin::Manual,
                             .mirror = Flag(json, "mirror"),
                             .source = SourceFrom(Member(json, "source")),
                             .extras = ExtrasFrom(Member(json, "extras")),
                             .folder = Text(json, "folder"),
                             // What the download records keep once the file is complete.
                             .avid = Text(json, "avid"),
                             .parts = std::max(0, Number(json, "parts")),
                             .listKey = Text(json, "listKey")},
                 .state = TaskState::Of(*phase)};
    // Replaces the plain state set above with one that carries the failure. An unreadable step or
    // kind is no reason to lose the row, as its request is still complete.
    if (*phase == TaskPhase::Failed) {
        const auto failure = json.find("failure");
        const Json none = Json::object();
        const Json& f = failure != json.end() && failure->is_object() ? *failure : none;
        row.state =
            TaskState::Failed(ValueOf(kSteps, Text(f, "step")).value_or(FailedStep::Merge),
                              ValueOf(kKinds, Text(f, "kind")).value_or(FailureKind::Unknown),
                              Text(f, "detail"), Number(f, "httpStatus"));
    }
    return row;
}

}  // namespace

std::string QueueFileText(const std::vector<KeptTask>& rows) {
    Json tasks = Json::array();
    for (const KeptTask& row : rows) tasks.push_back(RowJson(row));
    // The dump indents with one tab per level and leaves non-ASCII text as it is.
    const Json file{{"format", kFormat}, {"tasks", std::move(tasks)}};
    // Text from the service is not checked for UTF-8 on its way in; a bad byte is replaced here
    // rather than losing the whole queue.
    return file.dump(1, '\t', false, Json::error_handler_t::replace) + "\n";
}

std::optional<std::vector<KeptTask>> ParseQueueFile(std::string_view text) {
    // With exceptions off, bad JSON gives a discarded value, which is no object and so fails the
    // next test.
    const Json file = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    // A missing "format" reads as 0 and is turned away as well.
    if (!file.is_object() || Number(file, "format") != kFormat) return std::nullopt;
    const auto tasks = file.find("tasks");
    if (tasks == file.end() || !tasks->is_array()) return std::nullopt;
    std::vector<KeptTask> rows;
    // An unreadable row costs only itself: of three rows with a bad second one, the first and
    // third are returned in that order. An empty array gives an empty queue, not nullopt.
    for (const Json& task : *tasks) {
        if (std::optional<KeptTask> row = RowFrom(task)) rows.push_back(std::move(*row));
    }
    return rows;
}

bool SaveQueueFile(const std::string& path, const std::vector<KeptTask>& rows) {
    return WriteFileAtomically(path, QueueFileText(rows), kOwnerOnly);
}

// The results below list the rows, then `broken`, then `refused`.
LoadedQueue LoadQueueFile(const std::string& path) {
    const OwnFileText file = ReadOwnFile(path, kMaxQueueFileBytes);
    // Checked first, so that a refused path never reaches the rename below.
    if (file.state == OwnFileState::Refused) return {{}, false, true};
    // An empty file counts as an empty queue. It has to be caught before parsing, since empty text
    // is not valid JSON and would be reported as broken.
    if (file.state == OwnFileState::Missing ||
        (file.state == OwnFileState::Read && file.text.empty()))
        return {};
    if (file.state == OwnFileState::Read) {
        if (std::optional<std::vector<KeptTask>> rows = ParseQueueFile(file.text))
            return {std::move(*rows), false, false};
    }
    // Reached when the text was read but holds no queue, and also for any read state not handled
    // above. On POSIX systems the rename replaces an earlier ".broken" file, so only the latest
    // one is kept.
    const std::string aside = path + ".broken";
    std::rename(path.c_str(), aside.c_str());
    return {{}, true};
}

}  // namespace ferrodot
