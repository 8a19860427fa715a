// The engine's folder, header, body, flag and deletion rules, over scripted clients.
#include "tests/app/UI/Mail_Nav/engine/MailEngineTestSupport.h"

#include "platform/foundation/FileManager.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace mailtest {
namespace {

namespace fs = std::filesystem;
using mailcache::BodyKind;

class JTMailCore2ManagerOperationsTest : public MailEngineTest {
protected:
    void SetUp() override
    {
        MailEngineTest::SetUp();
        login(kAlice);
        store_ = engine_->databaseForTesting(kAlice);
        ASSERT_TRUE(store_);
    }
    // A part the folders' tests download: the second of message 9.
    static mail::Part reportPart()
    {
        mail::Part part;
        part.partID = "2";
        part.filename = "report.pdf";
        part.encoding = mail::Encoding::Base64;
        return part;
    }
    // A download of message 9's part answered as of a message that is gone: told so, the row's
    // download (the notifying one) told once that the mail is gone, nothing found, nothing
    // filed under any of `validities`.
    void expectGoneAndNothingFiled(const std::optional<foundation::Error>& error,
        const std::optional<std::string>& path, const std::string& folder, const mail::Part& part,
        std::initializer_list<std::uint32_t> validities)
    {
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->is(mail::kErrorDomain, static_cast<int>(mail::ErrorCode::NoSuchMessage)))
            << error->message;
        ASSERT_EQ(names(), std::vector<std::string> { mailntf::kAttachmentFail });
        EXPECT_EQ(posted_[0].userInfo[mailntf::kUserInfoKey].string(), "9_2");
        EXPECT_EQ(posted_[0].userInfo[mailntf::kFolderKey].string(), folder);
        EXPECT_TRUE(posted_[0].userInfo[mailntf::kGoneKey].boolValue());
        EXPECT_FALSE(path) << *path;
        for (const std::uint32_t validity : validities)
            EXPECT_FALSE(store_->attachment(folder, validity, 9, part.partID, part.filename))
                << validity;
    }
    JTMailCore2Database* store_ = nullptr;
};

TEST_F(JTMailCore2ManagerOperationsTest, FoldersLocalAtOnceThenServersSelectable)
{
    server_->namespacePrefix = "INBOX.";
    server_->folders = { { "INBOX", '.', mail::FolderFlagInbox, "" },
        { "INBOX.&XfJT0ZAB-", '.', 0, "" }, { "INBOX.parent", '.', mail::FolderFlagNoSelect, "" },
        { "INBOX.parent.child", '.', 0, "" } };
    engine_->loadAllFolder(kAlice);
    ASSERT_EQ(names(), std::vector<std::string> { mailntf::kLoadLocalFolderSuccess });
    EXPECT_TRUE(unboxedList<mail::ImapFolder>(posted_[0].userInfo[mailntf::kUserInfoKey]).empty());
    settle();
    ASSERT_EQ(names().size(), 2u);
    EXPECT_EQ(names()[1], mailntf::kLoadAllFolderSuccess);
    auto folders = unboxedList<mail::ImapFolder>(posted_[1].userInfo[mailntf::kUserInfoKey]);
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0].pathWithDefaultNamespace, "INBOX");
    EXPECT_EQ(folders[1].pathWithDefaultNamespace, "&XfJT0ZAB-");
    EXPECT_EQ(folders[2].pathWithDefaultNamespace, "parent.child");
    EXPECT_EQ(store_->localFolders(), folders);
    EXPECT_EQ(engine_->getFolderArray(kAlice).value(), folders);

    // The next time the cached list comes at once; a failure keeps it.
    posted_.clear();
    server_->failing["folders"] = 1;
    engine_->loadAllFolder(kAlice);
    ASSERT_EQ(posted_.size(), 1u);
    EXPECT_EQ(unboxedList<mail::ImapFolder>(posted_[0].userInfo[mailntf::kUserInfoKey]), folders);
    settle();
    EXPECT_EQ(names(),
        (std::vector<std::string> {
            mailntf::kLoadLocalFolderSuccess, mailntf::kLoadAllFolderFail }));
    EXPECT_EQ(engine_->getFolderArray(kAlice).value(), folders);
}

TEST_F(JTMailCore2ManagerOperationsTest, PageRanges)
{
    struct Case {
        std::int64_t start;
        std::uint64_t count;
        std::uint64_t location;
        std::uint64_t length;
    };
    const std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
    for (const Case& c : std::vector<Case> {
             { 0, 10, 1, 10 }, { 25, 10, 26, 10 }, { -3, 10, 1, 10 }, { 0, 0, 1, all } }) {
        SCOPED_TRACE(c.start);
        server_->calls.clear();
        engine_->loadMessage(kAlice, "INBOX", c.start, c.count);
        settle();
        EXPECT_EQ(server_->calls,
            std::vector<std::string> { "fetch INBOX 1045 " + std::to_string(c.location) + " "
                + std::to_string(c.length) });
    }
}

TEST_F(JTMailCore2ManagerOperationsTest, HeadersAreCachedThenAnnounced)
{
    server_->messages = { testMessage(1), testMessage(2), testMessage(3) };
    engine_->syncMessage(kAlice, "INBOX", 0, 3);
    EXPECT_TRUE(posted_.empty());
    settle();
    ASSERT_EQ(names(), std::vector<std::string> { mailntf::kSyncMessageSuccess });
    EXPECT_EQ(posted_[0].userInfo[mailntf::kFolderKey].string(), "INBOX");
    EXPECT_EQ(
        unboxedList<mail::ImapMessage>(posted_[0].userInfo[mailntf::kUserInfoKey]).size(), 3u);
    EXPECT_EQ(engine_->getLocalMessageMaxUID(kAlice, "INBOX"), 3u);
    EXPECT_EQ(engine_->loadLocalMessage(kAlice, "INBOX", 4, 2).size(), 2u);

    server_->failing["fetch INBOX 1045 1 3"] = 1;
    posted_.clear();
    engine_->loadMessage(kAlice, "INBOX", 0, 3);
    settle();
    ASSERT_EQ(names(), std::vector<std::string> { mailntf::kFetchMessageFail });
    EXPECT_EQ(posted_[0].userInfo[mailntf::kFolderKey].string(), "INBOX");
    EXPECT_EQ(engine_->getLocalMessageMaxUID(kAlice, "INBOX"), 3u);
}

