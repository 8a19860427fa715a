// Drawing onto a cairo surface in points. Views draw through this in drawRect; ImageContext
// gives one backed by a new bitmap at scale 1 or 2.
#pragma once

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _cairo;
struct _cairo_surface;

namespace ui {

class GraphicsContext {
public:
    // Wraps (and references) a cairo context; the caller keeps its own reference.
    explicit GraphicsContext(_cairo* cr);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    [[nodiscard]] _cairo* native() const { return cr_; }

    // State ----
    void save();
    void restore();
    void translate(double x, double y);
    void scale(double sx, double sy);
    void concat(const AffineTransform& t);
    void clipToRect(const Rect& r);
    void clipToRoundedRect(const Rect& r, double radius);
    // Starts an offscreen group; endGroup() composites it at `alpha`.
    void beginGroup();
    void endGroup(double alpha);

    // Shapes ----
    void fillRect(const Rect& r, const Color& c);
    void fillRoundedRect(const Rect& r, double radius, const Color& c);
    void strokeRoundedRect(const Rect& r, double radius, double lineWidth, const Color& c);
    void fillEllipse(const Rect& r, const Color& c);
    void strokeEllipse(const Rect& r, double lineWidth, const Color& c);
    void strokeLine(Point a, Point b, double lineWidth, const Color& c);
    void fillPolygon(const std::vector<Point>& points, const Color& c);
    void strokeArc(Point center, double radius, double startAngle, double endAngle,
        double lineWidth, const Color& c);
    // Strokes `path` (one stroke, so its segments meet with `join`).
    void strokePath(
        const BezierPath& path, double lineWidth, const Color& c, LineJoin join = LineJoin::Miter);
    // Clears to transparent.
    void clear();

    // Images and text ----
    void drawImage(const Image& image, const Rect& r, double alpha = 1.0);
    // The pixels `r` covers when the current transform is an unturned scale that puts its
    // corners on pixel corners, in whole pixels; nullopt otherwise. A picture scaled once to
    // that size then draws as a plain copy.
    [[nodiscard]] std::optional<Size> alignedPixelSize(const Rect& r) const;
    // The same for a rectangle whose size is whole pixels wherever its corners fall (a view in
    // motion between pixels); nullopt when the transform turns or the size is not whole pixels.
    [[nodiscard]] std::optional<Size> wholePixelSize(const Rect& r) const;
    // Draws an upright `image` whose pixels are as many as `r` covers (wholePixelSize) on the
    // whole pixels nearest to `r`: a plain copy, at most half a pixel from where drawImage would
    // resample it. False (nothing drawn) when the sizes differ.
    bool drawImageOnPixels(const Image& image, const Rect& r, double alpha = 1.0);
    // Text laid out from r.origin, wrapped at r.width, cut at r.height.
    void drawText(const std::string& text, const Rect& r, const Font& font, const Color& color,
        TextAlignment alignment = TextAlignment::Left, const TextLayoutOptions& options = {});
    void drawText(const AttributedString& text, const Rect& r, const Font& defaultFont,
        const Color& defaultColor, TextAlignment alignment = TextAlignment::Left,
        const TextLayoutOptions& options = {});

private:
    void roundedRectPath(const Rect& r, double radius);
    _cairo* cr_;
};

// Rounded rectangles filled from a kept coverage mask, for tests and benchmarks.
struct RoundedMaskStats {
    std::size_t hits = 0;
    std::size_t misses = 0;
};
[[nodiscard]] RoundedMaskStats roundedMaskStats();
void clearRoundedMasks();

// A bitmap to draw into: size in points, `scale` pixels per point.
class ImageContext {
public:
    ImageContext(Size size, double scale = 1.0, bool opaque = false);
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    [[nodiscard]] GraphicsContext& context() { return *context_; }
    // A copy of what has been drawn so far, with the context's scale.
    [[nodiscard]] std::shared_ptr<Image> makeImage() const;
    // The bitmap drawn into, with what has been drawn so far; valid while this context lives.
    [[nodiscard]] const Image& bitmap() const;

private:
    std::shared_ptr<Image> image_;
    _cairo_surface* surface_;
    _cairo* cr_;
    std::unique_ptr<GraphicsContext> context_;
};

}  // namespace ui
