// Hostile values, names and path ids: values never change a statement's text and come back
// byte for byte; names outside the identifier pattern are refused without touching the file;
// path ids never lead outside their root.
#include "app/storage/JTDBHelper.h"
#include "app/storage/JTDBSource.h"
#include "app/storage/UserFolders.h"
#include "app/storage/internal/SqlBuilder.h"

#include "platform/foundation/AppHome.h"
#include "tests/app/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
namespace sql = storage::internal;

// Gives the values that both value tests run through, each paired with a short name that goes into
// SCOPED_TRACE, so a failure says which value caused it. All are strings except the last, a data
// blob, which takes the isData branch in the round trip test.
std::vector<std::pair<std::string, Value>> hostileValues()
{
    // The explicit length in std::string("a\0b", 3) keeps the NUL and the byte after it; built
    // from the bare literal the string would end at "a". The big value is 65,536 letters plus one
    // quote, 65,537 bytes.
    return {
        { "quote", Value("'") },
        { "doubleQuote", Value("\"") },
        { "dropTable", Value("\"; DROP TABLE msg;--") },
        { "dropTableSingle", Value("'); DROP TABLE msg;--") },
        { "percent", Value("%") },
        { "underscore", Value("_") },
        { "backslash", Value("\\") },
        { "nul", Value(std::string("a\0b", 3)) },
        { "big", Value(std::string(64 * 1024, 'x').append("'")) },
        { "emoji", Value("😀👍🏽") },
        { "cjk", Value("李雷和韩梅梅") },
        { "placeholder", Value("?") },
        { "blobWithQuote", Value(foundation::Data { '\'', 0, ';' }) },
    };
}

class JTDBHelperInjectionTest : public storagetest::HelperTest {
protected:
    // The base SetUp has to come first, because the next line already uses helper_. A failed
    // ASSERT here keeps the test body from running against a missing table.
    void SetUp() override
    {
        HelperTest::SetUp();
        ASSERT_TRUE(helper_->createTable("msg", { "'id' text primary key", "'body' text" }));
    }
};

TEST_F(JTDBHelperInjectionTest, StatementTextsDoNotDependOnValues)
{
    // Each builder is called twice with the same columns and operators, once with the hostile
    // value and once with "x", so a difference in text could only come from the value.
    for (const auto& [name, value] : hostileValues()) {
        SCOPED_TRACE(name);
        Value plain("x");
        // Both statements must exist before their texts are compared, since a refusal has no text
        // to read. The ASSERT returns from this lambda only, so the later comparisons still run.
        auto same = [&](const std::optional<sql::Sql>& a, const std::optional<sql::Sql>& b) {
            ASSERT_TRUE(a && b);
            EXPECT_EQ(a->text, b->text);
        };
        same(sql::insertSql(Dictionary { { "id", value } }, "msg"),
            sql::insertSql(Dictionary { { "id", plain } }, "msg"));
        // The value stands both among the new values and in a condition whose key carries an
        // operator, "id <>".
        same(sql::updateSql(
                 Dictionary { { "body", value } }, "msg", Dictionary { { "id <>", value } }, 1),
            sql::updateSql(
                Dictionary { { "body", plain } }, "msg", Dictionary { { "id <>", plain } }, 1));
        same(sql::deleteSql("msg", Dictionary { { "id", value }, { "body like", value } }, 0),
            sql::deleteSql("msg", Dictionary { { "id", plain }, { "body like", plain } }, 0));
        // Both lists hold one element, so the length of the list cannot account for a difference.
        same(sql::deleteSql("msg", Dictionary { { "id in", Array { value } } }, 0),
            sql::deleteSql("msg", Dictionary { { "id in", Array { plain } } }, 0));
        same(sql::selectSql("msg", "*", Dictionary { { "id", value } }, 1, "", "", 0, 0, 1),
            sql::selectSql("msg", "*", Dictionary { { "id", plain } }, 1, "", "", 0, 0, 1));
        // The value is passed twice, as the text to search for and as the last argument, so both
        // places are tried.
        auto search = sql::searchSql("msg", "*", Dictionary { { "body", value } }, value.string());
        if (sql::searchValueRefusal(Dictionary { { "body", value } })) {
            EXPECT_FALSE(search.has_value());  // NUL or past the pattern limit
        } else {
            same(search,
                sql::searchSql("msg", "*", Dictionary { { "body", plain } }, plain.string()));
        }
        same(sql::mergeUpdateSql(Dictionary { { "id", value }, { "body", value } }, "msg", "id"),
            sql::mergeUpdateSql(Dictionary { { "id", plain }, { "body", plain } }, "msg", "id"));
    }
}

