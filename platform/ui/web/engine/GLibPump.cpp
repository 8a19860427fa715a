// GLib's main context pumped from the main run loop without a busy loop. The main thread
// prepares an iteration and collects GLib's descriptors and time-out; a watcher thread waits in
// poll() on them; when something is ready (or the time-out passes) it posts one task to the
// main run loop, which checks and dispatches the sources and prepares the next round. So GLib
// sources always run on the main thread, between our own tasks, and nothing spins while idle.
#include "platform/ui/web/engine/GLibPump.h"

#include <glib.h>
#include <poll.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ui::webengine {
namespace {

class Pump {
public:
    explicit Pump(HostServices host)
        : host_(std::move(host))
        , context_(g_main_context_default())
    {
        // The watcher never ends: the pump lives as long as the process, like the run loop.
        std::thread([this] { watch(); }).detach();
    }

    // Main thread: prepare one GLib iteration and hand its descriptors to the watcher.
    void prepare()
    {
        g_main_context_prepare(context_, &maxPriority_);
        int timeout = -1;
        for (;;) {
            int needed = g_main_context_query(
                context_, maxPriority_, &timeout, fds_.data(), static_cast<gint>(fds_.size()));
            if (needed <= static_cast<int>(fds_.size())) {
                count_ = needed;
                break;
            }
            fds_.resize(static_cast<std::size_t>(needed));
        }
        std::lock_guard lock(mutex_);
        pollTimeoutMs_ = timeout;
        pollPending_ = true;
        wake_.notify_one();
    }

private:
    // Watcher thread: waits on GLib's descriptors and hands the result back to the main thread.
    void watch()
    {
        for (;;) {
            int timeout;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return pollPending_; });
                pollPending_ = false;
                timeout = pollTimeoutMs_;
            }
            // The descriptor array is the main thread's again only after the posted task runs.
            std::vector<pollfd> fds(static_cast<std::size_t>(count_));
            for (int i = 0; i < count_; ++i)
                fds[i] = pollfd { fds_[i].fd, static_cast<short>(fds_[i].events), 0 };
            int rc = ::poll(fds.data(), fds.size(), timeout);
            if (rc < 0 && errno != EINTR)
                host_.log(LogLevel::Error, "GLibPump", "poll failed");
            for (int i = 0; i < count_; ++i)
                fds_[i].revents = rc > 0 ? static_cast<gushort>(fds[i].revents) : 0;
            host_.postToMain([this] { dispatch(); });
        }
    }

    // Main thread: run what became ready, then start the next round.
    void dispatch()
    {
        if (g_main_context_check(context_, maxPriority_, fds_.data(), count_))
            g_main_context_dispatch(context_);
        prepare();
    }

    HostServices host_;
    GMainContext* context_;
    std::vector<GPollFD> fds_ = std::vector<GPollFD>(16);
    int count_ = 0;
    gint maxPriority_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool pollPending_ = false;
    int pollTimeoutMs_ = -1;
};

Pump* gPump = nullptr;

}  // namespace

void GLibPump::start(const HostServices& host)
{
    if (gPump)
        return;
    if (!g_main_context_acquire(g_main_context_default())) {
        host.log(LogLevel::Error, "GLibPump", "the default main context belongs to another thread");
        return;
    }
    gPump = new Pump(host);  // never destroyed: its watcher may be in poll() at exit
    gPump->prepare();
}

bool GLibPump::isRunning()
{
    return gPump != nullptr;
}

void GLibPump::wake()
{
    if (gPump)
        g_main_context_wakeup(g_main_context_default());
}

}  // namespace ui::webengine
