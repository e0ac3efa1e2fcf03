#pragma once

#include <atomic>
#include <string>

#include "app/clock.h"
#include "net/http_client.h"
#include "parsing_service/protocol_handler.h"
#include "parsing_service/service_server.h"
#include "site/back_off.h"
#include "site/site_client.h"

namespace ferrodot::parsing {

// The parsing service with all it stands on: the site's web-API client over HTTP, the protocol
// and the server. Stops when destroyed.
class ServiceHost {
  public:
    ServiceHost(site::SiteEndpoints endpoints, std::string programVersion,
                ServiceServer::RequestLog log = {});
    ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    bool Start(const ServerOptions& options) {
        stopping_ = false;
        return server_.Start(options);
    }
    // Requests to the site that are under way, pauses between retries included, end at once.
    void Stop() {
        stopping_ = true;
        server_.Stop();
    }
    std::string Endpoint() const { return server_.Endpoint(); }

  private:
    DefaultHttpClient http_;
    SystemClock clock_;
    site::SleepingBackOff backOff_;
    std::atomic<bool> stopping_{false};
    site::SiteClient site_;
    ProtocolHandler handler_;
    ServiceServer server_;
};

// The service inside the program: on 127.0.0.1, a port the system chooses and a random path,
// so that only this program knows where it answers.
ServerOptions InProgramServerOptions();

}  // namespace ferrodot::parsing
