/*
 * Works on rectangles by their outer edges and on affine transforms by their six coefficients,
 * returning new values and leaving the operands as they are.
 */
#include "platform/ui/Geometry.h"

#include <algorithm>

namespace ui {

Rect Rect::intersection(const Rect& r) const
{
    double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
    // Touching edges are no overlap, and the result loses its position: {0, 0, 10, 10} and {10, 0,
    // 5, 5} give x0 = x1 = 10, so {0, 0, 0, 0}.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

Rect Rect::unionWith(const Rect& r) const
{
    // Skipping an empty side keeps its origin from stretching the union.
    if (isEmpty())
        return r;
    if (r.isEmpty())
        return *this;
    double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
    double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
    return { x0, y0, x1 - x0, y1 - y0 };
}

AffineTransform AffineTransform::inverted() const
{
    double det = a * d - b * c;
    if (det == 0)
        return *this;  // singular transforms stay as they are, like the platform's
    return { d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det,
        (b * tx - a * ty) / det };
}

Rect AffineTransform::apply(const Rect& r) const
{
    // Rotation can make any corner the extreme one, so all four are mapped.
    Point p[4] = { apply(Point { r.minX(), r.minY() }), apply(Point { r.maxX(), r.minY() }),
        apply(Point { r.minX(), r.maxY() }), apply(Point { r.maxX(), r.maxY() }) };
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point& q : p) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

}  // namespace ui
