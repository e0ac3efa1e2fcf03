/*
 * Builds the names and paths of a task's files by string work alone, without touching the disk.
 * Titles are first sanitised, then cut to the byte limit together with their ending, and last
 * joined to a folder. Intermediate files are named after the CID instead.
 */
#include "download/file_names.h"

#include <cstddef>

#include "net/text_encoding.h"

namespace ferrodot {

namespace {

constexpr std::string_view kHyphen = "\xE2\x80\x90";  // U+2010

bool IsForbidden(char c) {
    switch (c) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be
            // negative there, count as below 0x20 and be replaced.
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    }
}

}  // namespace

std::string SanitizeFileName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, kHyphen.size()) == kHyphen) {
            out += '_';
            // Skips two of the hyphen's three bytes and the loop's ++i skips the third, so the
            // character becomes a single "_".
            i += kHyphen.size() - 1;
        } else if (IsForbidden(text[i])) {
            out += '_';
        } else {
            out += text[i];
        }
    }
    if (out == ".") return "_";
    if (out == "..") return "__";
    return out;
}

std::string FitName(std::string_view base, std::string_view suffix) {
    // ".danmaku.ass" takes 12 bytes and leaves 243 for the base. A suffix of 255 bytes or more
    // leaves 0, and subtracting without this test would wrap around.
    const std::size_t room =
        suffix.size() < kMaxFileNameBytes ? kMaxFileNameBytes - suffix.size() : 0;
    std::string name(Utf8Prefix(base, room));
    name += suffix;
    return name;
}

std::string FitFileName(std::string_view base, std::string_view extension) {
    return FitName(base, extension.empty() ? std::string() : "." + std::string(extension));
}

std::string TaskFolder(std::string_view saveFolder, std::string_view title, bool perTitleFolder) {
    if (!perTitleFolder) return std::string(saveFolder);
    return JoinPath(saveFolder, FitFileName(SanitizeFileName(title), ""));
}

std::string OutputFileName(std::string_view episodeTitle, std::string_view format) {
    return FitFileName(SanitizeFileName(episodeTitle), format);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

std::vector<std::string> IntermediateFiles(std::string_view folder, std::string_view cid) {
    std::vector<std::string> files;
    // For CID 123 this gives "123.video.m4s" and "123.video.m4s.aria2", and so on. The paths are
    // listed whether or not the files exist.
    for (const char* suffix : {".video.m4s", ".audio.m4s", ".mirror.mp4"}) {
        const std::string name = std::string(cid) + suffix;
        files.push_back(JoinPath(folder, name));
        files.push_back(JoinPath(folder, name + ".aria2"));
    }
    for (const char* suffix : {".srt", ".tmp.mp4", ".tmp.avi", ".tmp.flv"})
        files.push_back(JoinPath(folder, std::string(cid) + suffix));
    return files;
}

}  // namespace ferrodot
