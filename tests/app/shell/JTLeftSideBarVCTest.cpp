/*
 * Tests the side menu inside a drawer over two tabs: its header and rows, what a tap opens, and
 * how it asks for fresh user data. The fixture replaces the refresh with one that only counts and
 * keeps the two callbacks, so a test decides when the answer comes and whether it succeeds.
 * install() builds menu, tabs and drawer and opens the menu, which already starts one refresh. The
 * signed-in user, the event record, the refresh hook and the screen makers are shared beyond one
 * menu, so SetUp and TearDown reset them around each test.
 */
#include "app/shell/JTLeftSideBarVC.h"

#include "app/UI/account/JTUserCenterVC.h"
#include "app/common/JTAvatarImageView.h"
#include "platform/device/Analytics.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class JTLeftSideBarVCTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The temporary home is in place before the shared profile and user manager are dropped,
        // so the ones made anew afterwards start inside it.
        home_ = std::make_unique<testsupport::TempHome>();
        JTProfile::releaseShareInstance();
        JTUserInfoManager::releaseShareInstance();
        JTUserInfoManager::installProviders();
        TYDrawerSliderVCTestApi::reset();
        device::Analytics::resetShared();
        // Neither callback is run here. They stay in the fixture until the test calls one, which
        // leaves the menu in its refreshing state meanwhile.
        JTLeftSideBarVC::setUserRefresh([this](auto success, auto failure) {
            ++refreshes;
            refreshSuccess = std::move(success);
            refreshFailure = std::move(failure);
        });
        signIn("10001", "1001", "张伟", "13800000001");
        JTProfile::shareInstance()->setCorpName("示例科技");
    }
    void TearDown() override
    {
        drawer.reset();
        TYDrawerSliderVCTestApi::reset();
        // The installed refresh captures the fixture, and the static hooks outlive it, so they are
        // cleared before it goes.
        JTLeftSideBarVC::setUserRefresh(nullptr);
        for (auto row : { JTLeftSideBarVC::Row::CorpAccount, JTLeftSideBarVC::Row::ChangeCorp,
                 JTLeftSideBarVC::Row::About, JTLeftSideBarVC::Row::Settings })
            JTLeftSideBarVC::setScreenMaker(row, nullptr);
        device::Analytics::resetShared();
        JTProfile::releaseShareInstance();
        JTUserInfoManager::releaseShareInstance();
        JTCurrentUserProvider::install(nullptr);
        home_.reset();
        UiTest::TearDown();
    }

    // Makes a new record each time and never edits the stored one, so a menu already on screen
    // shows the new data only when it reads it again.
    static void signIn(const std::string& uid, const std::string& corp, const std::string& name,
        const std::string& phone)
    {
        JTProfile::shareInstance()->setCorpID(foundation::Value(corp));
        auto record = std::make_shared<JTUserInfo>();
        record->userID = uid;
        record->name = name;
        record->phone = phone;
        JTUserInfoManager::shareInstance()->setUserInfo(record);
    }

    // The menu in a drawer over two tabs, opened.
    void install()
    {
        menu = std::make_shared<JTLeftSideBarVC>();
        tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers(
            { ui::NavigationController::create(std::make_shared<ui::ViewController>()),
                ui::NavigationController::create(std::make_shared<ui::ViewController>()) });
        // The second tab is chosen so that a screen opened on the first tab by mistake would be
        // noticed: selectedNav() looks at this one.
        tabs->setSelectedIndex(1);
        drawer = TYDrawerSliderVC::create(menu, tabs, JTLeftSideBarVC::kWidth);
        window->setRootViewController(drawer);
        window->layoutIfNeeded();
        // Opening the drawer also starts the menu's refresh, and 0.31 s lets the slide finish so
        // that taps meet the menu in its final place.
        TYDrawerSliderVC::showLeftSideVC();
        clock->runFor(0.31);
        window->layoutIfNeeded();
    }

    [[nodiscard]] std::vector<std::string> rowTitles()
    {
        std::vector<std::string> titles;
        for (long row = 0; row < 4; ++row) {
            auto cell = std::dynamic_pointer_cast<JTLeftSideBarCell>(
                menu->tableView()->cellForRowAtIndexPath({ 0, row }));
            titles.push_back(cell ? cell->titleView()->text() : "");
        }
        return titles;
    }

    [[nodiscard]] std::vector<std::string> events() const
    {
        std::vector<std::string> names;
        for (const auto& e : device::Analytics::shared()->events())
            names.push_back(e.name);
        return names;
    }

    [[nodiscard]] std::shared_ptr<ui::NavigationController> selectedNav() const
    {
        return std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController());
    }

    std::unique_ptr<testsupport::TempHome> home_;
    std::shared_ptr<JTLeftSideBarVC> menu;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<TYDrawerSliderVC> drawer;
    int refreshes = 0;
    std::function<void()> refreshSuccess;
    std::function<void()> refreshFailure;
};

