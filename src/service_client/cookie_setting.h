#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// The cookie setting is URL-decoded before it is sent, so that a cookie copied in its escaped
// form goes out as its bytes. These turn a setting into the Cookie header it stands for, and a
// Cookie header into the setting that sends exactly that header.
std::string CookieHeaderFromSetting(std::string_view setting);
std::string CookieSettingFromHeader(std::string_view header);

}  // namespace ferrodot
