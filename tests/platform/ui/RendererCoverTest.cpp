// Backgrounds that subviews paint over are left out, and a picture drawn scaled is scaled once
// per view; either way a frame has exactly the pixels of drawing everything.
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace ui {
namespace {

// Whether the two bitmaps are equal, each byte within `tolerance`.
bool samePixels(const Image& a, const Image& b, int tolerance = 0)
{
    // Checked first because the loop below takes its byte count from `a` alone and reads `b` at
    // the same index.
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return false;
    // Stride is in bytes, so this covers whole rows, with whatever bytes follow a row's last
    // pixel.
    const int bytes = a.stride() * a.pixelHeight();
    for (int i = 0; i < bytes; ++i) {
        // The difference is signed, hence the abs: 10 against 12 gives -2, which passes at a
        // tolerance of 2 and fails at 0.
        if (std::abs(int { a.pixels()[i] } - int { b.pixels()[i] }) > tolerance)
            return false;
    }
    return true;
}

// Paints its colour in drawRect and has no background: nothing the renderer could leave out
// under it, so a tree of these draws every background.
class PaintedView : public View {
public:
    PaintedView(const Rect& frame, Color color)
        : View(frame)
        , color_(color)
    {
    }
    void drawRect(GraphicsContext& g, const Rect&) override
    {
        // There is no background for the corner radius to shape, so the view rounds its own fill;
        // otherwise RoundedCover would compare a rounded red with a square one.
        if (cornerRadius() > 0)
            g.fillRoundedRect(bounds(), cornerRadius(), color_);
        else
            g.fillRect(bounds(), color_);
    }

private:
    Color color_;
};

using Make = std::function<std::shared_ptr<View>(const Rect&, Color)>;

// One view tree, which the test builds twice with different `make` functions. `name` becomes part
// of the test's name, so it must be unique and hold only letters, digits and underscores.
struct CoverCase {
    const char* name;
    // Adds subviews (made by `make`) to `parent`, a 100×100 white view.
    std::function<void(View& parent, const Make& make)> build;
};

const Color kRed { 1, 0, 0, 1 };
const Color kBlue { 0, 0, 1, 1 };

class RendererCoverTest : public testing::UiTest,
                          public ::testing::WithParamInterface<CoverCase> { };

// Builds the case's tree once with background views and once with PaintedViews, then compares at
// tolerance 0, so one differing byte fails the case.
TEST_P(RendererCoverTest, FramesMatchDrawingEveryBackground)
{
    auto render = [&](const Make& make) {
        auto root = std::make_shared<View>(Rect { 0, 0, 100, 100 });
        // Green lies behind the white parent so that a white left out by mistake shows up as green
        // instead of passing unseen.
        root->setBackgroundColor(Color { 0, 1, 0, 1 });
        auto parent = std::make_shared<View>(Rect { 0, 0, 100, 100 });
        parent->setBackgroundColor(Color::white());
        root->addSubview(parent);
        GetParam().build(*parent, make);
        // At scale 2 the 100 points become 200 pixels, so 37.5 points fall on a pixel edge (75)
        // while 0.3 points do not (0.6).
        return Renderer::renderImage(*root, 2.0);
    };
    auto withBackground = render([](const Rect& frame, Color color) {
        auto v = std::make_shared<View>(frame);
        v->setBackgroundColor(color);
        return v;
    });
    auto painted = render(
        [](const Rect& frame, Color color) { return std::make_shared<PaintedView>(frame, color); });
    EXPECT_TRUE(samePixels(*withBackground, *painted));
}

// The empty prefix keeps the suite's plain name, and the lambda at the end names each test after
// its case instead of its index.
INSTANTIATE_TEST_SUITE_P(, RendererCoverTest,
    ::testing::Values(CoverCase { "CoveredWhole",
                          [](View& p, const Make& make) {
                              p.addSubview(make({ 0, 0, 100, 100 }, kRed));
                          } },
        CoverCase { "CoveredByTwo",
            [](View& p, const Make& make) {
                p.addSubview(make({ 0, 0, 100, 50 }, kRed));
                p.addSubview(make({ 0, 50, 100, 50 }, kBlue));
            } },
        CoverCase { "PartlyCovered",
            [](View& p, const Make& make) {
                p.addSubview(make({ 10, 10, 50, 50 }, kRed));
                p.addSubview(make({ 0, 80, 100, 20 }, kBlue));
            } },
        CoverCase { "CoverOffWholePixels",
            [](View& p, const Make& make) {
                // The cover runs from 0.6 to 199.4 in pixels, so it fills its outermost pixels
                // only in part and the parent's white must still be mixed in there.
                p.addSubview(make({ 0.3, 0.3, 99.4, 99.4 }, kRed));
            } },
        CoverCase { "ParentOffWholePixels",
            [](View& p, const Make& make) {
                // The red is at whole points inside `inner`, but on the picture both start at 10.6
                // pixels: whether an edge is on a pixel has to be judged after adding up the
                // offsets.
                auto inner = std::make_shared<View>(Rect { 5.3, 5.3, 80, 80 });
                inner->setBackgroundColor(kBlue);
                inner->addSubview(make({ 0, 0, 80, 40 }, kRed));
                p.addSubview(inner);
            } },
        CoverCase { "TranslucentCover",
            [](View& p, const Make& make) {
                auto v = make({ 0, 0, 100, 100 }, kRed);
                // Here the view's alpha makes the cover see-through; in TranslucentColour the
                // view's alpha is untouched and the colour carries the 0.5.
                v->setAlpha(0.5);
                p.addSubview(v);
            } },
        CoverCase { "TranslucentColour",
            [](View& p, const Make& make) {
                p.addSubview(make({ 0, 0, 100, 100 }, Color { 1, 0, 0, 0.5 }));
            } },
        CoverCase { "RoundedCover",
            [](View& p, const Make& make) {
                auto v = make({ 0, 0, 100, 100 }, kRed);
                // The frame fills the parent, but outside the 20-point curves the parent's white
                // still shows.
                v->setCornerRadius(20);
                p.addSubview(v);
            } },
        CoverCase { "TurnedCover",
            [](View& p, const Make& make) {
                auto v = make({ 0, 0, 100, 100 }, kRed);
                // Turned, a square as large as the parent no longer reaches all of its corners,
                // although its size alone suggests that it does.
                v->setTransform(AffineTransform::rotation(0.2));
                p.addSubview(v);
            } },
        CoverCase { "HiddenCover",
            [](View& p, const Make& make) {
                auto v = make({ 0, 0, 100, 100 }, kRed);
                // Fills the parent but draws nothing, so the white must be kept everywhere.
                v->setHidden(true);
                p.addSubview(v);
            } },
        CoverCase { "ThroughAClearContainer",
            [](View& p, const Make& make) {
                auto box = std::make_shared<View>(Rect { 0, 20, 100, 80 });
                // The offsets cancel out (20 - 20 = 0), so the red covers the whole parent, though
                // the box that holds it has no background and spans only the lower 80 points.
                box->addSubview(make({ 0, -20, 100, 100 }, kRed));
                p.addSubview(box);
            } },
        CoverCase { "ThroughAClippingContainer",
            [](View& p, const Make& make) {
                auto box = std::make_shared<View>(Rect { 0, 0, 100, 50 });
                // The red is 100 high but cut at the box's 50, so the parent's lower half stays
                // white.
                box->setClipsToBounds(true);
                box->addSubview(make({ 0, 0, 100, 100 }, kRed));
                p.addSubview(box);
            } },
        CoverCase { "ThroughATranslucentContainer",
            [](View& p, const Make& make) {
                auto box = std::make_shared<View>(Rect { 0, 0, 100, 100 });
                // The red itself is opaque; only the container's alpha lets the white through, so
                // a cover depends on the views above it in the tree too.
                box->setAlpha(0.5);
                box->addSubview(make({ 0, 0, 100, 100 }, kRed));
                p.addSubview(box);
            } },
        CoverCase { "ScrolledParent",
            [](View& p, const Make& make) {
                // Rows appear 37.5 higher than their frames: row 0 ends at -5, out of sight, rows
                // 1 to 3 run from -5 to 92.5, and the last 7.5 points stay white.
                p.setBounds({ 0, 37.5, 100, 100 });
                for (int row = 0; row < 4; ++row)
                    p.addSubview(make({ 0, 32.5 * row, 100, 32.5 }, row % 2 ? kRed : kBlue));
            } },
        CoverCase { "RoundedParent",
            [](View& p, const Make& make) {
                // The parent's own background is rounded here, so the root's green shows at the
                // lower corners, which the red, ending at 60, does not reach.
                p.setCornerRadius(15);
                p.addSubview(make({ 0, 0, 100, 60 }, kRed));
            } },
        CoverCase { "MorePiecesThanKept",
            [](View& p, const Make& make) {
                // 36 separate squares, 12 wide with gaps of 4: 2 to 14, 18 to 30 and so on up to
                // 82 to 94. The white shows in every gap.
                for (int i = 0; i < 6; ++i)
                    for (int j = 0; j < 6; ++j)
                        p.addSubview(make({ 2.0 + 16 * i, 2.0 + 16 * j, 12, 12 }, kRed));
            } }),
    [](const auto& info) { return std::string(info.param.name); });

// A picture with a different colour in each pixel, so any resampling shows.
std::shared_ptr<Image> pattern(int width, int height, double scale, int seed)
{
    auto image = std::make_shared<Image>(width, height, scale);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The top byte makes the pixel opaque; the others mix column, row and seed. With seed
            // 7, x = 1 and y = 2 they are 44, 113 and 9. Since 37 and 53 are odd, neither byte
            // repeats within 256 columns or rows.
            std::uint32_t px = 0xff000000u | static_cast<std::uint32_t>((x * 37 + seed) % 256) << 16
                | static_cast<std::uint32_t>((y * 53 + seed) % 256) << 8
                | static_cast<std::uint32_t>((x * y + seed) % 256);
            std::memcpy(image->pixels() + y * image->stride() + x * 4, &px, 4);
        }
    }
    return image;
}

