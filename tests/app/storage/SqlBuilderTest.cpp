// Golden SQL texts of the builder: the stores were written against these exact texts.
#include "app/storage/internal/SqlBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace storage::internal {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

// Checks the builder's output against fixed texts, without a database. Each row pairs the result
// of one builder call with the text and the bound values expected from it. The values travel apart
// from the text, in the order of its question marks, so both have to match. The result is an
// optional because the builders return nothing when a name is not acceptable, which the later
// tests cover.
struct Golden {
    const char* name;
    std::optional<Sql> sql;
    std::string text;
    std::vector<Value> args;
};

// In the update and delete calls the last number picks the word between conditions, 1 for "and"
// and 0 for "or". In the select calls, the number after the order column picks desc for 1 and asc
// for 0. The two after it are start and count: 0 and 20 give "limit 0, 20", while a count of 0 or
// a start of kNoLimitStart leaves the limit out.
std::vector<Golden> goldenCases()
{
    // Column order follows the order in which the keys were put in, which the second case shows by
    // swapping them.
    Dictionary ab { { "a", 1 }, { "b", "x" } };
    // The merge update writes every key, the id included, and then binds the id once more for the
    // where part: 7, "n", 7.
    Dictionary idName { { "id", 7 }, { "name", "n" } };
    // A condition key may carry its operator: "timeStamp <" becomes "timeStamp < ?", and a bare
    // key gets an equals sign. A key ending in "in" takes an array and gets one question mark per
    // element. With an empty array it becomes "in ()", which SQLite accepts and which matches no
    // row.
    return {
        { "Insert", insertSql(ab, "T"), "insert into T (a,b) values  (?,?)", { 1, "x" } },
        { "InsertKeepsDictionaryOrder", insertSql(Dictionary { { "b", "x" }, { "a", 1 } }, "T"),
            "insert into T (b,a) values  (?,?)", { "x", 1 } },
        { "MergeInsert", mergeInsertSql("T", "id", 7), "insert into T (id) values (?)", { 7 } },
        { "MergeUpdate", mergeUpdateSql(idName, "T", "id"), "update T set id=?, name=? where id=?",
            { 7, "n", 7 } },
        { "UpdateAnd", updateSql(ab, "T", Dictionary { { "id", 3 } }, 1),
            "update T set a = ?, b = ? where  id = ? ", { 1, "x", 3 } },
        { "UpdateOrTwoKeys", updateSql(ab, "T", Dictionary { { "id", 3 }, { "k", 4 } }, 0),
            "update T set a = ?, b = ? where  id = ? or k = ? ", { 1, "x", 3, 4 } },
        { "DeleteWithOperatorKey", deleteSql("T", Dictionary { { "timeStamp <", 5 } }, 1),
            "delete from T where  timeStamp < ? ", { 5 } },
        { "DeleteInList",
            deleteSql("T", Dictionary { { "sessionID in", Array { "s1", "s2" } }, { "k", 1 } }, 1),
            "delete from T where  sessionID in (?,?) and k = ? ", { "s1", "s2", 1 } },
        { "EmptyInListMatchesNothing",
            deleteSql("T", Dictionary { { "sessionID in", Array {} } }, 1),
            "delete from T where  sessionID in () ", {} },
        { "KeyIsTrimmed", deleteSql("T", Dictionary { { "  a >=\n", 1 } }, 1),
            "delete from T where  a >= ? ", { 1 } },
        { "LikeOperatorBindsThePattern", deleteSql("T", Dictionary { { "a like", "%x%" } }, 0),
            "delete from T where  a like ? ", { "%x%" } },
        { "SelectAll", selectSql("T", "", {}, 1, "", "", 0, kNoLimitStart, 0), "select * from T",
            {} },
        { "SelectFull", selectSql("T", "a,b", Dictionary { { "c", 1 } }, 1, "a", "b", 1, 0, 20),
            "select a,b from T where  c = ?  group by a order by b desc limit 0, 20", { 1 } },
        { "SelectAscendingWithoutLimit",
            selectSql("T", " * ", {}, 1, "", "ts", 0, kNoLimitStart, 20),
            "select  *  from T order by ts asc", {} },
        { "SelectZeroCountHasNoLimit", selectSql("T", "*", {}, 1, "", "", 0, 5, 0),
            "select * from T", {} },
        { "SelectAggregate", selectSql("T", "count(*) as n", {}, 1, "", "", 0, kNoLimitStart, 0),
            "select count(*) as n from T", {} },
        { "Search",
            searchSql("ContactTable", "*", Dictionary { { "name", "li" }, { "phone", "li" } },
                std::nullopt),
            "select * from ContactTable where name LIKE '%' || ? || '%' ESCAPE '\\' or phone LIKE "
            "'%' || ? || '%' ESCAPE '\\'",
            { "li", "li" } },
        { "SearchInCorpIsAnEquality",
            searchSql("ContactTable", "*", Dictionary { { "name", "li" }, { "phone", "li" } },
                std::string("12")),
            "select * from ContactTable where (name LIKE '%' || ? || '%' ESCAPE '\\' or phone LIKE "
            "'%' || ? || '%' ESCAPE '\\') and corpID = ?",
            { "li", "li", "12" } },
        { "SearchInCorpWithoutConditions", searchSql("T", "*", {}, std::string("12")),
            "select * from T where corpID = ?", { "12" } },
        { "SearchWithoutConditions", searchSql("T", "*", {}, std::nullopt), "select * from T", {} },
        { "SearchEscapesWildcards",
            searchSql("T", "*", Dictionary { { "a", "5%_\\" } }, std::nullopt),
            "select * from T where a LIKE '%' || ? || '%' ESCAPE '\\'", { "5\\%\\_\\\\" } },
    };
}

