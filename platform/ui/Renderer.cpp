// Tree drawing. Views outside the visible clip are skipped; a view below full alpha is drawn
// into a group and composited once so overlapping subviews do not show through each other. The
// group covers what the view and its subviews cover, not the whole clip: a translucent control
// in a full-screen tree would otherwise composite a screen-sized layer every frame. A background
// is filled only where no opaque subview paints over it, to the pixel, so a list's stacked
// screen-sized containers do not each fill the screen under the rows.
#include "platform/ui/Renderer.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace ui {
namespace {

// The area a view and the subviews it shows cover, in its bounds' coordinates; nullopt when a
// transformed subview makes it more than a union of rectangles.
std::optional<Rect> coveredRect(const View& v, double now)
{
    Rect covered = v.presentationBounds(now);
    if (v.clipsToBounds())
        return covered;
    for (const auto& sub : v.subviews()) {
        if (sub->isHidden())
            continue;
        if (!sub->presentationTransform(now).isIdentity())
            return std::nullopt;
        auto inner = coveredRect(*sub, now);
        if (!inner)
            return std::nullopt;
        const Rect b = sub->presentationBounds(now);
        const Point c = sub->presentationCenter(now);
        covered = covered.unionWith(
            inner->offsetBy(c.x - b.width() / 2 - b.x(), c.y - b.height() / 2 - b.y()));
    }
    return covered;
}

// Whole device pixels, [x0, x1) × [y0, y1).
struct PixelBox {
    double x0, y0, x1, y1;
    [[nodiscard]] bool isEmpty() const { return x0 >= x1 || y0 >= y1; }
};

// The part of a view's background that its subviews do not paint over, as a few disjoint boxes
// of whole device pixels. A list's screen-sized containers each fill the whole screen under
// the rows otherwise, several times a frame. Fixed storage: a frame allocates nothing here.
class UncoveredBackground {
public:
    static constexpr std::size_t kPieces = 16;

    explicit UncoveredBackground(PixelBox own)
        : boxes_ { own }
        , count_(own.isEmpty() ? 0 : 1)
    {
    }
    [[nodiscard]] bool isEmpty() const { return count_ == 0; }
    [[nodiscard]] std::size_t count() const { return count_; }
    [[nodiscard]] const PixelBox& operator[](std::size_t i) const { return boxes_[i]; }

