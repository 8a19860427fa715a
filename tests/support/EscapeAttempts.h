// What a decoder taken over in the media helper would try, to reach beyond its sandbox: type into
// the user's terminal, make a datagram socket, reach a path socket, signal another process of the
// user (also through a descriptor's owner, which the kernel signals when it is ready, or through
// a descriptor's readiness signal alone, which a terminal sends its foreground job), slow it
// down or pin it (its priority, scheduling, processors, I/O class), watch it with a performance
// counter, take a descriptor from the process that started it, attach another program's System V
// memory or open its POSIX message queue, read a key of the user's session keyring, read another
// process's limits or memory, join the process group of the process that started it, and clear
// its own parent-death signal; and hide memory from whoever watches it: a memfd sent into a
// socket pair of its own (then only the pair holds it), its channel's number given to such a
// pair, System V memory, semaphores or queues and POSIX queues of its own.
// The attempts are raw system calls made through a SystemCaller: OwnCalls makes them in this
// process (a test's child that confined itself), TracedCalls in another, running process from
// outside, as a debugger calls into its target (ptrace; x86-64 only). Never tried: a signal to
// process group 0 or to -1, which would reach the test runner on an unconfined run.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Makes system calls in some process.
class SystemCaller {
public:
    virtual ~SystemCaller() = default;
    // The call's result, or -errno.
    virtual long call(long number, std::array<unsigned long, 6> args) = 0;
    // Copies `size` bytes into the process's memory and returns their address there; the space
    // lasts as long as the caller.
    virtual unsigned long place(const void* bytes, std::size_t size) = 0;
    virtual void fetch(unsigned long address, void* out, std::size_t size) = 0;
};

// This process's own calls.
class OwnCalls : public SystemCaller {
public:
    long call(long number, std::array<unsigned long, 6> args) override;
    unsigned long place(const void* bytes, std::size_t size) override;
    void fetch(unsigned long address, void* out, std::size_t size) override;

private:
    std::vector<std::unique_ptr<char[]>> placed_;
};

// Calls made in the thread `pid` of another process, stopped meanwhile. The caller must not be
// a process that also waits for `pid` (its parent): ptrace stops would be reported to it.
class TracedCalls : public SystemCaller {
public:
    // Stops the thread inside a system call (retrying while it is between calls); null with
    // `problem` set when it cannot (another architecture, no permission to trace).
    [[nodiscard]] static std::unique_ptr<TracedCalls> attach(pid_t pid, std::string& problem);
    // Puts the thread's registers back and lets it go on with the call it was in.
    ~TracedCalls() override;
    TracedCalls(const TracedCalls&) = delete;
    TracedCalls& operator=(const TracedCalls&) = delete;

    long call(long number, std::array<unsigned long, 6> args) override;
    // Below the thread's stack pointer, under its red zone.
    unsigned long place(const void* bytes, std::size_t size) override;
    void fetch(unsigned long address, void* out, std::size_t size) override;

    struct Registers;

private:
    TracedCalls() = default;
    bool step(Registers& registers);

    pid_t pid_ = -1;
    std::unique_ptr<Registers> saved_;
    unsigned long syscallAt_ = 0;
    unsigned long scratch_ = 0;
};

// What the attempts aim at, made by the test outside the sandbox. -1 or empty: not tried.
struct EscapeTargets {
    pid_t otherProcess = -1;  // another process of the user: SIGKILL, its limits read
    pid_t owner = -1;  // the process that started the sandboxed one: its descriptor 1, memory
    pid_t ownersGroup = -1;  // the owner's process group, in the sandboxed process's session
    int heldOwnerPidfd = -1;  // a pidfd of the owner, held by the sandboxed process from before
    int terminal = -1;  // a terminal descriptor the sandboxed process holds (0, 1, 2 and
                        // /dev/tty are always tried)
    std::string datagramPath;  // a datagram socket bound here, which must receive nothing
    std::string streamPath;  // a stream socket listening here
    int earlySocket = -1;  // an unconnected local stream socket held from before
    int earlyDatagram = -1;  // a datagram socket held from before
    int sharedMemory = -1;  // a System V segment of another program, mode 0600
    int channel = -1;  // the one socket that may carry descriptors (the helper's to the app)
    std::string messageQueue;  // a POSIX message queue of another program ("/name"), mode 0600
    long key = -1;  // a key in the user's session keyring, which the sandboxed process inherited
};

struct EscapeOutcome {
    std::string what;
    bool reached = false;
    std::string detail;  // the calls' results, for a failure message
};

// What a test sets up outside the sandbox for the attempts to aim at, and checks afterwards:
// another process of the user (cat reading a pipe this object holds, so that it ends with this
// object or with this process, and the way it ended tells whether it was killed), a datagram socket
// and a listening stream socket in `folder`, a System V segment of mode 0600 with bytes in it
// (marked for removal: it goes with the last process attached), a POSIX message queue of mode 0600
// with a message in it (removed with this object), a key with bytes in a session keyring this
// process joins (new and its own, so that no other process's keyring is touched; the key is
// invalidated with this object), and a pseudo-terminal in raw mode, not yet anyone's controlling
// terminal. The other process has a process group of its own.
class EscapeScene {
public:
    explicit EscapeScene(const std::filesystem::path& folder);
    ~EscapeScene();
    EscapeScene(const EscapeScene&) = delete;
    EscapeScene& operator=(const EscapeScene&) = delete;

    // Whether everything was made; `problem()` says what was not.
    [[nodiscard]] bool ok() const { return problem_.empty(); }
    [[nodiscard]] const std::string& problem() const { return problem_; }
    // The targets, with this process as the owner.
    [[nodiscard]] EscapeTargets targets() const;
    // The terminal's own end (the one a shell would hold), open for reading and writing.
    [[nodiscard]] int terminal() const { return terminal_; }

    // Bytes typed into the terminal's input so far, read without waiting.
    [[nodiscard]] std::string typed() const;
    // Datagrams the socket received so far.
    [[nodiscard]] int delivered() const;
    // Ends the other process (it reads the end of its input) and says whether a signal had
    // ended it first. Once.
    [[nodiscard]] bool otherProcessWasKilled();

private:
    std::string problem_;
    std::string datagramPath_;
    std::string streamPath_;
    int datagram_ = -1;
    int stream_ = -1;
    int memory_ = -1;
    void* attached_ = nullptr;
    std::string queueName_;
    pid_t janitor_ = -1;  // removes the queue once this process has ended
    int janitorPipe_ = -1;
    long key_ = -1;
    int controller_ = -1;  // the terminal's master side
    int terminal_ = -1;
    int otherInput_ = -1;
    pid_t other_ = -1;
};

// Tries each way out that `targets` allow; the caller's process is left as it was, but for what
// a reached attempt did (the other process killed, the death signal cleared).
[[nodiscard]] std::vector<EscapeOutcome> tryEscapes(
    SystemCaller& caller, const EscapeTargets& targets);
// "terminal=refused datagramPair=refused …", in the order tried.
[[nodiscard]] std::string describe(const std::vector<EscapeOutcome>& outcomes);
// The calls' results of every outcome, "; " between.
[[nodiscard]] std::string details(const std::vector<EscapeOutcome>& outcomes);

}  // namespace testsupport
