/*
 * Checks the view class on its own and in a test window: tree order, geometry, hit testing,
 * resizing, layout, editing focus, redraw bookkeeping, animation and the rule about threads. Tests
 * change a view and then read back its frame, its place in the tree or one of the version counters
 * by which views and windows report that something must be drawn. Several run a table of named
 * cases; in some the cases are independent, in others each goes on from the state the previous one
 * left, so their order matters. The last test uses no window and expects a child process to die.
 */
#include "platform/ui/View.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ui {
namespace {

class ViewTest : public testing::UiTest { };

// Counts the layouts and window changes it is told about. Neither override calls its base, so the
// view does nothing else on these occasions.
class CountingView : public View {
public:
    using View::View;
    int layouts = 0;
    int windowMoves = 0;
    void layoutSubviews() override { ++layouts; }
    void didMoveToWindow() override { ++windowMoves; }
};

TEST_F(ViewTest, SubviewOrderAndReparenting)
{
    auto parent = std::make_shared<View>(), other = std::make_shared<View>();
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    parent->addSubview(a);
    parent->addSubview(b);
    // The list runs from back to front, so index 0 puts the view behind its siblings.
    parent->insertSubview(c, 0);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>> { c, a, b }));
    parent->bringSubviewToFront(c.get());
    parent->sendSubviewToBack(b.get());
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>> { b, a, c }));
    // From b, a, c: c is taken out of its place and put directly behind a, which gives b, c, a. A
    // view that is already a child is moved, not added a second time.
    parent->insertSubviewBelow(c, a.get());
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>> { b, c, a }));
    other->addSubview(a);  // moving takes it out of the old parent
    EXPECT_EQ(parent->subviews().size(), 2u);
    EXPECT_EQ(a->superview(), other);
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<View>> { c }));
}

TEST_F(ViewTest, ViewWithTagSearchesDepthFirstIncludingSelf)
{
    auto root = std::make_shared<View>();
    auto mid = std::make_shared<View>(), leaf = std::make_shared<View>();
    root->addSubview(mid);
    mid->addSubview(leaf);
    leaf->setTag(7);
    root->setTag(3);
    // Found two levels down, through a view whose own tag does not match. The search includes the
    // view it starts from, and an unknown tag gives null.
    EXPECT_EQ(root->viewWithTag(7), leaf);
    EXPECT_EQ(root->viewWithTag(3), root);
    EXPECT_EQ(root->viewWithTag(99), nullptr);
}

TEST_F(ViewTest, FrameFollowsCentreBoundsAndTransform)
{
    View v({ 10, 20, 100, 50 });
    // The centre is the origin plus half the size: 10 + 50 and 20 + 25.
    EXPECT_EQ(v.center(), (Point { 60, 45 }));
    v.setTransform(AffineTransform::scale(2, 2));
    // The transform works about the centre, which stays at 60, 45. Twice the size is 200 by 100,
    // so the frame starts at 60 - 100 = -40 and 45 - 50 = -5.
    EXPECT_EQ(v.frame(), (Rect { -40, -5, 200, 100 }));
    EXPECT_EQ(v.bounds().size, (Size { 100, 50 }));  // the transform leaves bounds alone
    v.setTransform({});
    // Moving the centre keeps the size, so the frame's origin becomes minus half of it.
    v.setCenter({ 0, 0 });
    EXPECT_EQ(v.frame(), (Rect { -50, -25, 100, 50 }));
}

TEST_F(ViewTest, ConvertPointThroughNestedViewsAndBoundsOrigins)
{
    auto outer = std::make_shared<View>(Rect { 10, 10, 200, 200 });
    auto inner = std::make_shared<View>(Rect { 20, 30, 50, 50 });
    window->addSubview(outer);
    outer->addSubview(inner);
    outer->setBounds({ 0, 100, 200, 200 });  // scrolled down by 100
    Point p = inner->convertPointTo({ 5, 5 }, nullptr);
    // Step by step: 5, 5 in the inner view is 25, 35 in the outer one's content; less the bounds
    // origin of 0, 100 it is 25, -65; plus the outer frame's origin of 10, 10 it is 35, -55.
    EXPECT_EQ(p, (Point { 35, -55 }));
    EXPECT_EQ(inner->convertPointFrom(p, nullptr), (Point { 5, 5 }));
    // Converting to the outer view stops in its content coordinates, so neither its scrolling nor
    // its place in the window comes in.
    EXPECT_EQ(inner->convertPointTo({ 0, 0 }, outer.get()), (Point { 20, 30 }));
}

