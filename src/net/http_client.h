#pragma once

#include <cstddef>
#include <stop_token>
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
    // Ends the transfer (HttpError::Cancelled) the moment a stop is requested, also while it
    // waits for the network.
    std::stop_token stop;
    long timeoutSeconds = 0;  // for the whole transfer; 0: only the stall limit applies
    // Ends a transfer slower than this many bytes a second for `lowSpeedSeconds`; 0 for either:
    // the stall limit (nothing for a minute).
    long lowSpeedBytesPerSecond = 0;
    long lowSpeedSeconds = 0;
    // Offers every compression the library can decode (gzip, deflate, ...) and hands back the
    // decoded body; the size cap counts decoded bytes.
    bool acceptCompressed = false;
    std::size_t maxBodyBytes = 0;  // 0: kMaxResponseBodyBytes
};

// A larger response body makes the request fail.
inline constexpr std::size_t kMaxResponseBodyBytes = 64u << 20;

// Why a transfer gave no answer. An HTTP error status is an answer: error None, status >= 400.
enum class HttpError {
    None,
    InvalidRequest,  // unusable address, host or option: nothing was sent
    Resolve,         // the host name did not resolve
    Refused,         // no connection (refused or unreachable)
    Timeout,         // connect, stall or total time-out
    Tls,             // handshake or certificate failure
    TooLarge,        // the body passed the cap
    Cancelled,       // the caller's stop
    Other,           // the connection broke, a protocol error, out of memory
};

const char* HttpErrorName(HttpError error);

// What one transfer gave: the status, body and header block of the last response.
struct HttpResponse {
    HttpError error = HttpError::None;
    long status = 0;
    std::string body;
    std::string headers;  // raw block of the last response
    std::string url;      // where the last response came from, after any redirects

    // An answer came, whatever its status.
    bool Answered() const { return error == HttpError::None; }
    // An answer with a 2xx status.
    bool Ok() const { return Answered() && status >= 200 && status < 300; }
};

// Synchronous; never throws; safe from many threads. The out texts of `options` are filled only
// when an answer came. A redirect from https never leads to plain http. TLS peers are checked
// against the system's authorities, or against the bundle that SSL_CERT_FILE names.
HttpResponse HttpFetch(const HttpRequestOptions& options);

// The body whatever the status, empty on any failure (then the out texts keep what they held).
std::string HttpRequest(const HttpRequestOptions& options);

// The same operation behind an interface, so flows can be handed another transport.
class HttpClient {
  public:
    virtual ~HttpClient() = default;
    virtual HttpResponse Fetch(const HttpRequestOptions& options) = 0;
    // The body whatever the status, empty on any failure.
    std::string Request(const HttpRequestOptions& options) {
        HttpResponse response = Fetch(options);
        return response.Answered() ? std::move(response.body) : std::string();
    }
};

class DefaultHttpClient final : public HttpClient {
  public:
    HttpResponse Fetch(const HttpRequestOptions& options) override { return HttpFetch(options); }
};

}  // namespace ferrodot
