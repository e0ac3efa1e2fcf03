#pragma once

#include <cstddef>
#include <string>

namespace ferrodot {

// One request. Only `url` is required.
struct HttpRequestOptions {
    std::string url;
    int method = 0;  // 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT
    std::string bodyText;
    std::string* cookies = nullptr;          // in/out: "a=1; b=2"
    std::string* responseCookies = nullptr;  // out
    std::string extraHeaders;                // "Name: value" lines joined by CR LF
    std::string* responseHeaders = nullptr;  // out: raw header block
    bool noRedirect = false;
    std::string bodyBytes;  // sent instead of bodyText when not empty
    std::string proxy;      // "host:port"
    bool mergeCookies = true;
    bool completeHeaders = true;
    bool normalizeHeaderNames = true;
    bool socksProxy = false;
};

// A larger response body makes the request fail.
inline constexpr std::size_t kMaxResponseBodyBytes = 64u << 20;

// Synchronous; returns the body whatever the status, empty on any failure (then the out texts
// keep what they held). Never throws; safe from many threads.
std::string HttpRequest(const HttpRequestOptions& options);

// The same operation behind an interface, so flows can be handed another transport.
class HttpClient {
  public:
    virtual ~HttpClient() = default;
    virtual std::string Request(const HttpRequestOptions& options) = 0;
};

class DefaultHttpClient final : public HttpClient {
  public:
    std::string Request(const HttpRequestOptions& options) override { return HttpRequest(options); }
};

}  // namespace ferrodot
