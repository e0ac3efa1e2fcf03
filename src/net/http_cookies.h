#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// "name=value; name=value" of the Set-Cookie lines of a raw response header block (attributes
// such as Path dropped); "" when the response sets none.
std::string ResponseCookies(std::string_view headerBlock);

// The cookies a server just set win over the old ones of the same name; old cookies it did not
// touch follow in their old order; "=deleted" cookies and exact repeats go.
std::string MergeCookies(std::string_view oldCookies, std::string_view newCookies);

}  // namespace ferrodot
