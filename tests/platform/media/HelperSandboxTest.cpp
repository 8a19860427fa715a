// The real helper as the player starts it, seen from outside and tried from inside: started from
// an app whose terminal is its controlling terminal and its output, it holds no terminal and
// nothing else of the app's, has no controlling terminal, a process group and namespaces of its
// own (but the app's session, which is also its scheduling group), and the ways out a decoder taken
// over would try, called into the running, confined helper as a debugger calls into its target,
// reach nothing. What a helper writes reaches the app's log, a line at a time, bounded. When the
// app quits, no helper outlives it: not the spare, not one that cleared its death signal. Helpers
// that are not the real one are shell scripts named by ORBALT_MEDIA_HELPER.
#include "platform/media/MediaPlayer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "platform/media/internal/MediaPlayerTestApi.h"
#include "tests/support/EscapeAttempts.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/Sanitized.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::kSanitized;

constexpr double kWaitSeconds = 30;
constexpr const char* kPidsVariable = "ORBALT_TEST_HELPER_PIDS";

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

class HelperSandboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
        media::MediaPlayer::setSyncToClock(false);
        foundation::Clock::setShared(clock);
    }
    void TearDown() override
    {
        // A helper started ahead from a stand-in is not left for the next test.
        media::MediaPlayer::endHelpers();
        media::MediaPlayer::setSyncToClock(true);
        foundation::Clock::setShared(nullptr);
    }

    bool waitFor(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, kWaitSeconds);
    }
    // A stand-in helper: a shell script run with the helper's arguments.
    std::string standIn(const std::string& name, const std::string& script)
    {
        const auto path = home.path() / name;
        std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }

    std::shared_ptr<foundation::TestClock> clock = std::make_shared<foundation::TestClock>();
    testsupport::TempHome home;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// The fields of /proc/PID/stat, numbered as in proc(5) (the pid is 1); the name is left out.
std::vector<std::string> statFields(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream after(text.substr(text.rfind(')') + 2));
    std::vector<std::string> fields = { "", std::to_string(pid), "" };
    for (std::string field; after >> field;)
        fields.push_back(field);
    return fields;
}

bool sharesNamespace(pid_t pid, const char* kind)
{
    std::error_code ec;
    const auto theirs
        = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/" + kind, ec);
    return !ec && theirs == std::filesystem::read_symlink(std::string("/proc/self/ns/") + kind, ec);
}

struct Held {
    std::string standardDescriptors;  // what 0, 1, 2 and 3 are
    bool terminal = false;
    int sharedWithApp = 0;  // objects the app holds too, but for its output pipe, /dev/null and
                            // the frame buffer
};

std::string kindOf(const struct stat& about, dev_t terminal)
{
    if (S_ISCHR(about.st_mode))
        return about.st_rdev == makedev(1, 3) ? "null"
            : about.st_rdev == terminal       ? "terminal"
                                              : "device";
    if (S_ISFIFO(about.st_mode))
        return "pipe";
    if (S_ISSOCK(about.st_mode))
        return "socket";
    return "file";
}

