/*
 * Fills a stamp from one stat call, so its fields come from the same look; any failure gives the
 * default stamp.
 */
#include "os/file_stamp.h"

#include <sys/stat.h>

namespace ferrodot {
namespace {

std::int64_t Nanoseconds(const timespec& time) {
    // 2 s and 5 ns give 2,000,000,005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

FileStamp FileStampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true,
            static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            Nanoseconds(st.st_mtim),
            Nanoseconds(st.st_ctim)};
}

}  // namespace ferrodot
