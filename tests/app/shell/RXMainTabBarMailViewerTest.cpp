// The viewer's screens reached as a user reaches them: the main tab bar, a tap on 邮箱, bob's
// account opened from its cache (the screen fixture's clients, no server, no display), then the
// message opened as the mailbox list's row opens it (through the viewer's opener), " 更多" for
// the long header, a token for the contact page, "打开" on the recording for the player, and
// the hostile message shown without its scripts.
#include "app/shell/RXMainTabBarVC.h"

#include "app/UI/Mail_Nav/JTAttachmentCell.h"
#include "app/UI/Mail_Nav/JTMailContactVC.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/UI/Mail_Nav/internal/MailViewerFixture.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/common/JTMediaPlayerVC.h"
#include "app/shell/MainTabRoots.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Drives the viewer through the real tab bar and the mail engine. Each test calls openMailTab()
// first, since openMessage() pushes onto that bar's mail stack, and then works on the viewer it
// returns.
class RXMainTabBarMailViewerTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        // Done before the base SetUp, so the UI starts without either variable. Only variables
        // that were set are saved; one that was unset stays unset afterwards.
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY" })
            if (const char* value = std::getenv(name)) {
                // The value is copied into a string before unsetenv, as the pointer from getenv
                // may not survive the change.
                saved.emplace_back(name, value);
                unsetenv(name);
            }
        UiTest::SetUp();
        servicetest::startSignedOut();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        auto user = std::make_shared<JTUserInfo>();
        // The fixture's own user, so the signed-in user matches the one its accounts are prepared
        // for.
        user->userID = mailfixture::kUserID;
        JTUserInfoManager::shareInstance()->setUserInfo(user);
        shelltest::stubPageRoots();
        setMainTabRootMaker(kMailTab, nullptr);
        setMainTabRootMaker(kMessagesTab, [] { return std::make_shared<ui::ViewController>(); });
        setMainTabRootMaker(kContactsTab, [] { return std::make_shared<ui::ViewController>(); });
        // The account is prepared first and the viewer's messages stored after it. If either step
        // fails, gtest skips the test body but still runs TearDown, which therefore copes with
        // tabs being null.
        ASSERT_TRUE(mailfixture::prepare(mailfixture::Server::Cache));
        ASSERT_TRUE(mailviewerfixture::store());
    }
    void TearDown() override
    {
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        Alert::dismissLoadingView();
        clock->runFor(1);
        settle();
        window->setRootViewController(nullptr);
        tabs.reset();
        // Released after the screens are gone and before the client factory is taken out, with a
        // settle between for the work the release leaves queued.
        JTMailCore2Manager::releaseShareInstance();
        settle();
        JTMailClientFactory::install({});
        for (int tab = kHomeTab; tab < kMainTabCount; ++tab)
            setMainTabRootMaker(static_cast<MainTabIndex>(tab), nullptr);
        foundation::Reachability::setStatusOverride(std::nullopt);
        servicetest::endSignedOut();
        UiTest::TearDown();
        // Put back last, once the base class has finished, so the UI never sees a display during
        // the test.
        for (const auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
    }
    // The second drain picks up what the timers posted to the main loop while the clock ran.
    void settle()
    {
        foundation::RunLoop::main().drain();
        clock->runUntilIdle();
        foundation::RunLoop::main().drain();
    }
    // The app's tab bar, 邮箱 tapped, bob's account opened.
    void openMailTab()
    {
        tabs = std::make_shared<RXMainTabBarVC>();
        window->setRootViewController(tabs);
        window->layoutIfNeeded();
        settle();
        auto bar = tabs->tabBar();
        ui::Rect item = bar->itemFrame(kMailTab);
        ui::Rect frame = bar->convertRectTo(bar->bounds(), nullptr);
        ui::drive::tapAt(*window, { frame.x() + item.midX(), frame.y() + item.midY() });
        clock->runFor(0.5);
        settle();
        ASSERT_EQ(tabs->selectedIndex(), kMailTab);
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [] {
                // The engine may not exist on the first checks, so null counts as not ready yet.
                auto engine = JTMailCore2Manager::shareDefaultInstance();
                return engine && engine->hasSession(mailfixture::kUserName);
            },
            10));
        settle();
    }
    // The message opened as the list's row opens it.
    std::shared_ptr<JTMessageVC> openMessage(std::uint32_t uid)
    {
        auto message = mailviewerfixture::message(uid);
        EXPECT_TRUE(message);
        if (!message)
            return nullptr;
        auto screen = mailroutes::makeMessageViewer(mailfixture::kUserName, "INBOX", *message);
        auto viewer = std::dynamic_pointer_cast<JTMessageVC>(screen);
        EXPECT_TRUE(viewer);
        if (!viewer)
            return nullptr;
        tabs->mailNavController()->pushViewController(viewer, true);
        clock->runFor(0.5);
        settle();
        EXPECT_TRUE(
            foundation::RunLoop::main().runUntil([&] { return viewer->isBodyShown(); }, 10));
        // The body may have changed the sizes of things, so frames are brought up to date before a
        // test taps by position.
        window->layoutIfNeeded();
        return viewer;
    }
    // The screen on top of the mail stack, such as a contact page pushed over the viewer.
    std::shared_ptr<ui::ViewController> top() const
    {
        return tabs->mailNavController()->topViewController();
    }

    // Name and value of each display variable taken away in SetUp.
    std::vector<std::pair<std::string, std::string>> saved;
    testsupport::TempHome home_;
    std::shared_ptr<RXMainTabBarVC> tabs;
};

