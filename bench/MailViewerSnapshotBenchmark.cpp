// Opening a cached message in the viewer under a private X server: from the tap (the viewer
// pushed) to the engine's first snapshot of the laid-out page (the body shown and a snapshot as
// tall as the page), over the engine and its cache with the screen fixture's clients. The
// yardstick in the same run is a bare ui::WebView of the same size loading the same page text
// (the viewer's last) until its first snapshot of that height. The viewer loads its page once
// (its text carries the viewport) and measures it with a script; the engine's own
// time is in both and is reported, not bounded. Skipped without Xvfb. Times are wall-clock.
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "bench/BenchScreen.h"
#include "bench/BenchWebLoad.h"
#include "bench/MailViewerBenchFixture.h"
#include "tests/support/Xvfb.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/web/WebView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr double kEngineSeconds = 30;

struct Stage {
    std::optional<testsupport::Xvfb> xvfb;
    std::string problem;
    mailviewerbench::Fixture fixture;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
    // What the viewer's first open handed to its web view last, and the size it gave it.
    std::string pageText;
    ui::Size pageFrame;
};

bool snapshotShowsFrame(const ui::WebView& web)
{
    auto snapshot = web.snapshot();
    return snapshot && snapshot->size().height == web.frame().size.height
        && snapshot->size().width == web.frame().size.width;
}

// One open of the viewer; the seconds from the push to the first snapshot of the laid-out page,
// or nullopt when it did not come.
std::optional<double> openOnce(Stage& s, std::string* pageText = nullptr, ui::Size* frame = nullptr)
{
    auto viewer = std::make_shared<JTMessageVC>(mailfixture::kUserName, "INBOX", s.fixture.message);
    const auto start = std::chrono::steady_clock::now();
    s.nav->pushViewController(viewer, false);
    const auto& web = viewer->messageWebView()->webView();
    const bool shown = foundation::RunLoop::main().runUntil(
        [&] { return viewer->isBodyShown() && snapshotShowsFrame(*web); }, kEngineSeconds);
    const auto end = std::chrono::steady_clock::now();
    if (pageText && !viewer->loadedPages().empty())
        *pageText = viewer->loadedPages().back();
    if (frame)
        *frame = web->frame().size;
    s.nav->popViewController(false);
    viewer.reset();
    foundation::RunLoop::main().drain();
    if (!shown || !web->engineProblem().empty())
        return std::nullopt;
    return std::chrono::duration<double>(end - start).count();
}

Stage& stage()
{
    static Stage s = [] {
        Stage out;
        out.xvfb = testsupport::Xvfb::start(&out.problem);
        if (!out.xvfb)
            return out;
        ::setenv("DISPLAY", out.xvfb->display().c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        out.fixture = mailviewerbench::prepare(7101, 12'000, 11'500);
        if (out.fixture.data.empty()) {
            out.problem = "no fixture";
            return out;
        }
        out.window = bench::openWindow();
        out.nav
            = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        out.window->setRootViewController(out.nav);
        out.window->layoutIfNeeded();
        // A first open starts the engine's processes and gives the page text and size.
        if (!openOnce(out, &out.pageText, &out.pageFrame) || out.pageText.empty())
            out.problem = "the viewer showed no page under the display";
        return out;
    }();
    return s;
}

void BM_ViewerTapToFirstSnapshot(benchmark::State& state)
{
    Stage& s = stage();
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    for (auto _ : state) {
        auto seconds = openOnce(s);
        if (!seconds) {
            state.SkipWithError("no snapshot of the laid-out page");
            return;
        }
        state.SetIterationTime(*seconds);
    }
    state.counters["bytes"] = static_cast<double>(s.fixture.data.size());
    state.counters["pageHeight"] = s.pageFrame.height;
}
BENCHMARK(BM_ViewerTapToFirstSnapshot)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareWebViewToFirstSnapshot(benchmark::State& state)
{
    Stage& s = stage();
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    auto root = s.nav->topViewController()->view();
    for (auto _ : state) {
        auto watch = std::make_shared<bench::LoadWatch>();
        const auto start = std::chrono::steady_clock::now();
        auto web = std::make_shared<ui::WebView>(
            ui::Rect { 0, 64, s.pageFrame.width, s.pageFrame.height });
        web->setDelegate(watch);
        web->setAllowsRemoteContent(false);
        root->addSubview(web);
        web->loadHTMLString(s.pageText, "");
        const bool shown = foundation::RunLoop::main().runUntil(
            [&] { return watch->finished && snapshotShowsFrame(*web); }, kEngineSeconds);
        const auto end = std::chrono::steady_clock::now();
        web->removeFromSuperview();
        web.reset();
        foundation::RunLoop::main().drain();
        if (!shown) {
            state.SkipWithError("no snapshot of the bare page");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["pageBytes"] = static_cast<double>(s.pageText.size());
}
BENCHMARK(BM_BareWebViewToFirstSnapshot)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
