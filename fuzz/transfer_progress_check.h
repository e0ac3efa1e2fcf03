#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "download/transfer_progress.h"
#include "fuzz_support.h"

namespace ferrodot::fuzz {

// A downloader's progress output as it arrives from the child, fed whole to `whole` and cut into
// pieces anywhere for `pieces`: each input byte below 8 ends a piece there (the byte itself is part
// of the output as well). The percentage stays within 0..100 after every piece and is 100 once
// the downloader has ended.
inline void CheckTransferProgress(const std::uint8_t* data, std::size_t size,
                                  TransferProgress& whole, TransferProgress& pieces) {
    const std::string_view output = AsText(data, size);
    whole.Feed(output);
    FUZZ_CHECK(whole.Percent() >= 0 && whole.Percent() <= 100);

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
}

}  // namespace ferrodot::fuzz