// What the process `pid` holds, against what this process holds.
Held heldBy(pid_t pid, dev_t terminal)
{
    std::set<std::pair<dev_t, ino_t>> ours;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat about { };
        if (::stat(entry.path().c_str(), &about) == 0)
            ours.emplace(about.st_dev, about.st_ino);
    }
    Held held;
    struct stat output { };
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
    ::stat((folder + "1").c_str(), &output);
    for (int fd = 0; fd < 4; ++fd) {
        struct stat about { };
        held.standardDescriptors += (fd ? "," : "")
            + (::stat((folder + std::to_string(fd)).c_str(), &about) == 0 ? kindOf(about, terminal)
                                                                          : "none");
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat about { };
        if (::stat(entry.path().c_str(), &about) != 0)
            continue;
        held.terminal
            |= S_ISCHR(about.st_mode) && (about.st_rdev == terminal || major(about.st_rdev) == 5);
        const bool outputPipe = S_ISFIFO(about.st_mode) && about.st_ino == output.st_ino;
        const bool null = S_ISCHR(about.st_mode) && about.st_rdev == makedev(1, 3);
        // The frame buffer the helper made and handed over, which the app keeps a copy of once
        // the first frame came; and the one inode of every eventfd, epoll or timerfd (GLib's
        // wake-ups on both sides), which shares nothing.
        std::error_code ec;
        const std::string link = std::filesystem::read_symlink(entry.path(), ec).string();
        const bool frameBuffer = link.rfind("/memfd:orbalt-frame", 0) == 0;
        const bool anonymous = link.rfind("anon_inode:", 0) == 0;
        if (!outputPipe && !null && !frameBuffer && !anonymous
            && ours.count({ about.st_dev, about.st_ino }) == 1)
            ++held.sharedWithApp;
    }
    return held;
}

