// The contacts sync when things go wrong: a damaged answer, a 304 to a whole download and a
// store that refuses a write leave the rows and the time stamp as they were, so the next
// download asks again and loses nothing; a Last-Modified that is no stamp is not kept; an
// unchanged re-sync writes nothing; screens reading on another thread while a sync writes never
// fail.
#include "tests/app/service/ServiceTestSupport.h"

#include <sqlite3.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>

namespace servicetest {
namespace {

// A raw connection to the store's file, beside the store's own.
class RawFile {
public:
    explicit RawFile(const std::string& path)
    {
        EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~RawFile() { sqlite3_close(db_); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    bool exec(const std::string& sql)
    {
        char* message = nullptr;
        int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
        if (message) {
            ADD_FAILURE() << message;
            sqlite3_free(message);
        }
        return rc == SQLITE_OK;
    }
    // Moves whenever another connection commits a change to the file.
    std::int64_t dataVersion()
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &statement, nullptr);
        std::int64_t version = -1;
        if (sqlite3_step(statement) == SQLITE_ROW)
            version = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return version;
    }

private:
    sqlite3* db_ = nullptr;
};

std::string storePath()
{
    auto store = JTContactsDatabase::create();
    return store ? store->databasePath() : std::string();
}

struct DamageCase {
    const char* name;
    bool whole;  // the damaged download is a whole (gzip) one, else a changes one
};

class DamagedAnswerTest : public ServiceTest, public testing::WithParamInterface<DamageCase> { };

TEST_P(DamagedAnswerTest, LeavesTheStoreAndTheStampAsTheyWere)
{
    enterOwnCorp();
    ASSERT_EQ(syncContacts(), std::nullopt);
    std::string error;
    ASSERT_TRUE(server_->setVisibleCode(1001, 10002, 6, &error)) << error;
    if (GetParam().whole)
        JTProfile::shareInstance()->setContactsTimeStamp("0");  // another part asks for all
    auto before = people("1001");
    auto stampBefore = stamp();

    server_->damageContactAnswers(1);
    server_->clearRecordedRequests();
    auto failed = syncContacts();
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->reason, "invalid_answer");
    ASSERT_EQ(contactRequests().size(), 1u);
    EXPECT_EQ(contactRequests()[0].query, GetParam().whole ? "fast=true" : "fast=false");
    EXPECT_EQ(people("1001"), before);
    EXPECT_EQ(JTPlatformManager::getDeptsLocalWithDeptID(2001).size(), 2u);
    EXPECT_EQ(stamp(), stampBefore);

    // The next download asks from the same stamp and brings the change.
    ASSERT_EQ(syncContacts(), std::nullopt);
    EXPECT_TRUE(people("1001")["10002"]);
    EXPECT_NE(stamp(), stampBefore);
}

INSTANTIATE_TEST_SUITE_P(, DamagedAnswerTest,
    testing::Values(DamageCase { "Whole", true }, DamageCase { "Changes", false }),
    [](const auto& info) { return std::string(info.param.name); });

// The contact download's key at the stand-in, for canned answers.
constexpr const char* kContactDownload = "corps/1001/contact";
// A stamp later than any the stand-in gives in a test: asked from, it is answered 304.
constexpr const char* kFutureStamp = "9999999999999";

// Why the download that meets the 304 asks for the whole book.
enum class WholeReason {
    FirstSync,  // nothing synced yet
    Reset,  // a reload notice cleared the stamp
    OwnVisibility,  // the own visibility code changed
};

struct NotModifiedCase {
    const char* name;
    WholeReason reason;
    friend void PrintTo(const NotModifiedCase& c, std::ostream* out) { *out << c.name; }
};

class NotModifiedToWholeTest : public ServiceTest,
                               public testing::WithParamInterface<NotModifiedCase> { };

// A whole download sends no stamp, so "not modified" answers nothing it asked: nothing was
// written, and the stamp the 304 carries must not become the book's, or every later download
// would ask for the changes since a book never received.
TEST_P(NotModifiedToWholeTest, FailsAndLeavesTheStampForTheNextWholeDownload)
{
    enterOwnCorp();
    std::string error;
    switch (GetParam().reason) {
    case WholeReason::FirstSync:
        break;
    case WholeReason::Reset:
        ASSERT_EQ(syncContacts(), std::nullopt);
        JTProfile::shareInstance()->setContactsTimeStamp("0");
        break;
    case WholeReason::OwnVisibility:
        ASSERT_EQ(syncContacts(), std::nullopt);
        ASSERT_TRUE(server_->setVisibleCode(1001, 10001, 2, &error)) << error;
        ASSERT_EQ(run([](JTVoidBlock s, JTFailureBlock f) {
            JTPlatformManager::getUserInfoOnline(s, f);
        }),
            std::nullopt);
        break;
    }
    const auto before = people("1001");
    const auto stampBefore = stamp();

    server_->answerNextRequests(
        "GET", kContactDownload, 304, "", 1, { { "Last-Modified", kFutureStamp } });
    server_->clearRecordedRequests();
    auto failed = syncContacts();
    ASSERT_EQ(contactRequests().size(), 1u);
    EXPECT_EQ(contactRequests()[0].query, "fast=true");
    EXPECT_EQ(contactRequests()[0].status, 304);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->reason, "invalid_answer");
    EXPECT_EQ(stamp(), stampBefore);
    EXPECT_EQ(people("1001"), before);

