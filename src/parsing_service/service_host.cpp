#include "parsing_service/service_host.h"

#include <utility>

namespace ferrodot::parsing {

namespace {

ProtocolOptions OptionsFor(std::string programVersion) {
    ProtocolOptions options;
    options.programVersion = std::move(programVersion);
    return options;
}

}  // namespace

ServiceHost::ServiceHost(site::SiteEndpoints endpoints, std::string programVersion,
                         std::stop_token stop, BackgroundThreads& threads,
                         ServiceServer::RequestLog log)
    : site_(http_, std::move(endpoints), std::string(site::kBrowserUserAgent), clock_, backOff_,
            std::move(stop)),
      handler_(site_, clock_, OptionsFor(std::move(programVersion))),
      server_(handler_, threads, std::move(log)) {}

ServiceHost::~ServiceHost() {
    Stop();
}

ServerOptions InProgramServerOptions() {
    ServerOptions options;
    options.host = "127.0.0.1";
    options.port = 0;
    options.pathToken = RandomPathToken();
    options.threads = 8;  // a parse, the queuing and several downloads at once
    // Every client is this program on the same address, so only the overall limits apply.
    options.limits.maxConnectionsPerClient = 0;
    return options;
}

}  // namespace ferrodot::parsing
