// Work done after the last test and before main returns. A server shared by every test of a
// binary serves on threads of its own; left to a static's destructor, it still serves while the
// exit handlers run, after the shared libraries' own statics are gone (simdjson's parser
// implementations), and a request it reads then calls into a destroyed object. Actions run once,
// last registered first, from a global environment's TearDown inside RUN_ALL_TESTS.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace testsupport {

class EndOfTestsEnvironment : public ::testing::Environment {
public:
    void add(std::function<void()> action) { actions_.push_back(std::move(action)); }
    void TearDown() override
    {
        while (!actions_.empty()) {
            auto action = std::move(actions_.back());
            actions_.pop_back();
            action();
        }
    }

private:
    std::vector<std::function<void()>> actions_;
};

inline EndOfTestsEnvironment* const gEndOfTests = static_cast<EndOfTestsEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new EndOfTestsEnvironment));

// Runs `action` after the last test (main thread). Call while the tests run.
inline void atEndOfTests(std::function<void()> action)
{
    gEndOfTests->add(std::move(action));
}

}  // namespace testsupport