TEST_F(JTDBHelperInjectionTest, HostileValuesRoundTripThroughEveryOperation)
{
    // A pass must leave the table empty for the next one, which the count of zero near the end of
    // the loop checks.
    for (const auto& [name, value] : hostileValues()) {
        SCOPED_TRACE(name);
        // The value is also the primary key, so the select, update and delete below find the row
        // only if it is bound and compared unchanged.
        Dictionary key { { "id", value } };
        ASSERT_TRUE(helper_->insertData(Dictionary { { "id", value }, { "body", value } }, "msg"));
        auto rows = helper_->selectDataFromTable("msg", "", key);
        ASSERT_TRUE(rows && rows->size() == 1);
        // A blob must come back as a blob; the other values are compared in their string form.
        EXPECT_EQ((*rows)[0].get("body"), value.isData() ? value : Value(value.string()));

        ASSERT_TRUE(helper_->updateData(Dictionary { { "body", value } }, "msg", key, 1));
        // The row with this id already exists, so this merge has to update it rather than add a
        // second one.
        ASSERT_TRUE(
            helper_->mergeData(Dictionary { { "id", value }, { "body", value } }, "msg", "id"));
        if (value.isString()) {
            // Searching for the value finds exactly its own row: wildcards are literal. A value
            // holding NUL or past SQLite's pattern limit is refused rather than matching every
            // row or none.
            ASSERT_TRUE(
                helper_->insertData(Dictionary { { "id", "other" }, { "body", "plain" } }, "msg"));
            // The row "other" is there to catch a live wildcard: an unescaped "%" or "_" would
            // match "plain" as well and give two rows instead of one.
            auto found = helper_->searchDataFromTable("msg", "*", Dictionary { { "body", value } });
            // The two extra bytes are the "%" put before and after the value. Bytes added by
            // escaping are not counted, which is enough here because the values with wildcards or
            // backslashes are very short.
            bool refused = value.string().find('\0') != std::string::npos
                || value.string().size() + 2 > sql::kMaxLikePatternBytes;
            if (refused) {
                EXPECT_FALSE(found.has_value());
            } else {
                ASSERT_TRUE(found.has_value());
                EXPECT_EQ(found->size(), 1u);
            }
            ASSERT_TRUE(helper_->deleteDataFromTable("msg", Dictionary { { "id", "other" } }, 1));
        }
        // The blob skips the search block but is still deleted here, through a list condition.
        ASSERT_TRUE(
            helper_->deleteDataFromTable("msg", Dictionary { { "id in", Array { value } } }, 1));
        // Zero rows shows that the list condition matched the stored key for this value.
        EXPECT_EQ(rawCount("msg"), 0);
        EXPECT_TRUE(helper_->tableExists("msg"));
    }
}

TEST_F(JTDBHelperInjectionTest, NamesOutsideThePatternAreRefusedAndTouchNothing)
{
    // This one row is the witness: after every bad name the count must still be 1.
    ASSERT_TRUE(helper_->insertData(Dictionary { { "id", "keep" } }, "msg"));
    // The names fail in different ways: punctuation, a leading digit, no characters at all, an
    // embedded NUL (kept by the explicit length 5), spaces and a non-ASCII letter.
    std::vector<std::string> names = { "msg; DROP TABLE msg", "msg--", "m'sg", "msg\"", "msg)",
        "1msg", "", std::string("msg\0x", 5), "msg where 1=1 or id", "表" };
    for (const std::string& bad : names) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(helper_->insertData(Dictionary { { "id", "n" } }, bad));
        // Here the table name is good and the bad name is a column, so column names have to be
        // checked too.
        EXPECT_FALSE(helper_->insertData(Dictionary { { bad, "n" } }, "msg"));
        EXPECT_FALSE(helper_->bulkInsertData({ Dictionary { { "id", "n" } } }, bad));
        EXPECT_FALSE(helper_->mergeData(Dictionary { { "id", "n" } }, bad, "id"));
        EXPECT_FALSE(helper_->mergeData(Dictionary { { bad, "n" } }, "msg", bad));
        EXPECT_FALSE(helper_->updateData(
            Dictionary { { "body", "n" } }, bad, Dictionary { { "id", 1 } }, 1));
        EXPECT_FALSE(
            helper_->updateData(Dictionary { { bad, "n" } }, "msg", Dictionary { { "id", 1 } }, 1));
        EXPECT_FALSE(helper_->deleteDataFromTable(bad, Dictionary { { "id", "keep" } }, 1));
        EXPECT_FALSE(helper_->deleteAllDataFromTable(bad));
        // Selects and searches show a refusal as an absent result, which is not the same as an
        // empty set of rows.
        EXPECT_FALSE(helper_->selectDataFromTable(bad, "", {}).has_value());
        EXPECT_FALSE(
            helper_->searchDataFromTable(bad, "", Dictionary { { "id", "k" } }).has_value());
        EXPECT_FALSE(helper_->createTable(bad, { "'a' text" }));
        EXPECT_FALSE(helper_->addColumn("'a' text", bad));
        EXPECT_FALSE(helper_->columnExists("id", bad));
        // The empty name is left out of this block because an empty column list is a valid
        // argument to a select, as the round trip test uses it.
        if (!bad.empty()) {
            EXPECT_FALSE(
                helper_->deleteDataFromTable("msg", Dictionary { { bad + " <>", "x" } }, 1));
            // A delete with an empty list on a good column succeeds without matching a row, so
            // false here shows that the name is checked even when there are no values to bind.
            EXPECT_FALSE(
                helper_->deleteDataFromTable("msg", Dictionary { { bad + " in", Array {} } }, 1));
            EXPECT_FALSE(
                helper_->searchDataFromTable("msg", "", Dictionary { { bad, "k" } }).has_value());
            EXPECT_FALSE(helper_->selectDataFromTable("msg", bad, {}).has_value());
            // Only the last argument is bad. The check after the loop makes sure that the refusal
            // leaves no table "t2" behind.
            EXPECT_FALSE(helper_->createTable("t2", { "'a' text" }, { bad }));
        }
        EXPECT_EQ(rawCount("msg"), 1);
    }
    EXPECT_FALSE(helper_->tableExists("t2"));
}

