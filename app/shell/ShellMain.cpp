// Start-up of the shell: options, app home, server set, then headless screenshots or the SDL
// window over one registered screen; without --open, the app's own launch.
#include "app/shell/ShellMain.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/RXMainTabBarVC.h"

#include "app/UI/Mail_Nav/MailScreens.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/account/AccountScreens.h"
#include "app/UI/chat/ChatScreens.h"
#include "app/UI/chat/model/JTVoicePlaybackService.h"
#include "app/UI/contacts/ContactsScreens.h"
#include "app/UI/conversations/ConversationScreens.h"
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"
#include "app/UI/corp/CorpScreens.h"
#include "app/UI/services/ServicesScreens.h"
#include "app/UI/sharing/SharingScreens.h"
#include "app/UI/tasks/TaskScreens.h"
#include "app/UI/urgent/UrgentScreens.h"
#include "app/UI/workCircle/WorkCircleScreens.h"
#include "app/UI/workapps/WorkAppsScreens.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/common/CommonScreens.h"
#include "app/common/ScreenRegistry.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/shell/DemoViewController.h"
#include "app/shell/ShellScreens.h"
#include "app/shell/TYDrawerSliderVC.h"
#include "platform/device/AudioOutput.h"
#include "platform/device/telephony/ModemWatch.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/GObjectTypes.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OwnThreads.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/SdlHost.h"
#include "platform/mail/ImapSession.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/web/WebView.h"
#include "platform/xmpp/Stream.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace {

std::shared_ptr<DemoViewController> installDemo(ui::Window& window)
{
    auto demo = std::make_shared<DemoViewController>();
    auto nav = ui::NavigationController::create(demo);
    auto bar = nav->navigationBar();
    bar->barTintColor = ui::Color::tint();
    bar->titleColor = ui::Color::white();
    bar->titleFont = ui::Font::named("SourceHanSansCN-Normal", 18);
    demo->navigationItem().rightBarButtonItem
        = std::make_shared<ui::BarButtonItem>("设置", nullptr);
    demo->navigationItem().rightBarButtonItem->titleColor = ui::Color::white();
    window.setRootViewController(nav);
    return demo;
}

std::shared_ptr<DemoViewController> demoOn(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<DemoViewController>(nav->topViewController()) : nullptr;
}

// The launched app of the last `launch` opened, with its window and screens; let go by the
// run's end (endScreensAndServices). Never destroyed: an exit handler must not run the
// screens' destructors after the services they use are gone.
std::shared_ptr<AppDelegate>& launchedApp()
{
    static auto* app = new std::shared_ptr<AppDelegate>();
    return *app;
}

// The server set of this run ("" for the saved choice): the launch keeps it.
std::string& runServerSet()
{
    static std::string set;
    return set;
}

// Whether signInFixtureUser() signed someone in, to be signed out when the shell ends.
bool gFixtureSignedIn = false;

// The home of a screen opened by name: made empty under $TMPDIR, seeded only by the screen's
// fixture, and removed when the run ends, so stand-in users, conversations and settings never
// reach the user's own home, whatever --home or ORBALT_HOME say.
class ScratchHome {
public:
    static std::unique_ptr<ScratchHome> make(std::string* error)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orbalt-open-XXXXXX";
        // mkdtemp makes it 0700, as a home that holds a keychain must be.
        if (!::mkdtemp(pattern.data())) {
            *error = "cannot make a home for --open under " + pattern + ": "
                + std::generic_category().message(errno);
            return nullptr;
        }
        foundation::AppHome::setHome(pattern);
        // The folder goes at the end of the run; secrets in the desktop's keyring would stay.
        foundation::Keychain::setSecretServiceAllowed(false);
        return std::unique_ptr<ScratchHome>(new ScratchHome(pattern));
    }

    ~ScratchHome()
    {
        // Whatever keeps a file of the home open or unsaved lets go of it first: the launched
        // app, its signed-in user, the stores and the defaults that write when released.
        launchedApp().reset();
        signOutFixtureUser();
        JTProfile::releaseShareInstance();
        JTUserInfoManager::releaseShareInstance();
        JTIMSessionDataBaseNew::releaseShareInstance();
        foundation::UserDefaults::resetStandard();
        // Work the run left on background queues (a store's write, a cache's file) ends
        // before its folder goes; work waiting for the network is not waited for long.
        (void)foundation::DispatchQueue::waitForBackgroundIdle(2);
        // A file that goes while the folder is read (a store's journal closing on its own
        // thread) fails one pass; another pass takes what is left.
        std::error_code ec;
        for (int pass = 0; pass < 3; ++pass) {
            ec.clear();
            std::filesystem::remove_all(path_, ec);
            if (!ec || !std::filesystem::exists(path_))
                break;
        }
        if (ec && std::filesystem::exists(path_))
            std::fprintf(stderr, "orbalt: cannot remove the home of --open %s: %s\n", path_.c_str(),
                ec.message().c_str());
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

private:
    explicit ScratchHome(std::filesystem::path path)
        : path_(std::move(path))
    {
    }

    std::filesystem::path path_;
};

