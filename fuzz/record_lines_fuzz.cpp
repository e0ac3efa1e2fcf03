// Texts split into CR LF lines (list files, record fields), and the line edits made on them.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "net/record_lines.h"

namespace {

using Lines = std::vector<std::string_view>;

// The lines of an edited text. An empty last line cannot be written (a separator at the end
// adds no line), so it may be missing.
bool SameLines(const Lines& actual, Lines expected) {
    if (actual == expected) return true;
    if (expected.empty() || !expected.back().empty()) return false;
    expected.pop_back();
    return actual == expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ferrodot;
    const std::string_view text = fuzz::AsText(data, size);
    const Lines lines = SplitLines(text);
    FUZZ_CHECK(CountLines(text) >= static_cast<long long>(lines.size()));

    // Joining the lines again gives the text, less a separator at its very end.
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += "\r\n";
        joined += lines[i];
    }
    if (text.ends_with("\r\n")) joined += "\r\n";
    FUZZ_CHECK(joined == text);

    const auto count = static_cast<long long>(lines.size());
    for (const long long n : {-1LL, 0LL, 1LL, 2LL, count, count + 1}) {
        const bool has = n >= 1 && n <= count;
        const std::string line = GetLine(text, n);
        const std::string replaced = ReplaceLine(text, n, "new");
        const std::string deleted = DeleteLine(text, n);
        if (!has) {
            FUZZ_CHECK(line.empty());
            FUZZ_CHECK(replaced == text);
            FUZZ_CHECK(SameLines(SplitLines(deleted), lines));
            continue;
        }
        const auto at = static_cast<std::size_t>(n - 1);
        FUZZ_CHECK(line == lines[at]);
        Lines expected = lines;
        expected[at] = "new";
        FUZZ_CHECK(SameLines(SplitLines(replaced), expected));
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
        FUZZ_CHECK(SameLines(SplitLines(deleted), expected));
    }
    return 0;
}
