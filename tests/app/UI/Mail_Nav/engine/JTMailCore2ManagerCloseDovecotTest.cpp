// Closing an account's sessions against Dovecot and the SMTP stand-in: writes the engine
// accepted just before a corp switch, a sign-out or a kick-off reach the server and run their
// completions; with the server gone each one is reported; a long send survives the account
// being opened again; the server's special-use folders come through the folder list.
#include "tests/app/UI/Mail_Nav/engine/MailEngineDovecotSupport.h"

#include "app/UI/Mail_Nav/engine/MailSpecialFolders.h"
#include "app/account/JTAccountNotifications.h"
#include "platform/mail/MessageBuilder.h"
#include "platform/mail/MessageHeader.h"
#include "tests/support/DovecotSmtp.h"
#include "testservers/proxy/FaultProxy.h"
#include "testservers/smtp/SmtpServer.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

namespace mailtest {
namespace {

namespace fs = std::filesystem;
using testsupport::DovecotServer;

const std::string kBobAddress = DovecotServer::address("bob");

class DovecotCloseTest : public DovecotEngineTest {
protected:
    void SetUp() override
    {
        DovecotEngineTest::SetUp();
        std::string error;
        smtp_ = testsupport::startSmtpForDovecot(*dovecot_, &error);
        ASSERT_TRUE(smtp_) << error;
        MailServiceSettings::current().smtpHost
            = MailHostOverride { "127.0.0.1", smtp_->tlsPort(), mail::ConnectionKind::Tls };
        for (const char* folder : { "CloseBox", "CloseDrafts", "CloseSent", "CloseTrash" })
            freshFolder("bob", folder);
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(dovecot_->saveMessage("bob", "CloseBox", plainMessage(i, kBobAddress)));
        ASSERT_TRUE(signIn("bob"));
        engine_->loadMessage(kBobAddress, "CloseBox", 0, 0);
        ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess));
        box_ = unboxedList<mail::ImapMessage>(
            last(mailntf::kFetchMessageSuccess)->userInfo[mailntf::kUserInfoKey]);
        ASSERT_EQ(box_.size(), 3u);
        posted_.clear();
    }
    void TearDown() override
    {
        DovecotEngineTest::TearDown();
        smtp_.reset();
    }

    static std::string draft(int n)
    {
        return "To: alice@orbalt.test\r\nSubject: draft " + std::to_string(n)
            + "\r\nMessage-ID: <draft" + std::to_string(n) + "@orbalt.test>\r\n\r\ntext\r\n";
    }
    static std::string mailToAlice()
    {
        mail::MessageBuilder b;
        b.header.from = mail::Address { "", kBobAddress };
        b.header.to = { { "", "alice@orbalt.test" } };
        b.header.subject = "written before the switch";
        b.textBody = "hello";
        return b.data();
    }
    // In one turn: three draft saves, a Sent copy, a send, a flag change, a move to the trash
    // and a deletion. Completions count into `answers_`, failures into `failures_`.
    void startWrites()
    {
        for (int i = 1; i <= 3; ++i)
            engine_->appendMessage(kBobAddress, "CloseDrafts", draft(i), mail::MessageFlagDraft,
                [this](foundation::Result<std::uint32_t> r) { answered(r.ok()); });
        engine_->appendMessage(kBobAddress, "CloseSent", mailToAlice(), 0,
            [this](foundation::Result<std::uint32_t> r) { answered(r.ok()); });
        engine_->sendMessage(kBobAddress, mailToAlice(),
            [this](std::optional<foundation::Error> e) { answered(!e); });
        flagged_ = std::make_shared<mail::ImapMessage>(box_[0]);
        engine_->storeMessageFlags(kBobAddress, "CloseBox", flagged_, 0, mail::MessageFlagFlagged);
        engine_->deleteMessage(kBobAddress, "CloseBox", box_[1], 8, std::string("CloseTrash"));
        engine_->deleteMessage(kBobAddress, "CloseBox", box_[2], 8, std::nullopt);
    }
    void answered(bool ok)
    {
        ++answers_;
        failures_ += ok ? 0 : 1;
    }
    // Until the five completions ran and the closing sessions let go.
    [[nodiscard]] bool waitForTheWrites()
    {
        return waitFor([&] { return answers_ == 5 && engine_->closingCount() == 0; }, 60);
    }
    [[nodiscard]] std::vector<std::uint32_t> uids(const std::string& folder)
    {
        return dovecot_->uids("bob", folder).value_or(std::vector<std::uint32_t> {});
    }
    [[nodiscard]] bool flagged(std::uint32_t uid)
    {
        auto f = dovecot_->flags("bob", "CloseBox", uid);
        return f && std::find(f->begin(), f->end(), "\\Flagged") != f->end();
    }

