// orbalt-media-helper: decodes one file for the app's media player in a process of its own, so
// that a decoder's fault, its stall or its hunger for memory ends this process and not the app.
//
//   orbalt-media-helper --socket FD --max-side N --parent PID [--silence] [--free-run] -- FILE
//
// The app (platform/media/internal/PlayerProcess.cpp) starts it with the socket as FD. It is
// confined before it reads a byte of FILE (Confinement.h), then serves the wire until the app
// closes its end or kills it. ORBALT_MEDIA_HELPER_REPORTS names a folder for the sanitizers'
// reports (helper-PID.log), which the fuzzing reads to tell a library's fault from ours;
// ORBALT_LOG=debug prints what confinement held.
#include "platform/media/helper/Confinement.h"
#include "platform/media/helper/HelperService.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

// The helper ends by _exit or is killed: the leak check would only list GStreamer's caches. A
// library's abort shows its stack, which the fuzzing reads.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:handle_abort=1";
}

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: orbalt-media-helper --socket FD --max-side N --parent PID [--silence] "
        "[--free-run] -- FILE\n");
    return 64;
}

void reportSanitizersToFolder()
{
    const char* folder = std::getenv("ORBALT_MEDIA_HELPER_REPORTS");
    if (!folder || !*folder || !__sanitizer_set_report_fd)
        return;
    const std::string path = std::string(folder) + "/helper-" + std::to_string(::getpid()) + ".log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
}

}  // namespace

int main(int argc, char** argv)
{
    media::helper::ServiceOptions options;
    pid_t parent = -1;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--socket" && hasValue)
            options.socket = std::atoi(argv[++i]);
        else if (arg == "--max-side" && hasValue)
            options.pipeline.maxSide = std::atoi(argv[++i]);
        else if (arg == "--parent" && hasValue)
            parent = static_cast<pid_t>(std::atoi(argv[++i]));
        else if (arg == "--silence")
            options.pipeline.silence = true;
        else if (arg == "--free-run")
            options.pipeline.syncToClock = false;
        else if (arg == "--")
            break;
        else
            return usage();
    }
    if (i + 2 != argc || options.socket < 3 || options.pipeline.maxSide < 1 || parent <= 0)
        return usage();
    options.pipeline.path = argv[i + 1];
    ::fcntl(options.socket, F_SETFD, FD_CLOEXEC);
    reportSanitizersToFolder();

    media::helper::Confinement confinement;
    media::helper::confineEarly(confinement, parent);
    std::string problem;
    media::helper::initGStreamer(problem);
    options.beforeOutput = [&] { media::helper::confinePaths(confinement, options.pipeline.path); };
    options.beforeReading = [&] {
        media::helper::confineSystemCalls(confinement);
        const char* level = std::getenv("ORBALT_LOG");
        if (level && (std::string_view(level) == "debug" || std::string_view(level) == "verbose"))
            std::fprintf(stderr,
                "media helper: address space %s, network %s, paths %s, system calls %s%s%s\n",
                confinement.addressSpace ? "bounded" : "open",
                confinement.network ? "isolated" : "open", confinement.paths ? "confined" : "open",
                confinement.systemCalls ? "filtered" : "open",
                confinement.skipped.empty() ? "" : "; skipped: ", confinement.skipped.c_str());
    };
    const int code = media::helper::serve(options);
    std::fflush(stderr);
    ::_exit(code);
}
