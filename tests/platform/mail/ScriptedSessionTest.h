// What the session tests against the scripted server share: the test CA's files, a server
// configuration with the trusted certificate, session settings that reach it, and a fixture on
// the virtual clock that waits for one completion on the main run loop.
#pragma once

#include "platform/mail/ImapSession.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "tests/platform/mail/ScriptedMailServer.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace mailtest {

inline std::string certPath(const std::string& name)
{
    return std::string(MAIL_TEST_CERTS) + "/" + name;
}

// An IMAP literal of `text`, as a server sends it.
inline std::string literal(const std::string& text)
{
    return "{" + std::to_string(text.size()) + "}\r\n" + text;
}

// A server of `protocol` with the test CA's trusted certificate.
inline ScriptedMailServer::Config serverConfig(
    ScriptedMailServer::Protocol protocol = ScriptedMailServer::Protocol::Imap)
{
    ScriptedMailServer::Config config;
    config.protocol = protocol;
    config.certFile = certPath("server.pem");
    config.keyFile = certPath("server.key");
    return config;
}

// alice's settings for `server`, trusting the test CA.
inline mail::SessionSettings settingsFor(const ScriptedMailServer& server)
{
    mail::SessionSettings settings;
    settings.host = "127.0.0.1";
    settings.port = server.port();
    settings.username = "alice@orbalt.test";
    settings.password = "secret-pw";
    settings.caFile = certPath("ca.pem");
    return settings;
}

template <class Base = testing::Test> class ScriptedSessionTestBase : public Base {
protected:
    void SetUp() override { foundation::Clock::setShared(clock_); }
    void TearDown() override { foundation::Clock::setShared(nullptr); }

    // Until the completion filled `value` (real seconds), then whatever it queued.
    template <class T> static bool waitFor(const std::optional<T>& value, double seconds = 30)
    {
        const bool done
            = foundation::RunLoop::main().runUntil([&] { return value.has_value(); }, seconds);
        foundation::RunLoop::main().drain();
        return done;
    }

    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
};

using ScriptedSessionTest = ScriptedSessionTestBase<>;

}  // namespace mailtest
