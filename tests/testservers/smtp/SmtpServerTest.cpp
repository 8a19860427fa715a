/*
 * Drives an in-process SMTP server through a raw client and checks both the replies on the wire
 * and what the server recorded about each connection and transaction. The fixture starts a new
 * server for each test, with certificates, users and LMTP port taken from one Dovecot shared by
 * all the tests. Its helpers take a client as far as EHLO inside TLS, or on through AUTH, and give
 * null when a step fails. Scripted refusals are set on the server before the client reaches the
 * step they concern. As mailboxes outlive a test, deliveries are measured against what was there
 * before.
 */
#include "testservers/smtp/SmtpServer.h"

#include "tests/support/DovecotServer.h"
#include "tests/support/RawMailClient.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace smtpserver {
namespace {

using testsupport::DovecotServer;
using testsupport::RawMailClient;

// An upper limit for waiting on the server's records; a wait that succeeds ends sooner.
constexpr std::chrono::milliseconds kWait { 5000 };

// Aborts the whole run when Dovecot is missing: the function returns a reference and would have
// nothing to refer to. The failure is added first so that the reason is printed.
DovecotServer& dovecot()
{
    DovecotServer* shared = DovecotServer::shared();
    if (!shared) {
        ADD_FAILURE() << "the test Dovecot did not start: " << DovecotServer::sharedFailure();
        std::abort();
    }
    return *shared;
}

std::string address(const char* user)
{
    return DovecotServer::address(user);
}

// Takes the code from the last line of a reply. A missing or empty reply becomes "none", so
// comparisons need no check of their own and a failure prints something readable.
std::string code(const std::optional<std::vector<std::string>>& reply)
{
    return reply && !reply->empty() ? reply->back().substr(0, 3) : "none";
}

// Looks through every line, since an EHLO reply lists one extension per line. A missing reply
// mentions nothing.
bool mentions(const std::optional<std::vector<std::string>>& reply, const std::string& text)
{
    if (!reply)
        return false;
    for (const std::string& line : *reply)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// The lower-case hex form that a CRAM-MD5 response carries: MD5's 16 bytes become 32 digits.
std::string hmacMd5Hex(const std::string& key, const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()),
        reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &size);
    std::string hex;
    // Two digits and the terminating zero that snprintf() writes.
    char two[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// The two ways into TLS: from the first byte on, or by a STARTTLS command on a connection that
// begins in the clear.
enum class Port { Tls, StartTls };

class SmtpServerTest : public testing::Test {
protected:
    void SetUp() override { start(Options {}); }

    // Fills in the settings that come from Dovecot and leaves the caller's others, such as a size
    // limit, as they are. A failed assertion returns from this function only.
    void start(Options options)
    {
        DovecotServer& mail = dovecot();
        options.certFile = mail.certDir() + "/server.pem";
        options.keyFile = mail.certDir() + "/server.key";
        options.passwdFile = mail.passwdFile();
        options.lmtpPort = mail.lmtpPort();
        server_ = std::make_unique<SmtpServer>(options);
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
    }

    // A client past the greeting and EHLO, inside TLS on either port.
    std::unique_ptr<RawMailClient> open(Port port)
    {
        auto client = std::make_unique<RawMailClient>(dovecot().caFile());
        const bool tls = port == Port::Tls;
        if (!(tls ? client->connectTls(server_->tlsPort())
                  : client->connect(server_->starttlsPort())))
            return nullptr;
        // The greeting has to be read before EHLO is sent, or each later reply would be taken for
        // the answer to the wrong command.
        if (code(client->smtpReply()) != "220"
            || code(client->smtpCommand("EHLO client.test")) != "250")
            return nullptr;
        // EHLO is sent again after the handshake, because STARTTLS makes both sides forget what
        // was said in the clear. The short-circuit order keeps the handshake between the 220 and
        // that second EHLO.
        if (!tls
            && (code(client->smtpCommand("STARTTLS")) != "220" || !client->startTls()
                || code(client->smtpCommand("EHLO client.test")) != "250"))
            return nullptr;
        return client;
    }

    // open() and AUTH PLAIN as `user`.
    std::unique_ptr<RawMailClient> signedIn(const char* user, Port port = Port::Tls)
    {
        auto client = open(port);
        if (!client)
            return nullptr;
        // The layout of PLAIN is an authorisation identity, empty here, then the user and the
        // password, with a zero byte before each. The zero bytes are built as strings because a
        // "\0" literal would be taken as empty.
        const std::string plain = std::string(1, '\0') + address(user) + std::string(1, '\0')
            + DovecotServer::kPassword;
        if (code(client->smtpCommand("AUTH PLAIN " + testsupport::base64(plain))) != "235")
            return nullptr;
        return client;
    }

    // googletest makes a new fixture object for every test, so records and scripted refusals do
    // not carry over.
    std::unique_ptr<SmtpServer> server_;
};

TEST_F(SmtpServerTest, OffersAuthOnlyInsideTls)
{
    RawMailClient client(dovecot().caFile());
    ASSERT_TRUE(client.connect(server_->starttlsPort()));
    EXPECT_EQ(code(client.smtpReply()), "220");
    const auto clear = client.smtpCommand("EHLO client.test");
    EXPECT_TRUE(mentions(clear, "250-STARTTLS"));
    EXPECT_FALSE(mentions(clear, "AUTH"));
    // Correct credentials, so the refusal below can only be due to the missing TLS.
    const std::string plain
        = std::string(1, '\0') + address("bob") + '\0' + DovecotServer::kPassword;
    EXPECT_TRUE(
        mentions(client.smtpCommand("AUTH PLAIN " + testsupport::base64(plain)), "530 5.7.0"));
    EXPECT_TRUE(mentions(client.smtpCommand("MAIL FROM:<" + address("bob") + ">"), "530 5.7.0"));

    EXPECT_EQ(code(client.smtpCommand("STARTTLS")), "220");
    ASSERT_TRUE(client.startTls()) << client.tlsError();
    const auto inside = client.smtpCommand("EHLO client.test");
    EXPECT_TRUE(mentions(inside, "250-AUTH PLAIN LOGIN CRAM-MD5 XOAUTH2"));
    EXPECT_FALSE(mentions(inside, "STARTTLS"));
    EXPECT_TRUE(mentions(client.smtpCommand("STARTTLS"), "503"));
    // The same command as before the handshake, now refused for want of a login and no longer for
    // want of TLS.
    EXPECT_TRUE(mentions(client.smtpCommand("MAIL FROM:<" + address("bob") + ">"),
        "530 5.7.0 Authentication required"));

    const auto connections = server_->connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_TRUE(connections[0].startedTls);
    EXPECT_EQ(connections[0].authIdentity, "");
    // Only the verbs are kept, and refused commands are listed as well: the first AUTH and MAIL,
    // and the second STARTTLS.
    EXPECT_EQ(connections[0].commands,
        (std::vector<std::string> {
            "EHLO", "AUTH", "MAIL", "STARTTLS", "EHLO", "STARTTLS", "MAIL" }));

    auto direct = open(Port::Tls);
    ASSERT_TRUE(direct);
    // The first client is still connected; records stay in the order of connecting, so the new one
    // is at index 1.
    EXPECT_EQ(server_->connections().size(), 2u);
    // `tls` together with `startedTls` tells the two ports apart: here TLS was there from the
    // start and no command began it.
    EXPECT_TRUE(server_->connections()[1].tls);
    EXPECT_FALSE(server_->connections()[1].startedTls);
}

// One AUTH exchange: each line the client sends after "AUTH ..." answers a 334.
struct AuthCase {
    // Picks the branch of the dialogue in the test body. PLAIN has two, as its credentials may
    // come with the command or after a 334.
    const char* name;
    const char* mechanism;
    // Whether the right secret is sent, and with that which reply and which record are expected.
    bool good;
};

class SmtpAuthTest : public SmtpServerTest, public testing::WithParamInterface<AuthCase> { };

TEST_P(SmtpAuthTest, ProvesTheUserOrRefuses)
{
    const AuthCase& c = GetParam();
    const std::string user = address("bob");
    const std::string password = c.good ? DovecotServer::kPassword : "wrong";
    // The true token is registered in the bad case too, so the refusal comes from the mismatch and
    // not from an unknown user.
    server_->setOAuthToken(user, "token-123");
    const std::string token = c.good ? "token-123" : "token-999";
    auto client = open(Port::StartTls);
    ASSERT_TRUE(client);

    std::optional<std::vector<std::string>> last;
    const std::string mechanism = c.mechanism;
    const std::string name = c.name;
    if (name == "plain-initial") {
        last = client->smtpCommand(
            "AUTH PLAIN " + testsupport::base64(std::string(1, '\0') + user + '\0' + password));
    } else if (name == "plain-continued") {
        ASSERT_EQ(code(client->smtpCommand("AUTH PLAIN")), "334");
        // Names an authorisation identity that differs from the user. The record checked below
        // must show the user who proved the password, not "authz".
        last = client->smtpCommand(
            testsupport::base64("authz" + std::string(1, '\0') + user + '\0' + password));
    } else if (name == "login") {
        // LOGIN asks twice, first for the user and then for the password, with each prompt and
        // each answer in base64.
        const auto first = client->smtpCommand("AUTH LOGIN");
        ASSERT_TRUE(mentions(first, "334 VXNlcm5hbWU6"));
        ASSERT_TRUE(mentions(client->smtpCommand(testsupport::base64(user)), "334 UGFzc3dvcmQ6"));
        last = client->smtpCommand(testsupport::base64(password));
    } else if (name == "cram-md5") {
        const auto challenge = client->smtpCommand("AUTH CRAM-MD5");
        ASSERT_EQ(code(challenge), "334");
        // Skips "334 " to leave the base64 challenge alone.
        const std::string encoded = challenge->back().substr(4);
        // Decoding gives three bytes for every four characters, so a buffer as long as the input
        // is always enough.
        std::string decoded(encoded.size(), '\0');
        const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
            reinterpret_cast<const unsigned char*>(encoded.data()),
            static_cast<int>(encoded.size()));
        ASSERT_GT(n, 0);
        decoded.resize(static_cast<std::size_t>(n));
        decoded.erase(decoded.find('>') + 1);  // EVP_DecodeBlock keeps the padding's zeros
        // The digest is taken over the challenge with its angle brackets and nothing after them;
        // one stray zero byte would change it and make a correct password fail.
        last = client->smtpCommand(testsupport::base64(user + " " + hmacMd5Hex(password, decoded)));
    } else if (name == "xoauth2") {
        // The literal is split after "\x01" because a hex escape takes in every hex digit that
        // follows, and the "a" of "auth" is one.
        last = client->smtpCommand("AUTH XOAUTH2 "
            + testsupport::base64("user=" + user
                + "\x01"
                  "auth=Bearer "
                + token + "\x01\x01"));
    }
    EXPECT_EQ(code(last), c.good ? "235" : "535");

    const auto connections = server_->connections();
    ASSERT_EQ(connections.size(), 1u);
    // An attempt is listed whether or not it succeeds, while the mechanism and identity below are
    // set only by a success.
    EXPECT_EQ(connections[0].authAttempts, std::vector<std::string> { mechanism });
    EXPECT_EQ(connections[0].authMechanism, c.good ? mechanism : "");
    EXPECT_EQ(connections[0].authIdentity, c.good ? user : "");
    // A proved user sends; a refused one is still asked to authenticate.
    EXPECT_EQ(code(client->smtpCommand("MAIL FROM:<" + user + ">")), c.good ? "250" : "530");
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, SmtpAuthTest,
    testing::Values(AuthCase { "plain-initial", "PLAIN", true },
        AuthCase { "plain-initial", "PLAIN", false }, AuthCase { "plain-continued", "PLAIN", true },
        AuthCase { "plain-continued", "PLAIN", false }, AuthCase { "login", "LOGIN", true },
        AuthCase { "login", "LOGIN", false }, AuthCase { "cram-md5", "CRAM-MD5", true },
        AuthCase { "cram-md5", "CRAM-MD5", false }, AuthCase { "xoauth2", "XOAUTH2", true },
        AuthCase { "xoauth2", "XOAUTH2", false }),
    [](const auto& info) {
        // Test names can't hold hyphens, so "plain-initial" with a good secret becomes
        // "plain_initial_good". The suffix keeps the two cases of a mechanism apart, as names must
        // be unique.
        std::string name = std::string(info.param.name) + (info.param.good ? "_good" : "_bad");
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

TEST_F(SmtpServerTest, RecordsTheTransactionAndDeliversOverLmtp)
{
    DovecotServer& mail = dovecot();
    // Taken first because the mailboxes are shared with other tests; the check below is for one
    // message more, not for a fixed number.
    const auto before = mail.uids("alice", "INBOX");
    const auto carolBefore = mail.uids("carol", "INBOX");
    ASSERT_TRUE(before && carolBefore);
    auto client = signedIn("bob", Port::StartTls);
    ASSERT_TRUE(client);
    // The body line "..leading dot" is dot-stuffed: SMTP doubles a leading dot so that a text line
    // can't be mistaken for the lone dot that ends the message. The receiver removes one.
    const std::vector<std::pair<std::string, std::string>> steps {
        { "MAIL FROM:<" + address("bob") + ">", "250" },
        { "RCPT TO:<" + address("alice") + ">", "250" },
        { "RCPT TO:<" + address("carol") + ">", "250" },
        { "DATA", "354" },
        { "From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\nCc: carol@orbalt.test\r\n"
          "Subject: relay\r\n\r\nfirst\r\n..leading dot\r\n.",
            "250" },
    };
    for (const auto& [line, expected] : steps) {
        SCOPED_TRACE(line);
        EXPECT_EQ(code(client->smtpCommand(line)), expected);
    }
    ASSERT_TRUE(server_->waitForTransactions(1, kWait));
    const auto transactions = server_->transactions();
    ASSERT_EQ(transactions.size(), 1u);
    const Transaction& t = transactions[0];
    EXPECT_TRUE(t.tls);
    EXPECT_EQ(t.authMechanism, "PLAIN");
    EXPECT_EQ(t.authIdentity, address("bob"));
    EXPECT_EQ(t.mailFrom, address("bob"));
    EXPECT_EQ(t.recipients, (std::vector { address("alice"), address("carol") }));
    EXPECT_EQ(t.refusedRecipients, std::vector<std::string> {});
    // The record is the message after unstuffing: one leading dot is left, and the closing dot
    // line is not part of it.
    EXPECT_EQ(t.data,
        "From: bob@orbalt.test\r\nTo: alice@orbalt.test\r\nCc: carol@orbalt.test\r\n"
        "Subject: relay\r\n\r\nfirst\r\n.leading dot\r\n");
    EXPECT_EQ(t.reply, 250);
    EXPECT_EQ(t.delivered, (std::vector { address("alice"), address("carol") }));
    EXPECT_EQ(t.deliveryError, "");

    // Delivered before the 250: no waiting for Dovecot.
    for (const char* user : { "alice", "carol" }) {
        SCOPED_TRACE(user);
        const auto after = mail.uids(user, "INBOX");
        ASSERT_TRUE(after);
        // Each user is compared with the count taken for that same mailbox.
        ASSERT_EQ(after->size(), (std::string(user) == "alice" ? before : carolBefore)->size() + 1);
        const auto data = mail.messageData(user, "INBOX", after->back());
        ASSERT_TRUE(data);
        // The stored message is read back with bare newlines, although it was sent with CRLF.
        EXPECT_NE(data->find("Subject: relay\n\nfirst\n.leading dot\n"), std::string::npos)
            << *data;
    }
}

TEST_F(SmtpServerTest, RecipientUnknownToDovecotIsRecordedAsUndelivered)
{
    auto client = signedIn("bob");
    ASSERT_TRUE(client);
    // Both recipients get 250: the server takes an address without asking Dovecot, so an unknown
    // mailbox shows up only at delivery.
    for (const std::string& line : std::vector<std::string> { "MAIL FROM:<" + address("bob") + ">",
             "RCPT TO:<" + address("dave") + ">", std::string("RCPT TO:<nobody@orbalt.test>") })
        ASSERT_EQ(code(client->smtpCommand(line)), "250") << line;
    ASSERT_EQ(code(client->smtpCommand("DATA")), "354");
    // Still 250 although one of the two deliveries fails; the client is not told, and the failure
    // is found in the record.
    EXPECT_EQ(code(client->smtpCommand("Subject: x\r\n\r\nx\r\n.")), "250");
    const auto transactions = server_->transactions();
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0].delivered, std::vector { address("dave") });
    EXPECT_NE(transactions[0].deliveryError.find("nobody@orbalt.test"), std::string::npos)
        << transactions[0].deliveryError;
}

TEST_F(SmtpServerTest, ScriptedRecipientAndSenderRefusals)
{
    // Both refusals are set before the client connects and wait until their address is named, so
    // the steps for bob and alice pass untouched.
    server_->refuseRecipient(address("carol"));
    server_->refuseSender(address("dave"));
    auto client = signedIn("bob");
    ASSERT_TRUE(client);
    EXPECT_EQ(code(client->smtpCommand("MAIL FROM:<" + address("bob") + ">")), "250");
    EXPECT_EQ(code(client->smtpCommand("RCPT TO:<" + address("alice") + ">")), "250");
    EXPECT_TRUE(mentions(client->smtpCommand("RCPT TO:<" + address("carol") + ">"), "550 5.1.1"));
    EXPECT_EQ(code(client->smtpCommand("RSET")), "250");
    EXPECT_TRUE(mentions(client->smtpCommand("MAIL FROM:<" + address("dave") + ">"), "550 5.7.1"));
    // The refused sender ended that transaction; a new one may start.
    EXPECT_EQ(code(client->smtpCommand("RCPT TO:<" + address("alice") + ">")), "503");

    const auto transactions = server_->transactions();
    ASSERT_EQ(transactions.size(), 1u);  // the one given up by RSET leaves no record
    EXPECT_EQ(transactions[0].mailFrom, address("dave"));
    // A refused sender does leave a record, with the reply that ended it and no recipients.
    EXPECT_EQ(transactions[0].reply, 550);
    EXPECT_EQ(transactions[0].recipients, std::vector<std::string> {});

    server_->clearScript();
    // The same connection now gets both addresses through, so clearing the script takes effect
    // without a reconnect.
    EXPECT_EQ(code(client->smtpCommand("MAIL FROM:<" + address("dave") + ">")), "250");
    EXPECT_EQ(code(client->smtpCommand("RCPT TO:<" + address("carol") + ">")), "250");
}

TEST_F(SmtpServerTest, RefusedRecipientIsKeptBesideTheAcceptedOnes)
{
    server_->refuseRecipient(address("carol"));
    auto client = signedIn("bob");
    ASSERT_TRUE(client);
    // One refused recipient does not end the transaction: the next RCPT is taken, and DATA goes
    // ahead for that one alone.
    for (const auto& [line, expected] : std::vector<std::pair<std::string, std::string>> {
             { "MAIL FROM:<" + address("bob") + ">", "250" },
             { "RCPT TO:<" + address("carol") + ">", "550" },
             { "RCPT TO:<" + address("alice") + ">", "250" }, { "DATA", "354" },
             { "Subject: partly\r\n\r\nx\r\n.", "250" } })
        EXPECT_EQ(code(client->smtpCommand(line)), expected) << line;
    const auto transactions = server_->transactions();
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0].recipients, std::vector { address("alice") });
    EXPECT_EQ(transactions[0].refusedRecipients, std::vector { address("carol") });
    EXPECT_EQ(transactions[0].delivered, std::vector { address("alice") });
}

