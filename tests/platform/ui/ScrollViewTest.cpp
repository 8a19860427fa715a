/*
 * Drives a ScrollView through simulated touches, wheel turns and direct calls, and checks its
 * offset, its zoom scale and what it tells its delegate. The base fixture puts one 375 by 667
 * scroll view with tall content in a window and attaches a Recorder; the bounce, paging and zoom
 * fixtures build on it. Many tests move a finger, read the state at release, then run the test
 * clock and read the state at rest, so expectations before and after runFor describe different
 * phases. Content size, flags and limits are set before the gesture that depends on them.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace ui {
namespace {

// Keeps scrolling and zooming as counters and the other notifications as an ordered list, so a
// test can compare an exact event sequence without depending on how many steps a movement took.
// The unnamed namespace keeps this class apart from the Recorder in SearchBarTest.cpp, which lives
// in ui as well.
class Recorder : public ScrollViewDelegate {
public:
    std::vector<std::string> events;
    int scrolls = 0;
    int zooms = 0;
    bool allowTop = true;
    // Null until a test sets it, and null tells the scroll view that nothing zooms.
    // ScrollViewZoomTest fills it in.
    std::shared_ptr<View> zoomView;

    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView&) override
    {
        events.push_back("willBeginDragging");
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        // The flag becomes part of the text, so a release with speed and one without give
        // different sequences.
        events.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override
    {
        events.push_back("willBeginDecelerating");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override
    {
        events.push_back("didEndDecelerating");
    }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override
    {
        events.push_back("didEndScrollingAnimation");
    }
    std::shared_ptr<View> viewForZooming(ScrollView&) override { return zoomView; }
    void scrollViewDidZoom(ScrollView&) override { ++zooms; }
    bool scrollViewShouldScrollToTop(ScrollView&) override { return allowTop; }
    void scrollViewDidScrollToTop(ScrollView&) override { events.push_back("didScrollToTop"); }
};

// One complete flick, each event once. Page snaps and bounces are compared with the same list, so
// they have to report themselves as a single deceleration.
const std::vector<std::string> kFlickEvents { "willBeginDragging", "didEndDragging(decelerate)",
    "willBeginDecelerating", "didEndDecelerating" };

class ScrollViewTest : public testing::UiTest {
protected:
    // The base SetUp runs first because it supplies the window. With content 10000 tall the offset
    // can reach 10000 - 667 = 9333, so the plain flicks, which end near 1200, stay clear of the
    // bottom edge.
    void SetUp() override
    {
        UiTest::SetUp();
        scroll = std::make_shared<ScrollView>(Rect { 0, 0, 375, 667 });
        scroll->setContentSize({ 375, 10000 });
        recorder = std::make_shared<Recorder>();
        scroll->setDelegate(recorder);
        window->addSubview(scroll);
        window->layoutIfNeeded();
    }
    double y() const { return scroll->contentOffset().y; }

    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(ScrollViewTest, FlickDeceleratesOnTheClockAndStops)
{
    // 200 points in 0.1 seconds is the 2000 points a second used below. The finger moves up, which
    // raises the offset.
    drive::drag(*window, { 200, 500 }, { 200, 300 }, 0.1);
    EXPECT_EQ(y(), 200);  // the release leaves the content under the finger
    EXPECT_TRUE(scroll->isDecelerating());
    clock->runFor(0.2);
    double early = y();
    // At 2 points a millisecond, 200 milliseconds of decay by 0.998 cover about 330 points, so the
    // offset should be near 530. The bound of 400 leaves room for small differences in the release
    // velocity.
    EXPECT_GT(early, 400);
    clock->runFor(10);
    EXPECT_FALSE(scroll->isDecelerating());
    // 2000 points a second decaying by 0.998 a millisecond travel about 1000 points.
    EXPECT_NEAR(y(), 200 + 1000, 60);
    EXPECT_EQ(recorder->events, kFlickEvents);
    double stopped = y();
    // Running on after the stop shows that no leftover frame moves the content.
    clock->runFor(1);
    EXPECT_EQ(y(), stopped);
}

TEST_F(ScrollViewTest, FasterDecelerationRateTravelsLess)
{
    // The release speed is again 2 points a millisecond, but the distance is now 2 / (1 - 0.99) =
    // 200 points instead of 2 / (1 - 0.998) = 1000.
    scroll->decelerationRate = 0.99;
    drive::drag(*window, { 200, 500 }, { 200, 300 }, 0.1);
    clock->runFor(10);
    EXPECT_NEAR(y(), 200 + 200, 20);
}

TEST_F(ScrollViewTest, DragWithoutVelocityEndsWhereTheFingerStops)
{
    // Unlike drag, swipe releases without velocity, so the sequence below ends with the drag and
    // has no deceleration pair.
    drive::swipe(*window, { 200, 500 }, { 200, 300 });
    EXPECT_EQ(y(), 200);
    EXPECT_FALSE(scroll->isMoving());
    clock->runFor(1);
    EXPECT_EQ(y(), 200);
    EXPECT_EQ(
        recorder->events, (std::vector<std::string> { "willBeginDragging", "didEndDragging" }));
    EXPECT_GT(recorder->scrolls, 0);
}

TEST_F(ScrollViewTest, TouchDuringDecelerationStopsIt)
{
    drive::drag(*window, { 200, 500 }, { 200, 300 }, 0.1);
    // After 100 milliseconds the speed has only fallen to 0.998^100, about 82 percent, so the
    // second touch lands on moving content. It releases without velocity, so any later movement
    // would be a remainder of the first flick.
    clock->runFor(0.1);
    drive::swipe(*window, { 200, 300 }, { 200, 280 });
    double held = y();
    clock->runFor(2);
    EXPECT_EQ(y(), held);
}

struct BounceCase {
    const char* name;
    bool bounces;
    Point from, to;
    double seconds;  // 0: no velocity
};

class ScrollViewBounceTest : public ScrollViewTest,
                             public ::testing::WithParamInterface<BounceCase> { };

TEST_P(ScrollViewBounceTest, EdgesClampOrRubberBandAndSpringBack)
{
    const BounceCase& c = GetParam();
    scroll->bounces = c.bounces;
    scroll->setContentSize({ 375, 1000 });
    // The largest offset, 333: content height less the height of the view.
    double maxY = 1000 - 667;
    // The finger's direction picks the edge: moving up heads for the bottom, moving down for the
    // top. A bottom case starts at 283, which leaves 50 points of ordinary scrolling before the
    // edge matters.
    bool atBottom = c.to.y < c.from.y;
    if (atBottom)
        scroll->setContentOffset({ 0, maxY - 50 });
    double limit = atBottom ? maxY : 0;
    if (c.seconds > 0)
        drive::drag(*window, c.from, c.to, c.seconds);
    else
        drive::swipe(*window, c.from, c.to);
    double travelled = std::fabs(c.to.y - c.from.y);
    if (!c.bounces) {
        // Without bouncing the limit already holds at release, before the clock runs. In
        // FlickPastBottomStopsAtEdge, 283 + 80 = 363 is cut to 333.
        EXPECT_EQ(y(), limit);
    } else if (c.seconds == 0) {
        // Past the edge the content follows the finger less than one to one.
        double past = atBottom ? y() - limit : limit - y();
        // In BottomRubberBands the finger travels 400 points and the first 50 reach the edge, so
        // the overshoot must lie between 0 and 350. A bouncing flick skips this check and is
        // judged only at rest.
        EXPECT_GT(past, 0);
        EXPECT_LT(past, travelled - (atBottom ? 50 : 0));
    }
    clock->runFor(5);
    EXPECT_EQ(y(), limit);
    EXPECT_FALSE(scroll->isMoving());
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, ScrollViewBounceTest,
    ::testing::Values(BounceCase { "TopClampsWithoutBounce", false, { 200, 100 }, { 200, 400 }, 0 },
        BounceCase { "TopRubberBands", true, { 200, 100 }, { 200, 400 }, 0 },
        BounceCase { "BottomRubberBands", true, { 200, 500 }, { 200, 100 }, 0 },
        BounceCase { "FlickPastBottomStopsAtEdge", false, { 200, 500 }, { 200, 420 }, 0.05 },
        BounceCase { "FlickPastBottomBouncesBack", true, { 200, 500 }, { 200, 420 }, 0.05 },
        BounceCase { "FlickPastTopBouncesBack", true, { 200, 100 }, { 200, 180 }, 0.05 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollViewTest, FlickPastAnEdgeOvershootsThenReturns)
{
    scroll->setContentSize({ 375, 1000 });
    // From 250 the 80 point drag ends at 330, 3 points short of the edge at 333, so the overshoot
    // has to come from the deceleration and not from the finger.
    scroll->setContentOffset({ 0, 250 });
    drive::drag(*window, { 200, 500 }, { 200, 420 }, 0.05);
    double maxY = 1000 - 667, furthest = 0;
    // Steps frame by frame, because the overshoot is brief and one long run would show only the
    // final offset.
    for (int i = 0; i < 120; ++i) {
        clock->runFor(ScrollView::kFrameSeconds);
        furthest = std::max(furthest, y());
    }
    EXPECT_GT(furthest, maxY);
    clock->runFor(3);
    EXPECT_EQ(y(), maxY);
    // Overshoot and return belong to one deceleration, so its begin and end appear once each.
    EXPECT_EQ(recorder->events, kFlickEvents);
}

struct PageCase {
    const char* name;
    // startPage and page count pages of 375 points from 0, while dx is in points.
    double startPage;
    double dx;  // finger movement, negative to the left
    double seconds;
    double page;
};

class ScrollViewPagingTest : public ScrollViewTest,
                             public ::testing::WithParamInterface<PageCase> { };

TEST_P(ScrollViewPagingTest, DragEndsOnAPageBoundary)
{
    const PageCase& c = GetParam();
    // Five pages give a largest offset of 1875 - 375 = 1500, which is page 4. The content is
    // exactly as high as the view, so y has to stay 0.
    scroll->setContentSize({ 375 * 5, 667 });
    scroll->pagingEnabled = true;
    scroll->setContentOffset({ 375 * c.startPage, 0 });
    // The offset moves against the finger: a dx of -200 from page 0 gives offset 200, or 0.53 of a
    // page, and turns it, while -100 gives 0.27 and returns.
    Point from { 200, 300 }, to { 200 + c.dx, 300 };
    if (c.seconds > 0)
        drive::drag(*window, from, to, c.seconds);
    else
        drive::swipe(*window, from, to);
    clock->runFor(2);
    EXPECT_EQ(scroll->contentOffset().x, 375 * c.page);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_FALSE(scroll->isMoving());
}

// Velocity can outweigh distance: -60 in 0.05 seconds is 1200 points a second and turns the page
// after only 0.16 of it. It doesn't buy more than one page: the long flick leaves page 1, is
// released at 375 + 340 = 715 and still ends at 750.
INSTANTIATE_TEST_SUITE_P(, ScrollViewPagingTest,
    ::testing::Values(PageCase { "ShortSlowDragReturns", 0, -100, 1.0, 0 },
        PageCase { "PastHalfwayTurns", 0, -200, 1.0, 1 },
        PageCase { "PastHalfwayWithoutVelocityTurns", 0, -200, 0, 1 },
        PageCase { "QuickShortFlickTurns", 0, -60, 0.05, 1 },
        PageCase { "QuickFlickBackTurnsBack", 2, 60, 0.05, 1 },
        PageCase { "LongFlickTurnsOnePageOnly", 1, -340, 0.05, 2 },
        PageCase { "FirstPageStaysAtTheEdge", 0, 150, 0.05, 0 },
        PageCase { "LastPageStaysAtTheEdge", 4, -150, 0.05, 4 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollViewTest, PageSnapIsADeceleration)
{
    scroll->setContentSize({ 375 * 3, 667 });
    scroll->pagingEnabled = true;
    // 250 points is 0.67 of a page, released without velocity. The remaining 125 points to the
    // boundary are what gets reported as a deceleration, unlike a plain swipe without paging.
    drive::swipe(*window, { 300, 300 }, { 50, 300 });
    clock->runFor(1);
    EXPECT_EQ(recorder->events, kFlickEvents);
}

TEST_F(ScrollViewTest, AnimatedOffsetMovesOnTheClock)
{
    scroll->setContentOffset({ 0, 600 }, true);
    // The animated call only starts the movement; the offset changes once the clock runs.
    EXPECT_EQ(y(), 0);
    EXPECT_TRUE(scroll->isMoving());
    clock->runFor(ScrollView::kAnimationSeconds / 2);
    EXPECT_GT(y(), 0);
    EXPECT_LT(y(), 600);
    // Together the two runs last one and a half animations, so this one passes the end.
    clock->runFor(ScrollView::kAnimationSeconds);
    EXPECT_EQ(y(), 600);
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "didEndScrollingAnimation" }));

    // A plain set stops a running animation where it is.
    scroll->setContentOffset({ 0, 0 }, true);
    clock->runFor(0.05);
    scroll->setContentOffset({ 0, 100 });
    clock->runFor(1);
    EXPECT_EQ(y(), 100);
    // The count is still 1: an interrupted animation reports no end, and neither does the plain
    // set.
    EXPECT_EQ(recorder->events.size(), 1u);
}

TEST_F(ScrollViewTest, IndicatorsShowWhileScrollingAndFadeAfter)
{
    scroll->setContentSize({ 375, 2000 });
    EXPECT_FALSE(scroll->verticalScrollIndicator());
    scroll->setContentOffset({ 0, 100 });  // code moving the content shows nothing
    EXPECT_FALSE(scroll->verticalScrollIndicator());

    // The touches are sent one by one so that the bar can be examined while the finger is still
    // down.
    window->touchDown(0, { 200, 500 });
    window->touchMove(0, { 200, 400 });
    window->touchMove(0, { 200, 300 });
    auto bar = scroll->verticalScrollIndicator();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(scroll->horizontalScrollIndicator());  // the content is not wider
    EXPECT_EQ(bar->alpha(), 1);
    // The bar is a subview of the scroll view, so its frame and these bounds share one coordinate
    // system and compare directly.
    Rect f = bar->frame(), b = scroll->bounds();
    EXPECT_LE(f.width(), 3);
    EXPECT_GT(f.x(), b.maxX() - 6);
    EXPECT_GE(f.y(), b.y());
    EXPECT_LE(f.maxY(), b.maxY());
    // The bar's length is the visible share of the content.
    EXPECT_NEAR(f.height(), (667 - 5) * 667.0 / 2000, 1);
    // The last subview is drawn over the others, so the content can't cover the bar.
    EXPECT_EQ(scroll->subviews().back(), bar);
    window->touchUp(0, { 200, 300 });
    clock->runFor(ScrollView::kIndicatorLingerSeconds / 2);
    EXPECT_EQ(bar->alpha(), 1);
    // Now one and a half linger times have passed since the release, so the fade has to be
    // finished as well as started.
    clock->runFor(ScrollView::kIndicatorLingerSeconds);
    EXPECT_EQ(bar->alpha(), 0);
    saveArtifact(*window, "scrollview-indicator-faded");
}

TEST_F(ScrollViewTest, HiddenIndicatorsAreNeverMade)
{
    scroll->showsVerticalScrollIndicator = false;
    drive::drag(*window, { 200, 500 }, { 200, 300 }, 0.1);
    clock->runFor(5);
    EXPECT_FALSE(scroll->verticalScrollIndicator());
}

class ScrollViewZoomTest : public ScrollViewTest {
protected:
    // Uses the scroll view and recorder made by the parent's SetUp, so that call comes first. At
    // scale 1 the content is exactly the size of the view, which leaves (0, 0) as the only resting
    // offset.
    void SetUp() override
    {
        ScrollViewTest::SetUp();
        photo = std::make_shared<View>(Rect { 0, 0, 375, 667 });
        photo->setBackgroundColor(Color::rgb(80, 120, 200));
        scroll->addSubview(photo);
        scroll->setContentSize({ 375, 667 });
        scroll->minimumZoomScale = 1;
        scroll->maximumZoomScale = 3;
        recorder->zoomView = photo;
    }
    std::shared_ptr<View> photo;
};

TEST_F(ScrollViewZoomTest, ZoomScaleResizesTheContentAroundTheCentre)
{
    // The centre of the view shows content point (187.5, 333.5). At scale 2 that point lies at
    // (375, 667), and taking off half the view gives the offset expected below.
    scroll->setZoomScale(2);
    EXPECT_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(scroll->contentSize(), (Size { 750, 1334 }));
    EXPECT_EQ(photo->frame(), (Rect { 0, 0, 750, 1334 }));
    EXPECT_EQ(scroll->contentOffset(), (Point { 375.0 / 2, 667.0 / 2 }));  // same centre
    EXPECT_EQ(recorder->zooms, 1);

    // A scale outside the limits is cut to the nearer one. Back at 1 the content just fills the
    // view, so the offset returns to the origin.
    scroll->setZoomScale(10);
    EXPECT_EQ(scroll->zoomScale(), 3);
    scroll->setZoomScale(0.1);
    EXPECT_EQ(scroll->zoomScale(), 1);
    EXPECT_EQ(scroll->contentOffset(), (Point { 0, 0 }));
}

TEST_F(ScrollViewZoomTest, AnimatedZoomToRectCentresTheRect)
{
    // The rect fits 375 / 125 = 3 times across and about 5.3 times down, and the smaller factor
    // counts. Its centre (162.5, 262.5) goes to the middle of the view, which gives offset (300,
    // 454).
    scroll->zoomToRect({ 100, 200, 125, 125 }, true);
    EXPECT_EQ(scroll->zoomScale(), 1);
    clock->runFor(1);
    EXPECT_EQ(scroll->zoomScale(), 3);  // 375 / 125
    EXPECT_EQ(scroll->contentOffset(), (Point { 162.5 * 3 - 187.5, 262.5 * 3 - 333.5 }));
    // An animated zoom reports its steps, whereas the plain setZoomScale above reports once.
    EXPECT_GT(recorder->zooms, 1);
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "didEndScrollingAnimation" }));
}

TEST_F(ScrollViewZoomTest, PinchZoomsAndStaysWithinTheLimits)
{
    drive::pinch(*window, { 187.5, 333.5 }, 100, 200);
    EXPECT_NEAR(scroll->zoomScale(), 2, 0.01);
    // The point between the fingers stays (within the half step the fingers move one by one).
    EXPECT_NEAR(scroll->contentOffset().x, 187.5, 5);
    EXPECT_NEAR(scroll->contentOffset().y, 333.5, 5);
    EXPECT_GT(recorder->zooms, 0);
    // Small steps, so the fingers' centre never wanders far enough to start a pan.
    drive::pinch(*window, { 187.5, 333.5 }, 50, 300, 40);
    // The spread grows sixfold, which from 2 would give 12 and is cut to 3. The next pinch shrinks
    // it to a fifteenth, which would give 0.2 and is raised to 1.
    EXPECT_EQ(scroll->zoomScale(), 3);
    drive::pinch(*window, { 187.5, 333.5 }, 300, 20, 40);
    EXPECT_EQ(scroll->zoomScale(), 1);
}

// The wheel with Ctrl zooms about the pointer, as a pinch there does: the content point under
// the pointer stays under it (within the edges), by a quarter per notch, a touchpad's fraction
// by as much, and it stops at the limits.
TEST_F(ScrollViewZoomTest, TheWheelWithCtrlZoomsAboutThePointer)
{
    struct Case {
        const char* name;
        Point at;  // window coordinates
        double notches;
        bool zoomed;
        double zoom;
        Point offset;  // afterwards
    };
    // The cases share one scroll view and each starts from the scale and offset the one before
    // left, so they can't be reordered or dropped singly.
    const Case cases[] = {
        { "InAtTheTopLeft", { 0, 0 }, 1, true, 1.25, { 0, 0 } },
        // (187.5, 333.5) shows content point (150, 266.8) at 1.25.
        { "InAtTheMiddle", { 187.5, 333.5 }, 1, true, 1.5625,
            { 150 * 1.5625 - 187.5, 266.8 * 1.5625 - 333.5 } },
        // The point under (100, 100) stays: (94, 117.36) of the content.
        { "OutNearTheTopLeft", { 100, 100 }, -1, true, 1.25,
            { 94 * 1.25 - 100, 117.36 * 1.25 - 100 } },
        // Out to 1 in the top left: the offset goes back inside the edges.
        { "OutToOneClamped", { 0, 0 }, -1, true, 1, { 0, 0 } },
        { "FurtherOutThanTheMinimum", { 100, 100 }, -1, false, 1, { 0, 0 } },
        { "HalfANotchIn", { 0, 0 }, 0.5, true, std::sqrt(1.25), { 0, 0 } },
        { "PastTheMaximum", { 0, 0 }, 20, true, 3, { 0, 0 } },
        { "AtTheMaximum", { 0, 0 }, 1, false, 3, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = recorder->zooms;
        EXPECT_EQ(window->zoomWheel(c.at, c.notches), c.zoomed);
        EXPECT_NEAR(scroll->zoomScale(), c.zoom, 1e-12);
        EXPECT_NEAR(scroll->contentOffset().x, c.offset.x, 1e-9);
        EXPECT_NEAR(scroll->contentOffset().y, c.offset.y, 1e-9);
        // A turn that zooms notifies once however many notches it has, and a turn that returns
        // false notifies nobody.
        EXPECT_EQ(recorder->zooms - before, c.zoomed ? 1 : 0);
        EXPECT_NEAR(photo->frame().width(), 375 * c.zoom, 1e-9);
        EXPECT_NEAR(photo->frame().height(), 667 * c.zoom, 1e-9);
    }
    // Not while a finger drags it, and not without a zooming view.
    window->touchDown(1, { 100, 100 });
    window->touchMove(1, { 100, 140 });
    window->touchMove(1, { 100, 180 });
    ASSERT_TRUE(scroll->isDragging());
    // The scale is 3, the maximum, so only a turn outwards could change anything. With -1 the
    // refusal has to come from the drag and not from the limit.
    EXPECT_FALSE(window->zoomWheel({ 100, 180 }, -1));
    window->touchUp(1, { 100, 180 });
    // Lets the released drag settle, so that the next refusal can be put down to the missing
    // zooming view.
    clock->runFor(2);
    recorder->zoomView = nullptr;
    EXPECT_FALSE(window->zoomWheel({ 100, 100 }, -1));
    EXPECT_EQ(scroll->zoomScale(), 3);
}

TEST_F(ScrollViewTest, WithoutAZoomingViewNothingZooms)
{
    // Raises the limit so that it isn't what prevents the zoom; the recorder's zoomView is still
    // null here.
    scroll->maximumZoomScale = 3;
    scroll->setZoomScale(2);
    drive::pinch(*window, { 187.5, 333.5 }, 100, 200);
    EXPECT_EQ(scroll->zoomScale(), 1);
    EXPECT_EQ(recorder->zooms, 0);
}

TEST_F(ScrollViewTest, StatusBarTapScrollsTheOnlyScrollViewToTop)
{
    scroll->setContentOffset({ 0, 3000 });
    // True means a scroll view took the tap. The movement then runs on the clock and ends with
    // didScrollToTop alone, without didEndScrollingAnimation.
    EXPECT_TRUE(ScrollView::handleStatusBarTap(*window));
    clock->runFor(1);
    EXPECT_EQ(y(), 0);
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "didScrollToTop" }));
}

TEST_F(ScrollViewTest, StatusBarTapIsDeclined)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Outlives the lambdas that capture it by reference, and lets the loop remove the view a case
    // added.
    std::shared_ptr<ScrollView> second;
    std::vector<Case> cases {
        { "DelegateRefuses", [&] { recorder->allowTop = false; } },
        { "TurnedOff", [&] { scroll->scrollsToTop = false; } },
        { "TwoCandidates",
            [&] {
                second = std::make_shared<ScrollView>(Rect { 0, 0, 100, 100 });
                window->addSubview(second);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the earlier cases so that each has a single reason to be declined. The second
        // view is taken out of the window first, since resetting the pointer alone would leave it
        // there as a candidate.
        recorder->allowTop = true;
        scroll->scrollsToTop = true;
        if (second)
            second->removeFromSuperview();
        second.reset();
        c.arrange();
        scroll->setContentOffset({ 0, 3000 });
        EXPECT_FALSE(ScrollView::handleStatusBarTap(*window));
        clock->runFor(1);
        EXPECT_EQ(y(), 3000);
    }
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(ScrollViewTest, DyingWhileDeceleratingStopsCleanly)
{
    drive::drag(*window, { 200, 500 }, { 200, 300 }, 0.1);
    ASSERT_TRUE(scroll->isDecelerating());
    scroll->removeFromSuperview();
    std::weak_ptr<ScrollView> gone = scroll;
    scroll.reset();
    // The window and the fixture have both let go, so this proves that the pending deceleration
    // doesn't own the view.
    EXPECT_TRUE(gone.expired());
    clock->runFor(5);
    EXPECT_EQ(clock->pendingCount(), 0u);
    EXPECT_EQ(recorder->events.size(), 3u);  // no end of deceleration from a dead view
}

// A screen kept by a pending timer (a transition's end) must go with the clock that holds the
// timer, even while the view has timers of its own set on that clock.
TEST_F(ScrollViewTest, AClockLetGoWithTimersSetReleasesTheViewItsTimersHold)
{
    drive::drag(*window, { 200, 500 }, { 200, 300 }, 0.1);
    ASSERT_TRUE(scroll->isDecelerating());
    scroll->removeFromSuperview();
    // The capture makes the waiting callback an owner of the view, which the check before the
    // clock is dropped confirms.
    clock->after(0.3, [held = scroll] { (void)held; });
    std::weak_ptr<ScrollView> gone = scroll;
    scroll.reset();
    ASSERT_FALSE(gone.expired());
    // The shared slot and the fixture each keep the clock alive, so both have to let go.
    // Destroying the clock then destroys the callback and with it the view, while the view's own
    // timers are still set.
    foundation::Clock::setShared(nullptr);
    std::weak_ptr<foundation::TestClock> clockGone = clock;
    clock.reset();
    EXPECT_TRUE(clockGone.expired());
    EXPECT_TRUE(gone.expired());
}

// The wheel moves the innermost scroll view under the pointer that can move that way: a strip
// that scrolls only sideways passes an up-down wheel to the list around it.
TEST_F(ScrollViewTest, TheWheelMovesTheInnermostScrollViewThatCanMove)
{
    // The recorder is attached to the outer list only, so a sideways move of the strip shows in
    // its offset but leaves the scroll count unchanged.
    auto strip = std::make_shared<ScrollView>(Rect { 0, 0, 375, 100 });
    strip->setContentSize({ 1000, 100 });
    scroll->addSubview(strip);
    struct Case {
        const char* name;
        Point at;  // window coordinates
        Point delta;
        bool moved;
        Point list, sideways;  // offsets afterwards
    };
    // Offsets carry over from case to case: the list goes to 40, to 80, and then 80 + 20000 is cut
    // to 9333.
    const Case cases[] = {
        { "DownOnTheList", { 100, 300 }, { 0, 40 }, true, { 0, 40 }, { 0, 0 } },
        { "SidewaysOnTheListThatCannot", { 100, 300 }, { 50, 0 }, false, { 0, 40 }, { 0, 0 } },
        // The list is 40 down: the strip spans y -40 to 60 of the window.
        { "SidewaysOnTheStrip", { 100, 50 }, { 50, 0 }, true, { 0, 40 }, { 50, 0 } },
        { "DownOnTheStripMovesTheList", { 100, 50 }, { 0, 40 }, true, { 0, 80 }, { 50, 0 } },
        { "PastTheBottomStopsThere", { 100, 300 }, { 0, 20000 }, true, { 0, 10000 - 667 },
            { 50, 0 } },
        { "FurtherAtTheBottom", { 100, 300 }, { 0, 40 }, false, { 0, 10000 - 667 }, { 50, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = recorder->scrolls;
        EXPECT_EQ(window->scrollWheel(c.at, c.delta), c.moved);
        EXPECT_EQ(scroll->contentOffset(), c.list);
        EXPECT_EQ(strip->contentOffset(), c.sideways);
        EXPECT_EQ(recorder->scrolls - before, c.moved && c.delta.y != 0 ? 1 : 0);
    }
    scroll->scrollEnabled = false;
    // The list rests at its bottom, so an upward turn could move it, and the pointer is not over
    // the strip. Only the disabled flag is left to refuse.
    EXPECT_FALSE(window->scrollWheel({ 100, 300 }, { 0, -40 }));
}

}  // namespace
}  // namespace ui
