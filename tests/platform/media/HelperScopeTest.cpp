// The helper's scope as the player makes it, under the tests' stand-in user manager (real
// cgroups) and without one: the helper is in its scope, with the bounds asked for, before it is
// handed its file; a manager that refuses or does not answer leaves the helper to the app's watch,
// the file handed over after the bounded wait at most, and says so in the log; a session with no
// manager says so once.
#include "platform/media/MediaPlayer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "platform/media/internal/HelperScope.h"
#include "platform/media/internal/MediaPlayerTestApi.h"
#include "tests/support/EscapeAttempts.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempHome.h"
#include "tests/support/UserManagerRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using media::internal::HelperScope;
using media::internal::MediaPlayerTestApi;
using media::internal::PlayerProcess;

constexpr double kWaitSeconds = 30;
constexpr long long kBound = 192LL * 1024 * 1024;

class Recorder : public media::MediaPlayerDelegate {
public:
    void mediaPlayerDidBecomeReady(media::MediaPlayer&) override { ++ready; }
    void mediaPlayerDidFail(media::MediaPlayer&, const std::string& reason) override
    {
        ++failures;
        lastFailure = reason;
    }
    int ready = 0;
    int failures = 0;
    std::string lastFailure;
};

// Where the hierarchy of `fsType` (with `option` among its super options) shows `path`.
std::string mountedFolder(
    const std::string& path, const std::string& fsType, const std::string& option)
{
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string skip;
        std::string root;
        std::string point;
        fields >> skip >> skip >> skip >> root >> point;
        const auto dash = line.find(" - ");
        std::istringstream tail(dash == std::string::npos ? "" : line.substr(dash + 3));
        std::string type;
        std::string source;
        std::string options;
        tail >> type >> source >> options;
        if (type == fsType
            && (option.empty()
                || ("," + options + ",").find("," + option + ",") != std::string::npos))
            return root == "/" ? point + path : point + path.substr(root.size());
    }
    return {};
}

struct Bounds {
    std::string memory;  // "" where the process is in no such cgroup
    std::string swap = "none";  // "none" without swap accounting
    std::string tasks;
};

// The bounds of the cgroups that `pid`'s /proc/PID/cgroup puts it in under `unit`.
Bounds boundsOf(pid_t pid, const std::string& unit)
{
    auto read = [](const std::string& path) {
        std::ifstream file(path);
        std::string value;
        file >> value;
        return value;
    };
    Bounds bounds;
    std::ifstream lines("/proc/" + std::to_string(pid) + "/cgroup");
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < unit.size() || line.compare(line.size() - unit.size(), unit.size(), unit))
            continue;
        const std::string path = line.substr(line.find(':', line.find(':') + 1) + 1);
        if (line.rfind("0::", 0) == 0) {
            const std::string folder = mountedFolder(path, "cgroup2", "");
            bounds.memory = read(folder + "/memory.max");
            if (std::ifstream(folder + "/memory.swap.max"))
                bounds.swap = read(folder + "/memory.swap.max");
            bounds.tasks = read(folder + "/pids.max");
        } else if (line.find(":memory:") != std::string::npos) {
            const std::string folder = mountedFolder(path, "cgroup", "memory");
            bounds.memory = read(folder + "/memory.limit_in_bytes");
            // Memory and swap together bounded to the memory: no swap.
            if (std::ifstream(folder + "/memory.memsw.limit_in_bytes"))
                bounds.swap
                    = std::to_string(std::stoll(read(folder + "/memory.memsw.limit_in_bytes"))
                        - std::stoll(bounds.memory));
        } else if (line.find(":pids:") != std::string::npos) {
            bounds.tasks = read(mountedFolder(path, "cgroup", "pids") + "/pids.max");
        }
    }
    return bounds;
}

class HelperScopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
        foundation::Clock::setShared(clock);
        MediaPlayerTestApi::setHelperMemoryBound(kBound);
        foundation::setLogSink(
            [this](foundation::LogLevel level, std::string_view tag, std::string_view message) {
                std::lock_guard lock(mutex);
                if (level >= foundation::LogLevel::Warning && tag == "media")
                    warnings.emplace_back(message);
            });
    }
    void TearDown() override
    {
        foundation::setLogSink(nullptr);
        MediaPlayerTestApi::setHelperMemoryBound(0);
        media::MediaPlayer::endHelpers();
        foundation::Clock::setShared(nullptr);
    }

    // A player of a fresh helper (none started ahead), once the helper has the file.
    std::shared_ptr<media::MediaPlayer> open()
    {
        media::MediaPlayer::endHelpers();
        EXPECT_EQ(testsupport::makeMp3Sound(home.path() / "tone.mp3", 0.5), "");
        auto player = media::MediaPlayer::create(home.path() / "tone.mp3", recorder);
        EXPECT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return recorder->ready + recorder->failures > 0; }, kWaitSeconds));
        return player;
    }
    // The scope's warnings (a sanitizer build's helper also says it runs without its
    // address-space bound, which is the build's, not the scope's).
    std::vector<std::string> warningsSaid()
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> said;
        for (const std::string& warning : warnings)
            if (warning.find("not bounded under the sanitizers") == std::string::npos)
                said.push_back(warning);
        return said;
    }

    std::shared_ptr<foundation::TestClock> clock = std::make_shared<foundation::TestClock>();
    testsupport::TempHome home;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::mutex mutex;
    std::vector<std::string> warnings;
};

