// The mailbox list as a user reaches it: the main tab bar, a tap on 邮箱, the stand-in
// account's folders on the mail home, and a tap on a folder. The inbox opens with its cached
// rows, a folder seen for the first time shows 首次获取邮件 until its (failing) answer, an
// empty folder shows only 更多邮件, and a pull on the inbox turns the header to 释放 刷新. The
// mail engine runs over the screen fixture's clients (no server).
#include "app/shell/RXMainTabBarVC.h"

#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/account/JTProfile.h"
#include "app/common/Alert.h"
#include "app/shell/MainTabRoots.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class MailListRoadTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        servicetest::startSignedOut();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        shelltest::stubPageRoots();
        setMainTabRootMaker(kMailTab, nullptr);
        setMainTabRootMaker(kMessagesTab, [] { return std::make_shared<ui::ViewController>(); });
        setMainTabRootMaker(kContactsTab, [] { return std::make_shared<ui::ViewController>(); });
        ASSERT_TRUE(mailfixture::prepare(mailfixture::Server::Cache));
        auto store = mailfixture::openStore();
        ASSERT_TRUE(store);
        std::vector<mail::ImapMessage> inbox;
        for (std::uint32_t uid = 1; uid <= 12; ++uid) {
            mail::ImapMessage m;
            m.uid = uid;
            m.uidValidity = mailfixture::kUidValidity;
            m.mainPart.mimeType = "text/plain";
            m.header.subject = "road " + std::to_string(uid);
            inbox.push_back(m);
        }
        store->insertMessages("INBOX", inbox);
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
        JTMailCore2Manager::releaseShareInstance();
        settle();
        JTMailClientFactory::install({});
        for (int tab = kHomeTab; tab < kMainTabCount; ++tab)
            setMainTabRootMaker(static_cast<MainTabIndex>(tab), nullptr);
        foundation::Reachability::setStatusOverride(std::nullopt);
        servicetest::endSignedOut();
        UiTest::TearDown();
    }

    void settle()
    {
        foundation::RunLoop::main().drain();
        clock->runUntilIdle();
        foundation::RunLoop::main().drain();
    }
    // The tab bar, a tap on 邮箱, the home's folders shown, a tap on the folder titled `title`.
    std::shared_ptr<JTMailListVC> openFolder(const std::string& title, bool settleAfter = true)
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
        auto nav = tabs->mailNavController();
        EXPECT_TRUE(nav);
        if (!nav)
            return nullptr;
        auto row = ui::drive::findShownByText(*nav->view(), title);
        EXPECT_TRUE(row) << "no folder " << title << " on the mail home";
        if (!row || !ui::drive::tap(*row))
            return nullptr;
        if (settleAfter) {
            clock->runFor(1);
            settle();
        }
        return std::dynamic_pointer_cast<JTMailListVC>(nav->topViewController());
    }

    testsupport::TempHome home_;
    std::shared_ptr<RXMainTabBarVC> tabs;
};

TEST_F(MailListRoadTest, TheInboxOpensWithItsCachedRows)
{
    auto list = openFolder("收件箱");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "收件箱");
    ASSERT_EQ(list->paging().size(), 10u);
    EXPECT_EQ(list->paging().rows().front().header.subject, "road 12");
    EXPECT_TRUE(ui::drive::findShownByText(*list->view(), "road 12"));
    // The refresh over the cache failed (no server) and ended; a failed folder load leaves
    // 更多邮件 as the load left it, disabled.
    EXPECT_FALSE(list->isReloading());
    EXPECT_FALSE(list->getMoreMailBtn()->isEnabled());
}

TEST_F(MailListRoadTest, AFolderSeenForTheFirstTimeShowsTheFirstLoadBox)
{
    auto list = openFolder("Archive/2025", false);
    ASSERT_TRUE(list);
    ASSERT_TRUE(Alert::labelView());
    EXPECT_EQ(Alert::labelView()->text(), JTMailListVC::kFirstLoadText);
    clock->runFor(1);
    settle();
    EXPECT_FALSE(Alert::isAlertViewShowing());
    EXPECT_EQ(list->paging().size(), 0u);
}

TEST_F(MailListRoadTest, AnEmptyFolderShowsOnlyTheFooter)
{
    auto list = openFolder("垃圾箱");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->mailTableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(ui::drive::isShown(*list->getMoreMailBtn()));
    EXPECT_EQ(list->getMoreMailBtn()->currentTitle(), JTMailListVC::kMoreTitle);
}

TEST_F(MailListRoadTest, APullOnTheInboxTurnsTheHeaderToRelease)
{
    auto list = openFolder("收件箱");
    ASSERT_TRUE(list);
    const ui::Point finger { 187, 300 };
    window->touchDown(1, finger);
    for (int i = 1; i <= 10; ++i)
        window->touchMove(1, { finger.x, finger.y + 30.0 * i });
    EXPECT_EQ(list->refreshHeaderView()->statusLabel()->text(), "释放 刷新");
    window->touchUp(1, { finger.x, finger.y + 300 });
    settle();
    EXPECT_EQ(list->refreshHeaderView()->statusLabel()->text(), "加载中...");
}

}  // namespace
