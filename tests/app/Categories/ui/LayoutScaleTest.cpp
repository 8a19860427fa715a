/*
 * Checks the factors that fit a 375-point-wide design to other screens, and the constants scaled
 * by them. Each case sets the shared screen size before it asks for a factor.
 */
#include "app/Categories/ui/LayoutScale.h"

#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

namespace {

class LayoutScaleTest : public testing::Test {
protected:
    // The screen size is shared by the whole process, so the design size is put back even after a
    // failed test.
    void TearDown() override { ui::Screen::setSize({ 375, 667 }); }
};

TEST_F(LayoutScaleTest, FactorsFollowTheExactScreenHeightAndWidth)
{
    struct Case {
        ui::Size screen;
        float factor, inverse;
        double widthFactor;
    };
    // The factor is width / 375, as in 414 / 375 = 1.104, but only for the heights that call for
    // it: 320 × 480 stays at 1. The width factor is width / 320 on each screen.
    for (auto c :
        { Case { { 375, 667 }, 1.0f, 1.0f, 1.171875 },
            Case { { 414, 736 }, 1.104f, 0.9057971f, 1.29375 },
            Case { { 320, 568 }, 0.85333335f, 1.171875f, 1.0 },
            Case { { 320, 480 }, 1.0f, 1.0f, 1.0 }, Case { { 375, 812 }, 1.0f, 1.0f, 1.171875 } }) {
        SCOPED_TRACE(c.screen.height);
        ui::Screen::setSize(c.screen);
        EXPECT_EQ(layout::layoutScaleFactor(), c.factor);
        EXPECT_EQ(layout::layoutScaleFactorInverse(), c.inverse);
        EXPECT_EQ(layout::layoutWidthFactor(), c.widthFactor);
        EXPECT_NEAR(layout::layoutScaleFactor() * layout::layoutScaleFactorInverse(), 1.0f, 1e-6);
    }
}

TEST_F(LayoutScaleTest, DesignConstantsScaleInSinglePrecision)
{
    struct Case {
        ui::Size screen;
        float d;
        double expected;
    };
    // The product is rounded to float before it widens to double, so 10 × 1.104 is expected as
    // 11.039999961853027 and not as 11.04.
    for (auto c : { Case { { 414, 736 }, 10, 11.039999961853027 },
             Case { { 414, 736 }, 90, 99.36000061035156 },
             Case { { 414, 736 }, 200, 220.79998779296875 },
             Case { { 320, 568 }, 10, 8.533333778381348 },
             Case { { 320, 568 }, 90, 76.80000305175781 },
             Case { { 320, 568 }, 200, 170.6666717529297 }, Case { { 320, 568 }, 0, 0 } }) {
        ui::Screen::setSize(c.screen);
        EXPECT_DOUBLE_EQ(layout::scaled(c.d), c.expected) << c.d;
    }
    ui::Screen::setSize({ 375, 667 });
    EXPECT_EQ(layout::widthScaled(10), 11.71875);
    EXPECT_EQ(layout::widthScaled(20), 23.4375);
}

}  // namespace
