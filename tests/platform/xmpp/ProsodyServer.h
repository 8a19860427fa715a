// A throw-away Prosody on 127.0.0.1 for the stream tests: config from
// testservers/prosody/prosody.cfg.lua.in, a free port, the test CA's certificate, a temporary
// data folder and users made with prosodyctl. Started once per test binary by a gtest
// Environment and stopped after the last test; tests may stop and start it again.
#pragma once

#include "tests/support/LoopbackSocket.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace xmpptest {

class ProsodyServer {
public:
    static constexpr const char* kDomain = "orbalt.test";
    static constexpr const char* kPassword = "s3cret-Pa55";
    // Made at start, each with kPassword.
    static constexpr const char* kUsers[] = { "alice", "bob", "carol", "dave", "erin", "frank" };

    // The running instance, or nullptr when it could not start (see failure()).
    [[nodiscard]] static ProsodyServer* shared();
    [[nodiscard]] static const std::string& failure();

    [[nodiscard]] bool start();
    void stop();
    [[nodiscard]] bool isRunning() const { return pid_ > 0; }

    [[nodiscard]] std::uint16_t port() const { return port_; }
    [[nodiscard]] const std::string& directory() const { return dir_; }
    // The test CA (trusted by the stream in tests), and the folder with all test certificates.
    [[nodiscard]] std::string caFile() const { return certDir_ + "/ca.pem"; }
    [[nodiscard]] const std::string& certDir() const { return certDir_; }
    [[nodiscard]] std::string log() const;

    // Sets everything up and starts; false with failure() set when something is missing.
    bool setUp();
    void tearDown();

private:
    bool runProsodyctl(const std::string& args);

    std::string dir_;
    std::string certDir_;
    std::string config_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

using testsupport::freePort;
using testsupport::waitForPort;

}  // namespace xmpptest
