// The app's quit from each kind of screen a user can be on, with the real executable on a
// private X server: `orbalt --open NAME` shows the screen in its window, and the quit comes as
// the desktop sends it (SIGTERM, SIGHUP after it at log-out, SIGINT from a terminal) or as a
// window manager closes the window. Each quit must end with status 0, no signal, within 5 s,
// with nothing of the sanitizers in the log and, as the run's last line, no thread of ours
// still alive. ORBALT_QUIT_ROUNDS sets the quits per screen and way (1 by default; 10 for a
// full run by hand). In a child process of its own, the end of a launched app is also checked
// where it broke: a screen holding a voice registration, in the window of the launched app,
// must not be destroyed by the exit handlers after the voice service is gone.
#include "app/UI/chat/model/JTAudioPlayerManager.h"
#include "app/UI/chat/model/JTVoicePlaybackService.h"
#include "app/common/ScreenRegistry.h"
#include "app/shell/ShellMain.h"
#include "app/shell/ShellScreens.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/Sanitized.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/Xvfb.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DownloadTask.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/OwnThreads.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/xmpp/Jid.h"
#include "platform/xmpp/Stream.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, True, Status) would clash with names above.
#include "tests/app/shell/AppProcessTestSupport.h"

namespace shelltest {
namespace {

// Under the sanitizers each step is several times slower, and the leak check at the exit scans
// the whole heap (the web engine's included).
constexpr double kQuitLimitSeconds = testsupport::kSanitized ? 15 : 5;

// How the user quits.
enum class Way { Term, HangUp, Interrupt, CloseWindow, CloseWindowAndTerm };

const char* nameOf(Way way)
{
    switch (way) {
    case Way::Term:
        return "SIGTERM";
    case Way::HangUp:
        return "SIGTERM then SIGHUP";
    case Way::Interrupt:
        return "SIGINT";
    case Way::CloseWindow:
        return "window closed";
    case Way::CloseWindowAndTerm:
        return "window closed and SIGTERM";
    }
    return "";
}

int quitRounds()
{
    const char* rounds = std::getenv("ORBALT_QUIT_ROUNDS");
    const int n = rounds ? std::atoi(rounds) : 1;
    return std::max(n, 1);
}

// The last line of `text` that is not empty.
std::string lastLine(const std::string& text)
{
    std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return {};
    std::size_t begin = text.rfind('\n', end);
    return text.substr(begin == std::string::npos ? 0 : begin + 1,
        end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

// Whether a thread of `pid` is named `name`.
bool runsThread(pid_t pid, std::string_view name)
{
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::string comm = readAll(task.path() / "comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        if (comm == name)
            return true;
    }
    return false;
}

struct Screen {
    const char* name;  // as --open takes it; "" for the app on a home of its own
    const char* what;
    // A thread of ours the screen's staged work runs on, alive when the quit comes.
    const char* busyThread = nullptr;
};

// Whether the screen is brought to a state once its window shows (text typed, a voice playing,
// a download under way): the quit comes after it.
bool isStaged(const char* name)
{
    static const ScreenRegistry* screens = [] {
        auto* registry = new ScreenRegistry();
        registerAllScreens(*registry);
        return registry;
    }();
    const ScreenEntry* entry = screens->find(name);
    return entry && entry->stage;
}

// An HTTP server on loopback that answers every GET with a 5 MB file, sent a little at a time
// for as long as the client stays: a download is under way whenever the app quits.
class TrickleServer {
public:
    TrickleServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(listener_, 16) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TrickleServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (int client : clients_)
            ::close(client);
        if (listener_ >= 0)
            ::close(listener_);
    }
    [[nodiscard]] std::string url() const
    {
        return port_ ? "http://127.0.0.1:" + std::to_string(port_) + "/download/1001/3018/3" : "";
    }

private:
    void serve()
    {
        static const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n"
                                        "Content-Length: 5242880\r\n\r\n";
        const std::string piece(4096, 'z');
        while (!stop_) {
            for (int client;
                 (client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK))
                 >= 0;) {
                // The request is not read: the answer comes whatever was asked.
                if (::send(client, head.data(), head.size(), MSG_NOSIGNAL)
                    != static_cast<ssize_t>(head.size())) {
                    ::close(client);
                    continue;
                }
                clients_.push_back(client);
            }
            std::erase_if(clients_, [&](int client) {
                char drain[4096];
                while (::recv(client, drain, sizeof drain, 0) > 0) { }
                if (::send(client, piece.data(), piece.size(), MSG_NOSIGNAL) < 0
                    && errno != EAGAIN) {
                    ::close(client);
                    return true;
                }
                return false;
            });
            pollfd idle { listener_, POLLIN, 0 };
            (void)::poll(&idle, 1, 50);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ { false };
    std::vector<int> clients_;  // the serving thread's
    std::thread thread_;
};

// The private X server the app's windows show on, one per suite.
template <class Base> class OnPrivateDisplay : public Base {
protected:
    static void SetUpTestSuite()
    {
        std::string why;
        auto xvfb = testsupport::Xvfb::start(&why);
        if (!xvfb) {
            std::fprintf(stderr, "no Xvfb: %s\n", why.c_str());
            return;
        }
        xvfb_ = new testsupport::Xvfb(std::move(*xvfb));
        display_ = new TestDisplay(xvfb_->display());
        // The desktop's sound server, as a user's session has one: a voice or a video plays
        // into it. Without one the app's sound devices still end, after SDL's longer search.
        if (auto sound = testsupport::SoundServer::start(why))
            sound_ = sound.release();
        else
            std::fprintf(stderr, "no sound server: %s\n", why.c_str());
    }
    static void TearDownTestSuite()
    {
        delete sound_;
        sound_ = nullptr;
        delete display_;
        display_ = nullptr;
        delete xvfb_;
        xvfb_ = nullptr;
    }

    // The app's environment: this display, no desktop bus, its scratch home under `root`.
    static std::vector<std::pair<std::string, std::string>> appEnv(const fs::path& root)
    {
        static TrickleServer* files = new TrickleServer();  // serves the suite's runs
        std::vector<std::pair<std::string, std::string>> env {
            // The cloud disk's download page fetches its file here.
            { "ORBALT_FIXTURE_DOWNLOAD_URL", files->url() },
            { "DISPLAY", xvfb_->display() },
            { "SDL_VIDEODRIVER", "x11" },
            { "WAYLAND_DISPLAY", "" },
            // No desktop bus: the keychain is the scratch home's file.
            { "DBUS_SESSION_BUS_ADDRESS", "" },
            { "DBUS_SYSTEM_BUS_ADDRESS", "" },
            // The scratch home of --open goes here, and with the run.
            { "TMPDIR", (root / "tmp").string() },
        };
        if (sound_) {
            env.emplace_back("XDG_RUNTIME_DIR", sound_->runtimeFolder().string());
            env.emplace_back("PULSE_SERVER", sound_->address());
        }
        return env;
    }

    static inline testsupport::Xvfb* xvfb_ = nullptr;
    static inline testsupport::SoundServer* sound_ = nullptr;
    static inline TestDisplay* display_ = nullptr;
};

// What every quit must come to, `took` seconds after it was asked.
void expectCleanEnd(AppProcess& app, double took, const fs::path& log)
{
    const std::string text = readAll(log);
    EXPECT_EQ(app.exitCode(), 0) << text;
    EXPECT_LT(took, kQuitLimitSeconds) << text;
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
    EXPECT_EQ(text.find("runtime error:"), std::string::npos) << text;
    EXPECT_NE(lastLine(text).find("threads of ours still alive: none"), std::string::npos) << text;
}

// Asks `app`, whose window `shown` is, to quit the way the user does; false when a signal
// cannot be sent.
bool askToQuit(const AppProcess& app, Way way, const TestDisplay& display, Window shown)
{
    switch (way) {
    case Way::Term:
        return ::kill(app.pid(), SIGTERM) == 0;
    case Way::HangUp:
        return ::kill(app.pid(), SIGTERM) == 0 && ::kill(app.pid(), SIGHUP) == 0;
    case Way::Interrupt:
        return ::kill(app.pid(), SIGINT) == 0;
    case Way::CloseWindow:
        display.closeWindow(shown);
        return true;
    case Way::CloseWindowAndTerm:
        // Both ends asked at once: the second comes while the first is under way.
        display.closeWindow(shown);
        return ::kill(app.pid(), SIGTERM) == 0;
    }
    return false;
}

using ScreensQuitProcessTest = OnPrivateDisplay<testing::TestWithParam<Screen>>;

TEST_P(ScreensQuitProcessTest, EveryWayOfQuittingEndsTheRunCleanly)
{
    ASSERT_TRUE(xvfb_ && display_ && display_->isOpen());
    const Screen& screen = GetParam();
    const std::string label = *screen.name ? screen.name : "own-home";
    const fs::path root = fs::path(ORBALT_BINARY_DIR) / "test-artifacts" / "screens-quit" / label;
    fs::remove_all(root);
    fs::create_directories(root / "tmp");
    const auto env = appEnv(root);
    const int rounds = quitRounds();
    double longest = 0;
    for (Way way :
        { Way::Term, Way::HangUp, Way::Interrupt, Way::CloseWindow, Way::CloseWindowAndTerm }) {
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(label + ": " + nameOf(way) + ", quit " + std::to_string(round + 1));
            const fs::path log = root
                / ("run-" + std::to_string(static_cast<int>(way)) + "-" + std::to_string(round + 1)
                    + ".log");
            // The app on its own home starts where the previous quit left it.
            const std::vector<std::string> args = *screen.name
                ? std::vector<std::string> { "--open", screen.name }
                : std::vector<std::string> { "--home", (root / "home").string() };
            AppProcess app(args, env, log);
            ASSERT_TRUE(app.started());
            Window shown = 0;
            ASSERT_TRUE(foundation::RunLoop::main().runUntil(
                [&] { return (shown = display_->shownWindowOf(app.pid())) != 0 || app.ended(); },
                60))
                << readAll(log) << "its threads:\n"
                << threadsOf(app.pid());
            ASSERT_NE(shown, 0u) << readAll(log);
            if (*screen.name && isStaged(screen.name)) {
                ASSERT_TRUE(foundation::RunLoop::main().runUntil(
                    [&] {
                        return readAll(log).find("the screen is staged: ") != std::string::npos
                            || app.ended();
                    },
                    60))
                    << readAll(log);
            }
            if (screen.busyThread) {
                ASSERT_TRUE(foundation::RunLoop::main().runUntil(
                    [&] { return runsThread(app.pid(), screen.busyThread) || app.ended(); }, 30))
                    << readAll(log);
                ASSERT_TRUE(runsThread(app.pid(), screen.busyThread))
                    << screen.busyThread << " never ran\n"
                    << threadsOf(app.pid()) << readAll(log);
            }

            const auto quitAt = std::chrono::steady_clock::now();
            ASSERT_TRUE(askToQuit(app, way, *display_, shown));
            // Waited for longer than allowed, so that a slow end shows as a slow end.
            const bool ended = foundation::RunLoop::main().runUntil(
                [&] { return app.ended(); }, 4 * kQuitLimitSeconds);
            const double took
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - quitAt).count();
            longest = std::max(longest, took);
            ASSERT_TRUE(ended) << "no end, its threads:\n" << threadsOf(app.pid()) << readAll(log);
            expectCleanEnd(app, took, log);
        }
    }
    RecordProperty("longest_quit_ms", static_cast<int>(longest * 1000));
    std::printf("%s: longest quit %.0f ms\n", label.c_str(), longest * 1000);
}

// Each screen as --open shows it in a window, in the state of its pictures where it has one (a
// voice playing, a download under way, text typed).
INSTANTIATE_TEST_SUITE_P(, ScreensQuitProcessTest,
    testing::Values(Screen { "", "the app launched on a home of its own: the guide, then login" },
        Screen { "launch", "the launched app, before anyone signs in" },
        Screen { "main-tabbar", "the tab bar of a signed-in user, at the first tab's root" },
        Screen { "conversations", "the conversation list" },
        Screen { "contacts-main", "the contacts tab" }, Screen { "home", "the 首页 tab" },
        Screen { "more", "the 更多 tab" },
        Screen { "chat", "a one-to-one chat with a voice message" },
        Screen { "chat-voice-playing", "a one-to-one chat with its voice message playing",
            "ob-audio-out" },
        Screen { "group-chat", "a group chat" },
        Screen { "chat-image-browser", "the picture viewer" },
        Screen { "mail-player", "a video playing" },
        Screen { "cloud-download", "the cloud disk's download page, its address arrived" },
        Screen {
            "cloud-downloading", "the cloud disk's download page, its file coming", "ob-download" },
        Screen { "mail-viewer", "the mail viewer" }, Screen { "approval", "the 审批 web page" },
        Screen { "mail-compose", "the mail composer" },
        Screen { "mail-home", "the mail tab's root" }, Screen { "settings", "a settings page" },
        Screen { "contact-detail", "a contact's card" },
        Screen { "urgent-composer", "the urgent-letter composer" },
        Screen { "task-chat", "a task's discussion" }, Screen { "sign-in", "the credits page" },
        Screen { "mail-compose-subject", "the composer with its subject typed" },
        Screen { "task-list", "the work tab" },
        Screen { "chat-recording", "a voice being recorded on the chat's input bar" },
        Screen { "web-page", "an in-app web page, its web process running" },
        Screen { "conference-running", "a running phone conference" },
        Screen { "image-picker", "the photo picker's grid, two ticked" },
        Screen { "global-action-sheet", "an action sheet open" },
        Screen { "work-circle", "the work circle's timeline" }),
    [](const auto& info) {
        std::string name = *info.param.name ? info.param.name : "own-home";
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A screen being brought to its state when the quit comes: the stage still waits for what it
// shows (a page, a held recording), and the quit comes once the window shows.
struct StagedQuit {
    const char* name;
    const char* what;
    Way way;
};

using QuitWhileStagingTest = OnPrivateDisplay<testing::TestWithParam<StagedQuit>>;

// The quit does not wait for the stage to reach its state: the run ends within the quit's bound
// however long the stage would have waited.
TEST_P(QuitWhileStagingTest, ProbeAQuitDuringTheStageEndsTheRunInTime)
{
    ASSERT_TRUE(xvfb_ && display_ && display_->isOpen());
    const StagedQuit& param = GetParam();
    ASSERT_TRUE(isStaged(param.name)) << param.name;
    const fs::path root = fs::path(ORBALT_BINARY_DIR) / "test-artifacts" / "screens-quit"
        / (std::string("staging-") + param.name);
    fs::remove_all(root);
    fs::create_directories(root / "tmp");
    const fs::path log = root / ("run-" + std::to_string(static_cast<int>(param.way)) + ".log");
    AppProcess app({ "--open", param.name }, appEnv(root), log);
    ASSERT_TRUE(app.started());
    Window shown = 0;
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return (shown = display_->shownWindowOf(app.pid())) != 0 || app.ended(); }, 60))
        << readAll(log);
    ASSERT_NE(shown, 0u) << readAll(log);
    const auto quitAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(askToQuit(app, param.way, *display_, shown));
    const std::string atQuit = readAll(log);
    const bool ended
        = foundation::RunLoop::main().runUntil([&] { return app.ended(); }, 4 * kQuitLimitSeconds);
    const double took
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - quitAt).count();
    ASSERT_TRUE(ended) << "no end, its threads:\n" << threadsOf(app.pid()) << readAll(log);
    // Else the quit came after the stage and shows nothing of it.
    ASSERT_EQ(atQuit.find("the screen is staged: "), std::string::npos) << atQuit;
    std::printf(
        "%s, %s while staging: ended in %.0f ms\n", param.name, nameOf(param.way), took * 1000);
    expectCleanEnd(app, took, log);
}

