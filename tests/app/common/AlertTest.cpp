/*
 * Checks the toast and the loading box that Alert lays over a container view. Both share one
 * static slot for the current overlay, so showing either replaces whatever is up. A toast leaves
 * by a timer and then calls back, while a loading box stays until it is dismissed or replaced. The
 * tests move a fake clock by hand, so timers and animation frames fall at exact moments, and a
 * fixed-advance text measurer makes the box sizes predictable.
 */
#include "app/common/Alert.h"

#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/TextField.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <string>
#include <vector>

namespace {

class AlertTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A container of its own lets the tests prove that an overlay is gone by finding no
        // subviews left in it.
        screen = std::make_shared<ui::View>(ui::Screen::bounds());
        screen->setBackgroundColor(ui::Color::white());
        window->addSubview(screen);
    }
    void TearDown() override
    {
        // The overlay is static state, so one left up by a test would still be there for the next.
        Alert::dismissLoadingView();
        UiTest::TearDown();
    }
    std::shared_ptr<ui::View> screen;
};

TEST_F(AlertTest, ToastGoesAfterOneSecondAndThenCallsBack)
{
    std::vector<std::string> events;
    // The callback records whether an overlay still exists, which proves that the toast is removed
    // before its callback runs.
    Alert::showPopInfoWithTimeout(screen, "网络错误",
        [&] { events.push_back(Alert::overlayView() ? "callback-with-overlay" : "callback"); });
    EXPECT_TRUE(Alert::isAlertViewShowing());
    ASSERT_TRUE(Alert::overlayView());
    EXPECT_EQ(Alert::overlayView()->superview(), screen);
    EXPECT_TRUE(ui::drive::findShownByText(*window, "网络错误"));
    saveArtifact(*window, "toast", "common");
    // The clock stops at 0.99 s, just short of the timer, and the next step takes it to 1.01 s,
    // just past it.
    clock->runFor(0.99);
    EXPECT_TRUE(events.empty());
    clock->runFor(0.02);
    EXPECT_EQ(events, (std::vector<std::string> { "callback" }));
    EXPECT_FALSE(Alert::isAlertViewShowing());
    EXPECT_TRUE(screen->subviews().empty());
}

TEST_F(AlertTest, ToastBoxGeometryFollowsTheMeasuredText)
{
    ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.25));
    struct Case {
        const char* message;
        ui::Rect box;
        ui::Rect label;
    };
    // Half the 375-point screen is 187.5: 11 characters of 16 points fit on a line.
    for (auto c : { Case { "保存成功", { (375 - 104) / 2.0, (667 - 60) / 2.0 - 40, 104, 60 },
                        { 20, 20, 64, 20 } },
             Case { "", { 167.5, 273.5, 40, 40 }, { 20, 20, 0, 0 } },
             Case { "这是一条很长很长的提示消息需要换行显示",
                 { (375 - 216) / 2.0, (667 - 80) / 2.0 - 40, 216, 80 }, { 20, 20, 176, 40 } } }) {
        SCOPED_TRACE(c.message);
        Alert::showPopInfoWithTimeout(screen, c.message);
        EXPECT_EQ(Alert::boxView()->frame(), c.box);
        EXPECT_EQ(Alert::labelView()->frame(), c.label);
        EXPECT_EQ(Alert::boxView()->cornerRadius(), 5);
        EXPECT_EQ(Alert::overlayView()->frame(), screen->bounds());
    }
}

TEST_F(AlertTest, LoadingBoxWidthAndAnimation)
{
    // With this measurer the box is as wide as the text plus 20, but at least 92: 36 + 20 = 56
    // gives 92, while 120 + 20 gives 140.
    ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.25));
    struct Case {
        const char* text;
        double width;
    };
    // 12-point characters: "加载中" is 36 wide (box 92); ten characters are 120 (box 140);
    // seven are 84, which a box of 92 would cut: the box grows to keep 10 each side.
    for (auto c : { Case { "加载中", 92 }, Case { "正在同步通讯录数据中", 140 },
             Case { "正在保存草稿中", 104 } }) {
        SCOPED_TRACE(c.text);
        Alert::showLoadingView(screen, c.text);
        EXPECT_EQ(Alert::boxView()->frame().width(), c.width);
        // One 12-point line is 15 high and the animation is 72. The label starts at 62, so it
        // overlaps the lowest 10 points of the animation.
        EXPECT_EQ(Alert::boxView()->frame().height(), 15 + 72);
        auto anim = Alert::animationView();
        ASSERT_TRUE(anim);
        EXPECT_EQ(anim->frame(), (ui::Rect { (c.width - 72) / 2, 0, 72, 72 }));
        EXPECT_EQ(anim->animationImages().size(), 50u);
        EXPECT_EQ(anim->animationDuration, 2.5);
        EXPECT_TRUE(anim->isAnimating());
        EXPECT_EQ(Alert::labelView()->frame(), (ui::Rect { 10, 62, c.width - 20, 15 }));
    }
    clock->runFor(60);
    EXPECT_TRUE(Alert::isAlertViewShowing());  // nothing removes it by time
    Alert::dismissLoadingView();
    EXPECT_FALSE(Alert::isAlertViewShowing());
    EXPECT_TRUE(screen->subviews().empty());
    Alert::dismissLoadingView();  // harmless when nothing is up
    EXPECT_FALSE(Alert::isAlertViewShowing());
}

