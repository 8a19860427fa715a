// A skin chosen from launch, at each screen size: 张伟 signs in, then 更多 → 更换皮肤 → 商群,
// whose preview shows its pictures whole below the bar, and 应用. Every tab's bar then shows
// the new skin's picture at once, as after a restart, and so does a screen pushed on a tab
// made before the change (切换团队 from the drawer); the home ticker reads on its strip.
#include "app/UI/corp/JTChangeCorpVC.h"
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/account/JTProfile.h"
#include "app/shell/JTHomePageVC.h"
#include "app/shell/JTLeftSideBarVC.h"
#include "app/shell/MoreViewController.h"
#include "app/shell/NavigationBarStyle.h"
#include "app/shell/SkinsViewController.h"
#include "tests/app/shell/ShellServicesTestSupport.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace shelltest {
namespace {

constexpr long kShangQunRow = 9;  // 商群
constexpr int kShangQunSkin = 7;

// The contrast of two colours as the web's accessibility rules count it: 1 (none) to 21.
double contrast(const ui::Color& a, const ui::Color& b)
{
    auto channel
        = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    auto luminance = [&](const ui::Color& c) {
        return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
    };
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class SkinRoadTest : public ShellServicesRoadTest, public testing::WithParamInterface<ui::Size> {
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

    void openTab(RXMainTabBarVC& tabs, MainTabIndex tab)
    {
        tapTab(tabs, tab);
        settle();
        ASSERT_EQ(tabs.selectedIndex(), tab);
    }

    // 事儿's drawer button, then the menu's row `text`: its screen is pushed on 事儿.
    void openFromTheDrawer(RXMainTabBarVC& tabs, const std::string& text)
    {
        ASSERT_NO_FATAL_FAILURE(openTab(tabs, kTasksTab));
        auto list = std::dynamic_pointer_cast<JTMainTaskViewController>(top());
        ASSERT_TRUE(list);
        auto button = list->leftBarButton();
        ASSERT_TRUE(button);
        ASSERT_TRUE(ui::drive::tap(*button));
        clock->runFor(TYDrawerSliderVC::kAnimationSeconds + 0.1);
        ASSERT_TRUE(TYDrawerSliderVC::isLeftSideShowing());
        auto menu = std::dynamic_pointer_cast<JTLeftSideBarVC>(TYDrawerSliderVCTestApi::leftVC());
        ASSERT_TRUE(menu);
        auto row = ui::drive::findShownByText(*menu->view(), text);
        ASSERT_TRUE(row) << text;
        ASSERT_TRUE(ui::drive::tap(*row));
        clock->runFor(TYDrawerSliderVC::kAnimationSeconds + 0.1);
        settle();
    }

    // The window's picture at the middle of `view`'s bar against the middle of the bar's own
    // picture: the skin the user sees.
    void expectBarShows(ui::NavigationBar& bar, const std::string& imageName)
    {
        ASSERT_TRUE(bar.backgroundImage);
        EXPECT_EQ(bar.backgroundImage->name(), imageName);
        auto expected = ui::Image::named(imageName);
        ASSERT_FALSE(expected->isPlaceholder()) << imageName;
        auto picture = ui::Renderer::renderImage(*window);
        ASSERT_TRUE(picture);
        const ui::Rect frame = bar.convertRectTo(bar.bounds(), nullptr);
        // Left of the title, whose letters would spoil the colour.
        const ui::Point p { frame.minX() + frame.width() * 0.3, frame.minY() + 10 };
        const ui::Color shown = ui::testing::colorAt(*picture, p);
        const ui::Color own = expected->pixelColor(static_cast<int>(expected->pixelWidth() * 0.3),
            static_cast<int>(expected->pixelHeight() * 10 / frame.height()));
        EXPECT_TRUE(ui::testing::colorNear(shown, own, 0.06))
            << "shown " << shown.red << "," << shown.green << "," << shown.blue << " own "
            << own.red << "," << own.green << "," << own.blue;
    }
};

TEST_P(SkinRoadTest, AnAppliedSkinReachesEveryBarAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app));
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    const std::string barName = navigationBarBackgroundName(GetParam().height);

