// GBK and UTF-8 texts from files, answers and child processes.
#include <string>

#include "fuzz_support.h"
#include "net/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ferrodot;
    const std::string_view bytes = fuzz::AsText(data, size);

    const std::string fromLocal = LocalToUtf8(bytes);
    FUZZ_CHECK(fuzz::IsUtf8(fromLocal));
    const std::string local = Utf8ToLocal(bytes);
    // Zero bytes must be gone even when the input holds them.
    FUZZ_CHECK(local.find('\0') == std::string::npos);
    FUZZ_CHECK(fuzz::IsUtf8(LocalToUtf8(local)));

    const std::string repaired = ReplaceInvalidUtf8(bytes, "?");
    FUZZ_CHECK(fuzz::IsUtf8(repaired));
    // Checks both directions: valid text must stay untouched, and invalid text must change.
    FUZZ_CHECK(fuzz::IsUtf8(bytes) == (repaired == bytes));
    // Offsets inside a character are tried too. Position 1 of a three-byte character is a
    // continuation byte, where no valid piece can start, so the length there must be 0.
    for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
        const std::size_t length = Utf8CharLength(bytes, pos);
        FUZZ_CHECK(length <= 4 && pos + length <= bytes.size());
        if (length > 0) FUZZ_CHECK(fuzz::IsUtf8(bytes.substr(pos, length)));
    }
    // For two three-byte characters and a limit of 5, a 5-byte prefix would end inside the second
    // character and fail the UTF-8 check.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{5}, size / 2}) {
        const std::string_view prefix = Utf8Prefix(repaired, limit);
        FUZZ_CHECK(prefix.size() <= limit || prefix.size() == repaired.size());
        FUZZ_CHECK(prefix.size() <= repaired.size() && repaired.starts_with(prefix));
        FUZZ_CHECK(fuzz::IsUtf8(prefix));
    }
    // Text that GBK holds comes back from GBK unchanged.
    const std::string held = LocalToUtf8(local);
    // `held` has already lost what GBK cannot hold, so another round trip must change nothing;
    // comparing with `bytes` would fail for text outside GBK.
    FUZZ_CHECK(LocalToUtf8(Utf8ToLocal(held)) == held);
    return 0;
}
