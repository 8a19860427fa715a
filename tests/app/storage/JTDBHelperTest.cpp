// The SQL builder against a real file: each operation's main path, the refusals, and the
// transaction runner.
#include "app/storage/JTDBHelper.h"

#include "app/storage/internal/SqlBuilder.h"
#include "tests/app/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

class JTDBHelperTest : public storagetest::HelperTest {
protected:
    // Every test starts with an empty "msg" table that has a text key, two more text columns and
    // the integer "ts", which the tests use for ordering.
    void SetUp() override
    {
        HelperTest::SetUp();
        ASSERT_TRUE(helper_->createTable("msg",
            { "'id' text primary key", "'sessionID' text", "'ts' integer", "'body' text" },
            { "sessionID", "ts" }));
    }

    // Adds rows m0 to m(n-1) with ts equal to the number and the session by parity: i = 3 gives id
    // "m3", session "odd", ts 3 and body "text 3". Calling it twice in one test would repeat the
    // keys and fail.
    void insertMessages(int n)
    {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(
                helper_->insertData(Dictionary { { "id", "m" + std::to_string(i) },
                                        { "sessionID", i % 2 ? "odd" : "even" }, { "ts", i },
                                        { "body", "text " + std::to_string(i) } },
                    "msg"));
        }
    }

    // Reduces rows to their ids in the order they came. An absent result also gives an empty list,
    // so a test that must tell a refusal from no rows has to check has_value itself.
    std::vector<std::string> ids(const std::optional<JTDBHelper::Rows>& rows)
    {
        std::vector<std::string> out;
        if (rows) {
            for (const Dictionary& row : *rows)
                out.push_back(row.get("id").string());
        }
        return out;
    }
};

TEST_F(JTDBHelperTest, CreateTableOnAnExistingTableChangesNothingAndFreesTheLock)
{
    // The call answers true although the table is there with other columns; the next two checks
    // show that the old definition stays and the new column is not added.
    EXPECT_TRUE(helper_->createTable("msg", { "'other' text" }));
    EXPECT_FALSE(helper_->columnExists("other", "msg"));
    EXPECT_TRUE(helper_->columnExists("sessionID", "msg"));
    EXPECT_FALSE(helper_->database().isOpen());
    // The check needs a second thread because the lock belongs to a thread: the current one could
    // enter again even if it still held it. With the lock still held, the join would not return.
    bool otherThreadGotIn = false;
    std::thread([&] { otherThreadGotIn = helper_->tableExists("msg"); }).join();
    EXPECT_TRUE(otherThreadGotIn);
}

TEST_F(JTDBHelperTest, DefaultsLetARowBeInsertedWithItsKeyAlone)
{
    ASSERT_TRUE(helper_->insertData(Dictionary { { "id", "k" } }, "msg"));
    auto rows = helper_->selectDataFromTable("msg", "", Dictionary { { "id", "k" } });
    ASSERT_TRUE(rows && rows->size() == 1);
    // The columns that were not given hold an empty string and 0 rather than null, because the
    // builder gives each definition a default.
    EXPECT_EQ((*rows)[0].get("sessionID"), Value(""));
    EXPECT_EQ((*rows)[0].get("ts"), Value(0));
}

TEST_F(JTDBHelperTest, AddColumnAddsADefaultedColumn)
{
    insertMessages(1);
    // The definition may be written without quotes around the name. The row inserted before the
    // column existed must read 0 in it.
    EXPECT_TRUE(helper_->addColumn("isClear integer", "msg"));
    EXPECT_TRUE(helper_->columnExists("isClear", "msg"));
    auto rows = helper_->selectDataFromTable("msg", "isClear", {});
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ((*rows)[0].get("isClear"), Value(0));
    // An empty definition and an empty table name are both refused.
    EXPECT_FALSE(helper_->addColumn("", "msg"));
    EXPECT_FALSE(helper_->addColumn("x text", ""));
}