INSTANTIATE_TEST_SUITE_P(, QuitWhileStagingTest,
    testing::Values(
        // Its stage waits 10 s for a preview from a web host that never resolves.
        StagedQuit { "cloud-preview", "a cloud document's preview, its page loading", Way::Term },
        StagedQuit {
            "cloud-preview", "a cloud document's preview, its page loading", Way::CloseWindow },
        StagedQuit { "cloud-preview", "a cloud document's preview, its page loading", Way::HangUp },
        // Its stage holds the microphone button for 2.5 s.
        StagedQuit { "task-chat-input-4", "a task's discussion recording a voice", Way::Interrupt },
        StagedQuit {
            "task-chat-input-4", "a task's discussion recording a voice", Way::CloseWindowAndTerm },
        // Its stage waits for the web engine to draw the body and its pictures.
        StagedQuit { "mail-viewer", "the mail viewer drawing its body", Way::Term }),
    [](const auto& info) {
        std::string name
            = std::string(info.param.name) + "_" + std::to_string(static_cast<int>(info.param.way));
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

using LateQuitSignalsTest = OnPrivateDisplay<testing::TestWithParam<const char*>>;

// Quit signals keep coming while the run ends (the desktop's SIGHUP some time after its
// SIGTERM at log-out, Ctrl+C pressed again and again): they do not cut the end short. Each
// screen is quit by SIGTERM, then SIGHUP, SIGINT and SIGTERM come every 2 ms until the process
// has ended, so some arrive once the window's host is gone and the run's last parts end.
TEST_P(LateQuitSignalsTest, ProbeQuitSignalsDuringTheEndDoNotCutItShort)
{
    ASSERT_TRUE(xvfb_ && display_ && display_->isOpen());
    const char* name = GetParam();
    const fs::path root = fs::path(ORBALT_BINARY_DIR) / "test-artifacts" / "screens-quit"
        / ("late-" + std::string(name));
    fs::remove_all(root);
    fs::create_directories(root / "tmp");
    const fs::path log = root / "run.log";
    AppProcess app({ "--open", name }, appEnv(root), log);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return display_->shownWindowOf(app.pid()) != 0 || app.ended(); }, 60))
        << readAll(log);
    if (isStaged(name)) {
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] {
                return readAll(log).find("the screen is staged: ") != std::string::npos
                    || app.ended();
            },
            60))
            << readAll(log);
    }
    ASSERT_FALSE(app.ended()) << readAll(log);
    const auto quitAt = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    const auto giveUp = quitAt + std::chrono::seconds(static_cast<int>(4 * kQuitLimitSeconds));
    constexpr int kLate[] = { SIGHUP, SIGINT, SIGTERM };
    int sent = 0;
    while (!app.ended() && std::chrono::steady_clock::now() < giveUp) {
        // Pacing only: the end is waited for by ended().
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        (void)::kill(app.pid(), kLate[sent++ % 3]);
    }
    const double took
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - quitAt).count();
    ASSERT_TRUE(app.ended()) << "no end, its threads:\n" << threadsOf(app.pid()) << readAll(log);
    std::printf("%s: ended in %.0f ms after %d late signals\n", name, took * 1000, sent);
    expectCleanEnd(app, took, log);
    // The scratch home went with the run.
    EXPECT_TRUE(fs::is_empty(root / "tmp")) << readAll(log);
}

