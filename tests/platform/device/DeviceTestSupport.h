// Barriers for answers that the device stand-ins deliver on their own threads: a test waits
// for the answer with a generous real-time limit and fails when nothing came.
#pragma once

#include "platform/foundation/DispatchQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace device::testing {

inline constexpr std::chrono::seconds kAnswerLimit { 30 };

// One answer of type T, with the thread it arrived on.
template <class T> class Arrival {
public:
    void arrive(T value)
    {
        promise_.set_value(Delivered { std::move(value), std::this_thread::get_id(),
            foundation::DispatchQueue::main()->isCurrent() });
    }

    // The answer, or nullopt (and a test failure) when none came in time.
    std::optional<T> wait()
    {
        if (future_.wait_for(kAnswerLimit) != std::future_status::ready) {
            ADD_FAILURE() << "no answer arrived";
            return std::nullopt;
        }
        Delivered delivered = future_.get();
        thread_ = delivered.thread;
        onMainQueue_ = delivered.onMainQueue;
        return std::move(delivered.value);
    }

    // The thread of the answer taken by wait().
    [[nodiscard]] std::thread::id thread() const { return thread_; }
    // Whether that answer ran as a task of the main queue.
    [[nodiscard]] bool onMainQueue() const { return onMainQueue_; }

private:
    struct Delivered {
        T value;
        std::thread::id thread;
        bool onMainQueue;
    };
    std::promise<Delivered> promise_;
    std::future<Delivered> future_ = promise_.get_future();
    std::thread::id thread_;
    bool onMainQueue_ = false;
};

}  // namespace device::testing
