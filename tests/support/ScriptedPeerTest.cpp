// The scripted peer and its mail scripts, driven by the raw mail client: what it answers, when
// it switches to TLS, which certificate it shows, and what it records.
#include "tests/support/ScriptedPeer.h"

#include "tests/support/RawMailClient.h"
#include "tests/support/ScriptedMailServer.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

namespace testsupport {
namespace {

// Runs client and server against each other over loopback: each test starts a peer with a script,
// connects a raw mail client, plays the client's side by hand and compares what the peer answered,
// recorded and reported. The certificates come from one folder, made on first use, whose CA file
// is handed to each client. The first four tests try the steps themselves with short scripts; the
// others take the IMAP and SMTP scripts through certificates, refusals and injected answers. This
// time-out caps the waits in which the script is expected to end.
constexpr std::chrono::milliseconds kWait { 5000 };

const std::string& certDir()
{
    // A static local, so the script runs once per test process however many tests ask. flock holds
    // the lock file while it runs, so test processes started in parallel do not write the folder
    // at the same time.
    static const std::string dir = [] {
        const std::string path = std::string(ORBALT_BINARY_DIR) + "/mail-test-certs";
        const ProcessResult made = runProcess({ "flock", path + ".lock",
            std::string(ORBALT_SOURCE_DIR) + "/tests/support/make-test-certs.sh", path });
        EXPECT_TRUE(made.ok()) << made.err;
        return path;
    }();
    return dir;
}

// The name picks a certificate and its key together, for example "expired" gives expired.pem and
// expired.key.
ScriptedPeer::Settings settingsFor(
    std::vector<ScriptStep> script, const std::string& cert = "server")
{
    ScriptedPeer::Settings settings;
    settings.script = std::move(script);
    settings.certFile = certDir() + "/" + cert + ".pem";
    settings.keyFile = certDir() + "/" + cert + ".key";
    return settings;
}

TEST(ScriptedPeerTest, AnswersWithTheTagAndRecordsClearAndDecryptedBytes)
{
    // Two commands with different tags, one on each side of the handshake, show that the tag
    // follows the latest Expect. The last step puts two lines into one write, and the client must
    // still get them one by one.
    ScriptedPeer peer(settingsFor({ ScriptStep::send("* OK hello\r\n"), ScriptStep::expect("LOGIN"),
        ScriptStep::send("{tag} OK go\r\n"), ScriptStep::startTls(), ScriptStep::expect("SECRET"),
        ScriptStep::send("{tag} OK two\r\n* one more\r\n") }));
    RawMailClient client(certDir() + "/ca.pem");
    ASSERT_TRUE(client.connect(peer.port()));
    EXPECT_EQ(client.readLine(), "* OK hello");
    ASSERT_TRUE(client.send("a7 LOGIN x\r\n"));
    EXPECT_EQ(client.readLine(), "a7 OK go");
    ASSERT_TRUE(client.startTls()) << client.tlsError();
    ASSERT_TRUE(client.send("b9 SECRET\r\n"));
    EXPECT_EQ(client.readLine(), "b9 OK two");
    EXPECT_EQ(client.readLine(), "* one more");
    EXPECT_TRUE(peer.waitUntilFinished(kWait)) << peer.failure();
    EXPECT_TRUE(peer.handshakeSucceeded());
    // Six steps in the script, the handshake among them.
    EXPECT_EQ(peer.stepsDone(), 6u);
    EXPECT_EQ(peer.receivedInClear(), "a7 LOGIN x\r\n");
    // The clear part comes first, then the decrypted part, with nothing from the handshake itself
    // in between.
    EXPECT_EQ(peer.received(), "a7 LOGIN x\r\nb9 SECRET\r\n");
}

TEST(ScriptedPeerTest, BytesSentInTheClearBeforeTheHandshakeAreNotReadAsTls)
{
    auto settings
        = settingsFor({ ScriptStep::expect("STARTTLS\r\n"), ScriptStep::send("{tag} OK go\r\n"),
            ScriptStep::startTls(), ScriptStep::expect("INJECTED") });
    // The last Expect is meant to fail, and this is how long the peer waits before it gives up;
    // the default would outlast kWait.
    settings.stepTimeout = std::chrono::milliseconds(300);
    ScriptedPeer peer(std::move(settings));
    RawMailClient client(certDir() + "/ca.pem");
    ASSERT_TRUE(client.connect(peer.port()));
    // Both lines leave in one send. The first Expect consumes up to the end of "STARTTLS", which
    // leaves the z9 line in the peer's buffer when the handshake begins.
    ASSERT_TRUE(client.send("a1 STARTTLS\r\nz9 INJECTED\r\n"));
    EXPECT_EQ(client.readLine(), "a1 OK go");
    ASSERT_TRUE(client.startTls()) << client.tlsError();
    EXPECT_FALSE(peer.waitUntilFinished(kWait));
    EXPECT_EQ(peer.failure(), "never received: INJECTED");
    // The failed Expect is not counted: three of four steps were done.
    EXPECT_EQ(peer.stepsDone(), 3u);
    // The injected line did arrive, so the failure above means it was dropped at the handshake,
    // not lost on the way.
    EXPECT_EQ(peer.receivedInClear(), "a1 STARTTLS\r\nz9 INJECTED\r\n");
}

TEST(ScriptedPeerTest, HoldKeepsTheConnectionUntilTheClientLeaves)
{
    ScriptedPeer peer(settingsFor({ ScriptStep::send("220 hi\r\n"), ScriptStep::hold() }));
    RawMailClient client(certDir() + "/ca.pem");
    ASSERT_TRUE(client.connect(peer.port()));
    EXPECT_EQ(client.readLine(), "220 hi");
    ASSERT_TRUE(client.send("AUTH PLAIN c2VjcmV0\r\n"));
    // False here means still running: Hold has no end of its own while the client stays connected.
    EXPECT_FALSE(peer.waitUntilFinished(std::chrono::milliseconds(200)));
    // Hold answers nothing, so no line may come back for the command.
    EXPECT_FALSE(client.readLine(std::chrono::milliseconds(100)));
    // The close makes the peer's read return zero bytes, which ends Hold as a completed step, not
    // as a failure.
    client.close();
    EXPECT_TRUE(peer.waitUntilFinished(kWait)) << peer.failure();
    EXPECT_EQ(peer.received(), "AUTH PLAIN c2VjcmV0\r\n");
}

TEST(ScriptedPeerTest, CloseEndsTheConnection)
{
    ScriptedPeer peer(settingsFor({ ScriptStep::send("* BYE now\r\n"), ScriptStep::close() }));
    RawMailClient client(certDir() + "/ca.pem");
    ASSERT_TRUE(client.connect(peer.port()));
    EXPECT_EQ(client.readLine(), "* BYE now");
    // Close leaves the script at once, without the reading that follows a script's normal end, so
    // the client sees the connection go.
    EXPECT_TRUE(client.waitForClose());
    EXPECT_TRUE(peer.waitUntilFinished(kWait));
}

// Every certificate of the test folder, through both the STARTTLS scripts and the TLS-first ones.
struct CertCase {
    // Names the certificate files without their extension.
    const char* cert;
    bool trusted;
};

// The two flags are, in order, IMAP (otherwise SMTP) and TLS from the first byte (otherwise
// STARTTLS).
class ScriptedMailCertTest : public testing::TestWithParam<std::tuple<CertCase, bool, bool>> { };

TEST_P(ScriptedMailCertTest, HandshakeSucceedsOnlyWithTheTrustedCertificate)
{
    const auto& [cert, imap, tlsFromStart] = GetParam();
    auto script = imap
        ? (tlsFromStart ? imapTlsScript() : imapStartTlsScript(StartTlsScript::Offered))
        : (tlsFromStart ? smtpTlsScript() : smtpStartTlsScript(StartTlsScript::Offered));
    auto peer = makeScriptedPeer(std::move(script), certDir(), cert.cert, tlsFromStart);
    RawMailClient client(certDir() + "/ca.pem");
    ASSERT_TRUE(client.connect(peer->port()));
    // With TLS from the start the peer sends nothing before the handshake, so there is no greeting
    // to read yet.
    if (!tlsFromStart) {
        ASSERT_TRUE(client.readLine());
        if (imap) {
            ASSERT_TRUE(client.imapCommand("a1", "CAPABILITY"));
            const auto go = client.imapCommand("a2", "STARTTLS");
            ASSERT_TRUE(go);
            EXPECT_EQ(go->back(), "a2 OK Begin TLS negotiation now");
        } else {
            ASSERT_TRUE(client.smtpCommand("EHLO me"));
            EXPECT_EQ(client.smtpCommand("STARTTLS"),
                std::vector<std::string> { "220 2.0.0 Ready to start TLS" });
        }
    }
    // Serves both modes: after the STARTTLS exchange or as the first thing on the connection.
    EXPECT_EQ(client.startTls(), cert.trusted) << client.tlsError();
    if (!cert.trusted) {
        // A client that rejects the certificate breaks off, so the peer's SSL_accept fails too and
        // the script ends there.
        EXPECT_FALSE(peer->waitUntilFinished(kWait));
        EXPECT_EQ(peer->failure(), "the TLS handshake failed");
        EXPECT_FALSE(peer->handshakeSucceeded());
        return;
    }
    if (tlsFromStart) {
        // In this mode the greeting is the first thing sent through TLS.
        EXPECT_EQ(client.readLine(),
            imap ? "* OK Scripted IMAP server ready" : "220 scripted.orbalt.test ESMTP");
    }
    if (imap) {
        // Asked again after the handshake, because the script answers with a different list than
        // before it: here logins are offered.
        const auto caps = client.imapCommand("a3", "CAPABILITY");
        ASSERT_TRUE(caps);
        EXPECT_EQ(caps->front(), "* CAPABILITY IMAP4rev1 AUTH=PLAIN AUTH=LOGIN IDLE UIDPLUS");
    } else {
        const auto ehlo = client.smtpCommand("EHLO me");
        ASSERT_TRUE(ehlo);
        EXPECT_EQ(ehlo->at(1), "250-AUTH PLAIN LOGIN CRAM-MD5");
    }
    EXPECT_TRUE(peer->handshakeSucceeded());
}

// Four certificates, two protocols and two ways into TLS make 16 cases, with names such as
// "expired_smtp_starttls".
INSTANTIATE_TEST_SUITE_P(Certificates, ScriptedMailCertTest,
    testing::Combine(testing::Values(CertCase { "server", true }, CertCase { "expired", false },
                         CertCase { "wronghost", false }, CertCase { "untrusted", false }),
        testing::Bool(), testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).cert)
            + (std::get<1>(info.param) ? "_imap" : "_smtp")
            + (std::get<2>(info.param) ? "_tls" : "_starttls");
    });

