/*
 * Stands in for the network: one mutex guards both the canned answer and the list of requests, so
 * worker threads can send requests while the test thread changes the answer or reads the list.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "net/http_client.h"

namespace ferrodot::test {

// Answers every request with `body` and keeps what was asked.
class RecordingHttpClient final : public HttpClient {
  public:
    std::string Request(const HttpRequestOptions& options) override {
        std::lock_guard lock(mutex_);
        requests_.push_back(options);
        return body_;
    }
    void SetBody(std::string body) {
        std::lock_guard lock(mutex_);
        body_ = std::move(body);
    }
    std::vector<HttpRequestOptions> Requests() const {
        std::lock_guard lock(mutex_);
        // Copied under the lock, so later requests do not alter the caller's list.
        return requests_;
    }

  private:
    mutable std::mutex mutex_;
    std::string body_;
    std::vector<HttpRequestOptions> requests_;
};

}  // namespace ferrodot::test