TEST_F(AlertTest, LoadingFramesAdvanceOnTheClock)
{
    Alert::showLoadingView(screen, "加载中");
    auto anim = Alert::animationView();
    // The clock hasn't moved since the box was shown, so t0 is also the start of the animation.
    double t0 = clock->monotonic();
    EXPECT_EQ(anim->displayedImage(t0), anim->animationImages()[0]);
    // 50 images in 2.5 s give 0.05 s each, so 0.06 s falls in the second one. The next check goes
    // one full round further: 0.51 / 0.05 is just over 10, hence image 10. Both times lie slightly
    // past a frame boundary, so rounding can't tip them into the frame before.
    EXPECT_EQ(anim->displayedImage(t0 + 0.06), anim->animationImages()[1]);
    EXPECT_EQ(anim->displayedImage(t0 + 2.5 + 0.51), anim->animationImages()[10]);
    saveArtifact(*window, "loading", "common");
}

TEST_F(AlertTest, NewerToastSurvivesTheOlderToastsTimerAndBothCallBack)
{
    std::vector<std::string> calls;
    Alert::showPopInfoWithTimeout(screen, "第一条", [&] { calls.push_back("first"); });
    clock->runFor(0.5);
    Alert::showPopInfoWithTimeout(screen, "第二条", [&] { calls.push_back("second"); });
    EXPECT_FALSE(ui::drive::findShownByText(*window, "第一条"));
    clock->runFor(0.6);  // the first toast's second is up
    EXPECT_EQ(calls, (std::vector<std::string> { "first" }));
    EXPECT_TRUE(Alert::isAlertViewShowing());
    EXPECT_TRUE(ui::drive::findShownByText(*window, "第二条"));
    clock->runFor(0.5);
    EXPECT_EQ(calls, (std::vector<std::string> { "first", "second" }));
    EXPECT_FALSE(Alert::isAlertViewShowing());
    EXPECT_TRUE(screen->subviews().empty());
}

TEST_F(AlertTest, LoadingBoxShownAfterAToastSurvivesTheToastsTimer)
{
    bool called = false;
    Alert::showPopInfoWithTimeout(screen, "已发送", [&] { called = true; });
    Alert::showLoadingView(screen, "加载中");
    // This is past the toast's one second, so its timer has fired while the loading box was up.
    clock->runFor(1.5);
    EXPECT_TRUE(called);
    EXPECT_TRUE(Alert::isAlertViewShowing());
    EXPECT_TRUE(ui::drive::findShownByText(*window, "加载中"));
}

TEST_F(AlertTest, ToastReplacesTheLoadingBoxAtOnce)
{
    Alert::showLoadingView(screen, "加载中");
    Alert::showPopInfoWithTimeout(screen, "加载失败");
    EXPECT_FALSE(ui::drive::findShownByText(*window, "加载中"));
    // A toast has no animation, so the accessor must not keep returning the view of the replaced
    // box.
    EXPECT_EQ(Alert::animationView(), nullptr);
    EXPECT_EQ(screen->subviews().size(), 1u);
}

TEST_F(AlertTest, OverlaySwallowsTapsAndTheKeyboardGoesDown)
{
    auto button = std::make_shared<ui::Button>(ui::Rect { 0, 500, 375, 44 });
    button->setTitle("提交");
    int presses = 0;
    button->addAction([&](ui::Control&) { ++presses; }, ui::ControlEvent::TouchUpInside);
    screen->addSubview(button);
    auto field = std::make_shared<ui::TextField>(ui::Rect { 0, 100, 375, 44 });
    screen->addSubview(field);
    field->becomeFirstResponder();
    Alert::showLoadingView(screen, "提交中");
    // Showing the overlay takes first responder status from the field, which is what puts the
    // keyboard down.
    EXPECT_FALSE(field->isFirstResponder());
    // The point lies inside the button, which covers 500 to 544. The same tap is repeated after
    // the dismissal to show that only the overlay blocked it.
    ui::drive::tapAt(*window, { 100, 520 });
    EXPECT_EQ(presses, 0);
    Alert::dismissLoadingView();
    ui::drive::tapAt(*window, { 100, 520 });
    EXPECT_EQ(presses, 1);
}

TEST_F(AlertTest, NilContainerShowsNothingButStillCallsBack)
{
    bool called = false;
    Alert::showPopInfoWithTimeout(nullptr, "无容器", [&] { called = true; });
    // The overlay is still built, only without a superview, and its timer runs as usual. Callers
    // that continue in the callback therefore don't get stuck.
    ASSERT_TRUE(Alert::overlayView());
    EXPECT_EQ(Alert::overlayView()->superview(), nullptr);
    clock->runFor(1);
    EXPECT_TRUE(called);
    EXPECT_FALSE(Alert::isAlertViewShowing());
}

}  // namespace