TEST_F(JTMailCore2ManagerOperationsTest, MessagesFlaggedDeletedAreNeitherCachedNorListed)
{
    store_->insertMessages("INBOX", { testMessage(1), testMessage(2), testMessage(3) });
    server_->messages = { testMessage(1), testMessage(2), testMessage(3) };
    server_->messages[1].flags = mail::MessageFlagDeleted | mail::MessageFlagSeen;
    engine_->syncMessage(kAlice, "INBOX", 0, 3);
    settle();
    ASSERT_EQ(names(), std::vector<std::string> { mailntf::kSyncMessageSuccess });
    std::vector<std::uint32_t> listed;
    for (const auto& m : unboxedList<mail::ImapMessage>(posted_[0].userInfo[mailntf::kUserInfoKey]))
        listed.push_back(m.uid);
    EXPECT_EQ(listed, (std::vector<std::uint32_t> { 1, 3 }));
    EXPECT_FALSE(store_->localMessage("INBOX", 2));
    EXPECT_TRUE(store_->localMessage("INBOX", 3));
}

TEST_F(JTMailCore2ManagerOperationsTest, NewUidValidityResetsTheFolder)
{
    store_->insertMessages("INBOX", { testMessage(1, 7) });
    store_->insertBody(BodyKind::Html, "INBOX", 1, "old");
    ASSERT_FALSE(store_->updateUidValidity("INBOX", 7));
    server_->info.uidValidity = 8;
    server_->info.messageCount = 4;
    engine_->loadFolderInfo(kAlice, "INBOX");
    settle();
    ASSERT_EQ(names(), std::vector<std::string> { mailntf::kLoadFolderInfoSuccess });
    EXPECT_TRUE(posted_[0].userInfo[mailntf::kCacheResetKey].boolValue());
    auto info = posted_[0].userInfo[mailntf::kUserInfoKey].objectAs<JTMailFolderInfoBox>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value.messageCount, 4);
    EXPECT_EQ(store_->localMaxUid("INBOX"), 0u);
    EXPECT_FALSE(store_->body(BodyKind::Html, "INBOX", 1));

    // An old message is refused before anything reaches the server.
    server_->calls.clear();
    posted_.clear();
    auto stale = std::make_shared<mail::ImapMessage>(testMessage(1, 7));
    engine_->storeMessageFlags(kAlice, "INBOX", stale, 0, mail::MessageFlagSeen);
    engine_->deleteMessage(kAlice, "INBOX", *stale, 8, std::string("Trash"));
    settle();
    EXPECT_TRUE(server_->calls.empty());
    EXPECT_EQ(stale->flags, 0);
    EXPECT_EQ(names(),
        (std::vector<std::string> { mailntf::kStoreFlagsFail, mailntf::kDeleteMessageFail }));
}

// A SELECT that names no UIDVALIDITY (0) says nothing about the folder's UIDs: the cache keeps
// its headers, bodies and the changes the server has not answered, under the validity it knew.
TEST_F(JTMailCore2ManagerOperationsTest, AFolderInfoWithoutUidValidityDropsNothing)
{
    store_->insertMessages("INBOX", { testMessage(1, 7) });
    store_->insertBody(BodyKind::Html, "INBOX", 1, "kept body");
    ASSERT_FALSE(store_->updateUidValidity("INBOX", 7));
    // Its STORE loses the link each time: the change waits in the cache.
    server_->failing["store INBOX 1 0 1"] = static_cast<int>(mail::ErrorCode::Connection);
    auto message = std::make_shared<mail::ImapMessage>(testMessage(1, 7));
    engine_->storeMessageFlags(kAlice, "INBOX", message, 0, mail::MessageFlagSeen);
    settle();
    ASSERT_EQ(store_->flagChanges().size(), 1u);

    server_->info.uidValidity = 0;
    posted_.clear();
    engine_->loadFolderInfo(kAlice, "INBOX");
    settle();
    ASSERT_EQ(names(), std::vector<std::string> { mailntf::kLoadFolderInfoSuccess });
    EXPECT_FALSE(posted_[0].userInfo[mailntf::kCacheResetKey].boolValue());
    EXPECT_EQ(store_->uidValidity("INBOX"), std::optional<std::uint32_t>(7));
    EXPECT_EQ(store_->localMaxUid("INBOX"), 1u);
    EXPECT_EQ(store_->body(BodyKind::Html, "INBOX", 1), std::optional<std::string>("kept body"));
    const auto kept = store_->flagChanges();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].uidValidity, 7u);
    EXPECT_EQ(store_->localFlags("INBOX", 1), mail::MessageFlagSeen);

    // The server names its validity again, the one the change was made under: it goes.
    server_->failing.clear();
    server_->info.uidValidity = 7;
    server_->calls.clear();
    engine_->loadFolderInfo(kAlice, "INBOX");
    settle();
    EXPECT_EQ(server_->count("store INBOX 1 0 1"), 1u);
    EXPECT_TRUE(store_->flagChanges().empty());
    EXPECT_EQ(store_->localMaxUid("INBOX"), 1u);
}

TEST_F(JTMailCore2ManagerOperationsTest, OneFetchAtATimeAndEveryRequestAnsweredOnce)
{
    const auto message = testMessage(5);
    server_->data["plain INBOX 5"] = "plain five";
    server_->data["uid INBOX 5 urgent"] = "raw five";
    server_->hold = true;
    std::vector<std::string> answers;
    auto text = [&](std::string tag) {
        return [&answers, tag](std::optional<std::string> t) {
            answers.push_back(tag + ":" + t.value_or("none"));
        };
    };
    engine_->loadPlainTextBody(kAlice, message, "INBOX", text("plain1"));
    engine_->loadMessageParser(
        kAlice, message, "INBOX", [&](const std::optional<mail::MessageParser>& p) {
            answers.push_back("parser:"
                + (p ? p->header().subject + "|" + p->header().messageID : std::string("none")));
        });
    engine_->loadPlainTextBody(kAlice, message, "INBOX", text("plain2"));
    settle();
    EXPECT_EQ(server_->calls, std::vector<std::string> { "plain INBOX 5" });
    EXPECT_TRUE(answers.empty());
    server_->releaseHeld();
    settle();
    EXPECT_EQ(answers, (std::vector<std::string> { "plain1:plain five", "plain2:plain five" }));
    EXPECT_EQ(server_->calls, (std::vector<std::string> { "plain INBOX 5", "uid INBOX 5 urgent" }));
    server_->releaseHeld();
    settle();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2], "parser:raw five|m5@orbalt.test");
    EXPECT_EQ(engine_->bodyFetchCountForTesting(), 0u);

    // Cached now: answered from the cache, queued, no server call.
    server_->hold = false;
    server_->calls.clear();
    answers.clear();
    engine_->loadPlainTextBody(kAlice, message, "INBOX", text("cached"));
    engine_->loadMessageParser(
        kAlice, message, "INBOX", [&](const std::optional<mail::MessageParser>& p) {
            answers.push_back("parser:" + (p ? p->header().messageID : std::string("none")));
        });
    EXPECT_TRUE(answers.empty());
    settle();
    EXPECT_EQ(answers, (std::vector<std::string> { "cached:plain five", "parser:m5@orbalt.test" }));
    EXPECT_TRUE(server_->calls.empty());
}

