// What the user keeps on this machine, from launch, against Dovecot behind the fault proxy and
// the desktop's keyring (the throw-away GNOME keyring of tests/support/with-keyring.sh, its
// unlock prompts answered by the stand-in prompter): 张伟 signs in, adds bob's mailbox on the
// 邮箱 tab and saves a draft while the proxy swallows the APPEND, so that the draft is kept on
// this machine only. Then:
//  - 更多 → 注销登录 and 邮箱设置 → 删除账号 store it once more and, while the server still
//    does not take it, ask before it goes ("取消" stays); with the server back no question
//    comes, the draft reaches Dovecot and the sign-out or removal goes on as ever;
//  - a sign-out nobody asked for (the server refuses the token it was shown) keeps the draft
//    for the next sign-in, which finds it in 草稿箱 once the mailbox is added again;
//  - a keyring locked at the next start whose unlock prompt is dismissed is no sign-out: the
//    login screen shows, nothing is sent without the token and nothing of the user's is removed,
//    so that signing in again (and unlocking at the prompt that brings), or starting again once
//    the keyring is unlocked by other means, finds his secrets, mailbox and draft as they were.
#include "app/UI/Mail_Nav/JTMailBodyView.h"
#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/JTMailSettingVC.h"
#include "app/UI/Mail_Nav/JTMessageEditVC.h"
#include "app/UI/Mail_Nav/MailKeptLeaving.h"
#include "app/UI/Mail_Nav/MailWriteFailureAlert.h"
#include "app/UI/Mail_Nav/engine/JTMailAccountList.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"
#include "app/shell/MoreViewController.h"
#include "tests/app/shell/MailDovecotRoadTestSupport.h"
#include "tests/support/KeyringControl.h"
#include "tests/support/KeyringPrompter.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/internal/KeychainFiles.h"
#include "platform/mail/MessageHeader.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace shelltest {
namespace {

namespace fs = std::filesystem;
using testsupport::DovecotServer;
using Row = mailcompose::RecipientRow;

constexpr const char* kSubject = "agenda for Monday";

class KeptMailKeyringDovecotTest : public MailDovecotRoadTest {
protected:
    void SetUp() override
    {
        // with-keyring.sh sets it; without it there is no keyring to look into.
        if (!std::getenv("ORBALT_TEST_KEYRING_PASSWORD"))
            GTEST_SKIP() << "needs a Secret Service: run it through tests/support/with-keyring.sh "
                            "(ctest does)";
        MailDovecotRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        foundation::Keychain::setSecretServiceAllowed(true);
        foundation::Keychain::resetShared();
        // The real More page, whose 注销登录 the user taps.
        setMainTabRootMaker(kMoreTab, nullptr);
        foundation::setLogSink(
            [this](foundation::LogLevel, std::string_view tag, std::string_view message) {
                std::lock_guard lock(logMutex_);
                logs_.push_back(std::string(tag) + ": " + std::string(message));
            });
        (void)dovecot_->deleteFolder("bob", "Drafts");
        ASSERT_TRUE(dovecot_->createFolder("bob", "Drafts"));
        proxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", dovecot_->imapsPort());
        ASSERT_TRUE(proxy_->start());
        // The app's IMAP sessions reach Dovecot through the proxy.
        MailServiceSettings::current().imapHost
            = MailHostOverride { "127.0.0.1", proxy_->port(), mail::ConnectionKind::Tls };
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        MailDovecotRoadTest::TearDown();
        foundation::setLogSink(nullptr);
        proxy_.reset();
    }

