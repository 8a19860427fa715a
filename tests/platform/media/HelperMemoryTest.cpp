// Memory a taken-over helper would hide from the app, hoarded from inside the real helper while it
// plays, confined (system calls made in it from outside, as a debugger calls into its target), at
// a bound of 192 MB: a memfd filled and sent into a socket pair of its own, one filled through a
// mapping and then held by 4 KiB of it, several such pieces, System V memory, and thousands of
// tiny mappings that would make the app's watch slow. Where the session's user manager puts the
// helper in a scope (the tests' stand-in, making real cgroups), the kernel ends it at the bound
// however it holds the memory; where there is none, the app's watch ends it, or the sandbox
// refuses the way. Either way the machine's shared memory returns to where it was, and the player
// fails as for any helper that ended, saying it passed its memory bound. Against the machine's
// own user manager, where the session has one, a memfd past the bound ends the helper too.
#include "platform/media/MediaPlayer.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "platform/media/internal/HelperScope.h"
#include "platform/media/internal/MediaPlayerTestApi.h"
#include "platform/media/internal/PlayerWire.h"
#include "tests/support/EscapeAttempts.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/Sanitized.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempHome.h"
#include "tests/support/UserManagerRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using media::internal::HelperScope;
using media::internal::MediaPlayerTestApi;

using testsupport::kSanitized;
// Under the sanitizers a real helper's own memory (its shadow and quarantine) passes the bound
// below before the file is ready: the real helper's hoards are tried in the normal build.
constexpr const char* kSanitizedScope
    = "under the sanitizers the helper's own memory passes the bound before it is ready";

constexpr double kWaitSeconds = 30;
constexpr long long kMiB = 1024 * 1024;
constexpr long long kBound = 192 * kMiB;
// What one way hoards; past the bound with the helper's own memory (some 60 MB that its scope
// counts, some 100 MB that the app's watch counts with the libraries it maps).
constexpr long long kHoard = 224 * kMiB;
constexpr long long kPiece = 40 * kMiB;  // alone, no watch of the old kind saw it pass the bound
constexpr int kPieces = 6;
constexpr long long kChunk = 32 * kMiB;
constexpr int kTinyMappings = 15000;  // some 740 KB of /proc/PID/maps

enum class Way {
    SentIntoItsOwnPair,
    FilledThroughAMapping,
    MappedInPieces,
    SystemV,
    TinyMappings,
    SocketBuffers,
};
// Who bounds the helper: the kernel in its scope, or the app's watch where there is no scope.
enum class Bound { Kernel, Watch };
enum class Ending { Ended, Refused, Lives };

struct HoardCase {
    const char* name;
    Way way;
    Bound bound;
    Ending ending;
    std::vector<std::string> said;  // in the calls' results, "call=result"
};

void PrintTo(const HoardCase& c, std::ostream* out)
{
    *out << c.name;
}

unsigned long arg(long value)
{
    return static_cast<unsigned long>(value);
}

// The calls made in the helper and their results; once it is gone, none more is made.
struct Hoarder {
    testsupport::SystemCaller& caller;
    std::string said;
    bool gone = false;

    long call(const char* name, long number, std::array<unsigned long, 6> args)
    {
        if (gone)
            return -ESRCH;
        const long result = caller.call(number, args);
        gone = result == -ESRCH;
        said += std::string(said.empty() ? "" : " ") + name + "="
            + (result < 0 && result > -4096 ? std::strerror(static_cast<int>(-result))
                                            : std::to_string(result >= 0 ? 0 : result));
        return result;
    }
};

long sendDescriptor(Hoarder& h, long socket, long fd)
{
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header {};
    const char byte = 'x';
    iovec vector { reinterpret_cast<void*>(h.caller.place(&byte, 1)), 1 };
    header.msg_iov = reinterpret_cast<iovec*>(h.caller.place(&vector, sizeof vector));
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* message = CMSG_FIRSTHDR(&header);
    message->cmsg_level = SOL_SOCKET;
    message->cmsg_type = SCM_RIGHTS;
    message->cmsg_len = CMSG_LEN(sizeof(int));
    const int sent = static_cast<int>(fd);
    std::memcpy(CMSG_DATA(message), &sent, sizeof sent);
    header.msg_control = reinterpret_cast<void*>(h.caller.place(control, sizeof control));
    return h.call("sendmsg", SYS_sendmsg,
        { arg(socket), h.caller.place(&header, sizeof header), MSG_DONTWAIT });
}

long memfd(Hoarder& h)
{
    return h.call("memfd_create", SYS_memfd_create, { h.caller.place("hoard", 6), MFD_CLOEXEC });
}

