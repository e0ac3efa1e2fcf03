#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ferrodot::parsing {

struct ListenAddress {
    std::string host;
    int port = 0;
};

// "ADDR:PORT", "[IPv6]:PORT"; nullopt when the text is not one (a port from 1 to 65535).
[[nodiscard]] std::optional<ListenAddress> ParseListenAddress(std::string_view text);

}  // namespace ferrodot::parsing
