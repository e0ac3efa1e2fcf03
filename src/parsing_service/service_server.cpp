/*
 * Runs an HTTP server on libmicrohttpd, with one thread for the sockets and several workers that
 * build the answers. A request's head is checked and its body gathered, then its connection is
 * suspended and the request queued; a worker has the protocol handler answer it, resumes the
 * connection and wakes the server thread, which sends the reply. The connection list is used by
 * the server thread without a lock, while the job queue, the closed flag and the count of busy
 * workers share one mutex. Closing waits for busy workers, resumes what is still queued and only
 * then stops the library.
 */
#include "parsing_service/service_server.h"

#include <microhttpd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "app/background_threads.h"
#include "parsing_service/http_target.h"

namespace ferrodot::parsing {

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr SteadyClock::time_point kNoDeadline = SteadyClock::time_point::max();
// How long the server thread sleeps at most when nothing is due.
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(1);
// Room in each connection's buffer beyond the request head, for the answer on its way out.
constexpr std::size_t kConnectionSlack = std::size_t{16} * 1024;

// An answer without a body, for requests refused before the protocol handler sees them; the status
// also serves as the code.
ServiceReply StatusReply(int status) {
    ServiceReply reply;
    reply.httpStatus = status;
    reply.code = status;
    reply.contentType = "text/plain; charset=utf-8";
    return reply;
}

// The library copies the body, so the reply may be destroyed once this returns. A result of MHD_NO
// makes the library close the connection.
MHD_Result Queue(MHD_Connection* connection, const ServiceReply& reply) {
    MHD_Response* response = MHD_create_response_from_buffer(
        reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    bool complete =
        MHD_add_response_header(response, "Content-Type", reply.contentType.c_str()) == MHD_YES;
    // The library refuses header values with line breaks; such an answer is not sent at all.
    for (const auto& [name, value] : reply.headers)
        complete =
            complete && MHD_add_response_header(response, name.c_str(), value.c_str()) == MHD_YES;
    const MHD_Result queued =
        complete ? MHD_queue_response(connection, static_cast<unsigned>(reply.httpStatus), response)
                 : MHD_NO;
    // Gives up only the reference from the creation; a queued response is kept alive by the
    // library until it is sent.
    MHD_destroy_response(response);
    return queued;
}

struct HeaderTally {
    std::size_t count = 0;
    std::size_t bytes = 0;
};

// The library calls this for each header, whose value may be null. MHD_YES asks for the next one.
MHD_Result CountHeader(void* tally, MHD_ValueKind, const char* name, const char* value) {
    auto* sum = static_cast<HeaderTally*>(tally);
    ++sum->count;
    sum->bytes += std::string_view(name).size() + (value ? std::string_view(value).size() : 0);
    return MHD_YES;
}

}  // namespace

// What the server thread knows of one open connection.
struct ServiceServer::Connection {
    // The entry's own place in the list, so that Notify erases it without a search. A list keeps
    // it valid while other connections come and go.
    std::list<Connection>::iterator self;
    NativeHandle socket = kNoHandle;
    std::string client;  // the address without the port
    std::string target;  // as the request line has it, until the request takes it
    SteadyClock::time_point deadline = kNoDeadline;
};

// One request from its head to its answer.
struct ServiceServer::Request {
    MHD_Connection* connection = nullptr;
    std::string method;
    std::string target;
    std::string body;
    std::optional<ServiceReply> reply;  // set by a worker before the connection resumes
};

// The functions the library calls from within MHD_run and MHD_stop_daemon, on the thread that
// calls those. That is why they use the connection list without a lock.
struct ServiceServer::Callbacks {
    // Finds the entry that Notify stored as the connection's socket context, or null when there is
    // none.
    static ServiceServer::Connection* Of(MHD_Connection* connection) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info == nullptr ? nullptr : static_cast<Connection*>(info->socket_context);
    }

