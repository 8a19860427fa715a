// The rebuild of a cache of a layout this build does not know: what the server lacks (kept
// drafts and Sent copies, flag changes) survives a row that cannot be carried, a fault at any
// step, and a kill at any moment, in the file or set aside, and the next start reads it.
#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"

#include "app/storage/UserFolders.h"
#include "platform/foundation/Log.h"

#include "tests/app/storage/StorageTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Step = JTMailCore2Database::RebuildStep;
using Fault = JTMailCore2Database::StepFault;

constexpr const char* kUser = "alice@orbalt.test";
const int kLater = JTMailCore2Database::kSchemaVersion + 1;

mail::ImapMessage header(std::uint32_t uid)
{
    mail::ImapMessage m;
    m.uid = uid;
    m.uidValidity = 7;
    m.header.subject = "subject " + std::to_string(uid);
    return m;
}

JTMailKeptMessage kept(JTMailKeptMessage::Kind kind, std::string data)
{
    JTMailKeptMessage m;
    m.kind = kind;
    m.folder = kind == JTMailKeptMessage::Kind::Draft ? "Drafts" : "Sent";
    m.flags = 17;
    m.data = std::move(data);
    m.keptAt = 1234.5;
    return m;
}

class JTMailCore2DatabaseLayoutTest : public testing::Test {
protected:
    void SetUp() override { cacheDir_ = NSUtil::mailCacheDir("42", "12").value(); }
    void TearDown() override { JTMailCore2Database::setRebuildFaultForTesting({}); }

    // A cache a later build changed beyond what this one reads: its flags table has other
    // columns. It keeps `drafts` drafts (with `emptySecond`, the second with an empty message,
    // as that build may store one), a Sent copy and a flag change, besides headers and an
    // attachment file.
    void writeLaterLayoutCache(int drafts = 2, std::size_t draftBytes = 40, bool emptySecond = true)
    {
        auto store = JTMailCore2Database::open(cacheDir_, kUser);
        ASSERT_TRUE(store);
        dbPath_ = store->databasePath();
        directory_ = store->directory();
        store->insertMessages("INBOX", { header(1) });
        ASSERT_TRUE(store->saveAttachment("INBOX", 7, 1, "2", "f.txt", std::string("x")));
        expected_.clear();
        for (int i = 0; i < drafts; ++i) {
            auto m = kept(JTMailKeptMessage::Kind::Draft,
                "Subject: draft " + std::to_string(i) + "\r\n\r\n" + std::string(draftBytes, 'd'));
            m.id = store->keepMessage(m).value_or(0);
            ASSERT_NE(m.id, 0);
            expected_.push_back(m);
        }
        auto copy = kept(JTMailKeptMessage::Kind::SentCopy, "Subject: sent\r\n\r\nsent\r\n");
        copy.id = store->keepMessage(copy).value_or(0);
        ASSERT_NE(copy.id, 0);
        expected_.push_back(copy);
        JTMailCore2Database::FlagChange change;
        change.folder = "INBOX";
        change.uid = 1;
        change.uidValidity = 7;
        change.flags = mail::MessageFlagSeen;
        ASSERT_TRUE(store->keepFlagChange(change));
        store.reset();
        if (drafts >= 2 && emptySecond) {
            ASSERT_TRUE(storagetest::rawExec(dbPath_,
                "UPDATE keptTable SET messageData = X'' WHERE id = "
                    + std::to_string(expected_[1].id)));
            expected_[1].data.clear();
        }
        for (const char* sql : { "DROP TABLE flagsTable",
                 "CREATE TABLE flagsTable (folderId INTEGER, UID INTEGER, state TEXT)",
                 "PRAGMA journal_mode = DELETE" })
            ASSERT_TRUE(storagetest::rawExec(dbPath_, sql)) << sql;
        ASSERT_TRUE(
            storagetest::rawExec(dbPath_, "PRAGMA user_version = " + std::to_string(kLater)));
    }

