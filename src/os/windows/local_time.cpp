/*
 * Splits a time into local calendar fields; false when localtime_s refuses it.
 */
#include "os/local_time.h"

namespace ferrodot {

bool LocalTime(std::time_t seconds, std::tm& local) {
    return ::localtime_s(&local, &seconds) == 0;
}

}  // namespace ferrodot
