#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "os/sockets.h"
#include "parsing_service/client_rate_limiter.h"
#include "parsing_service/protocol_handler.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace ferrodot {
class BackgroundThreads;
}

namespace ferrodot::parsing {

// One answered request, for a log line. Holds no cookie.
struct RequestRecord {
    std::string kind;  // the `do` field
    std::string link;  // the `url` field
    int code = 0;      // the answer's code, or the HTTP status where the answer has none
    std::chrono::milliseconds elapsed{0};
    std::string note{};  // the reply's remark, "" for none
};

// What one client may ask of the server. A client that passes a limit gets an HTTP error or
// loses its connection; nobody else notices.
struct ServerLimits {
    // From the first byte of a request (or the end of the one before) until its body is in;
    // also how long a kept-alive connection may stay idle.
    std::chrono::milliseconds requestDeadline{15000};
    std::size_t maxTargetBytes = std::size_t{16} * 1024;  // the address after the method
    std::size_t maxHeaderBytes = std::size_t{32} * 1024;  // all header lines together
    std::size_t maxHeaderCount = 64;
    std::size_t maxBodyBytes = std::size_t{256} * 1024;
    unsigned maxConnections = 256;
    unsigned maxConnectionsPerClient = 0;  // 0: only the overall limit
    RateLimit rate;                        // per client address; off by default
};

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;           // 0: the system chooses
    std::string pathToken;  // not empty: only "/TOKEN/api/" is served, else "/api/"
    int threads = 8;        // requests worked on at once; more wait their turn
    ServerLimits limits;
};

// The protocol over HTTP: POST form bodies and GET queries at one path, 404 everywhere else.
// One thread reads and writes every connection; requests that have fully arrived are answered
// by a few workers. Requests on a kept-alive connection are answered in the order they came.
// All threads are started through `threads`; a stop of any of them, or Stop, ends the server
// and cuts its connections. Answers being worked on end as fast as the handler's site calls do,
// which the owner cancels.
class ServiceServer {
  public:
    using RequestLog = std::function<void(const RequestRecord&)>;

    ServiceServer(ProtocolHandler& handler, BackgroundThreads& threads, RequestLog log = {});
    ~ServiceServer();
    ServiceServer(const ServiceServer&) = delete;
    ServiceServer& operator=(const ServiceServer&) = delete;

    // Binds and starts answering; false when the address cannot be bound.
    [[nodiscard]] bool Start(const ServerOptions& options);
    // Stops answering, cuts every connection and waits for the threads; safe to call twice.
    void Stop();

    int Port() const { return port_; }
    // "http://HOST:PORT/TOKEN/api/" (or ".../api/" without a token).
    std::string Endpoint() const;

  private:
    struct Connection;
    struct Request;

    // The callbacks of the server library, all on the server's own thread.
    struct Callbacks;
    friend struct Callbacks;

    // An HTTP error status for a request that cannot be served; 0 when it may go on.
    unsigned Refusal(MHD_Connection* connection, const Request& request);
    void Serve(const std::stop_token& stop);
    void Work(const std::stop_token& stop);
    void Wake() const;
    // Closes the sockets of requests past their deadline; the time until the next deadline.
    std::chrono::milliseconds CutLateConnections();
    void CloseDaemon();

    ProtocolHandler& handler_;
    BackgroundThreads& threads_;
    RequestLog log_;
    ServerLimits limits_;
    MHD_Daemon* daemon_ = nullptr;
    std::unique_ptr<SocketWakeUp> wake_;  // while the server runs
    std::string host_;
    std::string path_;
    int port_ = 0;

    // The server thread's own: the open connections and the rate of each client.
    std::list<Connection> connections_;
    ClientRateLimiter rates_;

    // Requests that have arrived, for the workers.
    std::mutex jobsMutex_;
    std::condition_variable_any jobsChanged_;
    std::deque<Request*> jobs_;
    int working_ = 0;
    bool closed_ = false;
};

// 128 random bits as 32 lower-case hexadecimal digits.
std::string RandomPathToken();

}  // namespace ferrodot::parsing
