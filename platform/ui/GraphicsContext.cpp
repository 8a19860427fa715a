// Cairo drawing in points. Images are drawn with their orientation applied; text goes through
// the pango engine so measuring and drawing agree.
#include "platform/ui/GraphicsContext.h"

#include "platform/ui/internal/PangoText.h"

#include <cairo.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <list>
#include <mutex>

namespace ui {
namespace {

// Coverage masks of small rounded rectangles, by their size, corner and place within a device
// pixel. The general path filler flattens four arcs and scan-converts them on every fill, which
// costs a list of rounded avatars and badges more than the rest of its frame; a mask kept here
// is composited in one go with the same coverage.
class RoundedMasks {
public:
    // Enough for the few shapes a screen repeats; the oldest goes first.
    static constexpr std::size_t kKept = 64;
    // In device pixels: a larger shape fills by path, its edges are little of its cost.
    static constexpr double kLargestSide = 256;

    // fx and fy are the fraction of a device pixel at which the shape starts, since the same shape
    // at another fraction has other edge coverage. The rest is in device pixels too. Comparison is
    // exact, so sizes that differ by rounding get masks of their own.
    struct Key {
        double fx, fy, width, height, rx, ry;
        bool operator==(const Key&) const = default;
    };

    // A new reference to the A8 mask for `key`; `path` lays the shape out on first use, on a
    // context whose device origin is the mask's.
    cairo_surface_t* mask(const Key& key, const std::function<void(cairo_t*)>& path)
    {
        // Held while `path` draws, so `path` must not come back to this cache: the mutex is not
        // recursive.
        std::lock_guard lock(mutex_);
        for (auto it = masks_.begin(); it != masks_.end(); ++it) {
            if (it->first == key) {
                ++stats_.hits;
                // Moving a hit to the front keeps the list in order of use, so the back is the one
                // unused for longest. splice() relinks the node and leaves `it` valid.
                masks_.splice(masks_.begin(), masks_, it);
                // The caller gets a reference of its own and must destroy it; the mask then
                // survives being evicted or cleared while it is drawn.
                return cairo_surface_reference(it->second);
            }
        }
        ++stats_.misses;
        // Rounds up to cover a partly touched last column: a start at 0.5 with width 20 needs 21
        // pixels.
        const int w = static_cast<int>(std::ceil(key.fx + key.width));
        const int h = static_cast<int>(std::ceil(key.fy + key.height));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* cr = cairo_create(surface);
        path(cr);
        // A new context paints opaque black, so the A8 surface ends up holding plain coverage.
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        // Evicting before the insert keeps the list at kKept entries at most.
        if (masks_.size() >= kKept) {
            cairo_surface_destroy(masks_.back().second);
            masks_.pop_back();
        }
        // The list takes over the reference from the create call, and the caller gets a second
        // one.
        masks_.emplace_front(key, surface);
        return cairo_surface_reference(surface);
    }

