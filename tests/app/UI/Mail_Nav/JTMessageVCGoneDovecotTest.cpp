// The viewer of a mail the server no longer has, against Dovecot through the fault proxy, on the
// virtual clock: the mail removed on another client, or its folder rebuilt under a new
// UIDVALIDITY, after the list fetched it (learned by the engine, or not yet: the UID then names
// another mail, which must not be shown as this one). Opened while the server answers, the viewer
// says at once that the mail is no longer on the server and checks the account not once; opened
// while the server cannot be reached, the engine checks the account on the clock until the server
// answers, and then the viewer shows that answer and the checks stop. Every check is counted
// where the engine makes its IMAP clients (one per check). An attachment of such a mail, asked
// for from a viewer opened before the rebuild, says the same in its row.
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "app/UI/Mail_Nav/JTAttachmentCell.h"
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/ui/NavigationController.h"

namespace mailuitest {
namespace {

constexpr const char* kGoneFolder = "GoneBox";

std::string plainMessage(const std::string& subject)
{
    return "From: Alice <alice@orbalt.test>\r\nTo: bob@orbalt.test\r\nSubject: " + subject
        + "\r\nDate: Thu, 31 Dec 2026 15:05:00 +0000\r\nMessage-ID: <" + subject
        + "@orbalt.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
          "<p>"
        + subject + "</p>\r\n";
}

// A mail of `subject` with a small attachment "data.bin".
std::string messageWithAttachment(const std::string& subject)
{
    return "From: Alice <alice@orbalt.test>\r\nTo: bob@orbalt.test\r\nSubject: " + subject
        + "\r\nDate: Thu, 31 Dec 2026 15:05:00 +0000\r\nMessage-ID: <" + subject
        + "@orbalt.test>\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
          "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>See the file</p>\r\n"
          "--b1\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
          "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
          "Content-Transfer-Encoding: base64\r\n\r\nQUJDQUJDQUJD\r\n--b1--\r\n";
}

class JTMessageVCGoneDovecotTest : public MailUiDovecotTest {
protected:
    void SetUp() override
    {
        MailUiDovecotTest::SetUp();
        if (HasFatalFailure())
            return;
        freshFolder("bob", kGoneFolder);
        proxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", dovecot_->imapsPort());
        ASSERT_TRUE(proxy_->start());
        MailServiceSettings::current().imapHost
            = MailHostOverride { "127.0.0.1", proxy_->port(), mail::ConnectionKind::Tls };
        root_ = std::make_shared<ui::ViewController>();
        nav_ = std::make_shared<ui::NavigationController>(root_);
        window_->setRootViewController(nav_);
    }
    void TearDown() override
    {
        viewer_.reset();
        nav_.reset();
        root_.reset();
        MailUiDovecotTest::TearDown();
        proxy_.reset();
        if (dovecot_ && dovecot_->isRunning())
            EXPECT_EQ(dovecot_->removeFolder("bob", kGoneFolder), "");
    }
    // The layer's clients, each IMAP client counted: the engine makes one per check.
    JTMailClientFactory clients() override
    {
        auto factory = MailUiDovecotTest::clients();
        factory.makeImap = [make = factory.makeImap, made = imapClients_](
                               const mail::SessionSettings& settings) {
            ++*made;
            return make(settings);
        };
        return factory;
    }

    void open(const mail::ImapMessage& message)
    {
        viewer_ = std::make_shared<JTMessageVC>(address("bob"), kGoneFolder, message);
        viewer_->pictureFolder = home_.path() / "tmp" / "pictures";
        nav_->pushViewController(viewer_, false);
        clock_->runFor(1);
        settle();
    }
    // The clock moved `seconds` on, a check it starts waited for to its end.
    void runClock(double seconds)
    {
        clock_->runFor(seconds);
        ASSERT_TRUE(waitFor([&] { return !engine()->isChecking(address("bob")); }));
    }
    [[nodiscard]] bool showsGone() const
    {
        return viewer_->isBodyFailed() && ui::drive::isShown(*viewer_->failureLabel())
            && viewer_->failureLabel()->text() == JTMessageVC::kNotOnServerText;
    }

