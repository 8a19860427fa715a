// One screen's loads and live updates, one at a time, on the task work queue: a serial queue
// of its own that targets the shared concurrent queue, so loads of different screens still run
// side by side while one screen's never overlap (a later merge never sees half of an earlier
// one). A load builds its list off main and hands it to main whole.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace foundation {
class DispatchQueue;
}

class JTTaskLoadQueue : public std::enable_shared_from_this<JTTaskLoadQueue> {
public:
    using Job = std::function<void()>;

    // On `target` (the task work queue when null).
    [[nodiscard]] static std::shared_ptr<JTTaskLoadQueue> create(
        std::shared_ptr<foundation::DispatchQueue> target = nullptr);
    JTTaskLoadQueue(const JTTaskLoadQueue&) = delete;
    JTTaskLoadQueue& operator=(const JTTaskLoadQueue&) = delete;

    // Runs `job` on the target after every job added before it has finished.
    void async(Job job);
    // Runs `load` on the queue and `deliver` with its result on main, in the order added.
    template <class T> void load(std::function<T()> load, std::function<void(T)> deliver);

    // Jobs added and not finished yet; a load finishes when its result has been delivered.
    [[nodiscard]] std::size_t pendingCount();

private:
    explicit JTTaskLoadQueue(std::shared_ptr<foundation::DispatchQueue> target);
    // Queues `job` behind the others; the public calls count it.
    void push(Job job);
    void runNext();
    void finished(std::size_t& counter);

    std::shared_ptr<foundation::DispatchQueue> target_;
    std::mutex mutex_;
    std::deque<Job> jobs_;
    std::size_t plainJobs_ = 0;  // async jobs not finished
    std::size_t undelivered_ = 0;  // loads whose result has not reached main
    bool running_ = false;
};

namespace tasklogic::internal {
// Queues `delivery` on the main queue (kept out of this header's includes).
void deliverOnMain(std::function<void()> delivery);
}  // namespace tasklogic::internal

template <class T>
void JTTaskLoadQueue::load(std::function<T()> load, std::function<void(T)> deliver)
{
    {
        std::lock_guard lock(mutex_);
        ++undelivered_;
    }
    push([self = shared_from_this(), load = std::move(load), deliver = std::move(deliver)] {
        auto result = std::make_shared<T>(load());
        tasklogic::internal::deliverOnMain([self, deliver, result] {
            if (deliver)
                deliver(std::move(*result));
            self->finished(self->undelivered_);
        });
    });
}
