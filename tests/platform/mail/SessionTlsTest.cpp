// The IMAP and SMTP sessions against scripted servers on loopback: the certificate matrix,
// STARTTLS refusals and injection, where credentials may and may not go.
#include "platform/mail/ImapSession.h"
#include "platform/mail/SmtpSession.h"

#include "platform/foundation/RunLoop.h"
#include "tests/platform/mail/ScriptedSessionTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace mail {
namespace {

using mailtest::certPath;
using mailtest::ScriptedMailServer;

// Turns each row of the table at the end into one run of a single parameterized test. The row is
// translated into a server configuration and into client settings that match it; a session of the
// row's protocol then checks the account, and the main run loop turns until the callback has
// stored a result. After that the result is compared with the row's code, and the server's two
// transcripts, all it received and the part it received in clear, are searched for credentials.
// The server has to be built before the settings, which take their port from it.
enum class Kind { Imap, Smtp };

// Rows fill this by position, so the order of the fields is part of the table. For example {
// "ImapTlsExpired", Kind::Imap, false, "expired", Reply::Accepted, 4 } means TLS from the start,
// expired.pem with expired.key, and an expected error code of 4, at the default host.
struct TlsCase {
    // Becomes the end of the test's name in gtest, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    Kind kind;
    bool startTls;
    const char* certificate;  // server, expired, wronghost, untrusted
    ScriptedMailServer::StartTls reply;
    // In the table, 4 goes with the three bad certificates, 2 with STARTTLS not offered or
    // refused, and 1 with injection.
    int expectedCode;  // 0: success
    const char* host = "127.0.0.1";
};

class SessionTlsTest : public mailtest::ScriptedSessionTestBase<testing::TestWithParam<TlsCase>> {
};

TEST_P(SessionTlsTest, CertificateAndStartTls)
{
    const TlsCase& c = GetParam();
    ScriptedMailServer::Config config;
    config.protocol = c.kind == Kind::Imap ? ScriptedMailServer::Protocol::Imap
                                           : ScriptedMailServer::Protocol::Smtp;
    // The same flag sets the client's ConnectionKind below, so the two sides agree on when TLS
    // starts and a failing row fails for its certificate or its STARTTLS reply.
    config.tlsFromStart = !c.startTls;
    config.startTls = c.reply;
    config.certFile = certPath(std::string(c.certificate) + ".pem");
    config.keyFile = certPath(std::string(c.certificate) + ".key");
    ScriptedMailServer server(config);

    SessionSettings settings;
    settings.host = c.host;
    settings.port = server.port();
    settings.kind = c.startTls ? ConnectionKind::StartTls : ConnectionKind::Tls;
    settings.username = "alice@orbalt.test";
    settings.password = "secret-pw";
    settings.caFile = certPath("ca.pem");

    std::optional<foundation::Result<void>> result;
    // Both pointers live outside the branches because the check finishes only while the run loop
    // turns; a session local to its branch would be gone by then.
    std::unique_ptr<ImapSession> imap;
    std::unique_ptr<SmtpSession> smtp;
    if (c.kind == Kind::Imap) {
        imap = std::make_unique<ImapSession>(settings);
        imap->checkAccount([&](foundation::Result<void> r) { result = r; });
    } else {
        smtp = std::make_unique<SmtpSession>(settings);
        smtp->checkAccount([&](foundation::Result<void> r) { result = r; });
    }
    // Has to be an ASSERT: on a timeout the result is still empty, and everything below
    // dereferences it.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return result.has_value(); }, 20));
    foundation::RunLoop::main().drain();

    // IMAP's login shows the password as it is, while SMTP's usual mechanisms send it in base64,
    // so for SMTP the command word is looked for instead.
    if (c.expectedCode == 0) {
        EXPECT_TRUE(result->ok()) << result->error().message;
        // The credential went out, over TLS only.
        EXPECT_NE(server.received().find(c.kind == Kind::Imap ? "secret-pw" : "AUTH "),
            std::string::npos);
        EXPECT_TRUE(server.tlsEstablished());
    } else {
        ASSERT_FALSE(result->ok());
        EXPECT_EQ(result->error().domain, kErrorDomain);
        EXPECT_EQ(result->error().code, c.expectedCode) << result->error().message;
        // Searches the whole transcript, TLS part included: a failed check must not have begun a
        // login at all. The command words are searched too, since an encoded password would slip
        // past the first search.
        EXPECT_EQ(server.received().find("secret-pw"), std::string::npos);
        EXPECT_EQ(server.received().find("LOGIN"), std::string::npos);
        EXPECT_EQ(server.received().find("AUTH"), std::string::npos);
    }
    // Nothing but the opening moves ever goes in the clear.
    const std::string clear = server.receivedInClear();
    EXPECT_EQ(clear.find("LOGIN"), std::string::npos);
    EXPECT_EQ(clear.find("AUTH"), std::string::npos);
    EXPECT_EQ(clear.find("secret-pw"), std::string::npos);
    // The session has to give up before the handshake here, not merely report an error after it.
    if (c.reply == ScriptedMailServer::StartTls::AcceptedWithInjection && c.startTls) {
        EXPECT_FALSE(server.tlsEstablished());
    }
}

using Reply = ScriptedMailServer::StartTls;

INSTANTIATE_TEST_SUITE_P(, SessionTlsTest,
    testing::Values(TlsCase { "ImapTlsGood", Kind::Imap, false, "server", Reply::Accepted, 0 },
        TlsCase {
            "ImapTlsGoodByName", Kind::Imap, false, "server", Reply::Accepted, 0, "localhost" },
        TlsCase { "ImapTlsExpired", Kind::Imap, false, "expired", Reply::Accepted, 4 },
        TlsCase { "ImapTlsWrongHost", Kind::Imap, false, "wronghost", Reply::Accepted, 4 },
        TlsCase { "ImapTlsUnknownCa", Kind::Imap, false, "untrusted", Reply::Accepted, 4 },
        TlsCase { "ImapStartTlsGood", Kind::Imap, true, "server", Reply::Accepted, 0 },
        TlsCase { "ImapStartTlsExpired", Kind::Imap, true, "expired", Reply::Accepted, 4 },
        TlsCase { "ImapStartTlsWrongHost", Kind::Imap, true, "wronghost", Reply::Accepted, 4 },
        TlsCase { "ImapStartTlsUnknownCa", Kind::Imap, true, "untrusted", Reply::Accepted, 4 },
        TlsCase { "ImapStartTlsNotOffered", Kind::Imap, true, "server", Reply::NotOffered, 2 },
        TlsCase { "ImapStartTlsRefused", Kind::Imap, true, "server", Reply::Refused, 2 },
        TlsCase {
            "ImapStartTlsInjection", Kind::Imap, true, "server", Reply::AcceptedWithInjection, 1 },
        TlsCase { "SmtpTlsGood", Kind::Smtp, false, "server", Reply::Accepted, 0 },
        TlsCase { "SmtpTlsExpired", Kind::Smtp, false, "expired", Reply::Accepted, 4 },
        TlsCase { "SmtpTlsWrongHost", Kind::Smtp, false, "wronghost", Reply::Accepted, 4 },
        TlsCase { "SmtpTlsUnknownCa", Kind::Smtp, false, "untrusted", Reply::Accepted, 4 },
        TlsCase { "SmtpStartTlsGood", Kind::Smtp, true, "server", Reply::Accepted, 0 },
        TlsCase { "SmtpStartTlsExpired", Kind::Smtp, true, "expired", Reply::Accepted, 4 },
        TlsCase { "SmtpStartTlsWrongHost", Kind::Smtp, true, "wronghost", Reply::Accepted, 4 },
        TlsCase { "SmtpStartTlsUnknownCa", Kind::Smtp, true, "untrusted", Reply::Accepted, 4 },
        TlsCase { "SmtpStartTlsNotOffered", Kind::Smtp, true, "server", Reply::NotOffered, 2 },
        TlsCase { "SmtpStartTlsRefused", Kind::Smtp, true, "server", Reply::Refused, 2 },
        TlsCase {
            "SmtpStartTlsInjection", Kind::Smtp, true, "server", Reply::AcceptedWithInjection, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mail