    std::shared_ptr<int> imapClients_ = std::make_shared<int>(0);
    std::unique_ptr<faultproxy::FaultProxy> proxy_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<JTMessageVC> viewer_;
};

TEST_F(JTMessageVCGoneDovecotTest, AMailTheServerNoLongerHasIsSaidSoAndTheChecksStop)
{
    enum class Gone { Removed, FolderRebuilt, FolderRebuiltUnlearned };
    struct Case {
        const char* name;
        Gone how;
        int unreachableChecks;  // failed checks before the server answers; -1: reachable at once
        int checks;  // every check of the account from the viewer's opening on
    };
    const std::vector<Case> cases = {
        { "removed on another client", Gone::Removed, -1, 0 },
        { "its folder rebuilt", Gone::FolderRebuilt, -1, 0 },
        { "its folder rebuilt, its UID another mail's now", Gone::FolderRebuiltUnlearned, -1, 0 },
        { "removed while the server could not be reached", Gone::Removed, 2, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(signInMail("bob"));
        const std::string bob = address("bob");
        const mail::ImapMessage message = listedSeen("bob", kGoneFolder, plainMessage(c.name));
        ASSERT_NE(message.uid, 0u);
        if (c.how == Gone::Removed) {
            ASSERT_TRUE(dovecot_->expunge("bob", kGoneFolder, message.uid));
        } else {
            ASSERT_TRUE(dovecot_->recreateFolder("bob", kGoneFolder));
            const auto another = dovecot_->saveMessage("bob", kGoneFolder, plainMessage("another"));
            ASSERT_TRUE(another);
            if (c.how == Gone::FolderRebuilt) {
                // The folder's new UIDVALIDITY reaches the engine as the list learns it.
                const std::size_t before = postCount(mailntf::kLoadFolderInfoSuccess);
                engine()->loadFolderInfo(bob, kGoneFolder);
                ASSERT_TRUE(waitForPost(mailntf::kLoadFolderInfoSuccess, before + 1));
            } else {
                ASSERT_EQ(*another, message.uid);
            }
        }
        if (c.unreachableChecks >= 0) {
            // The next start, offline: the cache open, the server refusing every connection.
            JTMailCore2Manager::releaseShareInstance();
            settle();
            ASSERT_TRUE(engine()->openCache(bob));
            proxy_->setRejectNew(true);
        }
        *imapClients_ = 0;
        open(message);
        // The body's answer, from the server or for want of it.
        ASSERT_TRUE(waitFor([&] { return viewer_->isBodyFailed() || viewer_->isBodyShown(); }));

        if (c.unreachableChecks >= 0) {
            EXPECT_TRUE(viewer_->isBodyFailed());
            EXPECT_TRUE(viewer_->isWaitingForServer());
            EXPECT_EQ(viewer_->failureLabel()->text(), JTMessageVC::kLoadFailedText);
            EXPECT_TRUE(ui::drive::isShown(*viewer_->retryButton()));
            // Checks at 5 and 15 s fail; the server is back for the one at 35 s.
            runClock(5.1);
            runClock(10);
            EXPECT_EQ(*imapClients_, c.unreachableChecks);
            proxy_->setRejectNew(false);
            runClock(20);
            ASSERT_TRUE(waitFor([&] { return showsGone(); }));
        }
        EXPECT_TRUE(showsGone()) << viewer_->failureLabel()->text();
        EXPECT_FALSE(viewer_->isWaitingForServer());
        EXPECT_FALSE(ui::drive::isShown(*viewer_->retryButton()));
        EXPECT_FALSE(viewer_->isBodyShown());
        EXPECT_FALSE(viewer_->htmlBody()) << *viewer_->htmlBody();
        EXPECT_FALSE(engine()->isServerWatchScheduled(bob));
        // Left open for ten minutes, the viewer has the account checked no more.
        for (int second = 0; second < 600; second += 5)
            ASSERT_NO_FATAL_FAILURE(runClock(5));
        EXPECT_EQ(*imapClients_, c.checks);
        EXPECT_TRUE(showsGone());

        nav_->popViewController(false);
        settle();
        viewer_.reset();
        JTMailCore2Manager::releaseShareInstance();
        settle();
        ASSERT_TRUE(testsupport::mailSessionThreadsEnded());
        freshFolder("bob", kGoneFolder);
    }
}

TEST_F(JTMessageVCGoneDovecotTest, AnAttachmentOfAMailWhoseFolderWasRebuiltSaysSo)
{
    struct Case {
        const char* name;
        bool learned;  // the engine listed the folder again before the tap
    };
    for (const Case& c : { Case { "the new UIDVALIDITY learned", true },
             Case { "the new UIDVALIDITY not learned yet", false } }) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(signInMail("bob"));
        const std::string bob = address("bob");
        const mail::ImapMessage message
            = listedSeen("bob", kGoneFolder, messageWithAttachment("with file"));
        ASSERT_NE(message.uid, 0u);
        open(message);
        ASSERT_TRUE(waitFor([&] { return viewer_->isBodyShown(); }));
        auto cell = std::dynamic_pointer_cast<JTAttachmentCell>(
            viewer_->attachmentTable()->cellForRowAtIndexPath({ 0, 0 }));
        ASSERT_TRUE(cell);
        ASSERT_FALSE(cell->downloadButton()->isHidden());

        // Rebuilt while the viewer is open; the UID now names another mail with a file.
        ASSERT_TRUE(dovecot_->recreateFolder("bob", kGoneFolder));
        const auto another
            = dovecot_->saveMessage("bob", kGoneFolder, messageWithAttachment("another"));
        ASSERT_TRUE(another);
        ASSERT_EQ(*another, message.uid);
        if (c.learned) {
            const std::size_t before = postCount(mailntf::kLoadFolderInfoSuccess);
            engine()->loadFolderInfo(bob, kGoneFolder);
            ASSERT_TRUE(waitForPost(mailntf::kLoadFolderInfoSuccess, before + 1));
        }
        const std::size_t failed = postCount(mailntf::kAttachmentFail);
        const std::size_t stored = postCount(mailntf::kAttachmentSuccess);
        cell->downloadButton()->sendActions(ui::ControlEvent::TouchUpInside);
        ASSERT_TRUE(waitForPost(mailntf::kAttachmentFail, failed + 1));
        settle();
        EXPECT_EQ(postCount(mailntf::kAttachmentFail), failed + 1);
        EXPECT_EQ(postCount(mailntf::kAttachmentSuccess), stored);
        EXPECT_EQ(cell->fileSizeLabel()->text(), "该邮件已不在服务器上");
        EXPECT_TRUE(cell->downloadButton()->isHidden());
        EXPECT_TRUE(cell->progressView()->isHidden());
        EXPECT_TRUE(cell->openButton()->isHidden());
        EXPECT_FALSE(engine()->getAttachment(bob, kGoneFolder, message.uid, cell->part()));

        nav_->popViewController(false);
        settle();
        viewer_.reset();
        JTMailCore2Manager::releaseShareInstance();
        settle();
        ASSERT_TRUE(testsupport::mailSessionThreadsEnded());
        freshFolder("bob", kGoneFolder);
    }
}

}  // namespace
}  // namespace mailuitest
