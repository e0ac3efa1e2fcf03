/*
 * Stands in for the network in tests: it notes each request and answers at once with status 200
 * and a preset or computed body. One mutex guards the shared state, so requests may come from
 * other threads than the one inspecting them.
 */
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/http_client.h"

namespace ferrodot::test {

// Answers every request with `body` (or what `SetResponder` says) and keeps what was asked.
class RecordingHttpClient final : public HttpClient {
  public:
    using Responder = std::function<std::string(const HttpRequestOptions&)>;

    // The lock is held while the responder runs, so a responder must not call back into this
    // client: the mutex isn't recursive.
    HttpResponse Fetch(const HttpRequestOptions& options) override {
        std::lock_guard lock(mutex_);
        requests_.push_back(options);
        HttpResponse response;
        response.status = 200;
        // A responder takes precedence, and SetBody has no visible effect until an empty responder
        // is set again.
        response.body = responder_ ? responder_(options) : body_;
        return response;
    }
    void SetResponder(Responder responder) {
        std::lock_guard lock(mutex_);
        responder_ = std::move(responder);
    }
    void SetBody(std::string body) {
        std::lock_guard lock(mutex_);
        body_ = std::move(body);
    }
    // Returns a copy, which later requests don't change.
    std::vector<HttpRequestOptions> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    mutable std::mutex mutex_;
    std::string body_;
    Responder responder_;
    std::vector<HttpRequestOptions> requests_;
};

}  // namespace ferrodot::test
