#pragma once

#include <cstdint>
#include <string>

namespace ferrodot {

// What tells one state of a file from another without reading it: which file it is, its size
// and the times of its last changes.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified = 0, changed = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` (through a link); one that does not exist when there is none.
FileStamp FileStampOf(const std::string& path);

}  // namespace ferrodot
