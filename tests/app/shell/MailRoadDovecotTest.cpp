// The mail tab from launch against Dovecot and the SMTP stand-in on loopback, as a user goes:
// the app launched with the mail servers in its environment (ORBALT_MAIL_IMAP_HOST and the
// others, as scripts/run sets them), the login screen, 邮箱 on the main tab bar, an account
// added through the provider list, its inbox opened to a page of rows, one row read in the
// viewer (marked seen on the server), and a new mail written from the viewer's compose button
// that reaches the recipient's inbox and the sender's Sent folder. No display: the body page is
// the web view's placeholder; its text is checked where it is handed over.
#include "app/UI/Mail_Nav/JTAddMailAccountVC.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/JTMessageEditVC.h"
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/UI/Mail_Nav/engine/JTMailClients.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/MailServiceSettings.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/shell/PlatformServices.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/DovecotSmtp.h"
#include "testservers/smtp/SmtpServer.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace shelltest {
namespace {

using testsupport::DovecotServer;

constexpr int kInboxMessages = 12;

std::string inboxMessage(int n)
{
    return "From: Alice <alice@orbalt.test>\r\nTo: bob@orbalt.test\r\nSubject: road "
        + std::to_string(n) + "\r\nDate: Thu, 31 Dec 2026 15:05:00 +0000\r\nMessage-ID: <road-"
        + std::to_string(n)
        + "@orbalt.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
          "<p>Body of road "
        + std::to_string(n) + "</p>\r\n";
}

class MailRoadDovecotTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        if (HasFatalFailure())
            return;
        // The launch makes the app's own router; the fixture's would route every event twice.
        router.reset();
        setMainTabRootMaker(kMailTab, nullptr);
        dovecot_ = DovecotServer::shared();
        ASSERT_TRUE(dovecot_) << DovecotServer::sharedFailure();
        ASSERT_TRUE(dovecot_->start()) << dovecot_->failure();
        std::string error;
        smtp_ = testsupport::startSmtpForDovecot(*dovecot_, &error);
        ASSERT_TRUE(smtp_) << error;
        // Where the app finds its mail servers, as scripts/run tells it.
        ::setenv("ORBALT_MAIL_IMAP_HOST",
            ("127.0.0.1:" + std::to_string(dovecot_->imapsPort())).c_str(), 1);
        ::setenv(
            "ORBALT_MAIL_SMTP_HOST", ("127.0.0.1:" + std::to_string(smtp_->tlsPort())).c_str(), 1);
        ::setenv("ORBALT_MAIL_CA_FILE", dovecot_->caFile().c_str(), 1);
        JTMailCore2Manager::releaseShareInstance();
        installMailServices();
        // The stand-in set, as the hidden server picker leaves it chosen.
        ASSERT_TRUE(JTPlatformUrlObject::saveAsCurrent(JTPlatformAPI::getPlatformUrl()));
    }
    void TearDown() override
    {
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        Alert::dismissLoadingView();
        clock->runFor(1);
        window->setRootViewController(nullptr);
        app_.reset();
        JTMailCore2Manager::releaseShareInstance();
        foundation::RunLoop::main().drain();
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        JTMailClientFactory::install({});
        MailServiceSettings::current() = MailServiceSettings {};
        for (const char* name :
            { "ORBALT_MAIL_IMAP_HOST", "ORBALT_MAIL_SMTP_HOST", "ORBALT_MAIL_CA_FILE" })
            ::unsetenv(name);
        ShellRoutingTest::TearDown();
        smtp_.reset();
    }

    // Runs the main loop and the virtual clock until `done`; false after 60 s of real time.
    bool settle(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(
            [&] {
                clock->runUntilIdle();
                window->layoutIfNeeded();
                return done();
            },
            60);
    }
    // Lets transitions end and queued work run.
    void pause(double seconds = 1)
    {
        clock->runFor(seconds);
        foundation::RunLoop::main().drain();
        clock->runUntilIdle();
        window->layoutIfNeeded();
    }
    template <class T> [[nodiscard]] std::shared_ptr<T> top() const
    {
        return std::dynamic_pointer_cast<T>(nav_->topViewController());
    }
    [[nodiscard]] static std::string boxText()
    {
        auto label = Alert::labelView();
        return label ? label->text() : std::string();
    }
    [[nodiscard]] std::vector<std::uint32_t> uids(const std::string& user, const char* folder)
    {
        return dovecot_->uids(user, folder).value_or(std::vector<std::uint32_t> {});
    }
    // Waits until doveadm sees `done` (asked every tenth of a second of real time, 30 s at most).
    [[nodiscard]] bool waitForServer(const std::function<bool()>& check)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            if (check())
                return true;
            foundation::RunLoop::main().runUntil([] { return false; }, 0.1);
            clock->runUntilIdle();
        }
        return check();
    }

    DovecotServer* dovecot_ = nullptr;
    std::unique_ptr<smtpserver::SmtpServer> smtp_;
    std::shared_ptr<AppDelegate> app_;
    std::shared_ptr<JTMailNavController> nav_;
};

