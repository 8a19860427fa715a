// A window's share of a core in the real window: the process's CPU time over a few seconds of
// real time while the SDL host runs its frames, beside the frames it drew.
#pragma once

#include "platform/host/SdlHost.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdint>

namespace bench {

struct CpuShare {
    double percentOfACore = 0;
    double framesPerSecond = 0;
    double pixelsPerSecond = 0;  // frame pixels (scale 2) drawn
    double wallSeconds = 0;
};

inline double processCpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the host's events for `seconds` of real time after one first, whole frame (not counted).
inline CpuShare measureCpuShare(host::SdlHost& sdl, double seconds)
{
    sdl.processEvents(0);
    const int before = sdl.framesDrawn();
    const std::uint64_t pixelsBefore = sdl.pixelsDrawn();
    const double cpu = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    while (
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds)
        sdl.processEvents(0.1);
    CpuShare share;
    share.wallSeconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    share.percentOfACore = (processCpuSeconds() - cpu) / share.wallSeconds * 100;
    share.framesPerSecond = (sdl.framesDrawn() - before) / seconds;
    share.pixelsPerSecond = static_cast<double>(sdl.pixelsDrawn() - pixelsBefore) / seconds;
    return share;
}

}  // namespace bench
