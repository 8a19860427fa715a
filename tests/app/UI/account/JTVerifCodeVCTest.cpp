// The code screen against the stand-in: the four-digit rule and the wrong-code mark, the resend
// count-down on the virtual clock, the login by code to the login notification, and the
// registration with its own random password.
#include "app/UI/account/JTVerifCodeVC.h"

#include "app/common/JTButton.h"
#include "tests/app/UI/account/LoginScreensTestSupport.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <map>
#include <set>

namespace accountuitest {
namespace {

inline const char* kNewPhone = "13900000009";

class JTVerifCodeVCTest : public LoginScreensTest {
protected:
    // Has the stand-in send a code to `phone`, as every opener does first, and opens the screen.
    void openFor(const std::string& phone, std::int64_t type)
    {
        bool sent = false;
        JTPlatformManager::getVerifyCode(
            phone, [&] { sent = true; }, [&](const JTError& e) { FAIL() << e.displayText(); });
        ASSERT_TRUE(wait([&] { return sent; }));
        code = std::make_shared<JTVerifCodeVC>(phone, type);
        open(code);
        ASSERT_TRUE(code->codeField()->becomeFirstResponder());
    }
    void typeCode(const std::string& text)
    {
        code->codeField()->setText("");
        ASSERT_TRUE(window->typeText(text));
    }
    [[nodiscard]] bool markShown() const
    {
        return !code->errorLabel()->isHidden() && !code->errorIcon()->isHidden();
    }
    [[nodiscard]] std::string resendTitle() const
    {
        return ui::drive::textOf(*code->resendButton());
    }
    bool confirm() { return ui::drive::tap(*code->confirmButton()); }

