// Packing of the values animate() moves into six doubles, so one interpolation serves them all.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <array>

namespace ui::internal {

using Packed = std::array<double, 6>;

// The unused slots are zero, so interpolating between two packed points keeps them zero;
// unpackPoint() ignores them.
inline Packed pack(Point p)
{
    return { p.x, p.y, 0, 0, 0, 0 };
}
inline Packed pack(const Rect& r)
{
    return { r.x(), r.y(), r.width(), r.height(), 0, 0 };
}
// The one type here that needs all six slots.
inline Packed pack(const AffineTransform& t)
{
    return { t.a, t.b, t.c, t.d, t.tx, t.ty };
}
inline Packed pack(double alpha)
{
    return { alpha, 0, 0, 0, 0, 0 };
}
inline Packed pack(const Color& c)
{
    return { c.red, c.green, c.blue, c.alpha, 0, 0 };
}

// A Packed doesn't record its type, so callers must unpack with the counterpart of the pack()
// used: unpackRect() on a packed colour would return red and green as the origin.
inline Point unpackPoint(const Packed& v)
{
    return { v[0], v[1] };
}
inline Rect unpackRect(const Packed& v)
{
    return { v[0], v[1], v[2], v[3] };
}
inline AffineTransform unpackTransform(const Packed& v)
{
    return { v[0], v[1], v[2], v[3], v[4], v[5] };
}
inline Color unpackColor(const Packed& v)
{
    return { v[0], v[1], v[2], v[3] };
}

}  // namespace ui::internal
