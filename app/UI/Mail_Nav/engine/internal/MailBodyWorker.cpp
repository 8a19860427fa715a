// A stack of jobs drained by one task at a time on a serial queue: the task takes the newest
// job, runs it outside the lock, and goes on until the stack is empty. Jobs left when the
// worker goes still run (they hold what they need), so every request they carry is answered.
#include "app/UI/Mail_Nav/engine/internal/MailBodyWorker.h"

#include "platform/foundation/DispatchQueue.h"

#include <mutex>
#include <utility>
#include <vector>

namespace mailbody {

struct MailBodyWorker::State {
    std::mutex lock;
    std::vector<Job> jobs;  // the newest last
    bool draining = false;
    std::shared_ptr<foundation::DispatchQueue> queue
        = foundation::DispatchQueue::createSerial("mail.bodies");
};

MailBodyWorker::MailBodyWorker()
    : state_(std::make_shared<State>())
{
}

MailBodyWorker::~MailBodyWorker() = default;

void MailBodyWorker::schedule(Job job)
{
    {
        std::lock_guard lock(state_->lock);
        state_->jobs.push_back(std::move(job));
        if (state_->draining)
            return;
        state_->draining = true;
    }
    state_->queue->async([state = state_] { drain(state); });
}

std::size_t MailBodyWorker::waitingCount() const
{
    std::lock_guard lock(state_->lock);
    return state_->jobs.size();
}

void MailBodyWorker::drain(const std::shared_ptr<State>& state)
{
    for (;;) {
        Job job;
        {
            std::lock_guard lock(state->lock);
            if (state->jobs.empty()) {
                state->draining = false;
                return;
            }
            job = std::move(state->jobs.back());
            state->jobs.pop_back();
        }
        job();
    }
}

}  // namespace mailbody
