// Base64 as list files hold it: any text decodes; any bytes survive encoding and decoding.
#include <string>

#include "fuzz_support.h"
#include "net/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ferrodot;
    const std::string_view bytes = fuzz::AsText(data, size);
    const std::string decoded = Base64Decode(bytes);
    FUZZ_CHECK(decoded.size() <= (bytes.size() + 3) / 4 * 3);
    const std::string encoded = Base64Encode(bytes);
    FUZZ_CHECK(encoded.size() == (bytes.size() + 2) / 3 * 4);
    FUZZ_CHECK(Base64Decode(encoded) == bytes);
    return 0;
}