// Draws a picture the plain way, scaled every frame.
class PlainImageView : public View {
public:
    using View::View;
    // Must be set before the first frame, because drawRect dereferences it unchecked.
    std::shared_ptr<Image> image;
    ContentMode mode = ContentMode::ScaleToFill;
    void drawRect(GraphicsContext& g, const Rect&) override
    {
        g.drawImage(*image, ImageView::contentRect(mode, image->size(), bounds()));
    }
};

// `frame` is in points and the picture's size in pixels divided by its scale: 90 pixels at scale 2
// fill 45 points.
struct ScaleCase {
    const char* name;
    std::shared_ptr<Image> image;
    Rect frame;
    ContentMode mode;
};

class ImageViewScaleTest : public testing::UiTest,
                           public ::testing::WithParamInterface<ScaleCase> { };

// Keeps two equal trees, one with an ImageView and one with a PlainImageView, and changes both in
// step: first frame, repeated frame, new picture, new size.
TEST_P(ImageViewScaleTest, FramesMatchScalingEveryFrame)
{
    // Scaling into a bitmap and then copying rounds once more than scaling onto the frame.
    constexpr int kRounding = 2;
    const ScaleCase& c = GetParam();
    auto root = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    root->setBackgroundColor(Color::white());
    auto view = std::make_shared<ImageView>(c.frame);
    view->setContentMode(c.mode);
    view->setImage(c.image);
    root->addSubview(view);
    auto plainRoot = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    plainRoot->setBackgroundColor(Color::white());
    auto plain = std::make_shared<PlainImageView>(c.frame);
    plain->image = c.image;
    plain->mode = c.mode;
    plainRoot->addSubview(plain);

    auto expected = Renderer::renderImage(*plainRoot, 2.0);
    EXPECT_TRUE(samePixels(*Renderer::renderImage(*root, 2.0), *expected, kRounding));
    // Later frames draw what the first one scaled.
    EXPECT_TRUE(samePixels(*Renderer::renderImage(*root, 2.0), *expected, kRounding));

    // Another picture of the same size is scaled afresh, not shown as the old one.
    auto other = pattern(c.image->pixelWidth(), c.image->pixelHeight(), c.image->scale(), 101)
                     ->withOrientation(c.image->orientation());
    // Size, scale and orientation are those of the old picture; only the seed differs, 101 for 7,
    // which moves each colour byte by 94 modulo 256, far beyond kRounding.
    view->setImage(other);
    plain->image = other;
    EXPECT_TRUE(samePixels(
        *Renderer::renderImage(*root, 2.0), *Renderer::renderImage(*plainRoot, 2.0), kRounding));
    // And one scaled to another size when the view changes.
    view->setFrame({ c.frame.x(), c.frame.y(), c.frame.width() + 8, c.frame.height() + 8 });
    // Copied from `view` so the two cannot drift apart. In AtItsSize the 45 points become 53, so a
    // picture that needed no scaling now does.
    plain->setFrame(view->frame());
    EXPECT_TRUE(samePixels(
        *Renderer::renderImage(*root, 2.0), *Renderer::renderImage(*plainRoot, 2.0), kRounding));
}

INSTANTIATE_TEST_SUITE_P(, ImageViewScaleTest,
    ::testing::Values(ScaleCase { "Smaller", pattern(144, 144, 2, 7), { 10, 10, 45, 45 },
                          ContentMode::ScaleAspectFill },
        ScaleCase { "Larger", pattern(20, 30, 2, 7), { 10, 10, 40, 50 }, ContentMode::ScaleToFill },
        ScaleCase {
            "AtItsSize", pattern(90, 90, 2, 7), { 10, 10, 45, 45 }, ContentMode::ScaleToFill },
        ScaleCase { "Turned", pattern(40, 60, 2, 7)->withOrientation(ImageOrientation::Right),
            { 10, 10, 17, 17 }, ContentMode::ScaleAspectFit },
        ScaleCase { "OffWholePixels", pattern(40, 40, 2, 7), { 10.3, 10.3, 17, 17 },
            ContentMode::ScaleToFill }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ui