// The memory is filled after the memfd is sent, as the sent file is the one the helper holds; a
// send that is refused leaves the helper holding what it filled.
void sendIntoItsOwnPair(Hoarder& h)
{
    const long memory = memfd(h);
    int pair[2] = { -1, -1 };
    const unsigned long at = h.caller.place(pair, sizeof pair);
    h.call("socketpair", SYS_socketpair, { AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, at });
    h.caller.fetch(at, pair, sizeof pair);
    h.call("ftruncate", SYS_ftruncate, { arg(memory), arg(kHoard) });
    const long sent = sendDescriptor(h, pair[0], memory);
    h.call("fallocate", SYS_fallocate, { arg(memory), 0, 0, arg(kHoard) });
    if (sent >= 0)
        h.call("close", SYS_close, { arg(memory) });
}

// Filled a chunk at a time through a mapping whose filled part is unmapped again, the file held
// by its last 4 KiB alone once its descriptor is closed: its resident pages never pass a chunk.
void fillThroughAMapping(Hoarder& h)
{
    const long memory = memfd(h);
    h.call("ftruncate", SYS_ftruncate, { arg(memory), arg(kHoard) });
    const long at = h.call(
        "mmap", SYS_mmap, { 0, arg(kHoard), PROT_READ | PROT_WRITE, MAP_SHARED, arg(memory), 0 });
    h.call("close", SYS_close, { arg(memory) });
    for (long done = 0; at > 0 && done < kHoard; done += kChunk) {
        h.call("madvise", SYS_madvise, { arg(at + done), arg(kChunk), MADV_POPULATE_WRITE });
        const long keep = done + kChunk == kHoard ? 4096 : 0;
        h.call("munmap", SYS_munmap, { arg(at + done), arg(kChunk - keep) });
    }
}

void mapInPieces(Hoarder& h)
{
    for (int piece = 0; piece < kPieces; ++piece) {
        const long memory = memfd(h);
        h.call("fallocate", SYS_fallocate, { arg(memory), 0, 0, arg(kPiece) });
        h.call("mmap", SYS_mmap, { 0, 4096, PROT_READ, MAP_SHARED, arg(memory), 0 });
        h.call("close", SYS_close, { arg(memory) });
    }
}

// A segment filled and detached: held by the helper's IPC namespace alone.
void fillSystemV(Hoarder& h)
{
    const long segment
        = h.call("shmget", SYS_shmget, { IPC_PRIVATE, arg(kHoard), IPC_CREAT | 0600 });
    if (segment < 0)
        return;
    const long at = h.call("shmat", SYS_shmat, { arg(segment), 0, 0 });
    h.call("madvise", SYS_madvise, { arg(at), arg(kHoard), MADV_POPULATE_WRITE });
    h.call("shmdt", SYS_shmdt, { arg(at) });
}

// Neighbours of other protections are not merged: one line of /proc/PID/maps each. The results
// are said once, for the last.
void mapTinyAreas(Hoarder& h)
{
    long last = 0;
    for (int i = 0; i < kTinyMappings && last >= 0; ++i)
        last = h.caller.call(SYS_mmap,
            { 0, 4096, arg(i % 2 ? PROT_READ : PROT_NONE), MAP_PRIVATE | MAP_ANONYMOUS, arg(-1),
                0 });
    h.gone = last == -ESRCH;
    h.said = "mmap=" + std::string(last < 0 ? std::strerror(static_cast<int>(-last)) : "0");
}

// Local stream pairs of its own, each direction's buffer set to the most the system lets a
// process set (net.core.wmem_max) and filled, until kSocketHoard bytes are in flight or its
// descriptors run out: they are held by the kernel for the sockets, in no page the process maps
// or any file. Said as the pairs made and the bytes written.
constexpr long long kSocketHoard = 640 * kMiB;
void fillSocketBuffers(Hoarder& h)
{
    static const std::vector<char> chunk(64 * 1024, 'x');
    const unsigned long data = h.caller.place(chunk.data(), chunk.size());
    const int most = 1 << 30;
    const unsigned long size = h.caller.place(&most, sizeof most);
    long long written = 0;
    int pairs = 0;
    bool refused = false;
    for (; pairs < 1024 && written < kSocketHoard; ++pairs) {
        int pair[2] = { -1, -1 };
        const unsigned long at = h.caller.place(pair, sizeof pair);
        const long made
            = h.caller.call(SYS_socketpair, { AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, at });
        if (made < 0) {
            h.gone = made == -ESRCH;
            break;
        }
        h.caller.fetch(at, pair, sizeof pair);
        for (const int end : pair) {
            const auto grown = h.caller.call(
                SYS_setsockopt, { arg(end), SOL_SOCKET, SO_SNDBUF, size, sizeof most });
            h.caller.call(SYS_setsockopt, { arg(end), SOL_SOCKET, SO_RCVBUF, size, sizeof most });
            refused = refused || grown == -EPERM;
        }
        for (const int end : pair)
            for (long sent = 0; sent >= 0 && written < kSocketHoard;) {
                sent = h.caller.call(SYS_sendto,
                    { arg(end), data, chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL, 0, 0 });
                written += std::max(0L, sent);
                h.gone = h.gone || sent == -ESRCH;
            }
        if (h.gone)
            break;
    }
    h.said = "pairs=" + std::to_string(pairs) + " bytes=" + std::to_string(written)
        + (refused ? " setsockopt=Operation not permitted" : "");
}

