/*
 * Drives the home page of a signed-in user: a banner that turns by timer, a ticker of corp
 * messages and a grid of three items. Time passes through the test clock, so a test runs it for a
 * turn of the banner and then reads the scroll offset and the dots. The banner has five slots for
 * three pictures, with a copy of the last in slot 0 and of the first in slot 4, so page p rests at
 * offset (p + 1) times the width. Skin, permission flags and reachability are set before the page
 * or tap that depends on them.
 */
#include "app/shell/JTHomePageVC.h"

#include "app/common/Alert.h"
#include "app/common/JTWebViewController.h"
#include "tests/app/shell/ShellPagesTestSupport.h"

#include "platform/foundation/Reachability.h"
#include "platform/ui/Renderer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

namespace shellpagestest {
namespace {

constexpr double kW = 375;

class JTHomePageVCTest : public ShellPagesTest {
protected:
    // Builds a new page on each call, so a loop gets one per case, with the banner back at its
    // first picture.
    void openHome()
    {
        home = std::make_shared<JTHomePageVC>();
        open(home);
    }
    void setFlags(const std::vector<const char*>& on)
    {
        foundation::Dictionary flags;
        for (const char* f : on)
            flags.set(f, foundation::Value(true));
        JTProfile::shareInstance()->setFunctionsPermission(flags);
    }
    [[nodiscard]] double offset() const
    {
        return home->scrollViewForHotActivity()->contentOffset().x;
    }
    [[nodiscard]] int page() const { return home->pageControl()->currentPage(); }
    // The grid cell of `item`.
    std::shared_ptr<ui::CollectionViewCell> item(long i)
    {
        window->layoutIfNeeded();
        return home->functionBlockInCollectionView()->cellForItemAtIndexPath({ 0, i });
    }

