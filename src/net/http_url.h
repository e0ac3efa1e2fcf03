#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// Where a request goes. A URL without a scheme is taken as http.
struct HttpTarget {
    bool secure = false;
    std::string host;  // lower-case, without the port
    int port = 80;
    std::string path;  // from the first "/" after the host to the end, query included; "/" if none
};

HttpTarget SplitHttpUrl(std::string_view url);

}  // namespace ferrodot
