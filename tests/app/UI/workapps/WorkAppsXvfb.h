// One private X server for the work apps' tests in the real web engine: the engine binds to one
// display per process, so every test of the binary shares the one server, stopped after the
// last test.
#pragma once

#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace workappstest {

inline std::optional<testsupport::Xvfb>& sharedXvfb()
{
    static std::optional<testsupport::Xvfb> server;
    return server;
}

class XvfbEnvironment : public ::testing::Environment {
public:
    void TearDown() override { sharedXvfb().reset(); }
};
inline const auto* const gXvfbEnvironment
    = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Starts the server on first use and points DISPLAY at it for good (the engine's later page
// processes inherit it). False, with `why`, when there is none.
inline bool useSharedXvfb(std::string& why)
{
    if (!sharedXvfb())
        sharedXvfb() = testsupport::Xvfb::start(&why);
    if (!sharedXvfb())
        return false;
    ::setenv("DISPLAY", sharedXvfb()->display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    return true;
}

}  // namespace workappstest
