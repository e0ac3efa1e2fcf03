/*
 * Builds three ways of reading a kept file on ReadOwnFilePieces: whole text, line by line, and
 * whole text with the state folded into an optional.
 */
#include "os/own_file.h"

#include <utility>

#include "os/line_splitter.h"
#include "os/own_file_pieces.h"

namespace ferrodot {

OwnFileText ReadOwnFile(const std::string& path, std::size_t maxBytes) {
    OwnFileText file;
    file.state = ReadOwnFilePieces(path, maxBytes,
                                   [&file](std::string_view piece) { file.text.append(piece); });
    // Pieces may have arrived before the read was refused or failed.
    if (file.state != OwnFileState::Read) file.text.clear();
    return file;
}

OwnFileState ReadOwnFileLines(const std::string& path, std::size_t maxBytes,
                              const std::function<void(std::string_view)>& onLine) {
    LineSplitter lines(onLine);
    const OwnFileState state =
        ReadOwnFilePieces(path, maxBytes, [&lines](std::string_view piece) { lines.Feed(piece); });
    // Otherwise the tail may be a line cut short, so it is not handed on.
    if (state == OwnFileState::Read) lines.Finish();
    return state;
}

std::optional<std::string> TryReadOwnFile(const std::string& path, std::size_t maxBytes) {
    OwnFileText file = ReadOwnFile(path, maxBytes);
    // Missing comes with empty text.
    if (file.state == OwnFileState::Read || file.state == OwnFileState::Missing)
        return std::move(file.text);
    return std::nullopt;
}

}  // namespace ferrodot
