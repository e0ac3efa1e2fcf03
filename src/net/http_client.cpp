/*
 * Performs an HTTP request with libcurl and returns the status, headers, cookies and body, or the
 * kind of error. HttpRequest reduces the result of HttpFetch to its body, and HttpFetch turns
 * exceptions from Perform into a failed response. Perform checks the target, sets up a fresh
 * handle and runs it; TakeResponse then collects the answer, or ErrorOf translates the curl code.
 * OnBody and OnHeader fill one Transfer while Run is working. That Transfer, the header list and
 * the request body must outlive the run, because curl holds only pointers to them.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "net/ascii_text.h"
#include "net/http_cookies.h"
#include "net/http_headers.h"
#include "net/http_url.h"

namespace ferrodot {
namespace {

// Indexed by the request's method number. The values of Method, which names just the entries
// treated specially, must match the positions here.
constexpr const char* kMethods[] = {"GET",     "POST",   "HEAD",  "PUT",
                                    "OPTIONS", "DELETE", "TRACE", "CONNECT"};
enum Method { kGet = 0, kPost = 1, kHead = 2 };

// Like a desktop platform's defaults: a dead server must not hold a thread forever, while a
// slow but moving transfer may take as long as it needs.
constexpr long kConnectTimeoutSeconds = 60;
// Paired with a floor of one byte per second: a transfer that stays below it for this long is
// given up as timed out.
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 20;
// The library's poll returns earlier for its own timers, the network and a stop.
constexpr int kLongestPollMs = 1000;

// curl's global setup must be complete before the first handle is made; call_once makes
// simultaneous first requests wait for it.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks collect during one run, reached through their `user` pointer. `overCap`
// records why OnBody refused data, since curl itself reports just a write error.
struct Transfer {
    std::size_t maxBody = kMaxResponseBodyBytes;
    bool overCap = false;
    std::string body;
    std::string headers;  // the block of the last response only
    bool headerBlockEnded = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Counts the bytes after decompression, so the limit also holds for compressed answers and for
    // those that announce no length. A body of exactly maxBody bytes still passes.
    if (transfer->body.size() + bytes > transfer->maxBody) {
        transfer->overCap = true;
        return 0;  // aborts the transfer
    }
    transfer->body.append(data, bytes);
    return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // curl passes one whole header line per call, without a terminating zero, so its length has to
    // be taken from the arguments.
    std::string_view line(data, bytes);
    // Each status line starts a new block: redirects and interim answers are forgotten.
    if (line.starts_with("HTTP/") || transfer->headerBlockEnded) {
        transfer->headers.clear();
        transfer->headerBlockEnded = false;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Line ends are made uniform here, and the blank line that closes the block is stored as well.
    transfer->headers.append(line);
    transfer->headers += "\r\n";
    if (line.empty()) transfer->headerBlockEnded = true;
    return bytes;
}

HttpError ErrorOf(CURLcode code, const Transfer& transfer) {
    switch (code) {
        case CURLE_OK:
            return HttpError::None;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpError::Resolve;
        case CURLE_COULDNT_CONNECT:
            return HttpError::Refused;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return HttpError::Tls;
        // This code comes from an announced length over the limit; a body that outgrows the limit
        // on the way arrives as a write error instead, with `overCap` set.
        case CURLE_FILESIZE_EXCEEDED:
            return HttpError::TooLarge;
        case CURLE_WRITE_ERROR:
            return transfer.overCap ? HttpError::TooLarge : HttpError::Other;
        // Run gives this code when a stop ends the transfer.
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpError::Cancelled;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpError::InvalidRequest;
        default:
            return HttpError::Other;
    }
}

bool HasControlBytes(std::string_view text) {
    for (char c : text) {
        // Without the cast, the bytes of a UTF-8 character would be negative where char is signed
        // and would pass for control bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

bool IsUsableHost(std::string_view host) {
    if (host.empty()) return false;
    // The reserved name "invalid" never resolves; asking a resolver or a proxy would only leak it.
    constexpr std::string_view kReserved = "invalid";
    // A single final dot, which marks a fully qualified name, is set aside for the comparison:
    // "a.invalid." is refused like "a.invalid", but "notinvalid" passes because no dot precedes
    // the word.
    std::string_view name = host.back() == '.' ? host.substr(0, host.size() - 1) : host;
    if (name == kReserved || (name.size() > kReserved.size() && name.ends_with(kReserved) &&
                              name[name.size() - kReserved.size() - 1] == '.')) {
        return false;
    }
    for (char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 on pass, so names in other scripts reach curl. ":", "/" and "@" do not,
        // which keeps the URL that Perform puts together in its intended parts; an IPv6 literal is
        // refused for the same reason.
        if (!std::isalnum(byte) && c != '-' && c != '.' && c != '_' && byte < 0x80) return false;
    }
    return true;
}

// Bytes a URL cannot carry as they are get %XX; "%" itself stays, so escaped paths pass unchanged.
std::string EscapedPath(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F ||
            std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) {
            escaped += '%';
            // High half first: a space (0x20) becomes %20 and the byte 0xE4 becomes %E4.
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

bool HasHeaderNamed(const std::vector<std::string>& lines, std::string_view name) {
    for (const auto& line : lines) {
        // Compares whole names, so "Accept-Language: en" does not count as "Accept". A line
        // without a colon is taken as a name in full.
        const std::string_view lineName = std::string_view(line).substr(0, line.find(':'));
        if (EqualsNoCase(lineName, name)) {
            return true;
        }
    }
    return false;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Runs the transfer. With a stop token it waits in the library's own poll, which a stop wakes
// at once: the transfer then ends as cancelled, wherever it was.
CURLcode Run(CURL* handle, const std::stop_token& stop) {
    // A token that can never be stopped needs no waking, so the plain blocking call does.
    if (!stop.stop_possible()) return curl_easy_perform(handle);
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return CURLE_FAILED_INIT;
    // Remains the result when the loop ends through its condition, that is, by a stop.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    {
        // A wakeup sent while no poll is waiting makes the next poll return at once, so a stop
        // between the loop's test and the poll is not lost. The enclosing block destroys the
        // callback before the clean-up below; its destructor waits for a call in progress, so
        // curl_multi_wakeup never gets a freed handle.
        const std::stop_callback wake(stop,
                                      [waiting = multi.get()] { curl_multi_wakeup(waiting); });
        while (!stop.stop_requested()) {
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) {
                // curl_multi_perform reports only trouble with the multi handle itself. The
                // outcome of the transfer lies in the message queue, and it is copied out here
                // because the message does not survive the handle's removal.
                int left = 0;
                const CURLMsg* message = curl_multi_info_read(multi.get(), &left);
                result = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result
                                                                            : CURLE_FAILED_INIT;
                break;
            }
            if (curl_multi_poll(multi.get(), nullptr, 0, kLongestPollMs, nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
        }
    }
    // The easy handle has to leave before the multi handle is destroyed; it keeps its status and
    // final URL, which TakeResponse reads afterwards.
    curl_multi_remove_handle(multi.get(), handle);
    return result;
}

// The other fields keep their defaults, so a failed request passes on no partial body or headers.
HttpResponse Failure(HttpError error) {
    HttpResponse response;
    response.error = error;
    return response;
}

// The request carries exactly these header lines, plus Host, the agent and the body's length:
// the library's own Accept, Content-Type and Expect are switched off. nullptr when the list
// cannot be built.
std::unique_ptr<curl_slist, CurlDeleter> HeaderList(const std::vector<std::string>& lines) {
    std::unique_ptr<curl_slist, CurlDeleter> list;
    auto add = [&](const std::string& line) {
        // On failure curl returns null and leaves the old list as it was, still owned by `list`
        // and freed with it.
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) return false;
        // The grown list starts with the old one: let go of it without freeing it.
        static_cast<void>(list.release());
        list.reset(grown);
        return true;
    };
    for (const auto& line : lines) {
        if (!add(line)) return nullptr;
    }
    // A name with a colon and no value tells curl to leave that header out. Accept and
    // Content-Type are suppressed only where the caller gave none; without Expect, a large body
    // does not wait for an interim answer first.
    if ((!HasHeaderNamed(lines, "Accept") && !add("Accept:")) ||
        (!HasHeaderNamed(lines, "Content-Type") && !add("Content-Type:")) || !add("Expect:")) {
        return nullptr;
    }
    return list;
}

// Where the answer goes, the limits, the trust store, redirects and cookies.
void SetTransferOptions(CURL* handle, const HttpRequestOptions& options, Transfer& transfer,
                        bool secure) {
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    // Lets curl refuse an answer by its announced length before any of the body is read; OnBody
    // covers the rest.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.maxBody));
    if (options.timeoutSeconds > 0)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, options.timeoutSeconds);
    // An empty string offers every encoding the library supports, and curl then decodes the body
    // before OnBody sees it.
    if (options.acceptCompressed) curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // The caller's limit applies only when both its values are positive; one alone leaves the
    // default pair in force.
    const bool ownLowSpeed = options.lowSpeedBytesPerSecond > 0 && options.lowSpeedSeconds > 0;
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT,
                     ownLowSpeed ? options.lowSpeedBytesPerSecond : 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     ownLowSpeed ? options.lowSpeedSeconds : kStallSeconds);
    // The standard variable for another trust store (a company's own authority, a test's).
    if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle != nullptr && *bundle != '\0')
        curl_easy_setopt(handle, CURLOPT_CAINFO, bundle);
    // The first option checks the certificate chain, and the 2 requires the certificate to name
    // the host being reached.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);

    if (options.noRedirect) {
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    } else {
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
        // A plain request may move on to https; a secure one never falls back to plain http.
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    }

    // With a caller-held cookie text only that text is sent; otherwise cookies the server sets
    // are kept for the rest of this request (its redirects) and then forgotten.
    if (options.cookies == nullptr) curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
}

void SetMethod(CURL* handle, int method, std::string_view body) {
    if (method == kGet) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (method == kHead) {
        // Makes curl send HEAD and expect no body, so it does not wait for one that the announced
        // length seems to promise.
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        if (method == kPost || !body.empty()) {
            // The size is given because the body is a view that may hold zero bytes, which would
            // end it early if curl measured it itself. A POST comes here even with an empty body
            // and then announces length 0.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
        }
        // Changes only the word in the request line: a PUT with a body is otherwise sent as the
        // POST set up above, and one without a body as a GET.
        if (method != kPost) curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, kMethods[method]);
    }
}

HttpResponse TakeResponse(CURL* handle, const HttpRequestOptions& options, Transfer& transfer) {
    HttpResponse response;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    // The text belongs to the handle, so it is copied into the response while the handle lives.
    // After redirects it is the last URL reached.
    const char* effective = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response.url = effective;

    // The headers are read here and for the cookies before they are moved into the response at the
    // end.
    if (options.responseHeaders != nullptr) *options.responseHeaders = transfer.headers;
    std::string setCookies = ResponseCookies(transfer.headers);
    // Merging updates the caller's cookie text in place, and `responseCookies` then gets the
    // merged text instead of just the cookies of this answer.
    if (options.mergeCookies && options.cookies != nullptr) {
        setCookies = MergeCookies(*options.cookies, setCookies);
        *options.cookies = setCookies;
    }
    if (options.responseCookies != nullptr) *options.responseCookies = std::move(setCookies);
    response.body = std::move(transfer.body);
    response.headers = std::move(transfer.headers);
    return response;
}

HttpResponse Perform(const HttpRequestOptions& options) {
    // A number outside 0 to 7 counts as GET, which also keeps the index into kMethods in range.
    const int method = options.method >= 0 && options.method <= 7 ? options.method : kGet;

    std::string headerText = options.normalizeHeaderNames
                                 ? NormalizeHeaderNames(options.extraHeaders)
                                 : options.extraHeaders;
    const HttpTarget target = SplitHttpUrl(options.url);
    const std::string agent = SessionUserAgent(headerText);
    if (HasControlBytes(options.url) || !IsUsableHost(target.host) || target.port < 1 ||
        target.port > 65535) {
        return Failure(HttpError::InvalidRequest);
    }
    if (options.completeHeaders) {
        headerText = CompleteDefaultHeaders(std::move(headerText), options.url, method == kPost);
    }
    if (options.cookies != nullptr)
        headerText = AppendCookieHeader(std::move(headerText), *options.cookies);

    // A GET drops any body, and `bodyBytes` goes before `bodyText` when both are set. The view
    // points into `options`, so nothing is copied.
    const std::string_view body = method == kGet               ? std::string_view()
                                  : !options.bodyBytes.empty() ? std::string_view(options.bodyBytes)
                                                               : std::string_view(options.bodyText);

    InitCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return Failure(HttpError::Other);
    CURL* handle = curl.get();

    const std::unique_ptr<curl_slist, CurlDeleter> headerList = HeaderList(HeaderLines(headerText));
    if (!headerList) return Failure(HttpError::Other);

    // Put together from the parts checked above instead of reusing options.url, so curl contacts
    // the very host and port that passed.
    const std::string url = std::string(target.secure ? "https://" : "http://") + target.host +
                            ":" + std::to_string(target.port) + EscapedPath(target.path);
    Transfer transfer;
    // 0 keeps the default limit that Transfer starts with.
    if (options.maxBodyBytes != 0) transfer.maxBody = options.maxBodyBytes;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Keeps curl from using signals for its timeouts, since these would affect the whole process
    // and not just this thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    SetTransferOptions(handle, options, transfer, target.secure);

    // An empty proxy means a direct connection, whatever the environment says.
    std::string proxy;
    if (!options.proxy.empty()) {
        if (HasControlBytes(options.proxy)) return Failure(HttpError::InvalidRequest);
        // With "socks5h" the proxy resolves the host name, so no lookup of it happens on this
        // machine.
        proxy = (options.socksProxy ? "socks5h://" : "http://") + options.proxy;
        // An empty list overrides the environment's exceptions, so each host goes through the
        // proxy given.
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
        // Keeps the proxy's own reply to CONNECT away from OnHeader, which would otherwise store
        // it like the server's headers.
        curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());

    SetMethod(handle, method, body);

    // A stop requested before this point ends the request with nothing sent.
    if (options.stop.stop_requested()) return Failure(HttpError::Cancelled);
    const CURLcode code = Run(handle, options.stop);
    // Only a failed transfer ends here; an error status such as 404 is a complete answer for curl
    // and goes on to TakeResponse.
    if (code != CURLE_OK) return Failure(ErrorOf(code, transfer));
    return TakeResponse(handle, options, transfer);
}

}  // namespace

// The return after the switch serves values that are no enumerator; without a default label,
// compilers can warn about a new one left out.
const char* HttpErrorName(HttpError error) {
    switch (error) {
        case HttpError::None:
            return "none";
        case HttpError::InvalidRequest:
            return "invalid request";
        case HttpError::Resolve:
            return "host not found";
        case HttpError::Refused:
            return "connection refused";
        case HttpError::Timeout:
            return "timed out";
        case HttpError::Tls:
            return "TLS failure";
        case HttpError::TooLarge:
            return "answer too large";
        case HttpError::Cancelled:
            return "cancelled";
        case HttpError::Other:
            return "transfer failed";
    }
    return "transfer failed";
}

HttpResponse HttpFetch(const HttpRequestOptions& options) {
    try {
        return Perform(options);
    } catch (...) {  // out of memory: a failed request like any other
        return Failure(HttpError::Other);
    }
}

// A failed request and an answer with an empty body both give an empty text; HttpFetch tells them
// apart.
std::string HttpRequest(const HttpRequestOptions& options) {
    HttpResponse response = HttpFetch(options);
    return response.Answered() ? std::move(response.body) : std::string();
}

}  // namespace ferrodot
