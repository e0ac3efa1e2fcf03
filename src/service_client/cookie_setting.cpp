/*
 * Converts between the stored cookie setting and the Cookie header, decoding in one direction and
 * escaping in the other.
 */
#include "service_client/cookie_setting.h"

#include "net/url_encoding.h"

namespace ferrodot {

std::string CookieHeaderFromSetting(std::string_view setting) {
    return UrlDecode(setting, /*fromUtf8=*/true);
}

std::string CookieSettingFromHeader(std::string_view header) {
    // Only "%" and "+" change under decoding.
    std::string setting;
    // For example, "a+b%" becomes "a%2Bb%25", which decodes to "a+b%" again.
    for (const char c : header) {
        if (c == '%')
            setting += "%25";
        else if (c == '+')
            setting += "%2B";
        else
            setting += c;
    }
    return setting;
}

}  // namespace ferrodot