TEST(SqlBuilderTest, TextsAndArgumentsMatchTheGoldenForms)
{
    for (const Golden& c : goldenCases()) {
        SCOPED_TRACE(c.name);
        // This must stop the test, since reading an empty optional below would be undefined.
        ASSERT_TRUE(c.sql.has_value());
        EXPECT_EQ(c.sql->text, c.text);
        // The text alone cannot show two swapped values, because every placeholder looks the same.
        EXPECT_EQ(c.sql->args, c.args);
    }
}

TEST(SqlBuilderTest, SchemaTexts)
{
    // The primary key column ends in "key" and not in "text", so it gets only DEFAULT 0, while the
    // plain text column gets NOT NULL and an empty string.
    EXPECT_EQ(createTableSql("updateRecord", { "'ID' text primary key", "'objName' text" }),
        "CREATE TABLE updateRecord('ID' text primary key DEFAULT 0, 'objName' text NOT "
        "NULL DEFAULT '')");
    EXPECT_EQ(createTableSql("T",
                  { "'n' integer", "'r' real", "'x' numeric", "'b' blob",
                      "'i' integer primary key autoincrement" }),
        "CREATE TABLE T('n' integer NOT NULL DEFAULT 0, 'r' real NOT NULL DEFAULT 0, 'x' "
        "numeric NOT NULL DEFAULT 0, 'b' blob DEFAULT 0, 'i' integer primary key "
        "autoincrement NOT NULL DEFAULT 0)");
    // The double space is part of the expected text: one space follows the definition and the
    // suffix starts with another.
    EXPECT_EQ(addColumnSql("isClear integer", "T"),
        "alter table T add isClear integer  NOT NULL DEFAULT 0");
    EXPECT_EQ(addColumnSql("note text", "T"), "alter table T add note text  NOT NULL DEFAULT ''");
    // An added blob column gets no suffix at all, which leaves only the trailing space, whereas
    // the same column in a create statement gets DEFAULT 0.
    EXPECT_EQ(addColumnSql("pic blob", "T"), "alter table T add pic blob ");
    EXPECT_EQ(createIndexSql("T", "sessionID"), "CREATE INDEX T_sessionID_idx ON T(sessionID)");
    // The long runs of spaces belong to the text and must stay when this string is edited.
    EXPECT_EQ(tableCountSql("T"),
        "select count(*)            from sqlite_master            "
        "where type ='table' and name = 'T'");
}

