// The shared memory a process holds, counted from outside as the app counts its helper's: a child
// of the test makes memfds, POSIX and System V shared memory, holds them by descriptors or maps
// them (wide or 4 KiB, once or twice, then closed), and the tally must name each file once by the
// pages it holds. Where the kernel keeps /proc/PID/map_files from the reader (any process without
// privileges), a file held by a mapping alone counts the most a file may hold. Past the work one
// tally does (too many mappings, too many files held by mappings alone), the process is past the
// watch.
#include "platform/media/internal/SharedMemoryTally.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using media::internal::SharedMemoryTally;

constexpr long long kMiB = 1024 * 1024;
// What a file counts whose size the reader may not read.
constexpr long long kMost = 100 * kMiB;
constexpr uid_t kNobody = 65534;

// A memfd of `bytes` whose pages are all allocated.
int filledMemfd(long long bytes)
{
    const int fd = ::memfd_create("tally-test", MFD_CLOEXEC);
    if (fd >= 0 && bytes > 0 && ::fallocate(fd, 0, 0, bytes) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Maps the first 4 KiB of `fd` shared (or private) and closes it: only the mapping holds it.
bool mapAndClose(int fd, bool shared = true)
{
    const bool mapped = fd >= 0
        && ::mmap(nullptr, 4096, PROT_READ, shared ? MAP_SHARED : MAP_PRIVATE, fd, 0) != MAP_FAILED;
    if (fd >= 0)
        ::close(fd);
    return mapped;
}

struct Case {
    const char* name;
    // Run in the holder: makes what it holds; false when it could not.
    std::function<bool()> hold;
    long long privilegedBytes;  // counted by a reader that may read map_files
    long long unprivilegedBytes;  // by one that may not
    int files;
    bool pastTheWatch = false;
};

std::vector<Case> cases()
{
    return {
        { "nothing", [] { return true; }, 0, 0, 0 },
        { "a memfd held by a descriptor", [] { return filledMemfd(3 * kMiB) >= 0; }, 3 * kMiB,
            3 * kMiB, 1 },
        { "a memfd mapped 4 KiB wide and closed", [] { return mapAndClose(filledMemfd(5 * kMiB)); },
            5 * kMiB, kMost, 1 },
        { "a memfd held twice and mapped twice",
            [] {
                const int fd = filledMemfd(2 * kMiB);
                return fd >= 0 && ::dup(fd) >= 0
                    && ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED
                    && ::mmap(nullptr, 2 * kMiB, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED;
            },
            2 * kMiB, 2 * kMiB, 1 },
        { "memfds in pieces, each mapped and closed",
            [] {
                return mapAndClose(filledMemfd(1 * kMiB)) && mapAndClose(filledMemfd(2 * kMiB))
                    && mapAndClose(filledMemfd(4 * kMiB));
            },
            7 * kMiB, 3 * kMost, 3 },
        { "a memfd mapped twice, once privately, and closed",
            [] {
                const int fd = filledMemfd(6 * kMiB);
                return fd >= 0 && ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED
                    && mapAndClose(fd, false);
            },
            6 * kMiB, kMost, 1 },
        { "POSIX shared memory mapped and unlinked",
            [] {
                const std::string name = "/orbalt-tally-" + std::to_string(::getpid());
                const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
                ::shm_unlink(name.c_str());
                return fd >= 0 && ::fallocate(fd, 0, 0, 3 * kMiB) == 0 && mapAndClose(fd);
            },
            3 * kMiB, kMost, 1 },
        { "a System V segment filled, attached and removed",
            [] {
                const int id = ::shmget(IPC_PRIVATE, 2 * kMiB, IPC_CREAT | 0600);
                void* at = id >= 0 ? ::shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
                if (at == reinterpret_cast<void*>(-1))
                    return false;
                std::memset(at, 1, 2 * kMiB);
                return ::shmctl(id, IPC_RMID, nullptr) == 0;
            },
            2 * kMiB, kMost, 1 },
        { "more mappings than a tally reads",
            [] {
                // Neighbours of other protections are not merged: one line each (some 50 bytes).
                for (int i = 0; i < 15000; ++i)
                    if (::mmap(nullptr, 4096, i % 2 ? PROT_READ : PROT_NONE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                        == MAP_FAILED)
                        return false;
                return true;
            },
            0, 0, 0, true },
        { "more memfds held by mappings alone than a tally reads",
            [] {
                for (int i = 0; i <= SharedMemoryTally::kMaxUnheldFiles; ++i)
                    if (!mapAndClose(filledMemfd(4096)))
                        return false;
                return true;
            },
            0, 0, 0, true },
    };
}

// A child that runs `hold` (as `uid` where given) and waits until the test closes its pipe; its
// pid, or -1 when `hold` failed.
pid_t startHolder(const std::function<bool()>& hold, bool asNobody, int& release)
{
    int ready[2];
    int wait[2];
    if (::pipe(ready) != 0 || ::pipe(wait) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(wait[1]);
        if (asNobody
            && (::setresgid(kNobody, kNobody, kNobody) != 0
                || ::setresuid(kNobody, kNobody, kNobody) != 0))
            std::_Exit(1);
        // A changed user makes the process undumpable, and its /proc entries its owner's alone.
        ::prctl(PR_SET_DUMPABLE, 1);
        const char done = hold() ? 1 : 0;
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &done, 1);
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(wait[0], &byte, 1);
        std::_Exit(0);
    }
    ::close(ready[1]);
    ::close(wait[0]);
    char done = 0;
    const bool held = ::read(ready[0], &done, 1) == 1 && done == 1;
    ::close(ready[0]);
    release = wait[1];
    if (!held) {
        ::close(release);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

void stopHolder(pid_t holder, int release)
{
    ::close(release);
    ::waitpid(holder, nullptr, 0);
}

// The tally of `pid` made by a child running as nobody.
SharedMemoryTally tallyAsNobody(pid_t pid)
{
    int told[2];
    if (::pipe(told) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(told[0]);
        if (::setresgid(kNobody, kNobody, kNobody) != 0
            || ::setresuid(kNobody, kNobody, kNobody) != 0)
            std::_Exit(1);
        const SharedMemoryTally tally = SharedMemoryTally::of(pid, kMost);
        [[maybe_unused]] const ssize_t written = ::write(told[1], &tally, sizeof tally);
        std::_Exit(0);
    }
    ::close(told[1]);
    SharedMemoryTally tally;
    tally.files = -1;
    if (::read(told[0], &tally, sizeof tally) != sizeof tally)
        tally.files = -1;
    ::close(told[0]);
    ::waitpid(child, nullptr, 0);
    return tally;
}

// Whether this process may read map_files (the kernel asks for privileges, even of one's own).
bool mayReadMapFiles()
{
    const int probe = filledMemfd(4096);
    void* at = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, probe, 0);
    ::close(probe);
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/map_files/%lx-%lx",
        reinterpret_cast<unsigned long>(at), reinterpret_cast<unsigned long>(at) + 4096);
    struct stat about { };
    const bool readable = at != MAP_FAILED && ::stat(name, &about) == 0;
    if (at != MAP_FAILED)
        ::munmap(at, 4096);
    return readable;
}

TEST(SharedMemoryTallyTest, CountsEachSharedFileOnceByItsPages)
{
    const bool privileged = mayReadMapFiles();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        int release = -1;
        const pid_t holder = startHolder(c.hold, false, release);
        ASSERT_GT(holder, 0);
        const SharedMemoryTally tally = SharedMemoryTally::of(holder, kMost);
        stopHolder(holder, release);
        EXPECT_EQ(tally.pastTheWatch, c.pastTheWatch);
        if (c.pastTheWatch)
            continue;
        EXPECT_EQ(tally.bytes, privileged ? c.privilegedBytes : c.unprivilegedBytes);
        EXPECT_EQ(tally.files, c.files);
    }
}

// As an app without privileges reads it: the size of a file held by mappings alone is not told.
TEST(SharedMemoryTallyTest, AFileOnlyMappedCountsTheMostAFileHoldsWithoutPrivileges)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test runs without privileges: the first test covers this";
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        int release = -1;
        const pid_t holder = startHolder(c.hold, true, release);
        ASSERT_GT(holder, 0);
        const SharedMemoryTally tally = tallyAsNobody(holder);
        stopHolder(holder, release);
        EXPECT_EQ(tally.pastTheWatch, c.pastTheWatch);
        if (c.pastTheWatch)
            continue;
        EXPECT_EQ(tally.bytes, c.unprivilegedBytes);
        EXPECT_EQ(tally.files, c.files);
    }
}

TEST(SharedMemoryTallyTest, AProcessThatIsGoneHoldsNothing)
{
    const pid_t child = ::fork();
    if (child == 0)
        std::_Exit(0);
    ::waitpid(child, nullptr, 0);
    const SharedMemoryTally tally = SharedMemoryTally::of(child, kMost);
    EXPECT_EQ(tally.bytes, 0);
    EXPECT_EQ(tally.files, 0);
    EXPECT_FALSE(tally.pastTheWatch);
}

}  // namespace
