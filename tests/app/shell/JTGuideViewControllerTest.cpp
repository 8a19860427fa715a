/*
 * Checks a three-page picture guide laid out in a paging scroll view, with a page control fixed
 * over it and an enter button on the last page. The fixture's show() builds the guide, hooks its
 * block to a counter and lays the window out, so a test that needs another screen size sets it
 * first. The tests then move the scroll view, by offset or by simulated drags, and read back the
 * dot, the frames and the counter.
 */
#include "app/shell/JTGuideViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SmallControls.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class JTGuideViewControllerTest : public ui::testing::UiTest {
protected:
    std::shared_ptr<JTGuideViewController> show()
    {
        guide = std::make_shared<JTGuideViewController>();
        guide->setBlockEnterApp([this] { ++entered; });
        window->setRootViewController(guide);
        window->layoutIfNeeded();
        return guide;
    }
    [[nodiscard]] double width() const { return ui::Screen::bounds().size.width; }

    std::shared_ptr<JTGuideViewController> guide;
    int entered = 0;
};

struct PictureCase {
    ui::Size screen;
    const char* prefix;
};

class JTGuidePicturesTest : public JTGuideViewControllerTest,
                            public testing::WithParamInterface<PictureCase> { };

TEST_P(JTGuidePicturesTest, ThreePagesOfPicturesNamedForTheScreen)
{
    // The size has to be in place before show(), because the guide is laid out there and width()
    // reads the current screen for the expected values.
    ui::Screen::setSize(GetParam().screen);
    show();
    const std::string prefix = GetParam().prefix;
    EXPECT_EQ(JTGuideViewController::picturePrefix(GetParam().screen.height), prefix);
    auto scroll = guide->scrollView();
    EXPECT_EQ(scroll->contentSize(), (ui::Size { 3 * width(), GetParam().screen.height }));
    EXPECT_TRUE(scroll->pagingEnabled);
    EXPECT_FALSE(scroll->bounces);

    std::vector<std::string> names;
    std::vector<double> xs;
    for (const auto& sub : scroll->subviews()) {
        auto picture = std::dynamic_pointer_cast<ui::ImageView>(sub);
        // Subviews that are no image view, or an image view without an image, are skipped, so the
        // name list holds just the pictures in subview order.
        if (!picture || !picture->image())
            continue;
        names.push_back(picture->image()->name());
        xs.push_back(picture->frame().origin.x);
        EXPECT_EQ(picture->frame().size, GetParam().screen);
    }
    EXPECT_THAT(names, testing::ElementsAre(prefix + "_1", prefix + "_2", prefix + "_3"));
    EXPECT_THAT(xs, testing::ElementsAre(0, width(), 2 * width()));
    // The enter button sits in the middle of the last page, 35 points above the bottom.
    const ui::Rect button = guide->enterButton()->frame();
    // On a 320 by 568 screen the button's centre is at x 800 in the scroll content and its lower
    // edge at y 533.
    EXPECT_DOUBLE_EQ(button.midX(), 2.5 * width());
    EXPECT_DOUBLE_EQ(button.maxY(), GetParam().screen.height - 35);
    EXPECT_EQ(guide->pageControl()->superviewPtr(), guide->view().get());
}

INSTANTIATE_TEST_SUITE_P(, JTGuidePicturesTest,
    testing::Values(PictureCase { { 320, 568 }, "iphone5" },
        PictureCase { { 375, 667 }, "iphone6" }, PictureCase { { 414, 736 }, "iphone6P" },
        PictureCase { { 320, 480 }, "iphone4" }),
    [](const auto& info) { return std::string(info.param.prefix); });

TEST_F(JTGuideViewControllerTest, EnterButtonRunsTheBlockOnTouchDown)
{
    show();
    // The button lies on the third page, so that page is brought on screen before its frame is
    // converted to window coordinates for the touch.
    guide->scrollView()->setContentOffset({ 2 * width(), 0 });
    window->layoutIfNeeded();
    const ui::Rect frame
        = guide->enterButton()->convertRectTo(guide->enterButton()->bounds(), nullptr);
    window->touchDown(0, { frame.midX(), frame.midY() });
    EXPECT_EQ(entered, 1) << "before the finger lifts";
    window->touchUp(0, { frame.midX(), frame.midY() });
    EXPECT_EQ(entered, 1);
}

TEST_F(JTGuideViewControllerTest, DotsFollowWholePagesAndTappingThemMovesNothing)
{
    show();
    auto dots = guide->pageControl();
    auto scroll = guide->scrollView();
    struct Step {
        double pages;
        int dot;
    };
    // The dot is the offset in pages rounded down: 1.99 pages still shows dot 1. The last step
    // returns to page 0, where the tap below has to start.
    for (const Step& s :
        { Step { 0.5, 0 }, Step { 1, 1 }, Step { 1.99, 1 }, Step { 2, 2 }, Step { 0, 0 } }) {
        SCOPED_TRACE(s.pages);
        scroll->setContentOffset({ s.pages * width(), 0 });
        EXPECT_EQ(dots->currentPage(), s.dot);
    }

    // A tap on the right half of the dots would step forward; the guide puts it back.
    const ui::Rect frame = dots->convertRectTo(dots->bounds(), nullptr);
    ui::drive::tapAt(*window, { frame.maxX() - 2, frame.midY() });
    EXPECT_EQ(dots->currentPage(), 0);
    EXPECT_EQ(scroll->contentOffset().x, 0);
    EXPECT_EQ(entered, 0);
}

TEST_F(JTGuideViewControllerTest, SwipingToTheLastPageShowsItsDot)
{
    show();
    for (int i = 0; i < 2; ++i) {
        // Each drag pulls 240 points to the left, and the second that follows gives the paging
        // time to settle, so two drags go from page 0 to page 2.
        ui::drive::drag(*window, { 300, 300 }, { 60, 300 }, 0.2);
        clock->runFor(1);
    }
    EXPECT_EQ(guide->scrollView()->contentOffset().x, 2 * width());
    EXPECT_EQ(guide->pageControl()->currentPage(), 2);
    EXPECT_TRUE(ui::drive::tapButton(*window, "立即开启"));
    EXPECT_EQ(entered, 1);
}

}  // namespace
