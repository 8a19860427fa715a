// Where the engine reads cached message bodies and parses whole messages: off the main thread,
// one job at a time, the newest first. A message may be megabytes (a parse of 20 MB takes a
// good part of a second), so an open that comes later does not wait behind the jobs still
// queued for earlier ones (a list's previews, a mail left already); a job that has started
// runs to its end. Jobs run on a serial queue of their own; schedule() may be called from any
// thread, and a job posts its own result to the main queue.
#pragma once

#include <functional>
#include <memory>

namespace mailbody {

class MailBodyWorker {
public:
    using Job = std::function<void()>;

    MailBodyWorker();
    ~MailBodyWorker();
    MailBodyWorker(const MailBodyWorker&) = delete;
    MailBodyWorker& operator=(const MailBodyWorker&) = delete;

    void schedule(Job job);
    // Jobs waiting, not counting the one running.
    [[nodiscard]] std::size_t waitingCount() const;

private:
    struct State;
    static void drain(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

}  // namespace mailbody