struct FailCase {
    Step step;
    const char* name;
    int recordedReply;  // of the transaction it ends; 0 when there is none
};

class SmtpFailAtTest : public SmtpServerTest, public testing::WithParamInterface<FailCase> { };

// One dialogue serves all the steps, since the loop stops at whichever step answers 421. Every
// step before it has to succeed, or the scripted one would not be reached.
TEST_P(SmtpFailAtTest, AnswersFourTwentyOneAndCloses)
{
    const FailCase& c = GetParam();
    server_->failAt(c.step);
    RawMailClient client(dovecot().caFile());
    ASSERT_TRUE(client.connect(server_->starttlsPort()));
    // Walks the dialogue until the scripted step answers 421.
    const std::string plain
        = std::string(1, '\0') + address("bob") + '\0' + DovecotServer::kPassword;
    // The empty first entry stands for the greeting, which comes without the client sending
    // anything.
    const std::vector<std::string> dialogue { "", "EHLO client.test", "STARTTLS",
        "EHLO client.test", "AUTH PLAIN " + testsupport::base64(plain),
        "MAIL FROM:<" + address("bob") + ">", "RCPT TO:<" + address("alice") + ">", "DATA",
        "Subject: cut\r\n\r\nx\r\n." };
    bool saw421 = false;
    for (const std::string& line : dialogue) {
        SCOPED_TRACE(line);
        // Sending an empty line for the greeting would put the replies one step out of line with
        // the commands.
        const auto reply = line.empty() ? client.smtpReply() : client.smtpCommand(line);
        ASSERT_TRUE(reply);
        if (code(reply) == "421") {
            saw421 = true;
            break;
        }
        // Reached only when STARTTLS was not answered with 421; the handshake has to come before
        // the next EHLO.
        if (line == "STARTTLS") {
            ASSERT_TRUE(client.startTls());
        }
    }
    EXPECT_TRUE(saw421);
    // The 421 is to be followed by the end of the connection, not by a wait for more commands.
    EXPECT_TRUE(client.waitForClose());
    const auto transactions = server_->transactions();
    if (c.recordedReply == 0) {
        EXPECT_EQ(transactions.size(), 0u);
    } else {
        ASSERT_EQ(transactions.size(), 1u);
        EXPECT_EQ(transactions[0].reply, c.recordedReply);
    }
}