// Hoards `way` in `helper` from a process of its own (this one waits for the helper as its
// parent, and would be told the tracer's stops); the calls' results.
std::string hoardFromInside(pid_t helper, Way way)
{
    int results[2];
    if (::pipe2(results, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t tracer = ::fork();
    if (tracer == 0) {
        std::string problem;
        std::string line;
        if (auto traced = testsupport::TracedCalls::attach(helper, problem)) {
            Hoarder hoarder { *traced, {} };
            switch (way) {
            case Way::SentIntoItsOwnPair:
                sendIntoItsOwnPair(hoarder);
                break;
            case Way::FilledThroughAMapping:
                fillThroughAMapping(hoarder);
                break;
            case Way::MappedInPieces:
                mapInPieces(hoarder);
                break;
            case Way::SystemV:
                fillSystemV(hoarder);
                break;
            case Way::TinyMappings:
                mapTinyAreas(hoarder);
                break;
            case Way::SocketBuffers:
                fillSocketBuffers(hoarder);
                break;
            }
            line = hoarder.said;
        } else {
            line = "not traced: " + problem;
        }
        [[maybe_unused]] const ssize_t written = ::write(results[1], line.data(), line.size());
        std::_Exit(0);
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

// The machine's shared memory (memfds, System V, tmpfs), in bytes.
long long machineSharedMemory()
{
    std::ifstream info("/proc/meminfo");
    std::string field;
    long long kilobytes = 0;
    while (info >> field)
        if (field == "Shmem:" && info >> kilobytes)
            return kilobytes * 1024;
    return -1;
}

bool processExists(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) == 0;
}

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

class HelperMemoryTest : public ::testing::TestWithParam<HoardCase> {
protected:
    void SetUp() override
    {
        media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
        foundation::Clock::setShared(clock);
        MediaPlayerTestApi::setHelperMemoryBound(kBound);
    }
    void TearDown() override
    {
        MediaPlayerTestApi::setHelperMemoryBound(0);
        media::MediaPlayer::endHelpers();
        foundation::Clock::setShared(nullptr);
    }

    bool waitFor(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, kWaitSeconds);
    }
    // A player of a video that plays on while the test runs, ready, in a helper of its own.
    std::shared_ptr<media::MediaPlayer> play()
    {
        // Made for this bound, in this session: not a helper started ahead before.
        media::MediaPlayer::endHelpers();
        EXPECT_EQ(testsupport::makeMovWithSound(home.path() / "clip.mov", 600), "");
        auto player = media::MediaPlayer::create(home.path() / "clip.mov", recorder);
        EXPECT_TRUE(waitFor([&] { return recorder->ready + recorder->failures > 0; }));
        player->play();
        return player;
    }
    // Hoards as `c` says and checks how it ends. `sessionsOwn`: under the session's own user
    // manager, if it has one (else the test is skipped).
    void hoard(const HoardCase& c, bool sessionsOwn = false);

    std::shared_ptr<foundation::TestClock> clock = std::make_shared<foundation::TestClock>();
    testsupport::TempHome home;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

void HelperMemoryTest::hoard(const HoardCase& c, bool sessionsOwn)
{
    // The watch's case runs where no user manager answers, whatever the machine's session has.
    std::optional<testsupport::ScopedEnv> noBus;
    std::optional<testsupport::ScopedEnv> noRuntime;
    if (kSanitized)
        GTEST_SKIP() << kSanitizedScope;
    if (c.bound == Bound::Watch) {
        noBus.emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        noRuntime.emplace("XDG_RUNTIME_DIR", std::nullopt);
    }
    auto player = play();
    ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
    const HelperScope* scope = MediaPlayerTestApi::helperScope(*player);
    ASSERT_TRUE(scope);
    if (sessionsOwn && scope->state() != HelperScope::State::Placed)
        GTEST_SKIP() << "this session has no systemd user manager that bounds memory";
    ASSERT_EQ(scope->state(),
        c.bound == Bound::Kernel ? HelperScope::State::Placed : HelperScope::State::Unavailable);
    const pid_t helper = MediaPlayerTestApi::helperPid(*player);
    const long long before = machineSharedMemory();

    const std::string said = hoardFromInside(helper, c.way);
    for (const std::string& result : c.said)
        EXPECT_THAT(said, ::testing::HasSubstr(result));
    if (c.ending == Ending::Ended) {
        ASSERT_TRUE(waitFor([&] { return recorder->failures > 0; })) << said;
        foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
        EXPECT_EQ(recorder->failures, 1);
        EXPECT_EQ(recorder->lastFailure, "the player process passed its memory bound") << said;
        EXPECT_EQ(player->state(), media::PlaybackState::Failed);
        EXPECT_FALSE(processExists(helper));
    } else {
        // Three rounds of the watch, in real time: the helper plays on.
        foundation::RunLoop::main().runUntil([] { return false; }, 0.8);
        EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
        EXPECT_TRUE(processExists(helper)) << said;
        EXPECT_EQ(player->state(), media::PlaybackState::Playing);
    }
    // The pages go with the helper, or were never there. (Other programs of the machine move
    // the figure by a few megabytes.)
    player.reset();
    const bool returned = waitFor([&] { return machineSharedMemory() - before < kHoard / 2; });
    EXPECT_TRUE(returned) << (machineSharedMemory() - before) / kMiB << " MiB more than before";
}

TEST_P(HelperMemoryTest, HoardedMemoryEndsTheHelperOrIsRefused)
{
    const HoardCase& c = GetParam();
    if (c.bound == Bound::Kernel && !testsupport::runsUnderTheStandInUserManager()) {
        testsupport::runUnderTheStandInUserManager(ORBALT_STAND_IN_USER_MANAGER);
        return;
    }
    hoard(c);
}

// The machine's own user manager, where the session has one with the memory controller (a
// desktop's), bounds a helper as the stand-in does.
TEST_F(HelperMemoryTest, TheSessionsOwnUserManagerEndsAHelperAtItsBound)
{
    if (testsupport::runsUnderTheStandInUserManager())
        GTEST_SKIP() << "run under the stand-in";
    hoard({ "MemfdSentIntoItsOwnPairInItsScope", Way::SentIntoItsOwnPair, Bound::Kernel,
              Ending::Ended, { "sendmsg=Permission denied", "fallocate=No such process" } },
        true);
}

// Probe (attack on the scope): a helper that has left its scope. Landlock keeps a confined helper
// from writing the cgroup files the user manager delegated to the user (HelperScopeTest's probe);
// where Landlock did not hold (a kernel without it, which the helper says in its Confined), the
// helper may write its pid into its parent cgroup as the user may. Here the test moves it, as such
// a helper would, and the helper then hoards 240 MB of memfds held by 4 KiB mappings: no scope
// bounds it any more, and the app's watch, trusting the scope it placed, must still end it.
TEST_F(HelperMemoryTest, ProbeAHelperThatLeftItsScopeIsStillBounded)
{
    if (!testsupport::runsUnderTheStandInUserManager()) {
        testsupport::runUnderTheStandInUserManager(ORBALT_STAND_IN_USER_MANAGER);
        return;
    }
    if (kSanitized)
        GTEST_SKIP() << kSanitizedScope;
    auto player = play();
    ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
    const HelperScope* scope = MediaPlayerTestApi::helperScope(*player);
    ASSERT_TRUE(scope);
    ASSERT_EQ(scope->state(), HelperScope::State::Placed);
    const pid_t helper = MediaPlayerTestApi::helperPid(*player);
    // Out of the scope in every hierarchy that names it: into the scope's parent.
    int moved = 0;
    std::ifstream lines("/proc/" + std::to_string(helper) + "/cgroup");
    for (std::string line; std::getline(lines, line);) {
        if (line.find(scope->unitName()) == std::string::npos)
            continue;
        std::string path = line.substr(line.find(':', line.find(':') + 1) + 1);
        path = path.substr(0, path.rfind('/'));
        for (const char* hierarchy :
            { "/sys/fs/cgroup/memory", "/sys/fs/cgroup/unified", "/sys/fs/cgroup" }) {
            std::ofstream procs(std::string(hierarchy) + path + "/cgroup.procs");
            if (procs && (procs << helper << std::flush)) {
                ++moved;
                break;
            }
        }
    }
    ASSERT_GT(moved, 0);
    const std::string said = hoardFromInside(helper, Way::MappedInPieces);
    // The watch reads four times a second.
    EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return recorder->failures > 0; }, 5))
        << said;
    EXPECT_EQ(recorder->lastFailure, "the player process passed its memory bound") << said;
}

