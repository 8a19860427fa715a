// How a stand-in's main waits for its stop: SIGINT and SIGTERM are blocked before any server
// thread starts, so every thread inherits the mask and only wait() takes them (a handler could
// run on a worker thread and leave the main thread asleep). A peer that closes early makes a
// write fail with EPIPE rather than end the process.
#pragma once

#include <csignal>

namespace testservers {

class StopSignals {
public:
    // Call before the first thread starts.
    StopSignals();
    // Blocks until SIGINT or SIGTERM arrives; returns which.
    int wait();

private:
    sigset_t signals_;
};

}  // namespace testservers
