#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ferrodot::parsing {

// What the service answers to one request, before it reaches the wire.
struct ServiceReply {
    int httpStatus = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // e.g. Location
    int code = 200;    // the answer's `code`, or the HTTP status where the body has none
    std::string note;  // a remark for the request log (a quality below the one asked for)
};

// A JSON answer; `code` is read from it.
ServiceReply JsonReply(const nlohmann::ordered_json& answer, int httpStatus = 200);
// {"code": code, "msg": message}.
ServiceReply ErrorReply(int code, const std::string& message, int httpStatus = 200);

}  // namespace ferrodot::parsing
