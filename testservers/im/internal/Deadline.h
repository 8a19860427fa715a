// Poll time-outs from deadlines, for the socket loops of the IM stand-in server.
#pragma once

#include <chrono>

namespace imserver::internal {

// Milliseconds left until `deadline`, rounded up so a poll() does not wake just before it; 0
// once it has passed.
[[nodiscard]] inline int msUntil(std::chrono::steady_clock::time_point deadline)
{
    auto left
        = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace imserver::internal
