// Gives a signal its default action for a scope and puts the old one back at its end, so a test
// that raises it does not depend on how the test runner was started (a background job ignores
// SIGINT, nohup SIGHUP).
#pragma once

#include <csignal>

namespace testsupport {

class ScopedDefaultSignal {
public:
    explicit ScopedDefaultSignal(int signal)
        : signal_(signal)
    {
        struct sigaction action { };
        action.sa_handler = SIG_DFL;
        ::sigaction(signal_, &action, &old_);
    }
    ~ScopedDefaultSignal() { ::sigaction(signal_, &old_, nullptr); }
    ScopedDefaultSignal(const ScopedDefaultSignal&) = delete;
    ScopedDefaultSignal& operator=(const ScopedDefaultSignal&) = delete;

private:
    int signal_;
    struct sigaction old_ { };
};

}  // namespace testsupport