TEST_F(RXMainTabBarMailViewerTest, AMessageShowsItsHeaderBodyAndAttachments)
{
    openMailTab();
    auto viewer = openMessage(mailviewerfixture::kReportUid);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->title(), "邮件");
    EXPECT_TRUE(ui::drive::isShown(*viewer->shortHeader()->subjectLabel()));
    EXPECT_EQ(viewer->shortHeader()->subjectLabel()->text(), "季度报告");
    // The match is exact, including the space after each recipient's name, the last one too.
    EXPECT_EQ(viewer->shortHeader()->summaryLabel()->text(), "Alice 发至 我 、Carol Wang ");
    ASSERT_FALSE(viewer->loadedPages().empty());
    // The inline image is still referred to by its cid in the loaded page, not replaced by a file
    // or data address.
    EXPECT_NE(viewer->loadedPages()[0].find("src=\"cid:logo@orbalt.test\""), std::string::npos);
    // Two files stored, the sheet not.
    std::vector<std::string> rows;
    for (long row = 0; row < 3; ++row) {
        auto cell = std::dynamic_pointer_cast<JTAttachmentCell>(
            viewer->attachmentTable()->cellForRowAtIndexPath({ 0, row }));
        ASSERT_TRUE(cell);
        // Name and button go into one string, so a single comparison covers names, order and which
        // rows can be opened: a visible button gives "季度报告.pdf 打开", a hidden one just "数据.xlsx".
        rows.push_back(
            cell->fileNameLabel()->text() + (cell->openButton()->isHidden() ? "" : " 打开"));
    }
    EXPECT_EQ(
        rows, (std::vector<std::string> { "季度报告.pdf 打开", "会议录音.wav 打开", "数据.xlsx" }));
}

