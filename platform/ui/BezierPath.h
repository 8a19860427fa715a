// A path of straight and cubic segments in points, built once and stroked by GraphicsContext.
// A value type: copying copies the segments.
#pragma once

#include "platform/ui/Geometry.h"

#include <array>
#include <vector>

namespace ui {

enum class LineJoin { Miter, Round, Bevel };

class BezierPath {
public:
    enum class Op { Move, Line, Curve };
    struct Element {
        Op op = Op::Move;
        // Move and Line use points[0]; Curve uses two control points and then the end.
        std::array<Point, 3> points {};
    };

    void moveTo(Point p) { elements_.push_back({ Op::Move, { p, {}, {} } }); }
    void lineTo(Point p) { elements_.push_back({ Op::Line, { p, {}, {} } }); }
    void curveTo(Point control1, Point control2, Point end)
    {
        elements_.push_back({ Op::Curve, { control1, control2, end } });
    }
    void removeAll() { elements_.clear(); }

    [[nodiscard]] const std::vector<Element>& elements() const { return elements_; }
    [[nodiscard]] bool isEmpty() const { return elements_.empty(); }

private:
    std::vector<Element> elements_;
};

}  // namespace ui