    // The kept messages of `store` match what was kept, but those named by index in `missing`.
    void expectKept(JTMailCore2Database& store, const std::vector<std::size_t>& missing = {})
    {
        std::vector<JTMailKeptMessage> want;
        for (std::size_t i = 0; i < expected_.size(); ++i) {
            if (std::find(missing.begin(), missing.end(), i) == missing.end())
                want.push_back(expected_[i]);
        }
        const auto got = store.keptMessages();
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].id, want[i].id);
            EXPECT_EQ(got[i].kind, want[i].kind);
            EXPECT_EQ(got[i].folder, want[i].folder);
            EXPECT_EQ(got[i].flags, want[i].flags);
            EXPECT_EQ(got[i].data, want[i].data);
            EXPECT_EQ(got[i].keptAt, want[i].keptAt);
        }
    }
    [[nodiscard]] std::vector<std::string> raw(const std::string& path, const std::string& sql)
    {
        return storagetest::rawColumn(path, sql);
    }
    // Files a rebuild leaves only while it runs.
    [[nodiscard]] std::vector<std::string> leftovers() const
    {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(directory_)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".rebuild") != std::string::npos || name == "attachment.old"
                || name.ends_with(".part"))
                out.push_back(name);
        }
        return out;
    }

    testsupport::TempHome home_;
    std::string cacheDir_;
    std::string dbPath_;
    std::string directory_;
    std::vector<JTMailKeptMessage> expected_;
};

TEST_F(JTMailCore2DatabaseLayoutTest, ARebuiltCacheCarriesEveryKeptRow)
{
    writeLaterLayoutCache();
    auto store = JTMailCore2Database::open(cacheDir_, kUser);
    ASSERT_TRUE(store);
    expectKept(*store);
    const auto changes = store->flagChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].folder, "INBOX");
    EXPECT_EQ(changes[0].uid, 1u);
    EXPECT_EQ(changes[0].uidValidity, 7u);
    EXPECT_EQ(changes[0].flags, mail::MessageFlagSeen);
    // What came from the server starts over.
    EXPECT_EQ(store->localMaxUid("INBOX"), 0u);
    EXPECT_FALSE(store->attachment("INBOX", 7, 1, "2", "f.txt"));
    EXPECT_TRUE(fs::is_empty(fs::path(directory_) / "attachment"));
    EXPECT_EQ(raw(dbPath_, "PRAGMA user_version"),
        std::vector<std::string> { std::to_string(JTMailCore2Database::kSchemaVersion) });
    EXPECT_EQ(raw(dbPath_, "PRAGMA journal_mode"), std::vector<std::string> { "wal" });
    EXPECT_FALSE(fs::exists(dbPath_ + ".v" + std::to_string(kLater)));
    EXPECT_TRUE(leftovers().empty());
    // The new file keeps what it is given, and the next start reads it.
    store->insertMessages("INBOX", { header(2) });
    store.reset();
    store = JTMailCore2Database::open(cacheDir_, kUser);
    ASSERT_TRUE(store);
    expectKept(*store);
    EXPECT_EQ(store->localMaxUid("INBOX"), 2u);
}

