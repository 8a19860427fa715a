// Lets the main thread sleep in the run loop's own wait while a window is open: a helper
// thread polls the display connection and posts an empty task to the main run loop when data
// arrives, so input wakes the thread as promptly as a posted task does. After one wake-up it
// waits to be re-armed (by the main thread, once SDL has read the connection) so a readable
// connection is reported once, not in a spin.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct SDL_Window;

namespace host::internal {

// The file descriptor of the X connection behind `window`, or -1 for other video drivers.
[[nodiscard]] int displayConnectionOf(SDL_Window* window);

class DisplayWatcher {
public:
    // Starts watching `fd` (owned by the caller, open until this is destroyed). Null when the
    // helper cannot be set up (no pipe, no thread); the caller then polls instead.
    [[nodiscard]] static std::unique_ptr<DisplayWatcher> start(int fd);
    ~DisplayWatcher();
    DisplayWatcher(const DisplayWatcher&) = delete;
    DisplayWatcher& operator=(const DisplayWatcher&) = delete;

    // Main thread, after SDL has pumped the connection: report the next data that arrives.
    void rearm();
    // False once the helper gave up on an error (it posts a task as it does): the caller must
    // poll from then on.
    [[nodiscard]] bool watching() const { return !failed_.load(); }

private:
    DisplayWatcher(int fd, int stopRead, int stopWrite);
    void loop();

    int fd_;
    int stopRead_;
    int stopWrite_;
    std::mutex mutex_;
    std::condition_variable armedChanged_;
    bool armed_ = true;
    bool stopping_ = false;
    std::atomic<bool> failed_ { false };
    std::thread thread_;
};

}  // namespace host::internal
