// The mail home screen over the stand-in clients (no server): the empty state, opening the
// current account with its cached folders, a failed or unanswered check, retry, the accounts
// it follows and ignores, the colleague's mail request, sign-out and kick-off.
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "app/UI/Mail_Nav/JTAddMailAccountVC.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/JTMailMainCell.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/JTMailSettingVC.h"
#include "app/UI/contacts/JTContactsDetailVC.h"
#include "app/account/JTAccountNotifications.h"
#include "app/api/models/JTModels.h"
#include "app/common/JTGlobalActionSheet.h"

#include "platform/foundation/Keychain.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

namespace mailuitest {
namespace {

using mailfixture::Server;

const std::vector<std::string> kFixtureNames
    = { "收件箱", "发件箱", "草稿箱", "已删除", "垃圾箱", "客户资料", "Archive/2025" };

class JTMailMainVCTest : public MailUiTest {
protected:
    void TearDown() override
    {
        std::weak_ptr<JTMailMainVC> gone = home;
        home.reset();
        nav.reset();
        tabs.reset();
        MailUiTest::TearDown();
        EXPECT_TRUE(gone.expired()) << "the home screen outlived its test";
    }
    JTMailClientFactory clients() override { return mailfixture::clientFactory(server); }

    // The home as the mail tab's root, shown in the key window (inside a tab bar whose first
    // tab is another screen, when `inTabs`).
    void open(bool inTabs = false)
    {
        home = JTMailMainVC::create();
        nav = JTMailNavController::create(home);
        if (inTabs) {
            tabs = std::make_shared<ui::TabBarController>();
            tabs->setViewControllers(
                { ui::NavigationController::create(std::make_shared<ui::ViewController>()), nav });
            window_->setRootViewController(tabs);
        } else {
            window_->setRootViewController(nav);
        }
        window_->layoutIfNeeded();
    }
    [[nodiscard]] std::vector<std::string> shownRows()
    {
        std::vector<std::string> out;
        auto table = home->folderTable();
        table->layoutIfNeeded();
        for (long r = 0; r < table->numberOfRowsInSection(0); ++r) {
            auto cell
                = std::dynamic_pointer_cast<JTMailMainCell>(table->cellForRowAtIndexPath({ 0, r }));
            out.push_back(cell ? cell->nameLabel()->text() : "?");
        }
        return out;
    }
    [[nodiscard]] std::string title() const { return home->navigationItem().title; }

    Server server = Server::Cache;
    std::shared_ptr<JTMailMainVC> home;
    std::shared_ptr<JTMailNavController> nav;
    std::shared_ptr<ui::TabBarController> tabs;
};

TEST_F(JTMailMainVCTest, WithoutAnAccountItOffersToAddOne)
{
    open();
    settle();
    EXPECT_TRUE(ui::drive::isShown(*home->addAccountButton()));
    EXPECT_EQ(ui::drive::textOf(*home->addAccountButton()), "添加邮箱账号");
    EXPECT_FALSE(ui::drive::isShown(*home->retryButton()));
    EXPECT_FALSE(ui::drive::isShown(*home->folderTable()));
    EXPECT_EQ(title(), "邮箱");
    EXPECT_FALSE(home->leftBarButton());
    EXPECT_FALSE(home->rightBarButton());
    EXPECT_EQ(boxText(), "");
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess) + postCount(mailntf::kLoadAccountFail), 0u);

    ASSERT_TRUE(ui::drive::tap(*home->addAccountButton()));
    clock_->runFor(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<JTAddMailAccountVC>(nav->topViewController()));
}

TEST_F(JTMailMainVCTest, OpensTheCurrentAccountAndShowsItsCachedFoldersTranslated)
{
    ASSERT_TRUE(mailfixture::prepare(server));
    open();
    // The cached folders show as the view loads; the check runs behind them, without a box.
    EXPECT_EQ(shownRows(), kFixtureNames);
    EXPECT_TRUE(ui::drive::isShown(*home->folderTable()));
    EXPECT_EQ(boxText(), "");
    EXPECT_FALSE(ui::drive::isShown(*home->addAccountButton()));
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess), 0u);
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
    EXPECT_EQ(shownRows(), kFixtureNames);
    EXPECT_TRUE(ui::drive::isShown(*home->folderTable()));
    EXPECT_EQ(boxText(), "");
    EXPECT_EQ(home->currentUserName(), mailfixture::kUserName);
    EXPECT_EQ(title(), mailfixture::kUserName);
    EXPECT_TRUE(home->leftBarButton());
    EXPECT_TRUE(home->rightBarButton());
    // The server's list failed after the cache was shown: nothing else changes.
    EXPECT_FALSE(ui::drive::isShown(*home->addAccountButton()));
    EXPECT_FALSE(ui::drive::isShown(*home->retryButton()));
    // The table ends above the tab bar.
    EXPECT_DOUBLE_EQ(home->folderTable()->frame().size.height, 667 - 64 - 49);
}

