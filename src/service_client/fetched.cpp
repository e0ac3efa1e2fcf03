/*
 * Puts the outcome of a transfer into a short text that says why it is unusable.
 */
#include "service_client/fetched.h"

namespace ferrodot {

std::string TransferFailureText(const HttpResponse& response) {
    switch (response.error) {
        case HttpError::None:
            // The status counts only when the transfer itself succeeded: 404 gives "HTTP 404", 302
            // gives "".
            return response.status >= 400 ? "HTTP " + std::to_string(response.status) : "";
        case HttpError::Timeout:
            return "连接超时";
        case HttpError::Cancelled:
            return "已取消";
        case HttpError::TooLarge:
            return "回答过大";
        case HttpError::InvalidRequest:
            return "地址无效";
        default:
            return std::string("网络连接失败（") + HttpErrorName(response.error) + "）";
    }
}

}  // namespace ferrodot
