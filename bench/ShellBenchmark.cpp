// Cold start to the first frame of the login screen: a new app home, every process-wide cache
// and singleton of the launch path forgotten, then the launch of a signed-out user of this
// version (the login screen is routed, no guide) and one frame of the window drawn at scale 2.
// The first run of the program is the coldest (fonts, pictures, property lists read for the
// first time); it is reported as the counter first_launch_ms. The same launch as a whole new
// `orbalt` process (exec, dynamic loading, start-up, the login screen drawn and written as a PNG,
// exit) is measured too, beside a process that only prints its help: the loader's share. An
// empty window's frame is the reference.
//
// The home tab's share of a core while it is shown in the real window under a private Xvfb (its
// banner turning and its corp ticker running) for 30 s of real time, and the discover tab's (its
// banner turning every 1.5 s) and the more tab's, beside the same window with an empty screen
// (goal: at most 3 % of a core for the home tab, the discover tab near the still ones).
#include "bench/BenchCpuShare.h"
#include "bench/BenchScreen.h"
#include "bench/BenchTempFolder.h"
#include "tests/support/Xvfb.h"

#include "app/Categories/NSUtilEmotion.h"
#include "app/UI/workapps/JTCloudDiscViewController.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/JTHomePageVC.h"
#include "app/shell/MoreViewController.h"
#include "app/shell/PlatformServices.h"

#include "platform/device/PushRegistry.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/SdlHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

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

// The reference: one frame of an empty white window of the same size and scale, the least any
// first frame costs.
void BM_EmptyWindowFrame(benchmark::State& state)
{
    for (auto _ : state) {
        host::HeadlessHost host({ 375, 667 });
        host.window().setBackgroundColor(ui::Color::white());
        host.window().makeKeyAndVisible();
        host.drain();
        host.window().layoutIfNeeded();
        benchmark::DoNotOptimize(ui::Renderer::renderImage(host.window(), 2.0));
    }
}
BENCHMARK(BM_EmptyWindowFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// Runs the app executable with `args` (output discarded) and waits for it; false unless it
// exited with 0.
bool runApp(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::string program = ORBALT_APP_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A new process from exec to the login screen's first frame on disk, in a new app home.
void BM_ProcessStartToLoginFrame(benchmark::State& state)
{
    const auto& scratch = bench::TempFolder::forProgram("orbalt-shell-bench");
    auto home = scratch.path() / "process-home";
    auto shots = scratch.path() / "process-shots";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(home);
        state.ResumeTiming();
        if (!runApp({ "--headless", "--home", home.string(), "--open", "launch-signed-out",
                "--screen", "375x667", "--screenshot", shots.string() })) {
            state.SkipWithError("orbalt did not draw the login screen");
            return;
        }
    }
    if (!std::filesystem::exists(shots / "launch-signed-out-375x667.png"))
        state.SkipWithError("no picture of the login screen");
}
// One process per repetition; the machine's other work only adds time, so the minimum is the
// figure to compare, wall-clock time since the work happens in the child.
double minimumOf(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

BENCHMARK(BM_ProcessStartToLoginFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ComputeStatistics("min", minimumOf)
    ->ReportAggregatesOnly(true);

// A new process that only prints its help: exec, dynamic loading and exit.
void BM_ProcessStartToHelp(benchmark::State& state)
{
    for (auto _ : state) {
        if (!runApp({ "--help" })) {
            state.SkipWithError("orbalt --help failed");
            return;
        }
    }
}
BENCHMARK(BM_ProcessStartToHelp)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ComputeStatistics("min", minimumOf)
    ->ReportAggregatesOnly(true);

// range(0): 1 the home tab with its ticker, 2 the discover tab with three ads, 3 the more tab (a
// still one), 0 an empty screen (the window's own idle cost).
void BM_HomeTabCpuShare(benchmark::State& state)
{
    std::string why;
    auto xvfb = testsupport::Xvfb::start(&why);
    if (!xvfb) {
        state.SkipWithError(why.c_str());
        return;
    }
    setenv("DISPLAY", xvfb->display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    bench::TempFolder home("orbalt-home-tab-bench");
    prepareHome(home.path());
    auto window = bench::openWindow();
    std::shared_ptr<ui::ViewController> page;
    switch (state.range(0)) {
    case 1: {
        auto homePage = std::make_shared<JTHomePageVC>();
        page = homePage;
        window->setRootViewController(ui::NavigationController::create(page));
        homePage->showMarquee("欢迎使用企业通讯录          本周五下午三点全员大会          ");
        break;
    }
    case 2:
        JTProfile::shareInstance()->setcorpADS(foundation::Json::parse(R"({
          "ads": [{"logo": "", "link": "https://ads.example/1"},
                  {"logo": "", "link": "https://ads.example/2"},
                  {"logo": "", "link": "https://ads.example/3"}],
          "apps": [{"app_id": "gonggao", "logo": ""}, {"app_id": "yunpan", "logo": ""},
                   {"app_id": "yupan", "logo": ""}, {"app_id": "qiandao", "logo": ""}]
        })")
                                                   .dictionary());
        page = std::make_shared<JTCloudDiscViewController>();
        window->setRootViewController(ui::NavigationController::create(page));
        break;
    case 3:
        page = std::make_shared<MoreViewController>();
        window->setRootViewController(ui::NavigationController::create(page));
        break;
    default:
        page = std::make_shared<ui::ViewController>();
        window->setRootViewController(ui::NavigationController::create(page));
        break;
    }
    host::SdlHost sdl(window, "bench");
    if (!sdl.open()) {
        state.SkipWithError("the window did not open");
        return;
    }
    constexpr double kSeconds = 30;
    bench::CpuShare share;
    for (auto _ : state) {
        share = bench::measureCpuShare(sdl, kSeconds);
        state.SetIterationTime(share.wallSeconds);
    }
    state.counters["cpu_percent_of_a_core"] = share.percentOfACore;
    state.counters["frames_per_second"] = share.framesPerSecond;
    state.counters["pixels_per_second"] = share.pixelsPerSecond;
    sdl.close();
    page.reset();
    window.reset();
    ui::Application::reset();
    JTProfile::releaseShareInstance();
}
BENCHMARK(BM_HomeTabCpuShare)
    ->ArgNames({ "tab" })
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
