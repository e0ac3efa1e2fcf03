// ferrodot-service: the parsing service for several programs.
//   ferrodot-service [--listen ADDR:PORT]     (default 127.0.0.1:8790; answers at /api/)
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/background_threads.h"
#include "app/client_identity.h"
#include "parsing_service/listen_address.h"
#include "parsing_service/request_log.h"
#include "parsing_service/service_host.h"

namespace {

constexpr const char* kUsage =
    "usage: ferrodot-service [--listen ADDR:PORT]  (default 127.0.0.1:8790)\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace ferrodot;
    std::string listen = "127.0.0.1:8790";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--listen" && i + 1 < argc) {
            listen = argv[++i];
        } else if (argument.starts_with("--listen=")) {
            listen = argument.substr(9);
        } else {
            std::cerr << kUsage;
            return argument == "--help" || argument == "-h" ? 0 : 2;
        }
    }
    const auto address = parsing::ParseListenAddress(listen);
    if (!address) {
        std::cerr << "ferrodot-service: not an address and port: " << listen << "\n" << kUsage;
        return 2;
    }

    // The signals are taken by sigwait below; every thread started later inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::mutex logMutex;
    BackgroundThreads threads;
    std::stop_source stop;
    parsing::ServiceHost server(site::SiteEndpointsFromEnvironment(), kClientVersionText,
                                stop.get_token(), threads,
                                [&logMutex](const parsing::RequestRecord& record) {
                                    const std::string line = parsing::RequestLogLine(record) + "\n";
                                    std::lock_guard lock(logMutex);
                                    std::fputs(line.c_str(), stderr);
                                });
    parsing::ServerOptions serverOptions;
    serverOptions.host = address->host;
    serverOptions.port = address->port;
    if (!server.Start(serverOptions)) {
        std::cerr << "ferrodot-service: cannot listen on " << listen << "\n";
        return 1;
    }
    std::cerr << "ferrodot-service: answering at " << server.Endpoint() << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    // Site requests in flight end now, then the server cuts its connections.
    stop.request_stop();
    server.Stop();
    std::cerr << "ferrodot-service: stopped" << std::endl;
    return 0;
}