TEST(UserFolderInjectionTest, PathIdsStayUnderTheirRoot)
{
    testsupport::TempHome home;
    struct Case {
        std::string id;
        bool accepted;
    };
    // An id must be a single path component: "a/b" is refused although it would stay under the
    // root. "%2e%2e" and "..a" are accepted because to the filesystem they are ordinary names, not
    // steps to the parent.
    std::vector<Case> cases = {
        { "../", false },
        { "..", false },
        { ".", false },
        { "/abs", false },
        { "a/../../b", false },
        { "a/b", false },
        { "", false },
        { std::string("a\0b", 3), false },
        { "%2e%2e", true },
        { "..a", true },
        { "100", true },
        { "张三", true },
    };
    // weakly_canonical also works for paths whose last parts do not exist yet. The root and the
    // results go through the same call, so links in the home path cannot make them differ.
    auto root = std::filesystem::weakly_canonical(home.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The id under test takes one position at a time while the other arguments stay valid, so
        // a refusal can only be due to that id.
        std::vector<std::optional<std::string>> paths = {
            NSUtil::cacheDir4User(c.id, "7"),
            NSUtil::cacheDir4User("100", c.id),
            NSUtil::userDocumentsDir(c.id, "7"),
            NSUtil::sessionCacheDir("100", "7", c.id),
            NSUtil::cloudDiscCacheDir("100", c.id),
            NSUtil::messageFileFullPath("100", "7", "s", c.id),
            NSUtil::messageFileFullPath("100", "7", c.id, "f.jpg"),
        };
        for (const auto& path : paths) {
            EXPECT_EQ(path.has_value(), c.accepted);
            if (path) {
                auto canonical = std::filesystem::weakly_canonical(*path);
                auto [r, p] = std::mismatch(root.begin(), root.end(), canonical.begin());
                // The comparison goes by path component, not by character, so a sibling such as
                // "home2" would not count as lying under "home".
                EXPECT_EQ(r, root.end()) << *path;
            }
        }
        EXPECT_EQ(JTDBSource::dbHelperWithUserID(c.id, "7") != nullptr, c.accepted);
        (void)JTDBSource::removeHelperWithUserID(c.id, "7");
    }
    // Unlike ids, these paths may have several components, as "photos/a.jpg" below shows.
    // "a/../../x" goes down one level and up two, so it would end beside the root.
    for (std::string relative : { "../x", "/etc/passwd", "a/../../x", "" }) {
        SCOPED_TRACE(relative);
        EXPECT_FALSE(NSUtil::filePathOfCaches(relative).has_value());
        EXPECT_FALSE(NSUtil::filePathOfDocuments(relative).has_value());
        EXPECT_FALSE(NSUtil::filePathOfLibrary(relative).has_value());
        EXPECT_FALSE(NSUtil::filePathOfTmp(relative).has_value());
    }
    EXPECT_EQ(NSUtil::filePathOfCaches("photos/a.jpg"),
        (foundation::AppHome::caches() / "photos/a.jpg").string());
}

TEST(UserFolderInjectionTest, PlainIdsAreShortRunsOfLettersDigitsUnderscoresAndDashes)
{
    struct Case {
        std::string id;
        bool plain;
    };
    // The lengths 64 and 65 mark the limit on both sides. This check is stricter than the one for
    // path ids: "张三" is accepted as a folder name above but is not a plain id.
    const std::vector<Case> cases = {
        { "100", true },
        { "a-B_9", true },
        { std::string(64, 'x'), true },
        { std::string(65, 'x'), false },
        { "", false },
        { ".", false },
        { "..", false },
        { "a/b", false },
        { "a b", false },
        { "a.b", false },
        { std::string("a\0b", 3), false },
        { "张三", false },
        { "100'--", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(NSUtil::isPlainID(c.id), c.plain);
    }
}

}  // namespace
