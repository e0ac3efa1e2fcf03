#pragma once

#include <stop_token>
#include <string>

#include "app/clock.h"
#include "net/http_client.h"
#include "parsing_service/protocol_handler.h"
#include "parsing_service/service_server.h"
#include "site/back_off.h"
#include "site/site_client.h"

namespace ferrodot::parsing {

// The parsing service with all it stands on: the site's web-API client over HTTP, the protocol
// and the server. A stop of `stop` ends every site request in flight at once; the server runs
// on `threads`. Stops when destroyed.
class ServiceHost {
  public:
    ServiceHost(site::SiteEndpoints endpoints, std::string programVersion, std::stop_token stop,
                BackgroundThreads& threads, ServiceServer::RequestLog log = {});
    ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    [[nodiscard]] bool Start(const ServerOptions& options) { return server_.Start(options); }
    void Stop() { server_.Stop(); }
    std::string Endpoint() const { return server_.Endpoint(); }
    int Port() const { return server_.Port(); }

  private:
    DefaultHttpClient http_;
    SystemClock clock_;
    site::SleepingBackOff backOff_;
    site::SiteClient site_;
    ProtocolHandler handler_;
    ServiceServer server_;
};

// The service inside the program: on 127.0.0.1, a port the system chooses and a random path,
// so that only this program knows where it answers.
ServerOptions InProgramServerOptions();

}  // namespace ferrodot::parsing