TEST_F(ViewTest, HitTestSkipsHiddenDisabledAndTransparentViews)
{
    auto back = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    auto front = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    window->addSubview(back);
    window->addSubview(front);
    struct Case {
        const char* name;
        std::function<void()> setup;
        bool frontHit;
    };
    std::vector<Case> cases = {
        { "Visible", [&] {}, true },
        { "Hidden", [&] { front->setHidden(true); }, false },
        { "NoInteraction", [&] { front->setUserInteractionEnabled(false); }, false },
        { "Transparent", [&] { front->setAlpha(0); }, false },
        { "ClearBackgroundStillHits", [&] { front->setBackgroundColor(Color::clear()); }, true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the case before did, so that each case changes one thing. The background
        // colour is not put back, which does no harm as its case is the last.
        front->setHidden(false);
        front->setUserInteractionEnabled(true);
        front->setAlpha(1);
        c.setup();
        auto hit = window->hitTest({ 50, 50 });
        // A view that cannot be hit lets the touch through to the one behind it, not just to the
        // window.
        EXPECT_EQ(hit, c.frontHit ? front : back);
    }
}

TEST_F(ViewTest, ClippingLimitsHitsToTheBounds)
{
    auto parent = std::make_shared<View>(Rect { 0, 0, 50, 50 });
    auto child = std::make_shared<View>(Rect { 40, 40, 50, 50 });
    window->addSubview(parent);
    parent->addSubview(child);
    // The child covers 40 to 90 both ways and the parent only 0 to 50, so the point lies in the
    // child but outside its parent.
    EXPECT_EQ(window->hitTest({ 80, 80 }), child);  // sticks out, still hit
    parent->setClipsToBounds(true);
    // With clipping on, the parent turns the point down before its child is asked, and the window
    // itself is what remains.
    EXPECT_EQ(window->hitTest({ 80, 80 }), window);
}

TEST_F(ViewTest, AutoresizingFollowsTheMask)
{
    struct Case {
        unsigned mask;
        Rect expected;
    };
    using namespace Autoresizing;
    // The parent grows by 100 across and 50 down, and the flexible parts of each direction share
    // the growth equally. Left and right margins take 50 each, so x goes from 10 to 60. In the
    // last case the height and the bottom margin take 25 each, so the height goes from 80 to 105,
    // not to a share in proportion to its size. A direction with nothing flexible stays as it was.
    for (auto c : { Case { None, { 10, 10, 80, 80 } },
             Case { FlexibleWidth | FlexibleHeight, { 10, 10, 180, 130 } },
             Case { FlexibleLeftMargin | FlexibleTopMargin, { 110, 60, 80, 80 } },
             Case { FlexibleLeftMargin | FlexibleRightMargin, { 60, 10, 80, 80 } },
             Case { FlexibleBottomMargin | FlexibleHeight, { 10, 10, 80, 105 } } }) {
        SCOPED_TRACE(c.mask);
        View parent({ 0, 0, 100, 100 });
        auto child = std::make_shared<View>(Rect { 10, 10, 80, 80 });
        child->setAutoresizingMask(c.mask);
        parent.addSubview(child);
        parent.setFrame({ 0, 0, 200, 150 });
        EXPECT_EQ(child->frame(), c.expected);
    }
}

TEST_F(ViewTest, LayoutRunsOncePerInvalidationAndOnResize)
{
    auto v = std::make_shared<CountingView>(Rect { 0, 0, 10, 10 });
    v->layoutIfNeeded();
    v->layoutIfNeeded();
    // A new view needs one layout; the second call finds nothing left to do.
    EXPECT_EQ(v->layouts, 1);
    v->setFrame({ 0, 0, 10, 10 });  // same size: no new layout
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    // Both the place and the size change here. It is the new width that calls for a layout.
    v->setFrame({ 5, 5, 20, 10 });
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 2);
}

