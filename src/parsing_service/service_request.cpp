/*
 * Splits a request's text into fields around one raw value, the cookie, which may itself contain
 * "&" and "=". The cookie's start is found first, a mirror field is taken off its end, and only
 * the text in front of it is split and decoded.
 */
#include "parsing_service/service_request.h"

#include "net/url_encoding.h"

namespace ferrodot::parsing {

namespace {

constexpr std::string_view kCookieField = "cookie=";

// Splits the text in front of the cookie into decoded fields; a repeated name keeps its first.
void ReadPlainFields(std::string_view text, ServiceRequest& request) {
    while (!text.empty()) {
        const std::size_t end = text.find('&');
        const std::string_view pair = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        const std::string name = UrlDecode(pair.substr(0, equals));
        const std::string value =
            equals == std::string_view::npos ? std::string() : UrlDecode(pair.substr(equals + 1));
        // Parse has already stored the cookie and the trailing mirror by now, so they win over
        // fields of the same name in front.
        request.fields.try_emplace(name, value);
    }
}

// Where the raw cookie value starts, npos when the text has no cookie field.
std::size_t CookieStart(std::string_view text) {
    if (text.starts_with(kCookieField)) return kCookieField.size();
    const std::size_t mark = text.find("&cookie=");
    // In "a=1&cookie=X" the mark is 3 and the value starts at 3 + 1 + 7 = 11.
    return mark == std::string_view::npos ? mark : mark + 1 + kCookieField.size();
}

// Undoes "%20" alone; other escapes, such as "%2C", may belong to the cookie itself and stay as
// they are.
std::string SpacesUnescaped(std::string_view cookie) {
    std::string out;
    out.reserve(cookie.size());
    for (std::size_t i = 0; i < cookie.size(); ++i) {
        if (cookie.substr(i, 3) == "%20") {
            out += ' ';
            i += 2;
        } else {
            out += cookie[i];
        }
    }
    return out;
}

ServiceRequest Parse(std::string_view text, bool fromAddress) {
    ServiceRequest request;
    const std::size_t start = CookieStart(text);
    if (start == std::string_view::npos) {
        ReadPlainFields(text, request);
        return request;
    }
    std::string_view cookie = text.substr(start);
    for (std::string_view tail : {"&mirror=0", "&mirror=1"}) {
        if (cookie.ends_with(tail)) {
            request.fields["mirror"] = std::string(tail.substr(tail.size() - 1));
            cookie.remove_suffix(tail.size());
            break;
        }
    }
    request.fields["cookie"] = fromAddress ? SpacesUnescaped(cookie) : std::string(cookie);
    const std::size_t headEnd = start - kCookieField.size();
    // Leaves out the "&" before the cookie: a start of 11 gives a head end of 4 and the text
    // "a=1". A head end of 0 means that the cookie opens the text.
    ReadPlainFields(text.substr(0, headEnd == 0 ? 0 : headEnd - 1), request);
    return request;
}

}  // namespace

std::string ServiceRequest::Get(std::string_view name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

ServiceRequest ParseFormText(std::string_view text) {
    return Parse(text, /*fromAddress=*/false);
}

ServiceRequest ParseQueryText(std::string_view query) {
    return Parse(query, /*fromAddress=*/true);
}

}  // namespace ferrodot::parsing
