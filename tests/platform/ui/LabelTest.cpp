#include "platform/ui/Label.h"

#include "platform/ui/ImageView.h"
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
