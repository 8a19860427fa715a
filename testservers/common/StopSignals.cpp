/*
 * Blocks the stop signals for the calling thread and lets wait() take one from the same set with
 * sigwait(), without a handler.
 */
#include "testservers/common/StopSignals.h"

#include <pthread.h>

namespace testservers {

StopSignals::StopSignals()
{
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int StopSignals::wait()
{
    int received = 0;
    sigwait(&signals_, &received);
    return received;
}

}  // namespace testservers
