// wget's progress output as it arrives from the child, whole and cut into pieces anywhere.
#include "download/wget_progress.h"
#include "transfer_progress_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ferrodot::WgetProgress whole;
    ferrodot::WgetProgress pieces;
    ferrodot::fuzz::CheckTransferProgress(data, size, whole, pieces);
    return 0;
}