    // Called when a connection opens and when it closes. The context here belongs to the
    // connection and is not the one that Access and Completed receive for each request.
    static void Notify(void* cls, MHD_Connection* connection, void** context,
                       MHD_ConnectionNotificationCode event) {
        auto* server = static_cast<ServiceServer*>(cls);
        if (event == MHD_CONNECTION_NOTIFY_STARTED) {
            auto entry = server->connections_.emplace(server->connections_.end());
            entry->self = entry;
            if (const auto* fd =
                    MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
                entry->socket = fd->connect_fd;
            if (const auto* address =
                    MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
                entry->client = AddressText(address->client_addr);
            // The whole request must be in by then, even if its bytes keep trickling; the
            // library's own timeout measures only idle time.
            entry->deadline = SteadyClock::now() + server->limits_.requestDeadline;
            *context = &*entry;
        } else if (auto* entry = static_cast<Connection*>(*context)) {
            server->connections_.erase(entry->self);
            *context = nullptr;
        }
    }

    // Called with the request line's target before the header lines are read.
    static void* Target(void*, const char* target, MHD_Connection* connection) {
        if (Connection* entry = Of(connection)) entry->target = target;
        // The library takes this result as the request's first context, and by that null Access
        // recognises its first call.
        return nullptr;
    }

    // Called several times for one request: with the head alone, with each piece of the body, with
    // no data left once all is in, and again after a worker has resumed the connection.
    static MHD_Result Access(void* cls, MHD_Connection* connection, const char* path,
                             const char* method, const char*, const char* upload,
                             std::size_t* uploadSize, void** context) {
        auto* server = static_cast<ServiceServer*>(cls);
        auto* request = static_cast<Request*>(*context);
        if (request == nullptr) {
            auto fresh = std::make_unique<Request>();
            fresh->connection = connection;
            fresh->method = method;
            Connection* entry = Of(connection);
            fresh->target = entry != nullptr ? std::move(entry->target) : std::string(path);
            request = fresh.release();
            *context = request;  // OnCompleted deletes it
            if (const unsigned status = server->Refusal(connection, *request)) {
                ServiceReply refusal = StatusReply(static_cast<int>(status));
                if (status == MHD_HTTP_TOO_MANY_REQUESTS)
                    refusal.headers.emplace_back("Retry-After", "1");
                // Queued on the first call, so a refused request is answered before its body is
                // gathered.
                return Queue(connection, refusal);
            }
            return MHD_YES;
        }
        if (request->reply) return Queue(connection, *request->reply);
        if (*uploadSize != 0) {
            // A body over the limit without a length announced: the connection goes.
            if (request->body.size() + *uploadSize > server->limits_.maxBodyBytes) return MHD_NO;
            // The size set to 0 tells the library that the whole piece was taken; otherwise it
            // would offer the rest again.
            request->body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        // The whole request is in: its deadline ends, and a worker answers it.
        if (Connection* entry = Of(connection)) entry->deadline = kNoDeadline;
        // Suspended before it is queued, because a worker may finish and resume it at once. After
        // the push the request is the worker's and is not touched here.
        MHD_suspend_connection(connection);
        {
            std::lock_guard lock(server->jobsMutex_);
            server->jobs_.push_back(request);
        }
        // One is enough: while the server runs, CloseDaemon, the other waiter on this condition,
        // is called on this same thread, so only workers can be waiting.
        server->jobsChanged_.notify_one();
        return MHD_YES;
    }

    static void Completed(void* cls, MHD_Connection* connection, void** context,
                          MHD_RequestTerminationCode) {
        auto* server = static_cast<ServiceServer*>(cls);
        // Runs however the request ended, answered or cut, and so is the one place that frees it.
        delete static_cast<Request*>(*context);
        *context = nullptr;
        // The next request on this connection has the same time to arrive.
        if (Connection* entry = Of(connection))
            entry->deadline = SteadyClock::now() + server->limits_.requestDeadline;
    }
};

ServiceServer::ServiceServer(ProtocolHandler& handler, BackgroundThreads& threads, RequestLog log)
    : handler_(handler), threads_(threads), log_(std::move(log)) {}

ServiceServer::~ServiceServer() {
    Stop();
}

// Returns the status to refuse a request with, or 0 to let it in. The rate comes first, so that
// requests for a wrong path are held to it as well.
unsigned ServiceServer::Refusal(MHD_Connection* connection, const Request& request) {
    const Connection* entry = Callbacks::Of(connection);
    if (entry != nullptr && !rates_.Allow(entry->client, SteadyClock::now()))
        return MHD_HTTP_TOO_MANY_REQUESTS;
    if (request.method != "GET" && request.method != "POST" && request.method != "HEAD")
        return MHD_HTTP_METHOD_NOT_ALLOWED;
    if (request.target.size() > limits_.maxTargetBytes) return MHD_HTTP_URI_TOO_LONG;
    HeaderTally headers;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &CountHeader, &headers);
    if (headers.count > limits_.maxHeaderCount || headers.bytes > limits_.maxHeaderBytes)
        return MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE;
    // The path holds the token, so a wrong token gets the same answer as any unknown path.
    if (!SamePath(TargetPath(request.target), path_)) return MHD_HTTP_NOT_FOUND;
    // A body sent in chunks has no such header and passes here; Access counts its bytes as they
    // arrive.
    if (const char* length =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length")) {
        const std::optional<std::size_t> bytes = ContentLength(length);
        if (!bytes) return MHD_HTTP_BAD_REQUEST;
        if (*bytes > limits_.maxBodyBytes) return MHD_HTTP_CONTENT_TOO_LARGE;
    }
    return 0;
}

// Binds the address, then starts the server thread and the workers. A failure after the library
// was asked to start goes through CloseDaemon, which leaves daemon_ null so that Start can be
// tried again.
bool ServiceServer::Start(const ServerOptions& options) {
    if (daemon_ != nullptr) return false;
    const std::optional<BindAddress> bind = ResolveBindAddress(options.host, options.port);
    // The port is narrowed to 16 bits below, where 70000 would turn into 4464.
    if (!bind || options.port < 0 || options.port > 65535) return false;
    limits_ = options.limits;
    rates_.SetLimit(limits_.rate);
    wake_ = std::make_unique<SocketWakeUp>();
    if (wake_->Handle() == kNoHandle) {
        wake_.reset();
        return false;
    }

    // The library counts in whole seconds and takes 0 as no timeout, so the deadline is rounded up
    // and kept at 1 or more: 1500 ms becomes 2.
    const auto idleSeconds = static_cast<unsigned>(std::max<long long>(
        1, std::chrono::ceil<std::chrono::seconds>(limits_.requestDeadline).count()));
    // Where the library has no epoll, the server thread waits on the sockets it hands out.
    const unsigned flags =
        (MHD_is_feature_supported(MHD_FEATURE_EPOLL) == MHD_YES ? MHD_USE_EPOLL : 0) |
        MHD_ALLOW_SUSPEND_RESUME | (bind->v6 ? MHD_USE_IPv6 : 0);
    // No flag asks for a thread of the library's own, so nothing happens until Serve calls
    // MHD_run. The options are variadic and nothing converts them: each value must have exactly
    // the type its option reads, such as unsigned for the connection limits and size_t for the
    // memory limit.
    daemon_ = MHD_start_daemon(
        flags, static_cast<std::uint16_t>(options.port), nullptr, nullptr, &Callbacks::Access, this,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(bind->bytes.data()),
        MHD_OPTION_LISTEN_BACKLOG_SIZE, static_cast<unsigned>(SOMAXCONN),
        MHD_OPTION_CONNECTION_LIMIT, limits_.maxConnections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        limits_.maxConnectionsPerClient, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        limits_.maxTargetBytes + limits_.maxHeaderBytes + kConnectionSlack,
        MHD_OPTION_CONNECTION_TIMEOUT, idleSeconds, MHD_OPTION_NOTIFY_CONNECTION,
        &Callbacks::Notify, this, MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::Target, this,
        MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::Completed, this, MHD_OPTION_END);
    const MHD_DaemonInfo* bound =
        daemon_ != nullptr ? MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT) : nullptr;
    // With port 0 the system chooses one, so the port in use is read back from the library.
    if (bound == nullptr || bound->port == 0) {
        CloseDaemon();
        return false;
    }
    port_ = bound->port;
    host_ = options.host;
    path_ = options.pathToken.empty() ? "/api/" : "/" + options.pathToken + "/api/";
    {
        // An earlier CloseDaemon leaves this set, and workers return at once while it is, so it is
        // cleared before they start.
        std::lock_guard lock(jobsMutex_);
        closed_ = false;
    }
    if (!threads_.Start(this, [this](std::stop_token stop) { Serve(stop); })) {
        CloseDaemon();
        return false;
    }
    for (int i = 0; i < std::max(1, options.threads); ++i)
        threads_.Start(this, [this](std::stop_token stop) { Work(stop); });
    return true;
}

// Does not close the library itself: Serve does so at its end, on the thread that ran it.
void ServiceServer::Stop() {
    threads_.Stop(this);
    port_ = 0;
}

// The server thread's loop: each turn cuts late connections, sleeps until a socket, a wake-up or
// the nearest due time, and then lets the library work.
void ServiceServer::Serve(const std::stop_token& stop) {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
    const NativeHandle events = info != nullptr ? info->epoll_fd : kNoHandle;
    {
        // Goes before the close below: a stop that is running it now is waited for.
        const std::stop_callback wake(stop, [this] { Wake(); });
        while (!stop.stop_requested()) {
            long long wait = CutLateConnections().count();
            MHD_UNSIGNED_LONG_LONG libraryWait = 0;
            // MHD_YES means that the library has a due time of its own. It is capped while still
            // unsigned, so the cast cannot turn it negative.
            if (MHD_get_timeout(daemon_, &libraryWait) == MHD_YES)
                wait = std::min(wait, static_cast<long long>(std::min<MHD_UNSIGNED_LONG_LONG>(
                                          libraryWait, kLongestWait.count())));
            std::vector<SocketInterest> sockets{{wake_->Handle(), true, false}};
            if (events != kNoHandle) {
                sockets.push_back({events, true, false});
            } else {
                // Without epoll the library's sockets are collected anew each turn, since
                // connections come and go.
                SelectSets sets;
                MHD_socket highest = MHD_INVALID_SOCKET;
                if (MHD_get_fdset2(daemon_, static_cast<fd_set*>(sets.Read()),
                                   static_cast<fd_set*>(sets.Write()),
                                   static_cast<fd_set*>(sets.Error()), &highest,
                                   FD_SETSIZE) == MHD_YES &&
                    highest != MHD_INVALID_SOCKET)
                    sets.AppendTo(sockets, static_cast<NativeHandle>(highest));
            }
            WaitForSockets(sockets, std::chrono::milliseconds(std::max<long long>(wait, 0)));
            // Cleared before the library runs, not after: a worker that resumes a connection
            // during the run leaves its wake-up standing, so the next wait ends at once and the
            // answer goes out.
            wake_->Clear();
            const bool full = connections_.size() >= limits_.maxConnections;
            MHD_run(daemon_);
            // A full server stops listening; it listens again only on its next turn, which
            // nothing would wake when a place has just become free.
            if (full && connections_.size() < limits_.maxConnections) MHD_run(daemon_);
        }
    }
    CloseDaemon();
}

void ServiceServer::Work(const std::stop_token& stop) {
    for (;;) {
        Request* request = nullptr;
        {
            std::unique_lock lock(jobsMutex_);
            jobsChanged_.wait(lock, stop, [this] { return closed_ || !jobs_.empty(); });
            // Checked before a job is taken, so requests still queued at a stop are left for
            // CloseDaemon.
            if (closed_ || stop.stop_requested()) return;
            request = jobs_.front();
            jobs_.pop_front();
            // Counted under the lock that takes the job, so CloseDaemon finds each request either
            // in the queue or in this count.
            ++working_;
        }
        const auto started = SteadyClock::now();
        const ServiceRequest fields = request->method == "POST"
                                          ? ParseFormText(request->body)
                                          : ParseQueryText(TargetQuery(request->target));
        // Needs no lock: while the connection is suspended the server thread leaves its request
        // alone.
        request->reply = handler_.Handle(fields);
        // Logged before the resume, because after it the server thread may send the answer and
        // delete the request.
        if (log_) {
            log_(RequestRecord{
                fields.Get("do"), fields.Get("url"), request->reply->code,
                std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started),
                request->reply->note});
        }
        // Resumed and the server thread woken before this counts as done: the server is never
        // closed over a paused request, nor its wake-up while a worker still uses it.
        MHD_resume_connection(request->connection);
        Wake();
        {
            std::lock_guard lock(jobsMutex_);
            --working_;
        }
        // Idle workers and CloseDaemon wait on the same condition; waking just one could pick a
        // worker and leave CloseDaemon asleep.
        jobsChanged_.notify_all();
    }
}

