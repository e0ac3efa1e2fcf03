#include "net/http_url.h"

#include <cctype>

#include "net/ascii_text.h"

namespace ferrodot {
namespace {}  // namespace

HttpTarget SplitHttpUrl(std::string_view url) {
    HttpTarget target;
    const std::string lowered = AsciiLowered(url);
    target.secure = lowered.starts_with("https://");
    // Only a scheme at the very start counts: "h.example/?u=http://other/" goes to h.example.
    size_t hostStart = 0;
    if (target.secure) {
        hostStart = 8;
    } else if (lowered.starts_with("http://")) {
        hostStart = 7;
    }
    const size_t slash = url.find('/', hostStart);
    const std::string hostAndPort = lowered.substr(
        hostStart, slash == std::string_view::npos ? std::string::npos : slash - hostStart);
    target.host = hostAndPort.substr(0, hostAndPort.find(':'));
    target.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));

    long port = 0;
    if (auto colon = hostAndPort.rfind(':'); colon != std::string::npos) {
        // Leading digits, as a C conversion reads them; none or 0 means the scheme's port.
        for (size_t i = colon + 1; i < hostAndPort.size() && port <= 65535 &&
                                   std::isdigit(static_cast<unsigned char>(hostAndPort[i]));
             ++i) {
            port = port * 10 + (hostAndPort[i] - '0');
        }
    }
    target.port = port != 0 ? static_cast<int>(port) : target.secure ? 443 : 80;
    return target;
}

}  // namespace ferrodot