// A file of this build's version that lacks a table or a column of it (damaged, or made by
// hand) was not written so by any build: it is rebuilt as one of an unknown layout, so the store
// can keep drafts, headers and flags again, and what it could read of the kept rows is carried.
TEST_F(JTMailCore2DatabaseLayoutTest, AFileOfThisVersionMissingATableIsRebuilt)
{
    struct Case {
        const char* name;
        std::vector<std::string> damage;
        std::size_t keptAfter;
    };
    const std::vector<Case> cases = {
        { "no folder table", { "DROP TABLE folderTable" }, 1 },
        { "no flags table", { "DROP TABLE flagsTable" }, 1 },
        { "no kept table", { "DROP TABLE keptTable" }, 0 },
        { "a flag changes table of other columns",
            { "DROP TABLE flagChangesTable", "CREATE TABLE flagChangesTable (id INTEGER)" }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cacheDir_);
        auto store = JTMailCore2Database::open(cacheDir_, kUser);
        ASSERT_TRUE(store);
        dbPath_ = store->databasePath();
        directory_ = store->directory();
        store->insertMessages("INBOX", { header(1) });
        auto draft = kept(JTMailKeptMessage::Kind::Draft, "Subject: draft\r\n\r\nkept\r\n");
        draft.id = store->keepMessage(draft).value_or(0);
        ASSERT_NE(draft.id, 0);
        store.reset();
        for (const std::string& sql : c.damage)
            ASSERT_TRUE(storagetest::rawExec(dbPath_, sql)) << sql;

        store = JTMailCore2Database::open(cacheDir_, kUser);
        ASSERT_TRUE(store);
        const auto got = store->keptMessages();
        EXPECT_EQ(got.size(), c.keptAfter);
        if (got.size() == 1) {
            EXPECT_EQ(got[0].id, draft.id);
            EXPECT_EQ(got[0].data, draft.data);
        }
        // Every kind of write works again.
        EXPECT_TRUE(store->keepMessage(draft));
        store->insertMessages("INBOX", { header(2) });
        const auto second = store->localMessage("INBOX", 2);
        EXPECT_EQ(second ? second->header.subject : "", "subject 2");
        EXPECT_TRUE(store->setLocalFlags("INBOX", 2, mail::MessageFlagSeen));
        EXPECT_EQ(store->localFlags("INBOX", 2), mail::MessageFlagSeen);
        JTMailCore2Database::FlagChange change;
        change.folder = "INBOX";
        change.uid = 2;
        change.uidValidity = 7;
        change.flags = mail::MessageFlagSeen;
        EXPECT_TRUE(store->keepFlagChange(change));
        EXPECT_EQ(store->flagChanges().size(), 1u);
        EXPECT_TRUE(store->saveAttachment("INBOX", 7, 2, "2", "f.txt", std::string("x")));
        EXPECT_TRUE(leftovers().empty());
        store.reset();
    }
}

// A fault or a kill at each step: the old file stays whole under the store's name until the new
// one takes it, so nothing kept is lost, and the next start finishes the rebuild.
TEST_F(JTMailCore2DatabaseLayoutTest, AFaultOrAKillAtAnyStepLosesNoKeptRow)
{
    struct Case {
        const char* name;
        std::vector<std::pair<Step, Fault>> faults;
        bool secondRowFails;  // the carry of the second kept row fails
        bool opens;
        bool swapped;  // the new file took the store's name
        bool aside;
        bool attachmentsStay;  // the old file's attachment files are where they were
    };
    const std::vector<Case> cases = {
        { "a row that cannot be carried", {}, true, true, true, true, false },
        { "the new file cannot be built", { { Step::Build, Fault::Fail } }, false, false, false,
            false, true },
        { "the old file cannot be set aside", { { Step::SetAside, Fault::Fail } }, true, false,
            false, false, true },
        { "the attachment files cannot be moved", { { Step::MoveFiles, Fault::Fail } }, false,
            false, false, false, true },
        { "the new file cannot be renamed in", { { Step::SwapIn, Fault::Fail } }, false, false,
            false, false, true },
        { "the old attachment files cannot be removed", { { Step::ClearFiles, Fault::Fail } },
            false, true, true, false, false },
        { "killed before reading", { { Step::ReadOld, Fault::Stop } }, false, false, false, false,
            true },
        { "killed while building", { { Step::Build, Fault::Stop } }, false, false, false, false,
            true },
        { "killed while carrying", { { Step::CarryRow, Fault::Stop } }, false, false, false, false,
            true },
        { "killed while setting aside", { { Step::SetAside, Fault::Stop } }, true, false, false,
            false, true },
        { "killed while moving the files", { { Step::MoveFiles, Fault::Stop } }, false, false,
            false, false, true },
        { "killed before the rename", { { Step::SwapIn, Fault::Stop } }, false, false, false, false,
            false },
        { "killed after the rename", { { Step::ClearFiles, Fault::Stop } }, false, false, true,
            false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cacheDir_);
        writeLaterLayoutCache();
        int rows = 0;
        JTMailCore2Database::setRebuildFaultForTesting([&](Step step) {
            if (step == Step::CarryRow && ++rows == 2 && c.secondRowFails)
                return Fault::Fail;
            for (const auto& [at, fault] : c.faults) {
                if (at == step && (step != Step::CarryRow || rows == 2))
                    return fault;
            }
            return Fault::None;
        });
        auto store = JTMailCore2Database::open(cacheDir_, kUser);
        JTMailCore2Database::setRebuildFaultForTesting({});
        EXPECT_EQ(store != nullptr, c.opens);
        if (store)
            expectKept(*store,
                c.secondRowFails ? std::vector<std::size_t> { 1 } : std::vector<std::size_t> {});
        store.reset();
        // Under the store's name: the old file whole, or the new one with what it carried.
        EXPECT_EQ(raw(dbPath_, "PRAGMA user_version"),
            std::vector<std::string> {
                std::to_string(c.swapped ? JTMailCore2Database::kSchemaVersion : kLater) });
        EXPECT_EQ(raw(dbPath_, "SELECT count(*) FROM keptTable"),
            std::vector<std::string> {
                std::to_string(expected_.size() - (c.swapped && c.secondRowFails ? 1 : 0)) });
        const std::string aside = dbPath_ + ".v" + std::to_string(kLater);
        EXPECT_EQ(fs::exists(aside), c.aside);
        if (c.aside) {
            EXPECT_EQ(raw(aside, "SELECT count(*) FROM keptTable"),
                std::vector<std::string> { std::to_string(expected_.size()) });
            EXPECT_EQ(raw(aside, "PRAGMA integrity_check"), std::vector<std::string> { "ok" });
        }
        EXPECT_EQ(fs::exists(fs::path(directory_) / "attachment" / "1-7-1"), c.attachmentsStay);

        // The next start.
        store = JTMailCore2Database::open(cacheDir_, kUser);
        ASSERT_TRUE(store);
        expectKept(*store,
            c.secondRowFails && c.opens ? std::vector<std::size_t> { 1 }
                                        : std::vector<std::size_t> {});
        EXPECT_EQ(store->flagChanges().size(), 1u);
        EXPECT_EQ(store->localMaxUid("INBOX"), 0u);
        EXPECT_TRUE(leftovers().empty());
        store.reset();
    }
}

