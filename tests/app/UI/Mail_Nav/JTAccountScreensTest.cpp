// The provider list, the operator's presets, the login and the settings over the stand-in
// clients (no server): what each row leads to, the login's checks and answers, and the
// settings' switch and deletions.
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "app/UI/Mail_Nav/JTAddMailAccountVC.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/JTMailServerTableViewCell.h"
#include "app/UI/Mail_Nav/JTMailSettingTableViewCell.h"
#include "app/UI/Mail_Nav/JTMailSettingVC.h"
#include "app/UI/Mail_Nav/JTRavoMailVC.h"
#include "app/UI/Mail_Nav/model/MailProviders.h"

#include "platform/ui/NavigationController.h"

namespace mailuitest {
namespace {

using mailfixture::Server;

// Adjacent literals join into one string, so the failure alert is compared with both sentences as
// a whole; a change to either half fails the login test that uses it.
constexpr const char* kHint
    = "可能由如下原因造成：邮箱未开启IMAP服务，请开启服务后再登录，或需设置独立密码。"
      "更多问题可咨询邮箱服务提供商获取帮助";

// Shared rig for the login, provider and settings tests: a real navigation stack with the mail
// home at the bottom and the screen under test above it. Because the home is live, tests can also
// check how it reacts to the notifications a screen causes.
class AccountScreensTest : public MailUiTest {
protected:
    // The fixture gives up its hold on the screens before the base class takes down what it set
    // up, the reverse of the order in which they were built.
    void TearDown() override
    {
        nav.reset();
        MailUiTest::TearDown();
    }
    // Reads `server` at the moment of the call. A test that changes `server` in its body therefore
    // has to pass a new factory to JTMailClientFactory::install before it opens its screen, as the
    // Down and Waiting tests do.
    JTMailClientFactory clients() override { return mailfixture::clientFactory(server); }

    // The home is laid out as the root first and the screen is pushed second, without animation,
    // so when this returns the screen is on top and the home already has its first layout behind
    // it.
    void openOnHome(std::shared_ptr<ui::ViewController> screen)
    {
        nav = JTMailNavController::create(JTMailMainVC::create());
        window_->setRootViewController(nav);
        window_->layoutIfNeeded();
        nav->pushViewController(std::move(screen), false);
        window_->layoutIfNeeded();
        settle();
    }
    // The cast gives null when the top screen is of another type, so a test of this result doubles
    // as the check of where a tap has led.
    template <class T> std::shared_ptr<T> top() const
    {
        return std::dynamic_pointer_cast<T>(nav->topViewController());
    }
    // Taps row `row` of `section` as a user does.
    void tapRow(ui::TableView& table, long section, long row)
    {
        // A table makes cells for rows in view, so a far row, such as 31 in the presets, is
        // scrolled in and laid out before its cell is asked for. A failed ASSERT in this helper
        // ends the helper alone; the calling test goes on.
        table.scrollToRow({ section, row }, ui::TableViewScrollPosition::Middle, false);
        table.layoutIfNeeded();
        auto cell = table.cellForRowAtIndexPath({ section, row });
        ASSERT_TRUE(cell) << section << "/" << row;
        ASSERT_TRUE(ui::drive::tap(*cell));
        // Moving the test clock and then settling lets a push begun by the tap finish, so the
        // caller can look at top() at once. Tests that must see the busy box during a check tap
        // the control directly instead.
        clock_->runFor(1);
        settle();
    }
    void type(ui::TextField& field, const std::string& text)
    {
        // The tap gives the field the keyboard focus; the text is then sent to the window and
        // lands in whichever field has that focus. Unlike setText, this goes the way a user's keys
        // go.
        ASSERT_TRUE(ui::drive::tap(field));
        ASSERT_TRUE(ui::drive::typeText(*window_, text));
    }

