#include "app/contacts/JTContactsDatabase.h"

#include "app/storage/UserFolders.h"
#include "tests/app/contacts/ContactsTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace contactstest {
namespace {

using Strings = std::vector<std::string>;

// A trigger that makes one kind of statement fail, standing in for a full disk or a damaged page.
struct Fault {
    const char* name;
    const char* trigger;
    std::function<bool(JTContactsDatabase&)> write;
};

class ContactsStoreFaultTest : public ContactsStoreTest,
                               public testing::WithParamInterface<Fault> { };

// Every multi-row write runs as one transaction: a statement that fails part-way leaves the
// file exactly as it was and the call answers false.
TEST_P(ContactsStoreFaultTest, FailedStatementRollsTheWholeWriteBack)
{
    ASSERT_TRUE(
        store_->insertLocalDeptData({ department(12, 5, 0, "A"), department(99, 6, 0, "R") }));
    ASSERT_TRUE(store_->updateLocalContactData(
        { person("1", 12, "Old", "", "", { membership(12, 5, 1) }) }));
    ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData(
        { person("2", 0, "Rel", "", "", { membership(99, 6, 1) }) }, "99"));
    ASSERT_TRUE(store_->insertRelateCorpListsWithCorpArr({ { 99, "R", 0 } }, "12"));
    ASSERT_TRUE(store_->updateLocalContactsUrlData({ { "1", "u1" } }, "12"));
    const std::string path = store_->databasePath();
    auto snapshot = [&] {
        return rawColumn(path,
            "SELECT group_concat(x, ';') FROM (SELECT contacterID||corpID||name AS x FROM "
            "ContactTable UNION ALL SELECT contacterID||corpID||belongDeptID FROM BelongTable "
            "UNION ALL SELECT deptID||corpID||deptName FROM DeptTable UNION ALL SELECT "
            "relateCorpID||relateCorpName FROM RelateCorpTable UNION ALL SELECT "
            "contacterID||contactUrl FROM ContactUrlTable)");
    };
    Strings before = snapshot();
    ASSERT_TRUE(rawExec(path, GetParam().trigger));

