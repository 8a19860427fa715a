// A 12 MB text mail (a log sent by mail: 120,000 lines) in the viewer under a private X server:
// from the rendered body handed to the viewer to the page laid out and shown (both of its
// loads, the measure and the attachment list placed). The yardstick in the same run is a bare
// ui::WebView of the viewer's size loading the same text as a plain <pre> page, escaped, until
// it has finished and answered the same measure (its layout done). The report's ratio is the
// viewer's median over the yardstick's. Beside the viewer's time, the longest main-thread stall
// from the body handed over to the page shown (foundation::StallMeter: the call itself and
// every main loop task after it), the median (stall_ms) and the worst (worst_stall_ms) of the
// iterations. Then the viewer left while its page builds: the time its work takes to end.
// Skipped without Xvfb. Times are wall-clock.
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/UI/Mail_Nav/model/MailBodyPage.h"
#include "bench/BenchScreen.h"
#include "bench/BenchWebLoad.h"
#include "tests/support/Xvfb.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StallMeter.h"
#include "platform/foundation/XmlEscape.h"
#include "platform/mail/MessageParser.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/web/WebView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kEngineSeconds = 300;

struct Stage {
    std::optional<testsupport::Xvfb> xvfb;
    std::string problem;
    std::string text;
    std::string rendering;  // the engine's rendering of the mail, as the viewer gets it
    mail::ImapMessage message;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
};

std::string bigLog()
{
    std::string text;
    text.reserve(12'500'000);
    for (int i = 0; i < 120'000; ++i)
        text += "2026-12-18 04:05:" + std::to_string(10 + i % 50) + " worker[" + std::to_string(i)
            + "] <job id=\"" + std::to_string(i * 7)
            + "\"> & done; the quick brown fox jumps over the lazy dog, payload ok\r\n";
    return text;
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
        ui::Screen::setSize({ 375, 667 });
        out.text = bigLog();
        auto parsed = mail::MessageParser::parse(
            "From: Build <build@orbalt.test>\r\nTo: bob@orbalt.test\r\nSubject: nightly log\r\n"
            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
            + out.text);
        if (!parsed.ok()) {
            out.problem = "the mail did not parse";
            return out;
        }
        out.rendering = parsed.value().htmlBodyRendering();
        out.message.uid = 1;
        out.message.uidValidity = 1;
        out.message.flags = mail::MessageFlagSeen;
        out.message.size = static_cast<std::uint32_t>(out.text.size());
        out.message.header = parsed.value().header();
        out.window = bench::openWindow();
        out.nav
            = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        out.window->setRootViewController(out.nav);
        out.window->layoutIfNeeded();
        return out;
    }();
    return s;
}

void BM_ViewerBigTextToShown(benchmark::State& state)
{
    Stage& s = stage();
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    std::vector<double> stalls;
    for (auto _ : state) {
        auto viewer = std::make_shared<JTMessageVC>("bob@orbalt.test", "INBOX", s.message);
        s.nav->pushViewController(viewer, false);
        foundation::RunLoop::main().drain();
        foundation::StallMeter meter;
        const auto start = std::chrono::steady_clock::now();
        meter.measure([&] { viewer->loadHtmlBody(s.rendering); });
        const bool shown = foundation::RunLoop::main().runUntil(
            [&] { return viewer->isBodyShown(); }, kEngineSeconds);
        const auto end = std::chrono::steady_clock::now();
        stalls.push_back(meter.longest());
        const bool engineRan = viewer->messageWebView()->webView()->engineProblem().empty();
        s.nav->popViewController(false);
        viewer.reset();
        foundation::RunLoop::main().drain();
        if (!shown || !engineRan) {
            state.SkipWithError("the viewer did not show the body");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["textBytes"] = static_cast<double>(s.text.size());
    if (!stalls.empty()) {
        std::sort(stalls.begin(), stalls.end());
        state.counters["stall_ms"] = stalls[stalls.size() / 2] * 1000;
        state.counters["worst_stall_ms"] = stalls.back() * 1000;
    }
}
BENCHMARK(BM_ViewerBigTextToShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The viewer left a tenth of a second into its page's build, as the app's end leaves it: from
// the viewer's end to the pool's work done (the shell's end waits at most 1 s for that work).
void BM_ViewerBigTextLeftMidBuild(benchmark::State& state)
{
    Stage& s = stage();
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    for (auto _ : state) {
        auto viewer = std::make_shared<JTMessageVC>("bob@orbalt.test", "INBOX", s.message);
        s.nav->pushViewController(viewer, false);
        foundation::RunLoop::main().drain();
        viewer->loadHtmlBody(s.rendering);
        (void)foundation::RunLoop::main().runUntil([] { return false; }, 0.1);
        const bool building = viewer->isBuildingPage();
        const auto start = std::chrono::steady_clock::now();
        s.nav->popViewController(false);
        viewer.reset();
        const bool idle = foundation::DispatchQueue::waitForBackgroundIdle(kEngineSeconds);
        const auto end = std::chrono::steady_clock::now();
        foundation::RunLoop::main().drain();
        if (!building || !idle) {
            state.SkipWithError("the viewer was not left mid-build");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_ViewerBigTextLeftMidBuild)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_PlainPrePageLaidOut(benchmark::State& state)
{
    Stage& s = stage();
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    std::string page = "<html><body><pre>";
    foundation::appendXmlEscaped(page, s.text);
    page += "</pre></body></html>";
    auto root = s.nav->topViewController()->view();
    const ui::Size screen = ui::Screen::size();
    for (auto _ : state) {
        auto watch = std::make_shared<bench::LoadWatch>();
        auto web = std::make_shared<ui::WebView>(ui::Rect { 0, 64, screen.width, 555 });
        web->setDelegate(watch);
        web->setAllowsRemoteContent(false);
        root->addSubview(web);
        // The page's process started first, as the viewer's is before its body comes.
        bool started = false;
        web->evaluateJavaScript(
            "0", [&](foundation::Result<foundation::Value>) { started = true; });
        foundation::RunLoop::main().runUntil([&] { return started; }, kEngineSeconds);
        const auto start = std::chrono::steady_clock::now();
        web->loadHTMLString(page, "");
        bool measured = false;
        const bool loaded
            = foundation::RunLoop::main().runUntil([&] { return watch->finished; }, kEngineSeconds);
        if (loaded)
            web->evaluateJavaScript(mailbody::kMeasureScript,
                [&](foundation::Result<foundation::Value> r) { measured = r.ok(); });
        const bool laidOut = loaded
            && foundation::RunLoop::main().runUntil([&] { return measured; }, kEngineSeconds);
        const auto end = std::chrono::steady_clock::now();
        web->removeFromSuperview();
        web.reset();
        foundation::RunLoop::main().drain();
        if (!laidOut) {
            state.SkipWithError("the plain page was not laid out");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["pageBytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_PlainPrePageLaidOut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
