// ferrodot-service: the parsing service for several programs.
//   ferrodot-service [--listen ADDR:PORT] [--token-file FILE] [--rate N]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "app/background_threads.h"
#include "app/client_identity.h"
#include "os/memory_return.h"
#include "os/process.h"
#include "os/stop_signals.h"
#include "parsing_service/request_log.h"
#include "parsing_service/service_command_line.h"
#include "parsing_service/service_host.h"

namespace {

constexpr const char* kUsage =
    "usage: ferrodot-service [--listen ADDR:PORT] [--token-file FILE] [--rate N]\n"
    "  --listen      where to answer (default 127.0.0.1:8790)\n"
    "  --token-file  a file whose first line is the path token: answers only at\n"
    "                /TOKEN/api/ (or FERRODOT_SERVICE_TOKEN); needed off this machine\n"
    "  --rate        requests a second per client address (default 10 off this machine,\n"
    "                no limit on it; 0: none)\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace ferrodot;
    KeepOutOfCoreDumps();
    // Before any thread: a thread takes its malloc arena with its first block.
    SetUpMemoryReturn();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const parsing::ServiceCommandResult parsed =
        parsing::ParseServiceCommandLine(arguments, [](const char* name) {
            const char* value = std::getenv(name);
            return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        });
    if (!parsed.command) {
        std::cerr << "ferrodot-service: " << parsed.error << "\n" << kUsage;
        return 2;
    }
    if (parsed.command->help) {
        std::cout << kUsage;
        return 0;
    }

    // Before any thread, so that only the wait below takes a request to end.
    StopSignals stopSignals;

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
    if (!server.Start(parsed.command->server)) {
        std::cerr << "ferrodot-service: cannot listen on " << parsed.command->listenText << "\n";
        return 1;
    }
    std::string shown = server.Endpoint();
    // The token stays out of the log: whoever reads it could use the service.
    if (const std::string& token = parsed.command->server.pathToken; !token.empty())
        shown.replace(shown.rfind("/" + token + "/") + 1, token.size(), "TOKEN");
    std::cerr << "ferrodot-service: answering at " << shown;
    if (!parsed.command->tokenSource.empty())
        std::cerr << " (TOKEN from " << parsed.command->tokenSource << ")";
    std::cerr << std::endl;

    stopSignals.Wait();
    // Site requests in flight end now, then the server cuts its connections.
    stop.request_stop();
    server.Stop();
    std::cerr << "ferrodot-service: stopped" << std::endl;
    return 0;
}
