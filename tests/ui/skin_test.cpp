/*
 * Checks the limits put on a skin's hue and saturation adjustment, and what an adjustment does to
 * a colour.
 */
#include "skin/skin_loader.h"

#include <gtest/gtest.h>

namespace ferrodot {
namespace {

struct ClampCase {
    int hue, saturation, clampedHue, clampedSaturation;
};

class SkinClamp : public testing::TestWithParam<ClampCase> {};

TEST_P(SkinClamp, LimitsHueAndSaturation) {
    const SkinAdjustment adjustment = ClampSkinAdjustment(GetParam().hue, GetParam().saturation);
    EXPECT_EQ(adjustment.hue, GetParam().clampedHue);
    EXPECT_EQ(adjustment.saturation, GetParam().clampedSaturation);
}

// Both limits overshot in either direction, the limits themselves, and a pair inside them that
// passes unchanged.
INSTANTIATE_TEST_SUITE_P(Bounds, SkinClamp,
                         testing::Values(ClampCase{500, -300, 180, -100},
                                         ClampCase{-500, 300, -180, 100},
                                         ClampCase{180, -100, 180, -100},
                                         ClampCase{-12, 40, -12, 40}));

TEST(SkinTest, AdjustmentTurnsHueAndScalesSaturation) {
    const QColor red(255, 0, 0);
    EXPECT_EQ(AdjustColor(red, {0, 0}), red);
    EXPECT_EQ(AdjustColor(red, {180, 0}).hue(), 180);
    // Hue wraps round the circle: red is at 0, and 0 - 120 + 360 = 240.
    EXPECT_EQ(AdjustColor(red, {-120, 0}).hue(), 240);
    EXPECT_EQ(AdjustColor(red, {0, -100}).hsvSaturation(), 0);
    const QColor muted = QColor::fromHsv(200, 100, 200);
    // +100 doubles the saturation, 100 to 200; the 1 allows for rounding.
    EXPECT_NEAR(AdjustColor(muted, {0, 100}).hsvSaturation(), 200, 1);
    // Greys have no hue to turn.
    EXPECT_EQ(AdjustColor(QColor(128, 128, 128), {90, 50}), QColor(128, 128, 128));
}

}  // namespace
}  // namespace ferrodot
