// The mail tab's account screens against Dovecot on loopback, driven as a new user: the first
// login from the provider list, the cached folders at the next start, the failures a user
// meets, retry once the server is back, and switching accounts in the settings.
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "app/UI/Mail_Nav/JTAddMailAccountVC.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/JTMailMainCell.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/JTMailSettingTableViewCell.h"
#include "app/UI/Mail_Nav/JTMailSettingVC.h"
#include "app/account/JTAccountNotifications.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>

namespace mailuitest {
namespace {

// Drives the account screens by taps and typing against a running Dovecot and checks what the user
// would see: box texts, alerts, folder rows and marks. A test calls openHome, waits for the
// notifications the engine's work ends in, then uses clock_ and settle to let screen changes
// finish. Posts add up in the base fixture during a test, so a repeated step must count from
// before it or clear posted_ first. The server's passwords and folders are changed by some tests
// and put back afterwards. This hint stands under both failure titles, the refused password and
// the failed login.
constexpr const char* kHint
    = "可能由如下原因造成：邮箱未开启IMAP服务，请开启服务后再登录，或需设置独立密码。"
      "更多问题可咨询邮箱服务提供商获取帮助";

// Holds the home and its navigation controller so that a test can still reach them once other
// screens cover the home. The helpers use both without a null check, so openHome has to run first.
class MailHomeDovecotTest : public MailUiDovecotTest {
protected:
    void TearDown() override
    {
        home.reset();
        nav.reset();
        // Tests change alice's password on the server, while other logins count on kPassword.
        for (const char* user : { "alice", "bob" })
            (void)dovecot_->setPassword(user, DovecotServer::kPassword);
        MailUiDovecotTest::TearDown();
    }

