// The side drawer as a user meets it: the app launched as `orbalt` launches it (the shell's
// services, the delegate, the router), 张伟 logs in on the login screen against the stand-ins,
// and the task list's drawer button opens the menu over the main tab bar. From there every row
// and the header reach their screens, and the screens behind them: the phone change, the corp's
// member list with the global search, member editing and the invitation, and the switch to the
// user's other corp, which puts a new drawer with a new tab bar in place.
#include "app/UI/account/JTChangePhoneVC.h"
#include "app/UI/account/JTGuideBubbleView.h"
#include "app/UI/account/JTLoginVC.h"
#include "app/UI/account/JTUserCenterVC.h"
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/corp/JTChangeCorpVC.h"
#include "app/UI/corp/JTChangeMemberInfoVC.h"
#include "app/UI/corp/JTCorpAccountVC.h"
#include "app/UI/corp/JTCorpMemberCell.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/corp/JTInviteFriendVC.h"
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/UI/tasks/internal/TaskDetailLinks.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/common/JTButton.h"
#include "app/common/JTContactSelector.h"
#include "app/common/JTSearchDisplayCell.h"
#include "app/common/JTTextField.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/JTAboutVC.h"
#include "app/shell/JTLeftSideBarVC.h"
#include "app/shell/JTSettingVC.h"
#include "app/shell/JTTransitionalPageView.h"
#include "app/shell/PlatformServices.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/app/shell/ShellServicesTestSupport.h"

#include "platform/device/Analytics.h"
#include "platform/device/PushRegistry.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace shelltest {
namespace {

using Route = AppRouter::Route;

class DrawerRoadTest : public ShellServicesRoadTest {
protected:
    void beforeServices() override
    {
        // The real task list: its drawer button is the way into the menu.
        setMainTabRootMaker(kTasksTab, nullptr);
    }
    void SetUp() override
    {
        ShellServicesRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        JTProfile::shareInstance()->setGuideVersion(foundation::AppInfo::shortVersion());
    }

    void launchAndLogIn()
    {
        ShellServicesRoadTest::launchAndLogIn(app, {}, [this](AppDelegate& launched) {
            launched.router()->setRecommendPresenter(
                [this](const std::vector<PXInvitorModel>& inviters, auto) { offered = inviters; });
        });
    }

    [[nodiscard]] std::shared_ptr<JTLeftSideBarVC> menu() const
    {
        return std::dynamic_pointer_cast<JTLeftSideBarVC>(TYDrawerSliderVCTestApi::leftVC());
    }

    // Back on the task list, its drawer button opens the menu, as a finger would.
    void openDrawerFromTheTaskList()
    {
        auto tabs = shownTabBar();
        ASSERT_TRUE(tabs);
        if (auto nav = selectedNav())
            (void)nav->popToRootViewController(false);
        clock->runFor(0.5);
        tapTab(*tabs, kTasksTab);
        window->layoutIfNeeded();
        ASSERT_EQ(tabs->selectedIndex(), kTasksTab);
        auto list = std::dynamic_pointer_cast<JTMainTaskViewController>(top());
        ASSERT_TRUE(list);
        auto button = list->leftBarButton();
        ASSERT_TRUE(button);
        ASSERT_TRUE(ui::drive::tap(*button));
        clock->runFor(TYDrawerSliderVC::kAnimationSeconds + 0.1);
        ASSERT_TRUE(TYDrawerSliderVC::isLeftSideShowing());
    }

    // Taps the menu's row showing `text`; the menu closes and the row's screen is pushed.
    void tapMenuRow(const std::string& text)
    {
        auto shown = ui::drive::findShownByText(*menu()->view(), text);
        ASSERT_TRUE(shown) << text;
        ASSERT_TRUE(ui::drive::tap(*shown)) << text;
        clock->runFor(TYDrawerSliderVC::kAnimationSeconds + 0.1);
        EXPECT_FALSE(TYDrawerSliderVC::isLeftSideShowing());
        settle();
    }

