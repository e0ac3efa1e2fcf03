// wget's progress output as it arrives from the child, cut into pieces anywhere.
// Each input byte below 8 ends a piece there (the byte itself is part of the output as well).
#include <string>

#include "download/wget_progress.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output = ferrodot::fuzz::AsText(data, size);
    ferrodot::WgetProgress whole;
    whole.Feed(output);
    FUZZ_CHECK(whole.Percent() >= 0 && whole.Percent() <= 100);

    ferrodot::WgetProgress pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (data[i] >= 8) continue;
        pieces.Feed(output.substr(start, i + 1 - start));
        start = i + 1;
        FUZZ_CHECK(pieces.Percent() >= 0 && pieces.Percent() <= 100);
    }
    pieces.Feed(output.substr(start));
    FUZZ_CHECK(pieces.Percent() >= 0 && pieces.Percent() <= 100);
    pieces.Finish();
    FUZZ_CHECK(pieces.Percent() == 100);
    return 0;
}
