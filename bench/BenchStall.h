// What the stall benchmarks share: each user action timed as the longest main-thread stall a
// foundation::StallMeter sees (every main loop task and each direct call), the frame after it
// (its layout counted as main-thread work, its drawing timed apart: the platform's, and it costs
// what the screen shows), and the worst of an action's iterations reported beside its size.
#pragma once

#include "platform/foundation/StallMeter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace bench {

// Lays `window` out (measured by `meter` when given) and draws it at scale 2; the drawing's
// seconds.
inline double drawFrame(ui::Window& window, foundation::StallMeter* meter)
{
    static ui::ImageContext image({ 375, 667 }, 2.0, true);
    auto layout = [&] { window.layoutIfNeeded(); };
    meter ? meter->measure(layout) : layout();
    const double start = foundation::StallMeter::now();
    ui::Renderer::render(window, image.context());
    benchmark::ClobberMemory();
    return foundation::StallMeter::now() - start;
}

// The worst stall and drawing over an action's iterations; each iteration's time is its
// longest stall.
struct StallWorst {
    double stall = 0, draw = 0;

    void add(benchmark::State& state, const foundation::StallMeter& meter, double drawn)
    {
        state.SetIterationTime(meter.longest());
        stall = std::max(stall, meter.longest());
        draw = std::max(draw, drawn);
    }
    // `what` names the data's size, `size` (conversations, tasks, members).
    void report(benchmark::State& state, const char* what, double size) const
    {
        state.counters[what] = size;
        state.counters["worst_stall_ms"] = stall * 1000;
        state.counters["draw_ms"] = draw * 1000;
    }
};

// One iteration of an action: `act` as a direct call, `settle` until its answers are in (their
// main loop tasks counted), then the next frame of `window`.
inline void timeAction(benchmark::State& state, StallWorst& worst, ui::Window& window,
    const std::function<void()>& act, const std::function<void()>& settle)
{
    foundation::StallMeter meter;
    meter.measure(act);
    settle();
    worst.add(state, meter, drawFrame(window, &meter));
}

}  // namespace bench
