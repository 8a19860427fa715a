// What serial queues on the shared pool cost against bare threads: 100,000 small tasks spread
// over 100 serial queues, and the same tasks on a plain pool of as many threads as the shared
// pool is wide (one lock, one list). One producer, the benchmark's thread; an iteration ends
// when the last task ran.
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/internal/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kTasks = 100'000;
constexpr int kQueues = 100;

// A counter per queue, each on its own cache line; atomic because on the plain pool two tasks
// of one lane may run at once.
struct alignas(64) Lane {
    std::atomic<std::uint64_t> value { 0 };
};

// Opens once `count` tasks have called done().
class Countdown {
public:
    explicit Countdown(int count)
        : left_(count)
    {
    }
    void done()
    {
        if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard lock(mutex_);
            cv_.notify_all();
        }
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return left_.load(std::memory_order_acquire) == 0; });
    }

private:
    std::atomic<int> left_;
    std::mutex mutex_;
    std::condition_variable cv_;
};

// The small task both sides run.
inline void touch(Lane& lane, int i)
{
    lane.value.fetch_add(static_cast<std::uint64_t>(i) * 2654435761u, std::memory_order_relaxed);
}

// The simplest thread pool: one list under one lock, fixed threads.
class PlainPool {
public:
    explicit PlainPool(std::size_t threads)
    {
        for (std::size_t i = 0; i < threads; ++i)
            threads_.emplace_back([this] { loop(); });
    }
    ~PlainPool()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_)
            t.join();
    }
    void submit(std::function<void()> task)
    {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        cv_.notify_one();
    }

private:
    void loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty())
                return;
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

void BM_SerialQueuesOnSharedPool(benchmark::State& state)
{
    std::vector<std::shared_ptr<foundation::DispatchQueue>> queues;
    for (int q = 0; q < kQueues; ++q)
        queues.push_back(foundation::DispatchQueue::createSerial("bench." + std::to_string(q)));
    std::vector<Lane> lanes(kQueues);
    for (auto _ : state) {
        Countdown finished(kTasks);
        for (int i = 0; i < kTasks; ++i) {
            Lane& lane = lanes[i % kQueues];
            queues[i % kQueues]->async([&lane, &finished, i] {
                touch(lane, i);
                finished.done();
            });
        }
        finished.wait();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
    state.counters["threads"]
        = static_cast<double>(foundation::internal::WorkerPool::shared().width());
}
BENCHMARK(BM_SerialQueuesOnSharedPool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainThreadPool(benchmark::State& state)
{
    const std::size_t width = foundation::internal::WorkerPool::shared().width();
    PlainPool pool(width);
    std::vector<Lane> lanes(kQueues);
    for (auto _ : state) {
        Countdown finished(kTasks);
        for (int i = 0; i < kTasks; ++i) {
            Lane& lane = lanes[i % kQueues];
            pool.submit([&lane, &finished, i] {
                touch(lane, i);
                finished.done();
            });
        }
        finished.wait();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
    state.counters["threads"] = static_cast<double>(width);
}
BENCHMARK(BM_PlainThreadPool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