    [[nodiscard]] static std::string bob() { return DovecotServer::address("bob"); }
    [[nodiscard]] std::vector<std::uint32_t> serverDrafts()
    {
        return dovecot_->uids("bob", "Drafts").value_or(std::vector<std::uint32_t> {});
    }
    [[nodiscard]] bool logsHold(std::string_view text)
    {
        std::lock_guard lock(logMutex_);
        for (const std::string& line : logs_) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    [[nodiscard]] static std::shared_ptr<ui::AlertView> alertWithMessage(const std::string& text)
    {
        auto alert = ui::AlertView::current();
        return alert && alert->message() == text ? alert : nullptr;
    }
    // Moves the clock a second at a time (the mail layer's time-outs start when its thread
    // sends a command) until `done`; false after 180 s on the clock.
    bool clockUntil(const std::function<bool()>& done)
    {
        for (int second = 0; second < 180 && !done(); ++second) {
            clock->runFor(1);
            foundation::RunLoop::main().runUntil([&] { return done(); }, 0.05);
        }
        return done();
    }

    // The launch, the sign-in, bob's mailbox on the 邮箱 tab and the mail home with its folders.
    void signInWithMailbox()
    {
        ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_));
        auto tabs = shownTabBar();
        ASSERT_TRUE(tabs);
        home_ = openMailTab(*tabs);
        ASSERT_TRUE(home_);
        ASSERT_TRUE(addMailbox(*home_, "bob"));
        ASSERT_TRUE(settle([&] {
            return nav_->viewControllers().size() == 1 && !Alert::isAlertViewShowing()
                && !home_->folders().empty();
        }));
    }
    // A new mail saved as a draft while the proxy swallows everything: past the time-out it is
    // told kept on this device, and the user answers "稍后". The proxy stays a black hole.
    void keepADraft()
    {
        auto write = home_->rightBarButton();
        ASSERT_TRUE(write);
        ASSERT_TRUE(ui::drive::tap(*write));
        pause();
        auto composer = top<JTMessageEditVC>();
        ASSERT_TRUE(composer);
        ASSERT_TRUE(ui::drive::tap(*composer->textField(Row::To)));
        ASSERT_TRUE(ui::drive::typeText(*window, DovecotServer::address("alice")));
        ASSERT_TRUE(window->pressReturnKey());
        ASSERT_TRUE(ui::drive::tap(*composer->titleTextField()));
        ASSERT_TRUE(ui::drive::typeText(*window, kSubject));
        composer->bodyView()->insertText("Budget first, then hiring.");
        window->makeFirstResponder(nullptr);
        proxy_->setMode(faultproxy::Mode::BlackHole);
        ASSERT_TRUE(ui::drive::tap(*composer->leftBarButton()));
        pause(0.5);
        ASSERT_TRUE(ui::drive::tapButton(*window, "保存草稿"));
        pause();
        ASSERT_TRUE(clockUntil(
            [] { return static_cast<bool>(alertWithMessage(mailwrites::kDraftKeptMessage)); }));
        ASSERT_TRUE(ui::drive::tapButton(*window, mailwrites::kLater));
        pause();
        ASSERT_FALSE(ui::AlertView::current());
        auto engine = JTMailCore2Manager::shareDefaultInstance();
        ASSERT_TRUE(engine);
        ASSERT_EQ(engine->keptMessages(bob()).size(), 1u);
        mailCacheDir_ = engine->mailCacheDir();
        EXPECT_TRUE(serverDrafts().empty());
    }
    // 更多 chosen on the tab bar and its 注销登录 row tapped, as a user does.
    void tapSignOut()
    {
        auto tabs = shownTabBar();
        ASSERT_TRUE(tabs);
        tapTab(*tabs, kMoreTab);
        pause(0.5);
        auto nav
            = std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController());
        ASSERT_TRUE(nav);
        auto more = std::dynamic_pointer_cast<MoreViewController>(nav->topViewController());
        ASSERT_TRUE(more);
        auto table = more->itemsForMoreToTableView();
        table->setContentOffset({ 0, 400 });
        window->layoutIfNeeded();
        auto row = table->cellForRowAtIndexPath({ 3, 0 });
        ASSERT_TRUE(row);
        ASSERT_TRUE(ui::drive::tap(*row));
        foundation::RunLoop::main().drain();
    }
    [[nodiscard]] static std::string boxText()
    {
        auto label = Alert::labelView();
        return label && Alert::isAlertViewShowing() ? ui::drive::textOf(*label) : std::string();
    }
    // With the server answering: the main loop runs, the clock stands still (no time-out of the
    // app's can fire on a slow machine), until the kept draft is stored and `done`; whether a
    // question came meanwhile in `asked`.
    bool storedWithoutAQuestion(const std::function<bool()>& done, bool& asked)
    {
        return settle([&] {
            asked = asked || ui::AlertView::current();
            auto engine = JTMailCore2Manager::shareDefaultInstance();
            return engine && engine->keptMessages(bob()).empty() && done();
        });
    }
    // The question after the second try failed, with its text; null when none came.
    std::shared_ptr<ui::AlertView> questionAfterTheTry(mailwrites::Leaving what)
    {
        EXPECT_EQ(boxText(), mailwrites::kStoringKept);
        const std::string text = mailwrites::keptLeftQuestion(what, { 1, 0 });
        if (!clockUntil([&] { return static_cast<bool>(alertWithMessage(text)); }))
            return nullptr;
        auto question = ui::AlertView::current();
        EXPECT_EQ(boxText(), "");
        EXPECT_EQ(question->buttonTitleAtIndex(0), "取消");
        EXPECT_EQ(question->buttonTitleAtIndex(1), mailwrites::leaveButton(what));
        return question;
    }
    // The kept drafts the account's cache holds on disk, as its next check opens it.
    [[nodiscard]] std::size_t draftsKeptOnDisk() const
    {
        if (!fs::exists(fs::path(mailCacheDir_) / JTMailCore2Database::accountFolderName(bob())))
            return 0;
        auto store = JTMailCore2Database::open(mailCacheDir_, bob());
        return store ? store->keptIDs().size() : 0;
    }
    // The secrets of `service` a keychain opened now finds, as the next start would.
    static std::vector<std::string> secretsAtNextStart(const char* service)
    {
        foundation::Keychain::shared()->waitUntilIdle();
        auto nextStart = foundation::Keychain::inSecretService(
            foundation::Keychain::sharedPath(), foundation::AppHome::home());
        if (nextStart->store() != foundation::Keychain::Store::SecretService)
            return { "<no keyring>" };
        return nextStart->accounts(service);
    }
    // The app ends as the user quits it: its keychain has run its queue.
    void quitTheApp()
    {
        window->setRootViewController(nullptr);
        app_.reset();
        JTMailCore2Manager::releaseShareInstance();
        home_.reset();
        nav_.reset();
        foundation::RunLoop::main().drain();
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        foundation::Keychain::shared()->waitUntilIdle();
        foundation::Keychain::resetShared();
    }
    // The login screen shown, filled and sent as a user does.
    void signInAtTheLoginScreen()
    {
        auto nav
            = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
        ASSERT_TRUE(nav);
        auto login = std::dynamic_pointer_cast<JTLoginVC>(nav->topViewController());
        ASSERT_TRUE(login);
        clock->runFor(0.5);
        window->layoutIfNeeded();
        while (auto bubble = login->guideBubbleView())
            bubble->removeFromSuperview();
        ASSERT_TRUE(ui::drive::tap(*login->phoneTextField()));
        window->typeText(kZhangPhone);
        ASSERT_TRUE(ui::drive::tap(*login->pswTextField()));
        window->typeText(kZhangPassword);
        ASSERT_TRUE(ui::drive::tap(*login->loginbutton()));
    }
    // 草稿箱 opened from the mail home; its list, null when it did not show.
    std::shared_ptr<JTMailListVC> openDrafts()
    {
        const std::vector<std::string> names = home_->folderNames();
        auto drafts = std::find(names.begin(), names.end(), "草稿箱");
        if (drafts == names.end())
            return nullptr;
        auto table = home_->folderTable();
        table->layoutIfNeeded();
        auto row = table->cellForRowAtIndexPath({ 0, static_cast<long>(drafts - names.begin()) });
        if (!row || !ui::drive::tap(*row))
            return nullptr;
        pause();
        return top<JTMailListVC>();
    }

    std::unique_ptr<faultproxy::FaultProxy> proxy_;
    std::shared_ptr<JTMailMainVC> home_;
    std::string mailCacheDir_;
    std::mutex logMutex_;
    std::vector<std::string> logs_;
};