INSTANTIATE_TEST_SUITE_P(, LateQuitSignalsTest,
    testing::Values("mail-viewer", "cloud-downloading", "task-list", "main-tabbar"),
    [](const auto& info) {
        std::string name = info.param;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// Whether a thread of `pid` has the name of one of ours: the app is well into its start.
bool runsOwnThread(pid_t pid)
{
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        if (readAll(task.path() / "comm").starts_with("ob-"))
            return true;
    }
    return false;
}

// The signals the process catches now, as the kernel shows them, for a failure's message.
std::string caughtSignalsOf(pid_t pid)
{
    const std::string status = readAll("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find("SigCgt:");
    return at == std::string::npos ? "" : status.substr(at, status.find('\n', at) - at);
}

using QuitWhileStartingTest = OnPrivateDisplay<testing::Test>;

// The desktop's quit may come while the app still starts (a log-out right after the log-in):
// a signal then, before the window shows, ends the run as a quit does, not by the signal.
TEST_F(QuitWhileStartingTest, ProbeAQuitSignalBeforeTheWindowShowsEndsTheRunCleanly)
{
    ASSERT_TRUE(xvfb_ && display_ && display_->isOpen());
    const fs::path root
        = fs::path(ORBALT_BINARY_DIR) / "test-artifacts" / "screens-quit" / "while-starting";
    fs::remove_all(root);
    fs::create_directories(root / "tmp");
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(std::string("signal ") + ::sigabbrev_np(signal));
        const fs::path log = root / ("run-" + std::to_string(signal) + ".log");
        AppProcess app({ "--open", "main-tabbar" }, appEnv(root), log);
        ASSERT_TRUE(app.started());
        bool starting = false;
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] {
                starting = runsOwnThread(app.pid()) && display_->shownWindowOf(app.pid()) == 0;
                return starting || display_->shownWindowOf(app.pid()) != 0 || app.ended();
            },
            60))
            << readAll(log);
        ASSERT_TRUE(starting) << "the window showed before a thread of ours ran\n" << readAll(log);
        const std::string caught = caughtSignalsOf(app.pid());
        const auto quitAt = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(app.pid(), signal), 0);
        const bool ended = foundation::RunLoop::main().runUntil(
            [&] { return app.ended(); }, 4 * kQuitLimitSeconds);
        const double took
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - quitAt).count();
        ASSERT_TRUE(ended) << "no end, its threads:\n" << threadsOf(app.pid()) << readAll(log);
        SCOPED_TRACE("caught at the signal: " + caught);
        std::printf("%s while starting: ended in %.0f ms, status %d\n", ::sigabbrev_np(signal),
            took * 1000, app.exitCode());
        expectCleanEnd(app, took, log);
    }
}