extern "C" void dropLateQuitSignal(int) { }

// The quit signals that come once the window's loop has ended for the first (the desktop's
// SIGHUP some time after its SIGTERM at log-out, Ctrl+C pressed again) find the run ending
// already: they must not cut its end short and leave the scratch home or the stores half
// written. Taken before the window's host catches the signals, so that the host gives them back
// to it when it goes. The process's own run keeps it until the process ends; a run inside a
// test gives the signals back when shellMain returns. A signal the starter ignores stays so.
class LateQuitSignals {
public:
    explicit LateQuitSignals(bool untilExit)
        : untilExit_(untilExit)
    {
        struct sigaction drop { };
        drop.sa_handler = dropLateQuitSignal;
        sigemptyset(&drop.sa_mask);
        drop.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            taken_[i] = ::sigaction(kSignals[i], nullptr, &previous_[i]) == 0
                && previous_[i].sa_handler != SIG_IGN
                && ::sigaction(kSignals[i], &drop, nullptr) == 0;
        }
    }
    ~LateQuitSignals()
    {
        if (untilExit_)
            return;
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            if (taken_[i])
                ::sigaction(kSignals[i], &previous_[i], nullptr);
        }
    }
    LateQuitSignals(const LateQuitSignals&) = delete;
    LateQuitSignals& operator=(const LateQuitSignals&) = delete;

private:
    static constexpr std::array<int, 3> kSignals = { SIGINT, SIGTERM, SIGHUP };
    bool untilExit_;
    std::array<struct sigaction, kSignals.size()> previous_ {};
    std::array<bool, kSignals.size()> taken_ {};
};

}  // namespace

bool signInFixtureUser()
{
    if (!JTUserInfoManager::shareInstance()->getUID().empty())
        return false;
    auto user = std::make_shared<JTUserInfo>();
    user->userID = "10001";
    user->name = "张伟";
    user->phone = "13800000001";
    JTUserInfoManager::shareInstance()->setUserInfo(user);
    auto profile = JTProfile::shareInstance();
    profile->setCorpID(foundation::Value("1001"));
    profile->setCorpName("奥博科技");
    foundation::Dictionary flags;
    for (const char* flag : { "main_page", "message", "corp_contact", "personal_contact", "card",
             "invite", "sign", "telconf", "used", "voice_packet", "fixed_callback" })
        flags.set(flag, foundation::Value(true));
    profile->setFunctionsPermission(flags);
    gFixtureSignedIn = true;
    return true;
}

void signOutFixtureUser()
{
    if (!gFixtureSignedIn)
        return;
    gFixtureSignedIn = false;
    JTProfile::releaseShareInstance();
    JTUserInfoManager::releaseShareInstance();
}

