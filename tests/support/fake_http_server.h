#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace ferrodot::test {

// One request as the fake server saw it.
struct RecordedRequest {
    std::string method;
    std::string path;   // without the query
    std::string query;  // raw text after "?", "" when none
    std::string body;
    // Header lines as received, names in the client's spelling. The order is the server
    // library's (sorted by name), not the wire order.
    std::vector<std::pair<std::string, std::string>> headers;

    // Value of the first header with this name (case-insensitive), "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct FakeResponse {
    FakeResponse(int status = 200, std::string body = {}, std::string contentType = "text/plain",
                 std::vector<std::pair<std::string, std::string>> headers = {})
        : status(status),
          body(std::move(body)),
          contentType(std::move(contentType)),
          headers(std::move(headers)) {}

    int status;
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;  // extra lines, e.g. Set-Cookie
};

// An HTTP server on 127.0.0.1 and a free port, running from construction to destruction.
// Handlers may be added at any time, also while requests arrive; every request is recorded.
// GET responses honour "Range" (206 with Content-Range), so downloads can resume.
//
//     FakeHttpServer server;
//     server.On("GET", "/api/info", FakeResponse{200, R"({"code":0})", "application/json"});
//     server.On("POST", "/echo", [](const RecordedRequest& r) {
//         return FakeResponse{200, r.body};
//     });
//     server.ServeFolder("/media/", temp.path());  // GET /media/a.mp4 -> <folder>/a.mp4
//     HttpRequestOptions options;
//     options.url = server.BaseUrl() + "/api/info";
//     HttpRequest(options);
//     EXPECT_EQ(server.Requests().at(0).Header("User-Agent"), "...");
//
// Unknown paths answer 404. HEAD uses the GET handler without the body.
class FakeHttpServer {
  public:
    using Handler = std::function<FakeResponse(const RecordedRequest&)>;
    // Full control over the response (delays, streaming via content providers, ...).
    using RawHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>", without a trailing slash.
    std::string BaseUrl() const;

    // method is upper-case ("GET", "POST", ...); path is matched exactly, without the query.
    // A later registration for the same method and path replaces the earlier one.
    void On(const std::string& method, const std::string& path, Handler handler);
    void On(const std::string& method, const std::string& path, FakeResponse response);
    void OnRaw(const std::string& method, const std::string& path, RawHandler handler);
    // Serves the files of `folder` for GET under the URL prefix (which should end in "/").
    void ServeFolder(const std::string& urlPrefix, const std::string& folder);

    std::vector<RecordedRequest> Requests() const;
    std::size_t RequestCount() const;
    void ClearRequests();
    // Blocks until at least `count` requests arrived or the timeout (ms) passed; true if they did.
    bool WaitForRequests(std::size_t count, int timeoutMs = 10000) const;

  private:
    void Dispatch(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::map<std::pair<std::string, std::string>, RawHandler> handlers_;
    std::vector<std::pair<std::string, std::string>> folders_;  // prefix, folder
    std::vector<RecordedRequest> requests_;
};

}  // namespace ferrodot::test
