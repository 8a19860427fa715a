/*
 * Renders view trees and checks the pixels, the size of the picture, or how often a view's
 * drawRect ran. Renderer::renderImage turns a root view into an image in one call;
 * Renderer::render draws the window into an ImageContext, whose clip, if set beforehand, limits
 * the frame to an area. CountingView serves both kinds of check: its counter tells whether it was
 * drawn and its fill shows where. Tests with animations advance the clock before a frame and pass
 * its monotonic time to render, so the place of a moving view can be computed and probed.
 */
#include "platform/ui/Renderer.h"

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <cmath>
#include <functional>
#include <vector>

namespace ui {
namespace {

class RendererTest : public testing::UiTest { };

TEST_F(RendererTest, DemoScreenRenders)
{
    auto root = std::make_shared<ViewController>();
    root->setTitle("消息");
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);
    auto v = root->view();
    v->setBackgroundColor(Color::white());
    auto label = std::make_shared<Label>(Rect { 15, 80, 345, 60 });
    label->setText("企业通讯录同步完成，共 128 位同事");
    label->setNumberOfLines(0);
    label->setFont(Font::named("SourceHanSansCN-Normal", 16));
    v->addSubview(label);
    auto button = std::make_shared<Button>(Rect { 15, 160, 345, 44 });
    button->setTitle("登录");
    button->setBackgroundColor(Color::tint());
    button->setCornerRadius(5);
    v->addSubview(button);
    auto field = std::make_shared<TextField>(Rect { 15, 220, 345, 44 });
    field->placeholder = "手机号";
    field->borderStyle = TextBorderStyle::RoundedRect;
    v->addSubview(field);
    // Focus comes before typing, so that the typed text has a field to go to.
    field->becomeFirstResponder();
    window->typeText("138");
    clock->runFor(0.5);
    auto path = saveArtifact(*window, "demo");
    auto img = Renderer::renderImage(*window);
    // The window's 375×667 points at scale 2. Only the size is checked here; how the screen looks
    // is left to the saved picture.
    EXPECT_EQ(img->pixelWidth(), 750);
    EXPECT_EQ(img->pixelHeight(), 1334);
}

// Counts its drawing, and fills itself so a picture shows whether it was drawn.
class CountingView : public View {
public:
    using View::View;
    void drawRect(GraphicsContext& g, const Rect&) override
    {
        // Counts calls, not area: a frame that needs only a corner of the view still adds one.
        ++draws;
        // Fills the whole bounds and ignores the rect it is given; the context's clip does the
        // cutting.
        g.fillRect(bounds(), fill);
    }
    int draws = 0;
    Color fill = Color::rgb(200, 30, 30);
};

// A frame that draws only a small area under an opaque strip leaves what the strip covers
// undrawn, and the picture is the same as a whole frame's.
TEST_F(RendererTest, APartialFrameSkipsWhatAnOpaqueViewCovers)
{
    // `below` spans y 0 to 300, so both strips, at 64 to 94 and 200 to 230, lie over it. Only the
    // first is opaque.
    auto below = std::make_shared<CountingView>(Rect { 0, 0, 375, 300 });
    auto strip = std::make_shared<View>(Rect { 0, 64, 375, 30 });
    strip->setBackgroundColor(Color::rgb(255, 248, 220));
    auto onStrip = std::make_shared<CountingView>(Rect { 10, 5, 100, 20 });
    onStrip->fill = Color::rgb(20, 20, 200);
    strip->addSubview(onStrip);
    auto seeThrough = std::make_shared<View>(Rect { 0, 200, 375, 30 });
    seeThrough->setBackgroundColor(Color::rgb(0, 0, 0, 0.5));
    window->addSubview(below);
    window->addSubview(strip);
    window->addSubview(seeThrough);
    window->layoutIfNeeded();

    // The counts are those of the partial frame alone, for the area in window coordinates.
    struct Case {
        const char* name;
        Rect area;
        int belowDraws;  // the covered view
        int stripDraws;  // the one on the strip
    };
    // The first area, y 66 to 92, lies within the strip's 64 to 94, so `below` is skipped. The
    // second starts at 60, and those 4 points above the strip need `below`. The third lies within
    // the half-transparent strip, which hides nothing, and misses the view on the opaque strip,
    // hence 1 and 0. The last needs both.
    for (const Case& c : { Case { "InsideTheStrip", { 5, 66, 200, 26 }, 0, 1 },
             Case { "PastTheStripsEdge", { 5, 60, 200, 26 }, 1, 1 },
             Case { "UnderASeeThroughStrip", { 5, 202, 200, 26 }, 1, 0 },
             Case { "Whole", window->bounds(), 1, 1 } }) {
        SCOPED_TRACE(c.name);
        // The same views serve all cases, so the counts start again at 0 for each.
        below->draws = onStrip->draws = 0;
        ImageContext partial(window->bounds().size, 2);
        // render takes no area of its own; the clip on the context tells it what part is wanted,
        // so it must be set before the call.
        partial.context().clipToRect(c.area);
        Renderer::render(*window, partial.context(), clock->monotonic());
        // Read before the whole window is drawn below, since that frame adds to the same counters.
        EXPECT_EQ(below->draws, c.belowDraws);
        EXPECT_EQ(onStrip->draws, c.stripDraws);
        // The whole window drawn without a clip (nothing covers all of it) shows the same there.
        ImageContext whole(window->bounds().size, 2);
        Renderer::render(*window, whole.context(), clock->monotonic());
        // Compared only inside the area, because the partial frame leaves the rest of its bitmap
        // empty.
        EXPECT_EQ(testing::pixelsChanged(*partial.makeImage(), *whole.makeImage(), c.area), 0);
    }
}

// A frame drawn only in an area that an opaque view covers there shows what is really on top
// there, as a whole frame does, whatever stands between the window and that view or holds it
// away from its model place.
TEST_F(RendererTest, APartialFrameUnderACoveringViewMatchesAWholeFrame)
{
    // Red is taken from a temporary CountingView, so it stays equal to the fill of the view placed
    // under every case.
    const Color white = Color::white(), blue = Color::rgb(20, 20, 200),
                green = Color::rgb(20, 160, 60), red = CountingView().fill;
    // A point in window coordinates and the colour that must be on top there.
    struct Probe {
        Point at;
        Color color;
    };
    struct Case {
        const char* name;
        // Builds on `window` over a full-window red view; returns the area to draw alone.
        std::function<Rect(Window&)> build;
        std::vector<Probe> shows;  // inside the area
    };
    auto opaque = [](const Rect& frame, Color color) {
        auto v = std::make_shared<View>(frame);
        v->setBackgroundColor(color);
        return v;
    };
    // Makes an animation that keeps its `to` value after its 0.25 seconds. The view's model stays
    // as it was, so its frame and alpha still say that it covers the area while on screen it does
    // not.
    auto held = [](PropertyAnimation::Property property, double from, double to) {
        PropertyAnimation a;
        a.property = property;
        a.from = from;
        a.to = to;
        a.duration = 0.25;
        a.holdsEndValue = true;
        return a;
    };
    const std::vector<Case> cases = {
        // A list: a container that clips holds the view that covers the area, and a bar
        // follows the container.
        { "InsideAClippingContainer",
            [&](Window& w) {
                // The container spans y 50 to 750, past the window's 667. The blue starts at x 150
                // and ends at window y 150, so at y 130 the point at x 30 is white and the one at
                // 200 blue; the green bar from 618 lies over both at y 640.
                auto container = opaque({ 0, 50, 375, 700 }, white);
                container->setClipsToBounds(true);
                container->addSubview(opaque({ 0, 0, 375, 700 }, white));
                container->addSubview(opaque({ 150, 0, 225, 100 }, blue));
                w.addSubview(container);
                w.addSubview(opaque({ 0, 618, 375, 49 }, green));
                return Rect { 20, 120, 300, 547 };
            },
            { { { 30, 130 }, white }, { { 200, 130 }, blue }, { { 100, 640 }, green } } },
        { "HeldAwayByAFinishedSlide",
            [&](Window& w) {
                auto cover = opaque({ 0, 0, 375, 667 }, white);
                // 375 is the window's width, so the cover ends up entirely to the right of it and
                // the red must show, though the cover's frame still fills the window.
                cover->addAnimation("out", held(PropertyAnimation::Property::TranslationX, 0, 375));
                w.addSubview(cover);
                return Rect { 20, 120, 100, 100 };
            },
            { { { 70, 170 }, red } } },
        { "FadedOutByAHeldFade",
            [&](Window& w) {
                auto cover = opaque({ 0, 0, 375, 667 }, white);
                // At opacity 0 the cover hides nothing: red shows at y 130. The bar at 150 to 170
                // was added after it and is unaffected, so y 160 is blue.
                cover->addAnimation("out", held(PropertyAnimation::Property::Opacity, 1, 0));
                w.addSubview(cover);
                w.addSubview(opaque({ 0, 150, 375, 20 }, blue));
                return Rect { 20, 120, 100, 100 };
            },
            { { { 70, 130 }, red }, { { 70, 160 }, blue } } },
        // A screen that has just ended its slide, still drawn from its picture, under a bar.
        { "InsideAViewDrawnFromItsPicture",
            [&](Window& w) {
                auto screen = std::make_shared<View>(Rect { 0, 0, 375, 667 });
                screen->addSubview(opaque({ 0, 0, 375, 667 }, white));
                // The white comes from a subview of the rasterized screen, which has no background
                // of its own. The bar at 300 to 349 lies over it, so the probes at 290 and 360 are
                // white and the one at 320 is blue.
                screen->setRasterizes(true);
                w.addSubview(screen);
                w.addSubview(opaque({ 0, 300, 375, 49 }, blue));
                return Rect { 0, 280, 375, 100 };
            },
            { { { 100, 290 }, white }, { { 100, 320 }, blue }, { { 100, 360 }, white } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loops over a copy, because each removal changes the window's own list of subviews.
        for (auto& sub : std::vector(window->subviews()))
            sub->removeFromSuperview();
        // Added before the case's views, so it lies under them; red in the picture means that
        // nothing covers that point.
        auto under = std::make_shared<CountingView>(window->bounds());
        window->addSubview(under);
        const Rect area = c.build(*window);
        clock->runFor(1);  // the held animations have ended
        window->layoutIfNeeded();
        ImageContext whole(window->bounds().size, 2);
        Renderer::render(*window, whole.context(), clock->monotonic());
        ImageContext partial(window->bounds().size, 2);
        partial.context().clipToRect(area);
        Renderer::render(*window, partial.context(), clock->monotonic());
        auto partialImage = partial.makeImage(), wholeImage = whole.makeImage();
        for (const Probe& p : c.shows) {
            SCOPED_TRACE(::testing::Message() << p.at.x << ", " << p.at.y);
            // Both pictures are held against a known colour. Comparing them only with each other
            // would pass if both were wrong in the same way.
            EXPECT_TRUE(testing::colorNear(testing::colorAt(*partialImage, p.at), p.color));
            EXPECT_TRUE(testing::colorNear(testing::colorAt(*wholeImage, p.at), p.color));
        }
        // Covers the points between the probes as well, with a small tolerance.
        EXPECT_EQ(testing::pixelsChanged(*partialImage, *wholeImage, area, 0.01), 0);
    }
}

// A marquee (an endless slide) is drawn once into a picture, which then only moves.
TEST_F(RendererTest, AnEndlessSlideDrawsItsContentOnce)
{
    // The strip has no background, so a point that the text has not reached stays clear; the last
    // probes rely on this.
    auto strip = std::make_shared<View>(Rect { 0, 64, 375, 30 });
    strip->setClipsToBounds(true);
    auto text = std::make_shared<CountingView>(Rect { 0, 5, 600, 20 });
    strip->addSubview(text);
    window->addSubview(strip);
    PropertyAnimation move;
    move.property = PropertyAnimation::Property::TranslationX;
    // Starts just past the strip's right edge and ends when the 600-point text has left on the
    // left: 975 points in 10 seconds, 97.5 a second.
    move.from = 375;
    move.to = -600;
    move.duration = 10;
    // An infinite count is what makes the slide endless.
    move.repeatCount = HUGE_VAL;
    text->addAnimation("marquee", move);
    ImageContext frame(window->bounds().size, 2);
    for (int i = 0; i < 10; ++i) {
        clock->runFor(1.0 / 60);
        // The context is used again for each frame, so the picture's earlier places have to be
        // wiped before it is drawn at the new one.
        frame.context().clear();
        Renderer::render(*window, frame.context(), clock->monotonic());
    }
    // Ten frames at ten places, yet drawRect ran once.
    EXPECT_EQ(text->draws, 1);
    // Where the picture is now: 375 - 975 * (10 / 60) / 10 points from the left.
    double left = 375 - 975 * (10.0 / 60) / 10;
    auto image = frame.makeImage();
    EXPECT_TRUE(testing::colorNear(testing::colorAt(*image, { left + 5, 80 }), text->fill));
    EXPECT_TRUE(testing::colorNear(testing::colorAt(*image, { left - 5, 80 }), Color::clear()));

    // Once it stops, it is drawn live again.
    text->removeAnimation("marquee");
    frame.context().clear();
    Renderer::render(*window, frame.context(), clock->monotonic());
    EXPECT_EQ(text->draws, 2);
}

// A banner's scroll elsewhere in the window damages only itself: the marquee keeps its picture.
// A change inside the marquee, even with its model off the strip, draws the picture again.
TEST_F(RendererTest, AnEndlessSlideKeepsItsPictureThroughDamageElsewhere)
{
    // Banner and strip do not touch: y 100 to 250 against 500 to 530.
    auto banner = std::make_shared<View>(Rect { 0, 100, 375, 150 });
    banner->setClipsToBounds(true);
    auto picture = std::make_shared<View>(Rect { 0, 0, 375, 150 });
    banner->addSubview(picture);
    window->addSubview(banner);
    auto strip = std::make_shared<View>(Rect { 0, 500, 375, 30 });
    strip->setClipsToBounds(true);
    // The model where the slide ends, left of the strip, as an animation block leaves it.
    auto text = std::make_shared<CountingView>(Rect { -600, 5, 600, 20 });
    strip->addSubview(text);
    window->addSubview(strip);
    PropertyAnimation move;
    move.property = PropertyAnimation::Property::TranslationX;
    // The offset is added to the model's -600, so the text runs from 375 to -600, the same path as
    // in the test before, but with its frame outside the strip throughout.
    move.from = 975;
    move.to = 0;
    move.duration = 10;
    move.repeatCount = HUGE_VAL;
    text->addAnimation("marquee", move);
    ImageContext frame(window->bounds().size, 2);
    // Draws one frame a sixtieth of a second later. The window's damage is cleared each time, so
    // none piles up from step to step, and the bitmap is wiped for the new position.
    auto drawFrame = [&] {
        clock->runFor(1.0 / 60);
        window->clearDamage();
        frame.context().clear();
        Renderer::render(*window, frame.context(), clock->monotonic());
    };
    drawFrame();
    // The picture must exist before the steps run, as their counts build on this 1; otherwise the
    // test stops here.
    ASSERT_EQ(text->draws, 1);
    // `draws` is the running total since the start, not the draws of one step, so the steps depend
    // on their order.
    struct Step {
        const char* name;
        std::function<void()> change;
        int draws;  // of the marquee's content, after the frame
    };
    // The first three steps leave the total at 1, as nothing in the marquee changed. The last two
    // each add one. `fill` is a plain field, so the colour step has to call setNeedsDisplay
    // itself.
    const std::vector<Step> steps = {
        { "BannerScrolled",
            [&] {
                // Moves the origin of the bounds by 40, which scrolls the picture inside the
                // banner and leaves the banner's frame alone.
                banner->setBounds({ 40, 0, 375, 150 });
            },
            1 },
        { "BannerPictureRedrawn", [&] { picture->setNeedsDisplay(); }, 1 },
        { "NothingChanged", [] {}, 1 },
        { "MarqueeContentRedrawn", [&] { text->setNeedsDisplay(); }, 2 },
        { "MarqueeColour", [&] { text->fill = Color::rgb(30, 30, 200), text->setNeedsDisplay(); },
            3 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        drawFrame();
        EXPECT_EQ(text->draws, step.draws);
    }
    // The new colour where the line has come into the strip by now.
    const double began = text->animations().at("marquee").beginTime;
    // The offset plus the model's -600. After six frames, 0.1 seconds, the text has moved 9.75
    // points and its left edge is at 365.25.
    const double left = 975 - 975 * (clock->monotonic() - began) / 10 - 600;
    // The probe must lie inside the clipping strip, so the text has to have come in by more than 4
    // points; here it is at 369.25.
    ASSERT_LT(left + 4, 375);
    auto image = frame.makeImage();
    EXPECT_TRUE(
        testing::colorNear(testing::colorAt(*image, { left + 4, 515 }), Color::rgb(30, 30, 200)));
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Compares channel by channel, alpha included. The tolerance of 0.03, about 7 of 255 steps, allows
// for a half-transparent mix, as 0.5 has no exact 8-bit value.
bool near(const Color& a, const Color& b, double tol = 0.03)
{
    return std::abs(a.red - b.red) <= tol && std::abs(a.green - b.green) <= tol
        && std::abs(a.blue - b.blue) <= tol && std::abs(a.alpha - b.alpha) <= tol;
}

TEST_F(RendererTest, PaintsBackgroundsCornersClipsAlphaAndBorders)
{
    auto root = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    root->setBackgroundColor(Color::white());
    auto card = std::make_shared<View>(Rect { 10, 10, 50, 50 });
    card->setBackgroundColor(Color { 1, 0, 0, 1 });
    card->setCornerRadius(10);
    card->setClipsToBounds(true);
    // In the root this is 50 to 90, while the card ends at 60, so blue may show only from 50 to
    // 60: pixel 110 is inside that, pixel 150 outside the card.
    auto spill = std::make_shared<View>(Rect { 40, 40, 40, 40 });  // clipped by the card
    spill->setBackgroundColor(Color { 0, 0, 1, 1 });
    card->addSubview(spill);
    root->addSubview(card);
    auto ghost = std::make_shared<View>(Rect { 70, 0, 30, 30 });
    ghost->setBackgroundColor(Color { 0, 0, 0, 1 });
    ghost->setAlpha(0.5);
    root->addSubview(ghost);
    auto hidden = std::make_shared<View>(Rect { 0, 70, 30, 30 });
    hidden->setBackgroundColor(Color { 0, 1, 0, 1 });
    hidden->setHidden(true);
    root->addSubview(hidden);
    auto framed = std::make_shared<View>(Rect { 40, 70, 30, 30 });
    framed->setBorderWidth(2);
    framed->setBorderColor(Color { 0, 1, 0, 1 });
    root->addSubview(framed);

    auto img = Renderer::renderImage(*root, 2.0);
    // The probes below are in pixels, twice the points; with another size they would hit other
    // places, so the test stops here.
    ASSERT_EQ(img->pixelWidth(), 200);
    struct Probe {
        const char* what;
        int x, y;
        Color c;
    };
    // Pixel (21, 21) is just inside the card's square but about 13 points from the centre of its
    // 10-point corner curve, so it is white. Half black over white is mid-grey. The border is 2
    // points, pixels 80 to 84, so 81 is on it and 110 is inside, where the view has no background.
    for (auto p : { Probe { "card", 40, 40, { 1, 0, 0, 1 } },
             Probe { "rounded corner shows the background", 21, 21, Color::white() },
             Probe { "subview inside the card", 110, 110, { 0, 0, 1, 1 } },
             Probe { "subview clipped outside the card", 150, 150, Color::white() },
             Probe { "half-transparent black over white", 170, 20, Color::white(0.5) },
             Probe { "hidden view", 20, 170, Color::white() },
             Probe { "border", 81, 170, { 0, 1, 0, 1 } },
             Probe { "inside the border", 110, 170, Color::white() } }) {
        SCOPED_TRACE(p.what);
        EXPECT_TRUE(near(img->pixelColor(p.x, p.y), p.c));
    }
}

TEST_F(RendererTest, TranslucentViewsKeepWhatTheirSubviewsDrawOutsideThem)
{
    auto root = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    root->setBackgroundColor(Color::white());
    // A translucent view whose subviews reach beyond its bounds: directly, two levels down and
    // turned; each overlaps the view, where the group must show one layer, not two.
    auto ghost = std::make_shared<View>(Rect { 10, 10, 20, 20 });
    ghost->setBackgroundColor(Color { 0, 0, 0, 1 });
    ghost->setAlpha(0.5);
    // From 20 to 50 across in the root, so it overlaps `ghost` up to 30 and sticks out for the
    // other 20 points.
    auto beside = std::make_shared<View>(Rect { 10, 0, 30, 10 });
    beside->setBackgroundColor(Color { 0, 0, 0, 1 });
    ghost->addSubview(beside);
    // Only 5×5 and without a background: it paints nothing itself, but the view below it reaches
    // 35 points further down.
    auto holder = std::make_shared<View>(Rect { 0, 10, 5, 5 });
    auto below = std::make_shared<View>(Rect { 0, 0, 10, 40 });
    below->setBackgroundColor(Color { 0, 0, 0, 1 });
    holder->addSubview(below);
    ghost->addSubview(holder);
    auto turned = std::make_shared<View>(Rect { 50, 50, 20, 20 });
    turned->setBackgroundColor(Color { 0, 0, 0, 1 });
    turned->setTransform(AffineTransform::rotation(0.3));
    // Draws nothing of its own and does not touch its subview, so the group cannot be sized from
    // this view's bounds.
    auto turnedGhost = std::make_shared<View>(Rect { 0, 0, 10, 10 });
    turnedGhost->setAlpha(0.5);
    turnedGhost->addSubview(turned);
    root->addSubview(ghost);
    root->addSubview(turnedGhost);

    auto img = Renderer::renderImage(*root, 2.0);
    struct Probe {
        const char* what;
        int x, y;
        Color c;
    };
    // Each expected grey is one layer of half black over white. In the overlap, pixel (50, 30),
    // two layers blended one by one would give 0.25 instead of 0.5. Pixel (120, 120) is the middle
    // of the turned view's frame, which is black at either angle.
    for (auto p : { Probe { "the view", 30, 30, Color::white(0.5) },
             Probe { "overlap of the view and its subview", 50, 30, Color::white(0.5) },
             Probe { "subview right of the view", 70, 30, Color::white(0.5) },
             Probe { "nested subview below the view", 30, 90, Color::white(0.5) },
             Probe { "turned subview far outside its view", 120, 120, Color::white(0.5) },
             Probe { "nothing drawn", 180, 20, Color::white() } }) {
        SCOPED_TRACE(p.what);
        EXPECT_TRUE(near(img->pixelColor(p.x, p.y), p.c));
    }
}

TEST_F(RendererTest, WindowRendersAtEveryScreenSize)
{
    for (Size s : { Size { 375, 667 }, Size { 414, 736 }, Size { 320, 568 } }) {
        // Set before the window is made, since the window is given no frame and its picture is
        // expected to have the screen's size.
        Screen::setSize(s);
        Window w;
        w.setBackgroundColor(Color::white());
        auto img = Renderer::renderImage(w);
        // Two pixels a point: 414×736 gives 828×1472.
        EXPECT_EQ(img->pixelWidth(), static_cast<int>(s.width * 2));
        EXPECT_EQ(img->pixelHeight(), static_cast<int>(s.height * 2));
    }
}

}  // namespace
}  // namespace ui
