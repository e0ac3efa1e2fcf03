#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsing_service/listen_address.h"
#include "parsing_service/service_server.h"

namespace ferrodot::parsing {

// What `ferrodot-service` was asked to do.
struct ServiceCommand {
    bool help = false;
    std::string listenText = "127.0.0.1:8790";
    ServerOptions server;     // address, path token and limits
    std::string tokenSource;  // where the token came from, for the start-up line; "" for none
};

// The command line, or the text that says what is wrong with it.
struct ServiceCommandResult {
    std::optional<ServiceCommand> command;
    std::string error;
};

// Whether an address reaches only this machine: 127.0.0.0/8, ::1 (also as ::ffff:127.x.y.z) or
// "localhost".
bool IsLoopbackHost(std::string_view host);

// A path token: 16 to 128 letters, digits, "-" and "_", so it stands in an address unescaped.
bool IsUsablePathToken(std::string_view token);

// Reads "[--listen ADDR:PORT] [--token-file FILE] [--rate N]" and the environment variable
// FERRODOT_SERVICE_TOKEN (read through `environment`). An address off this machine needs a
// token; there each client address is also held to N requests a second (10 by default) and a
// share of the connections.
[[nodiscard]] ServiceCommandResult ParseServiceCommandLine(
    const std::vector<std::string>& arguments,
    const std::function<std::optional<std::string>(const char*)>& environment);

}  // namespace ferrodot::parsing