TEST_F(MailRoadDovecotTest, FromLaunchAnAccountItsInboxAMessageAndANewMailSent)
{
    for (const char* folder : { "Sent Messages", "Drafts" }) {
        (void)dovecot_->deleteFolder("bob", folder);
        ASSERT_TRUE(dovecot_->createFolder("bob", folder));
    }
    for (std::uint32_t uid : uids("bob", "INBOX"))
        ASSERT_TRUE(dovecot_->expunge("bob", "INBOX", uid));
    std::vector<std::uint32_t> saved;
    for (int n = 1; n <= kInboxMessages; ++n) {
        auto uid = dovecot_->saveMessage("bob", "INBOX", inboxMessage(n));
        ASSERT_TRUE(uid);
        saved.push_back(*uid);
    }
    const std::size_t aliceBefore = uids("alice", "INBOX").size();

    // Launch, log in, 邮箱.
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_));
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    auto bar = tabs->tabBar();
    ASSERT_EQ(bar->itemCount(), static_cast<std::size_t>(kMainTabCount));
    ui::Rect item = bar->itemFrame(kMailTab);
    ui::drive::tapAt(*window, bar->convertPointTo({ item.midX(), item.midY() }, nullptr));
    pause(0.5);
    ASSERT_EQ(tabs->selectedIndex(), kMailTab);
    nav_ = tabs->mailNavController();
    ASSERT_TRUE(nav_);
    auto home = std::dynamic_pointer_cast<JTMailMainVC>(nav_->viewControllers().front());
    ASSERT_TRUE(home);
    ASSERT_TRUE(ui::drive::isShown(*home->addAccountButton()));

    // The provider list's other-mailbox row, then the login as a user types it.
    ASSERT_TRUE(ui::drive::tap(*home->addAccountButton()));
    pause();
    auto providers = top<JTAddMailAccountVC>();
    ASSERT_TRUE(providers);
    providers->tableView()->layoutIfNeeded();
    auto other = providers->tableView()->cellForRowAtIndexPath({ 0, 4 });
    ASSERT_TRUE(other);
    ASSERT_TRUE(ui::drive::tap(*other));
    pause();
    auto login = top<JTLoginMailVC>();
    ASSERT_TRUE(login);
    ASSERT_TRUE(ui::drive::tap(*login->accountField()));
    ASSERT_TRUE(ui::drive::typeText(*window, DovecotServer::address("bob")));
    ASSERT_TRUE(ui::drive::tap(*login->passwordField()));
    ASSERT_TRUE(ui::drive::typeText(*window, dovecot_->password("bob")));
    ASSERT_TRUE(ui::drive::tap(*login->loginButton()));
    EXPECT_EQ(boxText(), "登录邮箱...");
    // Back on the home with the server's folders, translated.
    ASSERT_TRUE(settle([&] {
        return nav_->viewControllers().size() == 1 && !Alert::isAlertViewShowing()
            && ui::drive::findShownByText(*home->view(), "发件箱");
    })) << boxText();
    EXPECT_EQ(home->currentUserName(), DovecotServer::address("bob"));
    EXPECT_EQ(home->title(), DovecotServer::address("bob"));

    // The inbox: the newest ten of twelve.
    auto inboxRow = ui::drive::findShownByText(*home->view(), "收件箱");
    ASSERT_TRUE(inboxRow);
    ASSERT_TRUE(ui::drive::tap(*inboxRow));
    pause();
    auto list = top<JTMailListVC>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(settle([&] { return list->paging().size() == 10u && !list->isReloading(); }));
    pause();
    ASSERT_EQ(list->paging().size(), 10u);
    EXPECT_EQ(list->paging().rows().front().header.subject, "road 12");
    EXPECT_EQ(list->paging().rows().back().header.subject, "road 3");
    EXPECT_TRUE(ui::drive::findShownByText(*list->view(), "road 12"));

    // The newest row in the viewer: its body comes and the server marks it seen.
    auto table = list->mailTableView();
    table->layoutIfNeeded();
    auto firstRow = table->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(firstRow);
    ASSERT_TRUE(ui::drive::tap(*firstRow));
    pause();
    auto viewer = top<JTMessageVC>();
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(settle([&] { return viewer->htmlBody().has_value() && viewer->isBodyShown(); }));
    ASSERT_FALSE(viewer->loadedPages().empty());
    EXPECT_NE(viewer->loadedPages().back().find("Body of road 12"), std::string::npos);
    EXPECT_TRUE(waitForServer([&] {
        auto flags = dovecot_->flags("bob", "INBOX", saved.back());
        return flags && std::find(flags->begin(), flags->end(), "\\Seen") != flags->end();
    }));

    // A new mail from the viewer's compose button, sent to alice.
    auto compose = viewer->rightBarButton();
    ASSERT_TRUE(compose);
    ASSERT_TRUE(ui::drive::tap(*compose));
    pause();
    auto composer = top<JTMessageEditVC>();
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->request().kind, MailComposeRequest::Kind::New);
    ASSERT_TRUE(ui::drive::tap(*composer->textField(mailcompose::RecipientRow::To)));
    ASSERT_TRUE(ui::drive::typeText(*window, DovecotServer::address("alice")));
    ASSERT_TRUE(window->pressReturnKey());
    ASSERT_TRUE(ui::drive::tap(*composer->titleTextField()));
    ASSERT_TRUE(ui::drive::typeText(*window, "from the road"));
    window->makeFirstResponder(nullptr);
    ASSERT_TRUE(ui::drive::tap(*composer->rightBarButton()));
    ASSERT_TRUE(settle(
        [&] { return boxText() == "发送成功!" || boxText().find("失败") != std::string::npos; }));
    EXPECT_EQ(boxText(), "发送成功!");
    pause(2);
    EXPECT_EQ(nav_->topViewController(), viewer) << "the composer leaves after the send";

    // Seen in Dovecot: alice's inbox has it, bob's Sent has the copy.
    ASSERT_TRUE(waitForServer([&] { return uids("alice", "INBOX").size() == aliceBefore + 1; }));
    auto delivered = dovecot_->messageData("alice", "INBOX", uids("alice", "INBOX").back());
    ASSERT_TRUE(delivered);
    EXPECT_NE(delivered->find("Subject: from the road"), std::string::npos);
    EXPECT_NE(delivered->find("bob@orbalt.test"), std::string::npos);
    ASSERT_TRUE(waitForServer([&] { return uids("bob", "Sent Messages").size() == 1; }));
    auto copy = dovecot_->messageData("bob", "Sent Messages", uids("bob", "Sent Messages")[0]);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->find("Subject: from the road"), std::string::npos);
}

}  // namespace
}  // namespace shelltest
