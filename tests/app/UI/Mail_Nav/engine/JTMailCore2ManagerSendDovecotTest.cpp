// Sending through the engine to the SMTP stand-in, which delivers into Dovecot: the envelope
// and the data the server got, the message arriving in the recipient's INBOX, its attachment
// downloaded back, the Sent copy, and the refusal codes.
#include "tests/app/UI/Mail_Nav/engine/MailEngineDovecotSupport.h"

#include "platform/foundation/FileManager.h"
#include "platform/mail/MessageBuilder.h"
#include "tests/support/DovecotSmtp.h"
#include "testservers/smtp/SmtpServer.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace mailtest {
namespace {

using testsupport::DovecotServer;

// Signs bob in against Dovecot for IMAP and against an SMTP server that delivers into the same
// Dovecot. What bob sends can so be checked in the SMTP transaction, in the stored mailboxes and
// through the engine as the recipient.
class DovecotSendTest : public DovecotEngineTest {
protected:
    void SetUp() override
    {
        DovecotEngineTest::SetUp();
        std::string error;
        smtp_ = testsupport::startSmtpForDovecot(*dovecot_, &error);
        ASSERT_TRUE(smtp_) << error;
        // Set before the sign-in below, so that bob's account is opened with the SMTP override in
        // place.
        MailServiceSettings::current().smtpHost
            = MailHostOverride { "127.0.0.1", smtp_->tlsPort(), mail::ConnectionKind::Tls };
        ASSERT_TRUE(signIn("bob"));
        posted_.clear();
    }
    void TearDown() override
    {
        DovecotEngineTest::TearDown();
        smtp_.reset();
    }

    // Sends `data` as bob; the error the callback got, or nullopt.
    std::optional<foundation::Error> send(std::string data)
    {
        // The outer optional tells whether the callback came, the inner one carries its error. A
        // success is an outer value holding an empty inner one.
        std::optional<std::optional<foundation::Error>> answer;
        engine_->sendMessage(DovecotServer::address("bob"), std::move(data),
            [&](std::optional<foundation::Error> e) { answer = e; });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }, 120));
        // A timeout is turned into a Connection error, so it can't be mistaken for nullopt, which
        // means sent.
        return answer.value_or(mail::makeError(mail::ErrorCode::Connection, "no answer"));
    }

    // A minimal valid message from bob to alice, which tests then change. The display names are
    // not ASCII, so they have to survive header encoding on the way.
    static mail::MessageBuilder note(const std::string& subject)
    {
        mail::MessageBuilder b;
        b.header.from = mail::Address { "鲍勃", "bob@orbalt.test" };
        b.header.to = { { "爱丽丝", "alice@orbalt.test" } };
        b.header.subject = subject;
        b.textBody = "hello";
        return b;
    }

    std::unique_ptr<smtpserver::SmtpServer> smtp_;
};

