// The whole-download write: per-corp wipes that clear a table at once when it holds only that
// corp, and large batches into empty tables that build the secondary indexes after the rows.
// Both must leave exactly what the row-by-row forms leave.
#include "app/contacts/JTContactsDatabase.h"

#include "tests/app/contacts/ContactsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace contactstest {
namespace {

using Strings = std::vector<std::string>;

// Large enough to take the bulk path of a write into empty tables.
constexpr int kBatch = 1500;

// Every row of the two people tables of a corp, in a stable order, as text.
Strings peopleRows(const std::string& path, const std::string& corp)
{
    Strings rows = rawColumn(path,
        "SELECT contacterID||'|'||corpID||'|'||actionType||'|'||name||'|'||phone||'|'||pinYin||'|'"
        "||shortPinYin||'|'||orgs||'|'||signature||'|'||email||'|'||fixedPhone||'|'||alterPhone"
        "||'|'||visible FROM ContactTable WHERE corpID="
            + corp + " ORDER BY contacterID");
    Strings memberships = rawColumn(path,
        "SELECT contacterID||'|'||belongDeptID||'|'||duty||'|'||listPriority FROM BelongTable "
        "WHERE corpID="
            + corp + " ORDER BY contacterID, belongDeptID, listPriority");
    rows.insert(rows.end(), memberships.begin(), memberships.end());
    return rows;
}

Strings indexNames(const std::string& path)
{
    return rawColumn(path,
        "SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%' ORDER BY "
        "name");
}

// A whole corp's answer: people with memberships, two people twice (the later record wins),
// one with a second membership, texts that are kept or blanked.
JTContactsDatabase::Contacts corpAnswer(int count)
{
    JTContactsDatabase::Contacts out;
    for (int i = 0; i < count; ++i) {
        std::string id = std::to_string(10000 + i);
        auto c = person(id, 12, "P" + id, "PinYin" + id, "138" + id,
            { membership(12, 100 + i % 7, i, i % 3 ? "" : "duty") });
        if (i % 5 == 0)
            c->email = id + "@example.com";
        c->orgs = foundation::Value(foundation::Array { foundation::Value("100") });
        out.push_back(std::move(c));
    }
    out[3]->contacterDeptInfoArray.push_back(membership(12, 200, 9));
    out.push_back(person("10001", 12, "Again", "Again", "", { membership(12, 101, 4) }));
    // Twice within the last few rows too.
    out.push_back(
        person(std::to_string(10000 + count - 1), 12, "Late", "", "", { membership(12, 102, 5) }));
    return out;
}

// Writes the corp's whole answer the way the sync does: wipes, then the batch, in one
// transaction.
bool writeWhole(JTContactsDatabase& store, const JTContactsDatabase::Contacts& people)
{
    return store.runInTransaction([&] {
        return store.deleteDeptsWithCorpID("12") && store.deleteBelongTableDataWithCorpID("12")
            && store.deleteContactTableDataWithCorpID("12") && store.updateLocalContactData(people);
    });
}

TEST_F(ContactsStoreTest, BulkWriteIntoEmptyTablesLeavesWhatTheRowByRowWriteLeaves)
{
    const std::string path = store_->databasePath();
    Strings allIndexes = indexNames(path);
    ASSERT_EQ(allIndexes.size(), 8u);
    auto people = corpAnswer(kBatch);

    // Empty tables: the bulk path.
    ASSERT_TRUE(writeWhole(*store_, people));
    Strings bulk = peopleRows(path, "12");
    EXPECT_EQ(indexNames(path), allIndexes);

    // A related corp's row keeps the tables from being empty: the row-by-row path.
    ASSERT_TRUE(store_->pxUpdateLocalContactDataWithData(
        { person("7", 0, "Rel", "", "", { membership(99, 6, 1) }) }, "99"));
    ASSERT_TRUE(writeWhole(*store_, corpAnswer(kBatch)));
    EXPECT_EQ(peopleRows(path, "12"), bulk);
    EXPECT_EQ(peopleRows(path, "99").size(), 2u);

    ASSERT_EQ(bulk.size(), static_cast<std::size_t>(2 * kBatch + 3));
    // The later record of a person wins; an absent orgs keeps the stored one.
    EXPECT_EQ(bulk[1], "10001|12|0|Again||Again|A|100|未设置||||0");
    EXPECT_EQ(bulk[kBatch - 1].substr(0, 16), std::to_string(10000 + kBatch - 1) + "|12|0|Late|");
    // The person written twice keeps the memberships of both writes, as a row-by-row upsert of
    // a batch always has.
    EXPECT_EQ(
        rawColumn(path, "SELECT count(*) FROM BelongTable WHERE contacterID='10001' AND corpID=12"),
        Strings { "2" });
    // Reads that need the rebuilt indexes still find people and departments.
    EXPECT_EQ(store_->getLocalContactsWithDeptID(200).size(), 1u);
    EXPECT_EQ(
        store_->getAllLocalContacterWithCorpID("12").size(), static_cast<std::size_t>(kBatch));
}

TEST_F(ContactsStoreTest, FailedBulkWriteRollsBackTheWipeAndKeepsTheIndexes)
{
    const std::string path = store_->databasePath();
    ASSERT_TRUE(store_->insertLocalDeptData({ department(12, 5, 0, "A") }));
    ASSERT_TRUE(store_->updateLocalContactData(
        { person("1", 12, "Old", "", "", { membership(12, 5, 1) }) }));
    Strings before = peopleRows(path, "12");
    Strings indexes = indexNames(path);
    ASSERT_TRUE(rawExec(path,
        "CREATE TRIGGER f BEFORE INSERT ON BelongTable WHEN NEW.contacterID='bad' "
        "BEGIN SELECT RAISE(ABORT,'disk'); END"));

    auto people = corpAnswer(kBatch);
    people.push_back(person("bad", 12, "Bad", "", "", { membership(12, 5, 1) }));
    EXPECT_FALSE(writeWhole(*store_, people));

    EXPECT_EQ(peopleRows(path, "12"), before);
    EXPECT_EQ(indexNames(path), indexes);
    EXPECT_EQ(rawColumn(path, "SELECT count(*) FROM DeptTable"), Strings { "1" });
}

// The per-corp wipes remove the corp's rows and nothing else, whatever else the table holds.
TEST_F(ContactsStoreTest, PerCorpWipeKeepsEveryOtherRow)
{
    struct Case {
        const char* name;
        const char* otherCorp;  // SQL value of a second row's corpID, or nullptr for none
    };
    struct Table {
        const char* name;
        const char* insert;  // a row of the table with corpID %s
        bool (JTContactsDatabase::*wipe)(std::string_view);
        bool nullableCorp;  // only DeptTable's corpID may be NULL
    };
    const Table tables[] = {
        { "ContactTable", "INSERT INTO ContactTable(contacterID,corpID,name) VALUES('x',%s,'n')",
            &JTContactsDatabase::deleteContactTableDataWithCorpID, false },
        { "BelongTable",
            "INSERT INTO BelongTable(contacterID,corpID,belongDeptID) VALUES('x',%s,1)",
            &JTContactsDatabase::deleteBelongTableDataWithCorpID, false },
        { "DeptTable", "INSERT INTO DeptTable(deptID,corpID,deptName) VALUES(77,%s,'d')",
            &JTContactsDatabase::deleteDeptsWithCorpID, true },
    };
    const Case cases[] = { { "only the corp", nullptr }, { "another corp", "99" },
        { "a smaller corp", "3" }, { "no corp", "NULL" }, { "a corp as text", "'x'" } };
    for (const Table& table : tables) {
        for (const Case& c : cases) {
            if (c.otherCorp && std::string_view(c.otherCorp) == "NULL" && !table.nullableCorp)
                continue;
            SCOPED_TRACE(std::string(table.name) + ", " + c.name);
            const std::string path = store_->databasePath();
            ASSERT_TRUE(rawExec(path, std::string("DELETE FROM ") + table.name));
            auto row = [&](const std::string& corp) {
                std::string sql = table.insert;
                return sql.replace(sql.find("%s"), 2, corp);
            };
            ASSERT_TRUE(rawExec(path, row("12")));
            if (c.otherCorp) {
                ASSERT_TRUE(rawExec(path, row(c.otherCorp)));
            }

            EXPECT_TRUE((store_.get()->*table.wipe)("012"));
            Strings left = rawColumn(
                path, std::string("SELECT quote(corpID) FROM ") + table.name + " ORDER BY 1");
            EXPECT_EQ(left, c.otherCorp ? Strings { c.otherCorp } : Strings {});
        }
    }
}

}  // namespace
}  // namespace contactstest