    void tapShownText(const std::string& text)
    {
        auto top = this->top();
        ASSERT_TRUE(top);
        auto shown = ui::drive::findShownByText(*top->view(), text);
        ASSERT_TRUE(shown) << text;
        ASSERT_TRUE(ui::drive::tap(*shown)) << text;
        settle();
    }
};

TEST_F(DrawerRoadTest, FromLaunchTheDrawerReachesEveryRowAndTheScreensBehindThem)
{
    launchAndLogIn();
    ASSERT_TRUE(std::dynamic_pointer_cast<TYDrawerSliderVC>(window->rootViewController()));
    auto firstTabs = shownTabBar();
    ASSERT_TRUE(firstTabs);
    ASSERT_TRUE(menu());
    EXPECT_DOUBLE_EQ(TYDrawerSliderVCTestApi::offset(), AppRouter::kDrawerOffset);
    EXPECT_FALSE(TYDrawerSliderVC::isLeftSideShowing());

    // The header: the user, and his account page with the phone change behind it.
    openDrawerFromTheTaskList();
    settle();
    EXPECT_EQ(menu()->nameLabel()->text(), "张伟");
    EXPECT_EQ(menu()->phoneLabel()->text(), kZhangPhone);
    const std::string corpName = JTProfile::shareInstance()->getCorpName().value_or("");
    ASSERT_FALSE(corpName.empty());
    EXPECT_TRUE(ui::drive::findShownByText(*menu()->view(), corpName)) << "row 0 names the corp";
    EXPECT_FALSE(ui::drive::findShownByText(*menu()->view(), "企业账户"));
    ASSERT_TRUE(ui::drive::tap(*menu()->headerView()));
    clock->runFor(TYDrawerSliderVC::kAnimationSeconds + 0.1);
    settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<JTUserCenterVC>(top()));
    tapShownText("更改手机号");
    EXPECT_TRUE(std::dynamic_pointer_cast<JTChangePhoneVC>(top()));

    // About and settings.
    struct Case {
        const char* row;
        const char* screen;
    };
    for (const Case& c : { Case { "关于", "JTAboutVC" }, Case { "设置", "JTSettingVC" } }) {
        SCOPED_TRACE(c.row);
        openDrawerFromTheTaskList();
        tapMenuRow(c.row);
        ASSERT_TRUE(top());
        EXPECT_EQ(top()->className(), c.screen);
    }

    // The corp account: the member list with the global search, member editing, invitation.
    openDrawerFromTheTaskList();
    tapMenuRow(corpName);
    auto account = std::dynamic_pointer_cast<JTCorpAccountVC>(top());
    ASSERT_TRUE(account);
    ASSERT_TRUE(wait([&] { return !account->isLoading(); }));
    settle();
    EXPECT_TRUE(account->isAdmin());
    tapShownText("管理团队成员");
    auto members = std::dynamic_pointer_cast<JTCorpMemberVC>(top());
    ASSERT_TRUE(members);
    ASSERT_TRUE(wait([&] { return !members->isLoading(); }));
    settle();

    // The member list's bar is the global search's way in: its hits show over the list.
    ASSERT_TRUE(ui::drive::tap(*members->searchBar()));
    window->typeText("李娜");
    settle();
    bool foundLi = false;
    for (const auto& cell : ui::drive::findAllOf<JTSearchDisplayCell>(*window))
        foundLi = foundLi
            || (ui::drive::isShown(*cell) && cell->nameLabel()
                && cell->nameLabel()->text() == "李娜");
    EXPECT_TRUE(foundLi);
    // Leaving the search as a user does, with its cancel button.
    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    settle();

