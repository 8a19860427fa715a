// Column definitions: the ones the stores, benchmarks and tests write today and the forms the
// grammar allows are accepted, and SQLite takes every one of them; anything that could carry a
// second column, a comment or a clause outside the grammar is refused before the file is touched.
#include "app/storage/internal/ColumnDefinition.h"

#include "app/storage/internal/SqlBuilder.h"
#include "tests/app/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using foundation::Dictionary;
using foundation::Value;
namespace sql = storage::internal;

// One accepted definition and what the tests expect of it. An entry with two members leaves
// addable at true, so only those that ALTER TABLE ADD would turn down need the third.
struct Accepted {
    std::string definition;
    // An explicit null counts too: "a text default null" has a default, "'a' TEXT" has none.
    bool hasDefault;
    // ALTER TABLE ADD takes no key, no unique column, no NOT NULL without a default and no
    // default that is not a constant.
    bool addable = true;
};

// Both the grammar test and the SQLite test walk this list, so a new entry has to pass the parser
// and be valid SQL for the engine. The third member follows SQLite's rules: current_timestamp is
// not a constant, hence false, while "not null default ''" brings a constant default and can be
// added.
std::vector<Accepted> accepted()
{
    return {
        // In use today.
        { "'ID' text primary key", false, false },
        { "'objName' text", false },
        { "'sortIndex' integer", false },
        { "isClear integer", false },
        { "'r' real", false },
        { "'x' numeric", false },
        { "'b' blob", false },
        { "'i' integer primary key autoincrement", false, false },
        { "'a' TEXT", false },
        { "'a' UNSIGNED BIG INT default(0)", true },
        { "'n' integer default(0)", true },
        { "'a' bool", false },
        { "pic blob", false },
        // Other forms of the grammar.
        { "\"a\" varchar(255) not null", false, false },
        { "[a] decimal(10, 5)", false },
        { "a DOUBLE PRECISION", false },
        { "a Varying Character(20) Collate NoCase", false },
        { "a text unique", false, false },
        { "a integer primary key desc", false, false },
        { "  a \t text  ", false },
        { "a datetime default current_timestamp", true, false },
        { "a date default CURRENT_DATE", true, false },
        { "a text default null", true },
        { "a text default (null)", true },
        { "a integer default -1", true },
        { "a real default +1.5e3", true },
        { "a text default 'x'", true },
        { "a text default ''", true },
        { "a text default '-- not a comment; nor a second statement'", true },
        { "a text default ('x') collate binary", true },
        { "a text not null default '' collate rtrim", true },
    };
}

std::vector<std::string> refused()
{
    // Being valid SQL is not enough: SQLite itself takes a column without a type, a check or a
    // references clause, yet the grammar leaves them out. The two entries built with a length hold
    // a NUL byte; without the 9 and the 19 the string would end at that byte and test an unclosed
    // quote instead.
    return {
        "",
        "   ",
        "a",
        "'a'",
        "'a'text",
        "a text) --",
        "a text, b text",
        "a text -- comment",
        "a text /* comment */",
        "'a' text); DROP TABLE x;--",
        "a text; drop table t",
        "a;b text",
        "'a b' text",
        std::string("'a\0' text", 9),
        "'a' \"text\"",
        "a nosuchtype",
        "a text text",
        "a int(",
        "a varchar(255",
        "a varchar(-1)",
        "a varchar(1,)",
        "a varchar(x)",
        "a text not",
        "a text null",
        "a text primary",
        "a text primary key key",
        "a text default",
        "a text default x",
        "a text default 'x",
        "a text default 'x''y'",
        "a text default 'x' 'y'",
        std::string("a text default 'x\0'", 19),
        "a text default (1",
        "a text default 1 2",
        "a text default -",
        "a text default 1e",
        "a text collate",
        "a text collate french",
        "a text check (a <> '')",
        "a text references b(id)",
        "a text as (1)",
        "a text generated always as (1)",
        "a text unique on conflict replace",
        "a text constraint c not null",
        "a text = 1",
        "a text \\",
    };
}