void registerShellScreens(ScreenRegistry& registry)
{
    registry.add({ "launch", "the app as launched: guide once per version, then the routed screen",
        [](ui::Window& window) {
            launchedApp() = AppDelegate::create(runServerSet());
            launchedApp()->didFinishLaunching(
                std::static_pointer_cast<ui::Window>(window.shared_from_this()));
        },
        nullptr });
    registry.add({ "launch-signed-out", "a later launch of this version: the login screen",
        [](ui::Window& window) {
            JTProfile::shareInstance()->setGuideVersion(foundation::AppInfo::shortVersion());
            launchedApp() = AppDelegate::create(runServerSet());
            launchedApp()->didFinishLaunching(
                std::static_pointer_cast<ui::Window>(window.shared_from_this()));
        },
        nullptr });
    registry.add({ "main-tabbar",
        "the main tab bar of the signed-in user (else the fixture user 张伟 in 1001, every flag)",
        [](ui::Window& window) {
            (void)signInFixtureUser();
            window.setRootViewController(std::make_shared<RXMainTabBarVC>());
        },
        nullptr });
    registry.add({ "demo", "the toolkit demo: bar, Chinese label, number field, toast",
        [](ui::Window& window) { installDemo(window); },
        [](ui::Window& window) {
            auto demo = demoOn(window);
            if (!demo)
                return;
            demo->field()->becomeFirstResponder();
            window.typeText("13800138000");
            Alert::showPopInfoWithTimeout(demo->view(), "已保存到通讯录");
            // The toast takes the keyboard down; bring it back for the picture.
            demo->field()->becomeFirstResponder();
        } });
}

namespace {

// Screenshots go where the caller can read them; say why when that is impossible.
bool prepareScreenshotFolder(const std::filesystem::path& dir, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *error = "cannot make the screenshot folder " + dir.string() + ": " + ec.message();
        return false;
    }
    if (::access(dir.c_str(), W_OK) != 0) {
        *error = "cannot write into the screenshot folder " + dir.string() + ": "
            + std::generic_category().message(errno);
        return false;
    }
    return true;
}

// --server-set, else ORBALT_SERVER_SET; empty for the saved choice. False for a bad value.
bool resolveServerSet(const ShellOptions& options, std::string* set)
{
    *set = options.serverSet;
    if (!set->empty())
        return true;
    const char* env = std::getenv("ORBALT_SERVER_SET");
    if (!env || !*env)
        return true;
    *set = env;
    return *set == "test" || *set == "production";
}

}  // namespace

void registerAllScreens(ScreenRegistry& registry)
{
    registerShellScreens(registry);
    registerShellPageScreens(registry);
    registerShellDrawerScreens(registry);
    registerCommonScreens(registry);
    registerAccountScreens(registry);
    registerContactsScreens(registry);
    registerCorpScreens(registry);
    registerChatScreens(registry);
    registerConversationScreens(registry);
    registerTaskScreens(registry);
    registerMailScreens(registry);
    registerWorkCircleScreens(registry);
    registerUrgentScreens(registry);
    registerWorkAppsScreens(registry);
    registerSharingScreens(registry);
    registerServicesScreens(registry);
}

std::vector<std::filesystem::path> writeScreenshots(const ScreenEntry& screen,
    const std::filesystem::path& dir, const std::vector<ui::Size>& sizes, std::string* error)
{
    std::vector<std::filesystem::path> written;
    if (!prepareScreenshotFolder(dir, error))
        return written;
    // Screens that need a user sign one in; a picture must not leave him signed in at home.
    bool signedInBefore = !JTUserInfoManager::shareInstance()->getUID().empty();
    for (ui::Size size : sizes) {
        host::HeadlessHost host(size);
        screen.open(host.window());
        host.drain();
        if (screen.stage)
            screen.stage(host.window());
        host.drain();
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "-%dx%d.png", static_cast<int>(size.width),
            static_cast<int>(size.height));
        auto path = dir / (screen.name + suffix);
        bool ok = host.screenshot(path);
        Alert::dismissLoadingView();
        // A launched app's router answers account events until it dies: one left behind by a
        // screenshot would run every later road a second time.
        launchedApp().reset();
        signOutFixtureUser();
        if (!signedInBefore && !JTUserInfoManager::shareInstance()->getUID().empty()) {
            JTProfile::releaseShareInstance();
            JTUserInfoManager::releaseShareInstance();
            // The mail engine made for him goes with him, as a sign-out tears it down: kept for
            // his user and corp, it would serve a later sign-in of the same pair (in another
            // home) the picture's accounts.
            JTMailCore2Manager::releaseShareInstance();
        }
        if (!ok) {
            *error = "cannot write " + path.string();
            break;
        }
        written.push_back(path);
    }
    return written;
}