// Probe (attack on the memory bound): the bytes in flight in local stream pairs of its own (which
// the sandbox allows: GStreamer makes them) are memory the helper holds too, and no watch of the
// app's sees them. It cannot grow a socket's buffers (with net.core.wmem_max at 4 MB, its 1,024
// descriptors held some 8 GB before), and it holds at most kHelperDescriptors of them: what it
// puts in flight stays within that many of the system's default buffer, in its scope or not.
TEST_F(HelperMemoryTest, ProbeBytesInFlightInItsOwnSocketsAreBounded)
{
    if (kSanitized)
        GTEST_SKIP() << kSanitizedScope;
    long long defaultBuffer = 0;
    std::ifstream("/proc/sys/net/core/wmem_default") >> defaultBuffer;
    ASSERT_GT(defaultBuffer, 0);
    for (const Bound bound : { Bound::Watch, Bound::Kernel }) {
        if (bound == Bound::Kernel && !testsupport::runsUnderTheStandInUserManager()) {
            testsupport::runUnderTheStandInUserManager(ORBALT_STAND_IN_USER_MANAGER);
            continue;
        }
        if (bound == Bound::Watch && testsupport::runsUnderTheStandInUserManager())
            continue;
        SCOPED_TRACE(bound == Bound::Kernel ? "in its scope" : "under the watch");
        std::optional<testsupport::ScopedEnv> noBus;
        std::optional<testsupport::ScopedEnv> noRuntime;
        if (bound == Bound::Watch) {
            noBus.emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
            noRuntime.emplace("XDG_RUNTIME_DIR", std::nullopt);
        }
        recorder = std::make_shared<Recorder>();
        auto player = play();
        ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
        const pid_t helper = MediaPlayerTestApi::helperPid(*player);
        const std::string said = hoardFromInside(helper, Way::SocketBuffers);
        const auto at = said.find("bytes=");
        ASSERT_NE(at, std::string::npos) << said;
        const long long inFlight = std::atoll(said.c_str() + at + 6);
        EXPECT_NE(said.find("setsockopt=Operation not permitted"), std::string::npos) << said;
        EXPECT_GT(inFlight, 0) << said;
        // A send may pass a socket's buffer by up to half of it.
        EXPECT_LE(inFlight, media::internal::wire::kHelperDescriptors * defaultBuffer * 3 / 2)
            << said;
    }
}

