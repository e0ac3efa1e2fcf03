#include "parsing_service/service_reply.h"

namespace ferrodot::parsing {

ServiceReply JsonReply(const nlohmann::ordered_json& answer, int httpStatus) {
    ServiceReply reply;
    reply.httpStatus = httpStatus;
    // Texts that are not valid UTF-8 are repaired rather than failing the whole answer.
    reply.body = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto code = answer.find("code");
    reply.code = code != answer.end() && code->is_number_integer() ? code->get<int>() : 200;
    return reply;
}

ServiceReply ErrorReply(int code, const std::string& message, int httpStatus) {
    nlohmann::ordered_json answer;
    answer["code"] = code;
    answer["msg"] = message;
    return JsonReply(answer, httpStatus);
}

}  // namespace ferrodot::parsing
