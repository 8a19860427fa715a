// TLS and credential safety: only a certificate of a trusted CA for the host connected to is
// accepted, a server without STARTTLS is refused, plaintext after <proceed/> aborts the
// stream, and no credential is ever sent before TLS unless the test-only setting allows it.
#include "platform/xmpp/Stream.h"

#include "tests/platform/xmpp/ProsodyServer.h"
#include "tests/platform/xmpp/ScriptedServer.h"
#include "tests/platform/xmpp/StreamTestSupport.h"

#include <gtest/gtest.h>

namespace xmpptest {
namespace {

using Script = ScriptedServer::Script;
using xmpp::StreamError;

// Connects client streams to scripted servers and to the shared Prosody, and checks on both sides
// of the wire whether a login was let through. The recorder shows what the client reported, and
// the server's received text shows whether an auth element was sent. Certificates and CA files
// come from the running Prosody's folder, so every test calls requireProsody before it uses them.
// The TLS cases share one test body, which splits into a success and a refusal branch after the
// first connect or disconnect event.
std::string certDir()
{
    return ProsodyServer::shared() ? ProsodyServer::shared()->certDir() : std::string();
}

struct TlsCase {
    const char* name;
    const char* cert;  // base name in the test certificate folder
    Script script;
    bool connects;
    StreamError error;  // when it does not
    const char* why;  // part of the error message
};

class StreamTlsTest : public testing::TestWithParam<TlsCase> {
protected:
    // A fatal failure in SetUp keeps the test body from running, so certificate paths are not
    // built without a server folder.
    void SetUp() override { ASSERT_TRUE(requireProsody()); }
    std::shared_ptr<foundation::TestClock> clock_ = std::make_shared<foundation::TestClock>();
};

TEST_P(StreamTlsTest, RefusesBeforeAnyCredential)
{
    const TlsCase& c = GetParam();
    const std::string dir = certDir();
    ScriptedServer server(c.script, dir + "/" + c.cert + ".pem", dir + "/" + c.cert + ".key");
    Client client = makeClient(clock_, "alice", "tls", server.port());
    // True here only means that the attempt has started: the refused cases pass this line too, and
    // their outcome arrives later as a disconnect.
    ASSERT_TRUE(client.stream->connect(10));
    ASSERT_TRUE(waitUntil(
        [&] { return client.recorder->connects > 0 || !client.recorder->disconnects.empty(); }));

    if (c.connects) {
        EXPECT_TRUE(client.stream->isSecure());
        ASSERT_TRUE(client.stream->authenticate("pw"));
        // The bytes reach the server some time after authenticate returns, so its received text is
        // polled rather than read once.
        ASSERT_TRUE(
            waitUntil([&] { return server.received().find("<auth") != std::string::npos; }));
        return;
    }
    EXPECT_EQ(client.recorder->connects, 0);
    ASSERT_EQ(client.recorder->disconnects.size(), 1u);
    ASSERT_TRUE(client.recorder->disconnects[0].has_value());
    EXPECT_EQ(client.recorder->disconnects[0]->code, static_cast<int>(c.error))
        << client.recorder->disconnects[0]->message;
    // The code alone cannot tell an expired certificate from a wrong host, as both give TlsFailed,
    // so the message must also contain the expected fragment.
    EXPECT_NE(client.recorder->disconnects[0]->message.find(c.why), std::string::npos)
        << client.recorder->disconnects[0]->message;
    // A refused stream must turn down a login by itself; the next check confirms that nothing was
    // sent either.
    EXPECT_FALSE(client.stream->authenticate("pw"));
    EXPECT_EQ(server.received().find("<auth"), std::string::npos);
    // Passes when there is no root element or when it still has the id s1. Another id would mean
    // that a later stream header had been parsed.
    EXPECT_FALSE(
        client.stream->rootElement() && client.stream->rootElement()->attribute("id") != "s1")
        << "nothing after the refusal may be parsed";
}

// The name field becomes the last part of the test name, as in RefusesBeforeAnyCredential/Expired,
// so it must be unique and made of letters, digits or underscores. ValidTestCA needs no error or
// message fragment, because the success branch returns before reading them.
INSTANTIATE_TEST_SUITE_P(, StreamTlsTest,
    testing::Values(TlsCase { "ValidTestCA", "server", Script::StartTls, true, {}, "" },
        TlsCase {
            "Expired", "expired", Script::StartTls, false, StreamError::TlsFailed, "expired" },
        TlsCase { "UnknownCA", "untrusted", Script::StartTls, false, StreamError::TlsFailed,
            "local issuer" },
        TlsCase {
            "WrongHost", "wronghost", Script::StartTls, false, StreamError::TlsFailed, "mismatch" },
        TlsCase { "NoStartTls", "server", Script::NoStartTls, false, StreamError::TlsNotOffered,
            "STARTTLS" },
        TlsCase { "PlaintextAfterProceed", "server", Script::InjectAfterProceed, false,
            StreamError::TlsInjection, "proceed" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamPlaintextTest, CredentialsInTheClearOnlyWithTheTestSetting)
{
    ASSERT_TRUE(requireProsody());
    auto clock = std::make_shared<foundation::TestClock>();
    ScriptedServer server(Script::NoStartTls, "", "");
    Client client = makeClient(clock, "alice", "plain", server.port());
    // The same script without this setting is the NoStartTls case above, which ends in
    // TlsNotOffered. It must be set before connect.
    client.stream->setAllowPlaintext(true);
    ASSERT_TRUE(client.stream->connect(10));
    ASSERT_TRUE(waitUntil([&] { return client.recorder->connects > 0; }));
    EXPECT_FALSE(client.stream->isSecure());
    ASSERT_TRUE(client.stream->authenticate("pw"));
    ASSERT_TRUE(waitUntil([&] { return server.received().find("<auth") != std::string::npos; }));
    // Runs the timers still pending on the test clock, so a reconnect scheduled there would raise
    // the count above 1.
    clock->runUntilIdle();
    EXPECT_EQ(client.recorder->connects, 1);
}

TEST(StreamProsodyTlsTest, ProsodyIsRefusedWhenItsCAIsNotTrusted)
{
    ASSERT_TRUE(requireProsody());
    auto clock = std::make_shared<foundation::TestClock>();
    Client client = makeClient(clock, "alice", "ca");
    // Replaces the CA file that makeClient has just set, and so must come before connect. The
    // server is the one that the other helpers log in to; only the trusted CA differs.
    client.stream->setTrustedCAFile(certDir() + "/unknown-ca.pem");
    ASSERT_TRUE(client.stream->connect(10));
    ASSERT_TRUE(waitUntil([&] { return !client.recorder->disconnects.empty(); }));
    EXPECT_EQ(client.recorder->disconnects[0]->code, static_cast<int>(StreamError::TlsFailed));
    EXPECT_EQ(client.recorder->connects, 0);
}

}  // namespace
}  // namespace xmpptest
