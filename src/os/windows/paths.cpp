/*
 * Answers questions about UTF-8 paths: what exists there, whether it can be written, and whether
 * it lies inside a given folder; it also makes folders. The existence checks all rest on one
 * attribute lookup, while the containment checks compare resolved paths. Failures come back as
 * false or an empty string.
 */
#include "os/paths.h"

#include <windows.h>

#include <filesystem>
#include <iterator>
#include <system_error>

#include "os/folder_space.h"
#include "os/windows/utf16.h"

namespace ferrodot {
namespace {

std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "é" is two bytes
        // but one character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

DWORD AttributesOf(const std::string& path) {
    if (path.empty()) return INVALID_FILE_ATTRIBUTES;
    return ::GetFileAttributesW(win::WidePath(path).c_str());
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

std::filesystem::path WidePathOf(const std::string& path) {
    return {win::Widen(path)};
}

}  // namespace

bool FileExists(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool EntryExists(const std::string& path) {
    return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsWritable(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // An empty result from CheckFolderWritable means that the folder can be written to.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return !CheckFolderWritable(path);
    const win::OwnedHandle file(
        ::CreateFileW(win::WidePath(path).c_str(), GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, 0, nullptr));
    return file.ok();
}

bool CreateDirectories(const std::string& path) {
    // Shorter paths, such as "C:" or "ab", are only looked up, not made.
    if (CharacterCount(path) >= 3) {
        // Every prefix that ends before a separator, then the whole path; a drive ("C:") or a
        // share's root fails to be made and is left as it is.
        for (std::size_t i = 1; i < path.size(); ++i) {
            // "C:/a//b" tries "C:" and "C:/a" here; the second slash of the pair adds no prefix of
            // its own.
            if (IsSeparator(path[i]) && !IsSeparator(path[i - 1]))
                ::CreateDirectoryW(win::WidePath(path.substr(0, i)).c_str(), nullptr);
        }
        ::CreateDirectoryW(win::WidePath(path).c_str(), nullptr);
    }
    // The results above are ignored, since making a folder that exists fails too: what counts is
    // whether the folder is there now.
    return DirectoryExists(path);
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    if (path.empty() || folder.empty()) return false;
    std::error_code error;
    // Resolves links and ".." in the part that exists and tidies the rest as text, so neither path
    // has to exist yet.
    const fs::path base = fs::weakly_canonical(fs::absolute(WidePathOf(folder), error), error);
    if (error) return false;
    const fs::path target = fs::weakly_canonical(fs::absolute(WidePathOf(path), error), error);
    if (error) return false;
    // Component by component, so that "C:/save2" is not taken for a place inside "C:/save";
    // names differ only in case are the same name here.
    auto inner = target.begin();
    for (auto outer = base.begin(); outer != base.end(); ++outer, ++inner) {
        // "C:/save/" ends in an empty component, which would match nothing in "C:/save/a". A
        // folder counts as inside itself.
        if (outer->empty() && std::next(outer) == base.end()) break;  // a trailing separator
        if (inner == target.end() ||
            ::CompareStringOrdinal(inner->c_str(), -1, outer->c_str(), -1, TRUE) != CSTR_EQUAL)
            return false;
    }
    return true;
}

// Only the parent is resolved, so a link is judged by where it lies, not by where it points. A
// bare name has an empty parent and gives false.
bool IsEntryInsideFolder(const std::string& path, const std::string& folder) {
    const std::filesystem::path entry = WidePathOf(path);
    const std::filesystem::path name = entry.filename();
    if (name.empty() || name == L"." || name == L"..") return false;
    return IsInsideFolder(win::Narrow(entry.parent_path().wstring()), folder);
}

// "C:/a/b.txt" gives "C:/a/" with its separator and "b.txt" gives an empty string, but an existing
// folder comes back unchanged, with no separator added.
std::string DirectoryOf(std::string_view path) {
    std::string text(path);
    if (DirectoryExists(text)) return text;
    const auto slash = text.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

}  // namespace ferrodot
