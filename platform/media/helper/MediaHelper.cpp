// orbalt-media-helper: decodes one file for the app's media player in a process of its own, so
// that a decoder's fault, its stall or its hunger for memory ends this process and not the app.
//
//   orbalt-media-helper --socket FD --max-side N --parent PID
//
// The app (platform/media/internal/PlayerProcess.cpp) starts it ahead of need with the socket as
// FD; it loads its plug-ins, confines itself (Confinement.h) and waits for the app to hand over
// the file's descriptor; it then serves the wire until the app closes its end or kills it.
// ORBALT_MEDIA_HELPER_REPORTS names a folder for the sanitizers' reports (helper-PID.log), which
// the fuzzing reads to tell a library's fault from ours; else they go, with whatever else it
// writes to its output, to a pipe the app logs. What confinement held is told to the app, which
// logs the steps that did not.
#include "platform/media/helper/Confinement.h"
#include "platform/media/helper/HelperService.h"
#include "platform/media/helper/Pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));
extern "C" void __sanitizer_symbolize_pc(void* pc, const char* format, char* out, std::size_t size)
    __attribute__((weak));

// The helper ends by _exit or is killed: the leak check would only list GStreamer's caches. A
// library's abort shows its stack, which the fuzzing reads.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:handle_abort=1";
}

namespace {

int usage()
{
    std::fprintf(stderr, "usage: orbalt-media-helper --socket FD --max-side N --parent PID\n");
    return 64;
}

void reportSanitizersToFolder()
{
    const char* folder = std::getenv("ORBALT_MEDIA_HELPER_REPORTS");
    if (!folder || !*folder || !__sanitizer_set_report_fd)
        return;
    // Named by the pid the app knows: in its own PID namespace the helper is 1 to itself.
    const std::string path = std::string(folder) + "/helper-"
        + std::to_string(media::helper::pidSeenByTheApp()) + ".log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
}

// The sanitizers name a report's frames through a symbolizer program they start at their first
// use; confined, the helper may start no process, so a sanitized helper starts it now (confined
// to the paths as the helper is), and a report names whose code it was.
void startSymbolizer()
{
    if (!__sanitizer_symbolize_pc)
        return;
    char frame[256];
    __sanitizer_symbolize_pc(reinterpret_cast<void*>(&startSymbolizer), "%f", frame, sizeof frame);
}

}  // namespace

int main(int argc, char** argv)
{
    media::helper::ServiceOptions options;
    pid_t parent = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (arg == "--socket")
            options.socket = std::atoi(argv[++i]);
        else if (arg == "--max-side")
            options.maxSide = std::atoi(argv[++i]);
        else if (arg == "--parent")
            parent = static_cast<pid_t>(std::atoi(argv[++i]));
        else
            return usage();
    }
    if (options.socket < 3 || options.maxSide < 1 || parent <= 0)
        return usage();
    ::fcntl(options.socket, F_SETFD, FD_CLOEXEC);
    reportSanitizersToFolder();

    media::helper::Confinement confinement;
    media::helper::confineEarly(confinement, parent);
    std::string problem;
    // What the tap would otherwise wait for: the registry, the plug-ins' libraries (libav's alone
    // take some 150 ms to load), a first run through playbin and a first video decode. The paths
    // are confined before that run starts GStreamer's threads, which then start confined too.
    const bool started = media::helper::initGStreamer(problem);
    if (started)
        media::helper::Pipeline::preload();
    media::helper::confinePaths(confinement);
    startSymbolizer();
    if (started)
        media::helper::Pipeline::warmUp();
    options.beforeReading = [&] {
        media::helper::confineSystemCalls(confinement, options.socket);
        return confinement;
    };
    const int code = media::helper::serve(options);
    std::fflush(stderr);
    ::_exit(code);
}
