// The task tab of the main tab bar against the stand-in platform server: 张伟 signed in to corp
// 1001 with his tasks synced (the task logic's fixture). The task list is the tab's root and
// loads when its tab is tapped; its drawer button works the shell's drawer; and the global
// search of the messages tab opens a task on its discussion. Only the task tab's root is real:
// plain screens stand in for the other roots, so no IM session starts.
#include "app/shell/RXMainTabBarVC.h"

#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSearchDisplayController.h"
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/UI/tasks/JTTaskChatViewController.h"
#include "app/UI/tasks/internal/TaskChatModel.h"
#include "app/shell/MainTabRoots.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/TYDrawerSliderVC.h"
#include "tests/app/UI/tasks/logic/TaskLogicTestSupport.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr unsigned kOngoing = JTTaskInfo::kListOngoing;

class RXMainTabBarTasksTest : public tasklogictest::TaskLogicTest {
protected:
    void SetUp() override
    {
        TaskLogicTest::SetUp();
        ui::Screen::setSize({ 375, 667 });
        ui::Application::reset();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        foundation::Dictionary flags;
        for (const char* flag : { "main_page", "message" })
            flags.set(flag, foundation::Value(true));
        JTProfile::shareInstance()->setFunctionsPermission(flags);
        for (MainTabIndex tab : { kHomeTab, kMessagesTab, kContactsTab, kMailTab, kMoreTab }) {
            setMainTabRootMaker(tab, [title = mainTabRoots()[tab].title] {
                auto screen = std::make_shared<ui::ViewController>();
                screen->setTitle(title);
                return screen;
            });
        }
    }
    void TearDown() override
    {
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        if (auto shown = list())
            settle(*shown);
        window->setRootViewController(nullptr);
        tabs.reset();
        window.reset();
        ui::Application::reset();
        TYDrawerSliderVCTestApi::reset();
        JTTaskDrawerHooks::install({});
        JTConversationNeighbours::install(nullptr);
        for (int tab = kHomeTab; tab < kMainTabCount; ++tab)
            setMainTabRootMaker(static_cast<MainTabIndex>(tab), nullptr);
        TaskLogicTest::TearDown();
    }

