/*
 * Converts between av numbers and BV1 ids by arithmetic alone, without a request. AvToBv sets a
 * marker bit, applies the xor, writes base-58 digits and swaps positions; BvToAv takes the same
 * steps backwards. Both use one SwapPositions, which undoes itself because its two pairs do not
 * overlap.
 */
#include "site/bv_id.h"

#include <array>
#include <utility>

namespace ferrodot::site {
namespace {

constexpr std::string_view kAlphabet = "FcwAPNKTMug3GV5Lj7EJnHpWsx4tb8haYeviqBz6rkCy12mUSDQX9RdoZf";
constexpr std::int64_t kXor = 23442827791579;
constexpr std::int64_t kMask = (std::int64_t{1} << 51) - 1;
constexpr std::int64_t kBase = 58;
constexpr std::size_t kDigits = 9;  // the characters after "BV1"

// The id's characters after "BV1" are its base-58 digits, most significant first, with two
// pairs of positions swapped.
void SwapPositions(std::array<char, kDigits>& digits) {
    std::swap(digits[0], digits[6]);
    std::swap(digits[1], digits[4]);
}

}  // namespace

std::optional<std::int64_t> BvToAv(std::string_view bvid) {
    if (bvid.size() != 3 + kDigits) return std::nullopt;
    if ((bvid[0] != 'B' && bvid[0] != 'b') || (bvid[1] != 'V' && bvid[1] != 'v') || bvid[2] != '1')
        return std::nullopt;
    std::array<char, kDigits> digits{};
    for (std::size_t i = 0; i < kDigits; ++i) digits[i] = bvid[3 + i];
    SwapPositions(digits);
    std::int64_t value = 0;
    for (char c : digits) {
        const std::size_t digit = kAlphabet.find(c);
        if (digit == std::string_view::npos) return std::nullopt;
        // 58^9 fits in 63 bits, so this never overflows.
        value = value * kBase + static_cast<std::int64_t>(digit);
    }
    // The mask removes the marker bit 51 that AvToBv sets; kXor is below 2^51 and leaves that bit
    // alone.
    const std::int64_t avid = (value & kMask) ^ kXor;
    if (avid <= 0) return std::nullopt;
    return avid;
}

std::string AvToBv(std::int64_t avid) {
    if (avid <= 0 || avid > kMask) return {};
    // With bit 51 set, the value lies from 2^51 up to below 2^52, which is less than 58^9, so nine
    // digits always hold it.
    std::int64_t value = ((kMask + 1) | avid) ^ kXor;
    std::array<char, kDigits> digits{};
    // Fills from the last position, as the remainder gives the least significant digit first.
    for (std::size_t i = kDigits; i-- > 0;) {
        digits[i] = kAlphabet[static_cast<std::size_t>(value % kBase)];
        value /= kBase;
    }
    SwapPositions(digits);
    return "BV1" + std::string(digits.begin(), digits.end());
}

}  // namespace ferrodot::site