TEST_F(JTMailMainVCTest, WithAccountsButNoneCurrentItOpensTheFirstStored)
{
    storeAccount("carol@orbalt.test", "pw", false);
    storeAccount("alice@orbalt.test", "pw", false);
    open();
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess));
    EXPECT_EQ(home->currentUserName(), "alice@orbalt.test");
    EXPECT_EQ(lastPost(mailntf::kLoadAccountSuccess)->object.string(), "alice@orbalt.test");
}

TEST_F(JTMailMainVCTest, TheLastAccountMarkedCurrentIsOpened)
{
    storeAccount("alice@orbalt.test", "pw", false);
    storeAccount("carol@orbalt.test", "pw", true);
    open();
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess));
    EXPECT_EQ(home->currentUserName(), "carol@orbalt.test");
}

TEST_F(JTMailMainVCTest, AFailedCheckOfItsAccountEndsTheBoxAndOffersRetry)
{
    server = Server::Down;
    ASSERT_TRUE(mailfixture::prepareUncached(server));
    open();
    EXPECT_EQ(boxText(), "正在建立邮件会话");
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountFail));
    EXPECT_EQ(boxText(), "");
    EXPECT_TRUE(ui::drive::isShown(*home->retryButton()));
    EXPECT_EQ(ui::drive::textOf(*home->retryButton()), "点击重试");
    EXPECT_FALSE(ui::drive::isShown(*home->addAccountButton()));
    // A connection failure brings no alert; the account stays stored.
    EXPECT_EQ(alertTitle(), "");
    EXPECT_EQ(engine()->getUserNameArray(), std::vector<std::string> { mailfixture::kUserName });

    // The server is back: retry opens the account.
    JTMailClientFactory::install(mailfixture::clientFactory(Server::Cache));
    JTMailCore2Manager::releaseShareInstance();
    ASSERT_TRUE(ui::drive::tap(*home->retryButton()));
    EXPECT_EQ(boxText(), "正在建立邮件会话");
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess), 1u);
    EXPECT_EQ(title(), mailfixture::kUserName);
    EXPECT_FALSE(ui::drive::isShown(*home->retryButton()));
    EXPECT_EQ(boxText(), "");
}

// With folders cached, a server that does not answer or refuses the check takes nothing from
// the user: the folders show at once and stay, with no box over them and no 点击重试.
TEST_F(JTMailMainVCTest, TheCachedFoldersStayUsableWhileTheCheckWaitsOrFails)
{
    for (Server kind : { Server::Waiting, Server::Down }) {
        SCOPED_TRACE(kind == Server::Waiting ? "waiting" : "down");
        server = kind;
        ASSERT_TRUE(mailfixture::prepare(server));
        posted_.clear();
        open();
        clock_->runFor(60);
        settle();
        EXPECT_EQ(postCount(mailntf::kLoadAccountFail), kind == Server::Down ? 1u : 0u);
        EXPECT_EQ(shownRows(), kFixtureNames);
        EXPECT_TRUE(ui::drive::isShown(*home->folderTable()));
        EXPECT_EQ(boxText(), "");
        EXPECT_FALSE(ui::drive::isShown(*home->retryButton()));
        EXPECT_FALSE(ui::drive::isShown(*home->addAccountButton()));
        EXPECT_EQ(alertTitle(), "");
        // The drafts folder opens from the cache, its answer not awaited either.
        auto draftsRow = home->folderTable()->cellForRowAtIndexPath({ 0, 2 });
        ASSERT_TRUE(draftsRow);
        ASSERT_TRUE(ui::drive::tap(*draftsRow));
        clock_->runFor(1);
        settle();
        EXPECT_NE(nav->topViewController(), home);
        EXPECT_EQ(boxText(), "");
        window_->setRootViewController(nullptr);
        home.reset();
        nav.reset();
        JTMailCore2Manager::releaseShareInstance();
        settle();
    }
}

