/*
 * Checks the viewex helpers on small view trees whose frames are picked so that expected
 * coordinates can be summed by hand. Geometry and lookup tests mostly use loose views, while tests
 * of taps, scrolling, responders and controllers hang their views in the fixture's window first.
 * Hairline and capture results assume a screen scale of 2, where one pixel is half a point. Tests
 * often act on the same view step by step, so later expectations build on earlier calls.
 */
#include "app/Categories/ui/ViewEX.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

class ViewEXTest : public ui::testing::UiTest { };

TEST_F(ViewEXTest, GeometrySettersChangeOnlyTheirQuantity)
{
    ui::View v({ 10, 20, 30, 40 });
    // The view moves and keeps its size: a right edge at 100 less the width of 30 puts x at 70.
    // The bottom edge works the same way, 100 - 40 = 60.
    viewex::setRight(v, 100);
    EXPECT_EQ(v.frame(), (ui::Rect { 70, 20, 30, 40 }));
    viewex::setBottom(v, 100);
    EXPECT_EQ(v.frame(), (ui::Rect { 70, 60, 30, 40 }));
    viewex::setWidth(v, 50);
    EXPECT_EQ(v.frame(), (ui::Rect { 70, 60, 50, 40 }));
    // The new width of 50 counts here, so a centre at 0 puts the left edge at -25.
    viewex::setCenterX(v, 0);
    EXPECT_EQ(viewex::left(v), -25);
    EXPECT_EQ(viewex::top(v), 60);
}

TEST_F(ViewEXTest, ScreenPositionsAndOffsets)
{
    auto a = std::make_shared<ui::View>(ui::Rect { 10, 20, 300, 300 });
    auto b = std::make_shared<ui::View>(ui::Rect { 5, 5, 100, 100 });
    auto c = std::make_shared<ui::View>(ui::Rect { 1, 2, 10, 10 });
    a->addSubview(b);
    b->addSubview(c);
    // Frame origins are added up through all the parents: 10 + 5 + 1 across and 20 + 5 + 2 down. A
    // null view counts as 0.
    EXPECT_EQ(viewex::screenX(c.get()), 16);
    EXPECT_EQ(viewex::screenY(c.get()), 27);
    EXPECT_EQ(viewex::screenX(nullptr), 0);
    // The sum stops below the given ancestor, whose own origin is left out: 1 + 5 and 2 + 5.
    EXPECT_EQ(viewex::offsetFromView(*c, a.get()), (ui::Point { 6, 7 }));
    EXPECT_EQ(viewex::offsetFromView(*c, c.get()), (ui::Point { 0, 0 }));
    EXPECT_EQ(viewex::findTopSuperview(*c), a);
    // A view without a parent has no top superview; it does not answer itself.
    EXPECT_EQ(viewex::findTopSuperview(*a), nullptr);
}

TEST_F(ViewEXTest, ScreenFrameSubtractsScrollOffsets)
{
    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect { 0, 64, 375, 603 });
    scroll->setContentSize({ 375, 2000 });
    auto row = std::make_shared<ui::View>(ui::Rect { 10, 500, 100, 44 });
    scroll->addSubview(row);
    window->addSubview(scroll);
    scroll->setContentOffset({ 0, 300 });
    EXPECT_EQ(viewex::screenY(row.get()), 564);  // bounds origins are not part of frames
    // 64 + 500 - 300 = 264, the place where the row really appears. Converting to a null target
    // must agree with it.
    EXPECT_EQ(viewex::screenFrame(*row), (ui::Rect { 10, 264, 100, 44 }));
    EXPECT_EQ(row->convertPointTo({ 0, 0 }, nullptr), (ui::Point { 10, 264 }));
}

