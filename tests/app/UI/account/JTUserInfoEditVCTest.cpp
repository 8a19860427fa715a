/*
 * Tests the password dialog shown over another controller: cancelling, confirming with and without
 * a receiver, and its size on three screens. The helper show() makes a fresh presenter the root of
 * the current window and presents a new dialog on it, so a test can change the screen and window
 * and simply call it again.
 */
#include "app/UI/account/JTUserInfoEditVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/common/RXBaseViewController.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Screen.h"

#include <memory>
#include <optional>
#include <string>

namespace {

class JTUserInfoEditVCTest : public ui::testing::UiTest {
protected:
    std::shared_ptr<JTUserInfoEditVC> show(JTUserInfoEditVC::Confirmed confirmed = nullptr)
    {
        presenter = std::make_shared<RXBaseViewController>();
        window->setRootViewController(presenter);
        auto dialog = std::make_shared<JTUserInfoEditVC>(std::move(confirmed));
        dialog->show(presenter);
        // Gives the presentation time to finish; the layout pass after it makes the frames valid
        // to read.
        clock->runFor(0.5);
        window->layoutIfNeeded();
        return dialog;
    }
    std::shared_ptr<RXBaseViewController> presenter;
};

TEST_F(JTUserInfoEditVCTest, CancelClosesAndSureWithoutReceiverStays)
{
    auto dialog = show();
    dialog->textField()->becomeFirstResponder();
    window->typeText("secret");
    ASSERT_TRUE(ui::drive::tap(*dialog->sureLabel()));
    EXPECT_EQ(presenter->presentedViewController(), dialog);
    EXPECT_EQ(dialog->textField()->text(), "secret");
    // The dimmed area outside the box takes no action.
    ui::drive::tapAt(*window, { 5, 5 });
    // On this 375-point screen the 270-point box starts at (375 - 270) / 2 = 52.5, so a tap at x =
    // 5 lands beside it.
    EXPECT_EQ(presenter->presentedViewController(), dialog);
    ASSERT_TRUE(ui::drive::tap(*dialog->cancelLabel()));
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(JTUserInfoEditVCTest, SureHandsTheTypedPasswordToItsReceiver)
{
    // Optional, so that a receiver that was never called differs from one called with empty text.
    std::optional<std::string> got;
    auto dialog = show([&](const std::string& password) { got = password; });
    dialog->textField()->becomeFirstResponder();
    window->typeText("pa55word");
    ASSERT_TRUE(ui::drive::tap(*dialog->sureLabel()));
    EXPECT_EQ(got, "pa55word");
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(JTUserInfoEditVCTest, BoxScalesAndStaysCentred)
{
    struct Case {
        ui::Size screen;
        double factor;
    };
    // The factor is the screen width divided by 375, for height too: 320 / 375 = 0.8533 makes the
    // box about 230.4 by 160.4.
    for (const Case& c : { Case { { 375, 667 }, 1.0 }, Case { { 320, 568 }, 0.85333335 },
             Case { { 414, 736 }, 1.104 } }) {
        SCOPED_TRACE(c.screen.height);
        // Set before the new window is created, so that the window and the dialog are laid out for
        // this size.
        ui::Screen::setSize(c.screen);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto dialog = show();
        ui::Rect box = dialog->dialogView()->frame();
        EXPECT_NEAR(box.size.width, 270 * c.factor, 0.01);
        EXPECT_NEAR(box.size.height, 188 * c.factor, 0.01);
        EXPECT_NEAR(box.midX(), c.screen.width / 2, 0.6);
        // The corner radius stays at 3 on every screen; it does not scale with the box.
        EXPECT_EQ(dialog->dialogView()->cornerRadius(), 3);
    }
}

}  // namespace
