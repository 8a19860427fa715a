/*
 * Taps alerts and action sheets in a window and checks which button index the delegate hears, what
 * a touch outside the buttons does, and how the views fade or slide. The fixture supplies `window`
 * and a test clock that the tests advance by hand, so an animation can be looked at halfway.
 * Dismissing takes the alert or sheet out at once and leaves pictures in the window to animate
 * away. The last test makes a window and clock for each case and counts the views that outlive
 * them.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/Drive.h"
#include "platform/ui/NavigationBar.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace ui {
namespace {

// One recorder serves both kinds of view, since the overloads differ only in the view they are
// given. Clicks and dismissals go to separate lists, so a test can compare each sequence but not
// the order between the two.
class Recorder : public AlertViewDelegate, public ActionSheetDelegate {
public:
    std::vector<long> clicked;
    std::vector<long> dismissed;
    void clickedButtonAtIndex(AlertView&, long i) override { clicked.push_back(i); }
    void didDismissWithButtonIndex(AlertView&, long i) override { dismissed.push_back(i); }
    void clickedButtonAtIndex(ActionSheet&, long i) override { clicked.push_back(i); }
    void didDismissWithButtonIndex(ActionSheet&, long i) override { dismissed.push_back(i); }
};

class AlertViewTest : public testing::UiTest { };

TEST_F(AlertViewTest, PressingAButtonByTitleTellsTheDelegateItsIndex)
{
    struct Case {
        const char* press;
        long index;
    };
    // Cancel takes index 0 although its title is passed apart from the others. The titles in the
    // vector follow from 1 in their order, so "稍后" is 2.
    for (auto c : { Case { "取消", 0 }, Case { "确定", 1 }, Case { "稍后", 2 } }) {
        SCOPED_TRACE(c.press);
        auto rec = std::make_shared<Recorder>();
        auto alert = std::make_shared<AlertView>(
            "提示", "确定要退出登录吗？", rec, "取消", std::vector<std::string> { "确定", "稍后" });
        alert->show();
        EXPECT_EQ(AlertView::current(), alert);
        EXPECT_TRUE(drive::findShownByText(*window, "确定要退出登录吗？"));
        ASSERT_TRUE(drive::tapButton(*window, c.press));
        EXPECT_EQ(rec->clicked, (std::vector<long> { c.index }));
        EXPECT_EQ(rec->dismissed, (std::vector<long> { c.index }));
        EXPECT_FALSE(alert->isVisible());
        EXPECT_EQ(AlertView::current(), nullptr);
    }
}

TEST_F(AlertViewTest, AlertSwallowsTouchesMeantForTheScreen)
{
    // The button covers the whole 375 × 667 area, so the tap at (20, 20) would press it if the
    // alert let the touch through. The alert also stays up, where a sheet would be cancelled.
    auto button = std::make_shared<Button>(Rect { 0, 0, 375, 667 });
    button->setTitle("底下");
    int presses = 0;
    button->addAction([&](Control&) { ++presses; }, ControlEvent::TouchUpInside);
    window->addSubview(button);
    auto alert = std::make_shared<AlertView>(
        "", "消息", std::weak_ptr<AlertViewDelegate>(), "好", std::vector<std::string> {});
    alert->show();
    drive::tapAt(*window, { 20, 20 });
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(alert->isVisible());
    saveArtifact(*window, "alert");
}

TEST_F(AlertViewTest, ActionSheetIndexesAndOutsideTapCancels)
{
    auto rec = std::make_shared<Recorder>();
    auto sheet = std::make_shared<ActionSheet>(
        "", rec, "取消", "删除", std::vector<std::string> { "拍照", "从相册选择" });
    // The destructive title comes first and cancel last, with the vector's titles between them: 删除
    // 0, 拍照 1, 从相册选择 2, 取消 3.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    // An added button goes in before cancel: it takes 3 and pushes cancel to 4, so a cancel index
    // read earlier is out of date.
    EXPECT_EQ(sheet->addButtonWithTitle("更多"), 3);
    EXPECT_EQ(sheet->cancelButtonIndex(), 4);
    sheet->showInView(window);
    saveArtifact(*window, "actionsheet");
    ASSERT_TRUE(drive::tapButton(*window, "从相册选择"));
    sheet->showInView(window);
    // A tap outside the sheet reports the cancel button's present index, 4, after the 2 from the
    // first showing.
    drive::tapAt(*window, { 100, 50 });
    EXPECT_EQ(rec->clicked, (std::vector<long> { 2, 4 }));
}

TEST_F(AlertViewTest, AlertsFadeInAndOutAndSheetsSlideUpAndDown)
{
    auto now = [&] { return clock->monotonic(); };
    auto alert = std::make_shared<AlertView>(
        "", "消息", std::weak_ptr<AlertViewDelegate>(), "好", std::vector<std::string> {});
    alert->show();
    // `alpha()` has its final value at once, while `presentationAlpha` gives what is on screen at
    // a moment: 0 at the start, 0.5 after 0.1 s and 1 after 0.2 s.
    EXPECT_EQ(alert->alpha(), 1);
    EXPECT_EQ(alert->presentationAlpha(now()), 0);
    clock->runFor(0.1);
    EXPECT_NEAR(alert->presentationAlpha(now()), 0.5, 1e-6);
    clock->runFor(0.1);
    EXPECT_EQ(alert->presentationAlpha(now()), 1);
    // Counted with the alert still in the window. The tap swaps the alert for one picture, so the
    // count must come out the same.
    const auto before = window->subviews().size();
    ASSERT_TRUE(drive::tapButton(*window, "好"));
    EXPECT_FALSE(alert->isVisible());
    // A picture of it fades where it was, taking no touches.
    ASSERT_EQ(window->subviews().size(), before);
    auto picture = window->subviews().back();
    EXPECT_EQ(picture->className(), "ImageView");
    EXPECT_FALSE(picture->isUserInteractionEnabled());
    clock->runFor(0.1);
    EXPECT_NEAR(picture->presentationAlpha(now()), 0.5, 1e-6);
    clock->runFor(0.1);
    EXPECT_EQ(picture->superview(), nullptr);

    auto sheet = std::make_shared<ActionSheet>(
        "", std::weak_ptr<ActionSheetDelegate>(), "取消", "", std::vector<std::string> { "拍照" });
    sheet->showInView(window);
    auto panel = sheet->subviews().back();
    // The panel starts its own height below its resting place and rises over 0.3 s, so half the
    // height is left at 0.15 s.
    const double drop = panel->frame().height();
    EXPECT_NEAR(panel->presentationTransform(now()).ty, drop, 1e-9);
    EXPECT_EQ(sheet->presentationBackgroundColor(now()).alpha, 0);
    clock->runFor(0.15);
    EXPECT_NEAR(panel->presentationTransform(now()).ty, drop / 2, 1e-6);
    clock->runFor(0.15);
    EXPECT_EQ(panel->presentationTransform(now()).ty, 0);
    EXPECT_NEAR(sheet->presentationBackgroundColor(now()).alpha, 0.4, 1e-9);
    // This count includes the sheet. Cancelling removes it and adds two pictures, which makes one
    // more; once both pictures are gone, one fewer is left.
    const auto withSheet = window->subviews().size();
    ASSERT_TRUE(drive::tapButton(*window, "取消"));
    EXPECT_EQ(sheet->superview(), nullptr);
    ASSERT_EQ(window->subviews().size(), withSheet + 1);  // the dimming and the panel's picture
    auto leaving = window->subviews().back();
    clock->runFor(0.15);
    EXPECT_NEAR(leaving->presentationTransform(now()).ty, drop / 2, 1e-6);
    clock->runFor(0.15);
    EXPECT_EQ(window->subviews().size(), withSheet - 1);
}

// Every view under `view`, itself included.
void collect(const std::shared_ptr<View>& view, std::vector<std::weak_ptr<View>>& into)
{
    // The list holds weak pointers, so it does not itself keep a view alive and spoil the count of
    // survivors.
    into.push_back(view);
    for (const auto& sub : view->subviews())
        collect(sub, into);
}

// A picture fading away (an alert's, a sheet's, an old bar title) removes itself when its fade
// ends. Left mid-fade by a window that closes and a clock that never runs again, nothing of it
// stays.
TEST_F(AlertViewTest, WhatFadesAwayIsReleasedWithItsWindowEvenIfTheFadeNeverEnds)
{
    struct Case {
        const char* name;
        // Starts one animation and returns partway through it. An ASSERT that fails in here leaves
        // only this function, and the case goes on.
        std::function<void(Window&)> leaveMidFade;
    };
    const Case cases[] = {
        { "alert",
            [this](Window& w) {
                auto alert = std::make_shared<AlertView>("", "消息",
                    std::weak_ptr<AlertViewDelegate>(), "好", std::vector<std::string> {});
                alert->show();
                // The fade in is finished first, so the 0.1 s after the tap is half of the fade
                // out.
                clock->runFor(0.2);
                ASSERT_TRUE(drive::tapButton(w, "好"));
                clock->runFor(0.1);
            } },
        { "action sheet",
            [this](Window& w) {
                auto sheet = std::make_shared<ActionSheet>("", std::weak_ptr<ActionSheetDelegate>(),
                    "取消", "", std::vector<std::string> { "拍照" });
                sheet->showInView(window);
                clock->runFor(0.3);
                ASSERT_TRUE(drive::tapButton(w, "取消"));
                clock->runFor(0.1);
            } },
        { "navigation bar title",
            [this](Window& w) {
                auto bar = std::make_shared<NavigationBar>(Rect { 0, 0, 375, 64 });
                w.addSubview(bar);
                bar->titleLabel()->setText("旧的");
                bar->titleLabel()->setHidden(false);
                bar->crossFade(0.3, [&] { bar->titleLabel()->setText("新的"); });
                clock->runFor(0.1);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ends by dropping its window and clock, so each one makes its own. The
        // clock is installed before the window exists, so that the new views are timed by it.
        clock = std::make_shared<foundation::TestClock>();
        foundation::Clock::setShared(clock);
        Application::reset();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        c.leaveMidFade(*window);
        std::vector<std::weak_ptr<View>> shown;
        collect(window, shown);
        // With the window alone in the list, the count below could be 0 without any fading view
        // having been tested.
        ASSERT_GE(shown.size(), 2u) << "the window and what still fades";
        window.reset();
        Application::reset();
        foundation::Clock::setShared(nullptr);
        clock.reset();
        const auto kept
            = std::count_if(shown.begin(), shown.end(), [](const auto& v) { return !v.expired(); });
        EXPECT_EQ(kept, 0) << "of " << shown.size() << " views";
    }
}

}  // namespace
}  // namespace ui
