// The SMS login screen: the prefilled phone and the next button's state, the code request and
// the hand-over to the code screen, and a refused request.
#include "app/UI/account/JTSmsLoginVC.h"

#include "app/UI/account/JTVerifCodeVC.h"
#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "tests/app/UI/account/LoginScreensTestSupport.h"

namespace accountuitest {
namespace {

// Tests open the screen through openSms and not in SetUp, because the user holder's phone has to
// be in place before the screen reads it.
class JTSmsLoginVCTest : public LoginScreensTest {
protected:
    void openSms()
    {
        sms = std::make_shared<JTSmsLoginVC>();
        open(sms);
    }
    std::shared_ptr<JTSmsLoginVC> sms;
};

TEST_F(JTSmsLoginVCTest, NextFollowsThePrefilledPhoneThenAnyText)
{
    struct Case {
        const char* held;  // the user holder's phone
        bool enabledAtOnce;
    };
    // Just the eleven-digit phone enables the button at once; the empty one, ten digits and twelve
    // digits do not.
    for (const Case& c : { Case { "", false }, Case { "1380000000", false },
             Case { kZhangPhone, true }, Case { "138000000012", false } }) {
        SCOPED_TRACE(c.held);
        JTUserInfoManager::shareInstance()->setPhone(c.held);
        openSms();
        EXPECT_EQ(sms->phoneField()->text(), c.held);
        EXPECT_EQ(sms->nextButton()->isEnabled(), c.enabledAtOnce);

        // After an edit any non-empty text enables it; clearing disables it.
        ASSERT_TRUE(sms->phoneField()->becomeFirstResponder());
        // Emptied first, so that "9" is the whole text: one character is enough after an edit, and
        // the backspace then leaves none.
        sms->phoneField()->setText("");
        window->typeText("9");
        EXPECT_TRUE(sms->nextButton()->isEnabled());
        window->pressBackspace();
        EXPECT_FALSE(sms->nextButton()->isEnabled());
    }
}

TEST_F(JTSmsLoginVCTest, CodeSentOpensTheCodeScreenForTheTypedPhone)
{
    openSms();
    ASSERT_TRUE(sms->phoneField()->becomeFirstResponder());
    window->typeText(kZhangPhone);
    ASSERT_TRUE(ui::drive::tap(*sms->nextButton()));
    // The loading box is up as soon as the tap returns, while the request is still running; it
    // must be gone once the code screen is on top.
    EXPECT_TRUE(Alert::isAlertViewShowing());
    // An alert ends the wait too, so a refusal fails at once and prints its title.
    ASSERT_TRUE(wait([&] { return top() != sms || ui::AlertView::current(); })) << alertTitle();
    ASSERT_TRUE(std::dynamic_pointer_cast<JTVerifCodeVC>(top()));
    EXPECT_FALSE(Alert::isAlertViewShowing());
    EXPECT_TRUE(server_->lastVerifyCode(kZhangPhone).has_value());
    EXPECT_TRUE(ui::drive::findShownByText(*window, std::string("验证码已发送至") + kZhangPhone));

    // Back returns to the field unchanged.
    nav->popViewController(false);
    clock->runFor(1);
    EXPECT_EQ(top(), sms);
    EXPECT_EQ(sms->phoneField()->text(), kZhangPhone);
}

TEST_F(JTSmsLoginVCTest, RefusedRequestAlertsAndStays)
{
    openSms();
    ASSERT_TRUE(sms->phoneField()->becomeFirstResponder());
    // Not a phone number, but any typed text enables the button, so the refusal can come only
    // after the tap.
    window->typeText("12a");
    ASSERT_TRUE(ui::drive::tap(*sms->nextButton()));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_FALSE(Alert::isAlertViewShowing());
    EXPECT_NE(alertTitle(), "");
    // Asserted, because the next check reads the title of button 0 and needs that button to exist.
    ASSERT_EQ(ui::AlertView::current()->numberOfButtons(), 1);
    EXPECT_EQ(ui::AlertView::current()->buttonTitleAtIndex(0), "确定");
    EXPECT_EQ(top(), sms);
}

}  // namespace
}  // namespace accountuitest