    // Takes what `cover` paints over away, clipped to `clip`; false (and unchanged) when the rest
    // would take more pieces than there is room for.
    bool subtract(PixelBox cover, const PixelBox& clip)
    {
        cover = { std::max(cover.x0, clip.x0), std::max(cover.y0, clip.y0),
            std::min(cover.x1, clip.x1), std::min(cover.y1, clip.y1) };
        if (cover.isEmpty())
            return true;
        std::array<PixelBox, kPieces> next;
        std::size_t n = 0;
        auto keep = [&](PixelBox b) {
            if (b.isEmpty())
                return true;
            if (n == kPieces)
                return false;
            next[n++] = b;
            return true;
        };
        for (std::size_t i = 0; i < count_; ++i) {
            const PixelBox& p = boxes_[i];
            if (cover.x0 >= p.x1 || p.x0 >= cover.x1 || cover.y0 >= p.y1 || p.y0 >= cover.y1) {
                if (!keep(p))
                    return false;
                continue;
            }
            // Above and below the cover, then left and right of it within its rows.
            const double y0 = std::max(p.y0, cover.y0), y1 = std::min(p.y1, cover.y1);
            if (!keep({ p.x0, p.y0, p.x1, y0 }) || !keep({ p.x0, y1, p.x1, p.y1 })
                || !keep({ p.x0, y0, cover.x0, y1 }) || !keep({ cover.x1, y0, p.x1, y1 }))
                return false;
        }
        boxes_ = next;
        count_ = n;
        return true;
    }

private:
    std::array<PixelBox, kPieces> boxes_;
    std::size_t count_;
};

// Maps a view's bounds to device pixels when that is an unturned scale and a shift.
struct ToDevice {
    double sx, sy, dx, dy;
    [[nodiscard]] PixelBox operator()(const Rect& r) const
    {
        return { sx * r.minX() + dx, sy * r.minY() + dy, sx * r.maxX() + dx, sy * r.maxY() + dy };
    }
    // The same for a subview drawn unturned: its bounds' coordinates.
    [[nodiscard]] ToDevice into(const View& sub, double now) const
    {
        const Rect b = sub.presentationBounds(now);
        const Point c = sub.presentationCenter(now);
        return { sx, sy, dx + sx * (c.x - b.width() / 2 - b.x()),
            dy + sy * (c.y - b.height() / 2 - b.y()) };
    }
};

// The whole pixels inside a box.
PixelBox inner(const PixelBox& b)
{
    constexpr double kSlack = 1e-6;
    return { std::ceil(b.x0 - kSlack), std::ceil(b.y0 - kSlack), std::floor(b.x1 + kSlack),
        std::floor(b.y1 + kSlack) };
}

// Takes away what `v`'s subviews paint with opaque square backgrounds at full alpha and
// unturned, looking through clear containers of the same kind (a few levels, a bounded number
// of views). False when the pieces ran out.
bool subtractSubviews(const View& v, const ToDevice& map, const PixelBox& clip, double now,
    UncoveredBackground& left, int depth, int& budget)
{
    for (const auto& sub : v.subviews()) {
        if (left.isEmpty() || --budget < 0)
            return true;
        if (sub->isHidden() || sub->presentationAlpha(now) < 0.999
            || !sub->presentationTransform(now).isIdentity())
            continue;
        const ToDevice subMap = map.into(*sub, now);
        const PixelBox box = subMap(sub->presentationBounds(now));
        const bool square = sub->cornerRadius() <= 0;
        const Color background = sub->presentationBackgroundColor(now);
        if (square && background.alpha >= 1) {
            if (!left.subtract(inner(box), clip))
                return false;
            continue;
        }
        if (depth == 0 || !background.isClear() || (sub->clipsToBounds() && !square))
            continue;
        PixelBox subClip = clip;
        if (sub->clipsToBounds()) {
            const PixelBox own = inner(box);
            subClip = { std::max(clip.x0, own.x0), std::max(clip.y0, own.y0),
                std::min(clip.x1, own.x1), std::min(clip.y1, own.y1) };
        }
        if (!subtractSubviews(*sub, subMap, subClip, now, left, depth - 1, budget))
            return false;
    }
    return true;
}

// Fills the view's background except where subviews paint over it. A background with round
// corners or off whole pixels is filled whole unless it is covered entirely.
void fillBackground(View& v, const Rect& b, const Color& color, GraphicsContext& g, double now)
{
    const double radius = v.cornerRadius();
    auto fillWhole = [&] {
        if (radius > 0)
            g.fillRoundedRect(b, radius, color);
        else
            g.fillRect(b, color);
    };
    cairo_matrix_t m;
    cairo_get_matrix(g.native(), &m);
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) {
        fillWhole();
        return;
    }
    const ToDevice map { m.xx, m.yy, m.x0, m.y0 };
    const PixelBox exact = map(b);
    // Every pixel the fill touches at all.
    const PixelBox own
        = { std::floor(exact.x0), std::floor(exact.y0), std::ceil(exact.x1), std::ceil(exact.y1) };
    UncoveredBackground left(own);
    constexpr int kDepth = 3;
    int budget = 64;
    const PixelBox everywhere = { -INFINITY, -INFINITY, INFINITY, INFINITY };
    if (!subtractSubviews(v, map, everywhere, now, left, kDepth, budget)) {
        fillWhole();
        return;
    }
    if (left.isEmpty())
        return;
    const PixelBox whole = inner(exact);
    const bool onPixels
        = whole.x0 == own.x0 && whole.y0 == own.y0 && whole.x1 == own.x1 && whole.y1 == own.y1;
    if (radius > 0 || !onPixels
        || (left.count() == 1 && left[0].x0 == own.x0 && left[0].y0 == own.y0
            && left[0].x1 == own.x1 && left[0].y1 == own.y1)) {
        fillWhole();
        return;
    }
    for (std::size_t i = 0; i < left.count(); ++i) {
        const PixelBox& p = left[i];
        g.fillRect({ (p.x0 - map.dx) / map.sx, (p.y0 - map.dy) / map.sy, (p.x1 - p.x0) / map.sx,
                       (p.y1 - p.y0) / map.sy },
            color);
    }
}