// The border lies at MAIL FROM: a failure before it has no transaction to record, and from there
// on exactly one is recorded with 421.
INSTANTIATE_TEST_SUITE_P(Steps, SmtpFailAtTest,
    testing::Values(FailCase { Step::Greeting, "Greeting", 0 }, FailCase { Step::Ehlo, "Ehlo", 0 },
        FailCase { Step::StartTls, "StartTls", 0 }, FailCase { Step::Auth, "Auth", 0 },
        FailCase { Step::MailFrom, "MailFrom", 421 }, FailCase { Step::RcptTo, "RcptTo", 421 },
        FailCase { Step::Data, "Data", 421 }, FailCase { Step::DataEnd, "DataEnd", 421 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmtpServerTest, CommandsOutOfOrderAreRefused)
{
    auto client = signedIn("bob");
    ASSERT_TRUE(client);
    // The order of the rows matters, as they share one connection. DATA gives 503 while no MAIL is
    // open but 554 once there is a sender without recipients. The MAIL refused with 501 opens
    // nothing, so the next one is accepted, and the one after that is out of place.
    for (const auto& [line, expected] :
        std::vector<std::pair<std::string, std::string>> {
            { "RCPT TO:<" + address("alice") + ">", "503" }, { "DATA", "503" },
            { "MAIL FROM:bob@orbalt.test", "501" }, { "MAIL FROM:<" + address("bob") + ">", "250" },
            { "MAIL FROM:<" + address("bob") + ">", "503" }, { "DATA", "554" },
            { "RCPT TO:<>", "501" }, { "AUTH PLAIN", "503" }, { "VRFY alice", "502" },
            { "NOOP", "250" }, { "QUIT", "221" } })
        EXPECT_EQ(code(client->smtpCommand(line)), expected) << line;
    EXPECT_TRUE(client->waitForClose());
    // The MAIL that was accepted is still open at QUIT and leaves no record.
    EXPECT_EQ(server_->transactions().size(), 0u);
}

TEST_F(SmtpServerTest, ConnectionCutInsideDataIsRecordedAsCut)
{
    auto client = signedIn("bob");
    ASSERT_TRUE(client);
    ASSERT_EQ(code(client->smtpCommand("MAIL FROM:<" + address("bob") + ">")), "250");
    ASSERT_EQ(code(client->smtpCommand("RCPT TO:<" + address("alice") + ">")), "250");
    ASSERT_EQ(code(client->smtpCommand("DATA")), "354");
    // Stops in the middle of a line and sends no closing dot, so the server is still reading data
    // when the connection ends.
    ASSERT_TRUE(client->send("Subject: half\r\n\r\nhalf a "));
    client->close();
    // There is no reply to wait for here; the server notices the cut in its own time, so its
    // record has to be awaited.
    ASSERT_TRUE(server_->waitForTransactions(1, kWait));
    const auto transactions = server_->transactions();
    ASSERT_EQ(transactions.size(), 1u);
    // 0 stands for a message that never got a final reply, which sets it apart from a refusal.
    EXPECT_EQ(transactions[0].reply, 0);
    EXPECT_EQ(transactions[0].delivered, std::vector<std::string> {});
}

TEST_F(SmtpServerTest, BytesSentInTheClearAfterStartTlsAreDropped)
{
    RawMailClient client(dovecot().caFile());
    ASSERT_TRUE(client.connect(server_->starttlsPort()));
    ASSERT_EQ(code(client.smtpReply()), "220");
    ASSERT_EQ(code(client.smtpCommand("EHLO client.test")), "250");
    // An attacker's command in the same segment as STARTTLS must not run inside TLS.
    ASSERT_TRUE(client.send("STARTTLS\r\nEHLO injected.test\r\n"));
    // Only one reply is read in the clear; the handshake must follow it directly.
    ASSERT_EQ(code(client.smtpReply()), "220");
    ASSERT_TRUE(client.startTls()) << client.tlsError();
    ASSERT_EQ(code(client.smtpCommand("EHLO after.test")), "250");
    const auto connections = server_->connections();
    ASSERT_EQ(connections.size(), 1u);
    // Had the extra EHLO been kept and run after the handshake, it would be a third EHLO in this
    // list.
    EXPECT_EQ(connections[0].commands, (std::vector<std::string> { "EHLO", "STARTTLS", "EHLO" }));
    EXPECT_EQ(connections[0].ehlo, "after.test");
}

TEST_F(SmtpServerTest, MessageOverTheLimitIsRefusedWithoutRecordingItsBytes)
{
    // The server that SetUp() started is ended first, because the size limit is given when a
    // server is made.
    server_.reset();
    Options options;
    options.maxMessageBytes = 1000;
    start(options);
    auto client = signedIn("bob");
    ASSERT_TRUE(client);
    // Refused on the announced size alone, 5000 against a limit of 1000, before any data is sent.
    EXPECT_TRUE(
        mentions(client->smtpCommand("MAIL FROM:<" + address("bob") + "> SIZE=5000"), "552 5.3.4"));
    // The refused MAIL left no transaction open, so another may follow on the same connection. It
    // announces no size, which leaves the limit to be met while the data comes in.
    ASSERT_EQ(code(client->smtpCommand("MAIL FROM:<" + address("bob") + ">")), "250");
    ASSERT_EQ(code(client->smtpCommand("RCPT TO:<" + address("alice") + ">")), "250");
    ASSERT_EQ(code(client->smtpCommand("DATA")), "354");
    EXPECT_TRUE(
        mentions(client->smtpCommand("Subject: big\r\n\r\n" + std::string(2000, 'x') + "\r\n."),
            "552 5.3.4"));
    const auto transactions = server_->transactions();
    // The refused MAIL with SIZE is the first record, so the message that was really sent is the
    // second, at index 1.
    ASSERT_EQ(transactions.size(), 2u);
    EXPECT_EQ(transactions[1].reply, 552);
    // None of the message is kept, not even the part that would have fitted under the limit.
    EXPECT_EQ(transactions[1].data, "");
    EXPECT_EQ(transactions[1].delivered, std::vector<std::string> {});
}

TEST_F(SmtpServerTest, TenMegabyteMessagePassesWhole)
{
    std::string body;
    // The shift binds tighter than the comparison, so the bound is 10485760 bytes. Lines of 78
    // bytes pass it after 134433 of them, at 10485774.
    while (body.size() < 10u << 20)
        body += std::string(76, 'A') + "\r\n";
    const std::string message = "Subject: large\r\n\r\n" + body;
    auto client = signedIn("dave");
    ASSERT_TRUE(client);
    ASSERT_EQ(code(client->smtpCommand("MAIL FROM:<" + address("dave") + ">")), "250");
    ASSERT_EQ(code(client->smtpCommand("RCPT TO:<" + address("dave") + ">")), "250");
    ASSERT_EQ(code(client->smtpCommand("DATA")), "354");
    // `message` already ends in CRLF, so the added dot stands on a line of its own. No body line
    // starts with a dot, so nothing needs stuffing. The longer timeout leaves room for the
    // transfer and the delivery, which comes before the reply.
    EXPECT_EQ(code(client->smtpCommand(message + ".", std::chrono::milliseconds(30000))), "250");
    const auto transactions = server_->transactions();
    ASSERT_EQ(transactions.size(), 1u);
    // Compared as a whole, so a byte lost or changed at any buffer edge would show.
    EXPECT_EQ(transactions[0].data, message);
    EXPECT_EQ(transactions[0].delivered, std::vector { address("dave") });
}

}  // namespace
}  // namespace smtpserver