TEST_F(JTDBHelperTest, SelectFormsFilterOrderAndLimit)
{
    insertMessages(6);
    struct Case {
        const char* name;
        std::optional<JTDBHelper::Rows> rows;
        std::vector<std::string> ids;
    };
    // The selects all run while this list is being built, on the same six rows m0 to m5; the loop
    // below only compares. In the ordered cases 1 sorts downwards and 0 upwards. "Limit" skips one
    // row and takes two, giving m1 and m2. The 0 after the conditions in "Or" joins them with OR,
    // so id "m0" or ts 5 finds two rows where AND would find none.
    std::vector<Case> cases = {
        { "Equality",
            helper_->selectDataFromTable("msg", "id", Dictionary { { "sessionID", "odd" } }),
            { "m1", "m3", "m5" } },
        { "OrderDesc",
            helper_->selectDataFromTable(
                "msg", "id,ts", Dictionary { { "sessionID", "even" } }, "", "ts", 1),
            { "m4", "m2", "m0" } },
        { "Limit", helper_->selectDataFromTable("msg", "", {}, "", "ts", 0, 1, 2), { "m1", "m2" } },
        { "OperatorsAnd",
            helper_->selectDataFromTable(
                "msg", "", Dictionary { { "ts >=", 2 }, { "ts <", 4 } }, "", "ts", 0),
            { "m2", "m3" } },
        { "Or",
            helper_->selectDataFromTable("msg", "", Dictionary { { "id", "m0" }, { "ts", 5 } }, 0,
                "", "ts", 0, JTDBHelper::kNoLimit, 0),
            { "m0", "m5" } },
        { "InList",
            helper_->selectDataFromTable(
                "msg", "", Dictionary { { "id in", Array { "m1", "m4", "zz" } } }, "", "ts", 0),
            { "m1", "m4" } },
        { "EmptyInListMatchesNothing",
            helper_->selectDataFromTable("msg", "", Dictionary { { "id in", Array {} } }), {} },
        { "FailingStatementIsEmpty", helper_->selectDataFromTable("msg", "nosuchcolumn", {}), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A statement that fails in SQLite, like the one with an unknown column, still answers an
        // empty set of rows.
        ASSERT_TRUE(c.rows.has_value());
        EXPECT_EQ(ids(c.rows), c.ids);
    }
    // A bad table name is refused before any statement is run, and that shows as no result at all.
    EXPECT_FALSE(helper_->selectDataFromTable("", "", {}).has_value());
}

TEST_F(JTDBHelperTest, UpdateAndDeleteWithAnEmptyInListSucceedOnNoRows)
{
    insertMessages(3);
    // An empty list is a condition that no row meets, so the call succeeds without changing
    // anything. Dropping the condition instead would touch all three rows, which the counts below
    // rule out.
    EXPECT_TRUE(helper_->updateData(
        Dictionary { { "body", "x" } }, "msg", Dictionary { { "id in", Array {} } }, 1));
    EXPECT_TRUE(helper_->deleteDataFromTable("msg", Dictionary { { "id in", Array {} } }, 1));
    EXPECT_EQ(rawCount("msg"), 3);
    EXPECT_EQ(rawCount("msg", "body = 'x'"), 0);
}

TEST_F(JTDBHelperTest, UpdateAndDeleteNeedConditions)
{
    insertMessages(3);
    // Empty conditions are refused rather than read as "all rows", so a caller that forgets them
    // cannot overwrite or clear the table.
    EXPECT_FALSE(helper_->updateData(Dictionary { { "body", "x" } }, "msg", {}, 1));
    EXPECT_FALSE(helper_->deleteDataFromTable("msg", {}, 1));
    EXPECT_FALSE(helper_->bulkUpdateData({ Dictionary { { "body", "x" } } }, "msg", {}, 1));
    EXPECT_EQ(rawCount("msg", "body = 'x'"), 0);
    EXPECT_EQ(rawCount("msg"), 3);

    EXPECT_TRUE(helper_->updateData(
        Dictionary { { "body", "y" } }, "msg", Dictionary { { "id", "m1" } }, 1));
    EXPECT_EQ(rawCount("msg", "body = 'y'"), 1);
    // An update without new values is refused too, even when its conditions are good.
    EXPECT_FALSE(helper_->updateData({}, "msg", Dictionary { { "id", "m1" } }, 1));
    EXPECT_TRUE(helper_->deleteDataFromTable("msg", Dictionary { { "id", "m1" } }, 1));
    EXPECT_EQ(rawCount("msg"), 2);
    // Emptying a table has its own call, which needs no conditions.
    EXPECT_TRUE(helper_->deleteAllDataFromTable("msg"));
    EXPECT_EQ(rawCount("msg"), 0);
}

TEST_F(JTDBHelperTest, BulkOperationsReportAFailedRow)
{
    std::vector<Dictionary> rows = { Dictionary { { "id", "a" } }, Dictionary { { "id", "a" } },
        Dictionary { { "id", "b" } } };
    EXPECT_FALSE(helper_->bulkInsertData(rows, "msg"));  // the second "a" breaks the key
    // The failed row neither stops the call nor undoes the others: the first "a" and the later "b"
    // are both stored, so the count is 2 although the answer was false.
    EXPECT_EQ(rawCount("msg"), 2);
    EXPECT_TRUE(helper_->bulkInsertData({ Dictionary { { "id", "c" } } }, "msg"));

    // Conditions belong to rows by position: the first row goes with the first condition, so "a"
    // gets body "1" and "b" gets "2".
    EXPECT_TRUE(
        helper_->bulkUpdateData({ Dictionary { { "body", "1" } }, Dictionary { { "body", "2" } } },
            "msg", { Dictionary { { "id", "a" } }, Dictionary { { "id", "b" } } }, 1));
    EXPECT_EQ(rawCount("msg", "id = 'b' and body = '2'"), 1);
    // A row without its conditions fails the call; the rows that have them are still updated.
    EXPECT_FALSE(
        helper_->bulkUpdateData({ Dictionary { { "body", "3" } }, Dictionary { { "body", "4" } } },
            "msg", { Dictionary { { "id", "a" } } }, 1));
    EXPECT_EQ(rawCount("msg", "body = '4'"), 0);
    // Renaming "b" to "a" breaks the primary key, so here the row fails in the database and not
    // for want of conditions.
    EXPECT_FALSE(helper_->bulkUpdateData(
        { Dictionary { { "id", "a" } } }, "msg", { Dictionary { { "id", "b" } } }, 1));
}

TEST_F(JTDBHelperTest, BulkInsertFollowsEachRowsOwnColumns)
{
    // The column set changes along the list, so a statement made for one row cannot simply serve
    // the next. Values must follow their column names: in the third row "z" comes first but still
    // belongs to body. The last row has two columns again after a shorter row and a refused one.
    std::vector<Dictionary> rows = {
        Dictionary { { "id", "a" }, { "body", "x" } },
        Dictionary { { "id", "b" }, { "body", "y" } },
        Dictionary { { "body", "z" }, { "id", "c" } },  // same columns, another order
        Dictionary { { "id", "d" } },
        Dictionary { { "id", "e" }, { "bad name", "w" } },  // refused
        Dictionary { { "id", "f" }, { "body", "v" } },
    };
    EXPECT_FALSE(helper_->bulkInsertData(rows, "msg"));
    auto stored = helper_->selectDataFromTable("msg", "id,body", {}, "", "id", 0);
    ASSERT_TRUE(stored.has_value());
    std::vector<std::string> got;
    for (const Dictionary& row : *stored)
        got.push_back(row.get("id").string() + "=" + row.get("body").string());
    // Row "d" has the default empty body. Row "e" is absent while "f" after it is stored, so a
    // refused row does not end the call.
    EXPECT_EQ(got, (std::vector<std::string> { "a=x", "b=y", "c=z", "d=", "f=v" }));
}

TEST_F(JTDBHelperTest, MergeInsertsOrUpdatesByKey)
{
    ASSERT_TRUE(helper_->mergeData(Dictionary { { "id", "k" }, { "body", "first" } }, "msg", "id"));
    // The key now comes second in the dictionary: it is found by its name, not by its position.
    ASSERT_TRUE(
        helper_->mergeData(Dictionary { { "body", "second" }, { "id", "k" } }, "msg", "id"));
    EXPECT_EQ(rawCount("msg"), 1);
    EXPECT_EQ(rawCount("msg", "body = 'second'"), 1);
    // Without a key value there is no row to merge into, so a missing key and a null key are both
    // refused.
    EXPECT_FALSE(helper_->mergeData(Dictionary { { "body", "x" } }, "msg", "id"));
    EXPECT_FALSE(helper_->mergeData(Dictionary { { "id", Value::null() } }, "msg", "id"));
}

TEST_F(JTDBHelperTest, AFailedMergeLeavesNoKeyOnlyRow)
{
    // The update names a column the table lacks: the key-only insert must be undone.
    EXPECT_FALSE(helper_->mergeData(Dictionary { { "id", "new" }, { "nosuch", 1 } }, "msg", "id"));
    EXPECT_EQ(rawCount("msg"), 0);
    bool ok = false;
    // The same failure again, now inside a transaction the caller has opened. Only the key-only
    // row of the merge may be undone; "kept", written earlier in the same transaction, has to
    // survive the commit.
    helper_->executeEventWithMode(
        1,
        [](JTDBHelper& h, bool&) {
            EXPECT_TRUE(h.insertData(Dictionary { { "id", "kept" } }, "msg"));
            EXPECT_FALSE(h.mergeData(Dictionary { { "id", "new" }, { "nosuch", 1 } }, "msg", "id"));
            return Value();
        },
        [&](const Value&) { ok = true; }, [] {});
    // The flag is set in the success block alone, so it shows that the failed merge did not make
    // the whole transaction fail.
    EXPECT_TRUE(ok);
    EXPECT_EQ(rawCount("msg"), 1);
    EXPECT_EQ(rawCount("msg", "id = 'kept'"), 1);
}

// A merge answers true only when the row holds the merged values afterwards. Tables made with
// raw SQL, since the builder's own definitions always give a default.
TEST_F(JTDBHelperTest, MergeAnswersTrueOnlyWhenTheRowIsThereAfterwards)
{
    // Each case builds its own table "t", merges n = 7 and s = 'new' into key "k", and then
    // compares the answer with what the file holds.
    struct Case {
        const char* name;
        // The first statement creates the table and the ones after it create triggers; the loop
        // below relies on this order.
        std::vector<const char*> schema;
        bool rowBefore;  // a row "k" with n = 1 and s = 'old' exists before the merge
        bool merged;
    };
    const char* plain = "create table t(id text primary key, n integer default 0, s text)";
    // An insert of the key alone is tried even when the row exists, and the update follows. With n
    // NOT NULL and no default, that insert cannot make a new row, yet a row already there can
    // still be updated. A check of n > 0 refuses the default 0 although 7 would pass; n <> 7 lets
    // the default 1 in and stops the update. raise(ignore) skips the write without an error, so an
    // error code alone cannot decide the answer: the row has to be there with its new values.
    std::vector<Case> cases = {
        { "InsertsANewRow", { plain }, false, true },
        { "UpdatesAnExistingRow", { plain }, true, true },
        { "NotNullWithoutDefault",
            { "create table t(id text primary key, n integer not null, s text)" }, false, false },
        { "NotNullWithoutDefaultRowThere",
            { "create table t(id text primary key, n integer not null, s text)" }, true, true },
        { "CheckFailsTheKeyOnlyRow",
            { "create table t(id text primary key, n integer default 0 check (n > 0), s text)" },
            false, false },
        { "CheckFailsTheUpdate",
            { "create table t(id text primary key, n integer default 1 check (n <> 7), s text)" },
            true, false },
        { "InsertTriggerRaises",
            { plain,
                "create trigger t_no_insert before insert on t begin "
                "select raise(abort, 'refused'); end" },
            false, false },
        { "InsertTriggerIgnores",
            { plain,
                "create trigger t_skip_insert before insert on t begin "
                "select raise(ignore); end" },
            false, false },
        { "UpdateTriggerRaises",
            { plain,
                "create trigger t_no_update before update on t begin "
                "select raise(abort, 'refused'); end" },
            true, false },
        { "UpdateTriggerIgnores",
            { plain,
                "create trigger t_skip_update before update on t begin "
                "select raise(ignore); end" },
            true, false },
        { "InsertTriggerRaisesButTheRowIsThere",
            { plain,
                "create trigger t_no_insert before insert on t begin "
                "select raise(abort, 'refused'); end" },
            true, true },
        // ROLLBACK ends the transaction and the savepoint with it: the update must not run on
        // its own.
        { "InsertTriggerRollsBack",
            { plain,
                "create trigger t_roll_back before insert on t begin "
                "select raise(rollback, 'refused'); end" },
            true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropping the table drops its triggers as well, so nothing carries over from the previous
        // case.
        ASSERT_EQ(helper_->executeSql("drop table if exists t"), Value(true));
        // The table first, then the row, then the triggers, which would refuse the row.
        for (std::size_t i = 0; i < c.schema.size(); ++i) {
            ASSERT_EQ(helper_->executeSql(c.schema[i]), Value(true));
            // The earlier values 1 and 'old' differ from the merged 7 and 'new', so the checks
            // below can tell an updated row from an untouched one.
            if (i == 0 && c.rowBefore) {
                ASSERT_EQ(helper_->executeSql("insert into t(id, n, s) values ('k', 1, 'old')"),
                    Value(true));
            }
        }
        bool answer = helper_->mergeData(
            Dictionary { { "id", "k" }, { "n", 7 }, { "s", "new" } }, "t", "id");
        // The answer is checked together with a count on the file, so neither a false success nor
        // a write behind a refusal can pass.
        EXPECT_EQ(answer, c.merged);
        EXPECT_EQ(rawCount("t", "id = 'k' and n = 7 and s = 'new'"), c.merged ? 1 : 0);
        // A refused merge leaves the file as it was.
        EXPECT_EQ(rawCount("t"), c.rowBefore || c.merged ? 1 : 0);
        if (!c.merged && c.rowBefore) {
            EXPECT_EQ(rawCount("t", "id = 'k' and n = 1 and s = 'old'"), 1);
        }
        // The connection must be closed after every outcome, including the case where a trigger
        // has already ended the transaction.
        EXPECT_FALSE(helper_->database().isOpen());
    }
}

TEST_F(JTDBHelperTest, AFailedMergeInsideATransactionLeavesTheRestOfTheBody)
{
    ASSERT_EQ(
        helper_->executeSql("create table t(id text primary key, n integer not null, s text)"),
        Value(true));
    // Starting empty tells a merge that answered false from a body that never ran: the comparison
    // with false below fails on an empty optional.
    std::optional<bool> merged;
    bool committed = false;
    helper_->executeEventWithMode(
        0,
        [&](JTDBHelper& h, bool&) {
            EXPECT_TRUE(h.insertData(Dictionary { { "id", "kept" }, { "n", 1 } }, "t"));
            // The key-only insert cannot give n a value and no row "k" exists, so the merge fails
            // although the caller did supply n = 2.
            merged = h.mergeData(Dictionary { { "id", "k" }, { "n", 2 } }, "t", "id");
            // Undoing the merge must not end the transaction that the caller opened.
            EXPECT_TRUE(h.database().inTransaction());
            return Value();
        },
        [&](const Value&) { committed = true; }, [] {});
    EXPECT_EQ(merged, false);
    EXPECT_TRUE(committed);
    EXPECT_EQ(rawCount("t"), 1);
    EXPECT_EQ(rawCount("t", "id = 'kept'"), 1);
}

TEST_F(JTDBHelperTest, ExecuteSqlAnswersRowsOrAFlag)
{
    insertMessages(2);
    // A select answers an array with one dictionary per row, read here by index and then by column
    // name.
    Value rows = helper_->executeSql("select id from msg order by ts");
    ASSERT_TRUE(rows.isArray());
    ASSERT_EQ(rows.count(), 2u);
    EXPECT_EQ(rows[0]["id"], Value("m0"));
    // The keyword counts in upper case too, and a select without matches is still an array, not a
    // flag.
    EXPECT_TRUE(helper_->executeSql("SELECT id from msg where 0").isArray());
    // Other statements answer true or false for whether they ran; a missing table and an empty
    // text both give false.
    EXPECT_EQ(helper_->executeSql("update msg set body = 'z'"), Value(true));
    EXPECT_EQ(helper_->executeSql("update nosuch set a = 1"), Value(false));
    EXPECT_EQ(helper_->executeSql(""), Value(false));
}

TEST_F(JTDBHelperTest, SearchMatchesValuesLiterally)
{
    ASSERT_TRUE(helper_->createTable("ContactTable",
        { "'id' text primary key", "'name' text", "'phone' text", "'corpID' text" }));
    struct Contact {
        const char* id;
        const char* name;
        const char* phone;
        const char* corp;
    };
    // The rows hold the characters LIKE and SQL treat specially: a quote and "%" in contact 3, "_"
    // and a single backslash in contact 4. The corps "123" and "112" both contain "12", to tell
    // equality from a partial match.
    for (const Contact& c : std::vector<Contact> { { "1", "li lei", "138", "12" },
             { "2", "han meimei", "139", "123" }, { "3", "o'brien", "100%", "12" },
             { "4", "a_b", "5\\6", "112" }, { "5", "LI ming", "", "12" } }) {
        ASSERT_TRUE(helper_->insertData(Dictionary { { "id", c.id }, { "name", c.name },
                                            { "phone", c.phone }, { "corpID", c.corp } },
            "ContactTable"));
    }
    // Searches for one text in both name and phone; a match in either is enough, as "li" is in no
    // phone and still finds rows. With a corp the other overload is used. The ids are sorted
    // because the search asks for no order.
    auto search = [&](const char* text, std::optional<std::string> corp) {
        Dictionary conditions { { "name", text }, { "phone", text } };
        auto rows = corp ? helper_->searchDataFromTable("ContactTable", " * ", *corp, conditions)
                         : helper_->searchDataFromTable("ContactTable", " * ", conditions);
        std::vector<std::string> out;
        // A refused search would look like an empty one here, which serves for these texts because
        // each of them expects at least one row.
        for (const Dictionary& row : rows.value_or(JTDBHelper::Rows {}))
            out.push_back(row.get("id").string());
        std::sort(out.begin(), out.end());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(search("li", std::nullopt), (V { "1", "5" }));  // LIKE ignores ASCII case
    EXPECT_EQ(search("'", std::nullopt), (V { "3" }));
    // Taken as a wildcard, "%" would return all five contacts; as plain text it is only in the
    // phone "100%".
    EXPECT_EQ(search("%", std::nullopt), (V { "3" }));
    EXPECT_EQ(search("_", std::nullopt), (V { "4" }));
    EXPECT_EQ(search("\\", std::nullopt), (V { "4" }));
    EXPECT_EQ(search("13", std::nullopt), (V { "1", "2" }));
    // The corp filter is an equality: "12" does not take corps "123" or "112".
    EXPECT_EQ(search("13", std::string("12")), (V { "1" }));
    // An empty text matches every name, so only the corp filter is left and contacts 1, 3 and 5
    // remain.
    EXPECT_EQ(search("", std::string("12")), (V { "1", "3", "5" }));
    // Without conditions the corp form still keeps to its corp.
    auto corpOnly = helper_->searchDataFromTable("ContactTable", "*", "12", {});
    ASSERT_TRUE(corpOnly.has_value());
    EXPECT_EQ(corpOnly->size(), 3u);
    for (const Dictionary& row : *corpOnly)
        EXPECT_EQ(row.get("corpID"), Value("12"));
    // With neither conditions nor a corp the search answers the whole table.
    auto everyone = helper_->searchDataFromTable("ContactTable", "*", {});
    ASSERT_TRUE(everyone.has_value());
    EXPECT_EQ(everyone->size(), 5u);
}

// Values LIKE cannot take are refused instead of answering every row (NUL ends the pattern) or
// none (a pattern over SQLite's limit fails the statement, whatever the other conditions).
TEST_F(JTDBHelperTest, SearchRefusesValuesLikeCannotTake)
{
    ASSERT_TRUE(helper_->createTable("ContactTable",
        { "'id' text primary key", "'name' text", "'phone' text", "'corpID' text" }));
    // The longest plain value that fits: the pattern is the value between two "%".
    const std::string longest(storage::internal::kMaxLikePatternBytes - 2, '7');
    // Each "%" doubles when escaped.
    const std::string percents((storage::internal::kMaxLikePatternBytes - 2) / 2, '%');
    // All three rows share the name "li" and corp "12", so a condition on the name alone would
    // match every one of them. The cases that add an unusable phone next to it depend on this.
    for (const auto& [id, phone] : std::vector<std::pair<std::string, std::string>> {
             { "plain", "138" }, { "longest", longest }, { "percents", percents } }) {
        ASSERT_TRUE(helper_->insertData(
            Dictionary { { "id", id }, { "name", "li" }, { "phone", phone }, { "corpID", "12" } },
            "ContactTable"));
    }
    struct Case {
        const char* name;
        Dictionary conditions;
        // An absent list expects a refusal, while a present one names the rows that must be found.
        std::optional<std::vector<std::string>> ids;  // nullopt: refused
    };
    // The limit applies to the escaped pattern. With a limit of 10, percents would hold (10 - 2) /
    // 2 = 4 signs, which escape to 8 bytes and make 10 with the outer "%" pair; one more sign
    // would make 12. One unusable value refuses the whole search, even beside a condition that
    // matches.
    std::vector<Case> cases = {
        { "Nul", Dictionary { { "phone", std::string("1\0", 2) } }, std::nullopt },
        { "NulAlone", Dictionary { { "phone", std::string("\0", 1) } }, std::nullopt },
        { "NulBesideAMatch", Dictionary { { "name", "li" }, { "phone", std::string("\0", 1) } },
            std::nullopt },
        { "LongestFits", Dictionary { { "phone", longest } },
            std::vector<std::string> { "longest" } },
        { "OneByteTooLong", Dictionary { { "phone", longest + "7" } }, std::nullopt },
        { "TooLongBesideAMatch", Dictionary { { "name", "li" }, { "phone", longest + "7" } },
            std::nullopt },
        { "EscapedWildcardsFit", Dictionary { { "phone", percents } },
            std::vector<std::string> { "percents" } },
        { "EscapedWildcardsTooLong", Dictionary { { "phone", percents + "%" } }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both overloads must accept and refuse the same values, with and without the corp filter.
        for (bool inCorp : { false, true }) {
            auto rows = inCorp
                ? helper_->searchDataFromTable("ContactTable", "id", "12", c.conditions)
                : helper_->searchDataFromTable("ContactTable", "id", c.conditions);
            EXPECT_EQ(rows.has_value(), c.ids.has_value()) << (inCorp ? "in corp" : "anywhere");
            if (rows && c.ids) {
                EXPECT_EQ(ids(rows), *c.ids);
            }
        }
    }
}

// Transaction runner ---------------------------------------------------------------------------

struct Outcome {
    // Counters rather than flags, so the tests can also see a block that was called twice or both
    // blocks called for one run.
    int successes = 0;
    int failures = 0;
    // Keeps its default value unless a success block stores what the body returned.
    Value result;
};

TEST_F(JTDBHelperTest, CommittedBodyKeepsItsRowsAndHandsOnItsResult)
{
    Outcome o;
    // The body runs inside an open transaction, the runner commits, and then the success block
    // gets the body's return value.
    helper_->executeEventWithMode(
        1,
        [](JTDBHelper& h, bool&) {
            EXPECT_TRUE(h.insertData(Dictionary { { "id", "a" } }, "msg"));
            EXPECT_TRUE(h.database().inTransaction());
            return Value("done");
        },
        [&](const Value& r) {
            ++o.successes;
            o.result = r;
            // Still inside the lock span: the same helper is usable without waiting.
            EXPECT_TRUE(helper_->database().isOwnedByCurrentThread());
            // This insert comes after the body has been committed and is stored as well, which
            // makes the final count 2.
            EXPECT_TRUE(helper_->insertData(Dictionary { { "id", "b" } }, "msg"));
        },
        [&] { ++o.failures; });
    EXPECT_EQ(o.successes, 1);
    EXPECT_EQ(o.failures, 0);
    EXPECT_EQ(o.result, Value("done"));
    EXPECT_EQ(rawCount("msg"), 2);
    // The connection is closed only once the success block has returned.
    EXPECT_FALSE(helper_->database().isOpen());
}

TEST_F(JTDBHelperTest, RollbackFlagExceptionAndBadModeLeaveNoRows)
{
    struct Case {
        const char* name;
        std::uint64_t mode;
        bool setFlag;
        bool doThrow;
    };
    // Modes 0, 1 and 2 are known and run the body, so their rows have to be rolled back through
    // the flag or the exception. 3 and the largest 64-bit number are unknown and count as a
    // failure without a transaction.
    for (const Case& c :
        std::vector<Case> { { "FlagExclusive", 1, true, false }, { "FlagDeferred", 0, true, false },
            { "FlagMode2", 2, true, false }, { "Exception", 1, false, true },
            { "UnknownMode", 3, false, false }, { "HugeMode", UINT64_MAX, false, false } }) {
        SCOPED_TRACE(c.name);
        Outcome o;
        int bodyRuns = 0;
        helper_->executeEventWithMode(
            c.mode,
            [&](JTDBHelper& h, bool& rollback) {
                ++bodyRuns;
                EXPECT_TRUE(h.insertData(Dictionary { { "id", "x1" } }, "msg"));
                EXPECT_TRUE(h.insertData(Dictionary { { "id", "x2" } }, "msg"));
                // The throw comes after both inserts, so there is something to undo. The runner
                // has to catch it and call the failure block; if it escaped, the test itself would
                // fail.
                if (c.doThrow)
                    throw std::runtime_error("body failed");
                rollback = c.setFlag;
                return Value();
            },
            [&](const Value&) { ++o.successes; }, [&] { ++o.failures; });
        EXPECT_EQ(o.successes, 0);
        // Exactly one call: a failure must not be reported both by the rollback and by the
        // runner's end.
        EXPECT_EQ(o.failures, 1);
        EXPECT_EQ(rawCount("msg"), 0);
        EXPECT_FALSE(helper_->database().isOpen());
        EXPECT_EQ(bodyRuns, c.mode <= 2 ? 1 : 0);  // an unknown mode is refused before the body
    }
}

TEST_F(JTDBHelperTest, NoBodyCallsFailureWithoutOpening)
{
    Outcome o;
    // An empty body counts as a failure, not as a transaction with nothing to do.
    helper_->executeEventWithMode(
        1, nullptr, [&](const Value&) { ++o.successes; }, [&] { ++o.failures; });
    EXPECT_EQ(o.failures, 1);
    EXPECT_EQ(o.successes, 0);
    helper_->executeEventWithMode(1, nullptr, nullptr, nullptr);  // no blocks at all is fine
}

TEST_F(JTDBHelperTest, NestedRunnerDoesNotCommitAndTheOuterDecides)
{
    // The inner run does the same in both passes; only the outer decision changes, so the
    // difference in the row count comes from the outer runner alone.
    for (bool outerRollsBack : { false, true }) {
        SCOPED_TRACE(outerRollsBack ? "outer rolls back" : "outer commits");
        // Clears the row committed in the first pass, whose key "inner" the second pass inserts
        // again.
        ASSERT_TRUE(helper_->deleteAllDataFromTable("msg"));
        Outcome inner;
        Outcome outer;
        helper_->executeEventWithMode(
            1,
            [&](JTDBHelper& h, bool& rollback) {
                // The inner call finds the transaction already open and joins it instead of
                // starting its own.
                h.executeEventWithMode(
                    1,
                    [&](JTDBHelper& h2, bool&) {
                        EXPECT_TRUE(h2.insertData(Dictionary { { "id", "inner" } }, "msg"));
                        return Value(1);
                    },
                    [&](const Value&) { ++inner.successes; }, [&] { ++inner.failures; });
                // No COMMIT was issued: the outer transaction is still open.
                EXPECT_TRUE(h.database().inTransaction());
                // Set after the inner runner has already reported success, so this rollback takes
                // back rows that the inner caller was told had succeeded.
                rollback = outerRollsBack;
                return Value();
            },
            [&](const Value&) { ++outer.successes; }, [&] { ++outer.failures; });
        // The inner success means only that its body went through; whether its rows stay depends
        // on the outermost runner.
        EXPECT_EQ(inner.successes, 1);
        EXPECT_EQ(outer.successes, outerRollsBack ? 0 : 1);
        EXPECT_EQ(rawCount("msg"), outerRollsBack ? 0 : 1);
    }
}

TEST_F(JTDBHelperTest, NestedRollbackFlagFailsOnlyTheInnerRunner)
{
    Outcome inner;
    Outcome outer;
    helper_->executeEventWithMode(
        1,
        [&](JTDBHelper& h, bool&) {
            h.executeEventWithMode(
                1,
                [&](JTDBHelper& h2, bool& rollback) {
                    EXPECT_TRUE(h2.insertData(Dictionary { { "id", "inner" } }, "msg"));
                    // In a nested run the flag chooses which inner block is called but undoes
                    // nothing. To drop the row, the outer body would have to set its own flag.
                    rollback = true;
                    return Value();
                },
                [&](const Value&) { ++inner.successes; }, [&] { ++inner.failures; });
            EXPECT_TRUE(h.database().inTransaction());  // the inner flag rolled nothing back
            return Value();
        },
        [&](const Value&) { ++outer.successes; }, [&] { ++outer.failures; });
    EXPECT_EQ(inner.failures, 1);
    EXPECT_EQ(outer.successes, 1);
    // The row of the failed inner run is kept, because the outer transaction committed it.
    EXPECT_EQ(rawCount("msg"), 1);
}

TEST_F(JTDBHelperTest, FailedCommitCallsFailureAndReleasesTheConnection)
{
    Outcome o;
    helper_->executeEventWithMode(
        1,
        [](JTDBHelper& h, bool&) {
            // The insert succeeds inside the body, but the rollback that follows takes it away
            // before the runner tries to commit.
            EXPECT_TRUE(h.insertData(Dictionary { { "id", "a" } }, "msg"));
            // The body ends the transaction itself, so the runner's COMMIT has nothing to end.
            EXPECT_EQ(h.executeSql("rollback transaction"), Value(true));
            return Value();
        },
        [&](const Value&) { ++o.successes; }, [&] { ++o.failures; });
    // A commit that fails goes to the failure block, although the body itself returned normally
    // and set no flag.
    EXPECT_EQ(o.failures, 1);
    EXPECT_EQ(o.successes, 0);
    EXPECT_FALSE(helper_->database().isOpen());
    bool otherThreadGotIn = false;
    // As the lock belongs to a thread, only another thread can show that the failed commit has
    // released it.
    std::thread([&] { otherThreadGotIn = helper_->tableExists("msg"); }).join();
    EXPECT_TRUE(otherThreadGotIn);
}

TEST_F(JTDBHelperTest, AnotherThreadWaitsForAWholeTransaction)
{
    // Both flags are atomic because the two threads use them at the same time. seenByB can be a
    // plain number, since it is read only after the join; -1 means that B stored nothing and -2
    // that its select was refused.
    std::atomic<bool> bStarted { false };
    std::atomic<bool> bDone { false };
    long long seenByB = -1;
    // Declared outside the body so that it can be joined after the runner returns. A join inside
    // the body would wait for B while B waits for this transaction to end.
    std::thread b;
    helper_->executeEventWithMode(
        1,
        [&](JTDBHelper& h, bool&) {
            EXPECT_TRUE(h.insertData(Dictionary { { "id", "a" } }, "msg"));
            b = std::thread([&] {
                bStarted = true;
                auto rows = helper_->selectDataFromTable("msg", "", {});
                seenByB = rows ? static_cast<long long>(rows->size()) : -2;
                bDone = true;
            });
            // Waits until B is running, so that its select really competes with the rest of the
            // transaction.
            while (!bStarted)
                std::this_thread::yield();
            // Many short steps with a yield after each give B the chance to get in between two
            // inserts if the lock were released there.
            for (int i = 0; i < 50; ++i) {
                EXPECT_TRUE(h.insertData(Dictionary { { "id", "n" + std::to_string(i) } }, "msg"));
                std::this_thread::yield();
            }
            // B must still be waiting at this point, since the lock is held until the whole run is
            // over.
            EXPECT_FALSE(bDone);
            return Value();
        },
        nullptr, nullptr);
    // The join comes before the count is read and guarantees that B's write to seenByB is visible
    // here. The expected 51 is the row "a" plus n0 to n49.
    b.join();
    EXPECT_EQ(seenByB, 51);  // B saw the whole committed transaction, not a part of it
}

}  // namespace
