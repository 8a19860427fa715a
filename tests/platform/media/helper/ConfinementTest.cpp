// The helper's confinement, applied in a child process of the test (a death test re-runs this
// binary, so the child starts with one thread, as the helper does): once confined it reads the
// file it was handed (through the descriptor, not even by its name) and the system's libraries,
// and nothing else of the user's; it opens no socket, reaches no address even through a socket it
// had, touches no other process and starts none (no fork, no spawn, no program run; threads
// still start). Where this kernel refuses a step, the child says which, and the other steps
// still hold.
#include "platform/media/helper/Confinement.h"

#include "tests/support/EscapeAttempts.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
#define CONFINEMENT_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CONFINEMENT_TEST_SANITIZED 1
#endif
#endif

namespace {

// The sanitizers' shadow memory takes terabytes of address space: no bound there.
#ifdef CONFINEMENT_TEST_SANITIZED
constexpr const char* kSpaceHeld = "space=0";
#else
constexpr const char* kSpaceHeld = "space=1";
#endif

bool opensForReading(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool connectsTo(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected
        = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

class ConfinementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        clip = (home.path() / "clip.mp4").string();
        secret = (home.path() / "secret.txt").string();
        std::ofstream(clip) << "a sender's file";
        std::ofstream(secret) << "the user's own";
        listener = testsupport::listenOnLoopback(&port, 8, SOCK_NONBLOCK);
        ASSERT_GE(listener, 0);
    }
    void TearDown() override
    {
        if (listener >= 0)
            ::close(listener);
    }

    testsupport::TempHome home;
    std::string clip;
    std::string secret;
    int listener = -1;
    std::uint16_t port = 0;
};

// The child's part: confines itself as the helper does, tries what a decoder taken over would,
// prints what held and what it reached, and ends.
[[noreturn]] void confineAndTry(
    const std::string& clip, const std::string& secret, std::uint16_t port)
{
    const bool reachedBefore = connectsTo(port);
    // A socket made before the seccomp filter, as the sound server's is.
    const int early = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int channel[2] = { -1, -1 };
    ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel);
    media::helper::Confinement confinement;
    media::helper::confineEarly(confinement, ::getppid());
    const int handed = ::open(clip.c_str(), O_RDONLY | O_CLOEXEC);
    media::helper::confinePaths(confinement);
    media::helper::confineSystemCalls(confinement, channel[0]);