    std::shared_ptr<JTHomePageVC> home;
};

TEST_F(JTHomePageVCTest, TimerMovesOnAndWrapsToTheFirstPicture)
{
    signInZhang();
    openHome();
    EXPECT_EQ(home->title(), "首页");
    EXPECT_EQ(offset(), kW);
    EXPECT_EQ(home->scrollViewForHotActivity()->contentSize().width, kW * 5);
    std::vector<int> pages;
    std::vector<double> offsets;
    for (int step = 0; step < 4; ++step) {
        // One pass takes 0.4 s longer than a turn, so each reading falls a little later after its
        // turn. Over four passes that adds up to 1.6 s, still less than a turn of 2.5 s, so no
        // pass sees two moves.
        clock->runFor(JTHomePageVC::kBannerSeconds);
        clock->runFor(0.4);  // the animated move
        pages.push_back(page());
        offsets.push_back(offset());
    }
    EXPECT_THAT(pages, testing::ElementsAre(1, 2, 0, 1));
    // From the third picture the banner passes the copy of the first and lands on slot 1.
    EXPECT_THAT(offsets, testing::ElementsAre(2 * kW, 3 * kW, kW, 2 * kW));
}

TEST_F(JTHomePageVCTest, ScrollingLeftFromTheFirstShowsTheLast)
{
    signInZhang();
    openHome();
    auto banner = home->scrollViewForHotActivity();
    // Where a drag to the right ends: the snap onto the copy of the last picture.
    home->scrollViewWillBeginDragging(*banner);
    // Offset 0 is the slot with the copy of the last picture. When the animated move ends there,
    // the page swaps it for the real one in slot 3, so the offset reads 1125 and the dot 2.
    banner->setContentOffset({ 0, 0 }, true);
    clock->runFor(0.5);
    EXPECT_EQ(offset(), 3 * kW);
    EXPECT_EQ(page(), 2);
}

TEST_F(JTHomePageVCTest, DraggingTheGridPausesTheBanner)
{
    signInZhang();
    openHome();
    EXPECT_TRUE(home->isBannerTimerRunning());
    auto grid = home->functionBlockInCollectionView();
    home->scrollViewWillBeginDragging(*grid);
    EXPECT_FALSE(home->isBannerTimerRunning());
    // Ten seconds would be four turns, from slot 1 through 2, 3 and 1 to 2, so a banner still
    // turning would show another offset.
    clock->runFor(10);
    EXPECT_EQ(offset(), kW);
    // False says the grid won't coast on, so this call is the last of the drag and the timer has
    // to start here.
    home->scrollViewDidEndDragging(*grid, false);
    EXPECT_TRUE(home->isBannerTimerRunning());
    clock->runFor(JTHomePageVC::kBannerSeconds + 0.4);
    EXPECT_EQ(page(), 1);
}

TEST_F(JTHomePageVCTest, ComingBackKeepsThePageTheDotsShow)
{
    signInZhang();
    openHome();
    clock->runFor(JTHomePageVC::kBannerSeconds + 0.4);
    ASSERT_EQ(page(), 1);
    nav->pushViewController(titled("其他"), false);
    clock->runFor(0.5);
    // The timer stops while another page covers this one. Going back must keep page 1, which means
    // slot 2 and not the starting slot.
    EXPECT_FALSE(home->isBannerTimerRunning());
    clock->runFor(30);
    nav->popViewController(false);
    clock->runFor(0.5);
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(offset(), 2 * kW);
    EXPECT_TRUE(home->isBannerTimerRunning());
}

TEST_F(JTHomePageVCTest, BannerTapsFollowTheFlags)
{
    struct Case {
        const char* name;
        std::vector<const char*> flags;
        std::vector<const char*> opened;  // per banner: the title pushed, or "" for the refusal
    };
    signInZhang();
    ShellPageLinks::install(ShellPageLinks::Screen::UsePresents, [] { return titled("使用有礼"); });
    ShellPageLinks::install(
        ShellPageLinks::Screen::RecommendHome, [] { return titled("推荐有礼"); });
    ShellPageLinks::install(ShellPageLinks::Screen::SignHome, [] { return titled("签到有礼"); });
    // With used alone only the first banner opens its page; with the three flags together each
    // banner opens its own. A refused banner pushes nothing and shows an alert.
    for (const Case& c : { Case { "NoFlags", {}, { "", "", "" } },
             Case { "UsedOnly", { "used" }, { "使用有礼", "", "" } },
             Case {
                 "All", { "used", "invite", "sign" }, { "使用有礼", "推荐有礼", "签到有礼" } } }) {
        SCOPED_TRACE(c.name);
        setFlags(c.flags);
        for (int banner = 0; banner < 3; ++banner) {
            SCOPED_TRACE(banner);
            openHome();
            home->scrollViewWillBeginDragging(*home->scrollViewForHotActivity());
            // Banner 0 lies in slot 1, as slot 0 holds the copy, hence the plus one. The offset is
            // set without animation, so the dots can be checked at once.
            home->scrollViewForHotActivity()->setContentOffset({ kW * (banner + 1), 0 });
            ASSERT_EQ(page(), banner);
            ASSERT_TRUE(ui::drive::tap(*home->scrollViewForHotActivity()));
            clock->runFor(0.5);
            std::string expected = c.opened[static_cast<std::size_t>(banner)];
            if (expected.empty()) {
                EXPECT_EQ(top(), home);
                auto alert = ui::AlertView::current();
                ASSERT_TRUE(alert);
                EXPECT_EQ(alert->message(), "您尚未开通此功能权限");
                ASSERT_TRUE(ui::drive::tapButton(*window, "确定"));
            } else {
                EXPECT_EQ(top()->title(), expected);
            }
        }
    }
}

TEST_F(JTHomePageVCTest, TickerShowsTheCorpsMessages)
{
    signInZhang();
    openHome();
    ASSERT_TRUE(wait([&] { return home->marquee()->superview() != nullptr; }));
    auto label = home->contentLabelForMarquee();
    EXPECT_EQ(label->text(), "欢迎使用企业通讯录          本周五下午三点全员大会");
    EXPECT_EQ(home->marquee()->frame(), (ui::Rect { 0, 667 - 144, kW, 36 }));
    ASSERT_EQ(label->animations().count(JTHomePageVC::kMarqueeAnimationKey), 1u);
    const auto& move = label->animations().at(JTHomePageVC::kMarqueeAnimationKey);
    double width = label->frame().size.width;
    // A label 300 points wide takes 2 * (3 + 1) = 8 s for one run, so longer text gets more time.
    EXPECT_NEAR(move.duration, 2 * (width / 100 + 1), 1e-9);
    EXPECT_EQ(move.repeatCount, 999999);
    // It starts at the strip's right edge and ends one label width past its left edge.
    EXPECT_NEAR(label->frame().minX() + move.from, kW, 1e-9);
    // Both ends are shifts from the label's resting place. A label 300 points wide travels from x
    // 375 to x -300, 675 points in all, and is then wholly out of the strip.
    EXPECT_NEAR(label->frame().minX() + move.to, -width, 1e-9);

    // Coming back to the foreground starts it again.
    label->removeAnimation(JTHomePageVC::kMarqueeAnimationKey);
    foundation::NotificationCenter::defaultCenter().post(kMarqueeDisplayingNtf);
    EXPECT_EQ(label->animations().count(JTHomePageVC::kMarqueeAnimationKey), 1u);
}

// Left alone, the page changes only its banner, while it turns, and its ticker's line, which
// moves inside its strip: never the whole window (the dots redraw themselves alone).
TEST_F(JTHomePageVCTest, LeftAloneOnlyTheBannerAndTheTickerChange)
{
    signInZhang();
    openHome();
    ASSERT_TRUE(wait([&] { return home->marquee()->superview() != nullptr; }));
    clock->runFor(0.5);
    window->layoutIfNeeded();
    window->clearDamage();
    auto inWindow = [](const ui::View& v) { return v.convertRectTo(v.bounds(), nullptr); };
    // The banner with its dots, which lie over its bottom and may draw past their own edges.
    const ui::Rect banner = inWindow(*home->scrollViewForHotActivity())
                                .insetBy(-ui::View::kDrawingOverdraw, -ui::View::kDrawingOverdraw);
    const ui::Rect strip = inWindow(*home->marquee());
    const unsigned long content = window->contentVersion();
    constexpr double kStep = 1.0 / 30;
    int damagedSteps = 0;
    for (int step = 1; step <= 2 * 75; ++step) {  // two turns of 2.5 s
        const double before = clock->monotonic();
        clock->runFor(kStep);
        window->layoutIfNeeded();
        // A rectangle that equals its own intersection with the banner lies wholly inside it, so
        // damage elsewhere on the page fails here.
        for (const ui::Rect& r : window->damagedRects())
            EXPECT_EQ(r.intersection(banner), r) << "at step " << step;
        damagedSteps += window->damagedRects().empty() ? 0 : 1;
        window->clearDamage();
        const auto moved = window->animatedRects(before, clock->monotonic());
        ASSERT_EQ(moved.size(), 1u) << "at step " << step;
        EXPECT_EQ(moved[0].intersection(strip), moved[0]);
    }
    EXPECT_EQ(window->contentVersion(), content);
    // Two turns of 0.3 s each, at 30 steps a second.
    EXPECT_GE(damagedSteps, 2 * 9);
    // Nine steps cover 0.3 s at 30 a second; the upper bound leaves two more per turn for a move
    // that starts or ends between steps.
    EXPECT_LE(damagedSteps, 2 * 11);
}

// The contrast of two colours as the web's accessibility rules count it: 1 (none) to 21.
double contrast(const ui::Color& a, const ui::Color& b)
{
    auto channel
        = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    auto luminance = [&](const ui::Color& c) {
        return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
    };
    double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments doesn't matter. White on black
    // gives 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The ticker's text reads on its strip (4.5 to 1 at least, the rule for text of its size) in
// every skin, at each screen size, and its letters are drawn in that colour.
TEST_F(JTHomePageVCTest, TickerReadsOnItsStripInEverySkin)
{
    signInZhang();
    // Without a network the page asks for no messages on loading, so no late answer can replace
    // the text given to showMarquee below.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        ui::Screen::setSize(size);
        window->setFrame({ 0, 0, size.width, size.height });
        for (int skin : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }) {
            SCOPED_TRACE(std::to_string(int(size.width)) + " skin " + std::to_string(skin));
            // The skin is set before the page is built, and each skin gets a new page, so the
            // colours checked are those it starts with.
            JTProfile::shareInstance()->setSkinType(skin);
            openHome();
            home->showMarquee("本周五下午三点全员大会          ");
            window->layoutIfNeeded();
            auto label = home->contentLabelForMarquee();
            auto strip = home->marquee();
            ASSERT_TRUE(strip->superview());
            EXPECT_GE(contrast(label->textColor(), strip->backgroundColor()), 4.5);
            if (skin != 0 && skin != 7)
                continue;
            // The standard skin and 商群 drawn: the line's letters carry the text colour. The
            // offline toast's shade would darken them.
            Alert::dismissLoadingView();
            // The animation would carry the line in from the right edge. Removing it and placing
            // the label at x 0 puts the text inside the strip when the picture is taken.
            home->contentLabelForMarquee()->removeAllAnimations();
            label->setFrame({ 0, 2, label->frame().width(), 32 });
            auto picture = ui::Renderer::renderImage(*window);
            ASSERT_TRUE(picture);
            const ui::Rect line = label->convertRectTo(label->bounds(), nullptr);
            int ink = 0;
            // Letter edges blend with the strip, so a pixel counts only when it is close to the
            // text colour.
            ui::testing::forEachPixelIn(*picture, line, [&](int x, int y) {
                ink += ui::testing::colorNear(picture->pixelColor(x, y), label->textColor(), 0.08);
            });
            EXPECT_GT(ink, 200) << "the letters show in the text colour";
            saveArtifact(*window,
                "home-ticker-skin" + std::to_string(skin) + "-" + std::to_string(int(size.width)),
                "shell-home");
        }
    }
    JTProfile::shareInstance()->setSkinType(0);
}

TEST_F(JTHomePageVCTest, TickerAnswersWithoutText)
{
    struct Case {
        const char* name;
        std::string answer;
        bool strip;
    };
    signInZhang();
    // An empty answer adds no strip at all, while one of blanks and a tab adds it and leaves the
    // label empty, since the blanks are trimmed off.
    for (const Case& c : { Case { "Empty", "", false }, Case { "OnlyBlanks", "   \t ", true } }) {
        SCOPED_TRACE(c.name);
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
        openHome();
        home->showMarquee(c.answer);
        EXPECT_EQ(home->marquee()->superview() != nullptr, c.strip);
        if (c.strip) {
            EXPECT_EQ(home->contentLabelForMarquee()->text(), "");
        }
    }
}

TEST_F(JTHomePageVCTest, NoNetworkAtLoadAsksForNothing)
{
    signInZhang();
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    openHome();
    EXPECT_EQ(toast(), "无网络连接，获取跑马灯内容失败");
    EXPECT_FALSE(received("marquee"));
    EXPECT_FALSE(home->marquee()->superview());
}

TEST_F(JTHomePageVCTest, GridShowsThreeItemsThatEachAct)
{
    signInZhang();
    ShellPageLinks::install(ShellPageLinks::Screen::Gifts, [] { return titled("礼品"); });
    openHome();
    auto grid = home->functionBlockInCollectionView();
    EXPECT_EQ(grid->numberOfItemsInSection(0), 3);
    std::vector<std::string> titles;
    for (long i = 0; i < 3; ++i) {
        auto cell = item(i);
        ASSERT_TRUE(cell);
        auto label = std::dynamic_pointer_cast<ui::Label>(
            cell->contentView().viewWithTag(JTHomePageVC::kItemTitleTag));
        ASSERT_TRUE(label);
        titles.push_back(label->text());
        EXPECT_NEAR(cell->frame().size.width, kW / 3, 1e-9);
    }
    EXPECT_THAT(titles, testing::ElementsAre("Ravo有礼", "随心议", "掌上营业厅"));

    ASSERT_TRUE(ui::drive::tap(*item(1)));
    EXPECT_EQ(toast(), "敬请期待");
    clock->runFor(1.5);

    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    ASSERT_TRUE(ui::drive::tap(*item(2)));
    EXPECT_EQ(toast(), "网络连接失败，请检查网络后再重试");
    clock->runFor(1.5);
    EXPECT_EQ(top(), home);
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    ASSERT_TRUE(ui::drive::tap(*item(2)));
    clock->runFor(0.5);
    auto web = std::dynamic_pointer_cast<JTWebViewController>(top());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->pageTitle(), "掌上营业厅");
    EXPECT_EQ(web->request().url, JTHomePageVC::kBusinessHallUrl);
    auto events = eventNames();
    // The item was tapped twice, once without a network, and both taps are counted: the event is
    // recorded even when no page opens.
    EXPECT_EQ(std::count(events.begin(), events.end(), "icon_businesshall"), 2);

    nav->popViewController(false);
    clock->runFor(0.5);
    ASSERT_TRUE(ui::drive::tap(*item(0)));
    clock->runFor(0.5);
    EXPECT_EQ(top()->title(), "礼品");
    // The title is a single space, so the page pushed on top shows a back button with no words.
    ASSERT_TRUE(home->navigationItem().backBarButtonItem);
    EXPECT_EQ(home->navigationItem().backBarButtonItem->title, " ");
}

}  // namespace
}  // namespace shellpagestest