// 注销登录 with a draft the server did not take: tried once more and asked about while the server
// still holds it ("取消" keeps everything); with the server back, stored and signed out without
// a question.
TEST_F(KeptMailKeyringDovecotTest, ASignOutStoresTheKeptDraftOrAsksBeforeItGoes)
{
    ASSERT_NO_FATAL_FAILURE(signInWithMailbox());
    ASSERT_NO_FATAL_FAILURE(keepADraft());

    ASSERT_NO_FATAL_FAILURE(tapSignOut());
    auto question = questionAfterTheTry(mailwrites::Leaving::SignOut);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->message(), "有1封草稿未能存入服务器，注销登录后将被删除。");
    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    pause();
    EXPECT_FALSE(ui::AlertView::current()) << "the failed try tells nothing more";
    EXPECT_EQ(app_->router()->route(), AppRouter::Route::Main);
    EXPECT_EQ(JTMailCore2Manager::shareDefaultInstance()->keptMessages(bob()).size(), 1u);
    EXPECT_EQ(secretsAtNextStart("orbalt.platform").size(), 3u);

    proxy_->setMode(faultproxy::Mode::Pass);
    ASSERT_NO_FATAL_FAILURE(tapSignOut());
    bool asked = false;
    ASSERT_TRUE(storedWithoutAQuestion([] { return toast() == "正在退出"; }, asked));
    // Then the toast's time on the clock, and the sign-out.
    ASSERT_TRUE(clockUntil([&] {
        asked = asked || ui::AlertView::current();
        return app_->router()->route() == AppRouter::Route::SignedOut;
    }));
    EXPECT_FALSE(asked);
    ASSERT_EQ(serverDrafts().size(), 1u);
    auto data = dovecot_->messageData("bob", "Drafts", serverDrafts()[0]);
    ASSERT_TRUE(data);
    EXPECT_EQ(mail::MessageHeader::parse(*data).subject, kSubject);
    EXPECT_EQ(draftsKeptOnDisk(), 0u);
    EXPECT_EQ(secretsAtNextStart("orbalt.platform"), std::vector<std::string> {});
    EXPECT_EQ(secretsAtNextStart("orbalt.mail"), std::vector<std::string> {});
}