// Views painted before `from` (and its ancestors' own content) are covered by it and skipped.
struct Occlusion {
    const View* from = nullptr;
    std::vector<const View*> ancestors;  // of `from`, root first
};
void drawTree(View& v, GraphicsContext& g, double now, bool isRoot, bool intoPicture = false,
    Occlusion* occlusion = nullptr);

bool subviewsAnimate(const View& v, double now)
{
    for (const auto& sub : v.subviews()) {
        if (sub->isHidden())
            continue;
        if (sub->hasAnimationsRunning(now) || subviewsAnimate(*sub, now))
            return true;
    }
    return false;
}

// Bitmaps for the pictures of sliding screens. A fresh full-screen bitmap costs its page faults
// and zeroing on every push; the last few stay here, and one no view holds any more is used
// again.
std::shared_ptr<Image> pictureBuffer(
    std::shared_ptr<Image> own, int width, int height, double scale)
{
    auto fits = [&](const Image& i) {
        return i.pixelWidth() == width && i.pixelHeight() == height && i.scale() == scale;
    };
    if (own && fits(*own))
        return own;
    constexpr std::size_t kKept = 2;
    static std::vector<std::shared_ptr<Image>> kept;
    for (auto& image : kept)
        if (image.use_count() == 1 && fits(*image))
            return image;
    auto image = std::make_shared<Image>(width, height, scale);
    if (kept.size() < kKept)
        kept.push_back(image);
    return image;
}

}  // namespace

void Renderer::dropPicture(View& v)
{
    v.raster_.reset();
}

bool Renderer::drawRasterized(View& v, GraphicsContext& g, double now, double alpha)
{
    Window* w = v.window();
    if (!w || v.isDrawingAnimated(now) || subviewsAnimate(v, now))
        return false;
    const Rect b = v.presentationBounds(now);
    auto covered = coveredRect(v, now);
    constexpr double kSlack = 1e-6;
    if (!covered || b != v.bounds() || covered->minX() < b.minX() - kSlack
        || covered->minY() < b.minY() - kSlack || covered->maxX() > b.maxX() + kSlack
        || covered->maxY() > b.maxY() + kSlack)
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(g.native(), &m);
    const double scale = std::ceil(std::hypot(m.xx, m.yx) - 1e-6);
    if (scale <= 0)
        return false;
    auto& cache = v.raster_;
    // Whatever changes inside marks the picture stale (a caret's blink too); a change elsewhere
    // in the window that damages only itself (a banner turning) leaves it alone.
    const auto stale = [&] { return cache->stale || cache->version != w->contentVersion(); };
    if (!cache || !cache->image || cache->scale != scale || stale()) {
        if (!cache)
            cache = std::make_unique<View::RasterCache>();
        const int pw = std::max(1, static_cast<int>(std::ceil(b.width() * scale - 1e-9)));
        const int ph = std::max(1, static_cast<int>(std::ceil(b.height() * scale - 1e-9)));
        cache->image = pictureBuffer(std::move(cache->image), pw, ph, scale);
        Image& image = *cache->image;
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            image.pixels(), CAIRO_FORMAT_ARGB32, pw, ph, image.stride());
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        {
            GraphicsContext picture(cr);
            picture.clear();
            drawTree(v, picture, now, true, true);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        cache->version = w->contentVersion();
        cache->stale = false;
        cache->scale = scale;
    }
    // The picture's pixels are the device's: a moving picture (a ticker's line) lands on whole
    // pixels, copied rather than resampled every frame.
    const Image& picture = *cache->image;
    if (m.xx != scale || m.yy != scale
        || !g.drawImageOnPixels(picture,
            { b.x(), b.y(), picture.pixelWidth() / scale, picture.pixelHeight() / scale }, alpha))
        g.drawImage(picture, b, alpha);
    return true;
}