    // Under Cache an account check succeeds but the folder list from the server fails, which is
    // why tests wait for kLoadAllFolderFail after a good login.
    Server server = Server::Cache;
    std::shared_ptr<JTMailNavController> nav;
};

// Providers and presets ---------------------------------------------------------------------

TEST_F(AccountScreensTest, TheProviderRowsShowTheFiveLogosAndLeadWhereTheirHostsSay)
{
    openOnHome(std::make_shared<JTAddMailAccountVC>());
    auto providers = top<JTAddMailAccountVC>();
    ASSERT_TRUE(providers);
    EXPECT_EQ(providers->title(), "添加邮箱账号");
    auto table = providers->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 5);
    std::vector<std::string> logos;
    for (long r = 0; r < 5; ++r) {
        auto cell = std::dynamic_pointer_cast<JTMailServerTableViewCell>(
            table->cellForRowAtIndexPath({ 0, r }));
        ASSERT_TRUE(cell);
        // The name alone would pass even if its picture could not be loaded, so the image itself
        // is checked too.
        ASSERT_TRUE(cell->logoView()->image()) << cell->imageName() << " has no picture";
        logos.push_back(cell->imageName());
    }
    EXPECT_EQ(logos, (std::vector<std::string> { "ravo", "pelmo", "QQ", "sina", "othermail" }));

    // Rows 0, 2 and 4 cover the three kinds of destination: the preset list, a login with a fixed
    // suffix, and a login without one, where the whole address has to be typed. Each screen is
    // popped before the next tap so the provider table is on top again.
    tapRow(*table, 0, 0);
    EXPECT_TRUE(top<JTRavoMailVC>());
    nav->popViewController(false);
    tapRow(*table, 0, 2);
    auto qq = top<JTLoginMailVC>();
    ASSERT_TRUE(qq);
    ASSERT_TRUE(qq->suffixLabel());
    EXPECT_EQ(qq->suffixLabel()->text(), "@qq.com");
    nav->popViewController(false);
    tapRow(*table, 0, 4);
    auto other = top<JTLoginMailVC>();
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->suffixLabel());
}

TEST_F(AccountScreensTest, ThePresetsListTheStandardAndThirtyTwoRegionalMailboxes)
{
    openOnHome(std::make_shared<JTRavoMailVC>());
    auto presets = top<JTRavoMailVC>();
    ASSERT_TRUE(presets);
    auto table = presets->tableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(table->numberOfRowsInSection(1), 32);
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 0 })->textLabel().text(), "Ravo");
    EXPECT_EQ(table->cellForRowAtIndexPath({ 1, 0 })->textLabel().text(), "北京");

    tapRow(*table, 0, 0);
    auto standard = top<JTLoginMailVC>();
    ASSERT_TRUE(standard && standard->suffixLabel());
    // The expected suffix comes from the same provider table the screen uses, so this checks that
    // the row is tied to the right entry, not the text of the entry.
    EXPECT_EQ(standard->suffixLabel()->text(), mailproviders::table().standardSuffix());
    nav->popViewController(false);
    // With 32 regions, row 31 is the last one and must match regions[31]; a row shifted by one
    // would show here.
    tapRow(*table, 1, 31);
    auto shenzhen = top<JTLoginMailVC>();
    ASSERT_TRUE(shenzhen && shenzhen->suffixLabel());
    EXPECT_EQ(shenzhen->suffixLabel()->text(), mailproviders::table().regions[31].mailServerSuffix);
}

// Login -------------------------------------------------------------------------------------

TEST_F(AccountScreensTest, TheLoginRefusesEmptyFieldsABadAddressAndNoNetworkBeforeAnyCheck)
{
    // No preset suffix is passed, so the account field has to hold the full address.
    openOnHome(std::make_shared<JTLoginMailVC>("", "", std::nullopt));
    auto login = top<JTLoginMailVC>();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->title(), "登录邮箱");
    EXPECT_TRUE(login->passwordField()->secureTextEntry);
    struct Case {
        const char* address;
        const char* password;
        bool online;
        const char* message;
    };
    const Case cases[] = {
        { "", "", true, "请输入完整账号密码" },
        { "alice@orbalt.test", "  ", true, "请输入完整账号密码" },
        { " \t", "pw", true, "请输入完整账号密码" },
        { "alice@orbalt", "pw", true, "地址输入有误" },
        { "alice@orbalt.t", "pw", true, "地址输入有误" },
        { "alice@orbalt.test", "pw", false, "网络连接失败，请检查网络设置" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + "|" + c.password);
        login->accountField()->setText(c.address);
        login->passwordField()->setText(c.password);
        setNetwork(c.online);
        ASSERT_TRUE(ui::drive::tap(*login->loginButton()));
        settle();
        EXPECT_EQ(alertTitle(), "");
        EXPECT_EQ(alertMessage(), c.message);
        // The alert has to go before the next case: the first three share one message, so one left
        // standing could make a later case pass without its own alert.
        EXPECT_TRUE(dismissAlert());
        EXPECT_EQ(boxText(), "");
    }
    // Counted over all six cases: no check was started, so neither outcome was posted and no
    // account was stored.
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess) + postCount(mailntf::kLoadAccountFail), 0u);
    EXPECT_TRUE(engine()->getMailAccountArray().empty());
}