    std::shared_ptr<JTVerifCodeVC> code;
};

TEST_F(JTVerifCodeVCTest, CodeFieldKeepsFourDigitsAndTheMarkFollowsEdits)
{
    openFor(kZhangPhone, JTVerifCodeVC::kTypeLogin);
    EXPECT_FALSE(code->confirmButton()->isEnabled());
    EXPECT_FALSE(markShown());
    EXPECT_TRUE(ui::drive::findShownByText(*window, "验证码已发送至13800000001"));

    // Six digits typed or pasted: the first four stay.
    ASSERT_TRUE(window->typeText("123456"));
    EXPECT_EQ(code->codeField()->text(), "1234");
    EXPECT_TRUE(code->confirmButton()->isEnabled());

    // A wrong code shows the mark; the box closes and no alert comes.
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(wait([&] { return !Alert::isAlertViewShowing(); }));
    EXPECT_TRUE(markShown());
    EXPECT_EQ(alertTitle(), "");
    EXPECT_EQ(loginPosts, 0);

    // Deleting a digit hides the mark and disables "确定".
    ASSERT_TRUE(code->codeField()->becomeFirstResponder());
    window->pressBackspace();
    EXPECT_FALSE(markShown());
    EXPECT_FALSE(code->confirmButton()->isEnabled());
    window->typeText("5");
    EXPECT_TRUE(code->confirmButton()->isEnabled());

    ASSERT_TRUE(confirm());
    ASSERT_TRUE(wait([&] { return !Alert::isAlertViewShowing(); }));
    ASSERT_TRUE(markShown());
    // A digit replaced in place: the field holds four characters again at once.
    ASSERT_TRUE(code->codeField()->becomeFirstResponder());
    code->codeField()->setText("123");
    window->typeText("9");
    EXPECT_TRUE(markShown());
    window->pressBackspace();
    EXPECT_FALSE(markShown());
}

TEST_F(JTVerifCodeVCTest, ResendCountsDownSixtySecondsOnTheClock)
{
    openFor(kZhangPhone, JTVerifCodeVC::kTypeLogin);
    struct Step {
        double after;  // seconds since the view loaded
        const char* title;
        bool enabled;
    };
    // Opening let half a second pass after the view loaded.
    double now = 0.5;
    for (const Step& s : { Step { 0.5, "重新获取(60)", false }, Step { 1, "重新获取(59)", false },
             Step { 59, "重新获取(01)", false }, Step { 60, "重新获取(00)", false },
             Step { 60.9, "重新获取(00)", false }, Step { 61, "重新获取", true },
             Step { 120, "重新获取", true } }) {
        SCOPED_TRACE(s.after);
        clock->runFor(s.after - now);
        now = s.after;
        EXPECT_EQ(resendTitle(), s.title);
        EXPECT_EQ(code->resendButton()->isEnabled(), s.enabled);
    }

    // A resend starts again from 60 and asks the server for a new code.
    server_->clearRecordedRequests();
    ASSERT_TRUE(ui::drive::tap(*code->resendButton()));
    EXPECT_EQ(resendTitle(), "重新获取(60)");
    EXPECT_FALSE(code->resendButton()->isEnabled());
    ASSERT_TRUE(wait([&] { return received("verify"); }));
    clock->runFor(30);
    EXPECT_EQ(resendTitle(), "重新获取(30)");
}

TEST_F(JTVerifCodeVCTest, FailedResendShowsNothingAndKeepsCounting)
{
    // A number the server refuses, so the new-code request fails.
    code = std::make_shared<JTVerifCodeVC>("1234", JTVerifCodeVC::kTypeLogin);
    open(code);
    clock->runFor(61);
    server_->clearRecordedRequests();
    ASSERT_TRUE(ui::drive::tap(*code->resendButton()));
    ASSERT_TRUE(wait([&] { return received("verify"); }));
    // A later request of ours answers after the screen's failure has been handled.
    bool after = false;
    JTPlatformManager::getVerifyCode(
        "1234", [&] { after = true; }, [&](const JTError&) { after = true; });
    ASSERT_TRUE(wait([&] { return after; }));
    EXPECT_GE(server_->recordedRequests().front().status, 400);
    EXPECT_EQ(alertTitle(), "");
    EXPECT_FALSE(Alert::isAlertViewShowing());
    clock->runFor(10);
    EXPECT_EQ(resendTitle(), "重新获取(50)");
}

TEST_F(JTVerifCodeVCTest, CountDownHoldsTheScreenUntilItRunsOut)
{
    openFor(kZhangPhone, JTVerifCodeVC::kTypeLogin);
    std::weak_ptr<JTVerifCodeVC> weak = code;
    code.reset();
    nav.reset();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    clock->runFor(30);
    EXPECT_FALSE(weak.expired());
    clock->runFor(32);
    EXPECT_TRUE(weak.expired());
}

// The count-down holds the screen and the screen's editing field held the clock it blinks on:
// a screen dropped mid-count while typing (a window closed, a stopped clock thrown away) kept
// itself and the clock alive for good.
TEST_F(JTVerifCodeVCTest, AScreenDroppedWhileTypingGoesWithItsClock)
{
    openFor(kZhangPhone, JTVerifCodeVC::kTypeLogin);
    ASSERT_TRUE(window->typeText("12"));
    std::weak_ptr<JTVerifCodeVC> weak = code;
    std::weak_ptr<foundation::TestClock> weakClock = clock;
    code.reset();
    nav.reset();
    window.reset();
    ui::Application::reset();
    foundation::Clock::setShared(nullptr);
    clock.reset();
    EXPECT_TRUE(weakClock.expired());
    EXPECT_TRUE(weak.expired());
}

TEST_F(JTVerifCodeVCTest, LoginByCodeEndsInTheNotificationAndKeepsNoCode)
{
    struct Case {
        const char* name;
        const char* savedPhoneBefore;
        bool keepsSavedPassword;
    };
    for (const Case& c :
        { Case { "SamePhone", kZhangPhone, true }, Case { "OtherPhone", "13800000002", false } }) {
        SCOPED_TRACE(c.name);
        loginPosts = 0;
        foundation::UserDefaults::standard()->setObject(
            foundation::Value(c.savedPhoneBefore), kJTSaveLoginPhoneKey);
        JTCredentialStore::setSavedLoginPassword(std::string("kept-pass"));
        openFor(kZhangPhone, JTVerifCodeVC::kTypeLogin);
        auto sent = server_->lastVerifyCode(kZhangPhone);
        ASSERT_TRUE(sent);
        typeCode(*sent);
        ASSERT_TRUE(confirm());
        ASSERT_TRUE(wait([&] { return loginPosts > 0 || ui::AlertView::current(); }))
            << alertTitle();
        ASSERT_TRUE(settleNetwork());
        EXPECT_EQ(loginPosts, 1);
        EXPECT_EQ(JTProfile::shareInstance()->getCorpID(), "1001");
        EXPECT_EQ(chooser->offered.size(), 1u);
        chooser->offered.clear();
        // The code is never kept; a password of another phone is dropped.
        EXPECT_NE(JTCredentialStore::savedLoginPassword(), *sent);
        EXPECT_EQ(JTCredentialStore::savedLoginPassword().has_value(), c.keepsSavedPassword);
        EXPECT_TRUE(
            foundation::UserDefaults::standard()->objectForKey("save_login_passwd").isNil());
        Alert::dismissLoadingView();
    }
}

TEST_F(JTVerifCodeVCTest, LoginByCodeWithoutCorpOnlyShowsTheMessage)
{
    openFor(kZhaoPhone, JTVerifCodeVC::kTypeLogin);
    std::string sent = *server_->lastVerifyCode(kZhaoPhone);
    typeCode(sent);
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(toast(), "您尚不存在任一企业中，请联系管理员加入");
    EXPECT_EQ(loginPosts, 0);
    EXPECT_TRUE(chooser->offered.empty());
    EXPECT_EQ(code->codeField()->text(), sent);
    EXPECT_EQ(top(), code);
}

TEST_F(JTVerifCodeVCTest, RegistrationSendsARandomPasswordAndOpensThePasswordStep)
{
    auto step = std::make_shared<ui::ViewController>();
    JTVerifCodeVC::setPasswordStepFactory([step] { return step; });
    JTUserInfoManager::shareInstance()->setName("新同事");
    openFor(kNewPhone, JTVerifCodeVC::kTypeRegister);
    typeCode(*server_->lastVerifyCode(kNewPhone));
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(wait([&] { return top() == step || ui::AlertView::current(); })) << alertTitle();
    JTVerifCodeVC::setPasswordStepFactory(nullptr);
    EXPECT_FALSE(Alert::isAlertViewShowing());

    std::optional<platformserver::RecordedRequest> registration;
    for (const auto& r : server_->recordedRequests()) {
        if (r.method == "POST" && r.path.find("/users") != std::string::npos
            && r.path.find("grouping") == std::string::npos)
            registration = r;
    }
    ASSERT_TRUE(registration);
    std::map<std::string, std::string> form(
        registration->formFields.begin(), registration->formFields.end());
    EXPECT_EQ(form["name"], "新同事");
    EXPECT_EQ(form["phone"], kNewPhone);

    // The account opens to the kept password, and to no empty one.
    auto kept = JTCredentialStore::savedLoginPassword();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 32u);
    bool granted = false;
    std::optional<JTError> refused;
    JTPlatformManager::OAuthWithUsername(
        kNewPhone, *kept, [&](const std::string&) { granted = true; },
        [&](const JTError& e) { refused = e; });
    ASSERT_TRUE(wait([&] { return granted || refused; }));
    EXPECT_TRUE(granted) << (refused ? refused->displayText() : "");
}

TEST(JTVerifCodeVCPasswordTest, RegistrationPasswordsAreLongAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string p = JTVerifCodeVC::makeRegistrationPassword();
        EXPECT_EQ(p.size(), 32u);
        EXPECT_EQ(
            p.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
        seen.insert(p);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST_F(JTVerifCodeVCTest, RegistrationAnswersAreShownOnTheScreen)
{
    JTUserInfoManager::shareInstance()->setName("张伟");
    // A registered phone: the alert offers the login by the same code.
    openFor(kZhangPhone, JTVerifCodeVC::kTypeRegister);
    typeCode(*server_->lastVerifyCode(kZhangPhone));
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(alertTitle(), "13800000001已注册，是否直接登录？");
    ASSERT_TRUE(ui::drive::tapButton(*window, "登录"));
    ASSERT_TRUE(wait([&] { return loginPosts > 0 || ui::AlertView::current(); })) << alertTitle();
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(loginPosts, 1);
    Alert::dismissLoadingView();

    // A wrong code: the mark, no alert.
    loginPosts = 0;
    openFor(kNewPhone, JTVerifCodeVC::kTypeRegister);
    typeCode("0000" == *server_->lastVerifyCode(kNewPhone) ? "1111" : "0000");
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(waitForOutcome());
    EXPECT_TRUE(markShown());
    EXPECT_EQ(alertTitle(), "");
}

TEST_F(JTVerifCodeVCTest, OtherTypesHaveAConfirmThatDoesNothing)
{
    openFor(kZhangPhone, 3);
    typeCode(*server_->lastVerifyCode(kZhangPhone));
    server_->clearRecordedRequests();
    ASSERT_TRUE(confirm());
    clock->runFor(1);
    EXPECT_FALSE(Alert::isAlertViewShowing());
    EXPECT_TRUE(server_->recordedRequests().empty());
}

TEST_F(JTVerifCodeVCTest, APoppedScreenIsReleasedWhenItsCountDownRunsOut)
{
    open(std::make_shared<ui::ViewController>());
    std::weak_ptr<JTVerifCodeVC> weak;
    {
        auto screen = std::make_shared<JTVerifCodeVC>(kZhangPhone, JTVerifCodeVC::kTypeLogin);
        weak = screen;
        nav->pushViewController(screen, true);
        clock->runFor(1);
        ASSERT_TRUE(screen->codeField()->becomeFirstResponder());
        ASSERT_TRUE(window->typeText("12"));
    }
    nav->popViewController(true);
    clock->runFor(1);
    window->layoutIfNeeded();
    // The count-down keeps the screen until it has run out, then nothing does.
    EXPECT_FALSE(weak.expired());
    clock->runFor(JTVerifCodeVC::kCountDownSeconds);
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace accountuitest
