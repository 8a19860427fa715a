// The two layout rules of hand-laid screens. Both read the main screen afresh on every call.
// layoutScaleFactor: 1.104 on a screen exactly 736 points high, 0.85333335 on one exactly 568
// high, else 1 — single precision, so design constants scale as float products.
// layoutWidthFactor: the screen width / 320 in double precision.
#pragma once

namespace layout {

[[nodiscard]] float layoutScaleFactor();
[[nodiscard]] float layoutScaleFactorInverse();
[[nodiscard]] double layoutWidthFactor();

// A design constant d on this screen: d × factor formed in single precision, then widened.
[[nodiscard]] inline double scaled(float designLength)
{
    return static_cast<double>(designLength * layoutScaleFactor());
}
// A design length d by the width rule: (width / 320) × d.
[[nodiscard]] inline double widthScaled(double designLength)
{
    return layoutWidthFactor() * designLength;
}

}  // namespace layout