// A screen that keeps a voice registration, as a chat does; on its way out it records whether
// the voice service still lived.
bool gServiceLivedAtScreenEnd = false;

class VoiceScreen : public ui::ViewController {
public:
    VoiceScreen()
        : voice_(JTAudioPlayerManager::create())
    {
    }
    ~VoiceScreen() override
    {
        gServiceLivedAtScreenEnd = JTVoicePlaybackService::existing() != nullptr;
    }
    [[nodiscard]] const std::shared_ptr<JTAudioPlayerManager>& voice() const { return voice_; }

private:
    std::shared_ptr<JTAudioPlayerManager> voice_;
};

class LaunchedAppEndTest : public ui::testing::UiTest {
protected:
    testsupport::TempHome home_;
};

// The window of the launched app shows a screen with a voice registration made after the
// launch, as a chat opened from the tab bar is. The run's end lets it go while the voice
// service lives (status 0); without it, the exit handlers must not reach the screen at all
// (status 0 too; a screen destroyed there after the service died ends in a signal).
TEST_F(LaunchedAppEndTest, TheScreensOfTheLaunchedAppEndBeforeTheirServices)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto quit = [this](bool definedEnd) {
        registerShellScreens(ScreenRegistry::shared());
        const ScreenEntry* launch = ScreenRegistry::shared().find("launch");
        if (!launch)
            std::_Exit(10);
        launch->open(*window);
        auto screen = std::make_shared<VoiceScreen>();
        screen->voice()->beginObserver();
        window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        foundation::RunLoop::main().drain();
        std::weak_ptr<VoiceScreen> weak = screen;
        screen.reset();
        if (definedEnd) {
            endScreensAndServices(window);
            if (!weak.expired())
                std::_Exit(11);
            if (!gServiceLivedAtScreenEnd)
                std::_Exit(12);
            if (JTVoicePlaybackService::existing())
                std::_Exit(13);
        }
        // Only the launched app holds the window now, as in the app.
        window.reset();
        std::exit(0);
    };
    EXPECT_EXIT(quit(true), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(quit(false), testing::ExitedWithCode(0), "");
}

