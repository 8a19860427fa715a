// Tree drawing. Views outside the visible clip are skipped; a view below full alpha is drawn
// into a group and composited once so overlapping subviews do not show through each other. The
// group covers what the view and its subviews cover, not the whole clip: a translucent control
// in a full-screen tree would otherwise composite a screen-sized layer every frame.
#include "platform/ui/Renderer.h"

#include "platform/foundation/Clock.h"

#include <cairo.h>

#include <optional>

namespace ui {
namespace {

// The area a view and the subviews it shows cover, in its bounds' coordinates; nullopt when a
// transformed subview makes it more than a union of rectangles.
std::optional<Rect> coveredRect(const View& v, double now)
{
    Rect covered = v.bounds();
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
        const Rect& b = sub->bounds();
        const Point c = sub->center();
        covered = covered.unionWith(
            inner->offsetBy(c.x - b.width() / 2 - b.x(), c.y - b.height() / 2 - b.y()));
    }
    return covered;
}

void drawTree(View& v, GraphicsContext& g, double now, bool isRoot)
{
    if (v.isHidden())
        return;
    double alpha = v.presentationAlpha(now);
    if (alpha <= 0.001)
        return;
    const Rect& b = v.bounds();
    g.save();
    if (!isRoot) {
        Point c = v.center();
        g.translate(c.x, c.y);
        AffineTransform t = v.presentationTransform(now);
        if (!t.isIdentity())
            g.concat(t);
        g.translate(-b.width() / 2, -b.height() / 2);
    }
    g.translate(-b.x(), -b.y());

    // Skip what the current clip cannot show.
    double x1, y1, x2, y2;
    cairo_clip_extents(g.native(), &x1, &y1, &x2, &y2);
    bool visible = Rect(x1, y1, x2 - x1, y2 - y1).intersects(b) || !v.clipsToBounds();
    if (!visible) {
        g.restore();
        return;
    }
    bool group = alpha < 0.999;
    if (group) {
        if (auto covered = coveredRect(v, now))
            g.clipToRect(*covered);
        g.beginGroup();
    }
    double radius = v.cornerRadius();
    if (!v.backgroundColor().isClear()) {
        if (radius > 0)
            g.fillRoundedRect(b, radius, v.backgroundColor());
        else
            g.fillRect(b, v.backgroundColor());
    }
    g.save();
    if (v.clipsToBounds()) {
        if (radius > 0)
            g.clipToRoundedRect(b, radius);
        else
            g.clipToRect(b);
    }
    g.save();
    v.drawRect(g, b);
    g.restore();
    for (auto& sub : v.subviews())
        drawTree(*sub, g, now, false);
    g.restore();
    if (v.borderWidth() > 0) {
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
    drawTree(root, context, now, true);
}

std::shared_ptr<Image> Renderer::renderImage(View& root, double scale)
{
    root.layoutIfNeeded();
    ImageContext ctx(root.bounds().size, scale);
    render(root, ctx.context());
    return ctx.makeImage();
}

bool Renderer::renderPNG(View& root, const std::filesystem::path& path, double scale)
{
    auto img = renderImage(root, scale);
    return img && img->writePNG(path);
}

}  // namespace ui