TEST(ScriptedMailServerTest, StartTlsNotOfferedOrRefused)
{
    struct Case {
        StartTlsScript script;
        bool imap;
        const char* answer;  // to STARTTLS, or the capability/EHLO line that lacks it
    };
    for (const Case& c :
        { Case { StartTlsScript::NotOffered, true, "* CAPABILITY IMAP4rev1 LOGINDISABLED" },
            Case { StartTlsScript::Refused, true, "a2 NO STARTTLS is not available now" },
            Case { StartTlsScript::NotOffered, false, "250-AUTH PLAIN LOGIN CRAM-MD5" },
            Case { StartTlsScript::Refused, false,
                "454 4.7.0 TLS not available due to local problem" } }) {
        SCOPED_TRACE(c.answer);
        auto peer
            = makeScriptedPeer(c.imap ? imapStartTlsScript(c.script) : smtpStartTlsScript(c.script),
                certDir(), "server", false);
        RawMailClient client(certDir() + "/ca.pem");
        ASSERT_TRUE(client.connect(peer->port()));
        ASSERT_TRUE(client.readLine());
        std::vector<std::string> lines;
        if (c.imap) {
            // An absent answer becomes an empty list, so the search below fails with the trace of
            // its case instead of reading an empty optional.
            lines = client.imapCommand("a1", "CAPABILITY").value_or(std::vector<std::string> {});
            // For NotOffered the lines of the capability answer are kept and searched.
            if (c.script == StartTlsScript::Refused)
                lines = client.imapCommand("a2", "STARTTLS").value_or(std::vector<std::string> {});
        } else {
            lines = client.smtpCommand("EHLO me").value_or(std::vector<std::string> {});
            if (c.script == StartTlsScript::Refused)
                lines = client.smtpCommand("STARTTLS").value_or(std::vector<std::string> {});
        }
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.answer), lines.end());
        // The server is waiting at this point; the client has to leave for the script to reach its
        // end.
        client.close();
        EXPECT_TRUE(peer->waitUntilFinished(kWait)) << peer->failure();
        EXPECT_FALSE(peer->handshakeSucceeded());
    }
}