// A server on loopback that takes connections and never answers; its port, -1 when none.
int silentServer(int& port)
{
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(server, 4) != 0
        || ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return server;
}

// A screen holding a download still under way, as the cloud disk's download page does.
class DownloadScreen : public ui::ViewController {
public:
    DownloadScreen(const std::string& url, const fs::path& file)
    {
        foundation::DownloadRequest request;
        request.url = url;
        request.destinationPath = file.string();
        task_ = foundation::DownloadTask::start(
            request, [](std::uint64_t, std::uint64_t) {}, [](foundation::DownloadResult) {});
    }

private:
    std::unique_ptr<foundation::DownloadTask> task_;
};

// A download thread still waiting for the server's bytes at the quit ends with its screen:
// the run's end names no thread of ours and keeps within its bound.
TEST_F(LaunchedAppEndTest, ADownloadUnderWayAtTheEndEndsWithItsScreen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto quit = [this] {
        // A server that takes the connection and never answers: the download waits for bytes.
        int port = 0;
        const int server = silentServer(port);
        if (server < 0)
            std::_Exit(10);
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big.zip";
        window->setRootViewController(std::make_shared<ui::NavigationController>(
            std::make_shared<DownloadScreen>(url, home_.path() / "big.zip")));
        // The connection is in the server's queue: the download thread is under way.
        pollfd waiting { server, POLLIN, 0 };
        if (::poll(&waiting, 1, 30000) != 1)
            std::_Exit(11);
        const auto ours = foundation::otherThreads().ours;
        if (std::find(ours.begin(), ours.end(), "ob-download") == ours.end())
            std::_Exit(12);
        const auto quitAt = std::chrono::steady_clock::now();
        endScreensAndServices(window);
        window.reset();
        const auto left = endOwnThreads();
        const double took
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - quitAt).count();
        for (const auto& name : left)
            std::fprintf(stderr, "left: %s\n", name.c_str());
        std::fprintf(stderr, "the end took %.0f ms\n", took * 1000);
        std::_Exit(!left.empty() ? 13 : took >= 2 ? 14 : 0);
    };
    EXPECT_EXIT(quit(), testing::ExitedWithCode(0), "");
}

