// Lists under the tab bar, from the launch with 张伟 signed in: every row of a list can be
// scrolled into view above the tab bar. The skins grid that 更多 pushes hides the bar, and its
// tenth skin scrolls fully into view; the lists of the tab roots scroll their last row above
// the bar, at each screen size. Lists are scrolled as a finger does, until they go no further.
#include "app/shell/MoreViewController.h"
#include "app/shell/SkinsViewController.h"
#include "tests/app/shell/ShellServicesTestSupport.h"

#include "platform/device/AddressBook.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shelltest {
namespace {

class TabBarListsRoadTest : public ShellServicesRoadTest,
                            public testing::WithParamInterface<ui::Size> {
protected:
    void SetUp() override
    {
        ShellServicesRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        // The real pages at every tab, not the routing tests' plain stand-ins.
        restorePageRoots();
        ui::Screen::setSize(GetParam());
        window->setFrame(ui::Screen::bounds());
    }

    [[nodiscard]] std::string sizeName() const
    {
        return std::to_string(static_cast<int>(GetParam().width)) + "x"
            + std::to_string(static_cast<int>(GetParam().height));
    }

    [[nodiscard]] static bool barShown(RXMainTabBarVC& tabs)
    {
        return ui::drive::isShown(*tabs.tabBar());
    }

    // Where the user's sight ends at the bottom: the top of the tab bar while it shows, else
    // the bottom of the window.
    [[nodiscard]] double sightBottom(RXMainTabBarVC& tabs) const
    {
        auto bar = tabs.tabBar();
        if (barShown(tabs))
            return bar->convertRectTo(bar->bounds(), nullptr).minY();
        return window->bounds().height();
    }

    // A point of `list` the user sees where a finger moves the list itself (not a list inside
    // it), as low as there is one; nullopt when there is none.
    [[nodiscard]] std::optional<ui::Point> grip(ui::ScrollView& list, double top, double bottom)
    {
        const ui::Rect frame = list.convertRectTo(list.bounds(), nullptr);
        for (double y = bottom; y > top; y -= 8) {
            for (double x : { frame.midX(), frame.minX() + 12, frame.maxX() - 12 }) {
                auto hit = window->hitTest({ x, y });
                const ui::View* v = hit.get();
                while (v && !dynamic_cast<const ui::ScrollView*>(v))
                    v = v->superviewPtr();
                if (v == &list)
                    return ui::Point { x, y };
            }
        }
        return std::nullopt;
    }

    // Finger strokes up the part of `list` the user sees, each let go without speed, until the
    // list moves no further.
    void scrollToEnd(ui::ScrollView& list, RXMainTabBarVC& tabs)
    {
        const ui::Rect frame = list.convertRectTo(list.bounds(), nullptr);
        const double top = std::max(frame.minY(), 64.0) + 10;
        const double bottom = std::min(frame.maxY(), sightBottom(tabs)) - 10;
        for (int stroke = 0; stroke < 40; ++stroke) {
            auto from = grip(list, top, bottom);
            ASSERT_TRUE(from) << "no place to stroke the list";
            ASSERT_GT(from->y - top, 20) << "no room to stroke the list";
            const double before = list.contentOffset().y;
            ui::drive::swipe(*window, *from, { from->x, top }, 8);
            clock->runFor(1);
            window->layoutIfNeeded();
            if (std::abs(list.contentOffset().y - before) < 0.01)
                return;
        }
        FAIL() << "the list kept moving";
    }

    // Whether `list` is a table or collection view with a row (item).
    [[nodiscard]] static bool hasRows(ui::ScrollView& list)
    {
        if (auto table = dynamic_cast<ui::TableView*>(&list)) {
            for (long s = 0; s < table->numberOfSections(); ++s)
                if (table->numberOfRowsInSection(s) > 0)
                    return true;
        } else if (auto grid = dynamic_cast<ui::CollectionView*>(&list)) {
            for (long s = 0; s < grid->numberOfSections(); ++s)
                if (grid->numberOfItemsInSection(s) > 0)
                    return true;
        }
        return false;
    }

    // The last row (item) of a table (collection) view while it is laid out; else null.
    [[nodiscard]] static std::shared_ptr<ui::View> lastRow(ui::ScrollView& list)
    {
        if (auto table = dynamic_cast<ui::TableView*>(&list)) {
            for (long s = table->numberOfSections() - 1; s >= 0; --s)
                if (long n = table->numberOfRowsInSection(s); n > 0)
                    return table->cellForRowAtIndexPath({ s, n - 1 });
        } else if (auto grid = dynamic_cast<ui::CollectionView*>(&list)) {
            for (long s = grid->numberOfSections() - 1; s >= 0; --s)
                if (long n = grid->numberOfItemsInSection(s); n > 0)
                    return grid->cellForItemAtIndexPath({ s, n - 1 });
        }
        return nullptr;
    }

    // Nothing lies over `view` just inside its lower edge: a finger there reaches `row`.
    [[nodiscard]] bool reachableAtItsBottom(const ui::View& view, const ui::View& row) const
    {
        const ui::Rect r = view.convertRectTo(view.bounds(), nullptr);
        auto hit = window->hitTest({ r.midX(), r.maxY() - 2 });
        return hit && (hit.get() == &row || hit->isDescendantOf(&row));
    }

    void openTab(RXMainTabBarVC& tabs, MainTabIndex tab)
    {
        tapTab(tabs, tab);
        settle();
        ASSERT_EQ(tabs.selectedIndex(), tab);
    }
};

// 更多 → 更换皮肤: the grid hides the tab bar while it shows, and scrolled to its end the
// tenth skin, its name too, is in full view and takes a tap, which opens its preview. Back on
// 更多 the bar is there again.
TEST_P(TabBarListsRoadTest, TheTenthSkinScrollsFullyIntoView)
{
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app));
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    ASSERT_NO_FATAL_FAILURE(openTab(*tabs, kMoreTab));
    auto more = top<MoreViewController>();
    ASSERT_TRUE(more);
    EXPECT_TRUE(barShown(*tabs));
    auto skinsRow = more->itemsForMoreToTableView()->cellForRowAtIndexPath({ 1, 1 });
    ASSERT_TRUE(skinsRow);
    ASSERT_TRUE(ui::drive::tap(*skinsRow));
    settle();
    auto skins = top<SkinsViewController>();
    ASSERT_TRUE(skins);
    EXPECT_FALSE(barShown(*tabs)) << "the skins grid hides the tab bar";

    auto grid = skins->functionBlockInCollectionView();
    ASSERT_NO_FATAL_FAILURE(scrollToEnd(*grid, *tabs));
    auto tenth = grid->cellForItemAtIndexPath({ 0, 9 });
    ASSERT_TRUE(tenth) << "the tenth skin is laid out at the end";
    auto name = std::dynamic_pointer_cast<ui::Label>(ui::drive::findShownByText(*tenth, "商群"));
    ASSERT_TRUE(name);
    const ui::Rect cell = tenth->convertRectTo(tenth->bounds(), nullptr);
    const ui::Rect label = name->convertRectTo(name->bounds(), nullptr);
    EXPECT_LE(cell.maxY(), sightBottom(*tabs) + 0.01);
    EXPECT_LE(label.maxY(), sightBottom(*tabs) + 0.01) << "the name 商群 shows whole";
    EXPECT_TRUE(reachableAtItsBottom(*name, *tenth)) << "nothing lies over the name";

    ASSERT_TRUE(ui::drive::tap(*name));
    settle();
    auto preview = top<certainSkinViewController>();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->title(), "商群");
    EXPECT_FALSE(barShown(*tabs)) << "the preview over the grid keeps the bar hidden";

    selectedNav()->popToRootViewController(true);
    settle();
    EXPECT_EQ(top(), more);
    EXPECT_TRUE(barShown(*tabs)) << "更多 shows the tab bar again";
}

