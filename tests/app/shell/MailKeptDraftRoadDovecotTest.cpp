// A draft the server does not take, from launch against Dovecot behind the fault proxy: 张伟
// signs in, adds bob's mailbox on the 邮箱 tab, writes a new mail and saves it as a draft while
// the proxy swallows the APPEND. Past the command time-out an alert that stays until answered
// says the draft is kept on this device; "打开草稿" brings the composer back with what was
// written, and saved again with the server answering, the draft reaches Dovecot.
#include "app/UI/Mail_Nav/JTMailBodyView.h"
#include "app/UI/Mail_Nav/JTMessageEditVC.h"
#include "app/UI/Mail_Nav/MailWriteFailureAlert.h"
#include "tests/app/shell/MailDovecotRoadTestSupport.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/mail/MessageHeader.h"

#include <chrono>

namespace shelltest {
namespace {

using testsupport::DovecotServer;
using Row = mailcompose::RecipientRow;

class MailKeptDraftRoadDovecotTest : public MailDovecotRoadTest {
protected:
    void SetUp() override
    {
        MailDovecotRoadTest::SetUp();
        if (HasFatalFailure())
            return;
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
        MailDovecotRoadTest::TearDown();
        proxy_.reset();
    }
    [[nodiscard]] std::vector<std::uint32_t> drafts()
    {
        return dovecot_->uids("bob", "Drafts").value_or(std::vector<std::uint32_t> {});
    }
    void leaveWith(const char* entry)
    {
        auto composer = top<JTMessageEditVC>();
        ASSERT_TRUE(composer);
        ASSERT_TRUE(ui::drive::tap(*composer->leftBarButton()));
        pause(0.5);
        ASSERT_TRUE(ui::drive::tapButton(*window, entry));
        pause();
    }

    std::unique_ptr<faultproxy::FaultProxy> proxy_;
};

TEST_F(MailKeptDraftRoadDovecotTest, AHeldDraftIsToldKeptOpenedAgainAndSaved)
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

    // A new mail from the home's write button.
    auto write = home->rightBarButton();
    ASSERT_TRUE(write);
    ASSERT_TRUE(ui::drive::tap(*write));
    pause();
    auto composer = top<JTMessageEditVC>();
    ASSERT_TRUE(composer);
    ASSERT_TRUE(ui::drive::tap(*composer->textField(Row::To)));
    ASSERT_TRUE(ui::drive::typeText(*window, DovecotServer::address("alice")));
    ASSERT_TRUE(window->pressReturnKey());
    ASSERT_TRUE(ui::drive::tap(*composer->titleTextField()));
    ASSERT_TRUE(ui::drive::typeText(*window, "agenda for Monday"));
    composer->bodyView()->insertText("Budget first, then hiring.");
    window->makeFirstResponder(nullptr);

    // 保存草稿 while the server is held: the composer goes at once.
    proxy_->setMode(faultproxy::Mode::BlackHole);
    ASSERT_NO_FATAL_FAILURE(leaveWith("保存草稿"));
    EXPECT_EQ(nav_->topViewController(), home);
    // Past the command time-out the failure is told, and stays told. The time-out starts when
    // the session's thread sends the command: the clock moves a second at a time until then.
    auto told = [] {
        auto alert = ui::AlertView::current();
        return alert && alert->title() == mailwrites::kDraftFailedTitle;
    };
    for (int second = 0; second < 120 && !told(); ++second) {
        clock->runFor(1);
        foundation::RunLoop::main().runUntil([&] { return told(); }, 0.05);
    }
    ASSERT_TRUE(told());
    pause(30);
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), mailwrites::kDraftFailedTitle);
    EXPECT_EQ(alert->message(), mailwrites::kDraftKeptMessage);
    EXPECT_TRUE(drafts().empty());

    // 打开草稿: the composer again, with what was written.
    proxy_->setMode(faultproxy::Mode::Pass);
    ASSERT_TRUE(ui::drive::tapButton(*window, mailwrites::kOpenDraft));
    pause();
    auto reopened = top<JTMessageEditVC>();
    ASSERT_TRUE(reopened);
    ASSERT_NE(reopened, composer);
    ASSERT_TRUE(settle([&] {
        return reopened->bodyView()->text().find("Budget first, then hiring.") != std::string::npos;
    }));
    EXPECT_EQ(ui::drive::textOf(*reopened->titleTextField()), "agenda for Monday");

    // Saved again, the server answering: it reaches Dovecot.
    ASSERT_NO_FATAL_FAILURE(leaveWith("保存草稿"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (drafts().empty() && std::chrono::steady_clock::now() < end) {
        foundation::RunLoop::main().runUntil([] { return false; }, 0.1);
        clock->runUntilIdle();
    }
    ASSERT_EQ(drafts().size(), 1u);
    auto data = dovecot_->messageData("bob", "Drafts", drafts()[0]);
    ASSERT_TRUE(data);
    EXPECT_EQ(mail::MessageHeader::parse(*data).subject, "agenda for Monday");
    EXPECT_NE(data->find("Budget first, then hiring."), std::string::npos);
    ASSERT_TRUE(settle([] {
        auto engine = JTMailCore2Manager::shareDefaultInstance();
        return engine && engine->keptMessages(DovecotServer::address("bob")).empty();
    }));
    EXPECT_FALSE(ui::AlertView::current());
}

}  // namespace
}  // namespace shelltest
