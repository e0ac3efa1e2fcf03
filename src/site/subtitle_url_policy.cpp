#include "site/subtitle_url_policy.h"

#include <optional>

#include "net/ascii_text.h"

namespace ferrodot::site {
namespace {

struct Origin {
    bool secure = false;
    std::string host;
    int port = 0;
};

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::optional<Origin> OriginOf(std::string_view url) {
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7F || c == '\\') return std::nullopt;
    }
    Origin origin;
    if (StartsWithNoCase(url, "https://")) {
        origin.secure = true;
        url.remove_prefix(8);
    } else if (StartsWithNoCase(url, "http://")) {
        url.remove_prefix(7);
    } else {
        return std::nullopt;
    }
    const std::string_view authority = url.substr(0, url.find_first_of("/?#"));
    if (authority.empty() || authority.find_first_of("@[]%") != std::string_view::npos)
        return std::nullopt;
    origin.port = origin.secure ? 443 : 80;
    std::string_view host = authority;
    if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        const std::string_view digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5) return std::nullopt;
        int port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535) return std::nullopt;
        origin.port = port;
    }
    if (host.empty() || host.back() == '.') return std::nullopt;
    origin.host = AsciiLowered(host);
    return origin;
}

}  // namespace

std::string WithHttpsScheme(std::string_view url) {
    return url.substr(0, 2) == "//" ? "https:" + std::string(url) : std::string(url);
}

bool IsAllowedSubtitleUrl(std::string_view url, std::string_view apiBase) {
    const auto origin = OriginOf(WithHttpsScheme(url));
    if (!origin) return false;
    if (origin->secure && origin->port == 443 &&
        (EndsWith(origin->host, ".hdslb.com") || EndsWith(origin->host, ".bilibili.com"))) {
        return true;
    }
    const auto api = OriginOf(apiBase);
    return api && api->secure == origin->secure && api->host == origin->host &&
           api->port == origin->port;
}

}  // namespace ferrodot::site