// The rebuild in a child process killed at any moment: whatever the moment, the next start
// holds every kept row.
TEST_F(JTMailCore2DatabaseLayoutTest, AKilledRebuildLosesNoKeptRow)
{
    constexpr int kDrafts = 40;
    writeLaterLayoutCache(kDrafts, 20 * 1024, false);
    const fs::path fixture = home_.path() / "later.db";
    fs::copy_file(dbPath_, fixture);
    std::mt19937 random(20261217);
    // Progress messages: ReadOld, Build, one per carried row (the drafts, the Sent copy, the
    // flag change), MoveFiles, SwapIn and ClearFiles.
    const int steps = 2 + kDrafts + 2 + 3;
    for (int killAt = 0; killAt <= steps; ++killAt) {
        SCOPED_TRACE(killAt);
        fs::remove_all(directory_);
        fs::create_directories(fs::path(directory_) / "attachment");
        fs::copy_file(fixture, dbPath_);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            foundation::setLogLevel(foundation::LogLevel::Off);
            JTMailCore2Database::setRebuildFaultForTesting([fd = fds[1]](Step step) {
                const char progress = 's';
                if (write(fd, &progress, 1) != 1)
                    _exit(3);
                // The new file is in place: only the old attachment files are left to remove,
                // which the next start does too.
                if (step == Step::ClearFiles) {
                    (void)!write(fd, "d", 1);
                    _exit(0);
                }
                return Fault::None;
            });
            auto store = JTMailCore2Database::open(cacheDir_, kUser);
            const char done = store ? 'd' : 'f';
            (void)!write(fds[1], &done, 1);
            _exit(0);
        }
        close(fds[1]);
        char got = 0;
        for (int i = 0; i < killAt && read(fds[0], &got, 1) == 1 && got == 's'; ++i) { }
        volatile unsigned spin = 0;
        const unsigned spins = std::uniform_int_distribution<unsigned>(0, 200'000)(random);
        for (unsigned i = 0; i < spins; ++i)
            spin = spin + i;
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(fds[0]);

        auto store = JTMailCore2Database::open(cacheDir_, kUser);
        ASSERT_TRUE(store);
        expectKept(*store);
        EXPECT_EQ(store->flagChanges().size(), 1u);
        EXPECT_EQ(raw(dbPath_, "PRAGMA integrity_check"), std::vector<std::string> { "ok" });
        EXPECT_TRUE(leftovers().empty());
    }
}

}  // namespace