TEST_F(JTMailCore2ManagerOperationsTest, FailedBodyFetchAnswersNothingAndTriesAgainNextTime)
{
    const auto message = testMessage(6);
    server_->failing["html INBOX 6"] = 1;
    int none = 0;
    engine_->loadHtmlBody(
        kAlice, message, "INBOX", [&](std::optional<std::string> t) { none += t ? 0 : 1; });
    settle();
    EXPECT_EQ(none, 1);
    EXPECT_EQ(engine_->bodyFetchCountForTesting(), 0u);
    server_->failing.clear();
    server_->data["html INBOX 6"] = "<p>six</p>";
    std::optional<std::string> body;
    engine_->loadHtmlBody(
        kAlice, message, "INBOX", [&](std::optional<std::string> t) { body = t; });
    settle();
    EXPECT_EQ(body.value_or(""), "<p>six</p>");
    EXPECT_EQ(server_->count("html INBOX 6"), 2u);
}

// A body that could not be had is answered with why: the server not reached (worth waiting
// for), or its answer (the message gone, or no readable body), which waiting will not change.
TEST_F(JTMailCore2ManagerOperationsTest, AFailedBodyTellsWhy)
{
    using Failure = JTMailCore2Manager::BodyFailure;
    enum class Setup { Failing, Offline, FolderRebuilt, ClosesMeanwhile, Unparsable };
    struct Case {
        const char* name;
        Setup setup;
        int code;  // of the failed fetch (Setup::Failing)
        std::optional<Failure> failure;
        bool fetched;  // the server was asked
    };
    const int noSuchMessage = static_cast<int>(mail::ErrorCode::NoSuchMessage);
    const std::vector<Case> cases = {
        { "the link broke", Setup::Failing, 1, Failure::Unreachable, true },
        { "the server has no such message", Setup::Failing, noSuchMessage, Failure::NotOnServer,
            true },
        { "the server refused the fetch", Setup::Failing, 19, Failure::Refused, true },
        { "the message does not read", Setup::Unparsable, 0, Failure::Refused, true },
        { "no connection and no check", Setup::Offline, 0, Failure::Unreachable, false },
        { "the folder was rebuilt since it was listed", Setup::FolderRebuilt, 0,
            Failure::NotOnServer, false },
        { "the account closes while the fetch runs", Setup::ClosesMeanwhile, 0,
            Failure::Unreachable, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->failing.clear();
        server_->data.clear();
        server_->hold = false;
        if (c.setup == Setup::Offline) {
            // The next start: the cache open, no check made.
            JTMailCore2Manager::releaseShareInstance();
            engine_ = JTMailCore2Manager::shareDefaultInstance();
            ASSERT_TRUE(engine_->openCache(kAlice));
        } else {
            if (!engine_->hasSession(kAlice))
                login(kAlice);
            // The folder as the server has it now: the message's UIDVALIDITY (7), or a new one.
            server_->info.uidValidity = c.setup == Setup::FolderRebuilt ? 8 : 7;
            engine_->loadFolderInfo(kAlice, "INBOX");
            settle();
        }
        server_->calls.clear();
        const std::vector<std::string> calls = { "html INBOX 6", "uid INBOX 6 urgent" };
        for (const auto& call : calls) {
            if (c.setup == Setup::Failing)
                server_->failing[call] = c.code;
            server_->data[call] = c.setup == Setup::Unparsable ? "unparsable" : "<p>six</p>";
        }
        // The rendering of a message of many parts comes from its whole data, parsed here.
        auto message = testMessage(6);
        if (c.setup == Setup::Unparsable) {
            message.mainPart.kind = mail::PartKind::Multipart;
            message.mainPart.mimeType = "multipart/mixed";
            for (int i = 1; i <= 9; ++i) {
                mail::Part text;
                text.partID = text.uniqueID = std::to_string(i);
                text.mimeType = "text/plain";
                message.mainPart.children.push_back(text);
            }
        }
        server_->hold = c.setup == Setup::ClosesMeanwhile;
        std::vector<std::optional<Failure>> failures;
        int bodies = 0;
        engine_->loadHtmlBody(kAlice, message, "INBOX",
            [&](std::optional<std::string> html, std::optional<Failure> failure) {
                bodies += html ? 1 : 0;
                failures.push_back(failure);
            });
        engine_->loadMessageParser(kAlice, message, "INBOX",
            [&](const std::optional<mail::MessageParser>& parser, std::optional<Failure> failure) {
                bodies += parser ? 1 : 0;
                failures.push_back(failure);
            });
        settle();
        if (c.setup == Setup::ClosesMeanwhile) {
            EXPECT_TRUE(failures.empty());
            engine_->deleteUserAccount(kAlice);
            settle();
            server_->hold = false;
            server_->releaseHeld();
            settle();
        }
        EXPECT_EQ(bodies, 0);
        EXPECT_EQ(failures, (std::vector<std::optional<Failure>> { c.failure, c.failure }));
        EXPECT_EQ(!server_->calls.empty(), c.fetched) << testing::PrintToString(server_->calls);
        EXPECT_EQ(engine_->bodyFetchCountForTesting(), 0u);
        if (c.setup == Setup::ClosesMeanwhile || c.setup == Setup::Offline) {
            // The account back, as the next case expects it.
            JTMailCore2Manager::releaseShareInstance();
            engine_ = JTMailCore2Manager::shareDefaultInstance();
        }
    }

    // A body that came is answered without a failure.
    server_->failing.clear();
    server_->hold = false;
    server_->info.uidValidity = 7;
    login(kAlice);
    engine_->loadFolderInfo(kAlice, "INBOX");
    settle();
    server_->data["html INBOX 7"] = "<p>seven</p>";
    std::vector<std::optional<Failure>> failures;
    std::optional<std::string> body;
    engine_->loadHtmlBody(kAlice, testMessage(7), "INBOX",
        [&](std::optional<std::string> html, std::optional<Failure> failure) {
            body = html;
            failures.push_back(failure);
        });
    settle();
    EXPECT_EQ(body.value_or(""), "<p>seven</p>");
    EXPECT_EQ(failures, (std::vector<std::optional<Failure>> { std::nullopt }));
}

TEST_F(JTMailCore2ManagerOperationsTest, AttachmentWithProgressAndFile)
{
    mail::Part part;
    part.partID = "2";
    part.filename = "../../report.pdf";
    part.encoding = mail::Encoding::Base64;
    ASSERT_FALSE(store_->updateUidValidity("INBOX", 7));
    server_->data["part INBOX 9 2"] = "PDF bytes";
    server_->progressSteps = { { 0, 0 }, { 50, 100 }, { 100, 100 } };
    engine_->loadAttachment(kAlice, "INBOX", 9, part);
    settle();
    ASSERT_EQ(names(),
        (std::vector<std::string> { mailntf::kAttachmentProgressSuccess,
            mailntf::kAttachmentProgressSuccess, mailntf::kAttachmentSuccess }));
    EXPECT_FLOAT_EQ(posted_[0].userInfo[mailntf::kProgressKey].floatValue(), 0.5f);
    EXPECT_FLOAT_EQ(posted_[1].userInfo[mailntf::kProgressKey].floatValue(), 1.0f);
    EXPECT_EQ(posted_[2].userInfo[mailntf::kUserInfoKey].string(), "9_2");
    auto path = engine_->getAttachment(kAlice, "INBOX", 9, part);
    ASSERT_TRUE(path);
    EXPECT_EQ(foundation::FileManager::defaultManager().readText(*path).value(), "PDF bytes");
    EXPECT_EQ(
        fs::path(*path).parent_path().parent_path(), fs::path(store_->directory()) / "attachment");

    // With a callback: the error arrives and no file is written.
    server_->failing["part INBOX 10 2"] = 1;
    std::optional<foundation::Error> error;
    int calls = 0;
    engine_->loadAttachment(kAlice, "INBOX", 10, part, [&](std::optional<foundation::Error> e) {
        error = e;
        ++calls;
    });
    settle();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 1);
    EXPECT_FALSE(engine_->getAttachment(kAlice, "INBOX", 10, part));

    // The row's download that failed is told so, as a failure worth asking again for.
    server_->failing["part INBOX 10 2"] = static_cast<int>(mail::ErrorCode::Connection);
    server_->progressSteps.clear();
    posted_.clear();
    engine_->loadAttachment(kAlice, "INBOX", 10, part);
    settle();
    ASSERT_EQ(names(), std::vector<std::string> { mailntf::kAttachmentFail });
    EXPECT_EQ(posted_[0].userInfo[mailntf::kUserInfoKey].string(), "10_2");
    EXPECT_EQ(posted_[0].userInfo[mailntf::kFolderKey].string(), "INBOX");
    EXPECT_FALSE(posted_[0].userInfo[mailntf::kGoneKey].boolValue());
    EXPECT_FALSE(engine_->getAttachment(kAlice, "INBOX", 10, part));
}

