// The mail tab from launch against Dovecot and the SMTP stand-in on loopback, as a user goes:
// the app launched with the mail servers in its environment (ORBALT_MAIL_IMAP_HOST and the
// others, as scripts/run sets them), the login screen, 邮箱 on the main tab bar, an account
// added through the provider list, its inbox opened to a page of rows, one row read in the
// viewer (marked seen on the server), and a new mail written from the viewer's compose button
// that reaches the recipient's inbox and the sender's Sent folder. No display: the body page is
// the web view's placeholder; its text is checked where it is handed over.
#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/JTMessageEditVC.h"
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "tests/app/shell/MailDovecotRoadTestSupport.h"
#include "tests/support/DovecotServer.h"
#include "testservers/smtp/SmtpServer.h"

#include "platform/ui/Drive.h"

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

class MailRoadDovecotTest : public MailDovecotRoadTest {
protected:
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
    ASSERT_EQ(tabs->tabBar()->itemCount(), static_cast<std::size_t>(kMainTabCount));
    auto home = openMailTab(*tabs);
    ASSERT_EQ(tabs->selectedIndex(), kMailTab);
    ASSERT_TRUE(nav_);
    ASSERT_TRUE(home);
    ASSERT_TRUE(ui::drive::isShown(*home->addAccountButton()));

    // The provider list's other-mailbox row, then the login as a user types it.
    ASSERT_TRUE(addMailbox(*home, "bob"));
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
    ASSERT_TRUE(settle([&] { return viewer->htmlBody() != nullptr && viewer->isBodyShown(); }));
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