bool runWindowUntilQuit(host::SdlHost& host)
{
    if (!host.run())
        return false;
    ui::Application::shared().terminate();
    // After the screens left: neither an open player's helper nor the one started ahead
    // outlives the app, and the sound devices they and the other players let go of are closed.
    media::MediaPlayer::endHelpers();
    device::AudioOutput::endAll(media::MediaPlayer::kEndHelpersSeconds);
    return true;
}

// The HTTP thread before the pool: work waiting for an answer (a picture, a sync it asked the
// main queue to start) is told its request was cancelled rather than holding the end. Work on
// the pool may wait for the main queue (a call it handed to main, that call's answer). Again at
// no cost.
void endBackgroundWork()
{
    if (!foundation::HttpClient::shared().end(kThreadsEndSeconds))
        foundation::logWarning("shell", "the HTTP thread did not end in time");
    (void)foundation::RunLoop::main().runUntil(
        [] { return foundation::DispatchQueue::backgroundWorkCount() == 0; }, kThreadsEndSeconds);
}

bool endMailSessions()
{
    JTMailCore2Manager::releaseShareInstance();
    // The closing sessions end by themselves once their writes were answered (each answer
    // recorded on the main queue). A write still unanswered then is cut short below, as the
    // end of the process always cut it; the drafts and Sent copies the engine keeps go again
    // at the next run.
    (void)foundation::RunLoop::main().runUntil(
        [] { return mail::liveSessionThreads() == 0; }, kMailWritesGraceSeconds);
    if (mail::endSessionThreads(kMailThreadsEndSeconds))
        return true;
    foundation::logWarning(
        "shell", std::to_string(mail::liveSessionThreads()) + " mail session threads did not end");
    return false;
}

void endRun(int status, const std::function<void()>& closeStores)
{
    if (endMailSessions())
        return;
    // A mail thread still holds its connection: the exit handlers (static caches, the
    // libraries' own) must not run under it. The stores' queued work and files are written
    // first; the databases' committed transactions are on disk already.
    (void)foundation::DispatchQueue::waitForBackgroundIdle(2);
    if (closeStores)
        closeStores();
    std::fflush(nullptr);
    std::_Exit(status);
}

void endScreensAndServices(const std::shared_ptr<ui::Window>& window)
{
    // The screens first, while every service they reach still lives: the launched app's
    // window, the drawers, then whatever the shown window still holds.
    launchedApp().reset();
    TYDrawerSliderVC::releaseSharedState();
    if (window)
        window->setRootViewController(nullptr);
    Alert::dismissLoadingView();
    // What they handed to the main queue as they went (a draft's save, a bubble's last frame).
    foundation::RunLoop::main().drain();

    // The IM session: the managers let go of the stream, whose close goes out after what was
    // already sent (one queue); the server answers it, or the connection is cut at the bound.
    JTIM_SDK_Manager::endSession();
    auto& loop = foundation::RunLoop::main();
    if (!loop.runUntil([] { return xmpp::Stream::connectionCount() == 0; }, kImCloseSeconds)) {
        foundation::logInfo("shell", "the IM server did not answer the close in time: cut");
        xmpp::Stream::cutAllConnections();
        (void)loop.runUntil([] { return xmpp::Stream::connectionCount() == 0; }, kImCloseSeconds);
    }
    JTVoicePlaybackService::resetShared();
    loop.drain();
}