TEST(SqlBuilderTest, SuffixFollowsTheExactLowerCaseEnding)
{
    // The two suffixes differ only for an ending that is not recognized and has no default of its
    // own: creating a table adds DEFAULT 0, adding a column adds nothing.
    struct Case {
        const char* definition;
        const char* forCreate;
        const char* forAdd;
    };
    for (const Case& c : std::vector<Case> {
             { "'a' text", " NOT NULL DEFAULT ''", " NOT NULL DEFAULT ''" },
             { "'a' TEXT", " DEFAULT 0", "" },
             { "'a' integer", " NOT NULL DEFAULT 0", " NOT NULL DEFAULT 0" },
             { "'a' text primary key", " DEFAULT 0", "" },
             // An own DEFAULT is not followed by a second one, which would replace it.
             { "'a' UNSIGNED BIG INT default(0)", "", "" },
             { "'a' text default 'x'", "", "" },
             { "'a' bool", " DEFAULT 0", "" },
         }) {
        SCOPED_TRACE(c.definition);
        // The flag is true for a create statement and false for an added column.
        EXPECT_EQ(definitionSuffix(c.definition, true), c.forCreate);
        EXPECT_EQ(definitionSuffix(c.definition, false), c.forAdd);
    }
}

TEST(SqlBuilderTest, NamesOutsideThePatternAreRefused)
{
    // The last name needs its explicit length of 3. As a plain literal it would end at the NUL and
    // become "t", which is a valid name.
    std::vector<std::string> names = { "", "1a", "a b", "a;drop", "a'", "a\"", "a-b", "ä", "a.b",
        "x); DROP TABLE y;--", std::string("t\0x", 3) };
    for (const std::string& bad : names) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(isIdentifier(bad));
        // The same bad name is tried in each place where a name enters the text: table, inserted
        // column, condition key, updated column, searched column and merge key. Names cannot be
        // bound like values, so the pattern check is what keeps them from changing the statement.
        EXPECT_FALSE(insertSql(Dictionary { { "a", 1 } }, bad).has_value());
        EXPECT_FALSE(insertSql(Dictionary { { bad, 1 } }, "T").has_value());
        EXPECT_FALSE(selectSql(bad, "*", {}, 1, "", "", 0, kNoLimitStart, 0).has_value());
        // The operator is added so that the check is seen to apply to the column part of the key,
        // after the two are separated.
        EXPECT_FALSE(deleteSql("T", Dictionary { { bad + " <", 1 } }, 1).has_value());
        EXPECT_FALSE(
            updateSql(Dictionary { { bad, 1 } }, "T", Dictionary { { "a", 1 } }, 1).has_value());
        EXPECT_FALSE(searchSql("T", "*", Dictionary { { bad, "x" } }, std::nullopt).has_value());
        EXPECT_FALSE(mergeUpdateSql(Dictionary { { "id", 1 } }, "T", bad).has_value());
        if (bad.empty())
            continue;  // an empty group or order text means none, and " in" alone is "in"
        EXPECT_FALSE(deleteSql("T", Dictionary { { bad + " in", Array { 1 } } }, 1).has_value());
        // A valid second column follows the bad one, so the items of the list have to be checked
        // one by one.
        EXPECT_FALSE(selectSql("T", bad + ",a", {}, 1, "", "", 0, kNoLimitStart, 0).has_value());
        EXPECT_FALSE(selectSql("T", "*", {}, 1, bad, "", 0, kNoLimitStart, 0).has_value());
        EXPECT_FALSE(selectSql("T", "*", {}, 1, "", bad, 0, kNoLimitStart, 0).has_value());
        EXPECT_FALSE(createIndexSql("T", bad).has_value());
    }
    // A definition is more than a name, so its parts are checked too: nothing may follow the type,
    // a quoted default may not contain a stray quote, and the column name must fit the pattern
    // even inside quotes.
    for (const char* badDefinition : { "'a' text); DROP TABLE x;--", "'a' text default 'x'y'",
             "a;b text", "'a b' text", "'a\0' text" }) {
        SCOPED_TRACE(badDefinition);
        EXPECT_FALSE(createTableSql("T", { badDefinition }).has_value());
        EXPECT_FALSE(addColumnSql(badDefinition, "T").has_value());
    }
}

TEST(SqlBuilderTest, EscapeLikeMarksEveryWildcard)
{
    // The backslash is the escape character in the LIKE clause, so it has to be doubled along with
    // marking the percent sign and the underscore. Nine characters become twelve. The single quote
    // stays as it is because the pattern is bound and never becomes part of the statement text.
    EXPECT_EQ(escapeLike("a%b_c\\d'e"), "a\\%b\\_c\\\\d'e");
    EXPECT_EQ(escapeLike(""), "");
}

}  // namespace
}  // namespace storage::internal