TEST_F(ViewEXTest, FadeRunsForAThirdOfASecond)
{
    ui::View v({ 0, 0, 10, 10 });
    viewex::addFadeAnimation(v);
    // Read after the fade was added, so the tight tolerance below holds only if the test clock
    // stands still in between. Half of 0.3 seconds then gives half the alpha.
    double t0 = clock->monotonic();
    EXPECT_NEAR(v.presentationAlpha(t0 + 0.15), 0.5, 1e-9);
    EXPECT_EQ(v.presentationAlpha(t0 + 0.31), 1);
}

TEST_F(ViewEXTest, FindSubviewLooksDeeperOnlyWhenAsked)
{
    auto root = std::make_shared<ui::View>();
    auto box = std::make_shared<ui::View>(), box2 = std::make_shared<ui::View>();
    auto label = std::make_shared<ui::Label>();
    root->addSubview(box);
    root->addSubview(box2);
    box2->addSubview(label);
    EXPECT_EQ(viewex::findSubview(*root, "Label"), nullptr);
    // The first child is empty, so the deep search has to go on to its sibling to find the label.
    EXPECT_EQ(viewex::findSubview(*root, "Label", true), label);
    // Going up, the nearest match wins: box2, not root, though both are plain views.
    EXPECT_EQ(viewex::findSuperview(*label, "View"), box2);
    EXPECT_EQ(viewex::descendantOrSelfWithClass<ui::Label>(*root), label);
    EXPECT_EQ(viewex::descendantOrSelfWithClass<ui::View>(*box2), box2);  // itself first
    EXPECT_EQ(viewex::ancestorOrSelfWithClass<ui::Label>(*label), label);
    viewex::removeAllSubviews(*root);
    EXPECT_TRUE(root->subviews().empty());
}

TEST_F(ViewEXTest, OwningControllerAlongTheResponderChain)
{
    auto screen = std::make_shared<ui::ViewController>();
    auto nav = ui::NavigationController::create(screen);
    window->setRootViewController(nav);
    auto deep = std::make_shared<ui::View>();
    auto mid = std::make_shared<ui::View>();
    screen->view()->addSubview(mid);
    mid->addSubview(deep);
    // The screen sits inside the navigation controller, and the nearest controller is the one
    // wanted, even for a view two levels down.
    EXPECT_EQ(viewex::viewController(*screen->view()), screen);
    EXPECT_EQ(viewex::viewController(*deep), screen);
    EXPECT_EQ(viewex::nearestNavController(*deep), nav);
    // A view outside any controller's tree gives null.
    EXPECT_EQ(viewex::viewController(ui::View()), nullptr);
}

TEST_F(ViewEXTest, HairlinesAtScaleTwo)
{
    ui::View cell({ 0, 0, 375, 44 });
    // Position 1 is the bottom edge, 44 - 0.5 = 43.5, and 0 is the top. An unknown position still
    // returns a line, but with an empty frame.
    auto bottom = viewex::addLineToViewAtPosition(cell, 1, ui::Color::gray());
    EXPECT_EQ(bottom->frame(), (ui::Rect { 0, 43.5, 375, 0.5 }));
    auto top = viewex::addLineToViewAtPosition(cell, 0, ui::Color::gray());
    EXPECT_EQ(top->frame(), (ui::Rect { 0, 0, 375, 0.5 }));
    EXPECT_TRUE(viewex::addLineToViewAtPosition(cell, 7, ui::Color::gray())->frame().isEmpty());
    // The asked thickness of 9 is ignored. The line is one pixel thick and ends at the given
    // coordinate, so 44 becomes 43.5, and 100 becomes 99.5 for the upright one.
    EXPECT_EQ(viewex::addOnePixelLine(cell, { 15, 44, 360, 9 }, ui::Color::gray())->frame(),
        (ui::Rect { 15, 43.5, 360, 0.5 }));
    EXPECT_EQ(viewex::addYLine(cell, { 100, 0, 9, 44 }, ui::Color::gray())->frame(),
        (ui::Rect { 99.5, 0, 0.5, 44 }));
    // The bottom line must follow its cell when that is resized, without another call: 60 - 0.5 =
    // 59.5.
    cell.setFrame({ 0, 0, 414, 60 });
    EXPECT_EQ(bottom->frame(), (ui::Rect { 0, 59.5, 414, 0.5 }));
}

