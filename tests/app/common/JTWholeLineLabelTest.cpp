#include "app/common/JTWholeLineLabel.h"

#include "tests/platform/ui/UiTestSupport.h"

#include <string>

namespace {

class JTWholeLineLabelTest : public ui::testing::UiTest { };

// Rows in fixed points give a label its font's size as height; the line is taller.
TEST_F(JTWholeLineLabelTest, ALineTallerThanTheLabelIsDrawnWholeAroundItsMiddle)
{
    struct Case {
        const char* text;
        double pointSize;
        ui::Rect frame;
    };
    for (const Case& c :
        { Case { "王五", 16, { 70, 10, 240, 16 } }, Case { "13800000003", 12, { 70, 31, 240, 12 } },
            Case { "联系人", 11, { 20, 4.5, 375, 11 } }, Case { "周报", 12, { 0, 0, 100, 40 } } }) {
        SCOPED_TRACE(c.text);
        JTWholeLineLabel label(c.frame);
        label.setFont(ui::Font::system(c.pointSize));
        label.setText(c.text);
        // The size a label reports is rounded up to whole points.
        double line = label.sizeThatFits({ c.frame.width(), 1000 }).height;
        ui::Rect text = label.textRectForBounds(label.bounds(), 1);
        EXPECT_NEAR(text.height(), line, 1.0);
        EXPECT_GT(text.height(), c.pointSize);
        EXPECT_DOUBLE_EQ(text.midY(), label.bounds().midY());
        EXPECT_EQ(text.width(), c.frame.width());
    }
}

}  // namespace