// A start whose keychain has no password for the stored account (it stayed in a keyring not
// reachable now): no check with an empty password, but the account's password screen with
// its address filled in; the password typed there opens the account and is kept in the
// keychain as it is now.
TEST_F(JTMailMainVCTest, AMissingPasswordIsAskedForOnTheAccountsPasswordScreen)
{
    ASSERT_TRUE(mailfixture::prepareUncached(server));
    const std::string key = std::string(mailfixture::kUserID) + "/" + mailfixture::kUncachedCorp
        + "/" + mailfixture::kUserName;
    ASSERT_TRUE(foundation::Keychain::shared()->removeSecret("orbalt.mail", key).ok());
    auto checked = std::make_shared<std::vector<mail::SessionSettings>>();
    JTMailClientFactory recording = mailfixture::clientFactory(server);
    recording.makeImap = [checked, make = recording.makeImap](const mail::SessionSettings& s) {
        checked->push_back(s);
        return make(s);
    };
    JTMailClientFactory::install(recording);
    JTMailCore2Manager::releaseShareInstance();

    open();
    clock_->runFor(1);
    settle();
    auto screen = std::dynamic_pointer_cast<JTLoginMailVC>(nav->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "登录邮箱");
    EXPECT_EQ(screen->accountField()->text(), mailfixture::kUserName);
    EXPECT_FALSE(screen->accountField()->isEnabled());
    EXPECT_EQ(screen->passwordField()->text(), "");
    EXPECT_TRUE(checked->empty()) << "signed in with password '" << checked->front().password
                                  << "'";
    EXPECT_EQ(postCount(mailntf::kLoadAccountFail), 0u);
    EXPECT_EQ(alertTitle(), "");
    EXPECT_EQ(boxText(), "");

    // Backing out leaves 点击重试, which asks again.
    nav->popViewController(false);
    settle();
    EXPECT_TRUE(ui::drive::isShown(*home->retryButton()));
    ASSERT_TRUE(ui::drive::tap(*home->retryButton()));
    clock_->runFor(1);
    settle();
    screen = std::dynamic_pointer_cast<JTLoginMailVC>(nav->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(checked->empty());

    // Without a password the screen refuses, as a new account's does.
    ASSERT_TRUE(ui::drive::tap(*screen->loginButton()));
    EXPECT_EQ(alertMessage(), "请输入完整账号密码");
    ui::AlertView::current()->dismissWithClickedButtonIndex(0);
    ASSERT_TRUE(ui::drive::tap(*screen->passwordField()));
    ASSERT_TRUE(ui::drive::typeText(*window_, "typed-again"));
    ASSERT_TRUE(ui::drive::tap(*screen->loginButton()));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
    clock_->runFor(1);
    settle();
    ASSERT_EQ(checked->size(), 1u);
    EXPECT_EQ((*checked)[0].password, "typed-again");
    EXPECT_EQ((*checked)[0].host, "imap.orbalt.test");
    EXPECT_EQ(foundation::Keychain::shared()->secret("orbalt.mail", key), "typed-again");
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess), 1u);
    EXPECT_EQ(title(), mailfixture::kUserName);
    EXPECT_FALSE(ui::drive::isShown(*home->retryButton()));
    EXPECT_EQ(home->currentUserName(), mailfixture::kUserName);
}

// The same over cached folders: backed out of, the password screen leaves the folders to
// read, and coming back to them does not push it again.
TEST_F(JTMailMainVCTest, AMissingPasswordOverCachedFoldersLeavesThemToRead)
{
    ASSERT_TRUE(mailfixture::prepare(server));
    const std::string key = std::string(mailfixture::kUserID) + "/" + mailfixture::kCorp + "/"
        + mailfixture::kUserName;
    ASSERT_TRUE(foundation::Keychain::shared()->removeSecret("orbalt.mail", key).ok());
    JTMailCore2Manager::releaseShareInstance();
    open();
    clock_->runFor(1);
    settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<JTLoginMailVC>(nav->topViewController()));
    nav->popViewController(false);
    clock_->runFor(1);
    settle();
    EXPECT_EQ(nav->topViewController(), home);
    EXPECT_EQ(shownRows(), kFixtureNames);
    EXPECT_FALSE(ui::drive::isShown(*home->retryButton()));
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess) + postCount(mailntf::kLoadAccountFail), 0u);
}

