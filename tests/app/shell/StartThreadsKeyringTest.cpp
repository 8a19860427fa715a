// The start's threads raced, many times, each time in a fresh process (GLib registers a type
// once per process): the modem watch looks for the system bus on its thread while the launch
// starts the keychain's worker, which opens the Secret Service (the throw-away GNOME keyring of
// tests/support/with-keyring.sh), and goes on to its first screen, decoding its pictures on the
// main thread. Every start must reach its login screen and end. The three threads leave a
// barrier together, and the modem watch's lead over the keychain differs from one start to the
// next, so that the runs sweep the threads' relative timing; a start that stops working (it uses
// no processor time for a while) is killed and named.
#include "app/UI/account/JTLoginVC.h"
#include "app/account/JTProfile.h"
#include "app/shell/AppDelegate.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include "platform/device/telephony/ModemWatch.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Keychain.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace shelltest {
namespace {

namespace fs = std::filesystem;

// Set in a start's process: how many microseconds the modem watch starts after the keychain's
// worker (before it when negative).
constexpr const char* kChildVariable = "ORBALT_START_RACE_DELAY_US";
// How many starts the race makes. While the threads registered GLib's types themselves, one
// start in several hundred deadlocked (one in fifty on the machine that found it), so the race
// makes as many as its time allows: at least kMinStarts, and more up to kMaxStarts while less
// than kStartsSeconds went by, so that a loaded machine stays far inside the binary's time-out.
// ORBALT_START_RACE_STARTS=N makes exactly N (the long runs of scripts/start-loop).
constexpr int kMinStarts = 40;
constexpr int kMaxStarts = 200;
constexpr auto kStartsSeconds = std::chrono::seconds(20);
constexpr const char* kStartsVariable = "ORBALT_START_RACE_STARTS";
constexpr int kAtOnce = 4;
// A start takes well under a second of processor time; the keyring's own time-out is 5 s. One
// that used no processor time for kStuckAfter is stuck: a deadlock leaves its threads asleep,
// while a start that a loaded machine slows keeps getting time, however little. However slowed,
// a start ends within kStartCeiling.
constexpr auto kStuckAfter = std::chrono::seconds(30);
constexpr auto kStartCeiling = std::chrono::seconds(150);
constexpr const char* kChildTest = "StartThreadsKeyringTest.OneStartReachesItsFirstScreen";

// Busy for `micros` microseconds: a sleep would hand the processor to the other threads.
void spin(long micros)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
    while (std::chrono::steady_clock::now() < until) { }
}

bool hasKeyring()
{
    return std::getenv("ORBALT_TEST_KEYRING_PASSWORD") != nullptr;
}

class StartThreadsKeyringTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        if (!hasKeyring())
            GTEST_SKIP() << "needs a Secret Service: run it through tests/support/with-keyring.sh "
                            "(ctest does)";
        UiTest::SetUp();
    }
};

// One start, in a process of its own: run by the test below, skipped otherwise.
TEST_F(StartThreadsKeyringTest, OneStartReachesItsFirstScreen)
{
    const char* delay = std::getenv(kChildVariable);
    if (!delay)
        GTEST_SKIP() << "one start of the race below, in a process of its own";
    testsupport::TempHome home;
    foundation::Keychain::setSecretServiceAllowed(true);
    foundation::Keychain::resetShared();
    // A later launch of this version: no guide, the routing's own first screen.
    JTProfile::shareInstance()->setGuideVersion(foundation::AppInfo::shortVersion());

    // The three threads of the start leave together: the modem watch's, the keychain's (started
    // as the launch starts it, by asking for the keychain) and the main thread with the launch
    // and its first screen's pictures. One of the first two waits `delay` microseconds.
    const long offset = std::atol(delay);
    std::barrier together(3);
    std::unique_ptr<device::ModemWatch> modems;
    std::thread modemStart([&] {
        together.arrive_and_wait();
        spin(std::max(0L, offset));
        modems = device::ModemWatch::start(device::Telephony::shared());
    });
    std::thread keychainStart([&] {
        together.arrive_and_wait();
        spin(std::max(0L, -offset));
        (void)foundation::Keychain::shared();
    });
    auto app = AppDelegate::create();
    together.arrive_and_wait();
    ASSERT_TRUE(app->didFinishLaunching(window));
    modemStart.join();
    keychainStart.join();
    // The keychain's worker opened the keyring and read it.
    foundation::Keychain::shared()->waitUntilIdle();

    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
    ASSERT_TRUE(nav);
    EXPECT_TRUE(std::dynamic_pointer_cast<JTLoginVC>(nav->topViewController()));
    EXPECT_EQ(foundation::Keychain::shared()->store(), foundation::Keychain::Store::SecretService);
    // Stopping the watch joins its thread, which must have come out of GLib.
    modems.reset();
    window->setRootViewController(nullptr);
    app.reset();
    foundation::Keychain::resetShared();
}

struct StartCount {
    int least;
    int most;
};

StartCount startCount()
{
    const char* text = std::getenv(kStartsVariable);
    const int count = text ? std::atoi(text) : 0;
    if (count > 0)
        return { count, count };
    return { kMinStarts, kMaxStarts };
}