TEST(ColumnDefinitionTest, TheGrammarAcceptsItsFormsOnly)
{
    for (const Accepted& c : accepted()) {
        SCOPED_TRACE(c.definition);
        auto parsed = sql::parseColumnDefinition(c.definition);
        // ASSERT ends the test on a refusal, since the next line dereferences the result.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->hasDefault, c.hasDefault);
        EXPECT_TRUE(sql::createTableSql("T", { c.definition }).has_value());
        // Building the text checks the grammar only, not what ALTER TABLE allows, so this holds
        // for entries with addable false as well, such as "a text unique".
        EXPECT_TRUE(sql::addColumnSql(c.definition, "T").has_value());
    }
    for (const std::string& definition : refused()) {
        SCOPED_TRACE(definition);
        EXPECT_FALSE(sql::parseColumnDefinition(definition).has_value());
        // The refused definition stands second, after a good one, so a builder that looked at the
        // first column alone would fail here.
        EXPECT_FALSE(sql::createTableSql("T", { "'ok' text", definition }).has_value());
        EXPECT_FALSE(sql::addColumnSql(definition, "T").has_value());
    }
}

class ColumnDefinitionFileTest : public storagetest::HelperTest { };

TEST_F(ColumnDefinitionFileTest, SQLiteTakesEveryAcceptedDefinition)
{
    ASSERT_TRUE(helper_->createTable("base", { "'id' text" }));
    int n = 0;
    for (const Accepted& c : accepted()) {
        SCOPED_TRACE(c.definition);
        std::string table = "t" + std::to_string(n++);
        EXPECT_TRUE(helper_->createTable(table, { c.definition }));
        EXPECT_TRUE(helper_->tableExists(table));
        if (c.addable) {
            EXPECT_TRUE(helper_->addColumn(c.definition, "base"));
            // Many entries name their column a, and adding a second column of that name to one
            // table is an error. Dropping base and making it again gives the next definition a
            // table with id alone.
            ASSERT_EQ(helper_->executeSql("drop table base"), Value(true));
            ASSERT_TRUE(helper_->createTable("base", { "'id' text" }));
        }
    }
}

TEST_F(ColumnDefinitionFileTest, RefusedDefinitionsTouchNothing)
{
    ASSERT_TRUE(helper_->createTable("base", { "'id' text" }));
    for (const std::string& definition : refused()) {
        SCOPED_TRACE(definition);
        // The table name can stay the same for every entry because no call is expected to create
        // it.
        EXPECT_FALSE(helper_->createTable("t", { "'ok' text", definition }));
        EXPECT_FALSE(helper_->tableExists("t"));
        EXPECT_FALSE(helper_->addColumn(definition, "base"));
    }
    // Counted after the whole run: one column in base and one table in the file show that no
    // refused definition left a trace, whatever the calls answered.
    auto columns = helper_->executeSql("select name from pragma_table_info('base')");
    ASSERT_EQ(columns.count(), 1u);
    EXPECT_EQ(
        helper_->executeSql("select name from sqlite_master where type = 'table'").count(), 1u);
}

// A definition's own DEFAULT is the one the column gets: no second DEFAULT is appended after it.
TEST_F(ColumnDefinitionFileTest, AnOwnDefaultIsKept)
{
    ASSERT_TRUE(helper_->createTable("t",
        { "'id' text primary key", "'label' text default 'none'", "'n' integer default(5)",
            "'plain' text" }));
    // Covers ALTER TABLE next to the CREATE TABLE above. The row inserted afterwards names id
    // alone, so none of the other four values comes from the caller.
    ASSERT_TRUE(helper_->addColumn("'added' text default 'later'", "t"));
    ASSERT_TRUE(helper_->insertData(Dictionary { { "id", "k" } }, "t"));
    auto rows = helper_->selectDataFromTable("t", "", {});
    ASSERT_TRUE(rows && rows->size() == 1);
    const Dictionary& row = (*rows)[0];
    EXPECT_EQ(row.get("label"), Value("none"));
    EXPECT_EQ(row.get("n"), Value(5));
    // A column that states no default reads back as empty text here, not as null.
    EXPECT_EQ(row.get("plain"), Value(""));
    EXPECT_EQ(row.get("added"), Value("later"));
}

}  // namespace