// A request still unanswered at the quit (a picture from a server that does not answer, as a
// contact's card loads them): the end of the run leaves no thread of ours behind, the timer
// thread that would have timed the request out included.
TEST(RunEndTest, ProbeARequestUnansweredAtTheEndLeavesNoThreadOfOurs)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto quit = [] {
        int port = 0;
        const int server = silentServer(port);
        if (server < 0)
            std::_Exit(10);
        foundation::HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(port) + "/avatar.png";
        (void)foundation::HttpClient::shared().send(request, [](foundation::HttpResult) {});
        // The connection is in the server's queue: the request is under way.
        pollfd waiting { server, POLLIN, 0 };
        if (::poll(&waiting, 1, 30000) != 1)
            std::_Exit(11);
        const auto left = endOwnThreads();
        for (const auto& name : left)
            std::fprintf(stderr, "left: %s\n", name.c_str());
        std::_Exit(left.empty() ? 0 : 13);
    };
    EXPECT_EXIT(quit(), testing::ExitedWithCode(0), "");
}

// Work on the pool that waits for an answer at the quit, as the work tab's first load does: one
// hands a sync to the main queue and waits for its answer (the main queue has not reached it
// yet), one waits for a picture from a server that takes the connection and never answers. The
// end tells both their requests were cancelled, and the pool's threads end within their bound.
TEST(RunEndTest, WorkWaitingForAnAnswerAtTheEndIsToldItWasCancelled)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto quit = [] {
        int port = 0;
        const int server = silentServer(port);
        if (server < 0)
            std::_Exit(10);
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/p.jpg";
        auto answers = std::make_shared<std::atomic<int>>(0);
        auto cancelled = std::make_shared<std::atomic<int>>(0);
        auto told = [answers, cancelled](const foundation::HttpResult& result) {
            if (result.error
                && result.error->code == static_cast<int>(foundation::URLError::Cancelled))
                ++*cancelled;
            ++*answers;
        };
        // Through the main queue, as a blocking sync is made.
        foundation::DispatchQueue::global()->async([url, told] {
            foundation::DispatchSemaphore answered(0);
            foundation::DispatchQueue::main()->async([&] {
                foundation::HttpRequest request;
                request.url = url;
                (void)foundation::HttpClient::shared().send(request, [&](foundation::HttpResult r) {
                    told(r);
                    answered.signal();
                });
            });
            answered.wait();
        });
        // Straight to the server, answered on the pool, as a picture's download is.
        foundation::DispatchQueue::global()->async([url, told] {
            foundation::DispatchSemaphore answered(0);
            foundation::HttpRequest request;
            request.url = url;
            (void)foundation::HttpClient::shared().send(
                request,
                [&](foundation::HttpResult r) {
                    told(r);
                    answered.signal();
                },
                foundation::DispatchQueue::global());
            answered.wait();
        });
        // The picture's connection is in the server's queue and the sync waits on main.
        pollfd waiting { server, POLLIN, 0 };
        if (::poll(&waiting, 1, 30000) != 1)
            std::_Exit(11);
        const auto posted = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (foundation::RunLoop::main().queuedCount() == 0) {
            if (std::chrono::steady_clock::now() > posted)
                std::_Exit(12);
            std::this_thread::yield();
        }
        const auto left = endOwnThreads();
        for (const auto& name : left)
            std::fprintf(stderr, "left: %s\n", name.c_str());
        std::fprintf(stderr, "answers %d, cancelled %d\n", answers->load(), cancelled->load());
        std::_Exit(!left.empty() ? 13 : answers->load() != 2 || cancelled->load() != 2 ? 14 : 0);
    };
    EXPECT_EXIT(quit(), testing::ExitedWithCode(0), "");
}

