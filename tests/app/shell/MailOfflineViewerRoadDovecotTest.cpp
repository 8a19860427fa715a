// A mail read earlier opens from the cache while the server does not answer, from launch against
// Dovecot behind the fault proxy: 张伟 signs in, adds bob's mailbox on the 邮箱 tab and reads one
// of the two mails of the inbox (the other, 60 KB, has only its preview's text cached). The app
// ends and starts again with the proxy swallowing every byte: the cached folders and rows show, the
// mail read before opens at once with its body, and the other one shows its header with the spinner
// while the account's check waits, then "加载失败，请稍后重试" with 点击重试 once the check has
// timed out. With the server answering again, 点击重试 opens the account and the mail fills in, the
// screens under it kept.
#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "tests/app/shell/MailDovecotRoadTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/foundation/Base64.h"
#include "platform/ui/Drive.h"

#include <algorithm>
#include <string>
#include <utility>

namespace shelltest {
namespace {

using testsupport::DovecotServer;

constexpr const char* kReadSubject = "周会纪要";
constexpr const char* kReadMarker = "read-before-the-restart";
constexpr const char* kUnreadSubject = "差旅报销";
constexpr const char* kUnreadMarker = "fetched-once-the-server-answers";

// An HTML mail carrying `marker`, padded to `bytes` or so.
std::string mailWith(
    const std::string& subject, const std::string& marker, int n, std::size_t bytes)
{
    std::string body = "<p>" + marker + "</p>\r\n";
    while (body.size() < bytes)
        body += "<p>filler filler filler filler filler filler filler filler filler</p>\r\n";
    return "From: Alice <alice@orbalt.test>\r\nTo: bob@orbalt.test\r\nSubject: =?UTF-8?B?"
        + foundation::Base64::encode(std::string_view(subject)) + "?=\r\nDate: Thu, 31 Dec 2026 1"
        + std::to_string(n) + ":05:00 +0000\r\nMessage-ID: <offline" + std::to_string(n)
        + "@orbalt.test>\r\nMIME-Version: 1.0\r\n"
          "Content-Type: text/html; charset=utf-8\r\n\r\n"
        + body;
}

class MailOfflineViewerRoadDovecotTest : public MailDovecotRoadTest {
protected:
    void SetUp() override
    {
        MailDovecotRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        for (std::uint32_t uid :
            dovecot_->uids("bob", "INBOX").value_or(std::vector<std::uint32_t> {}))
            ASSERT_TRUE(dovecot_->expunge("bob", "INBOX", uid));
        ASSERT_TRUE(
            dovecot_->saveMessage("bob", "INBOX", mailWith(kReadSubject, kReadMarker, 1, 0)));
        ASSERT_TRUE(dovecot_->saveMessage(
            "bob", "INBOX", mailWith(kUnreadSubject, kUnreadMarker, 2, 60'000)));
        proxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", dovecot_->imapsPort());
        ASSERT_TRUE(proxy_->start());
        MailServiceSettings::current().imapHost
            = MailHostOverride { "127.0.0.1", proxy_->port(), mail::ConnectionKind::Tls };
    }
    void TearDown() override
    {
        proxy_->setMode(faultproxy::Mode::Pass);
        MailDovecotRoadTest::TearDown();
        proxy_.reset();
    }

    // The home's 收件箱 row tapped; the list once its rows show `subjects`.
    std::shared_ptr<JTMailListVC> openInbox(JTMailMainVC& home)
    {
        EXPECT_TRUE(
            settle([&] { return ui::drive::findShownByText(*home.view(), "收件箱") != nullptr; }));
        auto row = ui::drive::findShownByText(*home.view(), "收件箱");
        if (!row || !ui::drive::tap(*row))
            return nullptr;
        pause();
        auto list = top<JTMailListVC>();
        EXPECT_TRUE(list);
        if (!list)
            return nullptr;
        EXPECT_TRUE(settle([&] {
            return ui::drive::findShownByText(*list->view(), kReadSubject) != nullptr
                && ui::drive::findShownByText(*list->view(), kUnreadSubject) != nullptr;
        }));
        return list;
    }
    // The row of `subject` tapped; the viewer.
    std::shared_ptr<JTMessageVC> openMail(JTMailListVC& list, const char* subject)
    {
        auto row = ui::drive::findShownByText(*list.view(), subject);
        EXPECT_TRUE(row) << subject;
        if (!row || !ui::drive::tap(*row))
            return nullptr;
        pause(0.5);
        auto viewer = top<JTMessageVC>();
        EXPECT_TRUE(viewer);
        return viewer;
    }
    static bool shows(const JTMessageVC& viewer, const std::string& marker)
    {
        return viewer.isBodyShown() && !viewer.loadedPages().empty()
            && viewer.loadedPages().back().find(marker) != std::string::npos;
    }
    void back()
    {
        nav_->popViewController(false);
        pause(0.5);
    }

    // What the end of the process does to this one: its screens go, the IM session and the
    // mail engine let go (the engine's sessions end; its cache stays on disk).
    void endTheProcess()
    {
        window->setRootViewController(nullptr);
        app_.reset();
        nav_.reset();
        TYDrawerSliderVCTestApi::reset();
        NRIMCommon::defaultManager()->goOffLine();
        clock->runFor(5);
        ASSERT_TRUE(wait([&] { return !imServer().isOnline(imNode()); }));
        NRIMCommon::releaseDefaultManager();
        NRIMRoster::releaseDefaultManager();
        NRIMPushNotification::releaseDefaultManager();
        XMPPManager::releaseDefaultManager();
        NRIMPersonal::releaseShareInstance();
        JTIMSessionDataBaseNew::releaseShareInstance();
        JTMailCore2Manager::releaseShareInstance();
        foundation::RunLoop::main().drain();
        ASSERT_TRUE(foundation::DispatchQueue::waitForBackgroundIdle(10));
        ASSERT_TRUE(testsupport::mailSessionThreadsEnded());
    }
    // The next launch on the same home: signed in already, straight to the main screens.
    void launchAgain()
    {
        app_ = AppDelegate::create({});
        ASSERT_TRUE(app_->didFinishLaunching(window));
        ASSERT_TRUE(settle([&] {
            return app_->router()->route() == AppRouter::Route::Main && shownTabBar() != nullptr;
        }));
        clock->runFor(JTTransitionalPageView::kCountdownSeconds + 1);
        window->layoutIfNeeded();
    }

    std::unique_ptr<faultproxy::FaultProxy> proxy_;
    // No display: the page text is checked where it is handed to the web view.
    testsupport::ScopedNoDisplay noDisplay_;
};

TEST_F(MailOfflineViewerRoadDovecotTest, AMailReadBeforeOpensFromTheCacheAndTheOtherFillsInLater)
{
    // Online: bob's mailbox added and one mail read.
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_));
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    auto home = openMailTab(*tabs);
    ASSERT_TRUE(home);
    ASSERT_TRUE(addMailbox(*home, "bob"));
    ASSERT_TRUE(settle([&] {
        return nav_->viewControllers().size() == 1 && !Alert::isAlertViewShowing()
            && !home->folders().empty();
    }));
    auto list = openInbox(*home);
    ASSERT_TRUE(list);
    auto viewer = openMail(*list, kReadSubject);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(settle([&] { return shows(*viewer, kReadMarker); }));
    back();
    back();
    viewer.reset();
    list.reset();
    home.reset();
    tabs.reset();

    // The app ends; it starts again while the server answers nothing.
    ASSERT_NO_FATAL_FAILURE(endTheProcess());
    proxy_->setMode(faultproxy::Mode::BlackHole);
    ASSERT_NO_FATAL_FAILURE(launchAgain());
    tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    home = openMailTab(*tabs);
    ASSERT_TRUE(home);
    list = openInbox(*home);
    ASSERT_TRUE(list);

    // The mail read before: its body from the cache at once, the account's check still waiting.
    viewer = openMail(*list, kReadSubject);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(settle([&] { return shows(*viewer, kReadMarker); }));
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    ASSERT_TRUE(engine);
    EXPECT_TRUE(engine->isChecking(DovecotServer::address("bob")));
    EXPECT_EQ(viewer->shortHeader()->subjectLabel()->text(), kReadSubject);
    back();

    // The other one: its header and the spinner while the check waits.
    viewer = openMail(*list, kUnreadSubject);
    ASSERT_TRUE(viewer);
    pause();
    EXPECT_TRUE(viewer->activityIndicator()->isAnimating());
    EXPECT_FALSE(viewer->isBodyFailed());
    // The check times out on the clock, which moves a second at a time while the session's
    // thread waits: then the failure, under the header.
    for (int second = 0; second < 120 && !viewer->isBodyFailed(); ++second) {
        clock->runFor(1);
        foundation::RunLoop::main().runUntil([&] { return viewer->isBodyFailed(); }, 0.05);
    }
    ASSERT_TRUE(viewer->isBodyFailed());
    pause();
    EXPECT_FALSE(viewer->activityIndicator()->isAnimating());
    EXPECT_FALSE(viewer->messageWebView()->isHidden());
    EXPECT_EQ(viewer->shortHeader()->subjectLabel()->text(), kUnreadSubject);
    EXPECT_TRUE(ui::drive::findShownByText(*viewer->view(), JTMessageVC::kLoadFailedText));
    EXPECT_FALSE(engine->hasSession(DovecotServer::address("bob")));

    // The server answers again; 点击重试 opens the account and the mail fills in where it is.
    proxy_->setMode(faultproxy::Mode::Pass);
    auto retry = ui::drive::findShownByText(*viewer->view(), JTMessageVC::kRetryTitle);
    ASSERT_TRUE(retry);
    ASSERT_TRUE(ui::drive::tap(*retry));
    ASSERT_TRUE(settle([&] { return shows(*viewer, kUnreadMarker); }));
    EXPECT_FALSE(viewer->isBodyFailed());
    EXPECT_TRUE(engine->hasSession(DovecotServer::address("bob")));
    pause();
    EXPECT_EQ(nav_->topViewController(), viewer);
    EXPECT_EQ(nav_->viewControllers().size(), 3u);
}

// The same road, but nobody taps 点击重试: once the server answers again, the mail left showing
// its failure fills in by itself, on the clock (the engine checks the account again while the
// viewer waits for it); it stops looking once the page is in.
TEST_F(MailOfflineViewerRoadDovecotTest, AMailLeftFailedFillsInOnceTheServerAnswers)
{
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_));
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    auto home = openMailTab(*tabs);
    ASSERT_TRUE(home);
    ASSERT_TRUE(addMailbox(*home, "bob"));
    ASSERT_TRUE(settle([&] {
        return nav_->viewControllers().size() == 1 && !Alert::isAlertViewShowing()
            && !home->folders().empty();
    }));
    auto list = openInbox(*home);
    ASSERT_TRUE(list);
    back();
    list.reset();
    home.reset();
    tabs.reset();

