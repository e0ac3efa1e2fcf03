#include "os/error_numbers.h"

namespace ferrodot {

// No quotas of their own here: a user over quota is told the disk is full (ENOSPC).
bool IsQuotaExceeded(int) {
    return false;
}

}  // namespace ferrodot