// A part is downloaded under its message's UIDVALIDITY: as the caller listed the message, else
// as the cache has it (the folder's, else the message's own). The server's folder rebuilt
// meanwhile (8 now), the UID names another mail: nothing is fetched, the download fails as the
// message being gone, and the cache holds no file for the message. A message listed under
// another validity than the folder's known one is not asked for at all; nor is one the cache
// knows nothing of, with no validity from the caller.
TEST_F(JTMailCore2ManagerOperationsTest, AnAttachmentIsFetchedOnlyUnderItsMessagesValidity)
{
    const mail::Part part = reportPart();
    struct Case {
        const char* name;
        std::optional<std::uint32_t> folderValidity;
        std::optional<std::uint32_t> messageValidity;  // the message cached, listed under it
        std::optional<std::uint32_t> listed;  // the caller's message, listed under it
        bool asked;  // the server was asked; it answers only under its own (8)
        bool stored;
    };
    const Case cases[] = {
        { "the folder's, rebuilt since", 7, std::nullopt, std::nullopt, true, false },
        { "the message's own, rebuilt since", std::nullopt, 7, std::nullopt, true, false },
        { "the folder's, today's", 8, std::nullopt, std::nullopt, true, true },
        { "the message's own, today's", std::nullopt, 8, std::nullopt, true, true },
        { "neither known", std::nullopt, std::nullopt, std::nullopt, false, false },
        { "listed, rebuilt since", 7, std::nullopt, 7, true, false },
        { "listed, rebuilt since, uncached", std::nullopt, std::nullopt, 7, true, false },
        { "listed, the rebuild known", 8, std::nullopt, 7, false, false },
        { "listed, today's, uncached", std::nullopt, std::nullopt, 8, true, true },
    };
    server_->info.uidValidity = 8;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = "Box" + std::to_string(++n);
        if (c.folderValidity)
            ASSERT_FALSE(store_->updateUidValidity(folder, *c.folderValidity));
        if (c.messageValidity)
            store_->insertMessages(folder, { testMessage(9, *c.messageValidity) });
        const std::string call = "part " + folder + " 9 2";
        server_->data[call] = "another mail's bytes";
        server_->calls.clear();
        server_->refusedFetches.clear();
        posted_.clear();

        std::optional<foundation::Error> error;
        int calls = 0;
        auto answer = [&](std::optional<foundation::Error> e) {
            error = e;
            ++calls;
        };
        if (c.listed) {
            const mail::ImapMessage message = testMessage(9, *c.listed);
            engine_->loadAttachment(kAlice, folder, message, part, answer);
            engine_->loadAttachment(kAlice, folder, message, part);
        } else {
            engine_->loadAttachment(kAlice, folder, 9, part, answer);
            engine_->loadAttachment(kAlice, folder, 9, part);
        }
        settle();
        EXPECT_EQ(calls, 1);
        const std::vector<std::string> refused = c.asked && !c.stored
            ? std::vector<std::string> { call, call }
            : std::vector<std::string> {};
        EXPECT_EQ(server_->refusedFetches, refused);
        const std::vector<std::string> fetched
            = c.stored ? std::vector<std::string> { call, call } : std::vector<std::string> {};
        EXPECT_EQ(server_->calls, fetched);
        auto path = engine_->getAttachment(kAlice, folder, 9, part);
        if (c.stored) {
            EXPECT_FALSE(error) << error->message;
            EXPECT_EQ(names(), std::vector<std::string> { mailntf::kAttachmentSuccess });
            ASSERT_TRUE(path);
            EXPECT_EQ(foundation::FileManager::defaultManager().readText(*path).value(),
                "another mail's bytes");
            continue;
        }
        // No file under any validity: the old one's nor the folder's of today.
        expectGoneAndNothingFiled(error, path, folder, part, { 0u, 7u, 8u });
    }
}

