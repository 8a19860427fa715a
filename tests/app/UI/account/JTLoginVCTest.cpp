// The login screen against the stand-in: the login button's state, the password login to the
// end of the sign-in chain and each way it can stop, the SMS link's number check, the hidden
// server switch, the first-use bubble and the keyboard avoidance.
#include "app/UI/account/JTLoginVC.h"

#include "app/UI/account/JTGuideBubbleView.h"
#include "app/UI/account/JTPlatformUrlVC.h"
#include "app/UI/account/JTRegNameVC.h"
#include "app/UI/account/JTVerifCodeVC.h"
#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "tests/app/UI/account/LoginScreensTestSupport.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"

namespace accountuitest {
namespace {

class JTLoginVCTest : public LoginScreensTest {
protected:
    void SetUp() override
    {
        LoginScreensTest::SetUp();
        // Most cases are about the screen under the bubble, not the bubble.
        foundation::UserDefaults::standard()->setObject(
            foundation::Value("YES"), JTGuideBubbleView::kLoginGuideKey);
    }
    void openLogin()
    {
        login = std::make_shared<JTLoginVC>();
        open(login);
    }
    // Types `text` into `field` as a user would (focus, then keys).
    void typeInto(JTTextField& field, const std::string& text)
    {
        ASSERT_TRUE(field.becomeFirstResponder());
        ASSERT_TRUE(window->typeText(text));
    }
    void signInWith(const std::string& phone, const std::string& password)
    {
        login->phoneTextField()->setText(phone);
        typeInto(*login->pswTextField(), password);
        ASSERT_TRUE(login->loginbutton()->isEnabled());
        ASSERT_TRUE(ui::drive::tap(*login->loginbutton()));
    }

