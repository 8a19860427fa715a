// The voice wave's numbers without a view: the ring of the last 9 levels and the sign that
// every wave view of the process shares, the six crests worked out from them, and the three
// stroked curves. A level is in decibels (0 loudest, -80 silent). Thread-safe: the shared state
// sits behind one lock, so a draw and an add never see each other half done.
#pragma once

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"

#include <array>
#include <cstdint>

// The ring and the sign are shared by every wave: two waves on screen at once would mix their
// levels, which is acceptable because only one is ever shown.
class JTVoiceWaveShared {
public:
    static constexpr int kRingSize = 9;
    using Ring = std::array<std::int64_t, kRingSize>;

    // Stores `level` at `tail` after moving `head` and `tail` one step on (both mod 9).
    static void add(int& head, int& tail, std::int64_t level);
    // Negates the shared sign once for the wave and once per crest, as one draw does, and
    // answers the six crests from `head` on for a wave `height` points high.
    [[nodiscard]] static std::array<std::int64_t, 6> nextCrests(int head, double height);

    // A copy of the ring and the sign (tests).
    [[nodiscard]] static Ring ring();
    [[nodiscard]] static int sign();
    // Back to 80, 0, 0 ... and sign 1 (tests).
    static void reset();
};

// One stroked line of the wave: its share of the crests, width and alpha.
struct JTVoiceWaveLine {
    double percent;
    double lineWidth;
    double alpha;
};

namespace JTVoiceWaveShape {

inline constexpr std::array<double, 6> kCrestFactors { 0.1, 0.4, 0.5, 0.3, 0.2, 0.0 };
inline constexpr std::array<double, 6> kSegmentWidths { 0.05, 0.2, 0.35, 0.25, 0.1, 0.05 };
inline constexpr std::array<JTVoiceWaveLine, 3> kLines { { { 1.0, 1.5, 1.0 }, { 0.75, 1.0, 0.5 },
    { 0.5, 1.0, 0.3 } } };
[[nodiscard]] ui::Color lineColor(double alpha);

// The crest for `level` at position `k` from the head, with the sign in force: the integer
// part of sign × (A × (80 − |level|) / 80) × factor[k], A being the integer part of 3 × height.
// Levels are not clamped: below -80 the crest turns over.
[[nodiscard]] std::int64_t crest(std::int64_t level, int k, int sign, double height);
// The three humps of one line across `width`, around the baseline at half of `height`.
[[nodiscard]] ui::BezierPath linePath(
    const std::array<std::int64_t, 6>& crests, double width, double height, double percent);

}  // namespace JTVoiceWaveShape
