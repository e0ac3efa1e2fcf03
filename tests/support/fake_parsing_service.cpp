/*
 * Answers a client's parsing requests with whatever the test registered, and turns the recorded
 * traffic back into named parameters for the test to check. A request reaches Respond,
 * ToServiceRequest parses it, and its kind picks a responder from the map that Answer fills.
 * Requests runs the same parsing over what the server recorded, so a test reads the same fields a
 * responder saw. The mutex guards only the responder map.
 */
#include "support/fake_parsing_service.h"

namespace ferrodot::test {

std::vector<std::pair<std::string, std::string>> SplitParameters(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> params;
    std::size_t start = 0;
    // The bound includes text.size(), so "a=1&" yields ("a", "1") and then ("", ""). The last pair
    // sets start to size + 1, which ends the loop. An empty text yields no pairs.
    while (start <= text.size() && !text.empty()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos) {
            params.emplace_back(pair, "");
        } else {
            // Only the first '=' splits, so "k=a=b" becomes "k" and "a=b".
            params.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        }
        start = end + 1;
    }
    return params;
}

ServiceRequest ToServiceRequest(const RecordedRequest& request) {
    ServiceRequest parsed;
    parsed.raw = request;
    parsed.params = SplitParameters(request.method == "POST" ? request.body : request.query);
    parsed.kind = parsed.Param("do");
    return parsed;
}

std::string ServiceRequest::Param(const std::string& name) const {
    for (const auto& [key, value] : params) {
        if (key == name) return value;
    }
    return {};
}

std::vector<std::string> ServiceRequest::ParamNames() const {
    std::vector<std::string> names;
    for (const auto& param : params) names.push_back(param.first);
    return names;
}

FakeParsingService::FakeParsingService(std::string path) : path_(std::move(path)) {
    for (const char* method : {"GET", "POST"}) {
        server_.On(method, path_,
                   [this](const RecordedRequest& request) { return Respond(request); });
    }
}

std::string FakeParsingService::Endpoint() const {
    return server_.BaseUrl() + path_;
}

void FakeParsingService::Answer(const std::string& kind, std::string body) {
    Answer(kind, [body = std::move(body)](const ServiceRequest&) {
        // The body is copied out on each call, so one registered answer can serve repeated
        // requests.
        return FakeResponse{200, body, "application/json"};
    });
}

void FakeParsingService::Answer(const std::string& kind, Responder responder) {
    std::lock_guard lock(mutex_);
    responders_[kind] = std::move(responder);
}

std::vector<ServiceRequest> FakeParsingService::Requests() const {
    std::vector<ServiceRequest> requests;
    for (const RecordedRequest& request : server_.Requests())
        requests.push_back(ToServiceRequest(request));
    return requests;
}

FakeResponse FakeParsingService::Respond(const RecordedRequest& request) {
    const ServiceRequest parsed = ToServiceRequest(request);
    Responder responder;
    {
        std::lock_guard lock(mutex_);
        const auto it = responders_.find(parsed.kind);
        // Copied under the lock but called after it is released, so a responder may itself call
        // Answer without deadlocking, and replacing it does not destroy the one that is running.
        if (it != responders_.end()) responder = it->second;
    }
    return responder ? responder(parsed) : FakeResponse{200, ""};
}

}  // namespace ferrodot::test
