#pragma once

namespace ferrodot {

// True for the error number of a write refused because the user's disk quota is used up;
// systems without quotas report a full disk instead.
[[nodiscard]] bool IsQuotaExceeded(int errorNumber);

}  // namespace ferrodot
