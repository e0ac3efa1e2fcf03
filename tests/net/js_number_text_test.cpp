/*
 * Checks that JsNumberText prints a double as JavaScript does: the shortest digits that read back
 * as the same value, an exponent from 1e21 upwards and below 1e-6, and no sign on zero.
 */
#include "net/js_number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ferrodot {
namespace {

TEST(JsNumberTextTest, PrintsLikeScriptNumbers) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {200, "200"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "0"},
        {0, "0"},
        {-42, "-42"},
        {123456789012, "123456789012"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {123456789012345678901.0, "123456789012345680000"},
        {1.5e21, "1.5e+21"},
        {1e-6, "0.000001"},
        {1.25e-6, "0.00000125"},
        {1e-7, "1e-7"},
        {-1.5e-7, "-1.5e-7"},
        {9007199254740993.0, "9007199254740992"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::nan(""), "NaN"},
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal itself is already
    // 9007199254740992 before the call.
    for (const auto& c : cases) EXPECT_EQ(JsNumberText(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace ferrodot
