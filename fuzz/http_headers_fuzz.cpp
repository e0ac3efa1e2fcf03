// Header texts from the settings and response header blocks from servers, with their cookies.
// The input is a header text, then optionally a zero byte and a cookie text.
#include <string>

#include "fuzz_support.h"
#include "net/http_cookies.h"
#include "net/http_headers.h"

namespace {

bool OneLine(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ferrodot;
    const std::string_view input = fuzz::AsText(data, size);
    // Only the first zero byte splits the input; later ones stay in the cookie text. Without one,
    // substr up to npos takes the whole input as headers.
    const std::size_t zero = input.find('\0');
    const std::string_view headers = input.substr(0, zero);
    const std::string_view cookies =
        zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);

    FUZZ_CHECK(NormalizeHeaderNames(headers).size() <= headers.size());
    FUZZ_CHECK(OneLine(SessionUserAgent(headers)));
    for (const bool post : {false, true}) {
        const std::string complete =
            CompleteDefaultHeaders(std::string(headers), "http://h/", post);
        // Completion may only append: what the settings gave stays in front, byte for byte.
        FUZZ_CHECK(complete.starts_with(headers));
    }
    FUZZ_CHECK(AppendCookieHeader(std::string(headers), cookies).starts_with(headers));
    // The header text can hold lines without a colon, but none of them may come out as a header
    // line.
    for (const std::string& line : HeaderLines(AppendCookieHeader(std::string(headers), cookies))) {
        FUZZ_CHECK(OneLine(line));
        FUZZ_CHECK(line.find(':') != std::string::npos);
    }

    // The same bytes now play the part of a response's header block.
    const std::string fresh = ResponseCookies(headers);
    FUZZ_CHECK(OneLine(fresh));
    const std::string merged = MergeCookies(cookies, fresh);
    // No cookie whose value is exactly "deleted" may survive the merge, whether last or before
    // another; a value such as "deleted2" may.
    FUZZ_CHECK(!merged.ends_with("=deleted") && merged.find("=deleted; ") == std::string::npos);
    // `fresh` is already known to be one line, so a line break here could only come from the old
    // cookies.
    if (OneLine(cookies)) FUZZ_CHECK(OneLine(merged));
    return 0;
}