TEST_F(AccountScreensTest, AFailedCheckShowsLoginFailedWithTheHintAndKeepsTheFields)
{
    // The order matters: choose the server, install the factory made from it, and then open the
    // screen that will use it.
    server = Server::Down;
    JTMailClientFactory::install(clients());
    openOnHome(std::make_shared<JTLoginMailVC>("", "", std::nullopt));
    auto login = top<JTLoginMailVC>();
    ASSERT_TRUE(login);
    type(*login->accountField(), " alice@orbalt.test");
    type(*login->passwordField(), " secret ");
    ASSERT_TRUE(ui::drive::tap(*login->loginButton()));
    // Looked at straight after the tap, without settling, because the box is up only while the
    // check is running.
    EXPECT_EQ(boxText(), "登录邮箱...");
    // The box covers the key window, not only the screen.
    EXPECT_EQ(Alert::overlayView()->superview().get(), window_.get());
    EXPECT_EQ(login->checkingUserName(), "alice@orbalt.test");
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountFail));
    EXPECT_EQ(boxText(), "");
    EXPECT_EQ(alertTitle(), "登录失败");
    EXPECT_EQ(alertMessage(), kHint);
    ASSERT_TRUE(dismissAlert());
    EXPECT_EQ(login->accountField()->text(), " alice@orbalt.test");
    EXPECT_EQ(login->passwordField()->text(), " secret ");
    EXPECT_TRUE(engine()->getMailAccountArray().empty());
    // Compares the object, not just its type: the user is still on the same login screen and can
    // correct the entry.
    EXPECT_EQ(top<JTLoginMailVC>(), login);
}

// A desktop user signs in with Return in the password field: the same check as 登录, and
// nothing while an alert takes the keys.
TEST_F(AccountScreensTest, ReturnInThePasswordFieldChecksAsTheButtonDoes)
{
    server = Server::Down;
    JTMailClientFactory::install(clients());
    openOnHome(std::make_shared<JTLoginMailVC>("", "", std::nullopt));
    auto login = top<JTLoginMailVC>();
    ASSERT_TRUE(login);
    type(*login->accountField(), "alice@orbalt.test");
    type(*login->passwordField(), "secret");
    ASSERT_TRUE(window_->pressReturnKey());
    EXPECT_EQ(boxText(), "登录邮箱...");
    EXPECT_EQ(login->checkingUserName(), "alice@orbalt.test");
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountFail));
    EXPECT_EQ(alertTitle(), "登录失败");
    (void)window_->pressReturnKey();
    EXPECT_EQ(boxText(), "") << "the alert is up: no second check";
    // The name is set while a check runs and is empty once it has been answered, so an empty name
    // here means the second Return started nothing.
    EXPECT_EQ(login->checkingUserName(), "");
    ASSERT_TRUE(dismissAlert());
    EXPECT_EQ(login->passwordField()->text(), "secret");
}

TEST_F(AccountScreensTest, AnotherAccountsFailureIsNotTheLoginsToAnswer)
{
    // With Waiting, alice's check gets no answer during the test, so the login is still busy when
    // the other account's failure arrives.
    server = Server::Waiting;
    JTMailClientFactory::install(clients());
    openOnHome(std::make_shared<JTLoginMailVC>("", "", std::nullopt));
    auto login = top<JTLoginMailVC>();
    login->accountField()->setText("alice@orbalt.test");
    login->passwordField()->setText("pw");
    ASSERT_TRUE(ui::drive::tap(*login->loginButton()));
    settle();
    foundation::NotificationCenter::defaultCenter().post(mailntf::kLoadAccountFail,
        foundation::Value("carol@orbalt.test"),
        { { mailntf::kUserInfoKey, boxed(mail::makeError(mail::ErrorCode::Authentication, "")) } });
    settle();
    EXPECT_EQ(boxText(), "登录邮箱...");
    EXPECT_EQ(alertTitle(), "");
    EXPECT_EQ(login->checkingUserName(), "alice@orbalt.test");
}

