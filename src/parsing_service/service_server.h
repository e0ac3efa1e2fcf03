#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "parsing_service/protocol_handler.h"

namespace httplib {
class Server;
}

namespace ferrodot::parsing {

// One answered request, for a log line. Holds no cookie.
struct RequestRecord {
    std::string kind;  // the `do` field
    std::string link;  // the `url` field
    int code = 0;      // the answer's code, or the HTTP status where the answer has none
    std::chrono::milliseconds elapsed{0};
};

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;           // 0: the system chooses
    std::string pathToken;  // not empty: only "/TOKEN/api/" is served, else "/api/"
    int threads = 8;
};

// The protocol over HTTP: POST form bodies and GET queries at one path, 404 everywhere else.
// Runs on its own threads from Start to Stop.
class ServiceServer {
  public:
    using RequestLog = std::function<void(const RequestRecord&)>;

    explicit ServiceServer(ProtocolHandler& handler, RequestLog log = {});
    ~ServiceServer();
    ServiceServer(const ServiceServer&) = delete;
    ServiceServer& operator=(const ServiceServer&) = delete;

    // Binds and starts answering; false when the address cannot be bound.
    bool Start(const ServerOptions& options);
    // Stops answering and joins the threads; safe to call more than once.
    void Stop();

    int Port() const { return port_; }
    // "http://HOST:PORT/TOKEN/api/" (or ".../api/" without a token).
    std::string Endpoint() const;

  private:
    ProtocolHandler& handler_;
    RequestLog log_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> listening_ = false;
    std::string host_;
    std::string path_;
    int port_ = 0;
};

// 128 random bits as 32 lower-case hexadecimal digits.
std::string RandomPathToken();

}  // namespace ferrodot::parsing
