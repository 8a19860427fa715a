// The display watcher's helper thread: poll() on the display connection and a stop pipe, one
// empty main-queue task per arming. Stopping writes to the pipe and joins.
#include "platform/host/internal/DisplayWatcher.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/OwnThreads.h"
#include "platform/foundation/RunLoop.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace host::internal {

// Waits for input on a window's display connection without keeping the main thread busy. The
// descriptor found here goes to start(), which creates the stop pipe and runs loop() on a helper
// thread. Each cycle there waits until armed, polls, disarms and posts, and rearm() opens the next
// one. The mutex guards armed_ and stopping_, while failed_ is atomic because watching() reads it
// without the lock.
int displayConnectionOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE)
        return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
        return ConnectionNumber(info.info.x11.display);
#endif
    return -1;
}

std::unique_ptr<DisplayWatcher> DisplayWatcher::start(int fd)
{
    if (fd < 0)
        return nullptr;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        foundation::logWarning("host.SDL",
            std::string("no display watcher, polling instead: pipe: ") + std::strerror(errno));
        return nullptr;
    }
    // From here the destructor owns both pipe ends, so the failed-thread return below closes them
    // too; thread_ is then not joinable and the join is skipped.
    std::unique_ptr<DisplayWatcher> watcher(new DisplayWatcher(fd, pipeFds[0], pipeFds[1]));
    try {
        watcher->thread_ = std::thread([w = watcher.get()] {
            foundation::nameOwnThread("display");
            w->loop();
        });
    } catch (const std::system_error& e) {
        foundation::logWarning(
            "host.SDL", std::string("no display watcher, polling instead: ") + e.what());
        return nullptr;
    }
    return watcher;
}

DisplayWatcher::DisplayWatcher(int fd, int stopRead, int stopWrite)
    : fd_(fd)
    , stopRead_(stopRead)
    , stopWrite_(stopWrite)
{
}

DisplayWatcher::~DisplayWatcher()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    armedChanged_.notify_all();
    char byte = 0;
    // The helper may be blocked in either of two waits: the notify ends the one for arming, this
    // byte ends poll().
    while (::write(stopWrite_, &byte, 1) < 0 && errno == EINTR) { }
    if (thread_.joinable())
        thread_.join();
    ::close(stopRead_);
    ::close(stopWrite_);
}

void DisplayWatcher::rearm()
{
    {
        std::lock_guard lock(mutex_);
        if (armed_)
            return;
        armed_ = true;
    }
    armedChanged_.notify_all();
}

void DisplayWatcher::loop()
{
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            armedChanged_.wait(lock, [this] { return armed_ || stopping_; });
            if (stopping_)
                return;
        }
        pollfd fds[2] = { { fd_, POLLIN, 0 }, { stopRead_, POLLIN, 0 } };
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            // armed_ is still true, so an interrupted poll() is simply entered again.
            if (errno == EINTR)
                continue;
            foundation::logError(
                "host.SDL", std::string("display watcher stops: poll: ") + std::strerror(errno));
            // Set before the post, so the main thread finds watching() false when the task wakes
            // it.
            failed_ = true;
            foundation::RunLoop::main().post([] {});  // the main thread may be asleep
            return;
        }
        if (fds[1].revents != 0)
            return;
        // Any event counts, since poll() also reports hang-ups and errors that were not requested.
        if (fds[0].revents != 0) {
            {
                std::lock_guard lock(mutex_);
                // Disarmed before the post: in the other order, a quick rearm() could find armed_
                // still true and return, and this line would then erase that request.
                armed_ = false;
            }
            foundation::RunLoop::main().post([] {});
        }
    }
}

}  // namespace host::internal