    std::unique_ptr<smtpserver::SmtpServer> smtp_;
    std::vector<mail::ImapMessage> box_;
    std::shared_ptr<mail::ImapMessage> flagged_;
    int answers_ = 0;
    int failures_ = 0;
};

struct CloseCase {
    const char* name;
    const char* notice;
    bool deletesCache;
};

class DovecotCloseKindTest : public DovecotCloseTest,
                             public testing::WithParamInterface<CloseCase> { };

TEST_P(DovecotCloseKindTest, WritesAcceptedBeforeTheCloseReachTheServer)
{
    const fs::path cache = fs::path(engine_->mailCacheDir()) / kBobAddress;
    const std::size_t inboxBefore
        = dovecot_->uids("alice", "INBOX").value_or(std::vector<std::uint32_t> {}).size();
    startWrites();
    foundation::NotificationCenter::defaultCenter().post(GetParam().notice);
    EXPECT_TRUE(engine_->isTornDown());
    ASSERT_TRUE(waitForTheWrites());

    EXPECT_EQ(failures_, 0);
    auto drafts = uids("CloseDrafts");
    ASSERT_EQ(drafts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        auto data
            = dovecot_->messageData("bob", "CloseDrafts", drafts[static_cast<std::size_t>(i)]);
        ASSERT_TRUE(data);
        EXPECT_EQ(mail::MessageHeader::parse(*data).subject, "draft " + std::to_string(i + 1));
    }
    EXPECT_EQ(uids("CloseSent").size(), 1u);
    EXPECT_EQ(uids("CloseBox"), std::vector<std::uint32_t> { box_[0].uid });
    EXPECT_TRUE(flagged(box_[0].uid));
    EXPECT_EQ(uids("CloseTrash").size(), 1u);
    auto inbox = dovecot_->uids("alice", "INBOX").value_or(std::vector<std::uint32_t> {});
    ASSERT_EQ(inbox.size(), inboxBefore + 1);
    EXPECT_EQ(
        mail::MessageHeader::parse(*dovecot_->messageData("alice", "INBOX", inbox.back())).subject,
        "written before the switch");
    std::size_t added = 0;
    for (const auto& n : posted_) {
        added += n.name == mailntf::kAddMessageSuccess ? 1 : 0;
        EXPECT_NE(n.name, mailntf::kAddMessageFail);
        EXPECT_NE(n.name, mailntf::kDeleteMessageFail);
        EXPECT_NE(n.name, mailntf::kStoreFlagsFail);
    }
    EXPECT_EQ(added, 4u);
    EXPECT_EQ(fs::exists(cache), !GetParam().deletesCache);
    EXPECT_TRUE(waitFor([&] { return dovecot_->connectionCount("bob") == 0; }, 15));
}

