// The viewer of a cached mail over the screen fixture's clients (no server, no display), its
// page's build held at a gate on the pool: what the user sees from the tap until the page is
// handed to the web view, and after.
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/UI/Mail_Nav/internal/MailViewerFixture.h"
#include "tests/app/UI/Mail_Nav/PageBuildGate.h"

#include "platform/ui/NavigationController.h"

namespace mailuitest {
namespace {

class JTMessageVCPageBuildTest : public MailUiTest {
protected:
    void SetUp() override
    {
        MailUiTest::SetUp();
        ASSERT_TRUE(mailfixture::prepare(mailfixture::Server::Cache));
        ASSERT_TRUE(mailviewerfixture::store());
        // bob's account opened, as the mail tab opens it before any of its mails.
        ASSERT_TRUE(engine()->creatSession(mailfixture::kUserName));
        ASSERT_TRUE(waitFor([] { return engine()->hasSession(mailfixture::kUserName); }));
        nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window_->setRootViewController(nav_);
    }
    void TearDown() override
    {
        gate_.open();
        nav_.reset();
        MailUiTest::TearDown();
    }

    // The engine is not started: its placeholder stands for the page.
    testsupport::ScopedNoDisplay noDisplay_;
    std::shared_ptr<ui::NavigationController> nav_;
    PageBuildGate gate_;
};

// From the tap: the header at once, the spinner turning and the page hidden while the body is
// read and while its page builds; only the handed-over page ends that, once.
TEST_F(JTMessageVCPageBuildTest, TheHeaderAndTheSpinnerShowUntilThePageIsHandedOver)
{
    auto message = mailviewerfixture::message(mailviewerfixture::kReportUid);
    ASSERT_TRUE(message);
    auto viewer = std::make_shared<JTMessageVC>(mailfixture::kUserName, "INBOX", *message);
    viewer->pictureFolder = home_.path() / "tmp" / "pictures";
    viewer->pageBuild = gate_.build();
    nav_->pushViewController(viewer, false);
    window_->layoutIfNeeded();
    const auto loading = [&] {
        EXPECT_TRUE(ui::drive::isShown(*viewer->shortHeader()));
        EXPECT_EQ(viewer->shortHeader()->subjectLabel()->text(), "季度报告");
        EXPECT_TRUE(viewer->activityIndicator()->isAnimating());
        EXPECT_TRUE(ui::drive::isShown(*viewer->activityIndicator()));
        EXPECT_TRUE(viewer->messageWebView()->webView()->isHidden());
        EXPECT_FALSE(viewer->isBodyShown());
        EXPECT_FALSE(viewer->isBodyFailed());
        EXPECT_TRUE(viewer->loadedPages().empty());
    };
    {
        SCOPED_TRACE("the tap's turn");
        loading();
    }

    // The engine read the body from the cache; its page is building.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return gate_.begun() == 1; }, 30));
    foundation::RunLoop::main().drain();
    window_->layoutIfNeeded();
    {
        SCOPED_TRACE("building");
        ASSERT_TRUE(viewer->htmlBody());
        EXPECT_TRUE(viewer->isBuildingPage());
        loading();
    }

    gate_.open();
    settle();
    window_->layoutIfNeeded();
    ASSERT_EQ(viewer->loadedPages().size(), 1u);
    EXPECT_EQ(viewer->loadedPages()[0],
        mailbody::secondPass(mailbody::buildPage(*viewer->htmlBody()).html));
    EXPECT_NE(viewer->loadedPages()[0].find("cid:logo@orbalt.test"), std::string::npos);
    EXPECT_TRUE(viewer->isBodyShown());
    EXPECT_FALSE(viewer->activityIndicator()->isAnimating());
    EXPECT_FALSE(viewer->messageWebView()->webView()->isHidden());
    EXPECT_EQ(viewer->messageWebView()->footerView(), viewer->attachmentTable());
    EXPECT_EQ(gate_.begun(), 1);
    EXPECT_EQ(gate_.stopped(), 0);
}

}  // namespace
}  // namespace mailuitest