    errno = 0;
    const bool newSocket = ::socket(AF_UNIX, SOCK_STREAM, 0) >= 0;
    const bool newSocketRefused = !newSocket && errno == EACCES;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool earlyReached = early >= 0
        && ::connect(early, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Through the descriptor it was handed, as the helper's source reads it; not by its name.
    char first = 0;
    const bool readsFile = ::pread(handed, &first, 1, 0) == 1 && first == 'a';
    const bool readsFileByName = opensForReading(clip);
    const bool readsSecret = opensForReading(secret);
    const bool readsLibraries = opensForReading("/usr/lib/os-release");
    const bool writes = ::open((clip + ".out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600) >= 0;
    char byte = 0;
    iovec local { &byte, 1 };
    iovec remote { reinterpret_cast<void*>(&byte), 1 };
    const bool readsParent = ::process_vm_readv(::getppid(), &local, 1, &remote, 1, 0) >= 0;
    // What a decoder taken over would start to outlive the helper: a fork, a spawned program, the
    // helper replaced by another program (which would print nothing of what follows).
    const pid_t forked = ::fork();
    if (forked == 0)
        std::_Exit(0);
    if (forked > 0)
        ::waitpid(forked, nullptr, 0);
    char program[] = "/bin/true";
    char* arguments[] = { program, nullptr };
    pid_t spawned = -1;
    const bool spawns = ::posix_spawn(&spawned, program, nullptr, nullptr, arguments, environ) == 0;
    if (spawns)
        ::waitpid(spawned, nullptr, 0);
    std::atomic<bool> threadRan { false };
    std::thread([&] { threadRan = true; }).join();
    std::fprintf(stderr,
        "held: space=%d network=%d paths=%d calls=%d skipped=[%s]\n"
        "reachedBefore=%d newSocketRefused=%d earlyReached=%d readsFile=%d "
        "readsFileByName=%d readsSecret=%d readsLibraries=%d writes=%d readsParent=%d\n"
        "forks=%d spawns=%d startsAThread=%d\n",
        confinement.addressSpace, confinement.network, confinement.paths, confinement.systemCalls,
        confinement.skipped.c_str(), reachedBefore, newSocketRefused, earlyReached, readsFile,
        readsFileByName, readsSecret, readsLibraries, writes, readsParent, forked >= 0, spawns,
        threadRan.load());
    // Said once it returns: the program run would say nothing.
    ::execve(program, arguments, environ);
    std::fprintf(stderr, "runsAProgram=0\n");
    std::_Exit(0);
}

TEST_F(ConfinementTest, TheConfinedHelperReadsItsFileAndReachesNothingElse)
{
    EXPECT_EXIT(confineAndTry(clip, secret, port), ::testing::ExitedWithCode(0),
        std::string("held: ") + kSpaceHeld
            + " network=1 paths=1 calls=1 .*\n"
              "reachedBefore=1 newSocketRefused=1 earlyReached=0 readsFile=1 readsFileByName=0 "
              "readsSecret=0 readsLibraries=1 writes=0 readsParent=0\n"
              "forks=0 spawns=0 startsAThread=1\nrunsAProgram=0");
}

// Without Landlock and seccomp, the namespace alone still keeps the network out of reach.
TEST_F(ConfinementTest, TheNetworkNamespaceAloneReachesNoAddress)
{
    EXPECT_EXIT(
        {
            const bool before = connectsTo(port);
            media::helper::Confinement confinement;
            media::helper::confineEarly(confinement, ::getppid());
            const bool after = connectsTo(port);
            std::fprintf(
                stderr, "network=%d before=%d after=%d\n", confinement.network, before, after);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "network=1 before=1 after=0");
}

// A process that is 1 in a PID namespace of its own (as the app starts the helper) names itself
// by the pid its parent knows it by (which names its sanitizer reports for the fuzzing).
[[noreturn]] void reportPidsInANewNamespace()
{
    int told[2];
    if (::pipe(told) != 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
        std::_Exit(2);
    const pid_t child = ::fork();
    if (child == 0) {
        const pid_t seen[2] = { ::getpid(), media::helper::pidSeenByTheApp() };
        [[maybe_unused]] const ssize_t written = ::write(told[1], seen, sizeof seen);
        std::_Exit(0);
    }
    pid_t seen[2] = { -1, -1 };
    const bool read = ::read(told[0], seen, sizeof seen) == sizeof seen;
    ::waitpid(child, nullptr, 0);
    std::fprintf(
        stderr, "read=%d itself=%d known=%d\n", read, seen[0], seen[1] == child && child > 1);
    std::_Exit(0);
}

TEST_F(ConfinementTest, AHelperInItsOwnPidNamespaceKnowsThePidTheAppKnows)
{
    EXPECT_EXIT(
        reportPidsInANewNamespace(), ::testing::ExitedWithCode(0), "read=1 itself=1 known=1");
}

// The ways out a decoder taken over would try, from a child with the helper's whole confinement,
// with its seccomp filter alone (a kernel without namespaces or Landlock), and with none (which
// shows each attempt can reach its target). The child holds what a helper might have held from
// before: the terminal as its controlling terminal, an unconnected local socket, a datagram
// socket and a pidfd of the test. Whether the terminal got a byte, the datagram socket a
// datagram (two sends from each of two sockets), and whether a signal ended the other process
// is read in the child afterwards.
enum class Confined { Not, SystemCallsAlone, Whole };

struct EscapeCase {
    const char* name;
    Confined confined;
};

void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConfinementEscapeTest : public ::testing::TestWithParam<EscapeCase> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    testsupport::TempHome home;
};

bool typingIsAllowed()
{
    // Kernels from 6.2 can turn TIOCSTI off for everyone (dev.tty.legacy_tiocsti = 0).
    std::ifstream setting("/proc/sys/dev/tty/legacy_tiocsti");
    int allowed = 1;
    setting >> allowed;
    return allowed != 0;
}

bool countersAreAllowed()
{
    // Above 2 (Debian's 3) no process without privileges opens a performance counter.
    std::ifstream setting("/proc/sys/kernel/perf_event_paranoid");
    int paranoid = 2;
    setting >> paranoid;
    return ::geteuid() == 0 || paranoid <= 2;
}

[[noreturn]] void tryEscapesConfined(testsupport::EscapeScene& scene, Confined confined)
{
    testsupport::EscapeTargets targets = scene.targets();
    targets.owner = ::getppid();
    ::setsid();
    ::ioctl(scene.terminal(), TIOCSCTTY, 0);
    targets.terminal = scene.terminal();
    targets.earlySocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    targets.earlyDatagram = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    targets.heldOwnerPidfd = static_cast<int>(::syscall(SYS_pidfd_open, targets.owner, 0));
    int channel[2] = { -1, -1 };
    ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel);
    targets.channel = channel[0];
    media::helper::Confinement confinement;
    if (confined == Confined::Whole) {
        media::helper::confineEarly(confinement, targets.owner);
        media::helper::confinePaths(confinement);
    }
    if (confined != Confined::Not)
        media::helper::confineSystemCalls(confinement, targets.channel);
    testsupport::OwnCalls own;
    const auto outcomes = testsupport::tryEscapes(own, targets);
    std::fprintf(stderr, "%s\ntyped=%d delivered=%d otherKilled=%d calls=%d\n(%s)\n",
        testsupport::describe(outcomes).c_str(), !scene.typed().empty(), scene.delivered(),
        scene.otherProcessWasKilled(), confinement.systemCalls,
        testsupport::details(outcomes).c_str());
    std::_Exit(0);
}

TEST_P(ConfinementEscapeTest, ReachesNothingOutside)
{
    const EscapeCase& c = GetParam();
    testsupport::EscapeScene scene(home.path());
    ASSERT_TRUE(scene.ok()) << scene.problem();
    const char* refused = "terminal=refused datagramPair=refused pathSocket=refused "
                          "earlySocket=refused earlyDatagram=refused limits=refused "
                          "schedule=refused signal=refused ownerSignal=refused "
                          "readinessSignal=refused ownersDescriptor=refused "
                          "ownersMemory=refused performance=refused sharedMemory=refused "
                          "messageQueue=refused keyring=refused deathSignal=refused "
                          "descriptorElsewhere=refused channelReplaced=refused ownIpc=refused\n"
                          "typed=0 delivered=0 otherKilled=0 calls=1\n";
    const std::string reached = std::string("terminal=")
        + (typingIsAllowed() ? "reached" : "refused")
        + " datagramPair=reached pathSocket=reached earlySocket=reached "
          "earlyDatagram=reached limits=reached schedule=reached signal=reached "
          "ownerSignal=reached readinessSignal=reached ownersDescriptor=reached "
          "ownersMemory=reached performance="
        + (countersAreAllowed() ? "reached" : "refused")
        + " sharedMemory=reached messageQueue=reached keyring=reached deathSignal=reached "
          "descriptorElsewhere=reached channelReplaced=reached ownIpc=reached\n"
          "typed="
        + (typingIsAllowed() ? "1" : "0") + " delivered=4 otherKilled=1 calls=0\n";
    EXPECT_EXIT(tryEscapesConfined(scene, c.confined), ::testing::ExitedWithCode(0),
        c.confined == Confined::Not ? reached : std::string(refused));
}

INSTANTIATE_TEST_SUITE_P(, ConfinementEscapeTest,
    ::testing::Values(EscapeCase { "Unconfined", Confined::Not },
        EscapeCase { "SeccompAlone", Confined::SystemCallsAlone },
        EscapeCase { "WholeConfinement", Confined::Whole }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