TEST_F(JTMailMainVCTest, AnUnansweredCheckKeepsTheBox)
{
    server = Server::Waiting;
    ASSERT_TRUE(mailfixture::prepareUncached(server));
    open();
    clock_->runFor(60);
    settle();
    EXPECT_EQ(boxText(), "正在建立邮件会话");
    EXPECT_FALSE(ui::drive::isShown(*home->folderTable()));
}

TEST_F(JTMailMainVCTest, WithoutNetworkItOffersRetryAndSaysWhy)
{
    ASSERT_TRUE(mailfixture::prepareUncached(server));
    setNetwork(false);
    open();
    settle();
    EXPECT_EQ(alertMessage(), "网络连接失败，请检查网络设置");
    EXPECT_TRUE(ui::drive::isShown(*home->retryButton()));
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess) + postCount(mailntf::kLoadAccountFail), 0u);
    ASSERT_TRUE(dismissAlert());
    // Still offline: retry only says so again.
    ASSERT_TRUE(ui::drive::tap(*home->retryButton()));
    settle();
    EXPECT_EQ(alertMessage(), "网络连接失败，请检查网络设置");
    ASSERT_TRUE(dismissAlert());
    setNetwork(true);
    ASSERT_TRUE(ui::drive::tap(*home->retryButton()));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess), 1u);
    EXPECT_EQ(title(), mailfixture::kUserName);
}

TEST_F(JTMailMainVCTest, WithoutNetworkTheCachedFoldersShowAndSayWhy)
{
    ASSERT_TRUE(mailfixture::prepare(server));
    setNetwork(false);
    open();
    settle();
    EXPECT_EQ(alertMessage(), "网络连接失败，请检查网络设置");
    EXPECT_EQ(shownRows(), kFixtureNames);
    EXPECT_FALSE(ui::drive::isShown(*home->retryButton()));
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess) + postCount(mailntf::kLoadAccountFail), 0u);
}

TEST_F(JTMailMainVCTest, AnotherAccountsFailureAndFoldersAreNotItsOwn)
{
    ASSERT_TRUE(mailfixture::prepare(server));
    open();
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
    auto& center = foundation::NotificationCenter::defaultCenter();
    mail::ImapFolder other;
    other.path = other.pathWithDefaultNamespace = "Elsewhere";
    center.post(mailntf::kLoadAllFolderSuccess, foundation::Value("carol@orbalt.test"),
        { { mailntf::kUserInfoKey, boxedList(std::vector<mail::ImapFolder> { other }) } });
    center.post(mailntf::kLoadAccountFail, foundation::Value("carol@orbalt.test"),
        { { mailntf::kUserInfoKey,
            boxed(mail::makeError(mail::ErrorCode::Authentication, "no")) } });
    center.post(mailntf::kLoadAllFolderFail, foundation::Value("carol@orbalt.test"));
    settle();
    EXPECT_EQ(shownRows(), kFixtureNames);
    EXPECT_FALSE(ui::drive::isShown(*home->retryButton()));
    EXPECT_FALSE(ui::drive::isShown(*home->addAccountButton()));
    EXPECT_EQ(alertTitle(), "");
}

TEST_F(JTMailMainVCTest, AnyAccountsSuccessfulCheckBecomesTheShownAccount)
{
    ASSERT_TRUE(mailfixture::prepare(server));
    open();
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
    // A login elsewhere (the login screen) checks alice: the home follows.
    auto alice = JTMailAccount::create("alice@orbalt.test", "pw", "imap.orbalt.test", std::nullopt,
        "smtp.orbalt.test", std::nullopt);
    ASSERT_TRUE(engine()->loginAccount(*alice));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail, 2));
    EXPECT_EQ(home->currentUserName(), "alice@orbalt.test");
    EXPECT_EQ(title(), "alice@orbalt.test");
    // alice has no cache: her (failed) server list leaves nothing of bob's shown.
    EXPECT_TRUE(shownRows().empty());
    EXPECT_TRUE(ui::drive::isShown(*home->addAccountButton()));
}

