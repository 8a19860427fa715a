// Points, sizes, rectangles, insets and affine transforms in points (double precision).
#pragma once

#include <cmath>

namespace ui {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
    // A negative side counts as empty too, which is how an inset larger than its rectangle shows
    // up.
    [[nodiscard]] bool isEmpty() const { return width <= 0 || height <= 0; }
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h)
        : origin { x, y }
        , size { w, h }
    {
    }
    Rect(Point o, Size s)
        : origin(o)
        , size(s)
    {
    }
    // Compares the raw fields: {10, 0, -4, 1} and {6, 0, 4, 1} cover the same area but are not
    // equal.
    friend bool operator==(const Rect&, const Rect&) = default;

    [[nodiscard]] double x() const { return origin.x; }
    [[nodiscard]] double y() const { return origin.y; }
    [[nodiscard]] double width() const { return size.width; }
    [[nodiscard]] double height() const { return size.height; }
    // The min and max edges allow for negative sizes: x 10 with width -4 gives minX 6 and maxX 10,
    // while x() and width() still return 10 and -4.
    [[nodiscard]] double minX() const { return std::fmin(origin.x, origin.x + size.width); }
    [[nodiscard]] double minY() const { return std::fmin(origin.y, origin.y + size.height); }
    [[nodiscard]] double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    [[nodiscard]] double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    [[nodiscard]] double midX() const { return origin.x + size.width / 2; }
    [[nodiscard]] double midY() const { return origin.y + size.height / 2; }
    [[nodiscard]] Point center() const { return { midX(), midY() }; }
    [[nodiscard]] bool isEmpty() const { return size.isEmpty(); }

    // Half-open: the right and bottom edges are outside.
    [[nodiscard]] bool contains(Point p) const
    {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    [[nodiscard]] bool intersects(const Rect& r) const
    {
        // Strict comparisons, so rectangles that share just an edge do not intersect.
        return minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() && r.minY() < maxY();
    }
    [[nodiscard]] Rect intersection(const Rect& r) const;
    [[nodiscard]] Rect unionWith(const Rect& r) const;
    [[nodiscard]] Rect inset(const EdgeInsets& i) const
    {
        // Nothing is clamped: a width of 10 with 6 taken from both sides becomes -2, which
        // isEmpty() reports.
        return { origin.x + i.left, origin.y + i.top, size.width - i.left - i.right,
            size.height - i.top - i.bottom };
    }
    [[nodiscard]] Rect insetBy(double dx, double dy) const
    {
        // Both sides move, hence twice the amount; negative values grow the rectangle around the
        // same centre.
        return { origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy };
    }
    [[nodiscard]] Rect offsetBy(double dx, double dy) const
    {
        return { origin.x + dx, origin.y + dy, size.width, size.height };
    }
};

// Row-vector affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    // (a, b) is the image of the unit x vector and (c, d) that of the unit y vector. The order
    // matches the arguments of cairo_matrix_init().
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;

    [[nodiscard]] static AffineTransform identity() { return {}; }
    [[nodiscard]] static AffineTransform translation(double x, double y)
    {
        return { 1, 0, 0, 1, x, y };
    }
    [[nodiscard]] static AffineTransform scale(double sx, double sy)
    {
        return { sx, 0, 0, sy, 0, 0 };
    }
    [[nodiscard]] static AffineTransform rotation(double radians)
    {
        double s = std::sin(radians), co = std::cos(radians);
        // With y growing downwards a positive angle turns clockwise on screen: a quarter turn
        // takes (1, 0) to (0, 1).
        return { co, s, -s, co, 0, 0 };
    }
    // An exact comparison: a full turn built with rotation() misses identity by rounding error.
    [[nodiscard]] bool isIdentity() const { return *this == AffineTransform {}; }
    // `this` applied first, then `t`.
    [[nodiscard]] AffineTransform concat(const AffineTransform& t) const
    {
        // Order matters: scale(2, 2).concat(translation(10, 0)) takes x = 1 to 12, the reverse
        // order takes it to 22.
        return { a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c, c * t.b + d * t.d,
            tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty };
    }
    [[nodiscard]] AffineTransform inverted() const;
    [[nodiscard]] Point apply(Point p) const
    {
        return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty };
    }
    [[nodiscard]] Rect apply(const Rect& r) const;
};

}  // namespace ui
