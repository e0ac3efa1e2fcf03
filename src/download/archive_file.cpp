/*
 * Keeps download records as lines of text and answers questions about them from an index in
 * memory. Add, HasPart, HasVideo and Forget each take the mutex and then call LoadLocked, so the
 * first of them pays for reading the file; the helpers ending in Locked rely on that mutex being
 * held. Add changes the index first and the file second, while Forget rewrites the file and
 * touches the index only once that has succeeded. ArchiveLine and ParseArchiveLine are the two
 * directions of the same line format.
 */
#include "download/archive_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include "app/logger.h"
#include "os/atomic_file.h"
#include "os/own_file.h"

namespace ferrodot {
namespace {

constexpr std::string_view kNote = "# ferrodot download records: CID AVID PARTS LIST\n";
constexpr std::size_t kMaxKeyBytes = 64;
// What separates the fields of a line.
constexpr std::string_view kBlanks = " \t\n\v\f\r";

// An id written in decimal digits alone, within 64 bits.
std::optional<std::uint64_t> IdOf(std::string_view text) {
    // UINT64_MAX has 20 digits, so longer text is refused even when it is only leading zeros. A
    // 20-digit number above that maximum passes here and is refused by the error from from_chars.
    if (text.empty() || text.size() > 20 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

bool IsNumber(std::string_view text) {
    return IdOf(text).has_value();
}

// The largest id stands for "no video" in the index.
bool IsVideoId(std::string_view text) {
    const auto id = IdOf(text);
    return id && *id != UINT64_MAX;
}

bool IsKey(std::string_view text) {
    // A blank inside a key would split it into two fields of the line, so only visible ASCII is
    // let through.
    return !text.empty() && text.size() <= kMaxKeyBytes &&
           std::all_of(text.begin(), text.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte > 0x20 && byte < 0x7F;
           });
}

// The line's fields when it has exactly `Count` of them.
template <std::size_t Count>
std::optional<std::array<std::string_view, Count>> Fields(std::string_view line) {
    std::array<std::string_view, Count> fields;
    std::size_t found = 0;
    for (;;) {
        const std::size_t start = line.find_first_not_of(kBlanks);
        if (start == std::string_view::npos) break;
        // One field too many refuses the line before the array could be overrun.
        if (found == Count) return std::nullopt;
        line.remove_prefix(start);
        // The last field has no blank after it; min turns that npos into the rest of the line.
        const std::size_t end = std::min(line.find_first_of(kBlanks), line.size());
        fields[found++] = line.substr(0, end);
        line.remove_prefix(end);
    }
    if (found != Count) return std::nullopt;
    return fields;
}

bool IsNote(std::string_view line) {
    return line.empty() || line.front() == '#';
}

}  // namespace

std::optional<DownloadedItem> ParseArchiveLine(std::string_view line) {
    if (IsNote(line)) return std::nullopt;
    const auto fields = Fields<4>(line);
    if (!fields) return std::nullopt;
    const auto [cid, avid, parts, list] = *fields;
    if (!IsNumber(cid) || !(IsVideoId(avid) || avid == "-") || !IsNumber(parts) || !IsKey(list))
        return std::nullopt;
    DownloadedItem item;
    // The fields are views into `line`; the item's strings copy them, so the item may outlive the
    // line.
    item.cid = cid;
    item.avid = avid == "-" ? std::string_view() : avid;
    // IsNumber lets 20 digits pass, where std::stoi would throw. More than six characters
    // therefore count as an unknown number: "12" gives 12, "1234567" gives 0.
    item.parts = parts.size() > 6 ? 0 : std::stoi(std::string(parts));
    item.listKey = list == "-" ? std::string_view() : list;
    return item;
}

std::string ArchiveLine(const DownloadedItem& item) {
    return item.cid + " " + (item.avid.empty() ? "-" : item.avid) + " " +
           std::to_string(item.parts) + " " + (item.listKey.empty() ? "-" : item.listKey);
}

ArchiveFile::ArchiveFile(std::string path, bool perList, Logger* log)
    : path_(std::move(path)), perList_(perList), log_(log) {}

void ArchiveFile::LoadLocked() {
    if (loaded_) return;
    // Set before the reading, so a file that is missing or refused is not tried again on the next
    // call.
    loaded_ = true;
    // Line by line into the index: the file's text is never held whole.
    const OwnFileState state =
        ReadOwnFileLines(path_, kMaxArchiveFileBytes, [this](std::string_view line) {
            if (const auto item = ParseArchiveLine(line)) IndexLocked(*item);
        });
    if (state != OwnFileState::Refused) return;
    // A file cut off part-way is no record of anything.
    scopes_.clear();
    refused_ = true;
    if (log_ != nullptr)
        log_->WriteLog("下载记录文件 " + path_ + " 不是普通文件或过大，未读取也不会改写",
                       LogLevel::Warn);
}

ArchiveFile::Index* ArchiveFile::ScopeLocked(std::string_view listKey) {
    // A lookup with find makes no empty scope for a list that is merely asked about, unlike the
    // operator[] in IndexLocked.
    const auto found = scopes_.find(perList_ ? std::string(listKey) : std::string());
    return found == scopes_.end() ? nullptr : &found->second;
}

void ArchiveFile::IndexLocked(const DownloadedItem& item) {
    const std::optional<Id> cid = IdOf(item.cid);
    const std::optional<Id> avid = item.avid.empty() ? kNoVideo : IdOf(item.avid);
    if (!cid || !avid) return;
    Index& index = scopes_[perList_ ? item.listKey : std::string()];
    const auto [known, added] = index.cids.try_emplace(*cid, *avid);
    if (*avid == kNoVideo) return;
    Video& video = index.videos[*avid];
    // A later line's part count replaces the earlier one, but an unknown count (0) leaves it
    // alone.
    if (item.parts > 0) video.parts = item.parts;
    // A cid raises `kept` once: when it is new, or when it was known without a video so far. After
    // "7 - 0 -", the line "7 50 2 -" brings video 50 to one kept part, and repeating that line
    // changes nothing.
    if (added || known->second == kNoVideo) {
        known->second = *avid;
        ++video.kept;
    }
}

bool ArchiveFile::Add(const DownloadedItem& item) {
    const bool readable = IsNumber(item.cid) && (item.avid.empty() || IsVideoId(item.avid)) &&
                          item.parts >= 0 && (item.listKey.empty() || IsKey(item.listKey));
    if (!readable) return false;
    std::lock_guard lock(mutex_);
    LoadLocked();
    IndexLocked(item);
    if (refused_) return false;
    return AppendToOwnFile(path_, kMaxArchiveFileBytes, [&item](std::optional<char> last) {
        std::string text(last ? "" : kNote);
        // A line cut short by a crash ends here, so it cannot swallow the new one.
        if (last && *last != '\n') text += '\n';
        text += ArchiveLine(item);
        text += '\n';
        return text;
    });
}

bool ArchiveFile::HasPart(std::string_view listKey, std::string_view cid) {
    std::lock_guard lock(mutex_);
    LoadLocked();
    const Index* index = ScopeLocked(listKey);
    const std::optional<Id> id = IdOf(cid);
    return index != nullptr && id && index->cids.contains(*id);
}

bool ArchiveFile::HasVideo(std::string_view listKey, std::string_view avid) {
    std::lock_guard lock(mutex_);
    LoadLocked();
    const Index* index = ScopeLocked(listKey);
    const std::optional<Id> id = IdOf(avid);
    if (index == nullptr || !id) return false;
    const auto found = index->videos.find(*id);
    // With 3 parts known and 2 cids kept the answer is no. More kept than parts can happen when a
    // later line lowered the count, hence >=.
    return found != index->videos.end() && found->second.parts > 0 &&
           found->second.kept >= found->second.parts;
}

bool ArchiveFile::Forget(std::string_view cid) {
    std::lock_guard lock(mutex_);
    LoadLocked();
    if (refused_) return false;
    const std::optional<Id> id = IdOf(cid);
    if (!id) return true;  // no line records it
    std::string kept;
    bool dropped = false;
    const OwnFileState state =
        ReadOwnFileLines(path_, kMaxArchiveFileBytes, [&](std::string_view line) {
            const auto item = ParseArchiveLine(line);
            // Ids are compared as numbers, so a line with "007" is dropped for cid "7".
            if (item && IdOf(item->cid) == id) {
                dropped = true;
                return;
            }
            // Notes and lines that do not parse are carried over too; only records of this cid go.
            kept += line;
            kept += '\n';
        });
    // After an incomplete read `kept` lacks lines, and writing it would lose their records.
    if (state != OwnFileState::Read && state != OwnFileState::Missing) return false;
    if (!dropped) return true;
    if (!WriteFileAtomically(path_, kept)) return false;
    // With perList the same cid can stand in the scopes of several lists, so each is searched.
    for (auto& [key, index] : scopes_) {
        const auto found = index.cids.find(*id);
        if (found == index.cids.end()) continue;
        // The video loses the part it had counted: from 2 of 2 kept it falls to 1, and HasVideo
        // then says no.
        if (found->second != kNoVideo) --index.videos[found->second].kept;
        index.cids.erase(found);
    }
    return true;
}

}  // namespace ferrodot
