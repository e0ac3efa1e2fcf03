/*
 * Picks the text for a failed answer: a fixed one when the body is missing or unreadable,
 * otherwise the service's message, with a fallback when that is empty.
 */
#include "service_client/service_answer.h"

namespace ferrodot {

std::string AnswerVerdict::FailureText() const {
    switch (status) {
        case AnswerStatus::Empty:
            return "获取接口数据失败！";
        case AnswerStatus::NotJson:
            return "解析返回数据失败！";
        case AnswerStatus::Ok:
            return {};
        case AnswerStatus::BadCode:
            break;
    }
    return message.empty() ? "解析服务拒绝了请求" : message;
}

}  // namespace ferrodot