TEST(ScriptedMailServerTest, InjectionArrivesInTheSameSegmentAsTheGoAhead)
{
    for (const bool imap : { true, false }) {
        SCOPED_TRACE(imap ? "imap" : "smtp");
        auto peer = makeScriptedPeer(imap ? imapStartTlsScript(StartTlsScript::InjectAfterGoAhead)
                                          : smtpStartTlsScript(StartTlsScript::InjectAfterGoAhead),
            certDir(), "server", false);
        RawMailClient client(certDir() + "/ca.pem");
        ASSERT_TRUE(client.connect(peer->port()));
        ASSERT_TRUE(client.readLine());
        if (imap) {
            ASSERT_TRUE(client.imapCommand("a1", "CAPABILITY"));
            // Sent without waiting for a complete answer, so the go-ahead and the line behind it
            // can be read one at a time below.
            ASSERT_TRUE(client.send("a2 STARTTLS\r\n"));
        } else {
            ASSERT_TRUE(client.smtpCommand("EHLO me"));
            ASSERT_TRUE(client.send("STARTTLS\r\n"));
        }
        EXPECT_EQ(client.readLine(),
            imap ? "a2 OK Begin TLS negotiation now" : "220 2.0.0 Ready to start TLS");
        // Already read with the go-ahead: no wait for more bytes.
        EXPECT_EQ(client.readLine(std::chrono::milliseconds(0)),
            imap ? "* CAPABILITY IMAP4rev1 AUTH=PLAIN" : "250 injected");
    }
}

}  // namespace
}  // namespace testsupport
