#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "os/own_file.h"

namespace ferrodot {

// Each system's way to read a kept file: refuses links, pipes and devices and anything past
// maxBytes, and hands the content over in pieces. own_file.cpp builds the readers on it.
OwnFileState ReadOwnFilePieces(const std::string& path, std::size_t maxBytes,
                               const std::function<void(std::string_view)>& onPiece);

}  // namespace ferrodot