INSTANTIATE_TEST_SUITE_P(, DovecotCloseKindTest,
    testing::Values(CloseCase { "CorpSwitch", kZIDChangeCorpSuccessNtf, false },
        CloseCase { "SignOut", kJTTokenExpiredNotification, true },
        CloseCase { "KickOff", mailntf::kKickedOff, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DovecotCloseTest, WritesThatCannotFinishAreReported)
{
    // Both servers gone at once, as after a crash: the writes fail on their links.
    dovecot_->kill();
    smtp_->stop();
    startWrites();
    foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
    const bool ended = waitForTheWrites();
    ASSERT_TRUE(dovecot_->start()) << dovecot_->failure();
    ASSERT_TRUE(ended);
    EXPECT_EQ(failures_, 5);
    std::map<std::string, int> reported;
    for (const auto& n : posted_) {
        ++reported[n.name];
        EXPECT_EQ(n.object.string(), kBobAddress) << n.name;
    }
    EXPECT_EQ(reported[mailntf::kAddMessageFail], 4);
    EXPECT_EQ(reported[mailntf::kDeleteMessageFail], 2);
    EXPECT_EQ(reported[mailntf::kAddMessageSuccess], 0);
    // Nothing reached the server.
    EXPECT_TRUE(uids("CloseDrafts").empty());
    EXPECT_EQ(uids("CloseBox").size(), 3u);
    EXPECT_FALSE(flagged(box_[0].uid));
    // The flag change was not refused, only not delivered: it stays made, waits in the cache
    // and reaches the server at the account's next connection.
    EXPECT_EQ(reported[mailntf::kStoreFlagsFail], 0);
    EXPECT_TRUE(flagged_->flags & mail::MessageFlagFlagged);
    engine_ = JTMailCore2Manager::shareDefaultInstance();
    ASSERT_TRUE(engine_);
    ASSERT_TRUE(engine_->creatSession(kBobAddress));
    EXPECT_TRUE(waitFor([&] { return flagged(box_[0].uid); }, 30));
    EXPECT_TRUE(waitFor(
        [&] {
            auto* store = engine_->databaseForTesting(kBobAddress);
            return store && store->flagChanges().empty();
        },
        30));
}

// Opening again -------------------------------------------------------------------------------

TEST_F(DovecotCloseTest, ALongSendSurvivesTheAccountBeingOpenedAgain)
{
    faultproxy::FaultProxy proxy("127.0.0.1", smtp_->tlsPort());
    ASSERT_TRUE(proxy.start());
    MailServiceSettings::current().smtpHost
        = MailHostOverride { "127.0.0.1", proxy.port(), mail::ConnectionKind::Tls };
    ASSERT_TRUE(signIn("bob"));  // clients made now send through the proxy
    mail::MessageBuilder b;
    b.header.from = mail::Address { "", kBobAddress };
    b.header.to = { { "", "alice@orbalt.test" } };
    b.header.subject = "eight megabytes";
    std::string blob(8 * 1024 * 1024, '\0');
    std::mt19937 random(58);
    std::generate(blob.begin(), blob.end(), [&] { return static_cast<char>(random()); });
    b.attachments.push_back({ "data.bin", "application/octet-stream", blob, "", false });
    const std::size_t inboxBefore
        = dovecot_->uids("alice", "INBOX").value_or(std::vector<std::uint32_t> {}).size();

    // The send is under way, its data half through, when the account is opened again.
    proxy.holdAfterBytes(faultproxy::Direction::ToServer, 4 * 1024 * 1024);
    std::optional<std::optional<foundation::Error>> sent;
    engine_->sendMessage(
        kBobAddress, b.data(), [&](std::optional<foundation::Error> e) { sent = e; });
    ASSERT_TRUE(waitFor([&] { return proxy.isHolding(); }));
    posted_.clear();
    ASSERT_TRUE(engine_->creatSession(kBobAddress));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess));
    EXPECT_FALSE(sent.has_value());
    proxy.releaseHold();

    ASSERT_TRUE(waitFor([&] { return sent.has_value(); }, 120));
    EXPECT_FALSE(*sent) << (*sent)->message;
    auto inbox = dovecot_->uids("alice", "INBOX").value_or(std::vector<std::uint32_t> {});
    ASSERT_EQ(inbox.size(), inboxBefore + 1);
    auto delivered = dovecot_->messageData("alice", "INBOX", inbox.back());
    ASSERT_TRUE(delivered);
    EXPECT_EQ(mail::MessageHeader::parse(*delivered).subject, "eight megabytes");
    EXPECT_GT(delivered->size(), blob.size());
    EXPECT_TRUE(engine_->hasSession(kBobAddress));
    EXPECT_EQ(engine_->closingCount(), 0u);
}