// The cache may learn the folder's UIDVALIDITY only while a part of a message listed under it
// is downloading, or after: the part is filed under the validity it was fetched under, and found
// there once the cache knows the folder's. Learned as another (the folder rebuilt meanwhile), the
// bytes are of a message that is gone: nothing is filed and the download fails so.
TEST_F(JTMailCore2ManagerOperationsTest, APartIsFoundWhenTheFoldersValidityIsLearnedLater)
{
    const mail::Part part = reportPart();
    struct Case {
        const char* name;
        std::optional<std::uint32_t> messageValidity;  // the message cached under it
        std::optional<std::uint32_t> learnedMeanwhile;
        std::optional<std::uint32_t> learnedAfter;
        bool shown;
    };
    const Case cases[] = {
        { "learned meanwhile", std::nullopt, 8, std::nullopt, true },
        { "learned after", std::nullopt, std::nullopt, 8, true },
        { "learned after, the message cached", 8, std::nullopt, 8, true },
        { "the cached message's of before", 7, std::nullopt, std::nullopt, true },
        { "rebuilt meanwhile", std::nullopt, 9, std::nullopt, false },
    };
    server_->info.uidValidity = 8;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = "Late" + std::to_string(++n);
        if (c.messageValidity)
            store_->insertMessages(folder, { testMessage(9, *c.messageValidity) });
        server_->data["part " + folder + " 9 2"] = "listed mail's bytes";
        posted_.clear();
        server_->hold = true;
        std::optional<foundation::Error> error;
        int calls = 0;
        const mail::ImapMessage listed = testMessage(9, 8);
        engine_->loadAttachment(
            kAlice, folder, listed, part, [&](std::optional<foundation::Error> e) {
                error = e;
                ++calls;
            });
        engine_->loadAttachment(kAlice, folder, listed, part);
        settle();
        if (c.learnedMeanwhile)
            (void)store_->updateUidValidity(folder, *c.learnedMeanwhile);
        server_->hold = false;
        server_->releaseHeld();
        settle();
        if (c.learnedAfter)
            (void)store_->updateUidValidity(folder, *c.learnedAfter);
        EXPECT_EQ(calls, 1);
        auto path = engine_->getAttachment(kAlice, folder, 9, part);
        if (c.shown) {
            EXPECT_FALSE(error) << error->message;
            EXPECT_EQ(names(), std::vector<std::string> { mailntf::kAttachmentSuccess });
            EXPECT_TRUE(path);
            if (path)
                EXPECT_EQ(foundation::FileManager::defaultManager().readText(*path).value(),
                    "listed mail's bytes");
            // Under no other validity: not the cached message's of before, nor none.
            for (std::uint32_t validity : { 0u, 7u, 9u })
                EXPECT_FALSE(store_->attachment(folder, validity, 9, part.partID, part.filename))
                    << validity;
            continue;
        }
        expectGoneAndNothingFiled(error, path, folder, part, { 0u, 8u, 9u });
    }
}

TEST_F(JTMailCore2ManagerOperationsTest, FlagsAreOptimisticAndRestoredOnRefusal)
{
    auto message = std::make_shared<mail::ImapMessage>(testMessage(3));
    message->flags = mail::MessageFlagAnswered;
    store_->insertMessages("INBOX", { *message });

    engine_->storeMessageFlags(kAlice, "INBOX", message, 0, mail::MessageFlagSeen);
    EXPECT_EQ(message->flags, mail::MessageFlagAnswered | mail::MessageFlagSeen);
    EXPECT_EQ(store_->localMessage("INBOX", 3)->flags, message->flags);
    settle();
    ASSERT_EQ(names(), std::vector<std::string> { mailntf::kStoreFlagsSuccess });
    EXPECT_EQ(posted_[0].userInfo[mailntf::kUserInfoKey].unsignedLongLongValue(), 3u);
    EXPECT_EQ(posted_[0].userInfo[mailntf::kMailFlagsKey].longLongValue(), 1);
    EXPECT_EQ(server_->calls, std::vector<std::string> { "store INBOX 3 0 1" });

    posted_.clear();
    server_->failing["store INBOX 3 0 4"] = static_cast<int>(mail::ErrorCode::Store);
    engine_->storeMessageFlags(kAlice, "INBOX", message, 0, mail::MessageFlagFlagged);
    EXPECT_EQ(message->flags & mail::MessageFlagFlagged, mail::MessageFlagFlagged);
    settle();
    EXPECT_EQ(names(),
        (std::vector<std::string> { mailntf::kStoreFlagsSuccess, mailntf::kStoreFlagsFail }));
    EXPECT_EQ(message->flags, mail::MessageFlagAnswered | mail::MessageFlagSeen);
    EXPECT_EQ(store_->localMessage("INBOX", 3)->flags, message->flags);
    EXPECT_EQ(posted_[1].object.string(), kAlice);
    EXPECT_EQ(posted_[1].userInfo[mailntf::kMailFlagsKey].longLongValue(), 4);
    EXPECT_EQ(posted_[1].userInfo[mailntf::kFolderKey].string(), "INBOX");

    // Kind 2 sets the cached flags; 8 and 16 change nothing anywhere.
    engine_->storeMessageFlags(kAlice, "INBOX", message, 2, mail::MessageFlagFlagged);
    settle();
    EXPECT_EQ(store_->localMessage("INBOX", 3)->flags, mail::MessageFlagFlagged);
    server_->calls.clear();
    posted_.clear();
    for (int flags : { 8, 16 })
        engine_->storeMessageFlags(kAlice, "INBOX", message, 0, flags);
    settle();
    EXPECT_TRUE(server_->calls.empty());
    EXPECT_TRUE(posted_.empty());
    EXPECT_EQ(message->flags, mail::MessageFlagFlagged);
}