    // Can run again after home and nav are reset, which is how a test plays the next start. With
    // an account stored, opening is already under way on return: a test reads the progress box
    // straight afterwards.
    void openHome()
    {
        home = JTMailMainVC::create();
        nav = JTMailNavController::create(home);
        window_->setRootViewController(nav);
        window_->layoutIfNeeded();
    }
    // Gives null when the top screen is of another type, so asserting on the result also checks
    // where the navigation stands.
    template <class T> std::shared_ptr<T> top() const
    {
        return std::dynamic_pointer_cast<T>(nav->topViewController());
    }
    void tapRow(ui::TableView& table, long section, long row)
    {
        // Scrolled without animation and laid out at once, so that the row has a cell to tap on
        // the next lines.
        table.scrollToRow({ section, row }, ui::TableViewScrollPosition::Middle, false);
        table.layoutIfNeeded();
        auto cell = table.cellForRowAtIndexPath({ section, row });
        ASSERT_TRUE(cell);
        ASSERT_TRUE(ui::drive::tap(*cell));
        clock_->runFor(1);
        settle();
    }
    void type(ui::TextField& field, const std::string& text)
    {
        // The text is typed into the window, not the field, so this tap decides where it lands.
        ASSERT_TRUE(ui::drive::tap(field));
        ASSERT_TRUE(ui::drive::typeText(*window_, text));
    }
    // The home's rows as shown, sorted (the server's order is its own).
    std::vector<std::string> shownFolders()
    {
        std::vector<std::string> out;
        // A hidden table counts as showing no folders, whatever rows it holds.
        auto table = home->folderTable();
        if (table->isHidden())
            return out;
        table->layoutIfNeeded();
        for (long r = 0; r < table->numberOfRowsInSection(0); ++r) {
            auto cell
                = std::dynamic_pointer_cast<JTMailMainCell>(table->cellForRowAtIndexPath({ 0, r }));
            // A row without the expected cell becomes "?", so it spoils the comparison instead of
            // dropping out of the list.
            out.push_back(cell ? cell->nameLabel()->text() : "?");
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Sorts the expected names the same way as shownFolders, so the lists below can be written in
    // a readable order.
    static std::vector<std::string> sorted(std::vector<std::string> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }
    // From the home through the providers' "othermail" row to the login, as a user goes.
    std::shared_ptr<JTLoginMailVC> openOtherLogin()
    {
        // Any step that fails gives null, leaving the caller to assert on the result.
        if (!ui::drive::tap(*home->addAccountButton()))
            return nullptr;
        clock_->runFor(1);
        settle();
        auto providers = top<JTAddMailAccountVC>();
        if (!providers)
            return nullptr;
        // Rows count from zero, so row 4 is the fifth and last provider, the one without preset
        // hosts.
        tapRow(*providers->tableView(), 0, 4);
        return top<JTLoginMailVC>();
    }
    // Types into the login and taps 登录; the login screen's answer (success or failure) is
    // awaited.
    void logIn(JTLoginMailVC& login, const std::string& address, const std::string& password)
    {
        type(*login.accountField(), address);
        type(*login.passwordField(), password);
        // Both counts are taken before the tap, so that only a new post ends the wait. After one
        // failed login the failure count is 1, and a second login waits until it passes 1.
        const std::size_t ok = postCount(mailntf::kLoadAccountSuccess);
        const std::size_t failed = postCount(mailntf::kLoadAccountFail);
        ASSERT_TRUE(ui::drive::tap(*login.loginButton()));
        EXPECT_EQ(boxText(), "登录邮箱...");
        // Either outcome ends the wait, so the caller has to check which one came.
        ASSERT_TRUE(waitFor([&] {
            return postCount(mailntf::kLoadAccountSuccess) > ok
                || postCount(mailntf::kLoadAccountFail) > failed;
        }));
    }

    std::shared_ptr<JTMailMainVC> home;
    std::shared_ptr<JTMailNavController> nav;
};

const std::vector<std::string> kAliceFolders
    = { "收件箱", "已发送", "草稿箱", "已删除", "垃圾箱", "Projects/2026" };
// Bob's sent folder shows as 发件箱 and alice's as 已发送, and their own folders differ too, so a switch
// of account is visible in the rows.
const std::vector<std::string> kBobFolders
    = { "收件箱", "发件箱", "草稿箱", "已删除", "Archive/2025" };

TEST_F(MailHomeDovecotTest, FirstStartAddsAnAccountAndTheNextStartShowsTheCachedFoldersFirst)
{
    // A password with blanks, typed as it is; the address with a leading blank.
    const std::string password = " m4il Pa55 ";
    // Set on the server before the login, so that it is accepted only if its blanks arrive
    // untouched.
    ASSERT_TRUE(dovecot_->setPassword("alice", password));
    openHome();
    settle();
    EXPECT_TRUE(ui::drive::isShown(*home->addAccountButton()));
    auto login = openOtherLogin();
    ASSERT_TRUE(login);
    logIn(*login, " " + address("alice"), password);
    // logIn also returns after a failure. Ruling that out here puts the alert's title in the
    // message instead of letting the next wait run out.
    ASSERT_EQ(postCount(mailntf::kLoadAccountFail), 0u) << alertTitle();
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess));
    clock_->runFor(1);
    settle();
    // Back on the home with the server's folders, translated.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(boxText(), "");
    EXPECT_EQ(home->currentUserName(), address("alice"));
    EXPECT_EQ(home->title(), address("alice"));
    EXPECT_EQ(shownFolders(), sorted(kAliceFolders));
    auto stored = engine()->getMailAccountArray();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->password, password);
    // No host was typed: both come from the address, as "imap." and "smtp." before its domain.
    EXPECT_EQ(stored[0]->imapHostName, "imap.orbalt.test");
    EXPECT_EQ(stored[0]->smtpHostName, "smtp.orbalt.test");

    // The next start: a folder made meanwhile shows only with the server's list, after the
    // cached one.
    ASSERT_TRUE(dovecot_->createFolder("alice", "Later"));
    // The screens go before the shared engine they use. With the engine released, the next
    // openHome has to work from what was stored.
    home.reset();
    nav.reset();
    window_->setRootViewController(nullptr);
    JTMailCore2Manager::releaseShareInstance();
    settle();
    // Otherwise the first start's folder post would satisfy the wait below at once.
    posted_.clear();
    std::vector<std::string> atCachedList;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, mailntf::kLoadLocalFolderSuccess, [&](const foundation::Notification&) {
            // After every observer of the post ran.
            foundation::DispatchQueue::main()->async([&] { atCachedList = shownFolders(); });
        });
    openHome();
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess));
    // The rows at the time of the local post lack "Later", which proves that they came from the
    // cache and not from the server.
    EXPECT_EQ(atCachedList, sorted(kAliceFolders));
    auto withLater = kAliceFolders;
    withLater.push_back("Later");
    EXPECT_EQ(shownFolders(), sorted(withLater));
    // Puts alice's folders back to those listed in kAliceFolders, which the other tests expect.
    ASSERT_TRUE(dovecot_->deleteFolder("alice", "Later"));
}

