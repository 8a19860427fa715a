// Return in the last field of each account form does what a click on the form's button does,
// against the stand-in: the same checks, requests, messages and screens; with the button
// disabled it does nothing, and Return in another field does nothing either.
#include "app/UI/account/JTChangePhoneSubVC.h"
#include "app/UI/account/JTChangePhoneVC.h"
#include "app/UI/account/JTGuideBubbleView.h"
#include "app/UI/account/JTLoginVC.h"
#include "app/UI/account/JTRegNameVC.h"
#include "app/UI/account/JTRegPassWordVC.h"
#include "app/UI/account/JTRegPhoneVC.h"
#include "app/UI/account/JTSmsLoginVC.h"
#include "app/UI/account/JTVerifCodeVC.h"
#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "tests/app/UI/account/ProfileScreensTestSupport.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>

namespace accountuitest {
namespace {

constexpr const char* kNewPhone = "13900000009";

// Builds on the profile fixture because two of the forms need a signed-in user. Each test runs its
// cases in one fixture, with one server and one user state, so what a case leaves behind has to be
// cleared or reset before the next.
class ReturnKeyTest : public ProfileScreensTest {
protected:
    void SetUp() override
    {
        ProfileScreensTest::SetUp();
        // Marks the login guide as seen, so that the login screen opens without its bubble.
        foundation::UserDefaults::standard()->setObject(
            foundation::Value("YES"), JTGuideBubbleView::kLoginGuideKey);
    }
    // Types `text` into `field` as a user would: a click's focus, then the keys.
    void typeInto(ui::TextField& field, const std::string& text)
    {
        ASSERT_TRUE(field.becomeFirstResponder());
        // An empty text still moves the focus but sends no keys; the cases with an empty field
        // rely on this.
        if (!text.empty()) {
            ASSERT_TRUE(window->typeText(text));
        }
    }
    void pressReturnIn(ui::TextField& field)
    {
        // Takes the focus again, because Return may be wanted in another field than the one typed
        // into last. The key press itself must succeed even in the cases where the form is
        // expected to do nothing.
        ASSERT_TRUE(field.becomeFirstResponder());
        ASSERT_TRUE(window->pressReturnKey());
    }
    // What is left of one case, so the next starts clean.
    void clearUp()
    {
        Alert::dismissLoadingView();
        // Alerts can follow one another, so they are dismissed until none is current.
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        clock->runFor(2);  // toasts go
        // Settled before the record is cleared; the other way round, a late request could be
        // counted in the next case.
        ASSERT_TRUE(settleNetwork());
        server_->clearRecordedRequests();
    }
    void signInWithoutCorp()
    {
        // Stops after the account sign-in, where signInZhang goes on to enter a corp and load its
        // contacts. The sign-in's own requests are dropped, so tests count only what their screen
        // sends.
        bool done = false;
        JTPlatformManager::loginWithUsername(
            kZhangPhone, kZhangPassword, [&](const auto&) { done = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
        server_->clearRecordedRequests();
    }
};

TEST_F(ReturnKeyTest, LoginReturnInThePasswordFieldLogsIn)
{
    struct Case {
        const char* name;
        const char* password;
        bool online;
        bool inPasswordField;
        bool requested;  // the password grant reached the server
        // Read right after Return, before any answer is handled, so it covers only messages the
        // screen gives by itself.
        const char* toast;
        const char* alert;
        // Number of login success notifications expected.
        int posts;
    };
    // The successful one last: it leaves the user signed in.
    const Case cases[] = {
        { "WrongPassword", "wrong-pass", true, true, true, "", "用户名或密码错误", 0 },
        { "Offline", kZhangPassword, false, true, false, JTLoginVC::kNoNetworkText, "", 0 },
        { "EmptyPasswordDoesNothing", "", true, true, false, "", "", 0 },
        { "ReturnInThePhoneFieldDoesNothing", kZhangPassword, true, false, false, "", "", 0 },
        { "SignsIn", kZhangPassword, true, true, true, "", "", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // waitForOutcome ends as soon as this is above zero, so a count from an earlier case would
        // end it early.
        loginPosts = 0;
        // Set for each case, so the offline one does not carry over. The server keeps running
        // meanwhile: that no token request arrives shows the screen stopped by itself.
        foundation::Reachability::setStatusOverride(c.online
                ? foundation::NetworkStatus::ReachableViaWiFi
                : foundation::NetworkStatus::NotReachable);
        auto login = std::make_shared<JTLoginVC>();
        open(login);
        typeInto(*login->phoneTextField(), kZhangPhone);
        typeInto(*login->pswTextField(), c.password);
        pressReturnIn(c.inPasswordField ? *login->pswTextField() : *login->phoneTextField());
        EXPECT_EQ(toast(), c.toast);
        if (c.requested) {
            ASSERT_TRUE(waitForOutcome());
        } else {
            // With nothing to wait for, settling gives an unwanted request the chance to arrive
            // before the record is checked.
            ASSERT_TRUE(settleNetwork());
        }
        EXPECT_EQ(received("oauth/token"), c.requested);
        EXPECT_EQ(alertTitle(), c.alert);
        EXPECT_EQ(loginPosts, c.posts);
        // Return in the phone field must also leave the focus there, not move it to the password.
        if (!c.inPasswordField) {
            EXPECT_TRUE(login->phoneTextField()->isFirstResponder());
        }
        clearUp();
    }
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
}

TEST_F(ReturnKeyTest, CodeScreenReturnConfirmsTheCode)
{
    struct Case {
        const char* name;
        std::int64_t type;
        int digits;  // of the sent code; 0: a wrong code
        bool requested;
        bool wrongMark;
        int posts;
    };
    // The third case types all four right digits under another type, so the type alone is what
    // keeps Return from confirming. The case that signs in comes last.
    const Case cases[] = {
        { "ThreeDigitsDoNothing", JTVerifCodeVC::kTypeLogin, 3, false, false, 0 },
        { "WrongCodeIsMarked", JTVerifCodeVC::kTypeLogin, 0, true, true, 0 },
        { "AnotherTypeDoesNothing", 3, 4, false, false, 0 },
        { "RightCodeLogsIn", JTVerifCodeVC::kTypeLogin, 4, true, false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loginPosts = 0;
        bool sent = false;
        JTPlatformManager::getVerifyCode(
            kZhangPhone, [&] { sent = true; },
            [&](const JTError& e) { FAIL() << e.displayText(); });
        ASSERT_TRUE(wait([&] { return sent; }));
        // The code can be read only once the send has succeeded; until then there may be none to
        // dereference.
        std::string code = *server_->lastVerifyCode(kZhangPhone);
        // A wrong code must differ from the one sent, so "1111" is typed unless that is the code,
        // and then "2222". With three digits, a sent "4821" becomes "482".
        std::string typed = c.digits == 0 ? (code == "1111" ? "2222" : "1111")
                                          : code.substr(0, std::size_t(c.digits));
        server_->clearRecordedRequests();
        auto screen = std::make_shared<JTVerifCodeVC>(kZhangPhone, c.type);
        open(screen);
        typeInto(*screen->codeField(), typed);
        pressReturnIn(*screen->codeField());
        if (c.requested) {
            // An alert ends the wait too, so an unexpected error shows up at once instead of after
            // 30 s; the check for an empty alert title below then fails the case.
            ASSERT_TRUE(wait([&] {
                return loginPosts > 0 || !screen->errorLabel()->isHidden()
                    || ui::AlertView::current();
            })) << alertTitle();
        }
        ASSERT_TRUE(settleNetwork());
        EXPECT_EQ(received("oauth/token"), c.requested);
        EXPECT_EQ(!screen->errorLabel()->isHidden(), c.wrongMark);
        EXPECT_EQ(loginPosts, c.posts);
        // A wrong code is reported by the label on the screen and not by an alert.
        EXPECT_EQ(alertTitle(), "");
        clearUp();
    }
}

TEST_F(ReturnKeyTest, SmsLoginReturnAsksForACode)
{
    for (const char* phone : { "", kZhangPhone }) {
        SCOPED_TRACE(phone);
        // The user info is shared and outlives a screen, so both cases start with no number stored
        // in it.
        JTUserInfoManager::shareInstance()->setPhone("");
        auto sms = std::make_shared<JTSmsLoginVC>();
        open(sms);
        typeInto(*sms->phoneField(), phone);
        pressReturnIn(*sms->phoneField());
        bool asks = *phone != '\0';
        if (asks) {
            ASSERT_TRUE(wait([&] { return top() != sms || ui::AlertView::current(); }))
                << alertTitle();
        }
        ASSERT_TRUE(settleNetwork());
        EXPECT_EQ(received("verify_code"), asks);
        // Checked in both directions: the code screen must open for a number and must not open for
        // an empty field.
        EXPECT_EQ(std::dynamic_pointer_cast<JTVerifCodeVC>(top()) != nullptr, asks);
        clearUp();
    }
}

TEST_F(ReturnKeyTest, RegistrationNameReturnGoesOnToThePhone)
{
    for (const char* name : { "", "孙新" }) {
        SCOPED_TRACE(name);
        JTUserInfoManager::shareInstance()->setName("");
        auto step = std::make_shared<JTRegNameVC>();
        open(step);
        typeInto(*step->nameTextField(), name);
        pressReturnIn(*step->nameTextField());
        // This step waits for no server answer, so running the clock is enough for the next screen
        // to come up.
        clock->runFor(0.5);
        bool goesOn = *name != '\0';
        EXPECT_EQ(std::dynamic_pointer_cast<JTRegPhoneVC>(top()) != nullptr, goesOn);
        // For the empty name this is the blank stored above, unchanged; otherwise the step must
        // have stored the typed name in the shared user info.
        EXPECT_EQ(JTUserInfoManager::shareInstance()->getName(), name);
        clearUp();
    }
}

TEST_F(ReturnKeyTest, RegistrationPhoneReturnChecksTheNumberAndAsksForACode)
{
    struct Case {
        const char* phone;
        const char* alert;
        bool asks;
    };
    // Three outcomes: an empty field does nothing and shows no alert, ten digits are refused with
    // an alert, and eleven digits lead to a code request.
    for (const Case& c : { Case { "", "", false },
             Case { "1390000000", "手机号无效，请修改", false }, Case { kNewPhone, "", true } }) {
        SCOPED_TRACE(c.phone);
        auto step = std::make_shared<JTRegPhoneVC>();
        open(step);
        typeInto(*step->phoneTextField(), c.phone);
        pressReturnIn(*step->phoneTextField());
        // Read before any waiting, so the number must be checked on the spot, without asking the
        // server.
        EXPECT_EQ(alertTitle(), c.alert);
        if (c.asks) {
            ASSERT_TRUE(wait([&] { return top() != step || ui::AlertView::current(); }))
                << alertTitle();
        }
        ASSERT_TRUE(settleNetwork());
        EXPECT_EQ(received("verify_code"), c.asks);
        EXPECT_EQ(std::dynamic_pointer_cast<JTVerifCodeVC>(top()) != nullptr, c.asks);
        clearUp();
    }
}

TEST_F(ReturnKeyTest, RegistrationPasswordReturnSetsThePassword)
{
    // One sign-in serves all the cases, since the first two leave the account unchanged.
    signInWithoutCorp();
    struct Case {
        const char* password;
        const char* toast;
        bool sets;
    };
    // Five characters are one short of the minimum and give a toast; six are just enough and are
    // sent.
    for (const Case& c : { Case { "", "", false }, Case { "12345", "输入内容不能少于6位", false },
             Case { "123456", "", true } }) {
        SCOPED_TRACE(c.password);
        auto step = std::make_shared<JTRegPassWordVC>();
        push(step);
        typeInto(*step->pswTextField(), c.password);
        pressReturnIn(*step->pswTextField());
        EXPECT_EQ(toast(), c.toast);
        if (c.sets) {
            ASSERT_TRUE(wait([&] { return !requests("PUT", "user").empty(); }));
        }
        ASSERT_TRUE(settleNetwork());
        // The refused passwords must send nothing, and the accepted one must be sent once, not
        // twice.
        EXPECT_EQ(requests("PUT", "user").size(), c.sets ? 1u : 0u);
        clearUp();
    }
    // The request count shows only that something was sent; signing in with the new password shows
    // that the server took it.
    EXPECT_TRUE(passwordWorks(kZhangPhone, "123456"));
}

TEST_F(ReturnKeyTest, ChangePhoneReturnChecksTheNumberThenTheCodeChangesIt)
{
    signInZhang();
    struct Case {
        const char* phone;
        const char* alert;
        bool opensCodeScreen;
    };
    // Declared outside the loop because the screen opened by the last case is used for the code
    // steps below.
    std::shared_ptr<JTChangePhoneSubVC> codeScreen;
    for (const Case& c : { Case { "", "", false },
             Case { "1390000000", "手机号无效，请修改", false }, Case { kNewPhone, "", true } }) {
        SCOPED_TRACE(c.phone);
        auto first = std::make_shared<JTChangePhoneVC>();
        push(first);
        typeInto(*first->phoneTextField(), c.phone);
        pressReturnIn(*first->phoneTextField());
        clock->runFor(0.5);
        EXPECT_EQ(alertTitle(), c.alert);
        codeScreen = std::dynamic_pointer_cast<JTChangePhoneSubVC>(top());
        EXPECT_EQ(codeScreen != nullptr, c.opensCodeScreen);
        // Skipped for the case that opens the code screen, since the test carries on from there.
        if (!c.opensCodeScreen)
            clearUp();
    }
    ASSERT_TRUE(codeScreen);
    // The code screen can be on top before the server has made the code, so the code is waited for
    // before it is read.
    ASSERT_TRUE(wait([&] { return server_->lastVerifyCode(kNewPhone).has_value(); }));
    std::string code = *server_->lastVerifyCode(kNewPhone);
    server_->clearRecordedRequests();

    // Three digits: "确定" is off, and so is Return.
    typeInto(*codeScreen->verifCodeField(), code.substr(0, 3));
    pressReturnIn(*codeScreen->verifCodeField());
    ASSERT_TRUE(settleNetwork());
    EXPECT_TRUE(requests("PUT", "user").empty());

    // Adds only the missing digit: the field still has the focus and the first three, so "482"
    // becomes "4821".
    window->typeText(code.substr(3));
    pressReturnIn(*codeScreen->verifCodeField());
    ASSERT_TRUE(wait([&] { return JTUserInfoManager::shareInstance()->getPhone() == kNewPhone; }));
    ASSERT_TRUE(settleNetwork());
    // Counted since the code was requested, so it covers both presses: none sent with three
    // digits, one with four.
    EXPECT_EQ(requests("PUT", "user").size(), 1u);
    // The number kept in the user defaults must follow the change as well as the one in the user
    // info.
    EXPECT_EQ(savedPhone(), kNewPhone);
}

}  // namespace
}  // namespace accountuitest