TEST_F(JTLeftSideBarVCTest, HeaderShowsTheUserAndRowZeroTheCorpName)
{
    install();
    EXPECT_EQ(menu->nameLabel()->text(), "张伟");
    EXPECT_EQ(menu->phoneLabel()->text(), "13800000001");
    EXPECT_THAT(rowTitles(), testing::ElementsAre("示例科技", "切换团队", "关于", "设置"));
    EXPECT_FALSE(ui::drive::findShownByText(*window, "企业账户"));
    auto first = std::dynamic_pointer_cast<JTLeftSideBarCell>(
        menu->tableView()->cellForRowAtIndexPath({ 0, 0 }));
    EXPECT_EQ(first->titleView()->textColor(), ui::Color::rgb(92, 154, 254));
    EXPECT_EQ(menu->tableView()->rectForRow({ 0, 1 }).size.height, 70);
}

// WCAG's contrast ratio of two opaque colours, 1 to 21.
double contrast(const ui::Color& a, const ui::Color& b)
{
    auto luminance = [](const ui::Color& c) {
        auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
    };
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The user's name and the rows 切换团队, 关于 and 设置 keep their grey and read clearly on the
// drawn menu (at least 4.5:1 against what is drawn behind them), and so do the row icons
// (3:1, as for any sign), at each screen size.
TEST_F(JTLeftSideBarVCTest, TitlesNameAndIconsReadClearlyOnTheMenu)
{
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        ui::Screen::setSize(size);
        window->setFrame(ui::Screen::bounds());
        install();
        auto drawn = ui::Renderer::renderImage(*window);
        ASSERT_TRUE(drawn);
        // What is drawn behind a label: the pixel at the far end of its frame, past its text.
        auto behind = [&](const ui::View& v) {
            ui::Rect r = v.convertRectTo(v.bounds(), nullptr);
            return ui::testing::colorAt(*drawn, { r.maxX() - 2, r.midY() });
        };
        // This grey has a luminance of about 0.133, so on pure white its contrast is 1.05 / 0.183,
        // about 5.7. A darker background brings it closer to the 4.5 asked for below.
        const ui::Color grey = ui::Color::white(102.0 / 255);
        struct Shown {
            std::string name;
            std::shared_ptr<ui::Label> label;
        };
        std::vector<Shown> shown { { "name", menu->nameLabel() } };
        // Row 0 is left out, because its title has a blue of its own.
        for (long row = 1; row < 4; ++row) {
            auto cell = std::dynamic_pointer_cast<JTLeftSideBarCell>(
                menu->tableView()->cellForRowAtIndexPath({ 0, row }));
            ASSERT_TRUE(cell);
            shown.push_back({ cell->titleView()->text(), cell->titleView() });

            // The icon's darkest ink against the menu beside it.
            ui::Rect icon = cell->iconView()->convertRectTo(cell->iconView()->bounds(), nullptr);
            ui::Color beside = ui::testing::colorAt(*drawn, { icon.minX() - 4, icon.midY() });
            // The search starts at 1, the lowest ratio there is, and keeps the highest one found.
            // Edge pixels blend into the menu, so only the icon's strongest pixel is judged.
            double best = 1;
            ui::testing::forEachPixelIn(*drawn, icon, [&](int x, int y) {
                best = std::max(best, contrast(drawn->pixelColor(x, y), beside));
            });
            EXPECT_GE(best, 3.0) << cell->titleView()->text() << " icon";
        }
        for (const Shown& s : shown) {
            SCOPED_TRACE(s.name);
            EXPECT_EQ(s.label->textColor(), grey);
            EXPECT_GE(contrast(s.label->textColor(), behind(*s.label)), 4.5);
        }
        // The old drawer is taken off the window and its shared state reset before the next pass
        // builds one for another size.
        window->setRootViewController(nullptr);
        drawer.reset();
        TYDrawerSliderVCTestApi::reset();
    }
}

