// The shared memory a process holds, file by file: memfds and System V and POSIX shared memory
// (files of the kernel's shared-memory mounts), each counted once by the pages the kernel
// allocated for it, whether a descriptor, one mapping or many hold it. Such a file's pages show in
// no resident count while unmapped, and a mapping shows only the pages it touched: a file of
// gigabytes mapped 4 KiB wide and closed counts 4 KiB there.
//
// The work of one call is bounded whatever the process does, so that the watch on a helper stays
// quick: its descriptors up to wire::kHelperDescriptors (the helper's own limit), kMaxMapsBytes of
// its mappings' list (a helper playing a file maps some 1,230 areas, 140 KB of text), and at most
// kMaxUnheldFiles shared-memory files mapped but held by no descriptor (the helper's frame buffers
// are held by both). A process past either is past the watch: it is charged as over any bound.
// A file mapped but held by no descriptor is read through /proc/PID/map_files, which the kernel
// opens to privileged processes only; elsewhere it counts the most such a file may hold (the
// file-size limit the app set on the helper). Any thread.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace media::internal {

struct SharedMemoryTally {
    static constexpr std::size_t kMaxMapsBytes = 512 * 1024;
    static constexpr int kMaxUnheldFiles = 64;

    long long bytes = 0;  // allocated to the files, each once
    int files = 0;
    bool pastTheWatch = false;  // more mappings or unheld files than one call reads

    // The tally of process `pid`; `mostPerFile`: what a file counts whose size cannot be read.
    // An empty tally when the process is gone.
    [[nodiscard]] static SharedMemoryTally of(pid_t pid, long long mostPerFile);
};

}  // namespace media::internal