// A flag change the server did not take for want of a connection is the user's all the same:
// made while the account had only its cache open, or whose STORE lost the connection, it stays
// on the message and in the cache, waits there (across runs too) and is sent at the account's
// next connection; only a refusal then takes it back.
TEST_F(JTMailCore2ManagerOperationsTest, AFlagChangeWithoutAConnectionIsSentAtTheNext)
{
    struct Case {
        const char* name;
        bool madeOffline;  // else the STORE loses the connection
        bool nextRun;  // the app ends and starts again before the account returns
        int answerAtReturn;  // 0: taken, else the error code
        int flagsAfter;
        bool failurePosted;
    };
    const Case cases[] = {
        { "made offline", true, false, 0, mail::MessageFlagSeen, false },
        { "made offline, the next run", true, true, 0, mail::MessageFlagSeen, false },
        { "the store lost its connection", false, false, 0, mail::MessageFlagSeen, false },
        { "lost, then refused at the return", false, false,
            static_cast<int>(mail::ErrorCode::Store), 0, true },
        { "lost again at the return", false, false, static_cast<int>(mail::ErrorCode::Connection),
            mail::MessageFlagSeen, false },
        // The STORE's new connection could not log in or verify the server: it never went.
        { "the login refused at the return", true, false,
            static_cast<int>(mail::ErrorCode::Authentication), mail::MessageFlagSeen, false },
        { "the certificate refused at the return", false, false,
            static_cast<int>(mail::ErrorCode::Certificate), mail::MessageFlagSeen, false },
        { "no TLS at the return", false, false, static_cast<int>(mail::ErrorCode::TlsNotAvailable),
            mail::MessageFlagSeen, false },
    };
    std::uint32_t uid = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++uid;
        const std::string store = "store INBOX " + std::to_string(uid) + " 0 1";
        store_->insertMessages("INBOX", { testMessage(uid) });
        if (c.madeOffline) {
            // Opened ahead of its check, which does not answer.
            JTMailCore2Manager::releaseShareInstance();
            settle();
            engine_ = JTMailCore2Manager::shareDefaultInstance();
            ASSERT_TRUE(engine_->openCache(kAlice));
            ASSERT_FALSE(engine_->hasSession(kAlice));
        } else {
            server_->failing[store] = static_cast<int>(mail::ErrorCode::Connection);
        }
        store_ = engine_->databaseForTesting(kAlice);
        posted_.clear();
        server_->calls.clear();
        auto message = std::make_shared<mail::ImapMessage>(testMessage(uid));
        engine_->storeMessageFlags(kAlice, "INBOX", message, 0, mail::MessageFlagSeen);
        settle();
        // Read where the user sees it, whatever the server did.
        EXPECT_EQ(message->flags, mail::MessageFlagSeen);
        EXPECT_EQ(engine_->messageFlags(kAlice, "INBOX", *message), mail::MessageFlagSeen);
        EXPECT_EQ(names(), std::vector<std::string> { mailntf::kStoreFlagsSuccess });
        EXPECT_EQ(server_->count(store), c.madeOffline ? 0u : 1u);
        EXPECT_EQ(store_->flagChanges().size(), 1u);

        if (c.nextRun) {
            JTMailCore2Manager::releaseShareInstance();
            settle();
            engine_ = JTMailCore2Manager::shareDefaultInstance();
        }
        server_->failing.erase(store);
        if (c.answerAtReturn != 0)
            server_->failing[store] = c.answerAtReturn;
        posted_.clear();
        server_->calls.clear();
        ASSERT_TRUE(engine_->creatSession(kAlice));
        settle();
        store_ = engine_->databaseForTesting(kAlice);
        ASSERT_TRUE(store_);
        EXPECT_EQ(server_->count(store), 1u);
        EXPECT_EQ(store_->localFlags("INBOX", uid), c.flagsAfter);
        const std::vector<std::string> posted = names();
        EXPECT_EQ(std::count(posted.begin(), posted.end(), mailntf::kStoreFlagsFail),
            c.failurePosted ? 1 : 0);
        const bool keptStill
            = c.answerAtReturn != 0 && c.answerAtReturn != static_cast<int>(mail::ErrorCode::Store);
        EXPECT_EQ(store_->flagChanges().size(), keptStill ? 1u : 0u);
        // A second connection sends nothing more, unless it is still kept.
        server_->failing.erase(store);
        server_->calls.clear();
        ASSERT_TRUE(engine_->creatSession(kAlice));
        settle();
        EXPECT_EQ(server_->count(store), keptStill ? 1u : 0u);
        EXPECT_TRUE(store_->flagChanges().empty());
    }
}

// A change is in the cache from the moment it is made until the server answered it: a STORE
// still on its way when the app ends is not lost with it.
TEST_F(JTMailCore2ManagerOperationsTest, AFlagChangeIsKeptUntilTheServerAnswers)
{
    for (bool taken : { true, false }) {
        SCOPED_TRACE(taken ? "taken" : "refused");
        store_->insertMessages("INBOX", { testMessage(5) });
        auto message = std::make_shared<mail::ImapMessage>(testMessage(5));
        if (!taken)
            server_->failing["store INBOX 5 0 1"] = static_cast<int>(mail::ErrorCode::Store);
        server_->hold = true;
        engine_->storeMessageFlags(kAlice, "INBOX", message, 0, mail::MessageFlagSeen);
        settle();
        ASSERT_EQ(server_->held.size(), 1u);
        const auto kept = store_->flagChanges();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].folder, "INBOX");
        EXPECT_EQ(kept[0].uid, 5u);
        EXPECT_EQ(kept[0].uidValidity, 7u);
        EXPECT_EQ(kept[0].kind, mail::StoreFlagsKind::Add);
        EXPECT_EQ(kept[0].flags, mail::MessageFlagSeen);

        server_->hold = false;
        server_->releaseHeld();
        settle();
        EXPECT_TRUE(store_->flagChanges().empty());
        EXPECT_EQ(store_->localFlags("INBOX", 5), taken ? mail::MessageFlagSeen : 0);
        server_->failing.clear();
        store_->deleteMessages("INBOX", { 5 });
    }
}

