/*
 * Decides whether an address may be used for a component: https with any host, or plain http with
 * a loopback host. The host is cut out step by step, dropping the path, user information and port,
 * and then compared as text. No name is resolved.
 */
#include "update/component_address.h"

#include <algorithm>
#include <string>

#include "net/ascii_text.h"

namespace ferrodot {
namespace {

bool IsLoopbackIpv4(std::string_view host) {
    // Four decimal parts, the first 127.
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        // Without a further dot the count is huge, and substr stops at the end of the host.
        const std::string_view part = host.substr(start, dot - start);
        if (part.empty() || part.size() > 3) return false;
        if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        // At most three digits get here, so stoi cannot overflow or throw.
        if (std::stoi(std::string(part)) > 255) return false;
        if (parts == 0 && part != "127") return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // Short forms are refused: "127.1" has only two parts.
    return parts == 4;
}

bool IsLoopbackHost(std::string_view host) {
    return host == "localhost" || host == "[::1]" || IsLoopbackIpv4(host);
}

}  // namespace

bool IsTrustedComponentAddress(std::string_view address) {
    // Spaces, control characters and backslashes have no place in an address we hand on.
    if (std::any_of(address.begin(), address.end(),
                    [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\'; }))
        return false;

    // Scheme and host ignore case, so the comparisons below need only lower-case forms.
    const std::string lower = AsciiLowered(address);
    bool https = false;
    std::string_view rest;
    if (lower.starts_with("https://")) {
        https = true;
        rest = std::string_view(lower).substr(8);
    } else if (lower.starts_with("http://")) {
        rest = std::string_view(lower).substr(7);
    } else {
        return false;
    }

    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // User information ends at the last '@'; the host follows it.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    // An IPv6 host contains colons itself, so its end is the closing bracket, which is kept to
    // match "[::1]".
    if (host.starts_with("[")) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        host = host.substr(0, close + 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        // The port plays no part in the decision: "localhost:8080" becomes "localhost".
        host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    return https || IsLoopbackHost(host);
}

}  // namespace ferrodot