TEST_F(ViewTest, MovingIntoAndOutOfTheWindowIsReportedToTheSubtree)
{
    auto parent = std::make_shared<View>();
    auto child = std::make_shared<CountingView>();
    parent->addSubview(child);
    window->addSubview(parent);
    // Joining a parent outside any window reports nothing, so the one call comes from the parent
    // entering the window. Leaving it is reported too, which makes 2.
    EXPECT_EQ(child->windowMoves, 1);
    EXPECT_EQ(child->window(), window.get());
    parent->removeFromSuperview();
    EXPECT_EQ(child->windowMoves, 2);
    EXPECT_EQ(child->window(), nullptr);
}

TEST_F(ViewTest, EndEditingAndRemovalResignTheFirstResponder)
{
    auto form = std::make_shared<View>(Rect { 0, 0, 375, 300 });
    auto field = std::make_shared<TextField>(Rect { 10, 10, 200, 40 });
    form->addSubview(field);
    window->addSubview(form);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Asked of an ancestor, which finds the field being edited among its descendants and ends the
    // editing.
    EXPECT_TRUE(form->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    ASSERT_TRUE(field->becomeFirstResponder());
    // The view removed is the field's parent, so the window has to notice that its first responder
    // went along with a whole subtree, and put the keyboard away.
    form->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_FALSE(window->keyboard()->isShown());
}

// Each drawing property, set to a new value, asks for display once; set again to the same
// value it asks for nothing.
TEST_F(ViewTest, StyleSettersInvalidateOnlyWhenTheValueChanges)
{
    struct Case {
        const char* name;
        std::function<void(View&)> set;
    };
    std::vector<Case> cases = {
        { "Hidden", [](View& v) { v.setHidden(true); } },
        { "Alpha", [](View& v) { v.setAlpha(0.5); } },
        { "BackgroundColor", [](View& v) { v.setBackgroundColor(Color::white()); } },
        { "BorderColor", [](View& v) { v.setBorderColor(Color::tint()); } },
        { "BorderWidth", [](View& v) { v.setBorderWidth(2); } },
        { "CornerRadius", [](View& v) { v.setCornerRadius(4); } },
        { "ClipsToBounds", [](View& v) { v.setClipsToBounds(true); } },
        { "ContentMode", [](View& v) { v.setContentMode(ContentMode::Center); } },
        { "FrameSize",
            [](View& v) {
                // A new size has to differ from the 100 by 100 the view starts with. A mere change
                // of place is left out of this table; the window's content version covers it in
                // the next test.
                v.setFrame({ 0, 0, 50, 60 });
            } },
        { "BoundsSize",
            [](View& v) {
                v.setBounds({ 0, 0, 70, 80 });
            } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case, so that a value set by one case cannot make the next one's
        // first call look like a repeat.
        auto v = std::make_shared<View>(Rect { 0, 0, 100, 100 });
        window->addSubview(v);
        unsigned before = v->displayVersion();
        c.set(*v);
        unsigned changed = v->displayVersion();
        EXPECT_GT(changed, before);
        c.set(*v);
        EXPECT_EQ(v->displayVersion(), changed);
    }
}

// The window's content version tells a host when to draw: every change that alters the
// picture bumps it, and nothing else does.
TEST_F(ViewTest, VisibleChangesBumpTheWindowsContentVersion)
{
    auto v = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    auto top = std::make_shared<View>(Rect { 0, 0, 50, 50 });
    // Never put in the window. Changing it must not bump the version, but when it takes over a
    // view that is in the window, that view disappears from the picture, which must.
    auto detached = std::make_shared<View>(Rect { 0, 0, 50, 50 });
    auto child = std::make_shared<View>(Rect { 0, 0, 10, 10 });
    window->addSubview(v);
    window->addSubview(top);
    PropertyAnimation spin;
    spin.property = PropertyAnimation::Property::Rotation;
    spin.to = 6.28;
    struct Case {
        const char* name;
        std::function<void()> change;
        bool bumps;
    };
    // In order: each case starts from the state the previous one left.
    std::vector<Case> cases = {
        { "NewCentre",
            [&] {
                // Moves the centre from 50, 50. The case after it repeats the call, as several
                // pairs here do, to show that an unchanged value costs no drawing.
                v->setCenter({ 10, 10 });
            },
            true },
        { "SameCentre",
            [&] {
                v->setCenter({ 10, 10 });
            },
            false },
        { "FrameMovedOnly",
            [&] {
                // The size stays 100 by 100, so the view itself looks the same; the window still
                // has to draw it elsewhere.
                v->setFrame({ 5, 5, 100, 100 });
            },
            true },
        { "SameFrame",
            [&] {
                v->setFrame({ 5, 5, 100, 100 });
            },
            false },
        { "Transform", [&] { v->setTransform(AffineTransform::scale(2, 2)); }, true },
        { "SameTransform", [&] { v->setTransform(AffineTransform::scale(2, 2)); }, false },
        { "BoundsOriginScrolls",
            [&] {
                // Shifts the view's content while its size stays, which has to be drawn even with
                // no subview in it.
                v->setBounds({ 0, 20, 100, 100 });
            },
            true },
        { "BroughtToFront", [&] { window->bringSubviewToFront(v.get()); }, true },
        { "AlreadyInFront", [&] { window->bringSubviewToFront(v.get()); }, false },
        { "ReinsertedAtItsPlace", [&] { window->insertSubview(top, 0); }, false },
        { "SentToBack", [&] { window->sendSubviewToBack(v.get()); }, true },
        { "Tag", [&] { v->setTag(3); }, false },
        { "InteractionFlag", [&] { v->setUserInteractionEnabled(false); }, false },
        { "AnimationAdded", [&] { v->addAnimation("spin", spin); }, true },
        { "AnimationRemoved", [&] { v->removeAnimation("spin"); }, true },
        { "MissingAnimationRemoved", [&] { v->removeAnimation("spin"); }, false },
        { "SubviewAdded", [&] { v->addSubview(child); }, true },
        { "SubviewRemoved", [&] { child->removeFromSuperview(); }, true },
        { "LaidOut", [&] { window->layoutIfNeeded(); }, false },
        { "LayoutAskedFor", [&] { v->setNeedsLayout(); }, true },
        { "ChangeOutsideTheWindow", [&] { detached->setBackgroundColor(Color::white()); }, false },
        { "MovedOutOfTheWindow", [&] { detached->addSubview(top); }, true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned long before = window->contentVersion();
        c.change();
        // Compares for a difference and not for one step, since a single change may raise the
        // version more than once.
        EXPECT_EQ(window->contentVersion() != before, c.bumps);
    }
}

// A change inside a view that clips to its bounds can only change that view's rectangle: the
// window is told that rectangle as damage and keeps its content version, so a host draws the
// rectangle alone. A view's own new look (its colour) damages no more than its own rectangle and
// the renderer's overdraw, clipped or not. A change of the clipping view's own place, or of a
// view's place that no clipping view encloses, still asks for the whole window.
TEST_F(ViewTest, AChangeInsideAClippingViewDamagesOnlyItsRectangle)
{
    auto outer = std::make_shared<View>(Rect { 0, 0, 375, 600 });
    // The one view here that clips. It has a parent of its own that does not, so the strip's own
    // movement has nothing to confine it.
    auto strip = std::make_shared<View>(Rect { 20, 100, 200, 150 });
    strip->setClipsToBounds(true);
    auto inner = std::make_shared<View>(Rect { 10, 10, 50, 50 });
    auto deeper = std::make_shared<View>(Rect { 5, 5, 10, 10 });
    auto spare = std::make_shared<View>(Rect { 0, 0, 10, 10 });
    inner->addSubview(deeper);
    strip->addSubview(inner);
    outer->addSubview(strip);
    window->addSubview(outer);
    struct Case {
        const char* name;
        std::function<void()> change;
        // The strip's or the child's rectangle is damaged; the whole window: the content
        // version moves.
        enum { Strip, Child, Whole } damage;
    };
    // In order: each case starts from the state the previous one left.
    const std::vector<Case> cases = {
        { "ChildColour", [&] { inner->setBackgroundColor(Color::tint()); }, Case::Child },
        { "GrandchildMoved",
            [&] {
                // The damage is the strip's rectangle and not that of the view's parent, since
                // only a clipping ancestor bounds where a moved view can be seen.
                deeper->setCenter({ 30, 30 });
            },
            Case::Strip },
        { "ChildResized",
            [&] {
                inner->setFrame({ 10, 10, 80, 80 });
            },
            Case::Strip },
        { "ChildHidden", [&] { inner->setHidden(true); }, Case::Strip },
        { "ChildShown", [&] { inner->setHidden(false); }, Case::Strip },
        { "ChildAdded", [&] { strip->addSubview(spare); }, Case::Strip },
        { "ChildBroughtToFront", [&] { strip->bringSubviewToFront(inner.get()); }, Case::Strip },
        { "ChildRemoved", [&] { spare->removeFromSuperview(); }, Case::Strip },
        { "LayoutAskedForInside", [&] { inner->setNeedsLayout(); }, Case::Strip },
        { "StripScrolled",
            [&] {
                // Scrolling moves what is inside the strip while the strip's own rectangle stays,
                // so the damage stops at its edges.
                strip->setBounds({ 0, 40, 200, 150 });
            },
            Case::Strip },
        { "StripColour", [&] { strip->setBackgroundColor(Color::white()); }, Case::Strip },
        { "ChildMovedOutOfTheStrip", [&] { outer->addSubview(inner); }, Case::Whole },
        { "ChildMovedBackIn", [&] { strip->addSubview(inner); }, Case::Whole },
        { "StripMoved",
            [&] {
                // The strip leaves one place and covers another, and its own clipping limits
                // neither of them.
                strip->setCenter({ 200, 300 });
            },
            Case::Whole },
        { "StripStopsClipping", [&] { strip->setClipsToBounds(false); }, Case::Whole },
        { "ChildColourUnclipped", [&] { inner->setBackgroundColor(Color::black()); }, Case::Child },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pending layout is finished and old damage dropped before the versions are read, so that
        // what follows comes from this case's change alone.
        window->layoutIfNeeded();
        window->clearDamage();
        const unsigned long content = window->contentVersion();
        const unsigned long damages = window->damageVersion();
        c.change();
        if (c.damage == Case::Whole) {
            // The damaged area is not looked at in these cases: a moved content version already
            // asks for the whole window.
            EXPECT_NE(window->contentVersion(), content);
            continue;
        }
        EXPECT_EQ(window->contentVersion(), content);
        EXPECT_NE(window->damageVersion(), damages);
        // Stops the test if there is no area, because it is dereferenced below.
        ASSERT_TRUE(window->damagedArea());
        // Scrolled and moved by the cases before: the views as they stand now.
        const Rect expected = c.damage == Case::Strip
            ? strip->convertRectTo(strip->bounds(), nullptr)
            : inner->convertRectTo(inner->bounds().insetBy(-2, -2), nullptr);
        // For the first case the child stands at 20 + 10, 100 + 10 in the window and is 50 by 50;
        // grown by 2 on every side that is 28, 108, 54, 54. The strip's rectangle is taken without
        // such a margin, since it clips.
        EXPECT_EQ(*window->damagedArea(), expected);
    }
}

TEST_F(ViewTest, AlphaIsClampedBeforeItIsCompared)
{
    auto v = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    unsigned before = v->displayVersion();
    v->setAlpha(1.5);  // clamps to the current 1
    EXPECT_EQ(v->alpha(), 1);
    EXPECT_EQ(v->displayVersion(), before);
    // Clamps to 0, which does differ from the current 1, so this time the view asks for display.
    v->setAlpha(-1);
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_GT(v->displayVersion(), before);
}

TEST_F(ViewTest, AnimateAppliesTheEndStateAndCompletesOnTheClock)
{
    auto v = std::make_shared<View>(Rect { 0, 0, 10, 10 });
    std::vector<std::string> events;
    View::animate(
        0.3, [&] { v->setAlpha(0.5); },
        [&](bool finished) { events.push_back(finished ? "done" : "cut"); });
    // The model takes the end value inside the call; only what is drawn moves over the 0.3
    // seconds.
    EXPECT_EQ(v->alpha(), 0.5);
    // Checked just before the end, at 0.29, and just after it, at 0.31, so the completion can run
    // neither early nor late by more than a hundredth.
    clock->runFor(0.29);
    EXPECT_TRUE(events.empty());
    clock->runFor(0.02);
    EXPECT_EQ(events, (std::vector<std::string> { "done" }));

    View::animate(
        0.2, [&] { v->setAlpha(1); }, nullptr, 0.5);
    EXPECT_EQ(v->alpha(), 1);  // delayed: the model takes the end at once
    EXPECT_EQ(v->presentationAlpha(clock->monotonic()), 0.5);  // and is drawn unchanged
    clock->runFor(0.5);
    // The delay of 0.5 seconds has just run out and the movement is at its very start, so the old
    // value is still drawn. Another 0.2 seconds, the duration, brings it to the end.
    EXPECT_EQ(v->presentationAlpha(clock->monotonic()), 0.5);
    clock->runFor(0.2);
    EXPECT_EQ(v->presentationAlpha(clock->monotonic()), 1);
}

TEST_F(ViewTest, RepeatingLinearAnimationMovesThePresentationOnly)
{
    auto v = std::make_shared<View>(Rect { 0, 0, 10, 10 });
    PropertyAnimation marquee;
    marquee.property = PropertyAnimation::Property::TranslationX;
    marquee.from = 0;
    marquee.to = -200;
    marquee.duration = 10;
    // An infinite count, so the animation goes on until it is removed.
    marquee.repeatCount = HUGE_VAL;
    v->addAnimation("marquee", marquee);
    double start = clock->monotonic();
    struct Case {
        double t;
        double x;
    };
    // The speed is 200 / 10 = 20 points a second, so 2.5 seconds give -50. At 10 the next round
    // starts from 0 again. 125 seconds are twelve rounds and 5 seconds, which give -100. The times
    // are passed in directly, so the clock need not run.
    for (auto c : { Case { 0, 0 }, Case { 2.5, -50 }, Case { 9.999, -199.98 }, Case { 10, 0 },
             Case { 125, -100 } })
        EXPECT_NEAR(v->presentationTransform(start + c.t).tx, c.x, 1e-6) << c.t;
    EXPECT_TRUE(v->transform().isIdentity());
    v->removeAnimation("marquee");
    EXPECT_EQ(v->presentationTransform(start + 2.5).tx, 0);
}

}  // namespace
}  // namespace ui

#include "platform/ui/Button.h"

namespace ui {
namespace {

TEST_F(ViewTest, SubviewsAddedByAConstructorKnowTheirParent)
{
    auto button = std::make_shared<Button>(Rect { 10, 10, 100, 40 });
    button->setTitle("发送");
    window->addSubview(button);
    // The raw and the shared pointer to the parent must both lead to the button. A label added
    // while the button is still being constructed has no shared owner to refer to yet, because
    // make_shared sets that up once the constructor is done.
    EXPECT_EQ(button->titleLabel().superviewPtr(), button.get());
    EXPECT_EQ(button->titleLabel().superview(), button);
    EXPECT_EQ(button->titleLabel().window(), window.get());
    EXPECT_TRUE(drive::findShownByText(*window, "发送"));
    // The label's place within the button plus the button's own 10 points, which shows that
    // conversion passes through the parent as well.
    EXPECT_EQ(button->titleLabel().convertPointTo({ 0, 0 }, nullptr).x,
        10 + button->titleLabel().frame().x());
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Views belong to the main thread; a change from another thread is a programming error.
TEST(ViewDeathTest, MutatorsAssertTheMainThread)
{
#ifdef NDEBUG
    // Skipping leaves the test here, since with NDEBUG nothing would stop the process and each
    // expected death would fail.
    GTEST_SKIP() << "asserts are compiled out";
#endif
    // In this style the child process starts the test program afresh instead of going on from a
    // fork, which suits a statement that creates a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void(View&)> mutate;
    };
    std::vector<Case> cases = {
        { "SetHidden", [](View& v) { v.setHidden(true); } },
        { "SetFrame",
            [](View& v) {
                v.setFrame({ 0, 0, 5, 5 });
            } },
        { "SetBackgroundColor", [](View& v) { v.setBackgroundColor(Color::white()); } },
        { "AddSubview", [](View& v) { v.addSubview(std::make_shared<View>()); } },
        { "SetNeedsLayout", [](View& v) { v.setNeedsLayout(); } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<View>(Rect { 0, 0, 10, 10 });
        // The statement runs in the child process, so the view in this one stays as it was. The
        // join keeps the child alive until the thread has reached the assertion, whose message
        // must contain the given words.
        EXPECT_DEATH(std::thread([&] { c.mutate(*view); }).join(), "main thread");
        c.mutate(*view);  // the main thread itself is fine
    }
}

}  // namespace
}  // namespace ui