TEST_F(DovecotSendTest, ToSelfWithCcBccAndATenMegabyteAttachment)
{
    mail::MessageBuilder b = note("周报 weekly report");
    b.header.cc = { { "", "carol@orbalt.test" } };
    b.header.bcc = { { "戴夫", "dave@orbalt.test" } };
    // 10 × 1024 × 1024 = 10485760 bytes. The generator has a fixed seed, so each run sends the
    // same blob, and the cast keeps one byte of each number.
    std::string blob(10 * 1024 * 1024, '\0');
    std::mt19937 random(41);
    std::generate(blob.begin(), blob.end(), [&] { return static_cast<char>(random()); });
    b.attachments.push_back({ "数据.bin", "application/octet-stream", blob, "", false });
    const std::string data = b.data();
    // Taken before sending, since the later check is that the INBOX grew by exactly one. A mailbox
    // without an answer counts as empty.
    const std::size_t inboxBefore
        = dovecot_->uids("alice", "INBOX").value_or(std::vector<std::uint32_t> {}).size();

    ASSERT_FALSE(send(data));
    auto transactions = smtp_->transactions();
    ASSERT_FALSE(transactions.empty());
    const auto& t = transactions.back();
    EXPECT_TRUE(t.tls);
    EXPECT_EQ(t.mailFrom, "bob@orbalt.test");
    // The envelope takes its recipients from To, Cc and Bcc. Dave has to be here although the two
    // checks below find no trace of him in the data.
    EXPECT_EQ(t.recipients,
        (std::vector<std::string> {
            "alice@orbalt.test", "carol@orbalt.test", "dave@orbalt.test" }));
    EXPECT_EQ(t.data.find("\r\nBcc:"), std::string::npos);
    EXPECT_EQ(t.data.find("dave@orbalt.test"), std::string::npos);
    EXPECT_EQ(t.reply, 250);

    // The copy in Sent keeps the Bcc line.
    std::optional<bool> appended;
    // Appends the same string that was sent. It still has its Bcc line, as the line was left out
    // only on the way to the SMTP server.
    engine_->appendMessage(DovecotServer::address("bob"), "Sent Messages", data,
        mail::MessageFlagSeen, [&](foundation::Result<std::uint32_t> r) { appended = r.ok(); });
    ASSERT_TRUE(waitFor([&] { return appended.has_value(); }, 120));
    ASSERT_TRUE(*appended);
    auto sent = dovecot_->uids("bob", "Sent Messages");
    ASSERT_TRUE(sent && !sent->empty());
    auto sentData = dovecot_->messageData("bob", "Sent Messages", sent->back());
    ASSERT_TRUE(sentData);
    EXPECT_NE(sentData->find("dave@orbalt.test"), std::string::npos);

    // Alice's INBOX has it; the attachment comes back byte for byte, progress rising to 1.
    auto inbox = dovecot_->uids("alice", "INBOX");
    ASSERT_TRUE(inbox);
    ASSERT_EQ(inbox->size(), inboxBefore + 1);
    ASSERT_TRUE(signIn("alice"));
    const std::string alice = DovecotServer::address("alice");
    // The second number is the start and the third the count: with 3 messages in the INBOX this
    // asks for one message from position 2. The subject check below confirms it is the one just
    // sent.
    engine_->loadMessage(alice, "INBOX", static_cast<std::int64_t>(inbox->size()) - 1, 1);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess));
    auto page = unboxedList<mail::ImapMessage>(
        last(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey]);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].header.subject, "周报 weekly report");
    ASSERT_TRUE(page[0].header.from);
    EXPECT_EQ(page[0].header.from->displayName, "鲍勃");
    auto attachments = page[0].attachments();
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0]->filename, "数据.bin");
    // Cleared so that the progress values gathered below belong to this download alone.
    posted_.clear();
    engine_->loadAttachment(alice, "INBOX", page[0].uid, *attachments[0]);
    ASSERT_TRUE(waitForPost(mailntf::kAttachmentSuccess));
    std::vector<float> progress;
    for (const auto& n : posted_) {
        if (n.name == mailntf::kAttachmentProgressSuccess)
            progress.push_back(n.userInfo[mailntf::kProgressKey].floatValue());
    }
    ASSERT_FALSE(progress.empty());
    // Progress may repeat a value but never fall.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    auto path = engine_->getAttachment(alice, "INBOX", page[0].uid, *attachments[0]);
    ASSERT_TRUE(path);
    auto bytes = foundation::FileManager::defaultManager().readText(*path);
    ASSERT_TRUE(bytes.ok());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both ten-megabyte strings on a
    // mismatch.
    EXPECT_TRUE(bytes.value() == blob) << "the downloaded attachment differs";
}

TEST_F(DovecotSendTest, RefusalsGiveTheirCodes)
{
    // The script may change the server, the message or both before the send, and code is the error
    // expected from it.
    struct Case {
        const char* name;
        std::function<void(smtpserver::SmtpServer&, mail::MessageBuilder&)> script;
        int code;
    };
    // The first three cases are refused by the server, the last two come from a header without a
    // sender or a recipient. In RecipientRefused alice is still accepted, yet one refused
    // recipient fails the whole send.
    for (const Case& c : std::vector<Case> { { "RecipientRefused",
                                                 [](auto&s, auto&b) {
                                                     b.header.cc = { { "", "carol@orbalt.test" } };
                                                     s.refuseRecipient("carol@orbalt.test");
                                                 },
                                                 28 },
             { "SenderNotAllowed", [](auto&s, auto&) { s.refuseSender("bob@orbalt.test"); }, 28 },
             { "ServerClosing", [](auto&s, auto&) { s.failAt(smtpserver::Step::MailFrom); }, 30 },
             { "NoSender", [](auto&, auto&b) { b.header.from.reset(); }, 37 },
             { "NoRecipient", [](auto&, auto&b) { b.header.to.clear(); }, 38 } }) {
        SCOPED_TRACE(c.name);
        // All cases share one server. Without this the sender refused in one case would still be
        // refused in ServerClosing, which expects 30 and not 28.
        smtp_->clearScript();
        mail::MessageBuilder b = note(c.name);
        c.script(*smtp_, b);
        // The data is built after the script ran, so the header changes are part of it.
        auto error = send(b.data());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.code) << error->message;
    }
}

}  // namespace
}  // namespace mailtest