// The lists of the tab roots, each scrolled to its end: the last row lies above the tab bar,
// which every root keeps. The phone book of 通信录's 个人 list has more people than the screen
// holds. The mail home shows no list without an account, so it is not among them.
TEST_P(TabBarListsRoadTest, EveryTabListScrollsItsLastRowAboveTheTabBar)
{
    auto book = device::AddressBook::shared();
    book->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    for (int i = 0; i < 40; ++i) {
        device::Person p;
        p.lastName = "测";
        p.firstName = "试" + std::to_string(i);
        p.phones = { { device::kPhoneMobileLabel, "1390000" + std::to_string(1000 + i) } };
        ASSERT_TRUE(book->addPerson(p));
    }
    ASSERT_TRUE(book->save());
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app));
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);

    struct Case {
        const char* name;
        MainTabIndex tab;
        // Brings the root to the list worth checking; nothing for the list it opens with.
        std::function<void()> prepare;
    };
    const std::vector<Case> cases {
        { "首页", kHomeTab, nullptr },
        { "消息", kMessagesTab, nullptr },
        { "通信录 单位", kContactsTab, nullptr },
        { "通信录 个人", kContactsTab,
            [&] {
                ASSERT_TRUE(ui::drive::tapButton(*window, "个人"));
                settle();
            } },
        { "事儿", kTasksTab, nullptr },
        { "发现", kDiscoverTab, nullptr },
        { "更多", kMoreTab, nullptr },
    };
    int checked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(sizeName() + " " + c.name);
        ASSERT_NO_FATAL_FAILURE(openTab(*tabs, c.tab));
        if (c.prepare)
            ASSERT_NO_FATAL_FAILURE(c.prepare());
        auto screen = top();
        ASSERT_TRUE(screen);
        EXPECT_TRUE(barShown(*tabs)) << "a tab's root keeps the tab bar";
        for (auto& list : ui::drive::findAllOf<ui::ScrollView>(*screen->view())) {
            // Lists only, as they show; a strip that scrolls sideways is no list.
            if (!ui::drive::isShown(*list) || list->contentSize().width > list->bounds().width()
                || !hasRows(*list))
                continue;
            SCOPED_TRACE(list->className());
            ASSERT_NO_FATAL_FAILURE(scrollToEnd(*list, *tabs));
            auto last = lastRow(*list);
            ASSERT_TRUE(last) << "the last row is laid out at the end";
            const ui::Rect r = last->convertRectTo(last->bounds(), nullptr);
            EXPECT_LE(r.maxY(), sightBottom(*tabs) + 0.01);
            EXPECT_TRUE(reachableAtItsBottom(*last, *last)) << "nothing lies over the last row";
            ++checked;
        }
    }
    // The roots' lists that have rows: home's grid, the contacts lists, the tasks, discover's
    // two lists and 更多 at least.
    EXPECT_GE(checked, 6);
}

INSTANTIATE_TEST_SUITE_P(Screens, TabBarListsRoadTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 320, 568 }, ui::Size { 414, 736 }),
    [](const testing::TestParamInfo<ui::Size>& info) {
        return std::to_string(static_cast<int>(info.param.width)) + "x"
            + std::to_string(static_cast<int>(info.param.height));
    });

}  // namespace
}  // namespace shelltest