TEST_F(MailHomeDovecotTest, AWrongPasswordAndADownServerAreSaidAtTheLogin)
{
    openHome();
    settle();
    auto login = openOtherLogin();
    ASSERT_TRUE(login);
    logIn(*login, address("alice"), "wrong password");
    EXPECT_EQ(boxText(), "");
    EXPECT_EQ(alertTitle(), "账号密码错误");
    EXPECT_EQ(alertMessage(), kHint);
    ASSERT_TRUE(dismissAlert());
    // A refused login stores nothing.
    EXPECT_TRUE(engine()->getMailAccountArray().empty());

    dovecot_->stop();
    // Typing adds to what a field holds, so the first attempt's text has to go.
    login->accountField()->setText("");
    login->passwordField()->setText("");
    logIn(*login, address("alice"), DovecotServer::kPassword);
    EXPECT_EQ(alertTitle(), "登录失败");
    EXPECT_EQ(alertMessage(), kHint);
    ASSERT_TRUE(dismissAlert());
    EXPECT_TRUE(engine()->getMailAccountArray().empty());
    // The same login object is still on top, so the user can try again from where they were.
    EXPECT_EQ(top<JTLoginMailVC>(), login);
}

TEST_F(MailHomeDovecotTest, AFailedOpenOffersRetryWhichWorksOnceTheServerIsBack)
{
    storeUser("alice", true);
    // Stopped before the home opens, so that the stored account's opening is what fails.
    dovecot_->stop();
    openHome();
    EXPECT_EQ(boxText(), "正在建立邮件会话");
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountFail));
    EXPECT_EQ(boxText(), "");
    EXPECT_TRUE(ui::drive::isShown(*home->retryButton()));
    // An unreachable server brings the retry button without an alert, whereas a refused password
    // brings both.
    EXPECT_EQ(alertTitle(), "");
    ASSERT_TRUE(dovecot_->start()) << dovecot_->failure();
    ASSERT_TRUE(ui::drive::tap(*home->retryButton()));
    EXPECT_EQ(boxText(), "正在建立邮件会话");
    // The first attempt ended in a failure post, so the first success post can only come from the
    // retry.
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess));
    EXPECT_EQ(shownFolders(), sorted(kAliceFolders));
    EXPECT_FALSE(ui::drive::isShown(*home->retryButton()));
    EXPECT_EQ(boxText(), "");
}

TEST_F(MailHomeDovecotTest, ARefusedPasswordAtOpeningSaysSoAndKeepsTheAccount)
{
    storeUser("alice", true);
    // The stored account keeps its earlier password, so the server refuses it at opening.
    ASSERT_TRUE(dovecot_->setPassword("alice", "changed elsewhere"));
    openHome();
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountFail));
    EXPECT_EQ(alertTitle(), "账号密码错误");
    EXPECT_EQ(alertMessage(), kHint);
    ASSERT_TRUE(dismissAlert());
    EXPECT_TRUE(ui::drive::isShown(*home->retryButton()));
    // A refusal at the login stores no account, but one that was already stored survives a
    // refusal.
    EXPECT_EQ(engine()->getUserNameArray(), std::vector<std::string> { address("alice") });
}

