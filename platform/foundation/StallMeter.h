// How long the main thread goes without getting back to its run loop, while a scenario runs.
// Each task the main RunLoop runs is timed (real, steady time) while any meter is alive, and a
// test or benchmark that calls into the app directly (a tap, a layout) times that call with
// measure(); the longest of these stretches is the longest stall a user would feel. Main thread
// only: meters are created, read and destroyed there, where the loop runs its tasks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace foundation {

class StallMeter {
public:
    // Starts measuring; stops when destroyed. Meters may nest: each sees every task.
    StallMeter();
    ~StallMeter();
    StallMeter(const StallMeter&) = delete;
    StallMeter& operator=(const StallMeter&) = delete;

    // Runs `work` on the calling (main) thread as one stretch of main-thread work. Tasks the
    // loop runs inside it are counted too, and the call as a whole.
    void measure(const std::function<void()>& work);

    // Seconds of the longest stretch so far; 0 before any.
    [[nodiscard]] double longest() const { return longest_; }
    // Stretches counted (loop tasks and measured calls) and their seconds together.
    [[nodiscard]] std::size_t count() const { return count_; }
    [[nodiscard]] double total() const { return total_; }
    void reset();

    // For the loop: true while a meter is alive, so an idle meter costs one load per task.
    [[nodiscard]] static bool isActive();
    // For the loop: a task of `seconds` ran on the main thread.
    static void record(double seconds);
    // Steady seconds, the meter's time base.
    [[nodiscard]] static double now();

private:
    void add(double seconds);

    double longest_ = 0;
    double total_ = 0;
    std::size_t count_ = 0;
};

}  // namespace foundation
