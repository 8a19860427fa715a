/*
 * Runs the two-step phone change against the test server, from typing the new number to seeing it
 * on the account page. The first screen checks the number's length and opens the code screen,
 * which requests a code as it opens and counts down to a resend. Confirming with the server's code
 * must update the user record, the saved login phone and the account page together, and a refused
 * code must change none of the stored values. Screen time runs on a virtual clock while answers
 * come over the network, so the tests advance the one and wait for the other separately.
 */
#include "app/UI/account/JTChangePhoneSubVC.h"

#include "app/UI/account/JTChangePhoneVC.h"
#include "app/UI/account/JTUserCenterVC.h"
#include "tests/app/UI/account/ProfileScreensTestSupport.h"

#include <memory>
#include <string>

namespace accountuitest {
namespace {

constexpr const char* kNewPhone = "13900000009";

class JTChangePhoneSubVCTest : public ProfileScreensTest {
protected:
    // The account page with the first phone screen on top, the new number typed.
    std::shared_ptr<JTChangePhoneVC> openFirstScreen(const std::string& typed)
    {
        // The account page has to lie under the phone screen, because an accepted change returns
        // to it.
        open(std::make_shared<RXBaseViewController>());
        account = std::make_shared<JTUserCenterVC>();
        nav->pushViewController(account, false);
        auto first = std::make_shared<JTChangePhoneVC>();
        nav->pushViewController(first, false);
        clock->runFor(0.5);
        window->layoutIfNeeded();
        // Typed without focusing a field first, so the screen itself has to have put the focus on
        // its number field.
        window->typeText(typed);
        return first;
    }
    // Null when another screen is on top, so callers can assert on the result.
    std::shared_ptr<JTChangePhoneSubVC> codeScreen() const
    {
        return std::dynamic_pointer_cast<JTChangePhoneSubVC>(top());
    }