    std::shared_ptr<JTLoginVC> login;
};

TEST_F(JTLoginVCTest, LoginButtonNeedsBothFields)
{
    foundation::UserDefaults::standard()->setObject(
        foundation::Value(kZhangPhone), kJTSaveLoginPhoneKey);
    openLogin();
    EXPECT_EQ(login->phoneTextField()->text(), kZhangPhone);
    // A saved phone alone does not enable it.
    EXPECT_FALSE(login->loginbutton()->isEnabled());

    typeInto(*login->pswTextField(), "x");
    EXPECT_TRUE(login->loginbutton()->isEnabled());

    // Emptying the phone field with its keys disables it; the form of the number plays no part.
    ASSERT_TRUE(login->phoneTextField()->becomeFirstResponder());
    for (int i = 0; i < 11; ++i)
        window->pressBackspace();
    EXPECT_EQ(login->phoneTextField()->text(), "");
    EXPECT_FALSE(login->loginbutton()->isEnabled());
    window->typeText("1");
    EXPECT_TRUE(login->loginbutton()->isEnabled());
}

// A hardware keyboard types into the number-pad field too: it takes what the pad can type.
TEST_F(JTLoginVCTest, ThePhoneFieldTakesElevenDigitsAtMost)
{
    struct Case {
        const char* name;
        std::vector<std::string> typed;  // one keyboard event each
        const char* text;
    };
    for (const Case& c : { Case { "Digits", { "13800000001" }, "13800000001" },
             Case { "LettersAreRefused", { "1", "a", "3", "B", "8", " ", "-" }, "138" },
             Case { "TextWithALetterIsRefusedWhole", { "138", "00a0" }, "138" },
             Case { "NoTwelfthDigit", { "1380000000", "1", "2" }, "13800000001" },
             Case { "TooLongAPasteIsRefused", { "138000000012" }, "" },
             Case { "FullWidthDigitsAreRefused", { "１３８" }, "" } }) {
        SCOPED_TRACE(c.name);
        openLogin();
        ASSERT_TRUE(login->phoneTextField()->becomeFirstResponder());
        for (const auto& text : c.typed)
            window->typeText(text);
        EXPECT_EQ(login->phoneTextField()->text(), c.text);
    }
    // At the limit a deletion still works, and then one more digit fits.
    ASSERT_TRUE(window->pressBackspace());
    EXPECT_EQ(login->phoneTextField()->text(), "");
    window->typeText("13800000001");
    window->pressBackspace();
    window->typeText("9");
    EXPECT_EQ(login->phoneTextField()->text(), "13800000009");
}

TEST_F(JTLoginVCTest, PasswordLoginEntersCorpStoresFlagsAndPostsSuccess)
{
    openLogin();
    server_->clearRecordedRequests();
    signInWith(kZhangPhone, kZhangPassword);
    EXPECT_TRUE(Alert::isAlertViewShowing());
    ASSERT_TRUE(wait([&] { return loginPosts > 0 || ui::AlertView::current(); })) << alertTitle();
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(loginPosts, 1);
    EXPECT_EQ(alertTitle(), "");

    ASSERT_EQ(chooser->offered.size(), 1u);
    EXPECT_EQ(chooser->offered[0].size(), 2u);
    EXPECT_EQ(JTProfile::shareInstance()->getCorpID(), "1001");
    // The chain's order: grant, own record, corps, corp entry, flags, contacts.
    auto sent = paths();
    std::vector<std::string> steps { "oauth/token", "/user", "/corps", "/login", "permission",
        "/contact" };
    std::size_t at = 0;
    for (const auto& p : sent) {
        if (at < steps.size() && p.find(steps[at]) != std::string::npos)
            ++at;
    }
    EXPECT_EQ(at, steps.size()) << testing::PrintToString(sent);
    // The password is kept for the re-login in the keychain only.
    EXPECT_EQ(JTCredentialStore::savedLoginPassword(), kZhangPassword);
    EXPECT_TRUE(foundation::UserDefaults::standard()->objectForKey("save_login_passwd").isNil());
}

TEST_F(JTLoginVCTest, EveryStopOfTheChainLeavesAUsableScreen)
{
    JTError refused;
    refused.reason = "corp_login_failed";
    refused.desc = "无法进入该团队";
    struct Case {
        const char* name;
        const char* phone;
        const char* password;
        std::function<void()> arrange;
        const char* toast;  // or else the alert's title
        const char* alert;
    };
    const Case cases[] = {
        { "WrongPassword", kZhangPhone, "wrong-pass", nullptr, "", "用户名或密码错误" },
        { "NoCorp", kZhaoPhone, kZhaoPassword, nullptr, JTLoginVC::kNoCorpText, "" },
        { "CorpEntryFails", kZhangPhone, kZhangPassword,
            [this, refused] { chooser->failWith = refused; }, "", "无法进入该团队" },
        // The server goes away once the corp is entered: the flags cannot be fetched.
        { "FlagsFail", kZhangPhone, kZhangPassword,
            [this] { chooser->afterEntry = [this] { server_->stop(); }; }, "",
            kJTNetworkErrorText },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooser->failWith.reset();
        chooser->afterEntry = nullptr;
        if (c.arrange)
            c.arrange();
        openLogin();
        signInWith(c.phone, c.password);
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(loginPosts, 0);
        EXPECT_EQ(toast(), c.toast);
        EXPECT_EQ(alertTitle(), c.alert);
        if (*c.alert) {
            // Closed box, one "确定", and the screen takes touches again.
            EXPECT_FALSE(Alert::isAlertViewShowing());
            EXPECT_EQ(ui::AlertView::current()->numberOfButtons(), 1);
            ASSERT_TRUE(ui::drive::tapButton(*window, "确定"));
            EXPECT_TRUE(ui::drive::tap(*login->pswTextField()));
        }
        clock->runFor(2);
        EXPECT_FALSE(Alert::isAlertViewShowing());
        EXPECT_EQ(top(), login);
    }
}

TEST_F(JTLoginVCTest, NoNetworkOnlyShowsTheToast)
{
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    openLogin();
    server_->clearRecordedRequests();
    signInWith(kZhangPhone, kZhangPassword);
    EXPECT_EQ(toast(), JTLoginVC::kNoNetworkText);
    clock->runFor(2);
    EXPECT_TRUE(server_->recordedRequests().empty());
    EXPECT_EQ(loginPosts, 0);
    // The SMS link has no network check of its own: it still asks for a code.
    login->phoneTextField()->setText(kZhangPhone);
    ASSERT_TRUE(ui::drive::tap(*login->smsloginButton()));
    ASSERT_TRUE(wait([&] { return received("verify"); }));
}

TEST_F(JTLoginVCTest, SmsLinkSendsOnlyMobileNumbers)
{
    struct Case {
        const char* phone;
        bool sent;
    };
    for (const Case& c : { Case { "13800", false }, Case { "23800000001", false },
             Case { "12800000001", false }, Case { "1380000000a", false },
             Case { "138000000011", false }, Case { kZhangPhone, true } }) {
        SCOPED_TRACE(c.phone);
        openLogin();
        server_->clearRecordedRequests();
        login->phoneTextField()->setText(c.phone);
        ASSERT_TRUE(ui::drive::tap(*login->smsloginButton()));
        if (!c.sent) {
            EXPECT_EQ(toast(), JTLoginVC::kBadPhoneText);
            clock->runFor(2);
            EXPECT_TRUE(server_->recordedRequests().empty());
            EXPECT_EQ(top(), login);
            continue;
        }
        ASSERT_TRUE(wait([&] { return top() != login || ui::AlertView::current(); }));
        auto code = std::dynamic_pointer_cast<JTVerifCodeVC>(top());
        ASSERT_TRUE(code) << alertTitle();
        EXPECT_FALSE(Alert::isAlertViewShowing());
        EXPECT_EQ(JTUserInfoManager::shareInstance()->getPhone(), c.phone);
        EXPECT_TRUE(server_->lastVerifyCode(c.phone).has_value());
    }
}

TEST_F(JTLoginVCTest, FiveTapsAlongTheBottomOpenTheServerSets)
{
    struct Case {
        const char* name;
        double fromBottom;  // points above the view's bottom edge
        int taps;
        bool opens;
    };
    for (const Case& c : { Case { "BottomStrip", 10, 5, true }, Case { "StripTop", 39, 5, true },
             Case { "AboveTheStrip", 45, 5, false }, Case { "FourTaps", 10, 4, false } }) {
        SCOPED_TRACE(c.name);
        openLogin();
        auto v = login->view();
        ui::Point p = v->convertPointTo(
            { v->bounds().width() / 2, v->bounds().height() - c.fromBottom }, nullptr);
        for (int i = 0; i < c.taps; ++i) {
            ui::drive::tapAt(*window, p);
            clock->runFor(0.1);
        }
        clock->runFor(1);
        EXPECT_EQ(static_cast<bool>(std::dynamic_pointer_cast<JTPlatformUrlVC>(top())), c.opens);
    }
}

TEST_F(JTLoginVCTest, BubbleCoversTheFirstStartUntilOneTap)
{
    foundation::UserDefaults::standard()->removeObjectForKey(JTGuideBubbleView::kLoginGuideKey);
    openLogin();
    auto bubble = login->guideBubbleView();
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->superview().get(), window.get());
    EXPECT_EQ(bubble->frame().size, ui::Screen::size());
    bubble.reset();
    // Over everything: a tap on the SMS link (with no phone typed) reaches the bubble only.
    auto link = login->smsloginButton();
    ui::drive::tapAt(*window,
        link->convertPointTo({ link->bounds().width() / 2, link->bounds().height() / 2 }, nullptr));
    EXPECT_FALSE(ui::drive::find(*window, "JTGuideBubbleView"));
    clock->runUntilIdle();
    EXPECT_FALSE(login->guideBubbleView());
    EXPECT_EQ(foundation::UserDefaults::standard()->stringForKey(JTGuideBubbleView::kLoginGuideKey),
        "YES");
    EXPECT_EQ(toast(), "");