    // The next download asks for the whole book again and brings everyone.
    server_->clearRecordedRequests();
    ASSERT_EQ(syncContacts(), std::nullopt);
    ASSERT_EQ(contactRequests().size(), 1u);
    EXPECT_EQ(contactRequests()[0].query, "fast=true");
    EXPECT_EQ(contactRequests()[0].status, 200);
    EXPECT_EQ(people("1001").size(), 3u);
    EXPECT_NE(stamp(), kFutureStamp);
}

INSTANTIATE_TEST_SUITE_P(, NotModifiedToWholeTest,
    testing::Values(NotModifiedCase { "FirstSync", WholeReason::FirstSync },
        NotModifiedCase { "Reset", WholeReason::Reset },
        NotModifiedCase { "OwnVisibility", WholeReason::OwnVisibility }),
    [](const auto& info) { return std::string(info.param.name); });

struct BadStampCase {
    const char* name;
    std::string lastModified;
    friend void PrintTo(const BadStampCase& c, std::ostream* out) { *out << c.name; }
};

// The stamp's first characters, so that a failure does not print a huge one whole.
std::string shortStamp()
{
    return JTProfile::shareInstance()->getContactsTimeStamp().value_or("(none)").substr(0, 40);
}

class BadStampTest : public ServiceTest, public testing::WithParamInterface<BadStampCase> { };

// Stamps are decimal milliseconds. One answer with a Last-Modified that is none (a server
// fault, or one taken over) must not become the stamp every later download sends: the server
// refuses it, and the book would never move again.
TEST_P(BadStampTest, IsNotStoredAndTheNextDownloadStillWorks)
{
    enterOwnCorp();
    ASSERT_EQ(syncContacts(), std::nullopt);
    const auto stampBefore = stamp();
    ASSERT_TRUE(stampBefore.has_value());

    server_->answerNextRequests(
        "GET", kContactDownload, 304, "", 1, { { "Last-Modified", GetParam().lastModified } });
    ASSERT_EQ(syncContacts(), std::nullopt);
    EXPECT_TRUE(stamp() == stampBefore) << "stored: " << shortStamp();

    // The server is itself again, and a change since reaches the book.
    std::string error;
    ASSERT_TRUE(server_->setVisibleCode(1001, 10002, 6, &error)) << error;
    server_->clearRecordedRequests();
    ASSERT_EQ(syncContacts(), std::nullopt);
    ASSERT_EQ(contactRequests().size(), 1u);
    EXPECT_EQ(header(contactRequests()[0], "if-modified-since"), stampBefore);
    EXPECT_EQ(contactRequests()[0].status, 200);
    EXPECT_TRUE(people("1001")["10002"]);
    EXPECT_NE(stamp(), stampBefore);
}

