/*
 * Unwraps an API answer step by step: parse it, check its code, find the payload and move that
 * out. A non-zero code wins over a payload that came with it.
 */
#include "site/site_answer.h"

#include <string>
#include <utility>

#include "site/site_errors.h"

namespace ferrodot::site {

SiteResult<Json> ReadSiteAnswer(std::string_view body, const char* payloadKey,
                                long long* siteCode) {
    *siteCode = 0;
    auto answer = ParseSiteJson(body);
    if (!answer || !answer->is_object()) return UnreadableAnswer();
    const auto code = IntMember(&*answer, "code");
    if (!code) return UnreadableAnswer();
    if (*code != 0) {
        *siteCode = *code;
        std::string message = TextMember(&*answer, "message");
        if (message.empty()) message = TextMember(&*answer, "msg");
        return ErrorFromSiteCode(*code, message);
    }
    Json* payload = nullptr;
    if (auto found = answer->find(payloadKey); found != answer->end()) payload = &*found;
    if (payload == nullptr || payload->is_null()) return IncompleteAnswer();
    // One stream member outweighs the voucher: an answer with both v_voucher and dash is returned
    // as an ordinary payload.
    if (Member(*payload, "v_voucher") != nullptr && Member(*payload, "dash") == nullptr &&
        Member(*payload, "durl") == nullptr && Member(*payload, "video_info") == nullptr) {
        *siteCode = -352;
        return ErrorFromSiteCode(-352, {});
    }
    // The payload points into the local answer, so it is moved out before that dies.
    return std::move(*payload);
}

}  // namespace ferrodot::site
