/*
 * Splits a listen address at its last colon into host and port, and yields a value only when both
 * parts pass their checks.
 */
#include "parsing_service/listen_address.h"

#include <charconv>

namespace ferrodot::parsing {

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    // Refusing a leading colon also keeps host non-empty, which front() below needs.
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return std::nullopt;
        // "[::1]:8790" gives the host "::1", without brackets.
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return std::nullopt;  // an IPv6 address needs its brackets
    }
    ListenAddress address{std::string(host), 0};
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), address.port);
    // An empty port sets error, and "80x" leaves end short of the text.
    if (error != std::errc() || end != port.data() + port.size() || address.port < 1 ||
        address.port > 65535)
        return std::nullopt;
    return address;
}

}  // namespace ferrodot::parsing
