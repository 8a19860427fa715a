// What the screen benchmarks share: a key window on a phone-sized screen, the main loop run
// until an answer is in or the background work has ended, and a frame laid out and drawn at
// scale 2. Main thread only.
#pragma once

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace bench {

inline constexpr ui::Size kPhoneScreen { 375, 667 };

// The screen set to `screen` and a fresh key window on it.
[[nodiscard]] inline std::shared_ptr<ui::Window> openWindow(ui::Size screen = kPhoneScreen)
{
    ui::Screen::setSize(screen);
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    return window;
}

// Runs the main loop until `done`; false after `realSeconds` of real time.
[[nodiscard]] inline bool runUntil(const std::function<bool()>& done, double realSeconds = 600)
{
    return foundation::RunLoop::main().runUntil(done, realSeconds);
}

// Lets queued background work and its main-queue answers finish: four rounds, since an answer
// may queue more work.
inline void settleQueues()
{
    for (int i = 0; i < 4; ++i) {
        (void)foundation::DispatchQueue::waitForBackgroundIdle(30);
        foundation::RunLoop::main().drain();
    }
}

// `root` (a window, or a screen-sized view) laid out and drawn over `frame` cleared, a buffer
// kept across frames as a window's would be (a fresh 4 MB bitmap a frame would time the
// allocator, not the drawing). `now`, where given, is the time the animations are drawn at.
inline void drawClearedFrame(
    ui::View& root, ui::ImageContext& frame, std::optional<double> now = std::nullopt)
{
    root.layoutIfNeeded();
    frame.context().clear();
    if (now)
        ui::Renderer::render(root, frame.context(), *now);
    else
        ui::Renderer::render(root, frame.context());
    benchmark::ClobberMemory();
}

// One frame per iteration of `scroller` scrolled to `from` and `to` in turn. Both places are
// drawn once before the timing, so the rows they pass have been measured and shown before.
inline void timeScrollFrames(benchmark::State& state, ui::Window& window, ui::ScrollView& scroller,
    double from, double to, ui::Size screen = kPhoneScreen)
{
    ui::ImageContext frame(screen, 2.0);
    const double offsets[] = { from, to };
    for (double y : offsets) {
        scroller.setContentOffset({ 0, y });
        window.layoutIfNeeded();
        ui::Renderer::render(window, frame.context());
    }
    std::size_t step = 0;
    for (auto _ : state) {
        scroller.setContentOffset({ 0, offsets[step++ % 2] });
        drawClearedFrame(window, frame);
    }
}

// `root` drawn into a new image the size of its bounds, its allocation counted.
inline void drawFresh(ui::View& root)
{
    ui::ImageContext image(root.bounds().size, 2.0, true);
    ui::Renderer::render(root, image.context());
    benchmark::DoNotOptimize(image.makeImage());
}

}  // namespace bench