    openLogin();
    EXPECT_FALSE(login->guideBubbleView());
}

TEST_F(JTLoginVCTest, RegistrationStartsWithTheNameStep)
{
    openLogin();
    login->registerClicked();
    clock->runFor(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<JTRegNameVC>(top()));
}

TEST_F(JTLoginVCTest, ControlsOfAGoneScreenDoNothing)
{
    openLogin();
    // Someone still holds the screen's button after the screen went.
    auto button = login->loginbutton();
    login->phoneTextField()->setText(kZhangPhone);
    login->pswTextField()->setText(kZhangPassword);
    std::weak_ptr<JTLoginVC> weak = login;
    login.reset();
    nav.reset();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    clock->runFor(1);
    ASSERT_TRUE(weak.expired());
    server_->clearRecordedRequests();
    button->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_FALSE(Alert::isAlertViewShowing());
    EXPECT_TRUE(server_->recordedRequests().empty());
}

TEST(JTLoginVCShiftTest, ShiftStaysWithinZeroAndTheKeyboard)
{
    struct Case {
        ui::Size screen;
        double keyboard;
        double fieldBottom;  // points on this screen
        double shift;
    };
    const double f568 = 0.85333335f;
    for (const Case& c : {
             Case { { 375, 667 }, 216, 232, 0 },  // the keyboard stays below the margin
             Case { { 375, 667 }, 300, 232, 65 },
             Case { { 375, 667 }, 216, 600, 216 },  // never more than the keyboard
             Case { { 414, 736 }, 226, 232 * 1.104, 0 },
             Case { { 320, 568 }, 216, 232 * f568, 216 - (568 - 232 - 200 * f568) },
         }) {
        SCOPED_TRACE(testing::Message() << c.screen.height << " " << c.keyboard);
        ui::Screen::setSize(c.screen);
        EXPECT_NEAR(JTLoginVC::keyboardShift(c.keyboard, c.fieldBottom), c.shift, 0.01);
    }
    ui::Screen::setSize({ 375, 667 });
}

TEST_F(JTLoginVCTest, KeyboardMovesTheScreenOnlyWhereItWouldCover)
{
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.height);
        ui::Screen::setSize(size);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        openLogin();
        ASSERT_TRUE(ui::drive::tap(*login->pswTextField()));
        clock->runFor(1);
        double expected = JTLoginVC::keyboardShift(
            window->keyboard()->frame().size.height, login->pswTextField()->frame().maxY());
        EXPECT_EQ(login->view()->transform(), ui::AffineTransform::translation(0, -expected));
        if (size.height == 568) {
            EXPECT_GT(expected, 40);
        } else {
            EXPECT_EQ(expected, 0);
        }
        login->view()->endEditing(true);
        clock->runFor(1);
        EXPECT_EQ(login->view()->transform(), ui::AffineTransform::identity());
    }
}

}  // namespace
}  // namespace accountuitest
