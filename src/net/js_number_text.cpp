/*
 * Prints a double by taking its shortest scientific form apart into digits and a decimal exponent,
 * then placing the point by the size of that exponent.
 */
#include "net/js_number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace ferrodot {

std::string JsNumberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // True for -0 as well, so no sign is printed.
    if (value == 0) return "0";
    if (value < 0) return "-" + JsNumberText(-value);

    // Shortest round-trip digits in the form "d.ddde+XX".
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc()) return "NaN";
    std::string_view text(buffer, end - buffer);
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // value = 0.digits * 10^n

    // 1500 is "1.5e+03": digits "15", n = 4, so two zeros follow.
    if (k <= n && n <= 21) return digits + std::string(n - k, '0');
    // 12.5 has digits "125" and n = 2: the point goes after "12".
    if (0 < n && n <= 21) return digits.substr(0, n) + "." + digits.substr(n);
    // 0.00125 has digits "125" and n = -2, giving "0." + "00" + "125".
    if (-6 < n && n <= 0) return "0." + std::string(-n, '0') + digits;
    std::string mantissa = k == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
    return mantissa + "e" + (n - 1 >= 0 ? "+" : "-") + std::to_string(std::abs(n - 1));
}

}  // namespace ferrodot