// Whatever order the server lists the folders in (some list the inbox last, after the user's
// own), the well-known ones come first; a tap opens the folder its row names.
TEST_F(JTMailMainVCTest, TheWellKnownFoldersAreListedFirst)
{
    ASSERT_TRUE(mailfixture::prepare(server));
    open();
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
    std::vector<mail::ImapFolder> listed = mailfixture::folders();
    std::reverse(listed.begin(), listed.end());
    foundation::NotificationCenter::defaultCenter().post(mailntf::kLoadAllFolderSuccess,
        foundation::Value(mailfixture::kUserName),
        { { mailntf::kUserInfoKey, boxedList(listed) } });
    settle();
    // The user's own folders in the server's order.
    EXPECT_EQ(shownRows(),
        (std::vector<std::string> {
            "收件箱", "发件箱", "草稿箱", "已删除", "垃圾箱", "Archive/2025", "客户资料" }));
    ASSERT_TRUE(ui::drive::tap(*home->folderTable()->cellForRowAtIndexPath({ 0, 0 })));
    clock_->runFor(1);
    auto list = std::dynamic_pointer_cast<JTMailListVC>(nav->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->imapFolder().path, "INBOX");
}

TEST_F(JTMailMainVCTest, TheLeftButtonOpensTheSettings)
{
    ASSERT_TRUE(mailfixture::prepare(server));
    open();
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
    ASSERT_TRUE(ui::drive::tap(*home->leftBarButton()));
    clock_->runFor(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<JTMailSettingVC>(nav->topViewController()));
}

TEST_F(JTMailMainVCTest, AColleaguesMailRequestWithoutAnAccountSelectsTheTabAndShowsProviders)
{
    open(true);
    tabs->setSelectedIndex(0);
    settle();
    auto li = std::make_shared<JTContacter>();
    li->contacterID = "10002";
    li->name = "李娜";
    li->email = "lina@orbalt.test";
    auto page = std::make_shared<JTContactsDetailVC>(li);
    auto other = std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers()[0]);
    other->pushViewController(page, false);
    settle();
    page->emailBtnAction();
    clock_->runFor(1);
    settle();
    EXPECT_EQ(tabs->selectedIndex(), 1);
    // The page's own navigation went back to its root.
    EXPECT_EQ(other->viewControllers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<JTAddMailAccountVC>(nav->topViewController()));
    ASSERT_TRUE(home->waitingContact());
    EXPECT_EQ(home->waitingContact()->email, "lina@orbalt.test");
}

TEST_F(JTMailMainVCTest, SignOutAndKickOffResetTheScreenAndTheEngineDeletesTheAccounts)
{
    for (const char* notice : { kJTTokenExpiredNotification, mailntf::kKickedOff }) {
        SCOPED_TRACE(notice);
        ASSERT_TRUE(mailfixture::prepare(server));
        open();
        ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess));
        ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
        nav->pushViewController(std::make_shared<JTMailSettingVC>(), false);
        auto sheet
            = std::make_shared<JTGlobalActionSheet>("", std::weak_ptr<ui::ActionSheetDelegate> {},
                "取消", "", std::vector<std::string> { "删除" });
        sheet->setCanGlobalDismiss(true);
        sheet->showInView(home->view());
        settle();
        posted_.clear();

        foundation::NotificationCenter::defaultCenter().post(notice);
        clock_->runFor(1);
        settle();
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_TRUE(home->folders().empty());
        EXPECT_FALSE(ui::drive::isShown(*home->folderTable()));
        EXPECT_TRUE(ui::drive::isShown(*home->addAccountButton()));
        EXPECT_EQ(title(), "邮箱");
        EXPECT_FALSE(home->leftBarButton());
        // Only the kick-off closes the sheets.
        EXPECT_EQ(static_cast<bool>(sheet->superview()), notice == kJTTokenExpiredNotification);
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex());
        auto list = JTMailAccountList::load(kUserID, kCorp);
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->userNames().empty());
        home.reset();
        nav.reset();
        window_->setRootViewController(nullptr);
        settle();
        // The engine let itself go; the next screen makes a new one.
        JTMailCore2Manager::releaseShareInstance();
    }
}

}  // namespace
}  // namespace mailuitest
