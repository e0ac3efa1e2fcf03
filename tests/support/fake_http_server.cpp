/*
 * Runs an httplib server on a thread of its own and lets tests script its replies. Catch-all
 * routes lead to Dispatch(), which records the request, looks for a handler by method and path,
 * then for a file in a served folder, and answers 404 otherwise. Handlers that take a
 * RecordedRequest are wrapped into raw ones, so a single map holds both sorts. The mutex guards
 * handlers, folders and records, which test and server threads share, and arrived_ wakes tests
 * that wait for requests.
 */
#include "support/fake_http_server.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/test_sockets.h"

namespace ferrodot::test {

std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        // The length check turns the prefix comparison into one of whole names: "Range" must not
        // match "Range-Unit".
        if (key.size() == name.size() && sockets::SamePrefixIgnoringCase(key, name)) return value;
    }
    return {};
}

// Tells a header with an empty value from an absent one; Header() returns "" for both.
bool RecordedRequest::HasHeader(const std::string& name) const {
    for (const auto& header : headers) {
        if (header.first.size() == name.size() &&
            sockets::SamePrefixIgnoringCase(header.first, name))
            return true;
    }
    return false;
}

namespace {

// The server library listens with a backlog of 5; a burst of parallel clients beyond that would
// see dropped connection attempts, retried only after a second.
class WideBacklogServer final : public httplib::Server {
  public:
    // Calling listen() again on a listening socket updates its backlog. The socket exists only
    // after the bind, so this must come later than bind_to_any_port().
    void WidenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

RecordedRequest Record(const httplib::Request& request) {
    RecordedRequest record;
    record.method = request.method;
    record.path = request.path;
    // Cuts at the first "?" of the raw target, so the query stays undecoded: "/a?x=1?y" gives
    // "x=1?y".
    if (auto mark = request.target.find('?'); mark != std::string::npos) {
        record.query = request.target.substr(mark + 1);
    }
    record.body = request.body;
    record.headers.assign(request.headers.begin(), request.headers.end());
    // The server library adds these itself; they were not on the wire.
    std::erase_if(record.headers, [](const auto& header) {
        return header.first == "REMOTE_ADDR" || header.first == "REMOTE_PORT" ||
               header.first == "LOCAL_ADDR" || header.first == "LOCAL_PORT";
    });
    return record;
}

void Apply(const FakeResponse& fake, httplib::Response& response) {
    response.status = fake.status;
    // The header container allows repeated names, so two Set-Cookie lines both go out.
    for (const auto& [name, value] : fake.headers) response.headers.emplace(name, value);
    response.set_content(fake.body, fake.contentType);
}

// False means that the file couldn't be opened. An empty file gives true and is served as an empty
// body, not as 404.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

FakeHttpServer::FakeHttpServer() : server_(std::make_unique<WideBacklogServer>()) {
    // The library's routes are fixed here, before the loop starts. Later registrations change only
    // handlers_ and folders_ under the mutex, which is why they may come while requests arrive.
    auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        Dispatch(request, response);
    };
    server_->Get(".*", dispatch);
    server_->Post(".*", dispatch);
    server_->Put(".*", dispatch);
    server_->Patch(".*", dispatch);
    server_->Delete(".*", dispatch);
    server_->Options(".*", dispatch);
    // An idle kept-alive connection is dropped after a second, so it can't hold up the destructor
    // for long.
    server_->set_keep_alive_timeout(1);

    port_ = server_->bind_to_any_port("127.0.0.1");
    // Thrown before the thread is started, so no joinable std::thread is left to be destroyed,
    // which would terminate the process.
    if (port_ <= 0) throw std::runtime_error("fake HTTP server: cannot bind 127.0.0.1");
    static_cast<WideBacklogServer&>(*server_).WidenBacklog();
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Connections queue in the listen backlog until the loop runs, but wait so that stop()
    // cannot race with a loop that has not started yet.
    for (int i = 0; i < 1000 && !server_->is_running(); ++i) {
        // Gives up after 1000 steps of at least 1 ms, roughly a second or more, and then carries
        // on without an error.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeHttpServer::~FakeHttpServer() {
    // stop() makes the listening loop return so that the join can finish. Both must happen before
    // the members go, since Dispatch() uses them from server threads.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FakeHttpServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeHttpServer::On(const std::string& method, const std::string& path, Handler handler) {
    OnRaw(method, path,
          [handler = std::move(handler)](const httplib::Request& request,
                                         httplib::Response& response) {
              // Runs on a server thread without mutex_ held, so whatever the handler shares with
              // the test needs its own synchronisation.
              Apply(handler(Record(request)), response);
          });
}

void FakeHttpServer::On(const std::string& method, const std::string& path, FakeResponse response) {
    On(method, path, [response = std::move(response)](const RecordedRequest&) { return response; });
}

void FakeHttpServer::OnRaw(const std::string& method, const std::string& path, RawHandler handler) {
    std::lock_guard lock(mutex_);
    handlers_[{method, path}] = std::move(handler);
}

void FakeHttpServer::ServeFolder(const std::string& urlPrefix, const std::string& folder) {
    std::lock_guard lock(mutex_);
    folders_.emplace_back(urlPrefix, folder);
}

std::vector<RecordedRequest> FakeHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeHttpServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void FakeHttpServer::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

bool FakeHttpServer::WaitForRequests(std::size_t count, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so requests recorded earlier count too: with two
    // present, waiting for three needs one more. ClearRequests() starts the count afresh.
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return requests_.size() >= count; });
}

void FakeHttpServer::Dispatch(const httplib::Request& request, httplib::Response& response) {
    // HEAD is routed to the GET handlers by the server library.
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    // Handler and file name are copied out under the lock and used after it. A slow handler thus
    // doesn't block other requests, and one that calls On() or Requests() doesn't deadlock.
    RawHandler handler;
    std::string file;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the answer is produced, so a waiting test can wake while the client
        // still has no response. A HEAD request keeps its own method in the record.
        requests_.push_back(Record(request));
        if (auto found = handlers_.find({method, request.path}); found != handlers_.end()) {
            handler = found->second;
        } else if (method == "GET") {
            // The first matching prefix in order of registration wins, even if its folder lacks
            // the file. Paths containing ".." match no folder and end as 404.
            for (const auto& [prefix, folder] : folders_) {
                if (request.path.starts_with(prefix) &&
                    request.path.find("..") == std::string::npos) {
                    // With prefix "/media/" and folder "/tmp/x", the path "/media/a.mp4" becomes
                    // "/tmp/x/a.mp4".
                    file = folder + "/" + request.path.substr(prefix.size());
                    break;
                }
            }
        }
    }
    // Wakes all waiters, since each may be waiting for a different count, and does so after
    // unlocking so that they can take the mutex at once.
    arrived_.notify_all();

    if (handler) {
        handler(request, response);
        return;
    }
    std::string bytes;
    // A file that can't be opened falls through to the 404 below.
    if (!file.empty() && ReadWholeFile(file, bytes)) {
        // Left unset, the status becomes 206 for a "Range" request and the server library
        // cuts the body to the range.
        response.set_header("Accept-Ranges", "bytes");
        response.set_content(bytes, "application/octet-stream");
        return;
    }
    response.status = 404;
    response.set_content("not found", "text/plain");
}

}  // namespace ferrodot::test
