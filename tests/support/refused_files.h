#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ferrodot::test {

// The things at a kept file's place that its readers must refuse without blocking: a FIFO, a
// link to /dev/zero, a link to a regular file, a sparse file larger than `maxBytes`, a folder.
enum class RefusedKind { Fifo, LinkToZero, LinkToFile, Oversized, Folder };

const std::vector<RefusedKind>& AllRefusedKinds();
const char* NameOf(RefusedKind kind);

// Puts the kind at `path`; a linked regular file is made beside it, holding `linkedText`.
void MakeRefused(const std::string& path, RefusedKind kind, std::uint64_t maxBytes,
                 const std::string& linkedText = "kept\n");

// What is at `path` (and what a link there points to, and what it holds) is as MakeRefused
// left it.
bool StillRefusedAsMade(const std::string& path, RefusedKind kind, std::uint64_t maxBytes,
                        const std::string& linkedText = "kept\n");

}  // namespace ferrodot::test
