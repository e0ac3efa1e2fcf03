/*
 * Builds the cookie text from the site's answer; b_3 is required and b_4 may be empty, but a b_4
 * that is given and unusable rejects the whole answer.
 */
#include "site/browser_ids.h"

#include "site/cookie_value.h"

namespace ferrodot::site {

std::optional<std::string> ReadBrowserIds(const Json& answer) {
    if (IntMember(&answer, "code") != 0) return std::nullopt;
    const Json* data = Member(answer, "data");
    const std::string b3 = TextMember(data, "b_3");
    const std::string b4 = TextMember(data, "b_4");
    if (!IsCookieValue(b3, kMaxBrowserIdBytes)) return std::nullopt;
    if (!b4.empty() && !IsCookieValue(b4, kMaxBrowserIdBytes)) return std::nullopt;
    std::string ids = "buvid3=" + b3;
    if (!b4.empty()) ids += "; buvid4=" + b4;
    return ids;
}

}  // namespace ferrodot::site