TEST_F(AccountScreensTest, ASuccessfulLoginIsTakenOverByTheHome)
{
    openOnHome(std::make_shared<JTAddMailAccountVC>());
    auto providers = top<JTAddMailAccountVC>();
    tapRow(*providers->tableView(), 0, 2);
    auto login = top<JTLoginMailVC>();
    ASSERT_TRUE(login);
    type(*login->accountField(), "zhangwei");
    type(*login->passwordField(), "pw");
    ASSERT_TRUE(ui::drive::tap(*login->loginButton()));
    // Waits for the folder list to fail, not just for the account to be accepted, because the
    // home's part comes after the login's and its results are what is checked next.
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
    clock_->runFor(1);
    settle();
    auto home = std::dynamic_pointer_cast<JTMailMainVC>(nav->viewControllers().front());
    // The typed "zhangwei" and the row's suffix "@qq.com" make up the full name, which the home
    // shows and the account list stores.
    EXPECT_EQ(home->currentUserName(), "zhangwei@qq.com");
    EXPECT_EQ(home->title(), "zhangwei@qq.com");
    EXPECT_EQ(boxText(), "");
    EXPECT_EQ(alertTitle(), "") << "the login answers only failed checks";
    auto stored = engine()->getMailAccountArray();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->userName, "zhangwei@qq.com");
    // The host names were not typed; they come with the provider row chosen at the start.
    EXPECT_EQ(stored[0]->imapHostName, "imap.qq.com");
    EXPECT_EQ(stored[0]->smtpHostName, "smtp.qq.com");
    EXPECT_EQ(stored[0]->password, "pw");
    EXPECT_TRUE(stored[0]->isCurrentAccout);
    // A new account has no cache and its server list failed here: the home pops back only
    // with a folder list (the Dovecot scenario shows it).
    EXPECT_EQ(top<JTLoginMailVC>(), login);
}

// Settings ----------------------------------------------------------------------------------

class SettingsScreenTest : public AccountScreensTest {
protected:
    // A cache with the fixture's folders for `address`, as an earlier run leaves it.
    static void writeCachedFolders(const std::string& address)
    {
        // The account list is loaded to learn its directory, so the cache is written where the
        // list for this user and corp lives.
        auto list = JTMailAccountList::load(kUserID, kCorp);
        ASSERT_TRUE(list);
        auto store = JTMailCore2Database::open(list->directory(), address);
        ASSERT_TRUE(store);
        store->updateLocalFolders(mailfixture::folders());
    }
    void openSettings()
    {
        // The home below opens the stored current account by itself. Tests that count
        // notifications wait for that to end and clear posted_ before they act.
        openOnHome(std::make_shared<JTMailSettingVC>());
        settings = top<JTMailSettingVC>();
        ASSERT_TRUE(settings);
    }
    // Each account row as "address" or "address ✓".
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        auto table = settings->tableView();
        // Laid out first so the cells reflect the latest change, such as a row that was just
        // deleted.
        table->layoutIfNeeded();
        for (long r = 0; r < table->numberOfRowsInSection(0); ++r) {
            // A missing or different cell makes the result a lone "?", which fails the caller's
            // comparison visibly; ASSERT macros cannot be used in a function that returns a value.
            auto cell = std::dynamic_pointer_cast<JTMailSettingTableViewCell>(
                table->cellForRowAtIndexPath({ 0, r }));
            if (!cell)
                return { "?" };
            out.push_back(cell->titleLabel()->text() + (cell->isMarked() ? " ✓" : ""));
        }
        return out;
    }
    // Set by openSettings and read by rows(); a test that pushes a second settings screen has to
    // point it at the new one.
    std::shared_ptr<JTMailSettingVC> settings;
};

