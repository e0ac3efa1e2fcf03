/*
 * Tries the text as IPv4 first and as IPv6 only when that fails, so at most one form fills the
 * result.
 */
#include "os/ip_address.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>

namespace ferrodot {

std::optional<IpAddress> ParseIpAddress(const std::string& text) {
    IpAddress address;
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&v4.s_addr);
        std::copy_n(bytes, 4, address.bytes.begin());
        return address;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return std::nullopt;
    address.v6 = true;
    std::copy_n(v6.s6_addr, 16, address.bytes.begin());
    return address;
}

}  // namespace ferrodot