TEST_F(ViewEXTest, StackedBackgroundColour)
{
    auto base = std::make_shared<ui::View>();
    auto tinted = std::make_shared<ui::View>();
    auto plain = std::make_shared<ui::View>();
    base->addSubview(tinted);
    tinted->addSubview(plain);
    // With no colour set anywhere up the tree, or with no view at all, the answer is white.
    EXPECT_EQ(viewex::stackedBackgroundColor(plain.get()), ui::Color::white());
    EXPECT_EQ(viewex::stackedBackgroundColor(nullptr), ui::Color::white());
    base->setBackgroundColor({ 0, 0, 1, 1 });
    tinted->setBackgroundColor({ 1, 0, 0, 0.5 });
    ui::Color c = viewex::stackedBackgroundColor(plain.get());
    // The tint gives 1 × 0.5 × 0.5 = 0.25 of red, the blue below it stays at 1, and the result is
    // opaque.
    EXPECT_DOUBLE_EQ(c.red, 0.5 * 0.5);
    EXPECT_DOUBLE_EQ(c.blue, 1);
    EXPECT_EQ(c.alpha, 1);
}

TEST_F(ViewEXTest, CaptureWholeAndPart)
{
    auto v = std::make_shared<ui::View>(ui::Rect { 0, 0, 20, 10 });
    v->setBackgroundColor({ 1, 0, 0, 1 });
    // Despite its name this child is blue; the parent is the red one.
    auto red = std::make_shared<ui::View>(ui::Rect { 10, 0, 10, 10 });
    red->setBackgroundColor({ 0, 0, 1, 1 });
    v->addSubview(red);
    auto full = viewex::captureImageInRect(*v, { 0, 0, 20, 10 });
    EXPECT_EQ(full->pixelWidth(), 40);
    auto part = viewex::captureImageInRect(*v, { 10, 0, 10, 10 });
    ASSERT_TRUE(part);
    EXPECT_EQ(part->pixelWidth(), 20);
    EXPECT_EQ(part->scale(), 2);
    // Blue at this pixel shows that the part starts at x = 10, where the child lies, and not at
    // the parent's left edge.
    EXPECT_GT(part->pixelColor(5, 5).blue, 0.99);
}

TEST_F(ViewEXTest, BlockTapsAndLongPresses)
{
    auto v = std::make_shared<ui::View>(ui::Rect { 0, 0, 100, 100 });
    window->addSubview(v);
    int first = 0, second = 0, pressed = 0;
    viewex::setTapActionWithBlock(*v, [&] { ++first; });
    viewex::setTapActionWithBlock(*v, [&] { ++second; });
    viewex::setLongPressActionWithBlock(*v, [&] { ++pressed; });
    // The second tap block replaced the first, leaving one tap and one long-press recognizer. Were
    // both kept, the tap below would raise both counters.
    EXPECT_EQ(v->gestureRecognizers().size(), 2u);
    ui::drive::tap(*v);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    ui::drive::longPress(*window, { 50, 50 }, 0.6);
    EXPECT_EQ(pressed, 1);
}

TEST_F(ViewEXTest, CentringAndResigningEverything)
{
    auto parent = std::make_shared<ui::View>(ui::Rect { 0, 0, 200, 100 });
    auto child = std::make_shared<ui::View>(ui::Rect { 0, 0, 20, 20 });
    parent->addSubview(child);
    viewex::makeCenter(*child);
    EXPECT_EQ(child->center(), (ui::Point { 100, 50 }));
    window->addSubview(parent);
    auto field = std::make_shared<ui::TextField>(ui::Rect { 0, 0, 100, 30 });
    child->addSubview(field);
    field->becomeFirstResponder();
    // The field is two levels below the parent, so the call has to search the whole subtree.
    viewex::resignAllFirstResponder(*parent);
    EXPECT_FALSE(field->isFirstResponder());
}

}  // namespace
