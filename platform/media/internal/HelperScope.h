// A helper process put in a transient scope of its own under the session's systemd user manager
// (StartTransientUnit over the session bus), with the player's memory bound as MemoryMax, no swap
// (MemorySwapMax=0) and kTasksMax tasks: the kernel then charges every page the helper allocates,
// however it holds it (a memfd sent into a socket pair of its own, System V memory, a file mapped
// 4 KiB wide), and ends it at the bound, which the app's watch, reading /proc, could not see.
//
// The bus work runs on a thread of the scope's own: the process is placed from the player's main
// thread, and a spare helper is placed ahead of need. The scope counts as placed once the
// helper's /proc/PID/cgroup names it and its memory cgroup holds the bound; where the session has
// no bus, no user manager, or one whose scopes bound no memory, it is unavailable (said once in
// the log, as a warning), and a manager that refuses fails it. Once placed, the thread stays to
// follow the scope's count of kills at its bound, which the kernel raises before the helper is
// gone and the manager removes the scope. The destructor stops and joins the thread (the bus work
// is cancelled). Every method but the destructor from any thread.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace media::internal {

class HelperScope {
public:
    enum class State {
        Pending,  // being made
        Placed,  // the helper runs in its scope, its memory bounded by the kernel
        Unavailable,  // no session bus, no user manager, or no memory controller under it
        Failed,  // the manager refused the scope or did not make it
    };

    // Tasks (threads) a helper may run: one decoding H.264 or HEVC at 1080p or 2160p on eight
    // cores runs 13 to 15 (GStreamer's libav runs at most 16 decoding threads, whatever the
    // cores), a song 7.
    static constexpr long long kTasksMax = 64;
    // How long the manager may take to answer and to make the scope.
    static constexpr int kCallMilliseconds = 10000;
    static constexpr const char* kUnitPrefix = "orbalt-media-helper-";

    // Starts placing process `pid` (a child of this process) in a scope of its own whose memory
    // is bounded to `memoryBytes`. Never null.
    [[nodiscard]] static std::unique_ptr<HelperScope> place(pid_t pid, long long memoryBytes);
    ~HelperScope();
    HelperScope(const HelperScope&) = delete;
    HelperScope& operator=(const HelperScope&) = delete;

    // Waits at most `seconds` of real time for the outcome; the state then (Pending when the
    // time ran out).
    State wait(double seconds);
    [[nodiscard]] State state() const;
    // Whether the helper is in its scope still (read now): placed, and its memory cgroup the
    // scope's. One that left it (moved itself out where its sandbox let it) is bounded by the
    // app's watch alone.
    [[nodiscard]] bool holdsTheHelper() const;
    // Whether the kernel ended a process of the scope at its memory bound (read now, or as the
    // thread last saw it once the scope is gone). False unless placed.
    [[nodiscard]] bool killedAtItsBound() const;
    // The unit's name, "orbalt-media-helper-APP-N.scope".
    [[nodiscard]] const std::string& unitName() const;

    struct Worker;

private:
    explicit HelperScope(std::unique_ptr<Worker> worker);

    std::unique_ptr<Worker> worker_;
};

}  // namespace media::internal
