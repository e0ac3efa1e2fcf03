#pragma once

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include <cstdint>

namespace ferrodot::test {

#ifdef _WIN32
// Windows has no limit on the size of a process's files: the tests of a full disk skip there.
inline constexpr bool kFileSizeLimitWorks = false;

class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uint64_t /*bytes*/) {}
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};
#else
inline constexpr bool kFileSizeLimitWorks = true;

// While alive, files of this process cannot grow past `bytes`: a write beyond fails as on a
// full disk, for root as well.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct rlimit saved_ {};
    void (*oldHandler_)(int) = nullptr;
};
#endif

}  // namespace ferrodot::test