// The question answered with 注销登录: the draft goes with the rest of the sign-in.
TEST_F(KeptMailKeyringDovecotTest, TheQuestionsSignOutGivesTheDraftUp)
{
    ASSERT_NO_FATAL_FAILURE(signInWithMailbox());
    ASSERT_NO_FATAL_FAILURE(keepADraft());

    ASSERT_NO_FATAL_FAILURE(tapSignOut());
    ASSERT_TRUE(questionAfterTheTry(mailwrites::Leaving::SignOut));
    ASSERT_TRUE(ui::drive::tapButton(*window, "注销登录"));
    EXPECT_EQ(toast(), "正在退出");
    ASSERT_TRUE(clockUntil([&] { return app_->router()->route() == AppRouter::Route::SignedOut; }));
    EXPECT_EQ(draftsKeptOnDisk(), 0u);
    EXPECT_FALSE(
        fs::exists(fs::path(mailCacheDir_) / JTMailCore2Database::accountFolderName(bob())));
    EXPECT_TRUE(serverDrafts().empty());
    EXPECT_EQ(secretsAtNextStart("orbalt.platform"), std::vector<std::string> {});
}

// 邮箱设置 → swipe → 删除账号 with a draft the server did not take: asked about while the server
// holds it ("取消" keeps the account and the draft); with the server back, stored and removed.
TEST_F(KeptMailKeyringDovecotTest, RemovingTheAccountStoresTheKeptDraftOrAsksBeforeItGoes)
{
    ASSERT_NO_FATAL_FAILURE(signInWithMailbox());
    ASSERT_NO_FATAL_FAILURE(keepADraft());
    ASSERT_TRUE(ui::drive::tap(*home_->leftBarButton()));
    pause();
    auto settings = top<JTMailSettingVC>();
    ASSERT_TRUE(settings);
    auto swipeDelete = [&] {
        auto table = settings->tableView();
        ASSERT_TRUE(table->openSwipeActions({ 0, 0 }));
        window->layoutIfNeeded();
        ASSERT_TRUE(ui::drive::tapButton(*table, "删除账号"));
        foundation::RunLoop::main().drain();
    };

    ASSERT_NO_FATAL_FAILURE(swipeDelete());
    auto question = questionAfterTheTry(mailwrites::Leaving::RemoveAccount);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->message(), "有1封草稿未能存入服务器，删除账号后将被删除。");
    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    pause();
    ASSERT_EQ(settings->accounts().size(), 1u);
    EXPECT_EQ(settings->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(JTMailCore2Manager::shareDefaultInstance()->keptMessages(bob()).size(), 1u);
    EXPECT_EQ(secretsAtNextStart("orbalt.mail").size(), 1u);

    proxy_->setMode(faultproxy::Mode::Pass);
    ASSERT_NO_FATAL_FAILURE(swipeDelete());
    bool asked = false;
    ASSERT_TRUE(storedWithoutAQuestion(
        [] { return JTMailCore2Manager::shareDefaultInstance()->getMailAccountArray().empty(); },
        asked));
    pause();
    EXPECT_FALSE(asked);
    EXPECT_EQ(serverDrafts().size(), 1u);
    EXPECT_EQ(draftsKeptOnDisk(), 0u);
    EXPECT_EQ(secretsAtNextStart("orbalt.mail"), std::vector<std::string> {});
    EXPECT_EQ(app_->router()->route(), AppRouter::Route::Main);
}

