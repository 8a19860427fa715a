// The helper's confinement, applied in a child process of the test (a death test re-runs this
// binary, so the child starts with one thread, as the helper does): once confined it reads the
// file it was handed (through the descriptor, not even by its name) and the system's libraries,
// and nothing else of the user's; it opens no socket, reaches no address even through a socket it
// had, touches no other process and starts none (no fork, no spawn, no program run; threads
// still start). Where this kernel refuses a step, the child says which, and the other steps
// still hold.
#include "platform/media/helper/Confinement.h"

#include "tests/support/LoopbackSocket.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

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
    media::helper::Confinement confinement;
    media::helper::confineEarly(confinement, ::getppid());
    const int handed = ::open(clip.c_str(), O_RDONLY | O_CLOEXEC);
    media::helper::confinePaths(confinement);
    media::helper::confineSystemCalls(confinement);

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

}  // namespace