// The modem watch's lead over the keychain's worker in start `index`: from −200 µs to 200 µs,
// across the window in which both register GIO's D-Bus types. Golden-ratio steps spread any
// number of starts evenly over the window, however many the time allows.
long offsetOf(int index)
{
    const double goldenRatioPart = 0.6180339887498949;
    const double place = std::fmod(index * goldenRatioPart, 1.0);
    return std::lround(-200 + 400 * place);
}

// Processor time the process `pid` used so far, in clock ticks; -1 when it cannot be read.
long long processorTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces; the fields after it start with the state (3rd).
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string skipped;
    for (int field = 3; field <= 13; ++field)
        fields >> skipped;
    long long user = 0, system = 0;
    fields >> user >> system;
    return fields ? user + system : -1;
}

struct Start {
    pid_t pid = -1;
    int pidfd = -1;
    int index = 0;
    fs::path log;
    std::chrono::steady_clock::time_point began;
    // When its processor time was last seen to grow, and what it was then.
    std::chrono::steady_clock::time_point lastWork;
    long long ticks = 0;
};

// The test binary again, running only the start above with the modem watch `delayUs` late, its
// output in `log`.
pid_t spawnStart(long delayUs, const fs::path& log)
{
    char self[4096];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return -1;
    self[length] = '\0';
    std::string filter = std::string("--gtest_filter=") + kChildTest;
    char* argv[] = { self, filter.data(), nullptr };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(kChildVariable) + "=" + std::to_string(delayUs));
    // The modem watch asks the system bus: here the private session bus, where no modem
    // manager runs, so that it really connects and asks.
    if (const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        env.push_back(std::string("DBUS_SYSTEM_BUS_ADDRESS=") + session);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(StartThreadsKeyringTest, EveryRacedStartReachesItsFirstScreen)
{
    if (std::getenv(kChildVariable))
        GTEST_SKIP() << "inside one start";
    const StartCount count = startCount();
    const auto began = std::chrono::steady_clock::now();
    auto another = [&](int next) {
        return next < count.least
            || (next < count.most && std::chrono::steady_clock::now() - began < kStartsSeconds);
    };
    testsupport::TempHome scratch;
    std::vector<Start> running;
    int next = 0, passed = 0;
    std::vector<std::string> failures;
    while ((another(next) || !running.empty()) && failures.empty()) {
        while (another(next) && static_cast<int>(running.size()) < kAtOnce) {
            Start start;
            start.index = next;
            start.log = scratch.path() / ("start-" + std::to_string(next) + ".log");
            start.pid = spawnStart(offsetOf(next), start.log);
            ASSERT_GT(start.pid, 0) << "cannot start the test binary again";
            start.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, start.pid, 0));
            ASSERT_GE(start.pidfd, 0);
            start.began = std::chrono::steady_clock::now();
            start.lastWork = start.began;
            running.push_back(start);
            ++next;
        }
        std::vector<pollfd> fds;
        for (const Start& s : running)
            fds.push_back({ s.pidfd, POLLIN, 0 });
        // Waits for the first start to end, or for the next look at whether one still works.
        auto look = running.front().lastWork + kStuckAfter;
        for (const Start& s : running)
            look = std::min(look, s.lastWork + kStuckAfter);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            look - std::chrono::steady_clock::now());
        (void)::poll(fds.data(), fds.size(), std::max<int>(0, static_cast<int>(left.count())));
        for (std::size_t i = running.size(); i-- > 0;) {
            Start& s = running[i];
            const bool ended = fds[i].revents & POLLIN;
            std::string stopped;  // why a start that did not end was stopped
            if (!ended) {
                const auto now = std::chrono::steady_clock::now();
                if (now - s.lastWork < kStuckAfter)
                    continue;
                const long long ticks = processorTicks(s.pid);
                if (ticks <= s.ticks)
                    stopped = "used no processor time for " + std::to_string(kStuckAfter.count())
                        + " s";
                else if (now - s.began >= kStartCeiling)
                    stopped = "did not end within " + std::to_string(kStartCeiling.count()) + " s";
                if (stopped.empty()) {
                    s.ticks = ticks;
                    s.lastWork = now;
                    continue;
                }
                ::kill(s.pid, SIGKILL);
            }
            int status = 0;
            ::waitpid(s.pid, &status, 0);
            ::close(s.pidfd);
            const std::string output = readAll(s.log);
            if (!ended)
                failures.push_back("start " + std::to_string(s.index) + " (offset "
                    + std::to_string(offsetOf(s.index)) + " µs) " + stopped + ":\n" + output);
            else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0
                || output.find("[  PASSED  ] 1 test.") == std::string::npos)
                failures.push_back("start " + std::to_string(s.index) + " failed:\n" + output);
            else
                ++passed;
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (Start& s : running) {
        ::kill(s.pid, SIGKILL);
        ::waitpid(s.pid, nullptr, 0);
        ::close(s.pidfd);
    }
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
    RecordProperty("starts", next);
    if (failures.empty())
        EXPECT_EQ(passed, next);
    else
        ADD_FAILURE() << passed << " starts passed before the first failure";
}

}  // namespace
}  // namespace shelltest