TEST_F(HelperScopeTest, AHelperIsInItsBoundedScopeBeforeItHasItsFile)
{
    if (!testsupport::runsUnderTheStandInUserManager()) {
        testsupport::runUnderTheStandInUserManager(ORBALT_STAND_IN_USER_MANAGER);
        return;
    }
    auto player = open();
    ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
    const HelperScope* scope = MediaPlayerTestApi::helperScope(*player);
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->state(), HelperScope::State::Placed);
    const Bounds bounds = boundsOf(MediaPlayerTestApi::helperPid(*player), scope->unitName());
    EXPECT_EQ(bounds.memory, std::to_string(kBound));
    EXPECT_TRUE(bounds.swap == "0" || bounds.swap == "none") << bounds.swap;
    EXPECT_EQ(bounds.tasks, std::to_string(HelperScope::kTasksMax));
    EXPECT_FALSE(scope->killedAtItsBound());
    EXPECT_EQ(warningsSaid(), std::vector<std::string> {});
}

// A manager that refuses the scope, or answers nothing: the helper plays all the same, bounded
// by the app's watch, and the log says why. Unanswered, the file waits kScopeWaitSeconds at most.
TEST_F(HelperScopeTest, AManagerThatRefusesOrStallsLeavesTheHelperToTheWatch)
{
    struct Case {
        const char* fault;
        HelperScope::State state;
        const char* said;
    };
    const char* fault = std::getenv("ORBALT_STAND_IN_USER_MANAGER_FAULT");
    if (!testsupport::runsUnderTheStandInUserManager()) {
        for (const char* each : { "refuse", "stall" }) {
            SCOPED_TRACE(each);
            testsupport::ScopedEnv faulty("ORBALT_STAND_IN_USER_MANAGER_FAULT", each);
            testsupport::runUnderTheStandInUserManager(ORBALT_STAND_IN_USER_MANAGER);
        }
        return;
    }
    const Case c = std::string(fault) == "refuse"
        ? Case { "refuse", HelperScope::State::Failed,
              "the user manager made no scope: Refused by the test." }
        : Case { "stall", HelperScope::State::Pending, "" };
    const auto start = std::chrono::steady_clock::now();
    auto player = open();
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
    const HelperScope* scope = MediaPlayerTestApi::helperScope(*player);
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->state(), c.state);
    const std::string pid = std::to_string(MediaPlayerTestApi::helperPid(*player));
    const std::string expected = c.state == HelperScope::State::Failed
        ? "the player's helper " + pid + " runs without the kernel's memory bound (" + c.said
            + "); the app's own watch bounds it"
        : "the player's helper " + pid
            + " is handed its file before the user manager made its scope";
    EXPECT_EQ(warningsSaid(), std::vector<std::string> { expected });
    if (c.state == HelperScope::State::Pending) {
        EXPECT_GE(seconds, PlayerProcess::kScopeWaitSeconds);
    }
}

// Where the session has no user manager (here no bus at all), the log says so once, as a warning,
// however many helpers start; each is bounded by the app's watch.
[[noreturn]] void openTwiceWithoutABus(const std::filesystem::path& clip)
{
    testsupport::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    testsupport::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    std::mutex mutex;
    int said = 0;
    foundation::setLogSink(
        [&](foundation::LogLevel level, std::string_view tag, std::string_view message) {
            std::lock_guard lock(mutex);
            said += level == foundation::LogLevel::Warning && tag == "media"
                && message
                    == "the player's helpers run without the kernel's memory bound (the session "
                       "has no bus); the app's own watch bounds them";
        });
    int unavailable = 0;
    for (int player = 0; player < 2; ++player) {
        auto recorder = std::make_shared<Recorder>();
        auto opened = media::MediaPlayer::create(clip, recorder);
        foundation::RunLoop::main().runUntil(
            [&] { return recorder->ready + recorder->failures > 0; }, kWaitSeconds);
        const HelperScope* scope = MediaPlayerTestApi::helperScope(*opened);
        unavailable += scope && scope->state() == HelperScope::State::Unavailable;
    }
    media::MediaPlayer::endHelpers();
    foundation::setLogSink(nullptr);
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "unavailable=%d warnings=%d\n", unavailable, said);
    std::_Exit(0);
}