TEST_F(SettingsScreenTest, ListsTheAccountsWithTheCurrentOneMarkedAndAnAddRow)
{
    // The last argument marks the current account, so bob, stored with true, is the one expected
    // to carry the mark.
    storeAccount("alice@orbalt.test", "pw", false);
    storeAccount("bob@orbalt.test", "pw", true);
    openSettings();
    EXPECT_EQ(settings->title(), "邮箱设置");
    EXPECT_EQ(rows(), (std::vector<std::string> { "alice@orbalt.test", "bob@orbalt.test ✓" }));
    auto table = settings->tableView();
    auto add = std::dynamic_pointer_cast<JTMailSettingTableViewCell>(
        table->cellForRowAtIndexPath({ 1, 0 }));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->titleLabel()->text(), "添加账号");
    EXPECT_FALSE(add->isMarked());
    // Only account rows can be deleted; the add row in section 1 must refuse editing.
    EXPECT_TRUE(settings->canEditRow(*table, { 0, 0 }));
    EXPECT_FALSE(settings->canEditRow(*table, { 1, 0 }));
    EXPECT_EQ(settings->titleForDeleteConfirmationButton(*table, { 0, 0 }), "删除账号");
    tapRow(*table, 1, 0);
    EXPECT_TRUE(top<JTAddMailAccountVC>());
}

// The order of steps is the point: a tap on the current account, a switch refused offline, then
// the same switch online. The cached folders for alice are needed because the server's list fails
// here and the home pops back only when it has a folder list.
TEST_F(SettingsScreenTest, TappingTheCurrentAccountDoesNothingAnotherSwitches)
{
    storeAccount("alice@orbalt.test", "pw", false);
    writeCachedFolders("alice@orbalt.test");
    storeAccount("bob@orbalt.test", "pw", true);
    openSettings();
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));  // the home opened bob
    // Drops what bob's opening posted, so the zero expected below counts just the tap on his row.
    posted_.clear();
    tapRow(*settings->tableView(), 0, 1);
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess) + postCount(mailntf::kLoadAccountFail), 0u);
    EXPECT_EQ(settings->switchingUserName(), "");

    setNetwork(false);
    tapRow(*settings->tableView(), 0, 0);
    EXPECT_EQ(alertMessage(), "网络连接失败，请检查网络设置");
    ASSERT_TRUE(dismissAlert());
    setNetwork(true);

    // Tapped directly and not through tapRow, which would run the clock and settle, and could let
    // the busy box pass unseen.
    auto rowCell = settings->tableView()->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(ui::drive::tap(*rowCell));
    EXPECT_EQ(boxText(), "正在切换账号...");
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
    clock_->runFor(1);
    settle();
    // The home follows the switch and pops back to itself.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    auto home = std::dynamic_pointer_cast<JTMailMainVC>(nav->viewControllers().front());
    EXPECT_EQ(home->currentUserName(), "alice@orbalt.test");
    EXPECT_EQ(boxText(), "");
}

// Switching to an account whose password the keychain no longer holds asks for it on its
// password screen; typed there, the switch goes through and the home follows.
TEST_F(SettingsScreenTest, SwitchingToAnAccountWithoutItsPasswordAsksForIt)
{
    // The empty password stands for a keychain entry that is gone; the account itself is still
    // listed.
    storeAccount("alice@orbalt.test", "", false);
    writeCachedFolders("alice@orbalt.test");
    storeAccount("bob@orbalt.test", "pw", true);
    openSettings();
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));  // the home opened bob
    posted_.clear();
    tapRow(*settings->tableView(), 0, 0);
    clock_->runFor(1);
    settle();
    // Neither outcome was posted, so no check was tried with an empty password; the user was sent
    // to the password screen instead.
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess) + postCount(mailntf::kLoadAccountFail), 0u);
    EXPECT_EQ(boxText(), "");
    auto screen = top<JTLoginMailVC>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->accountField()->text(), "alice@orbalt.test");
    ASSERT_TRUE(ui::drive::tap(*screen->passwordField()));
    ASSERT_TRUE(ui::drive::typeText(*window_, "alice-pw"));
    ASSERT_TRUE(ui::drive::tap(*screen->loginButton()));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
    clock_->runFor(1);
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    auto home = std::dynamic_pointer_cast<JTMailMainVC>(nav->viewControllers().front());
    ASSERT_TRUE(home);
    EXPECT_EQ(home->currentUserName(), "alice@orbalt.test");
    // The password typed there is kept, so the next switch to alice has no need to ask again.
    EXPECT_FALSE(engine()->needsPassword("alice@orbalt.test"));
}