// A Sent copy kept until Dovecot took it, its APPEND held by the proxy, while the user signs
// out and in again: the new engine opens the same cache at its connection and must not file the
// copy a second time, whichever append ends first.
TEST_F(DovecotCloseTest, AKeptSentCopyUnderWayIsFiledOnceAfterASignInAgain)
{
    faultproxy::FaultProxy proxy("127.0.0.1", dovecot_->imapsPort());
    ASSERT_TRUE(proxy.start());
    MailServiceSettings::current().imapHost
        = MailHostOverride { "127.0.0.1", proxy.port(), mail::ConnectionKind::Tls };
    ASSERT_TRUE(signIn("bob"));  // IMAP clients made now go through the proxy
    const fs::path cache = fs::path(engine_->mailCacheDir()) / kBobAddress;

    // The next bytes to the IMAP server are the Sent copy's APPEND: held.
    proxy.holdAfterBytes(faultproxy::Direction::ToServer, 0);
    JTMailCore2Manager::AfterSend after;
    after.sentFolder = "CloseSent";
    std::optional<std::optional<foundation::Error>> sent;
    engine_->sendMessage(
        kBobAddress, mailToAlice(), after, [&](std::optional<foundation::Error> e) { sent = e; });
    ASSERT_TRUE(waitFor([&] { return sent.has_value() && proxy.isHolding(); }, 60));
    ASSERT_FALSE(*sent) << (*sent)->message;

    // Signed out and in again: the old engine's append still runs on its closing client.
    std::weak_ptr<JTMailCore2Manager> first = engine_;
    foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
    engine_ = JTMailCore2Manager::shareDefaultInstance();
    ASSERT_TRUE(engine_);
    ASSERT_NE(engine_, first.lock());
    ASSERT_TRUE(signIn("bob"));
    // The new client's operations run in order: a folder information after its connection's
    // appends has them done.
    engine_->loadFolderInfo(kBobAddress, "CloseSent");
    ASSERT_TRUE(waitForPost(mailntf::kLoadFolderInfoSuccess));
    EXPECT_TRUE(proxy.isHolding());
    EXPECT_TRUE(engine_->keptMessages(kBobAddress).empty()) << "under way, not offered";

    proxy.releaseHold();
    ASSERT_TRUE(waitFor(
        [&] {
            auto old = first.lock();
            return !old || old->closingCount() == 0;
        },
        60));
    posted_.clear();
    engine_->loadFolderInfo(kBobAddress, "CloseSent");
    ASSERT_TRUE(waitForPost(mailntf::kLoadFolderInfoSuccess));

    EXPECT_EQ(uids("CloseSent").size(), 1u);
    JTMailCore2Database* store = engine_->databaseForTesting(kBobAddress);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->keptMessages().empty());
    EXPECT_TRUE(fs::exists(cache)) << "the new engine's cache stays";
}

// Folders -----------------------------------------------------------------------------------

TEST_F(DovecotEngineTest, SpecialUseFoldersAreChosenOverNamedOnes)
{
    for (const char* folder :
        { "Drafts", "Archive/Drafts", "Brouillons", "Sent Messages", "Envoyes", "Corbeille" })
        freshFolder("carol", folder);
    ASSERT_TRUE(signIn("carol"));
    const std::string carol = DovecotServer::address("carol");
    engine_->loadAllFolder(carol);
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess));
    auto folders = engine_->getFolderArray(carol);
    ASSERT_TRUE(folders);
    using mailfolders::Role;
    EXPECT_EQ(mailfolders::specialFolderPath(*folders, Role::Drafts), "Brouillons");
    EXPECT_EQ(mailfolders::specialFolderPath(*folders, Role::Sent), "Envoyes");
    EXPECT_EQ(mailfolders::specialFolderPath(*folders, Role::Trash), "Corbeille");
    // The flags are cached with the list, so the choice holds before the server answers.
    ASSERT_TRUE(signIn("carol"));
    posted_.clear();
    engine_->loadAllFolder(carol);
    ASSERT_FALSE(posted_.empty());
    auto cached = unboxedList<mail::ImapFolder>(posted_[0].userInfo[mailntf::kUserInfoKey]);
    EXPECT_EQ(mailfolders::specialFolderPath(cached, Role::Drafts), "Brouillons");
    for (const char* folder :
        { "Drafts", "Archive/Drafts", "Brouillons", "Sent Messages", "Envoyes", "Corbeille" })
        (void)dovecot_->deleteFolder("carol", folder);
}

}  // namespace
}  // namespace mailtest