TEST_F(RXMainTabBarMailViewerTest, MoreShowsTheLongHeaderAndATokenTheContactPage)
{
    openMailTab();
    auto viewer = openMessage(mailviewerfixture::kLongHeaderUid);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(ui::drive::tap(*viewer->shortHeader()->toggleButton()));
    settle();
    // The toggle swaps the header view inside the same web view, so the viewer stays on top and
    // the body is kept.
    ASSERT_EQ(viewer->messageWebView()->headerView(), viewer->longHeader());
    window->layoutIfNeeded();
    const auto& tokens = viewer->longHeader()->tokens();
    // Sixteen tokens in three groups. The first group holds only index 0, so index 1, shown as 我,
    // opens the second.
    ASSERT_EQ(tokens.size(), 1u + 9u + 6u);
    EXPECT_EQ(tokens[1]->titleForState(ui::ControlState::Normal), "我");
    ASSERT_TRUE(ui::drive::tap(*tokens[2]));
    clock->runFor(0.5);
    settle();
    auto contact = std::dynamic_pointer_cast<JTMailContactVC>(top());
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->mailboxLabel()->text(), "alice@orbalt.test");
    // This address comes without a display name, and the page leaves the name empty instead of
    // repeating the address there.
    EXPECT_EQ(contact->nameLabel()->text(), "");
    // Popped without animation so the viewer is on top again, still with its long header, for the
    // tap back to the short one.
    tabs->mailNavController()->popViewController(false);
    settle();
    ASSERT_TRUE(ui::drive::tap(*viewer->longHeader()->toggleButton()));
    EXPECT_EQ(viewer->messageWebView()->headerView(), viewer->shortHeader());
}

TEST_F(RXMainTabBarMailViewerTest, OpenOnTheRecordingPlaysItInThePlayer)
{
    openMailTab();
    auto viewer = openMessage(mailviewerfixture::kReportUid);
    ASSERT_TRUE(viewer);
    // Row 1 is the recording, in the order the attachment list has for this same message.
    auto cell = std::dynamic_pointer_cast<JTAttachmentCell>(
        viewer->attachmentTable()->cellForRowAtIndexPath({ 0, 1 }));
    ASSERT_TRUE(cell);
    // Scrolled so the row is on screen, then its "打开" tapped.
    auto& body = *viewer->messageWebView();
    // The attachments are in the footer, below the body. Scrolling to the footer's top, say 900,
    // brings it to the top of the view; the layout after it updates positions before the tap,
    // which needs the button on screen.
    body.setContentOffset({ 0, body.footerView()->frame().origin.y });
    window->layoutIfNeeded();
    ASSERT_TRUE(ui::drive::tap(*cell->openButton()));
    clock->runFor(0.5);
    settle();
    // The player is presented over the viewer, not pushed on the mail stack, so it is looked up
    // there and is gone from there once closed.
    auto player = std::dynamic_pointer_cast<JTMediaPlayerVC>(viewer->presentedViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->fileName(), "会议录音.wav");
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Playing);
    ASSERT_TRUE(ui::drive::tap(*player->closeButton()));
    clock->runFor(0.5);
    settle();
    EXPECT_FALSE(viewer->presentedViewController());
}

TEST_F(RXMainTabBarMailViewerTest, TheHostileMessageShowsWithoutItsScriptsOrRemoteParts)
{
    openMailTab();
    auto viewer = openMessage(mailviewerfixture::kHostileUid);
    ASSERT_TRUE(viewer);
    ASSERT_FALSE(viewer->loadedPages().empty());
    const std::string& page = viewer->loadedPages()[0];
    // Plain, case-sensitive searches over the whole page, so a match in visible text counts as
    // well as one in markup.
    for (const char* gone : { "<script", "onerror", "onload", "javascript:", "refresh", "<iframe",
             "evil.example", "<form" }) {
        SCOPED_TRACE(gone);
        EXPECT_EQ(page.find(gone), std::string::npos);
    }
    // The placeholder shows that the remote image was replaced, and the ordinary https link must
    // still be there, so a page that had simply been emptied would not pass.
    EXPECT_NE(page.find("[远程图片未加载]"), std::string::npos);
    EXPECT_NE(page.find("https://www.orbalt.test/help"), std::string::npos);
    // Checked apart from the markup: the web view itself must also be set to refuse remote
    // content.
    EXPECT_FALSE(viewer->messageWebView()->webView()->allowsRemoteContent());
}

}  // namespace
