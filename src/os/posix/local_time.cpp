/*
 * Uses localtime_r, which fills the caller's tm, not a shared one.
 */
#include "os/local_time.h"

namespace ferrodot {

bool LocalTime(std::time_t seconds, std::tm& local) {
    return ::localtime_r(&seconds, &local) != nullptr;
}

}  // namespace ferrodot
