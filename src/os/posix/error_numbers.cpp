/*
 * True only for EDQUOT; a full disk (ENOSPC) does not count.
 */
#include "os/error_numbers.h"

#include <cerrno>

namespace ferrodot {

bool IsQuotaExceeded(int errorNumber) {
    return errorNumber == EDQUOT;
}

}  // namespace ferrodot