    RoundedMaskStats stats()
    {
        std::lock_guard lock(mutex_);
        return stats_;
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        for (auto& [key, surface] : masks_)
            cairo_surface_destroy(surface);
        masks_.clear();
        stats_ = {};
    }

private:
    std::mutex mutex_;
    // Most recently used first; each entry owns one reference to its surface.
    std::list<std::pair<Key, cairo_surface_t*>> masks_;
    RoundedMaskStats stats_;
};

// cairo's own.
constexpr double kDefaultTolerance = 0.1;

RoundedMasks& roundedMasks()
{
    static RoundedMasks* masks = new RoundedMasks();  // lives for the process like cairo's own
    return *masks;
}

}  // namespace

RoundedMaskStats roundedMaskStats()
{
    return roundedMasks().stats();
}

void clearRoundedMasks()
{
    roundedMasks().clear();
}

// Takes its own reference, so a short-lived wrapper can be put around a context that somebody else
// owns and destroys.
GraphicsContext::GraphicsContext(_cairo* cr)
    : cr_(cairo_reference(cr))
{
}
GraphicsContext::~GraphicsContext()
{
    cairo_destroy(cr_);
}

void GraphicsContext::save()
{
    cairo_save(cr_);
}
void GraphicsContext::restore()
{
    cairo_restore(cr_);
}
void GraphicsContext::translate(double x, double y)
{
    cairo_translate(cr_, x, y);
}
void GraphicsContext::scale(double sx, double sy)
{
    cairo_scale(cr_, sx, sy);
}

void GraphicsContext::concat(const AffineTransform& t)
{
    cairo_matrix_t m;
    // cairo's order xx, yx, xy, yy, x0, y0 is that of a, b, c, d, tx, ty. Points drawn afterwards
    // go through t first, then through the earlier transform.
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

void GraphicsContext::clipToRect(const Rect& r)
{
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    // A clip intersects the current one and so can just shrink it; getting the larger area back
    // takes a save() before and a restore() after.
    cairo_clip(cr_);
}

void GraphicsContext::roundedRectPath(const Rect& r, double radius)
{
    // The corners cannot take more than half a side: radius 30 on a 40 by 20 rectangle becomes 10
    // and gives a capsule.
    radius = std::min({ radius, r.width() / 2, r.height() / 2 });
    if (radius <= 0) {
        cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
        return;
    }
    double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // Without a new sub-path, cairo would join a leftover current point to the first arc with a
    // line.
    cairo_new_sub_path(cr_);
    // Angles run clockwise because y points down, so -M_PI / 2 is the top. cairo adds the straight
    // sides between the arcs itself.
    cairo_arc(cr_, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr_, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr_, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr_, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

void GraphicsContext::clipToRoundedRect(const Rect& r, double radius)
{
    roundedRectPath(r, radius);
    cairo_clip(cr_);
}

void GraphicsContext::beginGroup()
{
    // Drawing goes to a temporary surface until endGroup() composites it as one picture, so
    // overlapping shapes do not show through each other at partial alpha. cairo saves its state
    // here and restores it on the pop, so the two calls must pair up.
    cairo_push_group(cr_);
}

void GraphicsContext::endGroup(double alpha)
{
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, alpha);
}

static void setColor(_cairo* cr, const Color& c)
{
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

void GraphicsContext::fillRect(const Rect& r, const Color& c)
{
    if (c.isClear())
        return;
    setColor(cr_, c);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_fill(cr_);
}

void GraphicsContext::fillRoundedRect(const Rect& r, double radius, const Color& c)
{
    if (c.isClear())
        return;
    setColor(cr_, c);
    // Clamped here as well as in roundedRectPath(), because the mask key needs the radius that is
    // really drawn.
    radius = std::min({ radius, r.width() / 2, r.height() / 2 });
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // Position and size in device pixels; the shear terms are left out because the mask branch
    // below demands that they are zero.
    const double x = m.xx * r.x() + m.x0, y = m.yy * r.y() + m.y0;
    const double w = m.xx * r.width(), h = m.yy * r.height();
    // Kept masks are drawn the default way and composited over; anything else fills by path.
    const bool plain = cairo_get_operator(cr_) == CAIRO_OPERATOR_OVER
        && cairo_get_antialias(cr_) == CAIRO_ANTIALIAS_DEFAULT
        && cairo_get_tolerance(cr_) == kDefaultTolerance;
    // The key has no room for rotation, shear or flips, so those fill by path. NaN and infinite
    // sizes fail the <= tests, and isfinite() covers the position before it is split.
    if (plain && radius > 0 && m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0
        && w <= RoundedMasks::kLargestSide && h <= RoundedMasks::kLargestSide && std::isfinite(x)
        && std::isfinite(y)) {
        // Whole pixels are split off so that a scrolled shape finds its mask again: at scale 2, x
        // 6.125 is device 12.25, giving px 12 and a fraction of 0.25, the same as at device 40.25.
        const double px = std::floor(x), py = std::floor(y);
        cairo_surface_t* mask = roundedMasks().mask(
            { x - px, y - py, w, h, m.xx * radius, m.yy * radius }, [&](cairo_t* cr) {
                // The same transform moved by whole pixels, so that device pixel (px, py) becomes
                // the mask's (0, 0).
                cairo_matrix_t shifted = m;
                shifted.x0 -= px;
                shifted.y0 -= py;
                cairo_set_matrix(cr, &shifted);
                GraphicsContext(cr).roundedRectPath(r, radius);
            });
        // The mask lies on device pixels: map user space to it through the current transform.
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
        // With the numbers above, user x 6.125 maps to 2 * 6.125 - 12 = 0.25, where the mask's
        // shape starts.
        cairo_matrix_t toMask;
        cairo_matrix_init(&toMask, m.xx, 0, 0, m.yy, m.x0 - px, m.y0 - py);
        cairo_pattern_set_matrix(pattern, &toMask);
        // cairo_fill() would clear the current path but cairo_mask() does not, so a leftover path
        // is dropped here and both branches leave the context alike.
        cairo_new_path(cr_);
        cairo_mask(cr_, pattern);
        cairo_pattern_destroy(pattern);
        // Gives back the reference from mask(); the cache keeps its own.
        cairo_surface_destroy(mask);
        return;
    }
    roundedRectPath(r, radius);
    cairo_fill(cr_);
}

void GraphicsContext::strokeRoundedRect(
    const Rect& r, double radius, double lineWidth, const Color& c)
{
    if (c.isClear() || lineWidth <= 0)
        return;
    setColor(cr_, c);
    // cairo centres the pen on the path, so half of the line width falls outside r.
    cairo_set_line_width(cr_, lineWidth);
    roundedRectPath(r, radius);
    cairo_stroke(cr_);
}

void GraphicsContext::fillEllipse(const Rect& r, const Color& c)
{
    // A zero width or height would scale by 0, which cairo treats as an invalid matrix: the
    // context goes into an error state and ignores further drawing.
    if (c.isClear() || r.isEmpty())
        return;
    setColor(cr_, c);
    cairo_save(cr_);
    cairo_translate(cr_, r.midX(), r.midY());
    cairo_scale(cr_, r.width() / 2, r.height() / 2);
    // Text drawing leaves a current point; an arc would join it with a line.
    cairo_new_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    // The path is not part of the saved state, so the ellipse is still there to fill.
    cairo_restore(cr_);
    cairo_fill(cr_);
}

void GraphicsContext::strokeEllipse(const Rect& r, double lineWidth, const Color& c)
{
    if (c.isClear() || r.isEmpty())
        return;
    setColor(cr_, c);
    cairo_save(cr_);
    cairo_translate(cr_, r.midX(), r.midY());
    cairo_scale(cr_, r.width() / 2, r.height() / 2);
    // Text drawing leaves a current point; an arc would join it with a line.
    cairo_new_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    // Restored before the stroke because the pen follows the current transform: under the scale
    // the line would be as distorted as the unit circle.
    cairo_restore(cr_);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void GraphicsContext::strokeLine(Point a, Point b, double lineWidth, const Color& c)
{
    setColor(cr_, c);
    cairo_set_line_width(cr_, lineWidth);
    cairo_move_to(cr_, a.x, a.y);
    cairo_line_to(cr_, b.x, b.y);
    cairo_stroke(cr_);
}

void GraphicsContext::strokePath(
    const BezierPath& path, double lineWidth, const Color& c, LineJoin join)
{
    if (path.isEmpty() || c.isClear())
        return;
    setColor(cr_, c);
    cairo_set_line_width(cr_, lineWidth);
    // Set for this stroke alone and put back to miter, cairo's default, at the end, since the
    // other strokes here do not choose a join.
    cairo_set_line_join(cr_,
        join == LineJoin::Round       ? CAIRO_LINE_JOIN_ROUND
            : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                      : CAIRO_LINE_JOIN_MITER);
    cairo_new_path(cr_);
    for (const auto& e : path.elements()) {
        const auto& p = e.points;
        switch (e.op) {
        case BezierPath::Op::Move:
            cairo_move_to(cr_, p[0].x, p[0].y);
            break;
        case BezierPath::Op::Line:
            cairo_line_to(cr_, p[0].x, p[0].y);
            break;
        case BezierPath::Op::Curve:
            // A curve holds its two control points first and its end point last.
            cairo_curve_to(cr_, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        }
    }
    cairo_stroke(cr_);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
}

void GraphicsContext::fillPolygon(const std::vector<Point>& points, const Color& c)
{
    // Fewer than three points enclose no area, and the test also keeps points[0] off an empty
    // list.
    if (points.size() < 3)
        return;
    setColor(cr_, c);
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_close_path(cr_);
    cairo_fill(cr_);
}

void GraphicsContext::strokeArc(Point center, double radius, double startAngle, double endAngle,
    double lineWidth, const Color& c)
{
    setColor(cr_, c);
    cairo_set_line_width(cr_, lineWidth);
    // Round caps are for arcs only; the last line goes back to butt, cairo's default, so that
    // strokeLine() keeps its flat ends.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_new_sub_path(cr_);
    // Runs clockwise on screen. cairo adds full turns to an end angle below the start: from 3π/2
    // to 0 draws a quarter circle.
    cairo_arc(cr_, center.x, center.y, radius, startAngle, endAngle);
    cairo_stroke(cr_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
}

void GraphicsContext::clear()
{
    cairo_save(cr_);
    // Makes the pixels inside the current clip transparent instead of painting over them. The
    // restore matters beyond this call: fillRoundedRect() uses its masks just with the OVER
    // operator.
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void GraphicsContext::drawImage(const Image& image, const Rect& r, double alpha)
{
    if (image.pixelWidth() == 0 || image.pixelHeight() == 0 || r.isEmpty())
        return;
    // Wraps the image's own pixels without copying, so the surface must be gone before the image
    // is. It serves as a source and is not written to, which is what allows the const_cast.
    cairo_surface_t* s
        = cairo_image_surface_create_for_data(const_cast<unsigned char*>(image.pixels()),
            CAIRO_FORMAT_ARGB32, image.pixelWidth(), image.pixelHeight(), image.stride());
    double pw = image.pixelWidth(), ph = image.pixelHeight();
    cairo_save(cr_);
    cairo_translate(cr_, r.x(), r.y());
    // Map the unit square of the drawn (oriented) image onto r, then the stored bitmap onto it.
    cairo_scale(cr_, r.width(), r.height());
    // Unit-square matrices from the stored bitmap to the upright picture.
    cairo_matrix_t m;
    // With x' = xx x + xy y + x0 and y' = yx x + yy y + y0, Right takes the stored top left (0, 0)
    // to (1, 0) and the top right (1, 0) to (1, 1): a quarter turn clockwise.
    switch (image.orientation()) {
    case ImageOrientation::Up:
        cairo_matrix_init(&m, 1, 0, 0, 1, 0, 0);
        break;
    case ImageOrientation::Down:
        cairo_matrix_init(&m, -1, 0, 0, -1, 1, 1);
        break;
    case ImageOrientation::Left:
        cairo_matrix_init(&m, 0, -1, 1, 0, 0, 1);
        break;
    case ImageOrientation::Right:
        cairo_matrix_init(&m, 0, 1, -1, 0, 1, 0);
        break;
    case ImageOrientation::UpMirrored:
        cairo_matrix_init(&m, -1, 0, 0, 1, 1, 0);
        break;
    case ImageOrientation::DownMirrored:
        cairo_matrix_init(&m, 1, 0, 0, -1, 0, 1);
        break;
    case ImageOrientation::LeftMirrored:
        cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0);
        break;
    case ImageOrientation::RightMirrored:
        cairo_matrix_init(&m, 0, -1, -1, 0, 1, 1);
        break;
    }
    cairo_transform(cr_, &m);
    cairo_scale(cr_, 1 / pw, 1 / ph);
    cairo_set_source_surface(cr_, s, 0, 0);
    // When scaling, the filter reads past the border; repeating the edge pixels keeps the border
    // from fading into transparency. The padding has no end, so the clip below has to bound the
    // paint.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr_, 0, 0, pw, ph);
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
    cairo_surface_destroy(s);
}

std::optional<Size> GraphicsContext::alignedPixelSize(const Rect& r) const
{
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // Rotation, shear and flips leave no upright pixel box to measure.
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0)
        return std::nullopt;
    const double x0 = m.xx * r.x() + m.x0, x1 = m.xx * r.maxX() + m.x0;
    const double y0 = m.yy * r.y() + m.y0, y1 = m.yy * r.maxY() + m.y0;
    constexpr double kTolerance = 1e-6;
    for (double v : { x0, x1, y0, y1 }) {
        // All four edges must lie on pixel boundaries, give or take rounding error: at scale 2, x
        // 0.5 and width 10 span device 1 to 21, while x 0.25 starts at 0.5 and is refused.
        if (std::abs(v - std::round(v)) > kTolerance)
            return std::nullopt;
    }
    if (std::round(x1 - x0) < 1 || std::round(y1 - y0) < 1)
        return std::nullopt;
    return Size { std::round(x1 - x0), std::round(y1 - y0) };
}

std::optional<Size> GraphicsContext::wholePixelSize(const Rect& r) const
{
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0)
        return std::nullopt;
    // Looks at the extent alone, unlike alignedPixelSize(): at scale 1, x 0.5 with width 10 passes
    // here and is refused there.
    const double w = m.xx * r.width(), h = m.yy * r.height();
    constexpr double kTolerance = 1e-6;
    if (std::abs(w - std::round(w)) > kTolerance || std::abs(h - std::round(h)) > kTolerance
        || std::round(w) < 1 || std::round(h) < 1)
        return std::nullopt;
    return Size { std::round(w), std::round(h) };
}

bool GraphicsContext::drawImageOnPixels(const Image& image, const Rect& r, double alpha)
{
    const auto pixels = wholePixelSize(r);
    // Requires one bitmap pixel per device pixel in an upright image. On false nothing has been
    // drawn, so the caller can still use drawImage().
    if (!pixels || image.orientation() != ImageOrientation::Up
        || pixels->width != image.pixelWidth() || pixels->height != image.pixelHeight())
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // The position may lie between pixels and is rounded, moving the image by up to half a pixel:
    // at scale 2, x 3.2 is 6.4 and lands on 6.
    const double x = std::round(m.xx * r.x() + m.x0), y = std::round(m.yy * r.y() + m.y0);
    cairo_surface_t* s
        = cairo_image_surface_create_for_data(const_cast<unsigned char*>(image.pixels()),
            CAIRO_FORMAT_ARGB32, image.pixelWidth(), image.pixelHeight(), image.stride());
    cairo_save(cr_);
    // Device pixels: the source lands at a whole offset, which cairo copies without a filter.
    cairo_identity_matrix(cr_);
    cairo_set_source_surface(cr_, s, x, y);
    cairo_rectangle(cr_, x, y, image.pixelWidth(), image.pixelHeight());
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
    cairo_surface_destroy(s);
    return true;
}

void GraphicsContext::drawText(const std::string& text, const Rect& r, const Font& font,
    const Color& color, TextAlignment alignment, const TextLayoutOptions& options)
{
    internal::TextDrawRequest req;
    // The request borrows the caller's string by pointer and lives just for this call.
    req.text = &text;
    req.font = font, req.color = color, req.rect = r, req.alignment = alignment;
    req.options = options;
    internal::drawText(cr_, req);
}

void GraphicsContext::drawText(const AttributedString& text, const Rect& r, const Font& defaultFont,
    const Color& defaultColor, TextAlignment alignment, const TextLayoutOptions& options)
{
    internal::TextDrawRequest req;
    req.attributed = &text;
    req.font = defaultFont, req.color = defaultColor, req.rect = r, req.alignment = alignment;
    req.options = options;
    internal::drawText(cr_, req);
}

ImageContext::ImageContext(Size size, double scale, bool opaque)
{
    // Partial pixels round up, 100.2 to 101, but the small allowance keeps rounding error from
    // adding a row: 300.0000000001 stays 300. At least one pixel remains for an empty size.
    int w = std::max(1, static_cast<int>(std::ceil(size.width * scale - 1e-9)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * scale - 1e-9)));
    image_ = std::make_shared<Image>(w, h, scale);
    // cairo draws straight into image_'s memory, so image_ has to outlive the surface.
    surface_ = cairo_image_surface_create_for_data(
        image_->pixels(), CAIRO_FORMAT_ARGB32, w, h, image_->stride());
    cr_ = cairo_create(surface_);
    // From here on drawing is in points.
    cairo_scale(cr_, scale, scale);
    context_ = std::make_unique<GraphicsContext>(cr_);
    if (opaque)
        context_->fillRect({ 0, 0, size.width, size.height }, Color::black());
}

ImageContext::~ImageContext()
{
    // The wrapper's reference goes first, then the context, then the surface. image_ is a member
    // and is released after this body, when nothing draws into its pixels any more.
    context_.reset();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

const Image& ImageContext::bitmap() const
{
    // Drawing may still be pending inside cairo; the flush brings the pixels up to date. The
    // returned image is the live one and changes with later drawing.
    cairo_surface_flush(surface_);
    return *image_;
}

std::shared_ptr<Image> ImageContext::makeImage() const
{
    cairo_surface_flush(surface_);
    auto copy
        = std::make_shared<Image>(image_->pixelWidth(), image_->pixelHeight(), image_->scale());
    // Copies the whole block, padding included, which relies on both images having the same
    // stride. The result is a snapshot that later drawing does not touch.
    std::copy(image_->pixels(), image_->pixels() + image_->stride() * image_->pixelHeight(),
        copy->pixels());
    return copy;
}

}  // namespace ui
