// aria2c's console readout as it arrives from the child, whole and cut into pieces anywhere.
#include "download/aria2c_progress.h"
#include "transfer_progress_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ferrodot::Aria2cProgress whole;
    ferrodot::Aria2cProgress pieces;
    ferrodot::fuzz::CheckTransferProgress(data, size, whole, pieces);
    return 0;
}