std::vector<std::string> endOwnThreads()
{
    if (!ui::WebView::endEngineThreads(kThreadsEndSeconds))
        foundation::logWarning("shell", "the web engine's pump did not end in time");
    endBackgroundWork();
    // The clock before the pool: a call it hands over after the pool's end would run on it.
    foundation::Clock::setShared(nullptr);
    if (!foundation::DispatchQueue::endBackgroundThreads(kThreadsEndSeconds))
        foundation::logWarning("shell", "a queue's work did not end in time");
    // The pool's last work may have asked for the clock again.
    foundation::Clock::setShared(nullptr);
    if (!foundation::Reachability::endInterfaceWatch())
        foundation::logWarning("shell", "the interface watch cannot be stopped");
    // A thread told to end above may be past its last statement and not yet gone.
    auto left = foundation::ownThreadsLeft(kThreadsEndSeconds);
    foundation::logInfo("shell", foundation::describeOwnThreadsLeft(left));
    return left;
}

int shellMain(int argc, char** argv, bool endThreads)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = ShellOptions::parse(args, &error);
    if (!options) {
        std::fprintf(stderr, "orbalt: %s\n(orbalt --help lists the options)\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(ShellOptions::usage().c_str(), stdout);
        return 0;
    }
    std::string serverSet;
    if (!resolveServerSet(*options, &serverSet)) {
        std::fprintf(stderr, "orbalt: ORBALT_SERVER_SET takes test or production, not %s\n",
            serverSet.c_str());
        return 2;
    }

    runServerSet() = serverSet;

    ScreenRegistry& screens = ScreenRegistry::shared();
    registerAllScreens(screens);
    if (options->open == "list") {
        // One column of names as wide as the longest, so every summary starts in line.
        int width = 0;
        for (const ScreenEntry* e : screens.entries())
            width = std::max(width, static_cast<int>(e->name.size()));
        for (const ScreenEntry* e : screens.entries())
            std::printf("%-*s  %s\n", width, e->name.c_str(), e->summary.c_str());
        return 0;
    }
    const ScreenEntry* screen = screens.find(options->open.empty() ? "launch" : options->open);
    if (!screen) {
        std::fprintf(stderr, "orbalt: no screen named %s (orbalt --open list names them)\n",
            options->open.c_str());
        return 2;
    }

    // Before any thread of ours starts (the keychain's, the modem watch's, the queues' pool):
    // GLib's types registered by several threads at once can deadlock the start.
    foundation::prepareGObjectTypes();
    host::SdlHost::prepareSdl();
    ui::Image::prepareDecoders();

    // A window run takes the quit signals from here on: one that comes while the app still
    // starts ends the run at the window's first turn instead of killing it half-started.
    std::shared_ptr<ui::Window> window;
    std::optional<LateQuitSignals> lateQuitSignals;  // outlives the host
    std::unique_ptr<host::SdlHost> sdl;
    // Whatever way the run ends, the screens' waits no longer ask a host that is gone.
    struct QuitAskedEnd {
        ~QuitAskedEnd() { ScreenRegistry::setQuitAsked(nullptr); }
    } quitAskedEnd;
    if (!options->headless) {
        ui::Screen::setSize(options->screen.value_or(ui::Size { 375, 667 }));
        window = std::make_shared<ui::Window>();
        lateQuitSignals.emplace(endThreads);
        sdl = std::make_unique<host::SdlHost>(window);
        sdl->catchQuitSignals();
        // A screen's open and stage wait for their data inside one turn of the window's loop:
        // a quit ends those waits, so that it never waits for a screen's picture state.
        ScreenRegistry::setQuitAsked([host = sdl.get()] { return host->quitWasAsked(); });
    }

    std::unique_ptr<ScratchHome> scratchHome;
    if (!options->open.empty()) {
        scratchHome = ScratchHome::make(&error);
        if (!scratchHome) {
            std::fprintf(stderr, "orbalt: %s\n", error.c_str());
            return 1;
        }
    } else if (!options->home.empty()) {
        foundation::AppHome::setHome(options->home);
    }
    // The keychain's queued writes and removals reach the keyring (each call within its
    // time-out) or its removal list, and the defaults' background saves their file, while the
    // process still runs, before the home goes.
    struct StoresEnd {
        ~StoresEnd() { close(); }
        void close()
        {
            if (closed)
                return;
            closed = true;
            foundation::UserDefaults::waitForBackgroundSaves();
            (void)foundation::UserDefaults::standard()->synchronize();  // logs its failure
            foundation::Keychain::resetShared();
        }
        bool closed = false;
    } storesEnd;
    // The stores and the scratch home close before the threads that write them end.
    auto closeStores = [&] {
        storesEnd.close();
        scratchHome.reset();
    };
    if (auto made = foundation::AppHome::ensureFolders(); !made) {
        std::fprintf(stderr, "orbalt: cannot prepare the home folder %s: %s\n",
            foundation::AppHome::home().c_str(), made.error().description().c_str());
        return 1;
    }
    choosePlatformServerSet(serverSet);
    installShellServices();

    if (options->headless) {
        std::filesystem::path dir
            = options->screenshotDir.empty() ? "screenshots" : options->screenshotDir;
        std::vector<ui::Size> sizes = { { 375, 667 }, { 414, 736 }, { 320, 568 } };
        if (options->screen)
            sizes = { *options->screen };
        auto files = writeScreenshots(*screen, dir, sizes, &error);
        endScreensAndServices(nullptr);
        signOutFixtureUser();
        media::MediaPlayer::endHelpers();
        device::AudioOutput::endAll(media::MediaPlayer::kEndHelpersSeconds);
        for (auto& f : files)
            std::printf("%s\n", f.string().c_str());
        const int status = files.size() == sizes.size() ? 0 : 1;
        if (status != 0)
            std::fprintf(stderr, "orbalt: %s\n", error.c_str());
        // While the stores and the home still stand: work finishing later would write into a
        // home already removed. Not for a run inside a longer process: the HTTP client is its.
        if (endThreads)
            endBackgroundWork();
        endRun(status, closeStores);
        closeStores();
        if (endThreads)
            (void)endOwnThreads();
        return status;
    }
    // The IM library tells 2G, 3G and 4G apart by the desktop's mobile modem, if it has one.
    auto modems = device::ModemWatch::start(device::Telephony::shared());
    window->makeKeyAndVisible();
    screen->open(*window);
    // Opened once, without a separate probe: a bare X server resets when its last client
    // leaves, and a probe's connection closing just before the window's would race that.
    const bool opened = sdl->open();
    if (!opened) {
        // open() has logged why.
        std::fprintf(stderr, "orbalt: no window; run with --headless --screenshot DIR instead\n");
    }
    if (opened && screen->stage) {
        // In the window too the screen comes to the state of its pictures (typed text, a voice
        // playing, a download under way), once the window shows.
        std::weak_ptr<ui::Window> shown = window;
        foundation::DispatchQueue::main()->async([screen, shown] {
            if (auto w = shown.lock()) {
                screen->stage(*w);
                foundation::logInfo("shell", "the screen is staged: " + screen->name);
            }
        });
    }
    const bool ran = opened && runWindowUntilQuit(*sdl);
    const int status = ran ? 0 : 1;
    // The one end of every run: screens, then services, then the host (its signal and display
    // threads), the mail sessions, the stores, and last the threads of ours.
    endScreensAndServices(window);
    // The helpers and sound devices of players the screens let go of only now (a video's, when
    // its screen went with the window), before SDL's state is freed.
    media::MediaPlayer::endHelpers();
    device::AudioOutput::endAll(media::MediaPlayer::kEndHelpersSeconds);
    ScreenRegistry::setQuitAsked(nullptr);
    sdl.reset();
    host::SdlHost::releaseSdl();
    window.reset();
    signOutFixtureUser();
    modems.reset();
    if (endThreads)
        endBackgroundWork();
    endRun(status, closeStores);
    closeStores();
    if (endThreads)
        (void)endOwnThreads();
    return status;
}
