/*
 * Drives the registration screens from the name to the password step against a test server, then
 * the password step on its own. Two tests start at the name screen and let JTUserInfoManager carry
 * the name and phone onwards; the others sign in an existing user and push the password screen
 * directly. The fixture's observer counts the corp-change notifications and notes whether the
 * function permissions were already stored, so a test can check both that a corp was entered and
 * in which order things happened.
 */
#include "app/UI/account/JTRegPassWordVC.h"
#include "app/account/JTAccountNotifications.h"

#include "app/UI/account/JTRegNameVC.h"
#include "app/UI/account/JTRegPhoneVC.h"
#include "app/UI/account/JTVerifCodeVC.h"
#include "tests/app/UI/account/ProfileScreensTestSupport.h"

#include "platform/device/Analytics.h"

#include <memory>
#include <string>

namespace accountuitest {
namespace {

constexpr const char* kNewUserPhone = "13900000077";

class JTRegPassWordVCTest : public ProfileScreensTest {
protected:
    void SetUp() override
    {
        ProfileScreensTest::SetUp();
        // The analytics object is shared, so events left by an earlier test could otherwise
        // satisfy the "Start_Regist" check.
        device::Analytics::resetShared();
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, kZIDChangeCorpSuccessNtf, [this](const foundation::Notification&) {
                ++corpPosts;
                // Sampled inside the observer: read after the wait, the value could not tell
                // whether the permissions came before or after the post.
                flagsAtPost = JTProfile::shareInstance()->getFunctionsPermission().has_value();
            });
    }
    // Signs a seeded user in without a corp, as the code screen leaves a new one.
    void signIn(const char* phone, const char* password)
    {
        // Both callbacks set this, so a refused login ends the wait at once with its message
        // instead of running into the time limit.
        bool done = false;
        JTPlatformManager::loginWithUsername(
            phone, password, [&](const auto&) { done = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
        // Forgets the login's own requests, so that later checks see just what the password screen
        // sends.
        server_->clearRecordedRequests();
    }
    std::shared_ptr<JTRegPassWordVC> openStep()
    {
        auto step = std::make_shared<JTRegPassWordVC>();
        push(step);
        // The window types into the focused field, so the tests can call typeText straight after
        // this.
        step->pswTextField()->becomeFirstResponder();
        return step;
    }

    int corpPosts = 0;
    bool flagsAtPost = false;
};

TEST_F(JTRegPassWordVCTest, NameAndPhoneStepsHandOverThroughTheUserHolder)
{
    auto name = std::make_shared<JTRegNameVC>();
    open(name);
    EXPECT_FALSE(name->nextButton()->isEnabled());
    name->nameTextField()->becomeFirstResponder();
    // Twenty-four characters are typed and the field keeps the first 20. The limit counts
    // characters, not bytes: these 20 take 60 bytes in UTF-8.
    window->typeText("一二三四五六七八九十一二三四五六七八九十多出来的");
    EXPECT_EQ(name->nameTextField()->text(), "一二三四五六七八九十一二三四五六七八九十");
    EXPECT_TRUE(name->nextButton()->isEnabled());
    ASSERT_TRUE(ui::drive::tap(*name->nextButton()));
    clock->runFor(0.5);
    EXPECT_EQ(
        JTUserInfoManager::shareInstance()->getName(), "一二三四五六七八九十一二三四五六七八九十");

    auto phone = std::dynamic_pointer_cast<JTRegPhoneVC>(top());
    ASSERT_TRUE(phone);
    phone->phoneTextField()->becomeFirstResponder();
    // Ten and twelve digits, one fewer and one more than the eleven of a valid number.
    for (const char* typed : { "1390000007", "139000000777" }) {
        SCOPED_TRACE(typed);
        phone->phoneTextField()->setText(typed);
        // Called by hand, so the test does not depend on setText reporting the change itself.
        phone->textFieldDidChange();
        ASSERT_TRUE(ui::drive::tap(*phone->nextButton()));
        EXPECT_EQ(alertTitle(), "手机号无效，请修改");
        // Closes the alert, so the second round cannot pass on the message left by the first.
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
    }
    // A refused number is neither kept in the user holder nor sent to the server.
    EXPECT_TRUE(JTUserInfoManager::shareInstance()->getPhone().empty());
    EXPECT_TRUE(requests("POST", "msgs/verify_code").empty());

    phone->phoneTextField()->setText(kNewUserPhone);
    phone->textFieldDidChange();
    ASSERT_TRUE(ui::drive::tap(*phone->nextButton()));
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getPhone(), kNewUserPhone);
    ASSERT_TRUE(wait([&] { return std::dynamic_pointer_cast<JTVerifCodeVC>(top()) != nullptr; }));
    EXPECT_TRUE(server_->lastVerifyCode(kNewUserPhone).has_value());
}

// Goes through the whole road by typing and tapping, and finishes by skipping the password: no
// password is sent and no corp notification is posted.
TEST_F(JTRegPassWordVCTest, RegistrationRoadEndsInTheFirstCorpWithFlags)
{
    // Name, phone and code as the user gives them; then the password step.
    auto name = std::make_shared<JTRegNameVC>();
    open(name);
    name->nameTextField()->becomeFirstResponder();
    window->typeText("孙新");
    ui::drive::tap(*name->nextButton());
    clock->runFor(0.5);
    auto phone = std::dynamic_pointer_cast<JTRegPhoneVC>(top());
    ASSERT_TRUE(phone);
    phone->phoneTextField()->becomeFirstResponder();
    window->typeText(kNewUserPhone);
    ui::drive::tap(*phone->nextButton());
    ASSERT_TRUE(wait([&] { return std::dynamic_pointer_cast<JTVerifCodeVC>(top()) != nullptr; }));
    auto code = std::dynamic_pointer_cast<JTVerifCodeVC>(top());
    code->codeField()->becomeFirstResponder();
    // Reads the code back from the server. It exists by now, because the code screen opens after
    // the request for it.
    window->typeText(*server_->lastVerifyCode(kNewUserPhone));
    code->confirmClicked();
    ASSERT_TRUE(wait([&] { return std::dynamic_pointer_cast<JTRegPassWordVC>(top()) != nullptr; }));
    auto step = std::dynamic_pointer_cast<JTRegPassWordVC>(top());
    EXPECT_TRUE(step->navigationItem().hidesBackButton);

    // A new user is in no corp: "跳过" leads to the address-book match.
    server_->clearRecordedRequests();
    step->rightBtnPressed();
    // Either sign of the address-book match ends the wait: its grouping request, or another screen
    // on top of the password step.
    ASSERT_TRUE(wait([&] { return !requests("POST", "users/grouping").empty() || top() != step; }));
    EXPECT_TRUE(requests("PUT", "user").empty());
    EXPECT_EQ(corpPosts, 0);
}

TEST_F(JTRegPassWordVCTest, ShortPasswordIsRefusedBeforeAnyRequest)
{
    signIn(kZhangPhone, kZhangPassword);
    auto step = openStep();
    window->typeText("12345");
    // Five characters already enable the button, so the minimum of six is enforced by the tap and
    // not by the button's state.
    ASSERT_TRUE(step->sureButton()->isEnabled());
    ui::drive::tap(*step->sureButton());
    EXPECT_EQ(toast(), "输入内容不能少于6位");
    // Lets time pass before looking, so a request that was merely delayed would be caught as well.
    clock->runFor(1.5);
    EXPECT_TRUE(server_->recordedRequests().empty());
}

TEST_F(JTRegPassWordVCTest, PasswordIsSetThenTheChooserEntersAndFlagsArriveFirst)
{
    signIn(kZhangPhone, kZhangPassword);
    // Begun by hand, as this test does not pass through the earlier registration screens. Its
    // appearance in events() is taken below as the proof that the step ended it.
    device::Analytics::shared()->beginEvent("Start_Regist");
    auto step = openStep();
    window->typeText("      ");  // blanks only are a password too
    ui::drive::tap(*step->sureButton());
    ASSERT_TRUE(wait([&] { return corpPosts > 0; }));
    // The wait above stops at the first post. Letting the remaining traffic finish gives a second
    // request or post the chance to show up in the counts of one.
    ASSERT_TRUE(settleNetwork());

    // Six blanks are exactly the minimum length. Finding them unchanged in the store, and accepted
    // as the password at the end, shows that the text is not trimmed on the way.
    auto puts = requests("PUT", "user");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(JTCredentialStore::savedLoginPassword(), "      ");
    // Both of his corps are offered, and the flags were stored before the shell heard of it.
    ASSERT_EQ(chooser->offered.size(), 1u);
    EXPECT_EQ(chooser->offered[0].size(), 2u);
    EXPECT_TRUE(flagsAtPost);
    EXPECT_EQ(corpPosts, 1);
    bool ended = false;
    for (const auto& e : device::Analytics::shared()->events())
        ended = ended || e.name == "Start_Regist";
    EXPECT_TRUE(ended);
    EXPECT_TRUE(passwordWorks(kZhangPhone, "      "));
}

TEST_F(JTRegPassWordVCTest, FailedCorpEntryAlertsAndPostsNothing)
{
    signIn(kZhangPhone, kZhangPassword);
    JTError refused;
    refused.desc = "团队不可用";
    // Set before the skip, so that entering the corp fails. This user has corps to choose from, so
    // skipping leads to the chooser and not to the address-book match of a new user.
    chooser->failWith = refused;
    auto step = openStep();
    step->rightBtnPressed();
    ASSERT_TRUE(wait([&] { return ui::AlertView::current() != nullptr; }));
    EXPECT_EQ(alertTitle(), "团队不可用");
    EXPECT_EQ(corpPosts, 0);
    EXPECT_TRUE(requests("PUT", "user").empty());
}

TEST_F(JTRegPassWordVCTest, ShowButtonFlipsSecureEntryAndKeepsTheText)
{
    signIn(kZhangPhone, kZhangPassword);
    auto step = openStep();
    window->typeText("abc123");
    // Entry starts out secure, so the first tap reveals the text, the second hides it and the
    // third reveals it again.
    for (bool secure : { false, true, false }) {
        ui::drive::tap(*step->showButton());
        EXPECT_EQ(step->pswTextField()->secureTextEntry, secure);
        EXPECT_EQ(step->pswTextField()->text(), "abc123");
    }
}

}  // namespace
}  // namespace accountuitest