namespace {

// A marquee: moved by a repeating translation and nothing else animating inside. Its picture is
// drawn once and then only moved, rather than its text drawn again every frame.
bool slidesForever(const View& v, double now)
{
    constexpr double kMostPixels = 4096.0 * 256;  // at scale 1; a long ticker line fits
    if (v.bounds().width() * v.bounds().height() > kMostPixels)
        return false;
    for (const auto& [key, a] : v.animations()) {
        bool slides = a.members.empty()
            && (a.property == PropertyAnimation::Property::TranslationX
                || a.property == PropertyAnimation::Property::TranslationY);
        if (slides && a.repeatCount >= 2 && a.beginTime <= now && now < a.endTime())
            return true;
    }
    return false;
}

// The last view, in drawing order, whose opaque background covers `clip` (root bounds
// coordinates) whole, reached from `root` through still, opaque, untransformed views; null when
// none. Everything drawn before it is hidden under it, such as a list under a ticker strip.
const View* coveringView(const View& root, const Rect& clip, double now, Occlusion& path)
{
    const View* found = nullptr;
    std::vector<const View*> chain;
    // Drawn values: a finished animation may hold a view faded out or moved away.
    auto still = [now](const View& v) {
        return !v.isHidden() && !v.hasAnimationsRunning(now) && v.presentationAlpha(now) >= 0.999
            && v.presentationTransform(now).isIdentity();
    };
    // `origin`: where v's bounds origin lies in root coordinates; `visible`: what v's clipping
    // ancestors leave of the root.
    auto visit = [&](auto& self, const View& v, Point origin, const Rect& visible) -> void {
        if (!still(v))
            return;
        chain.push_back(&v);
        Rect own { origin.x + v.bounds().x(), origin.y + v.bounds().y(), v.bounds().width(),
            v.bounds().height() };
        Rect shown = own.intersection(visible);
        const Color& background = v.backgroundColor();
        const bool covers = shown.minX() <= clip.minX() && shown.minY() <= clip.minY()
            && shown.maxX() >= clip.maxX() && shown.maxY() >= clip.maxY();
        if (background.alpha >= 0.999 && v.cornerRadius() <= 0 && covers) {
            found = &v;
            path.ancestors.assign(chain.begin(), chain.end() - 1);
        }
        Rect inner = v.clipsToBounds() ? shown : visible;
        for (const auto& sub : v.subviews()) {
            Rect f = sub->frame();
            Point o { origin.x + f.x() - sub->bounds().x(), origin.y + f.y() - sub->bounds().y() };
            self(self, *sub, o, inner);
        }
        chain.pop_back();
    };
    visit(visit, root, { 0, 0 }, root.bounds());
    path.from = found;
    return found;
}

void drawTree(
    View& v, GraphicsContext& g, double now, bool isRoot, bool intoPicture, Occlusion* occlusion)
{
    if (v.isHidden())
        return;
    // Before the covering view: only its ancestors are gone through, and draw nothing of their
    // own until it has been drawn.
    bool covered = false;
    if (occlusion && occlusion->from) {
        if (occlusion->from == &v) {
            occlusion->from = nullptr;
        } else if (std::find(occlusion->ancestors.begin(), occlusion->ancestors.end(), &v)
            == occlusion->ancestors.end()) {
            return;
        } else {
            covered = true;
        }
    }
    double alpha = intoPicture ? 1 : v.presentationAlpha(now);
    if (alpha <= 0.001)
        return;
    const Rect b = v.presentationBounds(now);
    g.save();
    if (!isRoot) {
        Point c = v.presentationCenter(now);
        g.translate(c.x, c.y);
        AffineTransform t = v.presentationTransform(now);
        if (!t.isIdentity())
            g.concat(t);
        g.translate(-b.width() / 2, -b.height() / 2);
    }
    g.translate(-b.x(), -b.y());

    // Skip what the current clip cannot show. A view that does not clip may still have
    // subviews out there, so only its own drawing is left out.
    double x1, y1, x2, y2;
    cairo_clip_extents(g.native(), &x1, &y1, &x2, &y2);
    // Room for what is drawn just past the bounds: anti-aliased edges, a border's outer half.
    constexpr double kOverdraw = View::kDrawingOverdraw;
    const bool inClip
        = Rect(x1, y1, x2 - x1, y2 - y1).intersects(b.insetBy(-kOverdraw, -kOverdraw));
    const bool ownVisible = !covered && inClip;
    // A covered ancestor still leads to the covering view, clipping or not.
    if (!covered && !inClip && (v.clipsToBounds() || v.subviews().empty())) {
        g.restore();
        return;
    }
    const bool picture = v.rasterizes() || slidesForever(v, now);
    if (picture && !intoPicture && Renderer::drawRasterized(v, g, now, alpha)) {
        // The picture holds the covering view too: what follows is drawn again.
        if (covered)
            occlusion->from = nullptr;
        g.restore();
        return;
    }
    if (!picture)
        Renderer::dropPicture(v);  // it may have stopped sliding
    bool group = alpha < 0.999;
    if (group) {
        if (auto covered = coveredRect(v, now))
            g.clipToRect(*covered);
        g.beginGroup();
    }
    double radius = v.cornerRadius();
    Color background = v.presentationBackgroundColor(now);
    if (ownVisible && !background.isClear())
        fillBackground(v, b, background, g, now);
    // Only a clip needs taking back before the border; drawRect and subviews restore their own.
    const bool clips = v.clipsToBounds();
    if (clips) {
        g.save();
        if (radius > 0)
            g.clipToRoundedRect(b, radius);
        else
            g.clipToRect(b);
    }
    if (ownVisible) {
        g.save();
        // Content is drawn for the model bounds; an animated size only changes the background,
        // clip and border around it.
        v.drawRect(g, v.bounds());
        g.restore();
    }
    for (auto& sub : v.subviews())
        drawTree(*sub, g, now, false, false, occlusion);
    if (clips)
        g.restore();
    if (ownVisible && v.borderWidth() > 0) {
        double w = v.borderWidth();
        g.strokeRoundedRect(
            b.insetBy(w / 2, w / 2), radius > 0 ? radius - w / 2 : 0, w, v.borderColor());
    }
    if (group)
        g.endGroup(alpha);
    g.restore();
}

}  // namespace

void Renderer::render(View& root, GraphicsContext& context)
{
    render(root, context, foundation::Clock::shared()->monotonic());
}

void Renderer::render(View& root, GraphicsContext& context, double now)
{
    root.layoutIfNeeded();
    double x1, y1, x2, y2;
    cairo_clip_extents(context.native(), &x1, &y1, &x2, &y2);
    Occlusion occlusion;
    coveringView(
        root, { x1 + root.bounds().x(), y1 + root.bounds().y(), x2 - x1, y2 - y1 }, now, occlusion);
    drawTree(root, context, now, true, false, &occlusion);
}

std::shared_ptr<Image> Renderer::renderImage(View& root, double scale)
{
    AnimationEndStateScope endStates;
    root.layoutIfNeeded();
    ImageContext ctx(root.bounds().size, scale);
    render(root, ctx.context());
    return ctx.makeImage();
}

bool Renderer::renderPNG(View& root, const std::filesystem::path& path, double scale)
{
    auto img = renderImage(root, scale);
    return img && img->writePNG(path, Image::PngEncoding::Fast);
}

}  // namespace ui
