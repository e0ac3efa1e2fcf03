#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ferrodot {

// How reading a file the program keeps for itself went.
enum class OwnFileState {
    Read,        // a regular file within its size limit, read whole
    Missing,     // there is no file: the same as an empty one
    Refused,     // a symbolic link, a FIFO, a device, a folder, or larger than allowed: neither
                 // read nor to be replaced, since a later write would destroy what is there
    Unreadable,  // a regular file that could not be read (no permission, an I/O error)
};

struct OwnFileText {
    OwnFileState state = OwnFileState::Missing;
    std::string text;  // "" unless Read
};

// A file the program keeps (its settings, queue, lists and records) is read only when it is a
// regular file, never through a final symbolic link (whose target a later write would copy
// in), never waiting on a FIFO, and never past `maxBytes`.
[[nodiscard]] OwnFileText ReadOwnFile(const std::string& path, std::size_t maxBytes);

// The same, handing each '\n'-ended line (without its '\n') to `onLine` as it is read, so the
// file's text is never held whole. A file refused after some lines were handed on (it grew past
// `maxBytes` while being read) gives Refused or Unreadable too: the caller drops what it got.
[[nodiscard]] OwnFileState ReadOwnFileLines(const std::string& path, std::size_t maxBytes,
                                            const std::function<void(std::string_view)>& onLine);

// Whole file; "" when it does not exist, nothing when it is refused or cannot be read.
[[nodiscard]] std::optional<std::string> TryReadOwnFile(const std::string& path,
                                                        std::size_t maxBytes);

// Appends what `textAfter` gives to the kept file, made (0666 less the umask) when missing.
// `textAfter` is told the byte the file ends with, nothing when it is empty or new, so that
// the caller can choose what goes first. False, with nothing written, when the file is refused
// as ReadOwnFile refuses it, would grow past `maxBytes`, or cannot be written.
[[nodiscard]] bool AppendToOwnFile(
    const std::string& path, std::size_t maxBytes,
    const std::function<std::string(std::optional<char>)>& textAfter);

}  // namespace ferrodot