// The server refuses the token it was shown (both tokens ran out): a sign-out nobody asked for.
// The draft stays for 张伟's next sign-in: his mailbox added again, 草稿箱 lists it.
TEST_F(KeptMailKeyringDovecotTest, ARefusedTokenKeepsTheDraftForTheNextSignIn)
{
    ASSERT_NO_FATAL_FAILURE(signInWithMailbox());
    ASSERT_NO_FATAL_FAILURE(keepADraft());
    proxy_->setMode(faultproxy::Mode::Pass);

    server_->advanceClock(31LL * 24 * 3600 * 1000);
    JTPlatformManager::getUserInfoOnline([] {}, [](const JTError&) {});
    ASSERT_TRUE(clockUntil([&] { return app_->router()->route() == AppRouter::Route::SignedOut; }));
    EXPECT_EQ(draftsKeptOnDisk(), 1u);
    EXPECT_EQ(secretsAtNextStart("orbalt.platform"), std::vector<std::string> {});
    EXPECT_EQ(secretsAtNextStart("orbalt.mail"), std::vector<std::string> {});

    ASSERT_NO_FATAL_FAILURE(signInAtTheLoginScreen());
    ASSERT_NO_FATAL_FAILURE(passTheTransition(*app_));
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    home_ = openMailTab(*tabs);
    ASSERT_TRUE(home_);
    EXPECT_TRUE(home_->currentUserName().empty()) << "the sign-out removed the mailbox";
    ASSERT_TRUE(addMailbox(*home_, "bob"));
    ASSERT_TRUE(settle([&] {
        return nav_->viewControllers().size() == 1 && !Alert::isAlertViewShowing()
            && !home_->folders().empty();
    }));
    auto list = openDrafts();
    ASSERT_TRUE(list);
    ASSERT_TRUE(settle([&] { return list->keptRows().size() == 1; }));
    EXPECT_EQ(list->keptRows()[0].message.header.subject, kSubject);
    EXPECT_TRUE(serverDrafts().empty());
}

