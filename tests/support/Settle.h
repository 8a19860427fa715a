// A barrier for tests whose code talks HTTP through the shared client: once it returns, every
// answer that was on its way has been handled, and so has what those answers set off on the
// main queue and the background queues, including the further requests they sent. A count read
// afterwards no longer rises, so a test can wait for "at least n", settle, and then expect
// exactly n. Fires no timers: time-outs stay on the virtual clock.
#pragma once

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DownloadTask.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace testsupport {

// Runs the main loop until the shared HTTP client has nothing in flight but at most
// `heldOnPurpose` requests (held by a server or proxy on purpose: they never settle), no
// background queue has work and the main queue is empty. False when that did not happen within
// `realSeconds` of real time.
[[nodiscard]] inline bool settleNetwork(double realSeconds = 30, std::size_t heldOnPurpose = 0)
{
    foundation::RunLoop& loop = foundation::RunLoop::main();
    auto idle = [&loop, heldOnPurpose] {
        return foundation::HttpClient::shared().inFlightCount() <= heldOnPurpose
            && foundation::DownloadTask::inFlightCount() == 0
            && foundation::DispatchQueue::backgroundWorkCount() == 0 && loop.queuedCount() == 0;
    };
    // A queue's work may post to main just after it stops counting, and what that post runs may
    // start new work: settled means idle again after the main queue was drained.
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(realSeconds));
    for (;;) {
        const double left
            = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (!loop.runUntil(idle, std::max(left, 0.0)))
            return false;
        loop.drain();
        if (idle())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

}  // namespace testsupport
