#include "download/archive_file.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "os/atomic_file.h"

namespace ferrodot {
namespace {

constexpr std::string_view kNote = "# ferrodot download records: CID AVID PARTS LIST\n";
constexpr std::size_t kMaxKeyBytes = 64;

bool IsNumber(std::string_view text) {
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsKey(std::string_view text) {
    return !text.empty() && text.size() <= kMaxKeyBytes &&
           std::all_of(text.begin(), text.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte > 0x20 && byte < 0x7F;
           });
}

std::optional<DownloadedItem> ParseLine(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::string cid;
    std::string avid;
    std::string parts;
    std::string list;
    std::string extra;
    if (!(in >> cid >> avid >> parts >> list) || (in >> extra)) return std::nullopt;
    if (!IsNumber(cid) || !(IsNumber(avid) || avid == "-") || !IsNumber(parts) || !IsKey(list))
        return std::nullopt;
    DownloadedItem item;
    item.cid = cid;
    item.avid = avid == "-" ? "" : avid;
    item.parts = parts.size() > 6 ? 0 : std::stoi(parts);
    item.listKey = list == "-" ? "" : list;
    return item;
}

// The file's last byte; nothing for a missing or empty file.
std::optional<char> LastByte(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() <= 0) return std::nullopt;
    in.seekg(-1, std::ios::end);
    char c = 0;
    if (!in.get(c)) return std::nullopt;
    return c;
}

}  // namespace

std::string ArchiveLine(const DownloadedItem& item) {
    return item.cid + " " + (item.avid.empty() ? "-" : item.avid) + " " +
           std::to_string(item.parts) + " " + (item.listKey.empty() ? "-" : item.listKey);
}

ArchiveFile::ArchiveFile(std::string path, bool perList)
    : path_(std::move(path)), perList_(perList) {}

void ArchiveFile::LoadLocked() {
    if (loaded_) return;
    loaded_ = true;
    std::ifstream in(path_, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.front() == '#') continue;
        if (const auto item = ParseLine(line)) IndexLocked(*item);
    }
}

ArchiveFile::Index* ArchiveFile::ScopeLocked(std::string_view listKey) {
    const auto found = scopes_.find(perList_ ? std::string(listKey) : std::string());
    return found == scopes_.end() ? nullptr : &found->second;
}

void ArchiveFile::IndexLocked(const DownloadedItem& item) {
    Index& index = scopes_[perList_ ? item.listKey : std::string()];
    index.cids.insert(item.cid);
    if (item.avid.empty()) return;
    Video& video = index.videos[item.avid];
    if (item.parts > 0) video.parts = item.parts;
    video.cids.insert(item.cid);
}

bool ArchiveFile::Add(const DownloadedItem& item) {
    const bool readable = IsNumber(item.cid) && (item.avid.empty() || IsNumber(item.avid)) &&
                          item.parts >= 0 && (item.listKey.empty() || IsKey(item.listKey));
    if (!readable) return false;
    std::lock_guard lock(mutex_);
    LoadLocked();
    IndexLocked(item);
    const std::optional<char> last = LastByte(path_);
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    if (!last) out << kNote;
    // A line cut short by a crash ends here, so it cannot swallow the new one.
    if (last && *last != '\n') out << '\n';
    out << ArchiveLine(item) << '\n';
    out.flush();
    return static_cast<bool>(out);
}

bool ArchiveFile::HasPart(std::string_view listKey, std::string_view cid) {
    std::lock_guard lock(mutex_);
    LoadLocked();
    const Index* index = ScopeLocked(listKey);
    return index != nullptr && index->cids.contains(std::string(cid));
}

bool ArchiveFile::HasVideo(std::string_view listKey, std::string_view avid) {
    std::lock_guard lock(mutex_);
    LoadLocked();
    const Index* index = ScopeLocked(listKey);
    if (index == nullptr) return false;
    const auto found = index->videos.find(std::string(avid));
    return found != index->videos.end() && found->second.parts > 0 &&
           found->second.cids.size() >= static_cast<std::size_t>(found->second.parts);
}

bool ArchiveFile::Forget(std::string_view cid) {
    std::lock_guard lock(mutex_);
    LoadLocked();
    const std::optional<std::string> text = TryReadWholeFile(path_);
    if (!text) return false;
    std::string kept;
    bool dropped = false;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
        const auto item = line.empty() || line.front() == '#' ? std::nullopt : ParseLine(line);
        if (item && item->cid == cid) {
            dropped = true;
            continue;
        }
        kept += line;
        kept += '\n';
    }
    if (!dropped) return true;
    if (!WriteFileAtomically(path_, kept)) return false;
    for (auto& [key, index] : scopes_) {
        index.cids.erase(std::string(cid));
        for (auto& [avid, video] : index.videos) video.cids.erase(std::string(cid));
    }
    return true;
}

}  // namespace ferrodot
