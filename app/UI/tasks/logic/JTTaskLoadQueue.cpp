// The serial queue of one task screen over the shared work queue. A job runs on the target;
// when it ends, the next one is handed to the target, so at most one job of this queue is on
// a worker at any time and none waits on a worker while another runs.
#include "app/UI/tasks/logic/JTTaskLoadQueue.h"

#include "app/UI/tasks/logic/JTTaskLogic.h"

#include "platform/foundation/DispatchQueue.h"

#include <utility>

void tasklogic::internal::deliverOnMain(std::function<void()> delivery)
{
    foundation::DispatchQueue::main()->async(std::move(delivery));
}

std::shared_ptr<JTTaskLoadQueue> JTTaskLoadQueue::create(
    std::shared_ptr<foundation::DispatchQueue> target)
{
    if (!target)
        target = JTTaskLogic::sharedQueue4TaskRefer();
    return std::shared_ptr<JTTaskLoadQueue>(new JTTaskLoadQueue(std::move(target)));
}

JTTaskLoadQueue::JTTaskLoadQueue(std::shared_ptr<foundation::DispatchQueue> target)
    : target_(std::move(target))
{
}

void JTTaskLoadQueue::async(Job job)
{
    {
        std::lock_guard lock(mutex_);
        ++plainJobs_;
    }
    push([self = shared_from_this(), job = std::move(job)] {
        if (job)
            job();
        self->finished(self->plainJobs_);
    });
}

void JTTaskLoadQueue::finished(std::size_t& counter)
{
    std::lock_guard lock(mutex_);
    --counter;
}

void JTTaskLoadQueue::push(Job job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (running_)
            return;
        running_ = true;
    }
    runNext();
}

std::size_t JTTaskLoadQueue::pendingCount()
{
    std::lock_guard lock(mutex_);
    return plainJobs_ + undelivered_;
}

void JTTaskLoadQueue::runNext()
{
    // The queue keeps itself alive until its last job has run.
    target_->async([self = shared_from_this()] {
        Job job;
        {
            std::lock_guard lock(self->mutex_);
            job = std::move(self->jobs_.front());
        }
        job();
        {
            std::lock_guard lock(self->mutex_);
            self->jobs_.pop_front();
            if (self->jobs_.empty()) {
                self->running_ = false;
                return;
            }
        }
        self->runNext();
    });
}
