// GLib's main context pumped from the main run loop without a busy loop. The main thread
// prepares an iteration and collects GLib's descriptors and time-out; a watcher thread waits in
// poll() on them; when something is ready (or the time-out passes) it posts one task to the
// main run loop, which checks and dispatches the sources and prepares the next round. So GLib
// sources always run on the main thread, between our own tasks, and nothing spins while idle.
#include "platform/ui/web/engine/GLibPump.h"

#include <glib.h>
#include <poll.h>
#include <pthread.h>

#include <cerrno>
#include <chrono>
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
        // The pump lives as long as the process, like the run loop; its watcher until end().
        watcher_ = std::thread([this] {
            // The host's own-thread prefix: the module links none of our libraries.
            ::pthread_setname_np(::pthread_self(), "ob-glib-pump");
            watch();
            std::lock_guard lock(mutex_);
            watcherDone_ = true;
            left_.notify_all();
        });
    }

    // Main thread.
    bool end(double seconds)
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            wake_.notify_one();
        }
        // The watcher may sleep in poll() on GLib's descriptors: GLib's own wake-up is one.
        g_main_context_wakeup(context_);
        std::unique_lock lock(mutex_);
        if (!left_.wait_for(
                lock, std::chrono::duration<double>(seconds), [this] { return watcherDone_; })) {
            return false;
        }
        lock.unlock();
        watcher_.join();
        return true;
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
                wake_.wait(lock, [this] { return pollPending_ || stopping_; });
                if (stopping_)
                    return;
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
            {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    return;
            }
            for (int i = 0; i < count_; ++i)
                fds_[i].revents = rc > 0 ? static_cast<gushort>(fds[i].revents) : 0;
            host_.postToMain([this] { dispatch(); });
        }
    }

    // Main thread: run what became ready, then start the next round.
    void dispatch()
    {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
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
    bool stopping_ = false;
    bool watcherDone_ = false;
    std::condition_variable left_;
    std::thread watcher_;  // last: it starts once everything above is in place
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

bool GLibPump::end(double seconds)
{
    return !gPump || gPump->end(seconds);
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
