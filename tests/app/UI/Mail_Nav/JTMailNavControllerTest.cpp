// The mail tab's navigation: the composer comes in from the top, pushed at once, and the tab's
// appear hook runs each time the tab comes on screen.
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "app/UI/Mail_Nav/JTMailNavController.h"

#include "platform/ui/TabBarController.h"

namespace mailuitest {
namespace {

using JTMailNavControllerTest = MailUiTest;

TEST_F(JTMailNavControllerTest, TheComposerIsPushedAtOnceAndMovesInFromTheTop)
{
    auto root = std::make_shared<ui::ViewController>();
    auto nav = JTMailNavController::create(root);
    window_->setRootViewController(nav);
    window_->layoutIfNeeded();
    auto composer = std::make_shared<ui::ViewController>();
    nav->pushComposer(composer);
    // On the stack at once, without the push's own slide.
    ASSERT_EQ(nav->topViewController(), composer);
    const ui::Rect end = composer->view()->frame();
    EXPECT_DOUBLE_EQ(end.x(), 0);
    // Drawn above its place at first, then at it after 0.4 s.
    const double endY = end.y() + end.height() / 2;
    clock_->runFor(0.01);
    EXPECT_LT(composer->view()->presentationCenter(clock_->monotonic()).y, endY - 100);
    clock_->runFor(JTMailNavController::kComposerMoveInSeconds);
    EXPECT_DOUBLE_EQ(composer->view()->presentationCenter(clock_->monotonic()).y, endY);
    nav->pushComposer(nullptr);
    EXPECT_EQ(nav->topViewController(), composer);
}

TEST_F(JTMailNavControllerTest, TheAppearHookRunsEachTimeTheTabComesOnScreen)
{
    int appeared = 0;
    auto nav = JTMailNavController::create(std::make_shared<ui::ViewController>());
    nav->setAppearHandler([&] { ++appeared; });
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers(
        { ui::NavigationController::create(std::make_shared<ui::ViewController>()), nav });
    window_->setRootViewController(tabs);
    window_->layoutIfNeeded();
    settle();
    EXPECT_EQ(appeared, 0);
    tabs->setSelectedIndex(1);
    settle();
    EXPECT_EQ(appeared, 1);
    tabs->setSelectedIndex(0);
    tabs->setSelectedIndex(1);
    settle();
    EXPECT_EQ(appeared, 2);
    window_->setRootViewController(nullptr);
}

}  // namespace
}  // namespace mailuitest
