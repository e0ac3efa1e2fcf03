#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "service_client/parse_service.h"
#include "support/fake_http_server.h"

namespace ferrodot::test {

// One request to the fake parsing service with its parameters in the order they came.
struct ServiceRequest {
    RecordedRequest raw;
    std::string kind;  // the value of `do`
    // name, value as sent (not decoded): from the body of a POST, from the query of a GET.
    std::vector<std::pair<std::string, std::string>> params;

    // The first value of `name`, "" when absent.
    std::string Param(const std::string& name) const;
    std::vector<std::string> ParamNames() const;
};

// A parsing service on 127.0.0.1 and a free port, one endpoint address. Each request kind
// (`do`) answers what the test set for it; a kind without an answer gets an empty body.
//
//     FakeParsingService service;
//     service.Answer("auto", R"({"code":200,"data":{"title":"T","videos":1}})");
//     shared.UseEndpoint(service.Endpoint());
//     ...
//     EXPECT_EQ(service.Requests().at(0).Param("qn"), "80");
class FakeParsingService {
  public:
    using Responder = std::function<FakeResponse(const ServiceRequest&)>;

    explicit FakeParsingService(std::string path = "/api.php");

    // The endpoint address, e.g. "http://127.0.0.1:41234/api.php".
    std::string Endpoint() const;

    // A JSON answer (status 200) for every request of `kind`.
    void Answer(const std::string& kind, std::string body);
    void Answer(const std::string& kind, Responder responder);

    std::vector<ServiceRequest> Requests() const;
    void ClearRequests() { server_.ClearRequests(); }
    bool WaitForRequests(std::size_t count, int timeoutMs = 10000) const {
        return server_.WaitForRequests(count, timeoutMs);
    }
    FakeHttpServer& server() { return server_; }

  private:
    FakeResponse Respond(const RecordedRequest& request);

    std::string path_;
    mutable std::mutex mutex_;
    std::map<std::string, Responder> responders_;
    FakeHttpServer server_;  // last: stops before the responders go away
};

// Splits "a=1&b=2" into its pairs, values left as they are.
std::vector<std::pair<std::string, std::string>> SplitParameters(const std::string& text);
ServiceRequest ToServiceRequest(const RecordedRequest& request);

// The client a test speaks as, asking `builtInEndpoint` for version information.
inline ServiceIdentity TestIdentity(std::string builtInEndpoint) {
    return ServiceIdentity{.clientKey = "Key0123456789abc",
                           .clientVersion = "6.4",
                           .userAgent = "Ferrodot/6.4 (Test OS)",
                           .siteUrl = "https://site.test",
                           .builtInEndpoint = std::move(builtInEndpoint)};
}

}  // namespace ferrodot::test
