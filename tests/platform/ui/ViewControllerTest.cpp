/*
 * Drives view controllers, navigation stacks, tab bars and modal presentation inside a test window
 * and checks the lifecycle calls, view placement and touch handling that follow. Most tests make
 * screens that write their lifecycle calls into one log shared by the test, install a screen or a
 * container as the window's root controller, and compare the log or the frames step by step.
 * Animated transitions finish when the test runs the fixture's clock, so checks before and after
 * runFor see their start and their end. Small controllers, delegates and a data source defined
 * here stand in for an application's own.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <string>
#include <vector>

namespace ui {
namespace {

using Log = std::vector<std::string>;

// Writes each lifecycle call into the log as the screen's name, a dot and the event, such as
// "root.willAppear". The animated flag is dropped, so the entries do not tell an animated
// transition from a plain one.
class Screen_ : public ViewController {
public:
    Screen_(std::string name, Log& log)
        : name_(std::move(name))
        , log_(log)
    {
    }
    void viewDidLoad() override { log_.push_back(name_ + ".load"); }
    void viewWillAppear(bool) override { log_.push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_.push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_.push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back(name_ + ".didDisappear"); }

private:
    std::string name_;
    // A reference, so that several screens write into one sequence and the order of calls between
    // two screens can be checked. The log must outlive the screens that write to it.
    Log& log_;
};

class ViewControllerTest : public testing::UiTest {
protected:
    // Makes a screen that writes to this fixture's log. The title is set only when one is given,
    // so a screen made by name alone keeps whatever title a controller starts with.
    std::shared_ptr<Screen_> screen(const std::string& name, const std::string& title = "")
    {
        auto s = std::make_shared<Screen_>(name, log);
        if (!title.empty())
            s->setTitle(title);
        return s;
    }
    Log log;
};

TEST_F(ViewControllerTest, ViewLoadsOnceOnFirstUse)
{
    auto s = screen("a");
    // Asking whether the view is loaded must not load it; the first call of view() does that.
    EXPECT_FALSE(s->isViewLoaded());
    auto v = s->view();
    EXPECT_EQ(s->view(), v);
    // view() has been called twice by now, so a single entry shows that the second call reused the
    // view. No appearance call is logged, because the screen is not in a window.
    EXPECT_EQ(log, (Log { "a.load" }));
    EXPECT_EQ(v->frame(), Screen::bounds());
}

TEST_F(ViewControllerTest, PushAndPopKeepAppearanceCallsBalancedOnTheClock)
{
    auto root = screen("root", "消息");
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);
    // Installing a root controller is not animated, so the whole appearance runs inside the call.
    // The navigation controller passes it on to its top screen.
    EXPECT_EQ(log, (Log { "root.load", "root.willAppear", "root.didAppear" }));
    log.clear();

    auto detail = screen("detail", "详情");
    nav->pushViewController(detail, true);
    EXPECT_EQ(nav->topViewController(), detail);
    // The call itself runs the first half of the transition: the old screen is told that it will
    // go before the new one is even loaded. Both "did" calls wait for the clock.
    EXPECT_EQ(log, (Log { "root.willDisappear", "detail.load", "detail.willAppear" }));
    clock->runFor(0.35);
    EXPECT_EQ(log,
        (Log { "root.willDisappear", "detail.load", "detail.willAppear", "root.didDisappear",
            "detail.didAppear" }));
    // A covered screen's view leaves the hierarchy once the push has finished, though its
    // controller stays on the stack.
    EXPECT_EQ(root->view()->superview(), nullptr);
    EXPECT_EQ(detail->navigationController(), nav);

    log.clear();
    EXPECT_EQ(nav->popViewController(false), detail);
    // Without animation the same call runs both halves, still in the order will, will, did, did.
    // There is no load entry for root, since its view was kept while it was covered.
    EXPECT_EQ(log,
        (Log {
            "detail.willDisappear", "root.willAppear", "detail.didDisappear", "root.didAppear" }));
    EXPECT_EQ(nav->popViewController(false), nullptr);  // the root stays
    // The test still holds detail, so this checks that the link to the stack is cleared by the pop
    // and not merely lost with the controller.
    EXPECT_EQ(detail->navigationController(), nullptr);
}

TEST_F(ViewControllerTest, BackButtonShowsThePreviousTitleAndPops)
{
    auto root = screen("root", "通讯录");
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);
    nav->pushViewController(screen("detail", "同事"), false);
    auto bar = nav->navigationBar();
    ASSERT_TRUE(bar->backButton());
    // The text comes from the title of the screen underneath, with the arrow put in front of it.
    EXPECT_EQ(bar->backButton()->currentTitle(), "‹ 通讯录");
    EXPECT_EQ(bar->titleLabel()->text(), "同事");

    // The item belongs to the screen underneath, root, and not to detail, which shows the button.
    // Pushing and popping a third screen puts detail back on top, and the button must then read
    // root's item instead of root's title.
    root->navigationItem().backBarButtonItem = std::make_shared<BarButtonItem>("返回", nullptr);
    nav->pushViewController(screen("third", "三"), false);
    nav->popViewController(false);
    EXPECT_EQ(bar->backButton()->currentTitle(), "‹ 返回");
    // The item was given no action of its own, and the tap pops all the same. Running the clock
    // for 0.4 seconds lets the pop finish before the stack is counted.
    EXPECT_TRUE(drive::tap(*bar->backButton()));
    clock->runFor(0.4);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// The back button is at least 90 points wide, and as wide as its whole title where the
// centred title leaves room; its title is never wider than the button shows, the bar's own
// title never overlapped.
TEST_F(ViewControllerTest, TheBackButtonTakesTheRoomTheTitleLeaves)
{
    struct Case {
        const char* name;
        double screenWidth;
        const char* backTitle;
        const char* title;
        bool whole;  // the back title shows whole
    };
    const Case cases[] = {
        { "a short back title", 320, "通讯录", "同事", true },
        { "an address on a wide screen", 414, "alice@orbalt.test", "收件箱", true },
        { "an address on a narrow screen", 320, "alice@orbalt.test", "收件箱", true },
        { "an address beside a long title", 320, "alice@orbalt.test", "一个非常非常长的标题",
            false },
        { "a very long back title", 414, "a-very-long-address-of-someone@a-long-domain.example.org",
            "收件箱", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen's size is set first because the window's frame is then copied from the
        // screen's bounds. Each case builds a new stack at its own width.
        Screen::setSize({ c.screenWidth, 568 });
        window->setFrame(Screen::bounds());
        auto root = screen("root", c.backTitle);
        auto nav = NavigationController::create(root);
        window->setRootViewController(nav);
        nav->pushViewController(screen("detail", c.title), false);
        window->layoutIfNeeded();
        auto bar = nav->navigationBar();
        bar->layoutIfNeeded();
        auto back = bar->backButton();
        ASSERT_TRUE(back);
        // The width the button wants when 1000 points are offered, that is, with room enough not
        // to cut these titles. It is the measure for whether the title shows whole.
        const double natural = back->sizeThatFits({ 1000, 44 }).width;
        EXPECT_GE(back->frame().width(), 90);
        // Compared as an equality of two truths, so a case marked as cut fails if the title does
        // fit, just as a whole one fails if it does not.
        EXPECT_EQ(back->frame().width() >= natural, c.whole) << back->frame().width();
        // The title keeps its own width, clear of the back button.
        const double title = bar->titleLabel()->sizeThatFits({ 1000, 44 }).width;
        // The small term absorbs rounding in the layout. Where the back title is cut, the bar's
        // title may shrink as well, so the bound drops to 0.
        EXPECT_GE(bar->titleLabel()->frame().width() + 1e-6, c.whole ? title : 0);
        // Its text starts clear of the back button's title (it may lie over the empty rest of
        // the button's 90 points).
        const Rect label = bar->titleLabel()->frame();
        // The text is centred in its label, so it starts half the text's width left of the label's
        // middle. With a label from 100 to 220 and a text 60 wide, that is 160 - 30 = 130. A text
        // wider than its label fills it, hence the smaller of the two widths.
        const double textStart = label.midX() - std::min(title, label.width()) / 2;
        EXPECT_GE(textStart, back->frame().x() + std::min(back->frame().width(), natural));
        // Takes this case's stack out of the window before the next case changes the screen's
        // size.
        window->setRootViewController(nullptr);
    }
}

TEST_F(ViewControllerTest, BarItemsRunTheirActions)
{
    auto root = screen("root", "设置");
    int presses = 0;
    // The action counts by reference, so the test sees that one tap runs it once, and not once for
    // the press and again for the release.
    root->navigationItem().rightBarButtonItem
        = std::make_shared<BarButtonItem>("保存", [&] { ++presses; });
    window->setRootViewController(NavigationController::create(root));
    EXPECT_TRUE(drive::tapButton(*window, "保存"));
    EXPECT_EQ(presses, 1);
}

TEST_F(ViewControllerTest, PopToAControllerOrTheRoot)
{
    auto a = screen("a"), b = screen("b"), c = screen("c"), d = screen("d");
    auto nav = NavigationController::create(a);
    window->setRootViewController(nav);
    for (auto& s : { b, c, d })
        nav->pushViewController(s, false);
    // The popped controllers come back in stack order, the lowest first. The target itself stays
    // on the stack and is not among them.
    EXPECT_EQ(nav->popToViewController(b, false),
        (std::vector<std::shared_ptr<ViewController>> { c, d }));
    // A controller that is not on the stack pops nothing. The count further down confirms it: with
    // c pushed again the stack is a, b, c, so popping to the root removes 2.
    EXPECT_TRUE(nav->popToViewController(screen("stranger"), false).empty());
    nav->pushViewController(c, false);
    EXPECT_EQ(nav->popToRootViewController(false).size(), 2u);
    EXPECT_EQ(nav->topViewController(), a);
    // The view of the top screen is back in the navigation controller's view, while a popped
    // screen's view has no parent even though the test still holds its controller.
    EXPECT_EQ(a->view()->superview(), nav->view());
    EXPECT_EQ(d->view()->superview(), nullptr);
}

TEST_F(ViewControllerTest, ContentSitsBelowTheBarsUnlessItExtendsUnderThem)
{
    auto root = screen("root");
    // With no extended edges the view starts below the bars, 64 points down, and keeps the
    // remaining 667 - 64 = 603. The second screen keeps the default edges and gets the full 667.
    root->edgesForExtendedLayout = RectEdge::None;
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);
    EXPECT_EQ(root->view()->frame(), (Rect { 0, 64, 375, 603 }));
    auto under = screen("under");
    nav->pushViewController(under, false);
    EXPECT_EQ(under->view()->frame(), (Rect { 0, 0, 375, 667 }));
}

// Lays its one subview out to fill its view whenever the view's size changes.
class LaidOutScreen : public ViewController {
public:
    std::shared_ptr<View> page = std::make_shared<View>();
    // One entry for each call of viewDidLayoutSubviews, repeated sizes included, so that a
    // needless layout shows up as an extra entry.
    std::vector<Size> laidOutAt;
    void viewDidLoad() override { view()->addSubview(page); }
    void viewDidLayoutSubviews() override
    {
        laidOutAt.push_back(view()->bounds().size);
        page->setFrame(view()->bounds());
    }
};

TEST_F(ViewControllerTest, ARootViewsNewSizeLaysOutItsControllerOnce)
{
    auto root = std::make_shared<LaidOutScreen>();
    root->edgesForExtendedLayout = RectEdge::None;
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    // Made at the screen's size, then placed under the bar: the page follows the last size.
    ASSERT_FALSE(root->laidOutAt.empty());
    EXPECT_EQ(root->laidOutAt.back(), (Size { 375, 603 }));
    EXPECT_EQ(root->page->frame(), (Rect { 0, 0, 375, 603 }));
    // How many layouts the set-up took is left open; what counts is that another pass with an
    // unchanged size adds none.
    const std::size_t layouts = root->laidOutAt.size();
    window->layoutIfNeeded();
    EXPECT_EQ(root->laidOutAt.size(), layouts) << "no new size, no new layout";
}

// Serves both as the tab controller's delegate and as a selection observer. It refuses the tab at
// one index and records the title of each selection it hears of, so the screens in these tests
// need titles.
class TabGate : public TabBarControllerDelegate {
public:
    // The index of the tab to refuse. A negative value refuses none.
    int refuse = -1;
    Log selected;
    std::optional<bool> shouldSelectViewController(TabBarController& t, ViewController& c) override
    {
        // Compares addresses, so it is the controller at that index that is refused, whatever its
        // title. The negative test comes first because the value is then used as an index, which
        // must lie within the tab list.
        return refuse < 0 || &c != t.viewControllers()[refuse].get();
    }
    void didSelectViewController(TabBarController&, ViewController& c) override
    {
        selected.push_back(c.title());
    }
};

TEST_F(ViewControllerTest, TabBarSelectsByTapAndAsksTheDelegate)
{
    auto tabs = std::make_shared<TabBarController>();
    auto msg = screen("msg", "消息"), contacts = screen("contacts", "通讯录"),
         me = screen("me", "我");
    tabs->setViewControllers({ msg, contacts, me });
    auto gate = std::make_shared<TabGate>();
    gate->refuse = 2;
    tabs->setDelegate(gate);
    window->setRootViewController(tabs);
    log.clear();

    auto bar = tabs->tabBar();
    // The item's frame is in the bar's coordinates and the tap is given in the window's, so the
    // centre is converted first; a null target means the window.
    drive::tapAt(*window, bar->convertPointTo(bar->itemFrame(1).center(), nullptr));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    // A tab switch ends the old screen completely before it loads the new one, unlike a push,
    // where the old screen's didDisappear comes after the new one's willAppear.
    EXPECT_EQ(log,
        (Log { "msg.willDisappear", "msg.didDisappear", "contacts.load", "contacts.willAppear",
            "contacts.didAppear" }));
    drive::tapAt(*window, bar->convertPointTo(bar->itemFrame(2).center(), nullptr));
    EXPECT_EQ(tabs->selectedIndex(), 1);  // refused
    // A refused tap is not reported as a selection, and the refused screen's view is not loaded
    // either.
    EXPECT_EQ(gate->selected, (Log { "通讯录" }));
    EXPECT_FALSE(me->isViewLoaded());

    // The badge is a plain value on the item, so the controller is told that its items changed
    // before the picture is saved.
    msg->tabBarItem().badgeValue = "12";
    tabs->tabBarItemsChanged();
    saveArtifact(*window, "tabbar");
}

// An observer hears each tap's selection after the delegate, and never refuses: the gate of a
// delegate that stays in place is still asked.
TEST_F(ViewControllerTest, TabSelectionObserversHearAfterTheDelegateWhoseGateStillHolds)
{
    auto tabs = std::make_shared<TabBarController>();
    auto msg = screen("msg", "消息"), contacts = screen("contacts", "通讯录"),
         me = screen("me", "我");
    tabs->setViewControllers({ msg, contacts, me });
    auto gate = std::make_shared<TabGate>();
    gate->refuse = 2;
    tabs->setDelegate(gate);
    auto first = std::make_shared<TabGate>(), second = std::make_shared<TabGate>();
    first->refuse = 1;  // an observer's answer is never asked for
    tabs->addSelectionObserver(first);
    tabs->addSelectionObserver(second);
    {
        // This pointer is the test's only hold on the observer and ends with the block, before the
        // first tap. The taps below have to work whether or not the observer still exists.
        auto gone = std::make_shared<TabGate>();
        tabs->addSelectionObserver(gone);
    }
    window->setRootViewController(tabs);

    tabs->tapItem(1);
    tabs->tapItem(2);  // refused by the delegate
    tabs->tapItem(1);  // re-selection is heard too
    tabs->setSelectedIndex(0);  // code, not a tap
    // The two entries are the two taps on item 1. The refused tap and the selection made by code
    // add nothing, for the delegate or for the observers.
    EXPECT_EQ(gate->selected, (Log { "通讯录", "通讯录" }));
    EXPECT_EQ(first->selected, (Log { "通讯录", "通讯录" }));
    EXPECT_EQ(second->selected, (Log { "通讯录", "通讯录" }));

    // An observer is removed by its address. The next tap reaches the one that is left, which goes
    // from 2 entries to 3 while the removed one stays at 2.
    tabs->removeSelectionObserver(first.get());
    tabs->tapItem(1);
    EXPECT_EQ(first->selected.size(), 2u);
    EXPECT_EQ(second->selected.size(), 3u);
}

// Somebody may keep the bar after the tab controller and its screens are gone; it then draws
// blank items instead of reading the screens' freed ones.
TEST_F(ViewControllerTest, TabBarOutlivesItsControllers)
{
    // Declared outside the block, so the bar is still held when the tab controller and both
    // screens are destroyed at its end.
    std::shared_ptr<TabBar> bar;
    {
        auto tabs = std::make_shared<TabBarController>();
        auto msg = screen("msg"), me = screen("me");
        msg->tabBarItem().title = "消息";
        msg->tabBarItem().badgeValue = "3";
        me->tabBarItem().title = "我";
        tabs->setViewControllers({ msg, me });
        (void)tabs->view();
        bar = tabs->tabBar();
    }
    // The bar still knows how many items it had, although the screens that owned them are gone.
    // Drawing it below walks over those items.
    ASSERT_EQ(bar->itemCount(), 2u);
    bar->removeFromSuperview();
    auto image = Renderer::renderImage(*bar);
    ASSERT_TRUE(image);
    // The picture has two pixels for each point of the bar's width.
    EXPECT_EQ(image->pixelWidth(), int(bar->bounds().width() * 2));
}

TEST_F(ViewControllerTest, PushedScreenCanHideTheTabBar)
{
    auto tabs = std::make_shared<TabBarController>();
    auto root = screen("root", "消息");
    auto nav = NavigationController::create(root);
    tabs->setViewControllers({ nav });
    window->setRootViewController(tabs);
    auto detail = screen("detail", "聊天");
    // Set before the push, since the push is what reads it. Popping the screen brings the bar back
    // without any further call.
    detail->hidesBottomBarWhenPushed = true;
    nav->pushViewController(detail, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    nav->popViewController(false);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
}

// A screen that hides the tab bar itself, as it loads.
class TabBarHidingScreen : public ViewController {
public:
    void viewDidLoad() override
    {
        // This works only if the push links the screen to its stack before it loads the view;
        // otherwise no tab controller would be found here and the bar would stay.
        if (auto tabs = tabBarController())
            tabs->setTabBarHidden(true);
    }
};

// The hiding holds over what the screen pushes and ends when the screen leaves its stack; the
// screen on top has the bar's room while the bar is away, and gives it back.
TEST_F(ViewControllerTest, AScreenThatHidesTheTabBarKeepsItHiddenWhileOnItsStack)
{
    auto tabs = std::make_shared<TabBarController>();
    auto root = screen("root", "更多");
    root->edgesForExtendedLayout = RectEdge::None;
    auto nav = NavigationController::create(root);
    tabs->setViewControllers({ nav });
    window->setRootViewController(tabs);
    window->layoutIfNeeded();
    const double height = window->bounds().height();
    // The lower edge of a controller's view in window coordinates, so that screens can be compared
    // with the window's height whatever containers lie between.
    auto bottomOf = [](ViewController& c) {
        return c.view()->convertRectTo(c.view()->bounds(), nullptr).maxY();
    };
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    // With no extended edges the screen ends where the tab bar begins, the bar's height above the
    // window's bottom.
    EXPECT_DOUBLE_EQ(bottomOf(*root), height - TabBar::kHeight);

    auto grid = std::make_shared<TabBarHidingScreen>();
    grid->edgesForExtendedLayout = RectEdge::None;
    nav->pushViewController(grid, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_DOUBLE_EQ(bottomOf(*grid), height);

    // This screen never asks for the bar to be hidden. It stays hidden because the screen
    // underneath, which did ask, is still on the stack.
    auto preview = screen("preview", "商群");
    preview->edgesForExtendedLayout = RectEdge::None;
    nav->pushViewController(preview, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_DOUBLE_EQ(bottomOf(*preview), height);
    nav->popViewController(false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_DOUBLE_EQ(bottomOf(*grid), height);

    nav->popViewController(false);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    EXPECT_DOUBLE_EQ(bottomOf(*root), height - TabBar::kHeight);
}

class FortyRows : public TableViewDataSource {
public:
    long numberOfRowsInSection(TableView&, long) override { return 40; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override
    {
        // Null means that no spare cell exists yet. The new cell carries the same "row"
        // identifier, so that it can be handed out again later.
        auto cell = t.dequeueReusableCell("row");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
        // Set for new and reused cells alike, since a reused one still shows its former row. Rows
        // count from 0 and the text from 1, so row 39 is the fortieth.
        cell->textLabel().setText("第" + std::to_string(p.row + 1) + "行");
        return cell;
    }
};

// A list laid out as tall as the screen below the navigation bar runs under the tab bar: its
// end scrolls above the bar, by the finger and by code, while a strip that scrolls sideways
// keeps its own bounds.
TEST_F(ViewControllerTest, AListUnderTheTabBarScrollsItsEndAboveIt)
{
    auto tabs = std::make_shared<TabBarController>();
    auto root = screen("root", "通信录");
    root->edgesForExtendedLayout = RectEdge::None;
    auto nav = NavigationController::create(root);
    tabs->setViewControllers({ nav });
    window->setRootViewController(tabs);
    const double height = window->bounds().height();
    // Starts 64 points down with the rest of the window as its height, so it reaches the window's
    // bottom. The screen's own view ends at the tab bar, so the list is taller by the height of
    // that bar.
    auto list = std::make_shared<TableView>(Rect { 0, 0, 375, height - 64 });
    auto rows = std::make_shared<FortyRows>();
    list->setDataSource(rows);
    root->view()->addSubview(list);
    // As tall as its content but three times as wide, and lying under the tab bar like the end of
    // the list. It must not gain any vertical scrolling from the bar.
    auto strip = std::make_shared<ScrollView>(Rect { 0, height - 64 - 30, 375, 30 });
    strip->setContentSize({ 375 * 3, 30 });
    root->view()->addSubview(strip);
    window->layoutIfNeeded();
    const double barTop = height - TabBar::kHeight;
    // The lower edge of the last row in window coordinates. The list gives no cell for a row that
    // is not shown; -1 then makes the comparison fail instead of reading through null.
    auto lastBottom = [&] {
        auto last = list->cellForRowAtIndexPath({ 0, 39 });
        return last ? last->convertRectTo(last->bounds(), nullptr).maxY() : -1.0;
    };

    // Swipes upwards from just above the tab bar, so the finger lands on the list and not on the
    // bar. A second on the clock after each lets the scrolling come to rest.
    for (int i = 0; i < 20; ++i) {
        drive::swipe(*window, { 180, barTop - 10 }, { 180, 80 }, 8);
        clock->runFor(1);
    }
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(lastBottom(), barTop);

    // Back to the top first, so that scrollToRow has the whole way to go and cannot pass on what
    // the swipes left behind.
    list->setContentOffset({ 0, 0 });
    list->scrollToRow({ 0, 39 }, TableViewScrollPosition::Bottom, false);
    EXPECT_DOUBLE_EQ(lastBottom(), barTop);

    EXPECT_DOUBLE_EQ(strip->maximumOffset().y, 0);
    // With the bar away the list needs no extra room, so its furthest offset now puts the last row
    // at the window's bottom.
    tabs->setTabBarHidden(true);
    list->setContentOffset(list->maximumOffset());
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(lastBottom(), height);
}

TEST_F(ViewControllerTest, ModalPresentationCompletesAfterTheTransition)
{
    auto root = screen("root");
    window->setRootViewController(root);
    log.clear();
    auto modal = screen("modal");
    bool presented = false, dismissed = false;
    root->presentViewController(modal, true, [&] { presented = true; });
    EXPECT_FALSE(presented);
    // The presented view goes straight into the window, beside the root's view and not inside it,
    // and is there before the transition ends.
    EXPECT_EQ(modal->view()->superview().get(), window.get());
    clock->runFor(0.35);
    EXPECT_TRUE(presented);
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    modal->dismissViewController(true, [&] { dismissed = true; });
    clock->runFor(0.35);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(modal->view()->superview(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The presented screen comes first in each pair, on the way in and on the way out. That
    // differs from a push, where the screen that leaves is told first.
    EXPECT_EQ(log,
        (Log { "modal.load", "modal.willAppear", "root.willDisappear", "modal.didAppear",
            "root.didDisappear", "modal.willDisappear", "root.willAppear", "modal.didDisappear",
            "root.didAppear" }));
}

TEST_F(ViewControllerTest, PresentedScreensSlideUpAndDismissedOnesDown)
{
    auto root = screen("root");
    window->setRootViewController(root);
    auto modal = screen("modal");
    const double h = window->bounds().height();
    // Where the view is drawn at the clock's present time, as opposed to its frame, which already
    // holds the end of the movement.
    auto shownY = [&] { return modal->view()->presentationCenter(clock->monotonic()).y; };
    root->presentViewController(modal, true);
    EXPECT_EQ(modal->view()->frame(), window->bounds());  // the model is there at once
    // The centre moves from one and a half window heights, fully below the window, to half a
    // height. For a window 667 high that is from 1000.5 to 333.5, passing 667 halfway through the
    // 0.35 seconds.
    EXPECT_NEAR(shownY(), h * 1.5, 1e-9);
    clock->runFor(0.175);
    EXPECT_NEAR(shownY(), h, 1e-6);
    clock->runFor(0.175);
    EXPECT_NEAR(shownY(), h / 2, 1e-9);
    EXPECT_EQ(root->presentedViewController(), modal);

    modal->dismissViewController(true);
    EXPECT_NEAR(shownY(), h / 2, 1e-9);
    EXPECT_EQ(window->hitTest({ 100, 100 })->isDescendantOf(modal->view().get()), false)
        << "touches reach the screen underneath at once";
    clock->runFor(0.175);
    EXPECT_NEAR(shownY(), h, 1e-6);
    // The link between the two screens lasts until the slide down has ended, although touches
    // already pass the leaving view by.
    EXPECT_EQ(root->presentedViewController(), modal);
    clock->runFor(0.175);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->view()->superview(), nullptr);

    // Presented again, it comes back from below.
    root->presentViewController(modal, true);
    EXPECT_NEAR(shownY(), h * 1.5, 1e-9);
    clock->runFor(0.35);
    EXPECT_NEAR(shownY(), h / 2, 1e-9);
}

// A screen with one text field, which it may start editing once it is shown.
class FieldScreen : public ViewController {
public:
    explicit FieldScreen(bool editsWhenShown)
        : editsWhenShown_(editsWhenShown)
    {
    }
    void viewDidLoad() override
    {
        field = std::make_shared<TextField>(Rect { 10, 80, 200, 30 });
        view()->addSubview(field);
        // Covers 618 to 667, the bottom of a screen 667 points high, which is where a keyboard
        // left behind would lie over it and take its touches.
        bottomBar = std::make_shared<View>(Rect { 0, 618, 375, 49 });
        view()->addSubview(bottomBar);
    }
    void viewDidAppear(bool) override
    {
        // Done here and not in viewDidLoad, because by now the view is in the window, which is
        // what keeps track of the field being edited.
        if (editsWhenShown_)
            (void)field->becomeFirstResponder();
    }
    std::shared_ptr<TextField> field;
    std::shared_ptr<View> bottomBar;

private:
    bool editsWhenShown_;
};

// What is edited under a presented screen stops being edited, as under a pushed one: the
// keyboard does not stay over the new screen's bottom bar. A presented screen that edits
// itself keeps its own field, with the keyboard above it. Once the screen is dismissed, the
// covered field edits again, if it is still shown.
struct CoverCase {
    const char* name;
    bool coveredEdits;
    bool presentedEdits;
    bool animated;
    // Hides the covered field while the other screen is over it, so that editing has nowhere to
    // return to. It has a default so that the other cases can leave it out.
    bool fieldHiddenMeanwhile = false;
};

class ViewControllerCoverTest : public ViewControllerTest,
                                public ::testing::WithParamInterface<CoverCase> { };

TEST_P(ViewControllerCoverTest, APresentedScreenEndsTheEditingItCovers)
{
    const CoverCase& c = GetParam();
    // Must not start editing by itself: it would do so again in viewDidAppear after the dismissal,
    // and the test could not tell that from the editing being restored.
    auto covered = std::make_shared<FieldScreen>(false);
    auto nav = NavigationController::create(covered);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    if (c.coveredEdits) {
        ASSERT_TRUE(covered->field->becomeFirstResponder());
        clock->runFor(0.3);
        ASSERT_TRUE(window->keyboard()->isShown());
    }
    auto presented = std::make_shared<FieldScreen>(c.presentedEdits);
    covered->presentViewController(presented, c.animated);
    // Long enough for the slide of 0.35 seconds and then for the keyboard, which a presented
    // screen that edits only calls up once it has appeared.
    clock->runFor(0.7);
    window->layoutIfNeeded();

    EXPECT_FALSE(covered->field->isFirstResponder());
    EXPECT_EQ(presented->field->isFirstResponder(), c.presentedEdits);
    EXPECT_EQ(window->keyboard()->isShown(), c.presentedEdits);
    if (c.presentedEdits) {
        // The presented view is a child of the window too, so the keyboard has to be the last
        // child to be drawn over it.
        EXPECT_EQ(window->subviews().back().get(), window->keyboard().get())
            << "the keyboard on top";
    } else {
        EXPECT_EQ(window->keyboard()->superview(), nullptr);
        EXPECT_TRUE(drive::tap(*presented->bottomBar)) << "the bar takes the touch";
    }

    if (c.fieldHiddenMeanwhile)
        covered->field->setHidden(true);
    presented->dismissViewController(c.animated);
    clock->runFor(0.7);
    // For the last case this is true and not true, hence false: the field was being edited but is
    // hidden when the screen over it goes.
    const bool editsAgain = c.coveredEdits && !c.fieldHiddenMeanwhile;
    EXPECT_EQ(covered->field->isFirstResponder(), editsAgain);
    EXPECT_EQ(window->keyboard()->isShown(), editsAgain);
    EXPECT_FALSE(presented->field->isFirstResponder());
}

// The case's name becomes the last part of the test's name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, ViewControllerCoverTest,
    ::testing::Values(CoverCase { "CoveredEditingEnds", true, false, true },
        CoverCase { "CoveredEditingEndsWithoutAnimation", true, false, false },
        CoverCase { "PresentedKeepsItsOwn", true, true, true },
        CoverCase { "NothingEdited", false, false, true },
        CoverCase { "PresentedEditsOverNothing", false, true, false },
        CoverCase { "CoveredFieldHiddenMeanwhile", true, false, true, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewControllerTest, ChildControllersAndTheDeallocHandler)
{
    bool gone = false;
    auto parent = screen("parent");
    {
        auto child = screen("child");
        child->setDeallocHandler([&] { gone = true; });
        parent->addChildViewController(child);
        EXPECT_EQ(child->parentViewController(), parent);
        EXPECT_EQ(parent->childViewControllers().size(), 1u);
        // Once the parent lets go, the block's own pointer is the last one, so the handler must
        // run when the block ends. A reference kept by either side would leave the flag false.
        child->removeFromParentViewController();
        EXPECT_TRUE(parent->childViewControllers().empty());
    }
    EXPECT_TRUE(gone);
}

TEST_F(ViewControllerTest, ReplacingTheRootControllerSwapsTheViews)
{
    auto first = screen("first"), second = screen("second");
    window->setRootViewController(first);
    window->setRootViewController(second);
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_EQ(second->view()->superview().get(), window.get());
    // The old root has disappeared completely before the new one's view is loaded, as with a
    // change of tabs.
    EXPECT_EQ(log,
        (Log { "first.load", "first.willAppear", "first.didAppear", "first.willDisappear",
            "first.didDisappear", "second.load", "second.willAppear", "second.didAppear" }));
}

}  // namespace
}  // namespace ui
