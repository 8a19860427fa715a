// The engine module as the view loads it: not mapped until a web view needs it, an unusable
// module shown as an engine that cannot start, the module's own refusal of another interface
// version, and the module's log lines reaching the app's log. Each start runs in a fresh
// process (a death test's child): GTK binds to one display per process, and a loaded module
// stays loaded.
#include "platform/ui/web/WebView.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/web/engine/EngineInterface.h"
#include "platform/ui/web/internal/WebEngine.h"
#include "tests/support/Xvfb.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ui {
namespace {

using internal::WebEngine;

// Whether a file whose name contains `fragment` is mapped into this process.
bool isMapped(const std::string& fragment)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

bool engineLibrariesMapped()
{
    return isMapped("libwebkit2gtk-4.1.so") || isMapped("libgtk-3.so");
}

class FailureRecorder : public WebViewDelegate {
public:
    void didFailLoad(WebView&, const foundation::Error& error) override { errors.push_back(error); }
    std::vector<foundation::Error> errors;
};

std::filesystem::path artifacts()
{
    auto path = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "web";
    std::filesystem::create_directories(path);
    return path;
}

// The death test's child runs the test body again: it takes the parent's X server from this
// variable rather than starting one of its own.
constexpr const char* kChildDisplayVariable = "ORBALT_WEB_TEST_DISPLAY";

// The display for the child: the inherited one, else a private server's (kept in `xvfb`).
// nullopt, with `why`, when no server can be started.
std::optional<std::string> displayForChild(std::optional<testsupport::Xvfb>& xvfb, std::string* why)
{
    if (const char* inherited = std::getenv(kChildDisplayVariable); inherited && *inherited)
        return std::string(inherited);
    xvfb = testsupport::Xvfb::start(why);
    if (!xvfb)
        return std::nullopt;
    ::setenv(kChildDisplayVariable, xvfb->display().c_str(), 1);
    return xvfb->display();
}

// The engine's processes and libraries are large: a view loads and starts the engine when
// first shown, not when made, and an app that shows no web page never maps its libraries.
TEST(WebViewEngineStartTest, StartsWhenTheViewIsFirstShown)
{
    std::optional<testsupport::Xvfb> xvfb;
    std::string why;
    auto display = displayForChild(xvfb, &why);
    if (!display)
        GTEST_SKIP() << "no private X server: " << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("DISPLAY", display->c_str(), 1);
            ::unsetenv(WebEngine::kModuleVariable);
            bool mappedAtStart = engineLibrariesMapped();
            auto window = std::make_shared<Window>();
            auto view = std::make_shared<WebView>(Rect { 0, 0, 100, 100 });
            bool idleWhenMade = !WebEngine::isRunning() && !engineLibrariesMapped();
            window->addSubview(view);
            bool runningWhenShown = WebEngine::isRunning() && isMapped("libwebkit2gtk-4.1.so");
            std::fprintf(stderr, "start=%d made=%d shown=%d\n", mappedAtStart, idleWhenMade,
                runningWhenShown);
            std::_Exit(!mappedAtStart && idleWhenMade && runningWhenShown ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "start=0 made=1 shown=1");
    ::unsetenv(kChildDisplayVariable);
}

guint addIdle(bool* ran)
{
    return g_idle_add(
        [](gpointer data) {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        ran);
}

guint addTimeout(bool* ran)
{
    return g_timeout_add(
        20,
        [](gpointer data) {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        ran);
}

// Adds GLib work in a task that also calls into the engine, as the view's own calls do, and
// names each piece that did not run.
std::string glibWorkNotRun()
{
    struct Case {
        const char* name;
        guint (*add)(bool* ran);
    };
    const Case cases[] = { { "idle", addIdle }, { "time-out", addTimeout } };
    std::string lost;
    for (const Case& c : cases) {
        for (int round = 0; round < 3; ++round) {
            bool ran = false;
            foundation::RunLoop::main().post([&] {
                c.add(&ran);
                WebEngine::engine().registerScheme("orbalt-pump-test");
            });
            if (!foundation::RunLoop::main().runUntil([&] { return ran; }, 10))
                lost += std::string(" ") + c.name + " " + std::to_string(round);
        }
    }
    return lost;
}

// A call into the engine from one of our tasks may leave GLib work behind (GTK queues an idle
// for a resize, a cancelled task completes from one): it runs even while nothing else happens
// in the engine. The test's own GLib sources stand in for that work, added in the same task.
TEST(WebEnginePumpTest, GLibWorkLeftByACallRunsWhileTheEngineIsQuiet)
{
    std::optional<testsupport::Xvfb> xvfb;
    std::string why;
    auto display = displayForChild(xvfb, &why);
    if (!display)
        GTEST_SKIP() << "no private X server: " << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("DISPLAY", display->c_str(), 1);
            ::unsetenv(WebEngine::kModuleVariable);
            // No page: once started, nothing in the engine wakes its main context by itself.
            bool started = WebEngine::start().empty();
            std::string lost = started ? glibWorkNotRun() : std::string();
            std::fprintf(stderr, "started=%d lost:%s.\n", started, lost.c_str());
            std::_Exit(started && lost.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "started=1 lost:\\.");
    ::unsetenv(kChildDisplayVariable);
}

struct UnusableModule {
    const char* name;
    std::string (*path)();
    const char* problem;  // what the view says, as a regular expression
};

void PrintTo(const UnusableModule& c, std::ostream* out)
{
    *out << c.name;
}

class WebEngineUnusableModuleTest : public ::testing::TestWithParam<UnusableModule> { };

// However the module fails, the view shows its placeholder, fails the load and the script as
// EngineUnavailable, and nothing of the engine's libraries is mapped.
TEST_P(WebEngineUnusableModuleTest, ShowsThePlaceholderAndFailsWithoutTheEngine)
{
    const UnusableModule& c = GetParam();
    std::string path = c.path();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv(WebEngine::kModuleVariable, path.c_str(), 1);
            // A display that is never asked: the module is loaded before GTK would start.
            ::setenv("DISPLAY", ":8765", 1);
            auto clock = std::make_shared<foundation::TestClock>();
            foundation::Clock::setShared(clock);
            auto window = std::make_shared<Window>();
            window->makeKeyAndVisible();
            auto recorder = std::make_shared<FailureRecorder>();
            auto view = std::make_shared<WebView>(Rect { 0, 0, 320, 200 });
            view->setDelegate(recorder);
            window->addSubview(view);
            view->loadRequest({ "http://127.0.0.1:9/" });
            std::optional<foundation::Result<foundation::Value>> script;
            view->evaluateJavaScript(
                "1", [&](foundation::Result<foundation::Value> r) { script.emplace(r); });
            foundation::RunLoop::main().runUntil(
                [&] { return !recorder->errors.empty() && script; }, 5);
            bool failed = recorder->errors.size() == 1
                && recorder->errors[0].is(kWebViewErrorDomain, int(WebViewError::EngineUnavailable))
                && recorder->errors[0].message.find(WebView::kPlaceholderTitle) == 0;
            bool scriptFailed = script && !script->ok()
                && script->error().is(kWebViewErrorDomain, int(WebViewError::EngineUnavailable));
            auto png = artifacts() / (std::string("webview-no-module-") + GetParam().name + ".png");
            bool drawn = Renderer::renderPNG(*window, png);
            auto image = Image::contentsOfFile(png);
            bool grey = image && image->pixelColor(10, 10).red < 0.99
                && image->pixelColor(10, 10).red > 0.9;
            bool noEngine = !WebEngine::isRunning() && !engineLibrariesMapped();
            std::fprintf(stderr, "problem=%s\nfailed=%d script=%d drawn=%d grey=%d engine=%d\n",
                view->engineProblem().c_str(), failed, scriptFailed, drawn, grey, !noEngine);
            std::_Exit(failed && scriptFailed && drawn && grey && noEngine ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), std::string("problem=") + c.problem);
}

INSTANTIATE_TEST_SUITE_P(, WebEngineUnusableModuleTest,
    ::testing::Values(
        UnusableModule { "Missing", [] { return std::string("/nonexistent/orbalt_webkit.so"); },
            "the web engine module cannot be loaded: /nonexistent/orbalt_webkit.so" },
        UnusableModule { "NotALibrary",
            [] {
                auto path = artifacts() / "not-a-module.so";
                std::ofstream(path) << "not a shared object\n";
                return path.string();
            },
            "the web engine module cannot be loaded: .*not-a-module.so" },
        UnusableModule { "NoEntryPoint", [] { return std::string(ORBALT_TEST_MODULE_NO_ENTRY); },
            "the web engine module .*ui_web_test_module_no_entry.so has no entry point" },
        UnusableModule { "OtherVersion",
            [] { return std::string(ORBALT_TEST_MODULE_OTHER_VERSION); },
            "the web engine module .*ui_web_test_module_other_version.so is of another "
            "version" }),
    [](const auto& info) { return std::string(info.param.name); });

// The variable wins, then a module beside the executable (an installed app), then the build
// tree's copy.
TEST(WebEngineModuleTest, ModuleIsLookedForInOrder)
{
    auto beside = std::filesystem::read_symlink("/proc/self/exe").parent_path()
        / WebEngine::kModuleFileName;
    ASSERT_FALSE(std::filesystem::exists(beside)) << beside;
    struct Case {
        const char* name;
        const char* variable;  // null: unset
        bool besideExecutable;
        std::filesystem::path expected;  // empty: the build tree's copy
    };
    const Case cases[] = {
        { "variable", "/elsewhere/engine.so", true, "/elsewhere/engine.so" },
        { "empty variable, beside", "", true, beside },
        { "beside the executable", nullptr, true, beside },
        { "build tree", nullptr, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.variable)
            ::setenv(WebEngine::kModuleVariable, c.variable, 1);
        else
            ::unsetenv(WebEngine::kModuleVariable);
        if (c.besideExecutable)
            std::filesystem::create_symlink(ORBALT_TEST_MODULE_NO_ENTRY, beside);
        auto found = WebEngine::modulePath();
        std::filesystem::remove(beside);
        if (c.expected.empty()) {
            EXPECT_EQ(found.filename(), WebEngine::kModuleFileName);
            EXPECT_NE(found.parent_path(), beside.parent_path());
            EXPECT_TRUE(std::filesystem::exists(found)) << found;
        } else {
            EXPECT_EQ(found, c.expected);
        }
    }
    ::unsetenv(WebEngine::kModuleVariable);
}

// The real module agrees only with a host of its own interface version that lends it both
// services; otherwise it makes no engine.
TEST(WebEngineModuleTest, RealModuleRefusesAHostItCannotServe)
{
    ::unsetenv(WebEngine::kModuleVariable);
    auto path = WebEngine::modulePath();
    ASSERT_FALSE(path.empty());
    // Kept open like the view's own handle: a module with GTK in it is never unloaded.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto factory = reinterpret_cast<webengine::Factory>(::dlsym(handle, webengine::kFactoryName));
    ASSERT_NE(factory, nullptr);
    struct Case {
        const char* name;
        int version;
        bool log;
        bool post;
    };
    const Case cases[] = {
        { "newer host", webengine::kInterfaceVersion + 1, true, true },
        { "older host", webengine::kInterfaceVersion - 1, true, true },
        { "no log", webengine::kInterfaceVersion, false, true },
        { "no run loop", webengine::kInterfaceVersion, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        webengine::HostServices host;
        if (c.log)
            host.log = [](webengine::LogLevel, const std::string&, const std::string&) {};
        if (c.post)
            host.postToMain = [](std::function<void()>) {};
        EXPECT_EQ(factory(c.version, &host), nullptr);
    }
    EXPECT_EQ(factory(webengine::kInterfaceVersion, nullptr), nullptr);
}

// The module logs through the app's log (it has no log of its own): when the rule list that
// keeps remote content out cannot be stored, the reason reaches the app's sink and the load
// fails rather than going ahead unguarded.
TEST(WebEngineModuleTest, EngineLogLinesReachTheAppLog)
{
    std::optional<testsupport::Xvfb> xvfb;
    std::string why;
    auto display = displayForChild(xvfb, &why);
    if (!display)
        GTEST_SKIP() << "no private X server: " << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("DISPLAY", display->c_str(), 1);
            ::unsetenv(WebEngine::kModuleVariable);
            // A home that is a plain file: no folder can be made under it.
            auto home = artifacts() / "home-is-a-file";
            std::ofstream(home) << "x";
            foundation::AppHome::setHome(home);
            std::mutex mutex;
            std::vector<std::string> lines;
            foundation::setLogSink(
                [&](foundation::LogLevel level, std::string_view tag, std::string_view message) {
                    std::lock_guard lock(mutex);
                    if (level == foundation::LogLevel::Error)
                        lines.push_back(std::string(tag) + ": " + std::string(message));
                });
            auto clock = std::make_shared<foundation::TestClock>();
            foundation::Clock::setShared(clock);
            auto window = std::make_shared<Window>();
            window->makeKeyAndVisible();
            auto recorder = std::make_shared<FailureRecorder>();
            auto view = std::make_shared<WebView>(Rect { 0, 0, 320, 200 });
            view->setDelegate(recorder);
            view->setAllowsRemoteContent(false);
            window->addSubview(view);
            view->loadRequest({ "http://127.0.0.1:9/" });
            foundation::RunLoop::main().runUntil([&] { return !recorder->errors.empty(); }, 10);
            bool failed = recorder->errors.size() == 1
                && recorder->errors[0].is(
                    kWebViewErrorDomain, int(WebViewError::RemoteContentRulesUnavailable));
            std::lock_guard lock(mutex);
            bool logged = false;
            for (const std::string& line : lines)
                logged = logged || line.find("WebEngine: remote-content rules: cannot create") == 0;
            std::fprintf(stderr, "failed=%d logged=%d\n", failed, logged);
            std::_Exit(failed && logged ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "failed=1 logged=1");
    ::unsetenv(kChildDisplayVariable);
}

}  // namespace
}  // namespace ui
