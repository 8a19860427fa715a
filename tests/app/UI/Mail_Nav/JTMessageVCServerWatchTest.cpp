// How often a viewer whose body could not be had has the account checked, on the virtual clock,
// over the screen fixture's clients: their checks pass and every fetch fails as a link failure,
// so the account's server answers while the body never comes. One check after the failure, and
// none after it has answered; 点击重试 checks once more, by the user's hand. Every check is
// counted where the engine makes its IMAP clients (one per check).
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "app/UI/Mail_Nav/JTMessageVC.h"

#include "platform/ui/NavigationController.h"

namespace mailuitest {
namespace {

class JTMessageVCServerWatchTest : public MailUiTest {
protected:
    void SetUp() override
    {
        MailUiTest::SetUp();
        ASSERT_TRUE(mailfixture::prepare(mailfixture::Server::Cache));
        // prepare() installs its own clients: counted ones instead.
        JTMailClientFactory::install(clients());
        JTMailCore2Manager::releaseShareInstance();
        root_ = std::make_shared<ui::ViewController>();
        nav_ = std::make_shared<ui::NavigationController>(root_);
        window_->setRootViewController(nav_);
    }
    void TearDown() override
    {
        viewer_.reset();
        nav_.reset();
        root_.reset();
        MailUiTest::TearDown();
    }
    JTMailClientFactory clients() override
    {
        auto factory = mailfixture::clientFactory(mailfixture::Server::Cache);
        factory.makeImap
            = [make = factory.makeImap, made = checks_](const mail::SessionSettings& settings) {
                  ++*made;
                  return make(settings);
              };
        return factory;
    }
    // A mail of the inbox whose body is not cached, read already.
    static mail::ImapMessage uncached()
    {
        mail::ImapMessage message;
        message.uid = 4242;
        message.sequenceNumber = 1;
        message.uidValidity = mailfixture::kUidValidity;
        message.flags = mail::MessageFlagSeen;
        message.header.subject = "季度报告";
        message.header.messageID = "report@orbalt.test";
        return message;
    }
    // The clock moved on five seconds at a time, its due work settled after each.
    void runClock(double seconds)
    {
        for (double run = 0; run < seconds; run += 5) {
            clock_->runFor(5);
            settle();
        }
    }

    std::shared_ptr<int> checks_ = std::make_shared<int>(0);
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<JTMessageVC> viewer_;
};

TEST_F(JTMessageVCServerWatchTest, ABodyStillFailingOnceTheServerAnsweredIsNotWaitedForAgain)
{
    const std::string bob = mailfixture::kUserName;
    ASSERT_TRUE(engine()->creatSession(bob));
    settle();
    ASSERT_TRUE(engine()->hasSession(bob));
    *checks_ = 0;

    viewer_ = std::make_shared<JTMessageVC>(bob, "INBOX", uncached());
    nav_->pushViewController(viewer_, false);
    settle();
    // The fetch failed for want of the link: the server is looked for.
    EXPECT_TRUE(viewer_->isBodyFailed());
    EXPECT_TRUE(viewer_->isWaitingForServer());
    EXPECT_TRUE(engine()->isServerWatchScheduled(bob));

    // It answers the check at 5 s; the body fails again, and that is the answer: ten minutes
    // on, no other check was made.
    runClock(600);
    EXPECT_EQ(*checks_, 1);
    EXPECT_TRUE(viewer_->isBodyFailed());
    EXPECT_FALSE(viewer_->isWaitingForServer());
    EXPECT_FALSE(engine()->isServerWatchScheduled(bob));
    EXPECT_EQ(viewer_->failureLabel()->text(), JTMessageVC::kLoadFailedText);
    EXPECT_TRUE(ui::drive::isShown(*viewer_->retryButton()));

    // 点击重试: the account is checked again by the user's hand, which is the server's answer
    // to this try too; the body failing once more, it rests again.
    ASSERT_TRUE(ui::drive::tap(*viewer_->retryButton()));
    settle();
    runClock(600);
    EXPECT_EQ(*checks_, 2);
    EXPECT_TRUE(viewer_->isBodyFailed());
    EXPECT_FALSE(viewer_->isWaitingForServer());
    EXPECT_FALSE(engine()->isServerWatchScheduled(bob));
    EXPECT_TRUE(ui::drive::isShown(*viewer_->retryButton()));
    window_->setRootViewController(nullptr);
}

}  // namespace
}  // namespace mailuitest