    EXPECT_FALSE(GetParam().write(*store_));
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(, ContactsStoreFaultTest,
    testing::Values(Fault { "UpsertWithABadPerson",
                        "CREATE TRIGGER f BEFORE INSERT ON ContactTable WHEN NEW.contacterID='bad' "
                        "BEGIN SELECT RAISE(ABORT,'disk'); END",
                        [](JTContactsDatabase& s) {
                            return s.updateLocalContactData({ person("1", 12, "New"),
                                person("3", 12, "Fresh"), person("bad", 12, "Bad") });
                        } },
        Fault { "UpsertWithABadMembership",
            "CREATE TRIGGER f BEFORE INSERT ON BelongTable WHEN NEW.belongDeptID=666 "
            "BEGIN SELECT RAISE(ABORT,'disk'); END",
            [](JTContactsDatabase& s) {
                return s.updateLocalContactData({ person(
                    "1", 12, "New", "", "", { membership(12, 7, 1), membership(12, 666, 2) }) });
            } },
        Fault { "DepartmentsWithABadOne",
            "CREATE TRIGGER f BEFORE INSERT ON DeptTable WHEN NEW.deptID=666 "
            "BEGIN SELECT RAISE(ABORT,'disk'); END",
            [](JTContactsDatabase& s) {
                return s.insertLocalDeptData(
                    { department(12, 8, 5, "B"), department(12, 666, 5, "X") });
            } },
        Fault { "DeleteCorpWhoseLastDeleteFails",
            "CREATE TRIGGER f BEFORE DELETE ON RelateCorpTable "
            "BEGIN SELECT RAISE(ABORT,'disk'); END",
            [](JTContactsDatabase& s) { return s.deleteCorp("99"); } },
        Fault { "DeleteContactsWhoseRowDeleteFails",
            "CREATE TRIGGER f BEFORE DELETE ON ContactTable "
            "BEGIN SELECT RAISE(ABORT,'disk'); END",
            [](JTContactsDatabase& s) { return s.deleteContacts({ person("1", 12, "Old") }); } },
        Fault { "RemoveMemberWhoseRowDeleteFails",
            "CREATE TRIGGER f BEFORE DELETE ON ContactTable "
            "BEGIN SELECT RAISE(ABORT,'disk'); END",
            [](JTContactsDatabase& s) { return s.deleteItemLocalContactData("1"); } },
        Fault { "RelatedCorpRecordFails",
            "CREATE TRIGGER f BEFORE INSERT ON RelateCorpTable WHEN NEW.relateCorpID='100' "
            "BEGIN SELECT RAISE(ABORT,'disk'); END",
            [](JTContactsDatabase& s) {
                return s.insertRelateCorpListsWithCorpArr(
                    { { 99, "Renamed", 0 }, { 100, "X", 0 } }, "12");
            } },
        Fault { "AvatarLinksWithABadOne",
            "CREATE TRIGGER f BEFORE INSERT ON ContactUrlTable WHEN NEW.contacterID='bad' "
            "BEGIN SELECT RAISE(ABORT,'disk'); END",
            [](JTContactsDatabase& s) {
                return s.updateLocalContactsUrlData({ { "2", "u2" }, { "bad", "x" } }, "12");
            } },
        Fault { "MembershipsWithABadOne",
            "CREATE TRIGGER f BEFORE INSERT ON BelongTable WHEN NEW.belongDeptID=666 "
            "BEGIN SELECT RAISE(ABORT,'disk'); END",
            [](JTContactsDatabase& s) {
                return s.insertLocalBelongData(
                    { membership(12, 9, 1), membership(12, 666, 2) }, "1");
            } },
        Fault { "SingleContactFails",
            "CREATE TRIGGER f BEFORE INSERT ON ContactTable "
            "BEGIN SELECT RAISE(ABORT,'disk'); END",
            [](JTContactsDatabase& s) {
                return s.insertItemLocalContactData(person("3", 12, "X"));
            } },
        Fault { "CallersTransactionWithAFailingStep",
            "CREATE TRIGGER f BEFORE INSERT ON DeptTable "
            "BEGIN SELECT RAISE(ABORT,'disk'); END",
            [](JTContactsDatabase& s) {
                // The sync's whole-download shape: wipe, then write; the wipe must come back.
                return s.runInTransaction([&] {
                    return s.deleteContactTableDataWithCorpID("12")
                        && s.deleteBelongTableDataWithCorpID("12") && s.deleteDeptsWithCorpID("12")
                        && s.insertLocalDeptData({ department(12, 9, 0, "New") });
                });
            } }),
    [](const auto& info) { return std::string(info.param.name); });

// Blanking the unused avatar link column is a full-table write: once per process and file, not at
// every opening, where it would contend with a running sync.
TEST_F(ContactsStoreTest, ContactUrlIsBlankedOncePerProcessPerFile)
{
    const std::string path = store_->databasePath();
    ASSERT_TRUE(store_->insertItemLocalContactData(person("1", 12, "A")));
    ASSERT_TRUE(rawExec(path, "UPDATE ContactTable SET contactUrl='kept'"));
    auto again = JTContactsDatabase::create("42", "12");
    ASSERT_TRUE(again);
    EXPECT_EQ(rawColumn(path, "SELECT contactUrl FROM ContactTable"), Strings { "kept" });

    // A file this process has not opened yet (an older version's) is blanked at its first
    // opening, and one without the column gains it.
    for (const char* corp : { "13", "14" }) {
        SCOPED_TRACE(corp);
        auto folder = NSUtil::contactsCacheDir("42", corp);
        ASSERT_TRUE(folder);
        std::filesystem::create_directories(*folder);
        const std::string oldPath = *folder + "/UserCache.db";
        std::string table
            = std::string("CREATE TABLE ContactTable(contacterID text, corpID integer")
            + (corp == std::string("13") ? ", contactUrl text" : "") + ");";
        ASSERT_TRUE(rawExec(oldPath, table + "INSERT INTO ContactTable(contacterID) VALUES('1')"));
        if (corp == std::string("13")) {
            ASSERT_TRUE(rawExec(oldPath, "UPDATE ContactTable SET contactUrl='old'"));
        }
        ASSERT_TRUE(JTContactsDatabase::create("42", corp));
        EXPECT_EQ(rawColumn(oldPath, "SELECT contactUrl FROM ContactTable"), Strings { "" });
    }
}

// A sync writing in a long transaction while a screen reads on another thread: the reader gets
// the last committed state at once, never a busy failure.
TEST_F(ContactsStoreTest, ReaderIsNotBlockedByAWriterInALongTransaction)
{
    ASSERT_TRUE(store_->updateLocalContactData({ person("1", 12, "Committed") }));

    std::mutex m;
    std::condition_variable cv;
    bool written = false;
    bool readDone = false;
    Strings seenDuring;
    bool writerOk = false;

    std::thread writer([&] {
        auto own = JTContactsDatabase::create("42", "12");
        writerOk = own->runInTransaction([&] {
            JTContactsDatabase::Contacts batch;
            for (int i = 2; i < 500; ++i)
                batch.push_back(person(std::to_string(i), 12, "P" + std::to_string(i)));
            if (!own->updateLocalContactData(batch))
                return false;
            std::unique_lock lock(m);
            written = true;
            cv.notify_all();
            // Holds the write lock until the reader is done (bounded, so a blocked reader
            // fails the test instead of hanging it).
            cv.wait_for(lock, std::chrono::seconds(20), [&] { return readDone; });
            return true;
        });
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return written; });
    }
    // A reader that had to wait for the writer would wait out its busy time-out (the writer
    // holds on until the read is done) and then read nothing.
    auto reader = JTContactsDatabase::create("42", "12");
    seenDuring = ids(reader->getAllLocalContacterWithCorpID("12"));
    {
        std::lock_guard lock(m);
        readDone = true;
    }
    cv.notify_all();
    writer.join();

    EXPECT_EQ(seenDuring, Strings { "1" });
    EXPECT_TRUE(writerOk);
    EXPECT_EQ(reader->getAllLocalContacterWithCorpID("12").size(), 499u);
}

}  // namespace
}  // namespace contactstest
