/*
 * Prepares the header text of a request, held as "Name: value" lines joined by CR LF. The text can
 * pass through name normalizing, default lines and the cookie line, and HeaderLines then cuts it
 * into separate lines; SessionUserAgent reads the agent from it. The functions share no state, and
 * the searches for a header look through the whole text, not line by line.
 */
#include "net/http_headers.h"

#include "net/ascii_text.h"

namespace ferrodot {
namespace {

constexpr std::string_view kBlanks = " \t";

// Up to the first CR or LF: an agent never spans lines.
std::string_view FirstLine(std::string_view text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace

std::string NormalizeHeaderNames(std::string_view headerText) {
    std::string result;
    bool first = true;
    size_t start = 0;
    while (start <= headerText.size()) {
        size_t end = headerText.find("\r\n", start);
        if (end == std::string_view::npos) end = headerText.size();
        std::string line(headerText.substr(start, end - start));
        // Without a further CR LF, end is the text's size, so start lands past it and the loop
        // ends.
        start = end + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        bool pieceStart = true;
        for (size_t i = 0; i < colon; ++i) {
            if (pieceStart)
                line[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
            pieceStart = line[i] == '-';
        }
        if (!first) result += "\r\n";
        result += line;
        first = false;
    }
    return result;
}

std::string SessionUserAgent(std::string_view headerText) {
    if (!ContainsNoCase(headerText, "User-Agent:")) return std::string(kDefaultUserAgent);
    std::string_view agent;
    if (auto at = headerText.find("User-Agent:"); at != std::string_view::npos) {
        // 11 is the length of "User-Agent:".
        agent = Trim(FirstLine(headerText.substr(at + 11)), kBlanks);
    }
    if (agent.empty()) {
        // The name was written in other capitals: take the value after the first colon.
        agent = Trim(FirstLine(headerText.substr(headerText.find(':') + 1)), kBlanks);
    }
    return std::string(agent);
}

std::string CompleteDefaultHeaders(std::string headerText, std::string_view url, bool isPost) {
    // Handled apart so the text does not begin with an empty line. After this step it is not
    // empty, and each later default can start with CR LF.
    if (headerText.empty()) {
        headerText = "Accept: */*";
    } else if (!ContainsNoCase(headerText, "Accept:")) {
        // The colon in the search matters: "Accept-Language:" does not count as "Accept:".
        headerText += "\r\nAccept: */*";
    }
    if (!ContainsNoCase(headerText, "Referer:")) {
        headerText += "\r\nReferer: ";
        headerText += url;
    }
    if (!ContainsNoCase(headerText, "Accept-Language:")) {
        headerText += "\r\nAccept-Language: zh-cn";
    }
    if (isPost && !ContainsNoCase(headerText, "Content-Type:")) {
        headerText += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    return headerText;
}

std::string AppendCookieHeader(std::string headerText, std::string_view cookies) {
    if (cookies.empty()) return headerText;
    // A text that holds "Cookie:" is taken as a whole line and needs just the line break; "a=1"
    // becomes "Cookie: a=1" on its own line.
    headerText += cookies.find("Cookie:") != std::string_view::npos ? "\r\n" : "\r\nCookie: ";
    headerText += cookies;
    return headerText;
}

std::vector<std::string> HeaderLines(std::string_view headerText) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < headerText.size()) {
        size_t end = headerText.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = headerText.size();
        std::string_view line = headerText.substr(start, end - start);
        start = end + 1;
        if (line.find(':') != std::string_view::npos && !Trim(line, kBlanks).empty()) {
            lines.emplace_back(line);
        }
    }
    return lines;
}

}  // namespace ferrodot
