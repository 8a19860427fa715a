#include "platform/ui/Label.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <string>
#include <vector>

namespace ui {
namespace {

class LabelTest : public testing::UiTest { };

TEST_F(LabelTest, SizeThatFitsByLines)
{
    TextMeasurer::setShared(std::make_shared<FixedAdvanceMeasurer>(1.0, 1.25));
    Label label({ 0, 0, 100, 20 });
    label.setFont(Font::system(10));  // 10 per character, 12.5 per line
    label.setText("abcdefghijklmnop");
    struct Case {
        int lines;
        Size within;
        Size expected;
    };
    for (auto c : { Case { 1, { 100, 0 }, { 160, 13 } }, Case { 0, { 100, 0 }, { 100, 25 } },
             Case { 0, { 50, 0 }, { 50, 50 } }, Case { 2, { 50, 0 }, { 50, 25 } } }) {
        SCOPED_TRACE(c.lines);
        label.setNumberOfLines(c.lines);
        EXPECT_EQ(label.sizeThatFits(c.within), c.expected);
    }
    label.setNumberOfLines(1);
    label.sizeToFit();
    EXPECT_EQ(label.frame(), (Rect { 0, 0, 160, 13 }));
    label.setText("");
    EXPECT_EQ(label.sizeThatFits({ 100, 0 }), (Size { 0, 0 }));
}

TEST_F(LabelTest, TextIsCentredVertically)
{
    TextMeasurer::setShared(std::make_shared<FixedAdvanceMeasurer>(1.0, 1.2));
    Label label({ 0, 0, 200, 60 });
    label.setFont(Font::system(10));
    label.setText("abc");
    EXPECT_EQ(label.textRectForBounds(label.bounds(), 1), (Rect { 0, 24, 200, 12 }));
}

// Fixed layouts give a label its font's size as height (16-point text in an 18-point row); the
// line is taller. The glyphs come out whole and in the label's middle, as in a label with room,
// at either scale: pinned to the top, the line lost its bottom and 关于 read 关干.
TEST_F(LabelTest, ALineTallerThanTheLabelKeepsItsGlyphsWhole)
{
    struct Ink {
        int rows = 0;  // pixel rows with ink
        double amount = 0;  // the ink's alpha, summed
        double middle = 0;  // its rows' mean, in points from the label's middle
    };
    auto inkOf = [](const char* text, double pointSize, double height, double scale) {
        auto label = std::make_shared<Label>(Rect { 0, 0, 200, height });
        label->setFont(Font::system(pointSize));
        label->setText(text);
        auto img = Renderer::renderImage(*label, scale);
        Ink ink;
        double weighted = 0;
        for (int y = 0; y < img->pixelHeight(); ++y) {
            double row = 0;
            for (int x = 0; x < img->pixelWidth(); ++x)
                row += img->pixelColor(x, y).alpha;
            ink.rows += row > 0.05;
            ink.amount += row;
            weighted += row * (y + 0.5);
        }
        ink.middle = ink.amount > 0 ? weighted / ink.amount / scale - height / 2 : 0;
        return ink;
    };
    struct Case {
        const char* text;
        double pointSize;
        double height;
    };
    for (const Case& c : { Case { "关于", 16, 18 }, Case { "于", 16, 16 },
             Case { "已下载100%", 12, 12 }, Case { "13800000001", 13, 14 } }) {
        for (double scale : { 1.0, 2.0 }) {
            SCOPED_TRACE(std::string(c.text) + " at scale " + std::to_string(scale));
            Label label({ 0, 0, 200, c.height });
            label.setFont(Font::system(c.pointSize));
            label.setText(c.text);
            EXPECT_DOUBLE_EQ(label.textRectForBounds(label.bounds(), 1).midY(), c.height / 2);
            const Ink roomy = inkOf(c.text, c.pointSize, 60, scale);
            const Ink tight = inkOf(c.text, c.pointSize, c.height, scale);
            ASSERT_GT(roomy.amount, 10);
            EXPECT_NEAR(tight.rows, roomy.rows, 1);
            EXPECT_NEAR(tight.amount, roomy.amount, roomy.amount * 0.02);
            EXPECT_NEAR(tight.middle, roomy.middle, 0.5);
        }
    }
}

// Rows in fixed points give a label its font's size as height (the global search's rows among
// them); the line is taller and its rectangle is centred on the label.
TEST_F(LabelTest, ALineTallerThanTheLabelIsCentredOnIt)
{
    struct Case {
        const char* text;
        double pointSize;
        Rect frame;
    };
    for (const Case& c :
        { Case { "王五", 16, { 70, 10, 240, 16 } }, Case { "13800000003", 12, { 70, 31, 240, 12 } },
            Case { "联系人", 11, { 20, 4.5, 375, 11 } }, Case { "周报", 12, { 0, 0, 100, 40 } } }) {
        SCOPED_TRACE(c.text);
        Label label(c.frame);
        label.setFont(Font::system(c.pointSize));
        label.setText(c.text);
        // The size a label reports is rounded up to whole points.
        double line = label.sizeThatFits({ c.frame.width(), 1000 }).height;
        Rect text = label.textRectForBounds(label.bounds(), 1);
        EXPECT_NEAR(text.height(), line, 1.0);
        EXPECT_GT(text.height(), c.pointSize);
        EXPECT_DOUBLE_EQ(text.midY(), label.bounds().midY());
        EXPECT_EQ(text.width(), c.frame.width());
    }
}

TEST_F(LabelTest, AlignmentMovesTheInk)
{
    struct Case {
        TextAlignment a;
        int inkFrom, inkTo;
    };  // pixel columns of the ink
    for (auto c : { Case { TextAlignment::Left, 0, 80 }, Case { TextAlignment::Center, 70, 130 },
             Case { TextAlignment::Right, 120, 200 } }) {
        SCOPED_TRACE(static_cast<int>(c.a));
        auto label = std::make_shared<Label>(Rect { 0, 0, 100, 30 });
        label->setText("汉字");
        label->setFont(Font::system(16));
        label->setTextAlignment(c.a);
        auto img = Renderer::renderImage(*label, 2.0);
        int minX = 1000, maxX = -1;
        for (int y = 0; y < img->pixelHeight(); ++y)
            for (int x = 0; x < img->pixelWidth(); ++x)
                if (img->pixelColor(x, y).alpha > 0.5)
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
        EXPECT_GE(minX, c.inkFrom);
        EXPECT_LE(maxX, c.inkTo);
        EXPECT_GT(maxX - minX, 50);  // two 16-point glyphs at scale 2
    }
}

TEST_F(LabelTest, AttributedTextReplacesThePlainText)
{
    auto label = std::make_shared<Label>(Rect { 0, 0, 200, 40 });
    AttributedString s("红色蓝色");
    s.addColor(Color { 1, 0, 0, 1 }, { 0, 2 });
    s.addColor(Color { 0, 0, 1, 1 }, { 2, 2 });
    label->setAttributedText(s);
    EXPECT_EQ(label->text(), "红色蓝色");
    auto img = Renderer::renderImage(*label, 2.0);
    double red = 0, blue = 0;
    for (int y = 0; y < img->pixelHeight(); ++y)
        for (int x = 0; x < img->pixelWidth(); ++x) {
            Color c = img->pixelColor(x, y);
            if (c.alpha > 0.8) {
                red += c.red > 0.8 && c.blue < 0.2;
                blue += c.blue > 0.8 && c.red < 0.2;
            }
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
    label->setText("plain");
    EXPECT_FALSE(label->attributedText());
}

TEST(ImageViewTest, ContentModesPlaceTheImage)
{
    Rect b { 0, 0, 100, 50 };
    Size img { 20, 10 };
    struct Case {
        ContentMode m;
        Rect r;
    };
    for (auto c : { Case { ContentMode::ScaleToFill, b },
             Case { ContentMode::ScaleAspectFit, { 0, 0, 100, 50 } },
             Case { ContentMode::Center, { 40, 20, 20, 10 } },
             Case { ContentMode::TopLeft, { 0, 0, 20, 10 } },
             Case { ContentMode::BottomRight, { 80, 40, 20, 10 } } }) {
        EXPECT_EQ(ImageView::contentRect(c.m, img, b), c.r) << static_cast<int>(c.m);
    }
    EXPECT_EQ(ImageView::contentRect(ContentMode::ScaleAspectFit, { 10, 10 }, b),
        (Rect { 25, 0, 50, 50 }));
    EXPECT_EQ(ImageView::contentRect(ContentMode::ScaleAspectFill, { 10, 10 }, b),
        (Rect { 0, -25, 100, 100 }));
}

TEST_F(LabelTest, FrameAnimationStopsAfterItsRepeats)
{
    ImageView v({ 0, 0, 10, 10 });
    auto still = Image::placeholder({ 1, 1 }, "still");
    v.setImage(still);
    std::vector<std::shared_ptr<Image>> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(Image::placeholder({ 1, 1 }, std::to_string(i)));
    v.setAnimationImages(frames);
    v.animationDuration = 1;
    v.animationRepeatCount = 2;
    v.startAnimating();
    double t0 = clock->monotonic();
    EXPECT_EQ(v.displayedImage(t0 + 0.3), frames[1]);
    EXPECT_EQ(v.displayedImage(t0 + 1.8), frames[3]);
    EXPECT_EQ(v.displayedImage(t0 + 2.1), still);
    v.stopAnimating();
    EXPECT_EQ(v.displayedImage(t0 + 0.3), still);
}

// Frames that play tell a host when the picture changes (a loading box's spinner turns with
// nothing else changing on screen), at each frame's start and not between; a run that ended, or
// one stopped, tells nothing.
TEST_F(LabelTest, PlayingFramesTellWhenThePictureChanges)
{
    ImageView v({ 0, 0, 10, 10 });
    std::vector<std::shared_ptr<Image>> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(Image::placeholder({ 1, 1 }, std::to_string(i)));
    v.setAnimationImages(frames);
    v.animationDuration = 1;
    v.animationRepeatCount = 0;
    EXPECT_FALSE(v.hasAnimationsRunning(clock->monotonic()));
    v.startAnimating();
    const double t0 = clock->monotonic();
    struct Case {
        double at;  // after the start
        double next;  // the next change, after the start
    };
    for (Case c : { Case { 0, 0.25 }, Case { 0.1, 0.25 }, Case { 0.3, 0.5 }, Case { 0.99, 1.0 },
             Case { 7.6, 7.75 } }) {
        SCOPED_TRACE(c.at);
        EXPECT_TRUE(v.hasAnimationsRunning(t0 + c.at));
        auto next = v.nextPictureChange(t0 + c.at);
        ASSERT_TRUE(next);
        EXPECT_NEAR(*next - t0, c.next, 1e-6);
        // The frame shown from then on is the next one.
        const auto shown = v.displayedImage(t0 + c.at);
        EXPECT_NE(v.displayedImage(*next), shown);
        EXPECT_EQ(v.displayedImage(*next - 0.01), shown);
    }
    // Two cycles, then the still picture: nothing changes after the last.
    v.stopAnimating();
    EXPECT_FALSE(v.hasAnimationsRunning(t0 + 0.3));
    EXPECT_FALSE(v.nextPictureChange(t0 + 0.3));
    v.animationRepeatCount = 2;
    v.startAnimating();
    const double t1 = clock->monotonic();
    EXPECT_TRUE(v.hasAnimationsRunning(t1 + 1.9));
    EXPECT_FALSE(v.hasAnimationsRunning(t1 + 2.1));
    EXPECT_FALSE(v.nextPictureChange(t1 + 2.1));
}

}  // namespace
}  // namespace ui