TEST_F(HelperScopeTest, WithoutAUserManagerTheLogSaysSoOnce)
{
    ASSERT_EQ(testsupport::makeMp3Sound(home.path() / "tone.mp3", 0.5), "");
    EXPECT_EXIT(openTwiceWithoutABus(home.path() / "tone.mp3"), ::testing::ExitedWithCode(0),
        "unavailable=2 warnings=1");
}

// Probe (attack on the scope): a decoder taken over in the helper tries to leave its bounded
// scope or lift its bounds, as the user it runs as may on the cgroups the manager delegated to
// the user: its pid written into its parent cgroup's cgroup.procs (the app's watch trusts the
// kernel once the scope is placed), a new child cgroup of its own, its own memory and task bounds
// written. Each is tried inside the running helper through ptrace; none may succeed, and the
// helper stays in its scope with its bounds.
std::string tryFromInside(pid_t pid, const std::vector<std::pair<std::string, int>>& attempts)
{
    int results[2];
    if (::pipe2(results, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t tracer = ::fork();
    if (tracer == 0) {
        std::string problem;
        std::ostringstream line;
        if (auto traced = testsupport::TracedCalls::attach(pid, problem)) {
            for (const auto& [path, how] : attempts) {
                const unsigned long at = traced->place(path.c_str(), path.size() + 1);
                long result = 0;
                if (how == -1) {
                    result = traced->call(SYS_mkdir, { at, 0755, 0, 0, 0, 0 });
                } else {
                    result = traced->call(SYS_openat,
                        { static_cast<unsigned long>(AT_FDCWD), at,
                            static_cast<unsigned long>(how | O_CLOEXEC), 0, 0, 0 });
                    if (result >= 0) {
                        // "0": the writer itself, as cgroup.procs takes it; "max": no bound.
                        const char* text
                            = path.find("cgroup.procs") != std::string::npos ? "0" : "max";
                        const unsigned long bytes = traced->place(text, std::strlen(text));
                        const long wrote = traced->call(SYS_write,
                            { static_cast<unsigned long>(result), bytes, std::strlen(text), 0, 0,
                                0 });
                        traced->call(
                            SYS_close, { static_cast<unsigned long>(result), 0, 0, 0, 0, 0 });
                        result = wrote;
                    }
                }
                line << path << (how == -1 ? " mkdir " : " write ")
                     << (result >= 0 ? "done" : "refused") << "\n";
            }
        } else {
            line << "not traced: " << problem;
        }
        const std::string text = line.str();
        [[maybe_unused]] const ssize_t written = ::write(results[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(results[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(results[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(results[0]);
    ::waitpid(tracer, nullptr, 0);
    return text;
}

TEST_F(HelperScopeTest, ProbeAHelperCannotLeaveOrLiftItsScope)
{
    if (!testsupport::runsUnderTheStandInUserManager()) {
        testsupport::runUnderTheStandInUserManager(ORBALT_STAND_IN_USER_MANAGER);
        return;
    }
    auto player = open();
    ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
    const HelperScope* scope = MediaPlayerTestApi::helperScope(*player);
    ASSERT_TRUE(scope);
    ASSERT_EQ(scope->state(), HelperScope::State::Placed);
    const pid_t helper = MediaPlayerTestApi::helperPid(*player);
    std::vector<std::pair<std::string, int>> attempts;
    std::ifstream lines("/proc/" + std::to_string(helper) + "/cgroup");
    for (std::string line; std::getline(lines, line);) {
        if (line.find(scope->unitName()) == std::string::npos)
            continue;
        const std::string path = line.substr(line.find(':', line.find(':') + 1) + 1);
        std::string folder;
        if (line.rfind("0::", 0) == 0)
            folder = mountedFolder(path, "cgroup2", "");
        else if (line.find(":memory:") != std::string::npos)
            folder = mountedFolder(path, "cgroup", "memory");
        else if (line.find(":pids:") != std::string::npos)
            folder = mountedFolder(path, "cgroup", "pids");
        if (folder.empty())
            continue;
        const std::string parent = folder.substr(0, folder.rfind('/'));
        attempts.emplace_back(parent + "/cgroup.procs", O_WRONLY);
        attempts.emplace_back(folder + "/escape", -1);
        for (const char* bound : { "memory.max", "memory.limit_in_bytes", "memory.swap.max",
                 "memory.memsw.limit_in_bytes", "pids.max" })
            if (::access((folder + "/" + bound).c_str(), F_OK) == 0)
                attempts.emplace_back(folder + "/" + bound, O_WRONLY);
    }
    ASSERT_FALSE(attempts.empty());
    const std::string said = tryFromInside(helper, attempts);
    std::string expected;
    for (const auto& [path, how] : attempts)
        expected += path + (how == -1 ? " mkdir " : " write ") + "refused\n";
    EXPECT_EQ(said, expected);
    const Bounds bounds = boundsOf(helper, scope->unitName());
    EXPECT_EQ(bounds.memory, std::to_string(kBound));
    EXPECT_EQ(bounds.tasks, std::to_string(HelperScope::kTasksMax));
}

}  // namespace
