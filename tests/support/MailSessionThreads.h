// Mail sessions end their threads shortly after they are destroyed, once a blocked call
// returns. A test waits for that before the next one starts: a thread still running then
// holds its connection, and one still running when the program exits holds its TLS state,
// which the leak checker reports.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/mail/ImapSession.h"

namespace testsupport {

// Runs the main loop until no mail session thread is left; false after `seconds`.
[[nodiscard]] inline bool mailSessionThreadsEnded(double seconds = 15)
{
    return foundation::RunLoop::main().runUntil(
        [] { return mail::liveSessionThreads() == 0; }, seconds);
}

}  // namespace testsupport