INSTANTIATE_TEST_SUITE_P(, BadStampTest,
    testing::Values(BadStampCase { "Words", "not a stamp" },
        BadStampCase { "HttpDate", "Tue, 02 Jan 2024 00:00:00 GMT" },
        BadStampCase { "Negative", "-5" }, BadStampCase { "Signed", "+1797521114417" },
        BadStampCase { "PastTheRange", "99999999999999999999" },
        BadStampCase { "Huge", std::string(20000, '7') }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, RefusedWriteKeepsTheStampSoNothingIsLost)
{
    enterOwnCorp();
    ASSERT_EQ(syncContacts(), std::nullopt);
    auto stampBefore = stamp();
    std::string error;
    ASSERT_TRUE(server_->setVisibleCode(1001, 10002, 6, &error)) << error;
    {
        RawFile raw(storePath());
        ASSERT_TRUE(raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON ContactTable BEGIN SELECT "
                             "RAISE(ABORT, 'disk says no'); END"));
    }
    auto failed = syncContacts();
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->reason, "store_failed");
    EXPECT_EQ(stamp(), stampBefore);
    EXPECT_FALSE(people("1001")["10002"]);
    // The department rewrite of the same answer was rolled back with it.
    EXPECT_EQ(JTPlatformManager::getDeptsLocalWithDeptID(2001).size(), 2u);

    {
        RawFile raw(storePath());
        ASSERT_TRUE(raw.exec("DROP TRIGGER refuse"));
    }
    ASSERT_EQ(syncContacts(), std::nullopt);
    EXPECT_TRUE(people("1001")["10002"]);
}

TEST_F(ServiceTest, UnchangedResyncWritesNoRows)
{
    enterOwnCorp();
    ASSERT_EQ(syncContacts(), std::nullopt);
    RawFile raw(storePath());
    std::int64_t version = raw.dataVersion();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(syncContacts(), std::nullopt);
        EXPECT_EQ(raw.dataVersion(), version);
    }
    // The check sees writes: a real change moves the file's version.
    std::string error;
    ASSERT_TRUE(server_->setVisibleCode(1001, 10002, 6, &error)) << error;
    ASSERT_EQ(syncContacts(), std::nullopt);
    EXPECT_NE(raw.dataVersion(), version);
}

TEST_F(ServiceTest, ScreensReadWhileASyncWritesWithoutFailures)
{
    std::string error;
    ASSERT_TRUE(server_->generateLargeCorp(9000, 5000, 50, 10001, &error)) << error;
    ASSERT_TRUE(login().has_value());
    ASSERT_EQ(enterCorp("9000"), std::nullopt);
    ASSERT_EQ(syncContacts(), std::nullopt);
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    const std::size_t everyone = store->getAllLocalContacterWithCorpID("9000").size();
    ASSERT_EQ(everyone, 5001u);

    // Whole downloads rewrite every row while a screen thread lists and searches the corp.
    std::atomic<bool> syncing { true };
    std::atomic<int> reads { 0 };
    std::atomic<int> wrongReads { 0 };
    std::thread screen([&, store] {
        while (syncing) {
            if (store->getAllLocalContacterWithCorpID("9000").size() != everyone)
                ++wrongReads;
            if (store->searchLocalContacter("Wang").empty())
                ++wrongReads;
            ++reads;
        }
    });
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        JTProfile::shareInstance()->setContactsTimeStamp("0");
        EXPECT_EQ(syncContacts(), std::nullopt);
    }
    // The reader must have overlapped the writes; let it finish at least one more round.
    int seen = reads;
    EXPECT_TRUE(wait([&] { return reads > seen; }, 30));
    syncing = false;
    screen.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(wrongReads, 0);
    EXPECT_EQ(store->getAllLocalContacterWithCorpID("9000").size(), everyone);
}

}  // namespace
}  // namespace servicetest