void ServiceServer::Wake() const {
    wake_->Wake();
}

// Ends the connections whose request is overdue and returns the time to the next deadline, at most
// an hour.
std::chrono::milliseconds ServiceServer::CutLateConnections() {
    const auto now = SteadyClock::now();
    auto next = now + kLongestWait;
    for (Connection& entry : connections_) {
        if (entry.deadline <= now) {
            // The library sees the connection end and closes it on its next turn.
            if (entry.socket != kNoHandle) ShutdownSocket(entry.socket);
            // Otherwise each later turn would find it overdue again; the entry itself is removed
            // by Notify.
            entry.deadline = kNoDeadline;
        } else {
            next = std::min(next, entry.deadline);
        }
    }
    // Rounded up, so that 0.4 ms left gives a wait of 1 ms; a wait of 0 would make the thread spin
    // until the deadline.
    return std::chrono::ceil<std::chrono::milliseconds>(next - now);
}

// Also called by a Start that failed, when daemon_ may be null and no worker has begun.
void ServiceServer::CloseDaemon() {
    std::deque<Request*> waiting;
    {
        std::unique_lock lock(jobsMutex_);
        closed_ = true;
        waiting.swap(jobs_);
        jobsChanged_.notify_all();
        // An answer being built is waited for, since its worker still has to resume the connection
        // and use the wake-up.
        jobsChanged_.wait(lock, [this] { return working_ == 0; });
    }
    // The library must not be stopped over paused connections; these are cut unanswered.
    for (Request* request : waiting) MHD_resume_connection(request->connection);
    // Stopping runs Completed and Notify for the connections still open, which frees their
    // requests and erases their entries, so the list may be cleared only afterwards.
    if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    connections_.clear();
    wake_.reset();
}

std::string ServiceServer::Endpoint() const {
    const bool v6 = host_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_) + path_;
}

// Writes four 32-bit words as eight hex digits each, highest first: 32 characters, a length and
// alphabet that IsUsablePathToken accepts.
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