    // Kept so that a test can tell that the flow came back to this very page.
    std::shared_ptr<JTUserCenterVC> account;
};

TEST_F(JTChangePhoneSubVCTest, OnlyElevenCharactersOpenTheCodeScreen)
{
    signInZhang();
    // Ten and twelve characters, one on each side of the accepted eleven.
    for (const char* typed : { "1390000000", "139000000099" }) {
        SCOPED_TRACE(typed);
        auto first = openFirstScreen(typed);
        ASSERT_TRUE(ui::drive::tapButton(*window, "下一步"));
        EXPECT_EQ(alertTitle(), "手机号无效，请修改");
        EXPECT_EQ(top(), first);
        // Closes the alert so that the next round starts without one and its title check sees a
        // new alert.
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
    }
    // Checked after both rounds: a number of the wrong length must not cost a code request.
    EXPECT_TRUE(requests("POST", "msgs/verify_code").empty());

    openFirstScreen(kNewPhone);
    ASSERT_TRUE(ui::drive::tapButton(*window, "下一步"));
    clock->runFor(0.5);
    ASSERT_TRUE(codeScreen());
    // The first code is asked for as the screen opens.
    ASSERT_TRUE(wait([&] { return server_->lastVerifyCode(kNewPhone).has_value(); }));
}

TEST_F(JTChangePhoneSubVCTest, ResendCountsDownOnTheClock)
{
    signInZhang();
    push(std::make_shared<JTChangePhoneSubVC>(kNewPhone));
    auto screen = codeScreen();
    ASSERT_TRUE(screen);
    // The code asked for as the screen opened is answered before the clock runs on: a minute of
    // virtual time would otherwise time it out while it is still on the wire.
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(requests("POST", "msgs/verify_code").size(), 1u);
    // The steps add up. Counted from the opening, the title is read at 0.5, 1.5, 60.1, 60.9 and
    // 61.1 s, so "00" stays for a full second and the button is enabled on the 61st tick, not the
    // 60th.
    struct Step {
        double seconds;  // run after the previous step
        const char* title;
        bool enabled;
    };
    // The screen was opened 0.5 s ago.
    for (const Step& s : { Step { 0, "重新获取(60)", false }, Step { 1, "重新获取(59)", false },
             Step { 58.6, "重新获取(00)", false }, Step { 0.8, "重新获取(00)", false },
             Step { 0.2, "重新获取", true } }) {
        clock->runFor(s.seconds);
        SCOPED_TRACE(s.title);
        EXPECT_EQ(screen->timeButton()->currentTitle(), s.title);
        EXPECT_EQ(screen->timeButton()->isEnabled(), s.enabled);
    }
    // A resend asks again and counts from 60 again.
    server_->clearRecordedRequests();
    ASSERT_TRUE(ui::drive::tap(*screen->timeButton()));
    EXPECT_EQ(screen->timeButton()->currentTitle(), "重新获取(60)");
    ASSERT_TRUE(wait([&] { return !requests("POST", "msgs/verify_code").empty(); }));
    // Lets the network come to rest before counting, so that a doubled request would show up too.
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(requests("POST", "msgs/verify_code").size(), 1u);
}

TEST_F(JTChangePhoneSubVCTest, CodeIsCutToFourAndEnablesConfirm)
{
    signInZhang();
    push(std::make_shared<JTChangePhoneSubVC>(kNewPhone));
    auto screen = codeScreen();
    screen->verifCodeField()->becomeFirstResponder();
    window->typeText("123");
    EXPECT_FALSE(screen->rightBarButton()->isEnabled());
    // With "123" already in the field the keys make "123456", of which the first four characters
    // stay.
    window->typeText("456");
    EXPECT_EQ(screen->verifCodeField()->text(), "1234");
    EXPECT_TRUE(screen->rightBarButton()->isEnabled());
}

TEST_F(JTChangePhoneSubVCTest, AcceptedChangeUpdatesRecordAndSavedPhone)
{
    signInZhang();
    // Fixes the starting value, so the check at the end proves that the flow changed it.
    ASSERT_EQ(savedPhone(), kZhangPhone);
    openFirstScreen(kNewPhone);
    ASSERT_TRUE(ui::drive::tapButton(*window, "下一步"));
    clock->runFor(0.5);
    auto screen = codeScreen();
    ASSERT_TRUE(screen);
    // The code is made by the server, so the test has to wait for the request to arrive before it
    // can type it.
    ASSERT_TRUE(wait([&] { return server_->lastVerifyCode(kNewPhone).has_value(); }));
    screen->verifCodeField()->becomeFirstResponder();
    window->typeText(*server_->lastVerifyCode(kNewPhone));
    ASSERT_TRUE(ui::drive::tapButton(*window, "确定"));
    ASSERT_TRUE(wait([&] { return top() == account; }));

    EXPECT_EQ(JTUserInfoManager::shareInstance()->getPhone(), kNewPhone);
    // The re-login after a kick-off must use the number the server now knows.
    EXPECT_EQ(savedPhone(), kNewPhone);
    EXPECT_FALSE(Alert::isAlertViewShowing());
    clock->runFor(0.5);
    auto label = std::dynamic_pointer_cast<ui::Label>(
        ui::drive::findByTag(*account->view(), JTUserCenterVC::kPhoneRowTag));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), kNewPhone);
}

TEST_F(JTChangePhoneSubVCTest, RefusedCodeKeepsEverything)
{
    signInZhang();
    push(std::make_shared<JTChangePhoneSubVC>(kNewPhone));
    auto screen = codeScreen();
    ASSERT_TRUE(wait([&] { return server_->lastVerifyCode(kNewPhone).has_value(); }));
    // "0000" is wrong unless the server happened to issue just that; then "1111" is used. Either
    // has the four characters that confirming needs.
    std::string wrong = *server_->lastVerifyCode(kNewPhone) == "0000" ? "1111" : "0000";
    screen->verifCodeField()->becomeFirstResponder();
    window->typeText(wrong);
    screen->rightBtnPressed();
    ASSERT_TRUE(wait([&] { return ui::AlertView::current() != nullptr; }));
    // Only asks for some text, without tying the test to the wording of the refusal.
    EXPECT_FALSE(alertTitle().empty());
    EXPECT_FALSE(Alert::isAlertViewShowing());
    EXPECT_EQ(top(), screen);
    // The typed code stays in the field and the screen stays open, so the user can correct it.
    EXPECT_EQ(screen->verifCodeField()->text(), wrong);
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getPhone(), kZhangPhone);
    EXPECT_EQ(savedPhone(), kZhangPhone);
}

}  // namespace
}  // namespace accountuitest
