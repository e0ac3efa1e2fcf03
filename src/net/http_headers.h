#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferrodot {

// The agent a request goes out with when the header text names none.
inline constexpr std::string_view kDefaultUserAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Header lines joined by CR LF: every name gets a capital at the start of each hyphen-separated
// part ("user-agent" -> "User-Agent", "content-TYPE" -> "Content-TYPE"); lines without ":" go.
std::string NormalizeHeaderNames(std::string_view headerText);

// The session's agent: the value of the "User-Agent:" line of the header text, or the default.
std::string SessionUserAgent(std::string_view headerText);

// Appends the default lines the header text lacks (Accept, Referer, Accept-Language and, for a
// POST, the form Content-Type), each looked for anywhere in the text without regard to case.
std::string CompleteDefaultHeaders(std::string headerText, std::string_view url, bool isPost);

// Appends the Cookie line for a non-empty cookie text ("a=1; b=2" or a whole "Cookie: ..." line).
std::string AppendCookieHeader(std::string headerText, std::string_view cookies);

// The header text as separate lines: split at CR and LF, empty lines and lines without ":" left
// out, so nothing in a value can start a line of its own.
std::vector<std::string> HeaderLines(std::string_view headerText);

}  // namespace ferrodot