TEST_F(JTLeftSideBarVCTest, EachRowRecordsItsEventAndOpensItsScreenOnTheSelectedTab)
{
    struct Case {
        JTLeftSideBarVC::Row row;
        const char* event;  // empty: none
    };
    for (const Case& c : { Case { JTLeftSideBarVC::Row::CorpAccount, "" },
             Case { JTLeftSideBarVC::Row::ChangeCorp, "Change_Corp" },
             Case { JTLeftSideBarVC::Row::About, "APP_About" },
             Case { JTLeftSideBarVC::Row::Settings, "APP_Setting" } }) {
        const long index = static_cast<long>(c.row);
        SCOPED_TRACE(index);
        device::Analytics::resetShared();
        std::shared_ptr<ui::ViewController> opened;
        // The maker is in place before the tap, and it keeps a hold on the screen it made, so the
        // test can compare that very object with the top of the tab's stack.
        JTLeftSideBarVC::setScreenMaker(c.row, [&opened] {
            opened = std::make_shared<ui::ViewController>();
            return opened;
        });
        install();
        auto cell = menu->tableView()->cellForRowAtIndexPath({ 0, index });
        ASSERT_TRUE(cell);
        ASSERT_TRUE(ui::drive::tap(*cell));
        ASSERT_TRUE(opened);
        EXPECT_EQ(selectedNav()->topViewController(), opened);
        EXPECT_FALSE(TYDrawerSliderVC::isLeftSideShowing()) << "the menu closes";
        if (*c.event)
            EXPECT_THAT(events(), testing::ElementsAre(c.event));
        else
            EXPECT_TRUE(events().empty());
        // Lets the push and the closing slide end before the next case installs another drawer.
        clock->runFor(1);
    }
}

TEST_F(JTLeftSideBarVCTest, BuiltInRowsOpenTheShellPagesAndOthersNothing)
{
    struct Case {
        long row;
        std::string screen;  // empty: nothing opens
    };
    // No maker is installed here, so this is what the menu does by itself: the first two rows do
    // nothing and leave it open, the others open their built-in page.
    for (const Case& c :
        { Case { 0, "" }, Case { 1, "" }, Case { 2, "JTAboutVC" }, Case { 3, "JTSettingVC" } }) {
        SCOPED_TRACE(c.row);
        install();
        ASSERT_TRUE(ui::drive::tap(*menu->tableView()->cellForRowAtIndexPath({ 0, c.row })));
        if (c.screen.empty()) {
            EXPECT_EQ(selectedNav()->viewControllers().size(), 1u);
            EXPECT_TRUE(TYDrawerSliderVC::isLeftSideShowing());
        } else {
            EXPECT_EQ(selectedNav()->topViewController()->className(), c.screen);
        }
        clock->runFor(1);
    }
}

TEST_F(JTLeftSideBarVCTest, HeaderTapOpensTheOwnAccountPage)
{
    install();
    ASSERT_TRUE(ui::drive::tap(*menu->nameLabel()));
    EXPECT_TRUE(std::dynamic_pointer_cast<JTUserCenterVC>(selectedNav()->topViewController()));
    EXPECT_THAT(events(), testing::ElementsAre("PersonInfo"));
}

TEST_F(JTLeftSideBarVCTest, EachOpeningRefreshesTheHeaderOnceAtATime)
{
    install();
    EXPECT_EQ(refreshes, 1) << "the first opening asks";
    // Calling this with the menu already open counts as an opening as well. Only the unanswered
    // request holds a second one back, as the count of 2 further down shows.
    TYDrawerSliderVC::showLeftSideVC();
    clock->runFor(0.31);
    EXPECT_EQ(refreshes, 1) << "no second request while one runs";
    EXPECT_TRUE(menu->isRefreshing());

    // The new data is stored first and the success callback run after it, because the menu then
    // reads the user and the corp name again from the shared instances.
    signIn("10001", "1001", "张伟明", "13900000002");
    JTProfile::shareInstance()->setCorpName("新团队");
    refreshSuccess();
    EXPECT_FALSE(menu->isRefreshing());
    EXPECT_EQ(menu->nameLabel()->text(), "张伟明");
    EXPECT_EQ(menu->phoneLabel()->text(), "13900000002");
    EXPECT_EQ(rowTitles().front(), "新团队");

    TYDrawerSliderVC::showLeftSideVC();
    clock->runFor(0.31);
    EXPECT_EQ(refreshes, 2);
    // Other data is stored before the failure on purpose: had the menu read it again, the name
    // would change and the test would notice.
    signIn("10001", "1001", "别人", "13700000000");
    refreshFailure();
    EXPECT_FALSE(menu->isRefreshing());
    EXPECT_EQ(menu->nameLabel()->text(), "张伟明") << "a failed refresh changes nothing";
}

TEST_F(JTLeftSideBarVCTest, ARefreshAnsweredAfterTheMenuDiedDoesNothing)
{
    install();
    std::weak_ptr<JTLeftSideBarVC> weak = menu;
    window->setRootViewController(std::make_shared<ui::ViewController>());
    drawer.reset();
    menu.reset();
    TYDrawerSliderVCTestApi::reset();
    // The fixture still holds both callbacks here. The menu being gone proves that neither owns
    // it, so a request that never answers can't keep a closed menu alive.
    EXPECT_TRUE(weak.expired());
    // Both are run on a dead menu, so each has to cope with its absence instead of reaching into
    // it.
    refreshSuccess();
    refreshFailure();
}

}  // namespace