// The three deletions run on one list in turn, each starting from what the last one left: three
// accounts, then alice and bob, then alice alone.
TEST_F(SettingsScreenTest, DeletingAccountsNonCurrentCurrentAndLast)
{
    storeAccount("alice@orbalt.test", "pw", false);
    storeAccount("bob@orbalt.test", "pw", true);
    storeAccount("carol@orbalt.test", "pw", false);
    openSettings();
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
    auto table = settings->tableView();
    // Cleared once, before the first deletion, so the counts below run over all three.
    posted_.clear();

    // carol, not current: only her row goes.
    settings->commitEditingStyle(*table, ui::TableViewCellEditingStyle::Delete, { 0, 2 });
    settle();
    EXPECT_EQ(rows(), (std::vector<std::string> { "alice@orbalt.test", "bob@orbalt.test ✓" }));
    EXPECT_EQ(engine()->getUserNameArray(),
        (std::vector<std::string> { "alice@orbalt.test", "bob@orbalt.test" }));
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess), 0u);

    // bob, current: the first remaining (alice) is opened.
    settings->commitEditingStyle(*table, ui::TableViewCellEditingStyle::Delete, { 0, 1 });
    EXPECT_EQ(boxText(), "正在切换账号...");
    // Checked before settling: deleting the current account starts a switch at once, and the name
    // under check is already the first one left.
    EXPECT_EQ(settings->switchingUserName(), "alice@orbalt.test");
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess));
    EXPECT_EQ(lastPost(mailntf::kLoadAccountSuccess)->object.string(), "alice@orbalt.test");
    EXPECT_EQ(engine()->getUserNameArray(), std::vector<std::string> { "alice@orbalt.test" });
    clock_->runFor(1);
    settle();

    // alice, the last: the home resets.
    nav->pushViewController(std::make_shared<JTMailSettingVC>(), false);
    // The helper field moves to the new screen, and the deletion below takes its table from there;
    // `table` still belongs to the earlier screen.
    settings = top<JTMailSettingVC>();
    settle();
    settings->commitEditingStyle(
        *settings->tableView(), ui::TableViewCellEditingStyle::Delete, { 0, 0 });
    clock_->runFor(1);
    settle();
    // Exactly one logout over three deletions: removing an account while others remain does not
    // count as logging out.
    EXPECT_EQ(postCount(mailntf::kLogoutAccountSuccess), 1u);
    EXPECT_TRUE(engine()->getUserNameArray().empty());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    auto home = std::dynamic_pointer_cast<JTMailMainVC>(nav->viewControllers().front());
    // With no account left the home falls back to its add button and plain title in place of an
    // address.
    EXPECT_TRUE(ui::drive::isShown(*home->addAccountButton()));
    EXPECT_EQ(home->title(), "邮箱");
}

// The screen is opened while checks still succeed, so bob is current and marked; only then are the
// clients changed, so that the failure hits the switch and not the opening.
TEST_F(SettingsScreenTest, AFailedSwitchKeepsTheAccountListedAndTheMarkWhereItWas)
{
    storeAccount("alice@orbalt.test", "pw", false);
    storeAccount("bob@orbalt.test", "pw", true);
    openSettings();
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
    // The next checks fail as a refused password would.
    JTMailClientFactory::install(mailfixture::clientFactory(Server::Down));
    // Letting go of the shared manager keeps the switch from running on one made with the earlier
    // clients.
    JTMailCore2Manager::releaseShareInstance();
    settle();
    posted_.clear();
    tapRow(*settings->tableView(), 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountFail));
    // The mark moves on success alone. A failed switch also leaves alice in the list, so she can
    // be tried again.
    EXPECT_EQ(rows(), (std::vector<std::string> { "alice@orbalt.test", "bob@orbalt.test ✓" }));
    // A connection error: the box goes, no pop-up.
    EXPECT_EQ(boxText(), "");
    EXPECT_EQ(top<JTMailSettingVC>(), settings);
}

}  // namespace
}  // namespace mailuitest
