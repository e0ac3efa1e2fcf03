/*
 * Turns the arguments and one environment variable into the settings the server starts with, or
 * into a text that says what is wrong. The arguments are read in one pass, then the listen address
 * is parsed and the token fetched, and the limits come last, because they depend on whether the
 * address reaches beyond this machine. The first problem met ends the work, so a result holds
 * either a command or an error.
 */
#include "parsing_service/service_command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>

#include "os/ip_address.h"

namespace ferrodot::parsing {

namespace {

constexpr std::size_t kShortestToken = 16;
constexpr std::size_t kLongestToken = 128;
constexpr double kDefaultRemoteRate = 10;
constexpr double kBurstSeconds = 10;  // a client may send this many seconds' worth at once
constexpr unsigned kRemoteConnectionsPerClient = 32;
constexpr unsigned kRemoteConnections = 512;

// The first line of a small file, without its line end; nullopt when it cannot be read.
std::optional<std::string> FirstLine(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // Two bytes beyond the longest token leave room for "\r\n" after it. A line that is too long
    // still comes out longer than 128 and is refused, rather than being cut to a token that would
    // pass.
    std::string text(kLongestToken + 2, '\0');
    // A file shorter than the buffer puts the stream into its fail state, which is no error here:
    // gcount still tells how many bytes came.
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    return text;
}

std::optional<double> RateOf(std::string_view text) {
    double rate = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
    // The number must reach the end of the text: from "10x" from_chars reads 10 and stops at the
    // "x", so the text is refused.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || rate < 0 ||
        rate > 1e6)
        return std::nullopt;
    return rate;
}

ServiceCommandResult Failure(std::string error) {
    return ServiceCommandResult{std::nullopt, std::move(error)};
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
    if (host == "localhost") return true;
    const std::optional<IpAddress> address = ParseIpAddress(std::string(host));
    if (!address) return false;
    const auto& bytes = address->bytes;
    if (!address->v6) return bytes[0] == 127;
    // "::1", or an IPv4 loopback address written as IPv6 ("::ffff:127.0.0.1").
    const auto zeros = [&bytes](std::size_t count) {
        return std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count),
                           [](std::uint8_t b) { return b == 0; });
    };
    if (zeros(15) && bytes[15] == 1) return true;
    return zeros(10) && bytes[10] == 0xff && bytes[11] == 0xff && bytes[12] == 127;
}

bool IsUsablePathToken(std::string_view token) {
    if (token.size() < kShortestToken || token.size() > kLongestToken) return false;
    for (const char c : token) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

ServiceCommandResult ParseServiceCommandLine(
    const std::vector<std::string>& arguments,
    const std::function<std::optional<std::string>(const char*)>& environment) {
    ServiceCommand command;
    std::optional<std::string> tokenFile;
    std::optional<double> rate;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // An option that needs a value but stands last matches no branch below and ends as an
        // unknown argument.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--help" || argument == "-h") {
            command.help = true;
            return ServiceCommandResult{command, {}};
        }
        if (argument == "--listen" && hasValue) {
            command.listenText = arguments[++i];
        } else if (argument.starts_with("--listen=")) {
            command.listenText = argument.substr(9);
        } else if (argument == "--token-file" && hasValue) {
            tokenFile = arguments[++i];
        } else if (argument == "--rate" && hasValue) {
            rate = RateOf(arguments[++i]);
            if (!rate) return Failure("not a number of requests a second: " + arguments[i]);
        } else {
            return Failure("unknown argument: " + std::string(argument));
        }
    }
    // Parsed after the loop, so the default text takes the same way as a given one and the last of
    // several --listen counts.
    const std::optional<ListenAddress> address = ParseListenAddress(command.listenText);
    if (!address) return Failure("not an address and port: " + command.listenText);
    command.server.host = address->host;
    command.server.port = address->port;

    std::string token;
    if (tokenFile) {
        const std::optional<std::string> line = FirstLine(*tokenFile);
        if (!line) return Failure("cannot read the token file " + *tokenFile);
        token = *line;
        command.tokenSource = *tokenFile;
    } else if (std::optional<std::string> fromEnvironment = environment("FERRODOT_SERVICE_TOKEN")) {
        token = std::move(*fromEnvironment);
        command.tokenSource = "FERRODOT_SERVICE_TOKEN";
    }
    // The source, not the token, tells whether one was given, so a token file with an empty first
    // line is an error and not a start without a token.
    if (!command.tokenSource.empty() && !IsUsablePathToken(token)) {
        return Failure("the token from " + command.tokenSource +
                       " must be 16 to 128 letters, digits, '-' or '_'");
    }
    command.server.pathToken = token;

    if (!IsLoopbackHost(address->host)) {
        // Anyone who reaches the address could otherwise use the service.
        if (token.empty()) {
            return Failure(
                "an address other machines reach needs a token: --token-file FILE "
                "or FERRODOT_SERVICE_TOKEN");
        }
        command.server.limits.maxConnections = kRemoteConnections;
        command.server.limits.maxConnectionsPerClient = kRemoteConnectionsPerClient;
        if (!rate) rate = kDefaultRemoteRate;
    }
    // The default of 10 requests a second allows a burst of 10 * 10 = 100. A rate of 0 leaves the
    // limit as ServerOptions has it.
    if (rate && *rate > 0) command.server.limits.rate = RateLimit{*rate, *rate * kBurstSeconds};
    return ServiceCommandResult{command, {}};
}

}  // namespace ferrodot::parsing