// Changes of one mail kept while the account had no connection: a newer one takes the bits it
// changes from the older, so what is sent at the next connection ends as the user left it, and
// changes of other bits all reach the server.
TEST_F(JTMailCore2ManagerOperationsTest, KeptChangesOfOneMailEndAsTheLastLeftIt)
{
    struct Change {
        int kind;
        int flags;
    };
    struct Case {
        const char* name;
        int flagsBefore;
        std::vector<Change> changes;
        std::vector<std::string> sent;
        int flagsAfter;
    };
    constexpr int seen = mail::MessageFlagSeen;
    constexpr int flagged = mail::MessageFlagFlagged;
    const Case cases[] = {
        { "read, then unread", 0, { { 0, seen }, { 1, seen } }, { "store INBOX 40 1 1" }, 0 },
        { "unread, then read", seen, { { 1, seen }, { 0, seen } }, { "store INBOX 41 0 1" }, seen },
        { "read, then flagged", 0, { { 0, seen }, { 0, flagged } }, { "store INBOX 42 0 5" },
            seen | flagged },
        { "read, then unflagged", flagged, { { 0, seen }, { 1, flagged } },
            { "store INBOX 43 0 1", "store INBOX 43 1 4" }, seen },
        { "flags set, then read", 0, { { 2, flagged }, { 0, seen } }, { "store INBOX 44 2 5" },
            seen | flagged },
        { "read, then flags set", 0, { { 0, seen }, { 2, flagged } }, { "store INBOX 45 2 4" },
            flagged },
    };
    server_->info.uidValidity = 7;
    std::uint32_t uid = 39;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++uid;
        auto message = std::make_shared<mail::ImapMessage>(testMessage(uid));
        message->flags = c.flagsBefore;
        store_->insertMessages("INBOX", { *message });
        JTMailCore2Manager::releaseShareInstance();
        settle();
        engine_ = JTMailCore2Manager::shareDefaultInstance();
        ASSERT_TRUE(engine_->openCache(kAlice));
        for (const Change& change : c.changes)
            engine_->storeMessageFlags(kAlice, "INBOX", message, change.kind, change.flags);
        settle();
        EXPECT_EQ(message->flags, c.flagsAfter);

        server_->calls.clear();
        ASSERT_TRUE(engine_->creatSession(kAlice));
        settle();
        store_ = engine_->databaseForTesting(kAlice);
        std::vector<std::string> sent;
        for (const std::string& call : server_->calls) {
            if (call.starts_with("store "))
                sent.push_back(call);
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_TRUE(store_->flagChanges().empty());
        EXPECT_EQ(store_->localFlags("INBOX", uid), c.flagsAfter);
    }
}

// A read kept while offline is on its way when the user marks the mail unread; the read's STORE
// loses its link and the unread's goes through: the kept read is not sent again afterwards,
// which would leave the mail read on the server and unread in the list.
TEST_F(JTMailCore2ManagerOperationsTest, AKeptReadDoesNotUndoALaterUnread)
{
    server_->info.uidValidity = 7;
    auto message = std::make_shared<mail::ImapMessage>(testMessage(30));
    store_->insertMessages("INBOX", { *message });
    JTMailCore2Manager::releaseShareInstance();
    settle();
    engine_ = JTMailCore2Manager::shareDefaultInstance();
    ASSERT_TRUE(engine_->openCache(kAlice));
    engine_->storeMessageFlags(kAlice, "INBOX", message, 0, mail::MessageFlagSeen);
    settle();
    ASSERT_EQ(message->flags, mail::MessageFlagSeen);

    server_->calls.clear();
    server_->failing["store INBOX 30 0 1"] = static_cast<int>(mail::ErrorCode::Connection);
    server_->hold = true;
    ASSERT_TRUE(engine_->creatSession(kAlice));
    settle();
    ASSERT_TRUE(server_->releaseHeldCall("check"));
    settle();
    ASSERT_TRUE(engine_->hasSession(kAlice));
    ASSERT_EQ(server_->count("store INBOX 30 0 1"), 1u);  // the kept read, held
    engine_->storeMessageFlags(kAlice, "INBOX", message, 1, mail::MessageFlagSeen);
    EXPECT_EQ(message->flags, 0);
    server_->hold = false;
    server_->releaseHeld();
    settle();

    // The folder opens again: what is kept goes now.
    server_->failing.clear();
    server_->calls.clear();
    engine_->loadFolderInfo(kAlice, "INBOX");
    settle();
    EXPECT_EQ(server_->count("store "), 0u);
    store_ = engine_->databaseForTesting(kAlice);
    EXPECT_TRUE(store_->flagChanges().empty());
    EXPECT_EQ(store_->localFlags("INBOX", 30), 0);
    EXPECT_EQ(engine_->messageFlags(kAlice, "INBOX", *message), 0);
}

// Read, unread, read again in quick succession, and the server refuses the first STORE: its
// undo takes back no bit a newer change set, so the mail stays read where the user sees it, as
// the last STORE leaves it on the server. A change of other bits is still undone.
TEST_F(JTMailCore2ManagerOperationsTest, ARefusedChangeDoesNotUndoANewerOneOfTheSameFlag)
{
    struct Case {
        const char* name;
        int firstFlags;  // the refused change adds these
        std::vector<std::pair<int, int>> later;  // (kind, flags), taken by the server
        int flagsAfter;
    };
    constexpr int seen = mail::MessageFlagSeen;
    constexpr int flagged = mail::MessageFlagFlagged;
    const Case cases[] = {
        { "read, unread, read", seen, { { 1, seen }, { 0, seen } }, seen },
        { "read, unread", seen, { { 1, seen } }, 0 },
        { "read, then flagged", seen, { { 0, flagged } }, flagged },
        { "read and flagged, then unflagged", seen | flagged, { { 1, flagged } }, 0 },
    };
    std::uint32_t uid = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++uid;
        auto message = std::make_shared<mail::ImapMessage>(testMessage(uid));
        store_->insertMessages("INBOX", { *message });
        const std::string first
            = "store INBOX " + std::to_string(uid) + " 0 " + std::to_string(c.firstFlags);
        server_->hold = true;
        server_->failing[first] = static_cast<int>(mail::ErrorCode::Store);
        engine_->storeMessageFlags(kAlice, "INBOX", message, 0, c.firstFlags);
        server_->failing.clear();
        for (const auto& [kind, flags] : c.later)
            engine_->storeMessageFlags(kAlice, "INBOX", message, kind, flags);
        settle();
        ASSERT_EQ(server_->held.size(), 1 + c.later.size());
        server_->hold = false;
        server_->releaseHeld();
        settle();
        EXPECT_EQ(message->flags, c.flagsAfter);
        EXPECT_EQ(store_->localFlags("INBOX", uid), c.flagsAfter);
        EXPECT_TRUE(store_->flagChanges().empty());
    }
}

