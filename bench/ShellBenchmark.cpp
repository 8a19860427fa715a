// Cold start to the first frame of the login screen: a new app home, every process-wide cache
// and singleton of the launch path forgotten, then the launch of a signed-out user of this
// version (the login screen is routed, no guide) and one frame of the window drawn at scale 2.
// The first run of the program is the coldest (fonts, pictures, property lists read for the
// first time); it is reported as the counter first_launch_ms.
#include "bench/BenchTempFolder.h"

#include "app/Categories/NSUtilEmotion.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/PlatformServices.h"

#include "platform/device/PushRegistry.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

// A fresh home for one launch, with this version's guide already seen.
void prepareHome(const std::filesystem::path& home)
{
    std::filesystem::remove_all(home);
    foundation::AppHome::setHome(home);
    (void)foundation::AppHome::ensureFolders();
    foundation::UserDefaults::resetStandard();
    JTProfile::releaseShareInstance();
    JTUserInfoManager::releaseShareInstance();
    ui::Image::clearNamedCache();
    NSUtilEmotionTestApi::reset();
    ui::Application::reset();
    device::PushRegistry::resetShared();
    JTProfile::shareInstance()->setGuideVersion(foundation::AppInfo::shortVersion());
    foundation::UserDefaults::resetStandard();
    JTProfile::releaseShareInstance();
}

// Launch to the first frame; returns the frame so the work is not optimised away.
std::shared_ptr<ui::Image> launchToFirstFrame()
{
    host::HeadlessHost host({ 375, 667 });
    auto app = AppDelegate::create();
    app->didFinishLaunching(host.windowPtr());
    host.drain();
    host.window().layoutIfNeeded();
    return ui::Renderer::renderImage(host.window(), 2.0);
}

void BM_ColdStartToLoginFrame(benchmark::State& state)
{
    foundation::setLogLevel(foundation::LogLevel::Warning);
    const auto& scratch = bench::TempFolder::forProgram("orbalt-shell-bench");
    auto home = scratch.path() / "home";
    installTokenExpiryToast();
    installUrlOpener();
    installAccountServices();

    prepareHome(home);
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(launchToFirstFrame());
    double first
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();

    for (auto _ : state) {
        state.PauseTiming();
        prepareHome(home);
        state.ResumeTiming();
        benchmark::DoNotOptimize(launchToFirstFrame());
    }
    state.counters["first_launch_ms"] = first;
}
BENCHMARK(BM_ColdStartToLoginFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