    ASSERT_NO_FATAL_FAILURE(endTheProcess());
    proxy_->setMode(faultproxy::Mode::BlackHole);
    ASSERT_NO_FATAL_FAILURE(launchAgain());
    tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    home = openMailTab(*tabs);
    ASSERT_TRUE(home);
    list = openInbox(*home);
    ASSERT_TRUE(list);
    auto viewer = openMail(*list, kUnreadSubject);
    ASSERT_TRUE(viewer);
    for (int second = 0; second < 120 && !viewer->isBodyFailed(); ++second) {
        clock->runFor(1);
        foundation::RunLoop::main().runUntil([&] { return viewer->isBodyFailed(); }, 0.05);
    }
    ASSERT_TRUE(viewer->isBodyFailed());
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    ASSERT_TRUE(engine);
    const std::string bob = DovecotServer::address("bob");
    EXPECT_TRUE(engine->isServerWatchScheduled(bob));

    // The server answers again; the clock goes on, a second at a time, and nothing is tapped.
    proxy_->setMode(faultproxy::Mode::Pass);
    for (int second = 0; second < 120 && !shows(*viewer, kUnreadMarker); ++second) {
        clock->runFor(1);
        foundation::RunLoop::main().runUntil([&] { return shows(*viewer, kUnreadMarker); }, 0.05);
    }
    ASSERT_TRUE(settle([&] { return shows(*viewer, kUnreadMarker); }));
    EXPECT_FALSE(viewer->isBodyFailed());
    EXPECT_TRUE(engine->hasSession(bob));
    EXPECT_FALSE(engine->isServerWatchScheduled(bob));
    // The read made while the server did not answer reached it.
    auto uids = dovecot_->uids("bob", "INBOX").value_or(std::vector<std::uint32_t> {});
    ASSERT_EQ(uids.size(), 2u);
    ASSERT_TRUE(settle([&] {
        const auto flags = dovecot_->flags("bob", "INBOX", uids[1]);
        return flags && std::find(flags->begin(), flags->end(), "\\Seen") != flags->end();
    }));
    pause();
    EXPECT_EQ(nav_->topViewController(), viewer);
}

}  // namespace
}  // namespace shelltest