    // The tab bar as the window's root, or as the drawer's main screens.
    void show(bool inDrawer = false)
    {
        tabs = std::make_shared<RXMainTabBarVC>();
        if (inDrawer)
            window->setRootViewController(
                TYDrawerSliderVC::create(std::make_shared<ui::ViewController>(), tabs, 250));
        else
            window->setRootViewController(tabs);
        window->layoutIfNeeded();
    }
    [[nodiscard]] std::shared_ptr<JTMainTaskViewController> list() const
    {
        if (!tabs || !tabs->taskNavController())
            return nullptr;
        return std::dynamic_pointer_cast<JTMainTaskViewController>(
            tabs->taskNavController()->viewControllers().front());
    }
    // Taps item `index` of the bar as a finger would.
    void tapTab(int index)
    {
        auto bar = tabs->tabBar();
        ui::Rect item = bar->itemFrame(index);
        ui::Point at = bar->convertPointTo({ item.midX(), item.midY() }, nullptr);
        ui::drive::tapAt(*window, at);
        window->layoutIfNeeded();
    }
    // Runs the queues until the list's loads are done and nothing is refreshing.
    void settle(JTMainTaskViewController& shown)
    {
        ASSERT_TRUE(wait([&] {
            clock_->runUntilIdle();
            if (shown.pendingLoads() > 0)
                return false;
            for (unsigned tab :
                { JTTaskInfo::kListOngoing, JTTaskInfo::kListStarred, JTTaskInfo::kListArchived }) {
                auto header = shown.refreshHeader(tab);
                if (header && header->isRefreshing())
                    return false;
            }
            return true;
        }));
        clock_->runUntilIdle();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<RXMainTabBarVC> tabs;
};

TEST_F(RXMainTabBarTasksTest, TheTaskTabHoldsTheTaskListAndATapShowsItOverTheBar)
{
    show();
    const auto& controllers = tabs->viewControllers();
    ASSERT_EQ(controllers.size(), static_cast<std::size_t>(kMainTabCount));
    ASSERT_EQ(controllers[kTasksTab], tabs->taskNavController());
    const ui::TabBarItem& item = controllers[kTasksTab]->tabBarItem();
    EXPECT_EQ(item.title, "事儿");
    ASSERT_TRUE(item.image && item.selectedImage);
    EXPECT_EQ(item.image->name(), "icon_task_nm");
    EXPECT_EQ(item.selectedImage->name(), "icon_task_pre");
    auto shown = list();
    ASSERT_TRUE(shown) << "the task tab's root is the task list";
    EXPECT_EQ(tabs->taskNavController()->viewControllers().size(), 1u);
    ASSERT_EQ(tabs->selectedIndex(), kMessagesTab);

    tapTab(kTasksTab);
    EXPECT_EQ(tabs->selectedIndex(), kTasksTab);
    EXPECT_EQ(tabs->selectedViewController(), tabs->taskNavController());
    EXPECT_FALSE(ui::AlertView::current()) << "the task tab is behind no flag";
    settle(*shown);
    // The first load shows 张伟's task of the corp.
    ASSERT_EQ(shown->model().rowCount(kOngoing), 1);
    EXPECT_EQ(shown->model().taskAtRow(kOngoing, 0)->name, "季度总结");
    EXPECT_EQ(shown->title(), "事儿");
    EXPECT_TRUE(shown->leftBarButton()) << "the drawer button";
    EXPECT_TRUE(shown->rightBarButton()) << "the add button";
    // The list keeps the bar: its view ends where the bar begins.
    auto bar = tabs->tabBar();
    EXPECT_FALSE(bar->isHidden());
    const ui::Rect barFrame = bar->convertRectTo(bar->bounds(), nullptr);
    const ui::Rect listFrame = shown->view()->convertRectTo(shown->view()->bounds(), nullptr);
    EXPECT_NEAR(listFrame.maxY(), barFrame.y(), 0.5);
    // And so do its pages: no row sits under the bar.
    const auto& pages = shown->mainView();
    const ui::Rect pagesFrame = pages->convertRectTo(pages->bounds(), nullptr);
    EXPECT_NEAR(pagesFrame.maxY(), barFrame.y(), 0.5);

    // And back to another tab.
    tapTab(kMoreTab);
    EXPECT_EQ(tabs->selectedIndex(), kMoreTab);
}

TEST_F(RXMainTabBarTasksTest, TheDrawerButtonOnTheTaskListOpensAndClosesTheDrawer)
{
    installTaskScreens();
    show(true);
    tapTab(kTasksTab);
    auto shown = list();
    ASSERT_TRUE(shown);
    settle(*shown);
    // The pages give way to the drawer's pan.
    ASSERT_TRUE(TYDrawerSliderVC::screenPanGesture());
    EXPECT_EQ(shown->mainView()->panGestureRecognizer()->requiredToFail(),
        TYDrawerSliderVC::screenPanGesture());

    ASSERT_FALSE(TYDrawerSliderVC::isLeftSideShowing());
    auto button = shown->leftBarButton();
    ASSERT_TRUE(button);
    ASSERT_TRUE(ui::drive::tap(*button));
    clock_->runFor(TYDrawerSliderVC::kAnimationSeconds + 0.1);
    EXPECT_TRUE(TYDrawerSliderVC::isLeftSideShowing());
    EXPECT_FALSE(tabs->taskNavController()->view()->isUserInteractionEnabled())
        << "the tab ignores touches while the drawer is open";

    // The same button's action with the drawer open closes it.
    shown->leftBtnPressed();
    clock_->runFor(TYDrawerSliderVC::kAnimationSeconds + 0.1);
    EXPECT_FALSE(TYDrawerSliderVC::isLeftSideShowing());
    EXPECT_TRUE(tabs->taskNavController()->view()->isUserInteractionEnabled());
}

TEST_F(RXMainTabBarTasksTest, TheGlobalSearchOpensATaskOnItsDiscussion)
{
    installConversationNeighbours();
    auto contents = std::make_shared<ui::ViewController>();
    contents->edgesForExtendedLayout = ui::RectEdge::None;
    auto nav = ui::NavigationController::create(contents);
    window->setRootViewController(nav);
    auto bar = std::make_shared<ui::SearchBar>(ui::Rect { 0, 0, ui::Screen::size().width, 44 });
    contents->view()->addSubview(bar);
    auto search = JTSearchDisplayController::createWithSearchBar(bar, contents, 1, false);
    window->layoutIfNeeded();
    ASSERT_TRUE(ui::drive::tap(bar->searchField()));
    ASSERT_TRUE(ui::drive::typeText(*window, "季度"));
    ASSERT_TRUE(clock_->runUntilIdle());  // the sections land from the search queue
    window->layoutIfNeeded();

    ASSERT_EQ(search->searchResultArray().size(), 1u);
    ASSERT_EQ(search->searchResultArray()[0].resultObjectArray.size(), 1u);
    auto cell = search->searchResultsTableView()->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(cell);
    ASSERT_TRUE(ui::drive::tap(*cell));
    auto discussion = std::dynamic_pointer_cast<JTTaskChatViewController>(nav->topViewController());
    ASSERT_TRUE(discussion) << "the tap pushes the task's discussion";
    ASSERT_TRUE(discussion->task());
    EXPECT_EQ(discussion->task()->taskID, tasklogictest::kTask);
    ASSERT_TRUE(wait([&] {
        clock_->runUntilIdle();
        return discussion->isViewLoaded() && !discussion->isLoading();
    }));
    // It shows the entries the server holds for that task.
    ASSERT_TRUE(discussion->model());
    const auto entries = serverEntries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(discussion->model()->count(), entries.size());
    EXPECT_EQ(discussion->model()->taskID(), tasklogictest::kTask);
    nav->popViewController(false);
    clock_->runFor(1);
}

}  // namespace
