#pragma once

#include <string>

namespace ferrodot {

// A number as JavaScript prints it: the shortest digits that read back as the same double,
// plain up to 21 integer digits and down to 1e-7, otherwise "1.5e+21" / "1e-7".
// -0 gives "0"; NaN and the infinities give "NaN", "Infinity", "-Infinity".
std::string JsNumberText(double value);

}  // namespace ferrodot