// The keyring locked at the next start and its unlock prompt dismissed: the secrets are unknown,
// not gone. The login screen shows without a request sent and without a sign-out; everything
// stays (the keyring's items, the mailbox, the kept draft). 张伟 signs in again and unlocks the
// keyring at the prompt his sign-in brings: his mailbox opens with its stored password, and
// 草稿箱 lists the draft.
TEST_F(KeptMailKeyringDovecotTest, ADismissedUnlockAtLaunchRemovesNothingAndSigningInAgainFindsAll)
{
    if (!testsupport::runsOnItsOwnKeyring()) {
        testsupport::runOnItsOwnKeyring();
        return;
    }
    testsupport::KeyringPrompter prompter;
    ASSERT_TRUE(prompter.isServing()) << prompter.why();
    ASSERT_NO_FATAL_FAILURE(signInWithMailbox());
    ASSERT_NO_FATAL_FAILURE(keepADraft());
    proxy_->setMode(faultproxy::Mode::Pass);
    const testsupport::KeyringItems before
        = testsupport::keyringItemsOf(foundation::AppHome::home());
    ASSERT_EQ(before.size(), 4u) << "tokens, saved password, mail password";
    ASSERT_NO_FATAL_FAILURE(quitTheApp());
    std::string why;
    ASSERT_TRUE(testsupport::lockKeyring(&why)) << why;

    server_->clearRecordedRequests();
    app_ = AppDelegate::create({});
    ASSERT_TRUE(app_->didFinishLaunching(window));
    ASSERT_TRUE(prompter.waitForPrompt());
    prompter.dismiss();
    ASSERT_TRUE(settle([&] { return app_->router()->route() == AppRouter::Route::SignedOut; }));
    ASSERT_TRUE(settleNetwork());
    clock->runFor(5);
    EXPECT_EQ(app_->router()->route(), AppRouter::Route::SignedOut);
    EXPECT_TRUE(server_->recordedRequests().empty()) << "nothing went without the token";
    EXPECT_FALSE(logsHold("launch chain refused"));
    EXPECT_FALSE(logsHold(kJTTokenExpiredText));
    foundation::Keychain::shared()->waitUntilIdle();
    const auto list = foundation::internal::removalsFile(foundation::Keychain::sharedPath());
    EXPECT_FALSE(fs::exists(list));
    const testsupport::KeyringItems locked
        = testsupport::keyringItemsOf(foundation::AppHome::home());
    EXPECT_EQ(locked.size(), before.size());
    for (const auto& [key, secret] : locked)
        EXPECT_EQ(secret, "<locked>") << key;
    auto accounts = JTMailAccountList::load("10001", "1001");
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->userNames(), std::vector<std::string> { bob() });
    EXPECT_EQ(draftsKeptOnDisk(), 1u);

    ASSERT_NO_FATAL_FAILURE(signInAtTheLoginScreen());
    ASSERT_NO_FATAL_FAILURE(passTheTransition(*app_));
    ASSERT_TRUE(prompter.waitForPrompt());
    prompter.typePassword();
    ASSERT_TRUE(settle([] { return foundation::Keychain::shared()->secretsKnown(); }));
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    home_ = openMailTab(*tabs);
    ASSERT_TRUE(home_);
    ASSERT_TRUE(settle([&] {
        return home_->currentUserName() == bob() && !Alert::isAlertViewShowing()
            && !home_->folders().empty();
    }));
    auto drafts = openDrafts();
    ASSERT_TRUE(drafts);
    ASSERT_TRUE(settle([&] { return drafts->keptRows().size() == 1; }));
    EXPECT_EQ(drafts->keptRows()[0].message.header.subject, kSubject);
    EXPECT_EQ(prompter.promptsShown(), 2);
    EXPECT_EQ(testsupport::keyringItemsOf(foundation::AppHome::home()).size(), before.size());
}

// The same dismissed prompt, then the user quits, unlocks the keyring by other means and starts
// the app: signed in as before, with the token of his last sign-in, and nothing was removed.
TEST_F(KeptMailKeyringDovecotTest, AfterADismissedUnlockTheNextStartWithTheKeyringOpenIsSignedIn)
{
    if (!testsupport::runsOnItsOwnKeyring()) {
        testsupport::runOnItsOwnKeyring();
        return;
    }
    testsupport::KeyringPrompter prompter;
    ASSERT_TRUE(prompter.isServing()) << prompter.why();
    ASSERT_NO_FATAL_FAILURE(signInWithMailbox());
    auto token = JTCredentialStore::accessToken();
    ASSERT_TRUE(token);
    const testsupport::KeyringItems before
        = testsupport::keyringItemsOf(foundation::AppHome::home());
    ASSERT_NO_FATAL_FAILURE(quitTheApp());
    std::string why;
    ASSERT_TRUE(testsupport::lockKeyring(&why)) << why;

    app_ = AppDelegate::create({});
    ASSERT_TRUE(app_->didFinishLaunching(window));
    ASSERT_TRUE(prompter.waitForPrompt());
    prompter.dismiss();
    ASSERT_TRUE(settle([&] { return app_->router()->route() == AppRouter::Route::SignedOut; }));
    ASSERT_NO_FATAL_FAILURE(quitTheApp());

    ASSERT_TRUE(testsupport::unlockKeyring(&why)) << why;
    app_ = AppDelegate::create({});
    ASSERT_TRUE(app_->didFinishLaunching(window));
    ASSERT_TRUE(settleNetwork());
    clock->runFor(JTTransitionalPageView::kCountdownSeconds + 0.5);
    ASSERT_TRUE(settle([&] { return app_->router()->route() == AppRouter::Route::Main; }));
    EXPECT_EQ(JTCredentialStore::accessToken(), token);
    EXPECT_EQ(prompter.promptsShown(), 1);
    EXPECT_FALSE(logsHold("removed every secret a sign-out had left in the keyring"));
    EXPECT_EQ(testsupport::keyringItemsOf(foundation::AppHome::home()), before);
    auto accounts = JTMailAccountList::load("10001", "1001");
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->userNames(), std::vector<std::string> { bob() });
}

}  // namespace
}  // namespace shelltest
