// Loads the engine module on first need and hands it what it may not link itself: logging and
// the main run loop. The module is never unloaded: GTK cannot be stopped once started, and
// its threads and callbacks outlive any view. Main thread only.
#include "platform/ui/web/internal/WebEngine.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <dlfcn.h>

#include <cassert>
#include <cstdlib>
#include <system_error>

namespace ui::internal {
namespace {

constexpr const char* kTag = "WebEngine";

struct ModuleState {
    bool tried = false;
    std::string problem;  // why the module is unusable; empty once loaded
    void* handle = nullptr;
    webengine::Engine* engine = nullptr;
};

ModuleState& moduleState()
{
    static ModuleState state;
    return state;
}

foundation::LogLevel levelOf(webengine::LogLevel level)
{
    switch (level) {
    case webengine::LogLevel::Info:
        return foundation::LogLevel::Info;
    case webengine::LogLevel::Warning:
        return foundation::LogLevel::Warning;
    case webengine::LogLevel::Error:
        break;
    }
    return foundation::LogLevel::Error;
}

webengine::HostServices hostServices()
{
    webengine::HostServices host;
    host.log = [](webengine::LogLevel level, const std::string& tag, const std::string& message) {
        foundation::log(levelOf(level), tag, message);
    };
    host.postToMain
        = [](std::function<void()> task) { foundation::RunLoop::main().post(std::move(task)); };
    return host;
}

// Loads the module once; sets `problem` when it cannot be used.
void loadModule(ModuleState& state)
{
    state.tried = true;
    std::filesystem::path path = WebEngine::modulePath();
    if (path.empty()) {
        state.problem = std::string("the web engine module ") + WebEngine::kModuleFileName
            + " is not installed";
        foundation::logError(kTag, state.problem);
        return;
    }
    // Never closed: see the file comment. RTLD_LOCAL keeps its symbols out of the app's way.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    state.handle = handle;
    if (!handle) {
        const char* why = ::dlerror();
        state.problem = "the web engine module cannot be loaded: " + path.string() + ": "
            + (why ? why : "unknown error");
        foundation::logError(kTag, state.problem);
        return;
    }
    auto factory = reinterpret_cast<webengine::Factory>(::dlsym(handle, webengine::kFactoryName));
    if (!factory) {
        state.problem = "the web engine module " + path.string() + " has no entry point";
        foundation::logError(kTag, state.problem);
        return;
    }
    webengine::HostServices host = hostServices();
    state.engine = factory(webengine::kInterfaceVersion, &host);
    if (!state.engine) {
        state.problem = "the web engine module " + path.string() + " is of another version";
        foundation::logError(kTag, state.problem);
        return;
    }
    state.problem.clear();
}

}  // namespace

std::filesystem::path WebEngine::modulePath()
{
    if (const char* forced = std::getenv(kModuleVariable); forced && *forced)
        return forced;
    std::error_code ec;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        std::filesystem::path beside = executable.parent_path() / kModuleFileName;
        if (std::filesystem::exists(beside, ec))
            return beside;
    }
#ifdef ORBALT_WEB_ENGINE_BUILD_PATH
    std::filesystem::path built = ORBALT_WEB_ENGINE_BUILD_PATH;
    if (std::filesystem::exists(built, ec))
        return built;
#endif
    return {};
}

std::filesystem::path WebEngine::ruleStoreFolder()
{
    return foundation::AppHome::caches() / "WebContentFilters";
}

std::string WebEngine::start()
{
    assert(foundation::RunLoop::isMainThread() && "the web engine runs on the main thread");
    ModuleState& state = moduleState();
    if (!state.engine) {
        // Without a display GTK cannot start: no need to map its libraries to learn that.
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!display || !*display) && (!wayland || !*wayland))
            return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    if (!state.tried)
        loadModule(state);
    if (!state.engine)
        return state.problem;
    return state.engine->start();
}

bool WebEngine::isRunning()
{
    const ModuleState& state = moduleState();
    return state.engine && state.engine->isRunning();
}

bool WebEngine::isModuleLoaded()
{
    return moduleState().handle != nullptr;
}

bool WebEngine::endPump(double seconds)
{
    return !isRunning() || moduleState().engine->endPump(seconds);
}

webengine::Engine& WebEngine::engine()
{
    assert(isRunning() && "the engine is used once it runs");
    return *moduleState().engine;
}

}  // namespace ui::internal
