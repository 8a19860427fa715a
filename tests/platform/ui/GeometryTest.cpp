/*
 * Checks rectangle and affine transform arithmetic on plain values, with no window or fixture.
 */
#include "platform/ui/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ui {
namespace {

TEST(GeometryTest, RectContainsIsHalfOpen)
{
    // The rectangle covers x from 10 up to 40 and y from 20 up to 60, with the far edges left out.
    Rect r { 10, 20, 30, 40 };
    struct Case {
        Point p;
        bool inside;
    };
    for (auto c :
        { Case { { 10, 20 }, true }, Case { { 39.999, 59.999 }, true }, Case { { 40, 30 }, false },
            Case { { 20, 60 }, false }, Case { { 9.99, 30 }, false } }) {
        SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(r.contains(c.p), c.inside);
    }
}

TEST(GeometryTest, IntersectionAndUnion)
{
    Rect a { 0, 0, 10, 10 }, b { 5, 5, 10, 10 }, far { 20, 20, 1, 1 };
    EXPECT_EQ(a.intersection(b), (Rect { 5, 5, 5, 5 }));
    EXPECT_TRUE(a.intersection(far).isEmpty());
    EXPECT_EQ(a.unionWith(b), (Rect { 0, 0, 15, 15 }));
    // An empty rectangle must not pull the union to the origin: counted as a point at 0,0 it would
    // give 0,0,15,15.
    EXPECT_EQ(Rect().unionWith(b), b);
}

TEST(GeometryTest, TransformInverseUndoesTransform)
{
    AffineTransform t = AffineTransform::rotation(0.7)
                            .concat(AffineTransform::scale(2, 3))
                            .concat(AffineTransform::translation(5, -4));
    Point p { 3, 9 };
    Point back = t.inverted().apply(t.apply(p));
    EXPECT_NEAR(back.x, 3, 1e-9);
    EXPECT_NEAR(back.y, 9, 1e-9);
}

TEST(GeometryTest, TransformedRectIsTheBoundingBox)
{
    // A quarter turn sends (x, y) to (-y, x), so the corner (10, 20) lands on (-20, 10) and the
    // sides swap.
    Rect r = AffineTransform::rotation(M_PI / 2).apply(Rect { 0, 0, 10, 20 });
    EXPECT_NEAR(r.x(), -20, 1e-9);
    EXPECT_NEAR(r.width(), 20, 1e-9);
    EXPECT_NEAR(r.height(), 10, 1e-9);
}

}  // namespace
}  // namespace ui