// The IM server stops answering (stopped, or its machine gone) with the connection still up:
// the stream's closing tag gets no answer, and the end does not wait for the stream's own
// time-out (kCloseTimeoutSeconds) beyond its bound, nor leave the stream's threads behind.
TEST(RunEndTest, AnImServerThatNoLongerAnswersDelaysTheEndOnlyToItsBound)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto quit = [] {
        int port = 0;
        const int server = silentServer(port);
        auto jid = xmpp::Jid::parse("10001_1001@im.orbalt.test/desktop");
        if (server < 0 || !jid)
            std::_Exit(10);
        auto stream = xmpp::Stream::create();
        stream->setHostName("127.0.0.1");
        stream->setHostPort(static_cast<std::uint16_t>(port));
        stream->setMyJid(*jid);
        if (!stream->connect(30))
            std::_Exit(11);
        // Taken, then never read or answered.
        pollfd waiting { server, POLLIN, 0 };
        if (::poll(&waiting, 1, 30000) != 1 || ::accept(server, nullptr, nullptr) < 0)
            std::_Exit(12);
        const auto quitAt = std::chrono::steady_clock::now();
        // As the IM managers do at the end: the closing tag goes, the stream is let go.
        stream->disconnect();
        stream.reset();
        endScreensAndServices(nullptr);
        const auto left = endOwnThreads();
        const double took
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - quitAt).count();
        for (const auto& name : left)
            std::fprintf(stderr, "left: %s\n", name.c_str());
        std::fprintf(stderr, "the end took %.0f ms\n", took * 1000);
        std::_Exit(!left.empty() ? 13 : took >= kImCloseSeconds + 1 ? 14 : 0);
    };
    EXPECT_EXIT(quit(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace shelltest
