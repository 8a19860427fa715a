// What the helper may do, made a property of its process rather than of the elements it plugs:
// a decoder that a crafted file takes over still cannot reach the network, another file, another
// process, the user's terminal or more memory than the player's bound.
//
// - confineEarly(), first thing, while the process has one thread: no core files; the address
//   space bound (not under the sanitizers, whose shadow memory reserves terabytes; the app's
//   watch on the helper's resident memory bounds those builds); user, network and IPC
//   namespaces of its own (its only network is an unconfigured loopback, and no other
//   program's System V memory, semaphores or queues are there). The app starts the helper in
//   user, IPC and PID namespaces of its own (where the helper is process 1 and no other process
//   has a number), where the kernel allows that without privileges; the helper makes its
//   network namespace itself (the kernel takes milliseconds to make one), and the IPC one where
//   it was started in none. The parent's death kills the helper.
// - confinePaths(), once GStreamer has read its registry and before any other thread starts (a
//   Landlock domain binds the thread that makes it and the threads it starts later): Landlock,
//   where the kernel has it, lets the process read only the system's libraries, the linker's
//   configuration, its own /proc entries and its own executable, write nowhere but /dev/null,
//   open no sound device or sound server's file (the app plays the sound), connect to no TCP
//   port and no abstract socket outside it, and signal no other process. No file of the user's
//   is readable by name: the file to play comes later as a descriptor the app opened.
// - confineSystemCalls(), once the pipeline is made and before the file is read, on every
//   thread: a seccomp filter (libseccomp) refuses new sockets (only a connected stream
//   pair, which reaches nothing but itself), an address to any socket (connect, bind, listen,
//   accept, a send with an address or TCP Fast Open), a descriptor sent on any socket but the
//   channel to the app, whose number stays the channel's (no close, dup or seccomp listener puts
//   another socket under it), io_uring (which could do all that), terminal ioctls, any signal to
//   another process (also through a descriptor's owner, and no descriptor signals readiness at
//   all: O_ASYNC and F_SETSIG), the other ways into a process (ptrace, performance counters,
//   process_vm_*, pidfds, kcmp, another's limits and memory placement; without a PID namespace,
//   another's scheduling) and the reset of the parent-death signal, the user's keyrings, new
//   processes (fork, a clone that is no thread, exec), System V IPC and POSIX message queues
//   (memory that no descriptor or mapping shows), and an allocation kept past a file's size
//   (the app bounds a file's size, and counts that where it cannot read a file's pages):
//   whatever runs in the helper ends with it, and
//   the shared memory it holds is held by a descriptor or a mapping of its own, where the app
//   sees it. A socket held from before whose sends could carry an address (a datagram socket,
//   say; the filter cannot read sendmsg's address) is replaced by /dev/null first.
// Each step that the kernel refuses is skipped and said in the report; the others still hold.
#pragma once

#include <string>
#include <sys/types.h>

namespace media::helper {

struct Confinement {
    bool addressSpace = false;
    bool network = false;  // user, network and IPC namespaces
    bool processes = false;  // a PID namespace, where the app started the helper
    bool paths = false;  // Landlock
    bool systemCalls = false;  // seccomp
    std::string skipped;  // why what did not hold was skipped, "; " between
};

// The address space the helper may map, in bytes: a backstop that fails a huge allocation at
// once. (With two malloc arenas, a 1080p H.264 video maps about 1.1 GB and keeps 0.6 GB resident
// with the threads libav starts on eight cores; a 2160p one maps 2.3 GB and keeps 1.9 GB. The
// resident bound the app watches, 2 GB, is the tighter one.)
inline constexpr long long kAddressSpaceBytes = 4LL * 1024 * 1024 * 1024;
// Memory arenas of malloc: each thread would otherwise reserve 64 MB of address space for one.
inline constexpr int kMallocArenas = 2;

// `parent`: the app's pid, to tell whether it died before the death signal was set (not known
// inside a PID namespace, where the app has no number; the app set that signal before the
// helper started).
void confineEarly(Confinement& confinement, pid_t parent);
// This process's pid as the app knows it (inside a PID namespace of its own the helper is 1 to
// itself): the number /proc, mounted where the app runs, gives it. Before confinePaths().
[[nodiscard]] pid_t pidSeenByTheApp();
void confinePaths(Confinement& confinement);
// `channel`: the helper's socket to the app, the one descriptor that may carry descriptors.
void confineSystemCalls(Confinement& confinement, int channel);

}  // namespace media::helper
