#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ferrodot {

// A numeric IP address; an IPv4 one in the first four bytes.
struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};
};

// "127.0.0.1" or "::1" as an address; nullopt for anything else (a host name included).
std::optional<IpAddress> ParseIpAddress(const std::string& text);

}  // namespace ferrodot
