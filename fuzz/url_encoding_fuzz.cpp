// Percent-coding of texts from answers and links, in GBK and in UTF-8.
#include <string>

#include "fuzz_support.h"
#include "net/text_encoding.h"
#include "net/url_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ferrodot;
    const std::string_view text = fuzz::AsText(data, size);
    FUZZ_CHECK(fuzz::IsUtf8(UrlDecode(text, false)));
    FUZZ_CHECK(fuzz::IsUtf8(UrlDecode(text, true)));

    // UTF-8 text up to its first zero byte survives the UTF-8 coding either way.
    const std::string utf8 = ReplaceInvalidUtf8(UpToFirstZero(text), "?");
    for (const bool keep : {false, true}) {
        const std::string encoded = UrlEncode(utf8, keep, true);
        for (const char c : encoded) FUZZ_CHECK(c != ' ' && static_cast<unsigned char>(c) < 0x80);
        FUZZ_CHECK(UrlDecode(encoded, true) == utf8);
        (void)UrlEncode(text, keep, false);
        (void)UrlEncode(text, keep, true);
    }
    // What GBK holds survives the GBK coding.
    const std::string local = LocalToUtf8(Utf8ToLocal(utf8));
    FUZZ_CHECK(UrlDecode(UrlEncode(local, false, false), false) == local);
    return 0;
}
