// The wave's arithmetic. Integer where the wave has always been integer (the crest height A,
// the scaled level), so the crests come out to the same whole points on every screen.
#include "app/UI/chat/JTVoiceWaveViewShape.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

struct SharedState {
    std::mutex mutex;
    JTVoiceWaveShared::Ring ring { 80, 0, 0, 0, 0, 0, 0, 0, 0 };
    int sign = 1;
};

SharedState& shared()
{
    static SharedState state;
    return state;
}

}  // namespace

// The indexes belong to the calling view and move together, so a view's start of 0 and 5 keeps a
// window of six: 3 and 8 become 4 and 0. The new level lands at the window's end, where the crest
// factor is 0, and gains height as later adds bring it nearer the head.
void JTVoiceWaveShared::add(int& head, int& tail, std::int64_t level)
{
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    tail = (tail + 1) % kRingSize;
    head = (head + 1) % kRingSize;
    s.ring[std::size_t(tail)] = level;
}

std::array<std::int64_t, 6> JTVoiceWaveShared::nextCrests(int head, double height)
{
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    std::array<std::int64_t, 6> crests {};
    // With the six flips below this makes seven, an odd number, so neighbouring crests point
    // opposite ways and each draw starts with the opposite sign to the last.
    s.sign = -s.sign;
    int index = head;
    for (int k = 0; k < 6; ++k) {
        s.sign = -s.sign;
        crests[std::size_t(k)]
            = JTVoiceWaveShape::crest(s.ring[std::size_t(index)], k, s.sign, height);
        index = (index + 1) % kRingSize;
    }
    return crests;
}

JTVoiceWaveShared::Ring JTVoiceWaveShared::ring()
{
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    return s.ring;
}

int JTVoiceWaveShared::sign()
{
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    return s.sign;
}

void JTVoiceWaveShared::reset()
{
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    s.ring = { 80, 0, 0, 0, 0, 0, 0, 0, 0 };
    s.sign = 1;
}

namespace JTVoiceWaveShape {

ui::Color lineColor(double alpha)
{
    return ui::Color::rgb(55, 180, 252, alpha);
}

std::int64_t crest(std::int64_t level, int k, int sign, double height)
{
    auto a = static_cast<std::int64_t>(height * 3);
    // Meters give -160 to 0; a wilder level is capped so the product below stays in range.
    constexpr std::int64_t kCap = std::int64_t(1) << 40;
    // The range is tested before llabs, because the smallest int64 has no positive counterpart.
    std::int64_t magnitude = level <= -kCap || level >= kCap ? kCap : std::llabs(level);
    // The division is done in integers before the conversion: height 40 gives a = 120, and level
    // -20 gives 120 * 60 / 80 = 90. At k = 2 with sign 1 the crest is 45.
    auto scaled = double(a * (80 - magnitude) / 80);
    return static_cast<std::int64_t>(sign * scaled * kCrestFactors[std::size_t(k)]);
}

ui::BezierPath linePath(
    const std::array<std::int64_t, 6>& crests, double width, double height, double percent)
{
    ui::BezierPath path;
    const double baseline = std::floor(height * 0.5);
    const auto& seg = kSegmentWidths;
    double x = 0;
    // Each hump takes two segments and two crests. At width 200 the humps end at 50, 170 and 200,
    // as the segment widths add up to 1; the control points sit over the middle of their segments.
    for (std::size_t i = 0; i < 6; i += 2) {
        path.moveTo({ x, baseline });
        path.curveTo({ x + width * seg[i] * 0.5, baseline + double(crests[i]) * percent },
            { x + width * (seg[i] + seg[i + 1] * 0.5), baseline + double(crests[i + 1]) * percent },
            { x + width * (seg[i] + seg[i + 1]), baseline });
        x += width * (seg[i] + seg[i + 1]);
    }
    return path;
}

}  // namespace JTVoiceWaveShape