    std::shared_ptr<JTCorpMemberCell> li;
    for (const auto& row : ui::drive::findAllOf<JTCorpMemberCell>(*members->membersTableView()))
        if (row->contacter() && row->contacter()->name == "李娜")
            li = row;
    ASSERT_TRUE(li);
    ASSERT_TRUE(ui::drive::tap(*li->editButton()));
    settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<JTChangeMemberInfoVC>(top()));
    selectedNav()->popViewController(false);
    settle();
    ASSERT_EQ(top(), members);
    ASSERT_TRUE(wait([&] { return !members->isLoading(); }));
    settle();
    ASSERT_TRUE(members->addMembersView());
    ASSERT_TRUE(ui::drive::tap(*members->addMembersView()));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<JTInviteFriendVC>(top()));
    while (auto alert = ui::AlertView::current())
        alert->dismissWithClickedButtonIndex(0);

    // Switching to his other corp: a new drawer with a new tab bar, in 1002.
    openDrawerFromTheTaskList();
    tapMenuRow("切换团队");
    auto change = std::dynamic_pointer_cast<JTChangeCorpVC>(top());
    ASSERT_TRUE(change);
    ASSERT_TRUE(wait([&] { return !change->isLoading(); }));
    settle();
    ASSERT_EQ(change->corps().size(), 2u);
    auto drawerBefore = window->rootViewController();
    std::string other;
    for (const auto& corp : change->corps())
        if (corp->corpID != "1001")
            other = corp->corpName;
    ASSERT_FALSE(other.empty());
    tapShownText(other);
    ASSERT_TRUE(wait([&] {
        return window->rootViewController() != drawerBefore && !Alert::isAlertViewShowing()
            && app->router()->route() == Route::Main;
    }));
    settle();
    EXPECT_EQ(JTProfile::shareInstance()->getCorpID(), "1002");
    ASSERT_TRUE(std::dynamic_pointer_cast<TYDrawerSliderVC>(window->rootViewController()));
    auto secondTabs = shownTabBar();
    ASSERT_TRUE(secondTabs);
    EXPECT_NE(secondTabs, firstTabs);
    openDrawerFromTheTaskList();
    EXPECT_TRUE(ui::drive::findShownByText(*menu()->view(), other)) << "row 0 names the new corp";
}

// The menu's texts at each screen size, from the launch: each is drawn whole, as in a label with
// room for its line, at scale 1 (a desktop's window) and 2. The rows' 18-point labels are lower
// than a 16-point line, which had lost its bottom: 关于 read 关干.
class DrawerRoadSizeTest : public DrawerRoadTest, public testing::WithParamInterface<ui::Size> {
protected:
    void SetUp() override
    {
        DrawerRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        ui::Screen::setSize(GetParam());
        window->setFrame(ui::Screen::bounds());
    }
    [[nodiscard]] std::string sizeName() const
    {
        return std::to_string(static_cast<int>(GetParam().width)) + "x"
            + std::to_string(static_cast<int>(GetParam().height));
    }
};

// Pixel rows of a label's glyphs and their summed alpha, the label drawn alone.
std::pair<int, double> inkOf(ui::Label& label, double scale)
{
    auto img = ui::Renderer::renderImage(label, scale);
    std::pair<int, double> ink { 0, 0 };
    for (int y = 0; y < img->pixelHeight(); ++y) {
        double row = 0;
        for (int x = 0; x < img->pixelWidth(); ++x)
            row += img->pixelColor(x, y).alpha;
        ink.first += row > 0.05;
        ink.second += row;
    }
    return ink;
}

TEST_P(DrawerRoadSizeTest, TheMenuTextsAreDrawnWhole)
{
    launchAndLogIn();
    openDrawerFromTheTaskList();
    settle();
    const std::string corpName = JTProfile::shareInstance()->getCorpName().value_or("");
    for (const std::string& text : { std::string("关于"), std::string("设置"),
             std::string("切换团队"), corpName, std::string(kZhangPhone) }) {
        auto label = std::dynamic_pointer_cast<ui::Label>(
            ui::drive::findShownByText(*menu()->view(), text));
        ASSERT_TRUE(label) << text;
        ui::Label roomy({ 0, 0, label->bounds().width(), 60 });
        roomy.setFont(label->font());
        roomy.setText(text);
        for (double scale : { 1.0, 2.0 }) {
            SCOPED_TRACE(text + " at scale " + std::to_string(scale));
            const auto shown = inkOf(*label, scale), whole = inkOf(roomy, scale);
            ASSERT_GT(whole.second, 10);
            EXPECT_NEAR(shown.first, whole.first, 1);
            EXPECT_NEAR(shown.second, whole.second, whole.second * 0.02);
        }
    }
    const auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "drawer";
    std::filesystem::create_directories(dir);
    for (double scale : { 1.0, 2.0 })
        EXPECT_TRUE(ui::Renderer::renderPNG(*window,
            dir / ("drawer-" + sizeName() + "@" + std::to_string(int(scale)) + "x.png"), scale));
}

INSTANTIATE_TEST_SUITE_P(Screens, DrawerRoadSizeTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const testing::TestParamInfo<ui::Size>& info) {
        return std::to_string(static_cast<int>(info.param.width)) + "x"
            + std::to_string(static_cast<int>(info.param.height));
    });

}  // namespace
}  // namespace shelltest
