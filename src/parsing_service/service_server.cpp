#include "parsing_service/service_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <random>
#include <thread>

namespace ferrodot::parsing {

namespace {

constexpr std::size_t kMaxRequestBytes = 1 << 20;

// The server library listens with a backlog of 5; a burst of downloads needs more.
class WideBacklogServer final : public httplib::Server {
  public:
    void WidenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

ServiceRequest ReadRequest(const httplib::Request& request) {
    if (request.method == "POST") return ParseFormText(request.body);
    const std::size_t mark = request.target.find('?');
    return ParseQueryText(mark == std::string::npos
                              ? std::string_view()
                              : std::string_view(request.target).substr(mark + 1));
}

}  // namespace

ServiceServer::ServiceServer(ProtocolHandler& handler, RequestLog log)
    : handler_(handler), log_(std::move(log)) {}

ServiceServer::~ServiceServer() {
    Stop();
}

bool ServiceServer::Start(const ServerOptions& options) {
    if (server_) return false;
    auto server = std::make_unique<WideBacklogServer>();
    const int threads = options.threads > 0 ? options.threads : 1;
    server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server->set_payload_max_length(kMaxRequestBytes);
    server->set_keep_alive_timeout(2);  // a stop waits for idle connections at most this long
    server->set_tcp_nodelay(true);      // small answers go out at once, not after a delayed ACK

    path_ = options.pathToken.empty() ? "/api/" : "/" + options.pathToken + "/api/";
    auto answer = [this](const httplib::Request& request, httplib::Response& response) {
        const auto started = std::chrono::steady_clock::now();
        const ServiceRequest fields = ReadRequest(request);
        const ServiceReply reply = handler_.Handle(fields);
        response.status = reply.httpStatus;
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        response.set_content(reply.body, reply.contentType);
        if (log_) {
            log_(RequestRecord{fields.Get("do"), fields.Get("url"), reply.code,
                               std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started)});
        }
    };
    server->Get(path_, answer);
    server->Post(path_, answer);

    port_ = options.port == 0
                ? server->bind_to_any_port(options.host)
                : (server->bind_to_port(options.host, options.port) ? options.port : -1);
    if (port_ <= 0) {
        port_ = 0;
        return false;
    }
    server->WidenBacklog();
    host_ = options.host;
    server_ = std::move(server);
    listening_ = true;
    thread_ = std::thread([this, server = server_.get()] {
        server->listen_after_bind();
        listening_ = false;
    });
    return true;
}

void ServiceServer::Stop() {
    if (!server_) return;
    // A stop before the loop has begun would be lost, so wait for the loop to run.
    while (listening_ && !server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

std::string ServiceServer::Endpoint() const {
    const bool v6 = host_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_) + path_;
}

std::string RandomPathToken() {
    std::random_device device;
    static const char kDigits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t word = device();
        for (int shift = 28; shift >= 0; shift -= 4) token += kDigits[(word >> shift) & 0xF];
    }
    return token;
}

}  // namespace ferrodot::parsing
