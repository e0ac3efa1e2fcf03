#pragma once

#include <ctime>

namespace ferrodot {

// `seconds` as the calendar time of the local time zone; false when it cannot be told.
[[nodiscard]] bool LocalTime(std::time_t seconds, std::tm& local);

}  // namespace ferrodot