TEST_F(MailHomeDovecotTest, TheSettingsSwitchToAnotherAccountAndAFailedSwitchKeepsIt)
{
    // With two accounts stored, the home opens alice, the one stored with true.
    storeUser("alice", true);
    storeUser("bob", false);
    openHome();
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess));
    EXPECT_EQ(shownFolders(), sorted(kAliceFolders));

    ASSERT_TRUE(ui::drive::tap(*home->leftBarButton()));
    clock_->runFor(1);
    settle();
    auto settings = top<JTMailSettingVC>();
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->accounts().size(), 2u);
    // Fixes the order of the rows, since the taps below go by index: 0 is alice, 1 is bob.
    ASSERT_EQ(settings->accounts()[1]->userName, address("bob"));
    settings->tableView()->layoutIfNeeded();
    auto bobRow = settings->tableView()->cellForRowAtIndexPath({ 0, 1 });
    ASSERT_TRUE(bobRow);
    // Tapped directly, because tapRow would run the clock and settle before the progress box could
    // be read.
    ASSERT_TRUE(ui::drive::tap(*bobRow));
    EXPECT_EQ(boxText(), "正在切换账号...");
    // Opening alice already made this post once, so the second one is awaited.
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess, 2));
    clock_->runFor(1);
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(home->currentUserName(), address("bob"));
    EXPECT_EQ(shownFolders(), sorted(kBobFolders));
    EXPECT_EQ(boxText(), "");

    // alice's password changed on the server: the switch back fails with code 5.
    ASSERT_TRUE(dovecot_->setPassword("alice", "changed elsewhere"));
    ASSERT_TRUE(ui::drive::tap(*home->leftBarButton()));
    clock_->runFor(1);
    settle();
    settings = top<JTMailSettingVC>();
    ASSERT_TRUE(settings);
    tapRow(*settings->tableView(), 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountFail));
    // In the settings the refusal shows in the box, where the home and the login use an alert.
    EXPECT_EQ(boxText(), "账号密码错误");
    ASSERT_EQ(settings->accounts().size(), 2u);
    // The cells are fetched after the failure, so their marks show the state it left: bob's row
    // stays marked although alice's was tapped.
    auto first = std::dynamic_pointer_cast<JTMailSettingTableViewCell>(
        settings->tableView()->cellForRowAtIndexPath({ 0, 0 }));
    auto second = std::dynamic_pointer_cast<JTMailSettingTableViewCell>(
        settings->tableView()->cellForRowAtIndexPath({ 0, 1 }));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->titleLabel()->text(), address("alice"));
    EXPECT_FALSE(first->isMarked());
    EXPECT_TRUE(second->isMarked());
    // A successful switch returns to the home, while a failed one leaves the settings open.
    EXPECT_EQ(top<JTMailSettingVC>(), settings);
    EXPECT_EQ(home->currentUserName(), address("bob"));
    // The pop-up goes by itself.
    clock_->runFor(2);
    settle();
    EXPECT_EQ(boxText(), "");
}

TEST_F(MailHomeDovecotTest, SignOutAndKickOffDeleteTheAccountsAndResetTheOpenHome)
{
    // Both notices must have the same effect. The accounts are stored again in each pass because
    // the notice deletes them.
    for (const char* notice : { kJTTokenExpiredNotification, mailntf::kKickedOff }) {
        SCOPED_TRACE(notice);
        storeUser("alice", true);
        storeUser("bob", false);
        openHome();
        ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess));
        // The settings are opened so that the reset has a pushed screen to remove.
        ASSERT_TRUE(ui::drive::tap(*home->leftBarButton()));
        clock_->runFor(1);
        settle();
        ASSERT_TRUE(top<JTMailSettingVC>());
        // Also keeps this pass's folder post from satisfying the wait in the next pass.
        posted_.clear();

        foundation::NotificationCenter::defaultCenter().post(notice);
        clock_->runFor(1);
        settle();
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_TRUE(home->folders().empty());
        EXPECT_TRUE(ui::drive::isShown(*home->addAccountButton()));
        EXPECT_EQ(home->title(), "邮箱");
        // Read from storage, not from the engine, so the deletion has to have been saved. The list
        // must still load, only without names.
        auto list = JTMailAccountList::load(kUserID, kCorp);
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->userNames().empty());
        // The open session is closed with the engine.
        EXPECT_TRUE(waitFor([&] { return dovecot_->connectionCount("alice") == 0; }, 10));
        home.reset();
        nav.reset();
        window_->setRootViewController(nullptr);
        settle();
    }
}

}  // namespace
}  // namespace mailuitest