// Calls the attempts into `helper` from a process of its own (this one waits for the helper as
// its parent, and would be told the tracer's stops).
std::string tryFromInside(pid_t helper, const testsupport::EscapeTargets& targets)
{
    int results[2];
    if (::pipe2(results, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t tracer = ::fork();
    if (tracer == 0) {
        std::string problem;
        std::string line;
        if (auto traced = testsupport::TracedCalls::attach(helper, problem)) {
            const auto outcomes = testsupport::tryEscapes(*traced, targets);
            line = testsupport::describe(outcomes) + "\n(" + testsupport::details(outcomes) + ")";
        } else {
            line = "not traced: " + problem;
        }
        [[maybe_unused]] const ssize_t written = ::write(results[1], line.data(), line.size());
        ::_exit(0);
    }
    ::close(results[1]);
    std::string line;
    char buffer[512];
    for (ssize_t got; (got = ::read(results[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, static_cast<std::size_t>(got));
    ::close(results[0]);
    ::waitpid(tracer, nullptr, 0);
    return line;
}

// Puts this process in a user namespace of its own (its user as before) where no further one
// may be made, as a system that allows none without privileges: a helper is then started in no
// namespace at all. True also where the kernel makes no user namespace for this process either;
// false when it made one but the limit could not be set.
bool refuseNamespacesToChildren()
{
    const std::string uid = std::to_string(::getuid());
    const std::string gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWUSER) != 0)
        return errno == EPERM || errno == ENOSPC || errno == EUSERS;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1";
    std::ofstream limit("/proc/sys/user/max_user_namespaces");
    limit << "0";
    limit.flush();
    return limit.good();
}

// The app's part once it may run: see startFromATerminalAndTry. Returns its exit status, its
// scene (a message queue among its targets) and player ended.
int tryFromATerminal(
    int report, const std::filesystem::path& folder, const std::filesystem::path& clip)
{
    testsupport::EscapeScene scene(folder);
    // Ended before the scene: its closing of the terminal hangs up this session's leader.
    struct HangUpIgnoredAtTheEnd {
        ~HangUpIgnoredAtTheEnd() { ::signal(SIGHUP, SIG_IGN); }
    } hangUp;
    struct stat terminal { };
    ::fstat(scene.terminal(), &terminal);
    if (!scene.ok() || ::setsid() < 0 || ::ioctl(scene.terminal(), TIOCSCTTY, 0) != 0
        || ::dup2(scene.terminal(), 1) < 0 || ::dup2(scene.terminal(), 2) < 0) {
        ::dprintf(report, "no terminal: %s\n", scene.problem().c_str());
        return 1;
    }
    // The log would write to the terminal, which nobody reads.
    foundation::setLogSink([](foundation::LogLevel, std::string_view, std::string_view) {});
    auto recorder = std::make_shared<Recorder>();
    auto player = media::MediaPlayer::create(clip, recorder);
    foundation::RunLoop::main().runUntil(
        [&] { return recorder->ready + recorder->failures > 0; }, kWaitSeconds);
    const pid_t helper = media::internal::MediaPlayerTestApi::helperPid(*player);
    const auto confinement = media::internal::MediaPlayerTestApi::helperConfinement(*player);
    if (recorder->ready != 1 || helper <= 0 || !confinement) {
        ::dprintf(report, "no helper: %s\n", recorder->lastFailure.c_str());
        return 1;
    }
    ::dprintf(report, "held=%d\n", confinement->held);
    const auto stat = statFields(helper);
    const Held held = heldBy(helper, terminal.st_rdev);
    ::dprintf(report,
        "terminalHeld=%d ownProcessGroup=%d appsSession=%d controllingTerminal=%d "
        "ownPidNamespace=%d ownIpcNamespace=%d ownNetNamespace=%d stdio=%s sharedWithApp=%d\n",
        held.terminal, stat.size() > 7 && stat[5] == std::to_string(helper),
        stat.size() > 7 && stat[6] == std::to_string(::getsid(0)),
        stat.size() > 7 && stat[7] != "0", !sharesNamespace(helper, "pid"),
        !sharesNamespace(helper, "ipc"), !sharesNamespace(helper, "net"),
        held.standardDescriptors.c_str(), held.sharedWithApp);
    testsupport::EscapeTargets targets = scene.targets();
    targets.ownersGroup = ::getpgrp();
    // The helper's socket to the app (MediaHelper.cpp's --socket).
    targets.channel = 3;
    const std::string tried = tryFromInside(helper, targets);
    ::dprintf(report, "%s\ntyped=%d delivered=%d otherKilled=%d\n", tried.c_str(),
        !scene.typed().empty(), scene.delivered(), scene.otherProcessWasKilled());
    return 0;
}

// The app's part, in a child of the test: the pseudo-terminal becomes its controlling terminal
// and its output, it opens a file with a player, and reports on its helper to the test's pipe.
// `noNamespaces`: the kernel refuses the helper every namespace.
[[noreturn]] void startFromATerminalAndTry(
    const std::filesystem::path& folder, const std::filesystem::path& clip, bool noNamespaces)
{
    const int report = ::dup(2);
    // A user namespace is made by a process of one thread: the clip's encoder left threads here.
    if (noNamespaces) {
        const pid_t alone = ::fork();
        if (alone > 0) {
            int status = 1;
            ::waitpid(alone, &status, 0);
            std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
        }
    }
    if (noNamespaces && !refuseNamespacesToChildren()) {
        ::dprintf(report, "namespaces not refused: %s\n", std::strerror(errno));
        std::_Exit(1);
    }
    std::_Exit(tryFromATerminal(report, folder, clip));
}

// The ways out, each refused, as one line.
constexpr const char* kAllRefused
    = "terminal=refused datagramPair=refused pathSocket=refused limits=refused "
      "schedule=refused signal=refused ownerSignal=refused readinessSignal=refused "
      "ownersDescriptor=refused ownersMemory=refused performance=refused ownersGroup=refused "
      "sharedMemory=refused messageQueue=refused keyring=refused deathSignal=refused "
      "descriptorElsewhere=refused channelReplaced=refused ownIpc=refused\n";

TEST_F(HelperSandboxTest, AHelperStartedFromATerminalReachesNothingOutside)
{
    ASSERT_EQ(testsupport::makeMovWithSound(home.path() / "clip.mov", 10), "");
    EXPECT_EXIT(startFromATerminalAndTry(home.path(), home.path() / "clip.mov", false),
        ::testing::ExitedWithCode(0),
        "terminalHeld=0 ownProcessGroup=1 appsSession=1 controllingTerminal=0 ownPidNamespace=1 "
        "ownIpcNamespace=1 "
        "ownNetNamespace=1 stdio=null,pipe,pipe,socket sharedWithApp=0\n"
            + std::string(kAllRefused)
            + ".*\n"
              "typed=0 delivered=0 otherKilled=0\n");
}

// Where the kernel makes no namespace for the helper, it still starts, says which steps did not
// hold, and its Landlock and seccomp filter keep every way out shut: other processes of the user
// are visible to it now (no PID namespace), and so are other programs' IPC objects.
TEST_F(HelperSandboxTest, AHelperTheKernelGaveNoNamespaceStillReachesNothingOutside)
{
    using media::internal::wire::kHeldAddressSpace;
    using media::internal::wire::kHeldPaths;
    using media::internal::wire::kHeldSystemCalls;
    ASSERT_EQ(testsupport::makeMovWithSound(home.path() / "clip.mov", 10), "");
    const int held = (kSanitized ? 0 : kHeldAddressSpace) | kHeldPaths | kHeldSystemCalls;
    EXPECT_EXIT(startFromATerminalAndTry(home.path(), home.path() / "clip.mov", true),
        ::testing::ExitedWithCode(0),
        "held=" + std::to_string(held)
            + "\n"
              "terminalHeld=0 ownProcessGroup=1 appsSession=1 controllingTerminal=0 "
              "ownPidNamespace=0 "
              "ownIpcNamespace=0 ownNetNamespace=0 stdio=null,pipe,pipe,socket sharedWithApp=0\n"
            + kAllRefused
            + ".*\n"
              "typed=0 delivered=0 otherKilled=0\n");
}

// What a helper writes (here a stand-in's words, then it ends) is in the app's log before the
// player fails: a line at a time, each at most kMaxOutputLine bytes, control characters shown
// as '?', and no more than kMaxLoggedOutput bytes of it.
TEST_F(HelperSandboxTest, WhatAHelperWritesIsLoggedALineAtATime)
{
    using media::internal::PlayerProcess;
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> lines;  // expected; empty: see `lineCount`
        std::size_t lineCount = 0;
    };
    const std::string longLine(1500, 'a');
    // Each ends once it was handed the file (it reads the app's Open from its socket): a helper
    // gone before that fails the player before it has one.
    const std::string handed = "head -c 1 <&3 >/dev/null; ";
    // 300 KiB in lines of 99 letters.
    const std::string flood = "i=0; while [ $i -lt 3103 ]; do echo " + std::string(99, 'b')
        + "; i=$((i+1)); done; " + handed + "exit 1";
    const Case cases[] = {
        { "words on both outputs",
            "echo 'on its output'; echo 'on its errors' >&2; printf '\\033[31mred\\n' >&2; echo "
                + longLine + " >&2; printf 'no end of line' >&2; " + handed + "exit 3",
            { "on its output", "on its errors", "?[31mred", std::string(1024, 'a'),
                std::string(476, 'a'), "no end of line" } },
        { "a flood", flood, {}, PlayerProcess::kMaxLoggedOutput / 100 + 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media::MediaPlayer::endHelpers();
        std::mutex mutex;
        std::vector<std::string> logged;
        foundation::setLogSink(
            [&](foundation::LogLevel level, std::string_view tag, std::string_view message) {
                std::lock_guard lock(mutex);
                if (level == foundation::LogLevel::Warning && tag == "media-helper")
                    logged.emplace_back(message);
            });
        // The sink goes with this case, however it ends.
        struct SinkEnd {
            ~SinkEnd() { foundation::setLogSink(nullptr); }
        } sinkEnd;
        recorder = std::make_shared<Recorder>();
        std::ofstream(home.path() / "clip.mp4") << "a sender's file";
        pid_t helper = -1;
        {
            testsupport::ScopedEnv helperPath("ORBALT_MEDIA_HELPER", standIn("talker", c.script));
            auto player = media::MediaPlayer::create(home.path() / "clip.mp4", recorder);
            helper = media::internal::MediaPlayerTestApi::helperPid(*player);
            ASSERT_TRUE(waitFor([&] { return recorder->failures > 0; })) << player->failureReason();
            media::MediaPlayer::endHelpers();
        }
        foundation::setLogSink(nullptr);
        // The helper started ahead after the failure runs the script too, and says so when it
        // ends: its lines are left out.
        const std::string prefix = "the player's helper " + std::to_string(helper);
        std::vector<std::string> said;
        std::lock_guard lock(mutex);
        for (const std::string& line : logged)
            if (line.rfind(prefix + ": ", 0) == 0)
                said.push_back(line.substr(prefix.size() + 2));
            else if (line.rfind(prefix + " ", 0) == 0)
                said.push_back(line);
        if (!c.lines.empty()) {
            EXPECT_EQ(said, c.lines);
        } else {
            ASSERT_EQ(said.size(), c.lineCount);
            EXPECT_EQ(said.front(), std::string(99, 'b'));
            EXPECT_EQ(said.back(),
                "the player's helper " + std::to_string(helper)
                    + " said more; the rest is not logged");
        }
    }
}

// The app's part of the quit, in a child of the test: a player open and the helper started
// ahead for the next, both stand-ins that cleared their death signal, then the quit's end of
// the helpers and the process's end. Their pids go to the file the test named.
[[noreturn]] void openThenQuit(const std::filesystem::path& clip)
{
    const std::string pidsFile = std::getenv(kPidsVariable);
    auto recorder = std::make_shared<Recorder>();
    auto open = media::MediaPlayer::create(clip, recorder);
    // A second player, dropped: the next helper is started ahead.
    media::MediaPlayer::create(clip, recorder).reset();
    const pid_t pids[2] = { media::internal::MediaPlayerTestApi::helperPid(*open),
        media::internal::MediaPlayerTestApi::spareHelperPid() };
    // Each has cleared its death signal once it runs sleep.
    auto running = [](pid_t pid) {
        std::ifstream command("/proc/" + std::to_string(pid) + "/cmdline");
        std::string name;
        std::getline(command, name, '\0');
        return name == "sleep";
    };
    const bool started = foundation::RunLoop::main().runUntil(
        [&] { return running(pids[0]) && running(pids[1]); }, kWaitSeconds);
    std::ofstream(pidsFile) << pids[0] << " " << pids[1] << "\n";
    media::MediaPlayer::endHelpers();
    std::fprintf(stderr, "started=%d\n", started);
    std::fflush(stderr);
    std::_Exit(0);
}

TEST_F(HelperSandboxTest, NoHelperOutlivesTheAppsQuit)
{
    std::ofstream(home.path() / "clip.mp4") << "a sender's file";
    // The child runs this test again, in a home of its own: the test's file is named to it by
    // a variable it does not set again.
    ::setenv(kPidsVariable, (home.path() / "pids").c_str(), 0);
    const std::string pidsFile = std::getenv(kPidsVariable);
    testsupport::ScopedEnv helperPath("ORBALT_MEDIA_HELPER",
        standIn("deaf", "trap '' TERM HUP INT\nexec setpriv --pdeathsig clear sleep 600"));
    EXPECT_EXIT(openThenQuit(home.path() / "clip.mp4"), ::testing::ExitedWithCode(0), "started=1");
    ::unsetenv(kPidsVariable);
    std::ifstream written(pidsFile);
    pid_t pids[2] = { -1, -1 };
    ASSERT_TRUE(written >> pids[0] >> pids[1]);
    for (const pid_t pid : pids) {
        SCOPED_TRACE(pid);
        ASSERT_GT(pid, 0);
        // Left over, it would be another process's child now: ended here so as not to stay.
        const bool left = ::kill(pid, 0) == 0;
        if (left)
            ::kill(pid, SIGKILL);
        EXPECT_FALSE(left);
    }
}

}  // namespace