    ASSERT_NO_FATAL_FAILURE(openTab(*tabs, kMoreTab));
    auto more = top<MoreViewController>();
    ASSERT_TRUE(more);
    auto skinsRow = more->itemsForMoreToTableView()->cellForRowAtIndexPath({ 1, 1 });
    ASSERT_TRUE(skinsRow);
    ASSERT_TRUE(ui::drive::tap(*skinsRow));
    settle();
    auto grid = top<SkinsViewController>();
    ASSERT_TRUE(grid);
    auto collection = grid->functionBlockInCollectionView();
    collection->scrollToItem({ 0, kShangQunRow }, ui::CollectionViewScrollPosition::Bottom);
    window->layoutIfNeeded();
    auto cell = collection->cellForItemAtIndexPath({ 0, kShangQunRow });
    ASSERT_TRUE(cell);
    ASSERT_TRUE(ui::drive::tap(*cell));
    settle();
    auto preview = top<certainSkinViewController>();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->title(), "商群");

    // The preview's pictures start below the bar: its first picture's top, the "消息" strip of
    // the skin, is not under it, and the apply button is on screen.
    auto bar = selectedNav()->navigationBar();
    const ui::Rect barFrame = bar->convertRectTo(bar->bounds(), nullptr);
    auto pictures = ui::drive::findAllOf<ui::ImageView>(*preview->previewScrollView());
    ASSERT_FALSE(pictures.empty());
    const ui::Rect first = pictures.front()->convertRectTo(pictures.front()->bounds(), nullptr);
    EXPECT_GE(first.minY(), barFrame.maxY() - 1e-9) << "the picture's top is under the bar";
    auto apply = preview->applyBtn();
    const ui::Rect applyFrame = apply->convertRectTo(apply->bounds(), nullptr);
    EXPECT_LE(applyFrame.maxY(), window->bounds().height());
    saveArtifact(*window, "skin-road-preview-" + sizeName(), "shell-skins");

    ASSERT_TRUE(ui::drive::tap(*apply));
    settle();
    ASSERT_EQ(JTProfile::shareInstance()->getSkinType(), kShangQunSkin);
    ASSERT_EQ(top(), grid);
    selectedNav()->popToRootViewController(false);
    settle();

    const std::string skinned = barName + "_" + std::to_string(kShangQunSkin);
    struct Case {
        const char* name;
        MainTabIndex tab;
    };
    for (const Case& c : { Case { "首页", kHomeTab }, Case { "消息", kMessagesTab },
             Case { "通信录", kContactsTab }, Case { "事儿", kTasksTab }, Case { "邮箱", kMailTab },
             Case { "发现", kDiscoverTab }, Case { "更多", kMoreTab } }) {
        SCOPED_TRACE(sizeName() + " " + c.name);
        ASSERT_NO_FATAL_FAILURE(openTab(*tabs, c.tab));
        auto nav = selectedNav();
        ASSERT_TRUE(nav);
        auto shownBar = nav->navigationBar();
        if (!ui::drive::isShown(*shownBar))
            continue;  // a root that draws its own header (通信录)
        ASSERT_NO_FATAL_FAILURE(expectBarShows(*shownBar, skinned));
        saveArtifact(
            *window, "skin-road-" + std::to_string(c.tab) + "-" + sizeName(), "shell-skins");
        if (c.tab == kHomeTab) {
            auto home = std::dynamic_pointer_cast<JTHomePageVC>(nav->viewControllers().front());
            ASSERT_TRUE(home);
            auto label = home->contentLabelForMarquee();
            EXPECT_GE(contrast(label->textColor(), home->marquee()->backgroundColor()), 4.5);
        }
    }

    // A screen pushed on a tab made before the change: 切换团队 from the drawer over 事儿.
    ASSERT_NO_FATAL_FAILURE(openFromTheDrawer(*tabs, "切换团队"));
    ASSERT_TRUE(std::dynamic_pointer_cast<JTChangeCorpVC>(top()));
    ASSERT_NO_FATAL_FAILURE(expectBarShows(*selectedNav()->navigationBar(), skinned));
    saveArtifact(*window, "skin-road-change-corp-" + sizeName(), "shell-skins");
}

INSTANTIATE_TEST_SUITE_P(Screens, SkinRoadTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const testing::TestParamInfo<ui::Size>& info) {
        return std::to_string(static_cast<int>(info.param.width)) + "x"
            + std::to_string(static_cast<int>(info.param.height));
    });

}  // namespace
}  // namespace shelltest