TEST_F(JTMailCore2ManagerOperationsTest, DeletionChainStopsAtTheFailedStep)
{
    struct Case {
        const char* name;
        std::optional<std::string> trash;
        std::string failing;
        std::vector<std::string> calls;
        bool rowKept;
    };
    for (const Case& c :
        std::vector<Case> {
            { "WithTrash", std::string("Trash"), "",
                { "copy INBOX 3 Trash", "store INBOX 3 0 8", "expunge INBOX 3" }, false },
            { "WithoutTrash", std::nullopt, "", { "store INBOX 3 0 8", "expunge INBOX 3" }, false },
            { "CopyFails", std::string("Gone"), "copy INBOX 3 Gone", { "copy INBOX 3 Gone" },
                true },
            { "StoreFails", std::nullopt, "store INBOX 3 0 8", { "store INBOX 3 0 8" }, true },
            { "ExpungeFails", std::nullopt, "expunge INBOX 3",
                { "store INBOX 3 0 8", "expunge INBOX 3" }, true } }) {
        SCOPED_TRACE(c.name);
        store_->insertMessages("INBOX", { testMessage(3) });
        server_->calls.clear();
        server_->failing.clear();
        posted_.clear();
        if (!c.failing.empty())
            server_->failing[c.failing] = 1;
        engine_->deleteMessage(kAlice, "INBOX", testMessage(3), 8, c.trash);
        settle();
        EXPECT_EQ(server_->calls, c.calls);
        EXPECT_EQ(store_->localMessage("INBOX", 3).has_value(), c.rowKept);
        if (c.rowKept) {
            ASSERT_EQ(names(), std::vector<std::string> { mailntf::kDeleteMessageFail });
            auto box = posted_[0].userInfo[mailntf::kUserInfoKey].objectAs<JTMailMessageBox>();
            ASSERT_TRUE(box);
            EXPECT_EQ(box->value.uid, 3u);
            EXPECT_EQ(posted_[0].userInfo[mailntf::kFolderKey].string(), "INBOX");
        } else {
            EXPECT_TRUE(posted_.empty());
        }
    }
}

TEST_F(JTMailCore2ManagerOperationsTest, ReplaceDraftDeletesTheOldOnlyAfterTheAppend)
{
    const auto old = testMessage(4);
    for (bool refused : { true, false }) {
        SCOPED_TRACE(refused);
        store_->insertMessages("Drafts", { old });
        server_->calls.clear();
        server_->failing.clear();
        posted_.clear();
        if (refused)
            server_->failing["append Drafts 17"] = 1;
        std::optional<bool> ok;
        engine_->replaceDraft(kAlice, "Drafts", "new draft", old,
            [&](foundation::Result<std::uint32_t> r) { ok = r.ok(); });
        settle();
        ASSERT_TRUE(ok);
        EXPECT_EQ(*ok, !refused);
        if (refused) {
            EXPECT_EQ(server_->calls, std::vector<std::string> { "append Drafts 17" });
            EXPECT_EQ(names(),
                (std::vector<std::string> { mailntf::kKeptMessagesChanged, mailntf::kAddMessageFail,
                    mailntf::kKeptMessagesChanged }));
            EXPECT_TRUE(store_->localMessage("Drafts", 4));
            // The new draft stays in the cache, and still names the one it replaces.
            auto kept = engine_->keptMessages(kAlice);
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].data, "new draft");
            EXPECT_TRUE(kept[0].failed);
            ASSERT_TRUE(kept[0].replaces);
            EXPECT_EQ(kept[0].replaces->uid, 4u);
            EXPECT_EQ(last(mailntf::kAddMessageFail)->userInfo[mailntf::kKeptIDKey].longLongValue(),
                kept[0].id);
            EXPECT_TRUE(engine_->discardKept(kAlice, kept[0].id));
            settle();
        } else {
            EXPECT_EQ(server_->calls,
                (std::vector<std::string> {
                    "append Drafts 17", "store Drafts 4 0 8", "expunge Drafts 4" }));
            EXPECT_EQ(names(),
                (std::vector<std::string> { mailntf::kKeptMessagesChanged,
                    mailntf::kAddMessageSuccess, mailntf::kDeleteMessageSuccess,
                    mailntf::kKeptMessagesChanged }));
            EXPECT_FALSE(store_->localMessage("Drafts", 4));
            EXPECT_TRUE(engine_->keptMessages(kAlice).empty());
        }
    }
}

TEST_F(JTMailCore2ManagerOperationsTest, SendAndAppendAnswerQueued)
{
    std::vector<std::string> events;
    engine_->sendMessage(kAlice, "DATA",
        [&](std::optional<foundation::Error> e) { events.push_back(e ? "send failed" : "sent"); });
    server_->failing["append Sent 1"] = 1;
    engine_->appendMessage(kAlice, "Sent", "DATA", 1, [&](foundation::Result<std::uint32_t> r) {
        events.push_back(r.ok() ? "appended" : "append failed");
    });
    engine_->appendMessage(kAlice, "INBOX", "DATA", 0);
    EXPECT_TRUE(events.empty());
    settle();
    EXPECT_EQ(events, (std::vector<std::string> { "sent", "append failed" }));
    // A refused append is reported with its error and folder, never silent.
    ASSERT_EQ(names(),
        (std::vector<std::string> { mailntf::kAddMessageFail, mailntf::kAddMessageSuccess }));
    EXPECT_EQ(posted_[0].userInfo[mailntf::kFolderKey].string(), "Sent");
    auto error = posted_[0].userInfo[mailntf::kUserInfoKey].objectAs<JTMailErrorBox>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->value.code, 1);
    EXPECT_EQ(posted_[1].userInfo[mailntf::kFolderKey].string(), "INBOX");
}

TEST_F(JTMailCore2ManagerOperationsTest, LateAnswersAfterTeardownWriteAndPostNothing)
{
    server_->hold = true;
    server_->runAfterDestroy = true;
    server_->messages = { testMessage(1) };
    engine_->loadMessage(kAlice, "INBOX", 0, 1);
    std::vector<std::optional<std::string>> answers;
    engine_->loadHtmlBody(kAlice, testMessage(2), "INBOX",
        [&](std::optional<std::string> t) { answers.push_back(t); });
    const std::string dbPath = store_->databasePath();
    engine_->tearDown();
    settle();
    server_->releaseHeld();
    settle();
    EXPECT_TRUE(posted_.empty());
    // The waiting request was answered once, with nothing; nothing was cached.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
    auto reopened = JTMailCore2Database::open(engine_->mailCacheDir(), kAlice);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->localMaxUid("INBOX"), 0u);
}

}  // namespace
}  // namespace mailtest
