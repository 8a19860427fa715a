/*
 * Checks that rounded fills drawn from kept masks look the same as cairo's own path filling, that
 * the masks are reused as counted, and that text is cut at its rectangle. Drawing goes to bitmaps
 * in memory, which are then compared byte by byte or sampled for colour. The mask counts belong to
 * the process, so the fixture clears them before each test.
 */
#include "platform/ui/GraphicsContext.h"

#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace ui {
namespace {

class GraphicsContextTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        clearRoundedMasks();
    }
};

// The rounded rectangle as cairo's path filler draws it: the reference for kept masks.
void fillRoundedByPath(cairo_t* cr, const Rect& r, double radius, const Color& c)
{
    // A radius past half the shorter side is cut to that half: 50 on a 40 by 14 rectangle becomes
    // 7.
    radius = std::min({ radius, r.width() / 2, r.height() / 2 });
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    // Without a new sub-path the first arc would be joined by a line to whatever point was
    // current.
    cairo_new_sub_path(cr);
    // Four quarter arcs run from the top right round to the top left; cairo joins each to the one
    // before with a straight line, which draws the sides.
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The largest difference of one byte between two bitmaps of one size.
int largestByteDifference(const Image& a, const Image& b)
{
    EXPECT_EQ(a.pixelWidth(), b.pixelWidth());
    EXPECT_EQ(a.pixelHeight(), b.pixelHeight());
    int most = 0;
    // Goes by stride, so padding at the end of a row is compared too.
    const std::size_t n = static_cast<std::size_t>(a.stride()) * a.pixelHeight();
    for (std::size_t i = 0; i < n; ++i)
        most = std::max(most, std::abs(int(a.pixels()[i]) - int(b.pixels()[i])));
    return most;
}

TEST_F(GraphicsContextTest, RoundedFillsMatchThePathFiller)
{
    struct Case {
        const char* what;
        double scale;
        Rect rect;
        double radius;
        Color color;
        bool turned = false;
    };
    const Color red { 0.9, 0.1, 0.2, 1 };
    for (const Case& c : {
             Case { "on whole pixels at scale 2", 2, { 2, 4, 20, 20 }, 4, red },
             Case { "at scale 1", 1, { 3, 5, 30, 12 }, 6, red },
             Case { "at scale 3, off whole pixels", 3, { 2.3, 4.1, 17.5, 9.25 }, 3, red },
             Case { "a radius past half the side is a pill", 2, { 5, 5, 40, 14 }, 50, red },
             Case { "translucent", 2, { 1.5, 2.5, 24, 24 }, 8, { 0, 0.4, 1, 0.5 } },
             Case { "larger than a mask is kept for", 2, { 0, 0, 140, 60 }, 12, red },
             Case { "under a turn", 2, { 10, 10, 20, 20 }, 5, red, true },
         }) {
        SCOPED_TRACE(c.what);
        ImageContext kept({ 160, 80 }, c.scale), path({ 160, 80 }, c.scale);
        // Turns only after the white fill, so that the background still reaches the whole bitmap.
        for (ImageContext* ctx : { &kept, &path }) {
            ctx->context().fillRect({ 0, 0, 160, 80 }, Color::white());
            if (c.turned)
                cairo_rotate(ctx->context().native(), 0.3);
        }
        // The first fill may have to make the mask and the second can take the kept one, so both
        // ways are covered. The reference is also filled twice, since soft edges and translucent
        // colour build up: half alpha drawn twice covers three quarters.
        kept.context().fillRoundedRect(c.rect, c.radius, c.color);
        kept.context().fillRoundedRect(c.rect, c.radius, c.color);
        fillRoundedByPath(path.context().native(), c.rect, c.radius, c.color);
        fillRoundedByPath(path.context().native(), c.rect, c.radius, c.color);
        EXPECT_LE(largestByteDifference(kept.bitmap(), path.bitmap()), 1);
        // The corner shows the white behind and the middle the fill.
        const Image& image = kept.bitmap();
        // Under a turn the rectangle's coordinates no longer name the pixels it was drawn on.
        if (!c.turned) {
            // 0.3 points in from both sides is outside the arc: for radius 4 it is about 5.2 from
            // the arc's centre.
            EXPECT_TRUE(testing::colorNear(
                testing::colorAt(image, { c.rect.x() + 0.3, c.rect.y() + 0.3 }), Color::white()));
            const Color middle
                = testing::colorAt(image, { c.rect.midX(), c.rect.midY() }).withAlpha(1);
            // The sum rules out a dark, unfilled middle; white would pass it with 2, so the next
            // check rules white out.
            EXPECT_GT(middle.blue + middle.red, 0.5);
            EXPECT_FALSE(testing::colorNear(middle, Color::white()));
        }
    }
}

TEST_F(GraphicsContextTest, OneRoundedShapeIsRasterisedOncePerPlaceInAPixel)
{
    ImageContext ctx({ 375, 667 }, 2.0);
    // Steps of 26 points are 52 pixels at scale 2, so each square sits on whole pixels and can
    // share the first one's mask.
    for (int i = 0; i < 10; ++i)
        ctx.context().fillRoundedRect({ 2, 4 + 26.0 * i, 20, 20 }, 4, Color { 0.2, 0.5, 0.8, 1 });
    RoundedMaskStats stats = roundedMaskStats();
    EXPECT_EQ(stats.misses, 1u);
    EXPECT_EQ(stats.hits, 9u);

    // Another colour is the same mask; another place within a pixel, size or corner is not.
    ctx.context().fillRoundedRect({ 40, 4, 20, 20 }, 4, Color { 1, 0, 0, 1 });
    // 40.25 points is pixel 80.5, half a pixel off the kept mask's place.
    ctx.context().fillRoundedRect({ 40.25, 40, 20, 20 }, 4, Color { 1, 0, 0, 1 });
    ctx.context().fillRoundedRect({ 40, 80, 20, 21 }, 4, Color { 1, 0, 0, 1 });
    ctx.context().fillRoundedRect({ 40, 120, 20, 20 }, 5, Color { 1, 0, 0, 1 });
    stats = roundedMaskStats();
    // The three changed shapes miss, 1 + 3, and the recoloured one hits, 9 + 1.
    EXPECT_EQ(stats.misses, 4u);
    EXPECT_EQ(stats.hits, 10u);

    // A clear colour draws nothing and a square corner fills by path: neither takes a mask.
    ctx.context().fillRoundedRect({ 2, 4, 20, 20 }, 4, Color::clear());
    ctx.context().fillRoundedRect({ 2, 4, 20, 20 }, 0, Color::black());
    stats = roundedMaskStats();
    EXPECT_EQ(stats.misses + stats.hits, 14u);
}

TEST_F(GraphicsContextTest, AScreenOfRoundedRowsKeepsOneMask)
{
    auto root = std::make_shared<View>(Rect { 0, 0, 375, 667 });
    root->setBackgroundColor(Color::white());
    for (int i = 0; i < 25; ++i) {
        auto avatar = std::make_shared<View>(Rect { 2, 4 + 26.0 * i, 20, 20 });
        avatar->setBackgroundColor(Color { 0.2, 0.5, 0.8, 1 });
        avatar->setCornerRadius(4);
        root->addSubview(avatar);
    }
    ImageContext ctx({ 375, 667 }, 2.0);
    for (int frame = 0; frame < 3; ++frame)
        Renderer::render(*root, ctx.context(), 0);
    const RoundedMaskStats stats = roundedMaskStats();
    EXPECT_EQ(stats.misses, 1u);
    // Three frames of 25 squares make 75 fills, and the first one alone has to make the mask.
    EXPECT_EQ(stats.hits, 74u);
    const Image& image = ctx.bitmap();
    EXPECT_TRUE(testing::colorNear(testing::colorAt(image, { 2.2, 4.2 }), Color::white()));
    EXPECT_TRUE(testing::colorNear(
        testing::colorAt(image, { 12, 14 + 26.0 * 24 }), Color { 0.2, 0.5, 0.8, 1 }, 0.01));
}

// Text whose glyphs stay inside its rectangle is drawn without a clip; text that runs past
// it is still cut there.
TEST_F(GraphicsContextTest, TextIsCutAtItsRectangleOnlyWhereItRunsPast)
{
    const Font font = Font::system(20);
    struct Case {
        const char* what;
        std::string text;
        Rect rect;
        LineBreakMode mode;
        Rect outside;  // must stay white
        Rect inside;  // must show ink
    };
    // The white areas start a little past the rectangle's edge, 61 against 60 or 18.6 against 18,
    // which leaves room for soft glyph edges.
    for (const Case& c : {
             Case { "one line clipped at the right edge", "同事同事同事同事同事同事",
                 { 10, 10, 50, 30 }, LineBreakMode::Clip, { 61, 0, 139, 60 }, { 10, 10, 50, 30 } },
             Case { "taller than its rectangle", "同事Ag", { 10, 10, 120, 8 }, LineBreakMode::Clip,
                 { 0, 18.6, 200, 41.4 }, { 10, 10, 120, 8 } },
             Case { "fits whole", "同事Ag", { 10, 10, 120, 40 }, LineBreakMode::Clip,
                 { 0, 51, 200, 9 }, { 10, 10, 120, 40 } },
         }) {
        SCOPED_TRACE(c.what);
        ImageContext ctx({ 200, 60 }, 2.0);
        ctx.context().fillRect({ 0, 0, 200, 60 }, Color::white());
        TextLayoutOptions o;
        o.numberOfLines = 1;
        o.lineBreak = c.mode;
        ctx.context().drawText(c.text, c.rect, font, Color::black(), TextAlignment::Left, o);
        const Image& image = ctx.bitmap();
        EXPECT_EQ(testing::pixelsUnlike(image, c.outside, Color::white()), 0);
        // A blank bitmap would meet the check above, so some ink must show as well.
        EXPECT_GT(testing::pixelsUnlike(image, c.inside, Color::white()), 20);
    }
}

}  // namespace
}  // namespace ui
