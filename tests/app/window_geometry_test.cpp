/*
 * Checks that window position and size survive being written as text and parsed again, and that
 * malformed text gives no geometry instead of a partly filled one.
 */
#include "app/window_geometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace ferrodot {
namespace {

TEST(WindowGeometry, ReadsWhatItWritesAndRefusesAnythingElse) {
    // Positions may be negative, sizes must be above zero and within a limit. The last text does
    // not even fit 64 bits, so overflow has to be refused and not wrapped.
    const struct {
        const char* text;
        std::optional<WindowGeometry> geometry;
    } cases[] = {
        {"100,80,975,660", WindowGeometry{100, 80, 975, 660}},
        {"-1920,-5,550,700", WindowGeometry{-1920, -5, 550, 700}},
        {"", std::nullopt},
        {"100,80,975", std::nullopt},
        {"100,80,975,660,1", std::nullopt},
        {"100, 80,975,660", std::nullopt},
        {"100,80,975,660x", std::nullopt},
        {"a,b,c,d", std::nullopt},
        {"0,0,0,660", std::nullopt},
        {"0,0,975,-1", std::nullopt},
        {"0,0,975,999999999", std::nullopt},
        {"0,0,975,99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseWindowGeometry(c.text), c.geometry) << c.text;
        if (c.geometry) {
            EXPECT_EQ(FormatWindowGeometry(*c.geometry), c.text);
        }
    }
}

}  // namespace
}  // namespace ferrodot