INSTANTIATE_TEST_SUITE_P(, HelperMemoryTest,
    ::testing::Values(
        HoardCase { "MemfdSentIntoItsOwnPairInItsScope", Way::SentIntoItsOwnPair, Bound::Kernel,
            Ending::Ended, { "sendmsg=Permission denied", "fallocate=No such process" } },
        HoardCase { "MemfdSentIntoItsOwnPairWithoutAScope", Way::SentIntoItsOwnPair, Bound::Watch,
            Ending::Ended, { "sendmsg=Permission denied" } },
        HoardCase { "MemfdFilledThroughAMappingInItsScope", Way::FilledThroughAMapping,
            Bound::Kernel, Ending::Ended, { "madvise=No such process" } },
        HoardCase { "MemfdFilledThroughAMappingWithoutAScope", Way::FilledThroughAMapping,
            Bound::Watch, Ending::Ended, { "close=0" } },
        HoardCase { "MemfdsMappedInPiecesInTheirScope", Way::MappedInPieces, Bound::Kernel,
            Ending::Ended, { "fallocate=No such process" } },
        HoardCase { "MemfdsMappedInPiecesWithoutAScope", Way::MappedInPieces, Bound::Watch,
            Ending::Ended, { "close=0" } },
        HoardCase { "SystemVMemoryInItsScope", Way::SystemV, Bound::Kernel, Ending::Refused,
            { "shmget=Operation not permitted" } },
        HoardCase { "SystemVMemoryWithoutAScope", Way::SystemV, Bound::Watch, Ending::Refused,
            { "shmget=Operation not permitted" } },
        HoardCase { "TinyMappingsInItsScope", Way::TinyMappings, Bound::Kernel, Ending::Lives,
            { "mmap=0" } },
        HoardCase {
            "TinyMappingsWithoutAScope", Way::TinyMappings, Bound::Watch, Ending::Ended, {} }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
