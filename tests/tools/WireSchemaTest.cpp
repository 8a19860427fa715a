// The wire schema and the mapping database generated from it: the checked-in schema, the
// exact table layout the client reads, the keys other parts of the app rely on, and the
// refusal of schemas that would make a wrong database.
#include "tools/wire/WireSchema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace wire {
namespace {

// The tests load the checked-in schema, write databases from it and read them back through SQLite
// to compare rows with the schema in memory. The fixture gives each of its tests a freshly loaded
// schema and a scratch directory, which is removed afterwards. Refused schemas are parsed straight
// from text and need no fixture. The last test runs the command-line tool as a separate process
// and judges it by its exit code and the files it leaves.
const std::string kSchemaPath = std::string(ORBALT_SOURCE_DIR) + "/resources/wire/models.json";

using Rows = std::vector<std::vector<std::string>>;

// Returns each cell as text, with SQL NULL as "<null>". A database that does not open or a
// statement that does not compile gives no rows rather than an error, so callers check the row
// count or compare with rows they expect.
Rows query(const std::string& dbPath, const std::string& sql)
{
    sqlite3* db = nullptr;
    Rows rows;
    // Read-only mode keeps a wrong path from creating an empty database.
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed too.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // The pointer belongs to SQLite and is valid only until the next step or finalize,
                // so the text is copied at once. It is null for SQL NULL, which must not reach the
                // std::string constructor.
                auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                row.emplace_back(text ? text : "<null>");
            }
            rows.push_back(std::move(row));
        }
    }
    // The statement goes before the connection, since sqlite3_close() refuses to close while one
    // is open. Finalizing the null statement left by a failed prepare does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

class WireSchemaTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run in parallel processes out of each
        // other's directory.
        dir_ = std::filesystem::temp_directory_path()
            / ("wire-test-" + std::to_string(getpid()) + "-"
                + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        std::string error;
        auto schema = WireSchema::load(kSchemaPath, &error);
        // A fatal failure here skips the test body but still runs TearDown(), so the directory is
        // removed and no test sees an unloaded schema.
        ASSERT_TRUE(schema) << error;
        schema_ = std::move(*schema);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    WireSchema schema_;
};

TEST_F(WireSchemaTest, CheckedInSchemaMapsTheEightServerModels)
{
    std::set<std::string> names;
    for (const WireClass& c : schema_.classes())
        names.insert(c.name);
    EXPECT_EQ(names,
        (std::set<std::string> { "JTContacter", "JTContacterDeptInfo", "JTCorpInfo", "JTDepartment",
            "JTRecommendCorpInfo", "JTTaskInfo", "JTTaskStatusInfo", "JTUserInfo" }));
}

TEST_F(WireSchemaTest, KeysTheAppReadsByNameAreTheFixedOnes)
{
    struct Case {
        const char* cls;
        const char* property;
        const char* key;
    };
    // The keys are spelled out because they do not follow from the property names by one rule:
    // belongDeptID becomes belong_dept_id, but transitLogo stays as it is, pinYin becomes pinyin
    // and membersID becomes members.
    for (const Case& c : { Case { "JTContacter", "contacterID", "user_id" },
             Case { "JTContacter", "signature", "signature" },
             Case { "JTContacter", "contacterDeptInfoArray", "user_dept_info" },
             Case { "JTContacter", "actionType", "action_type" },
             Case { "JTContacter", "pinYin", "pinyin" }, Case { "JTContacter", "phone", "phone" },
             Case { "JTContacter", "avatarUpdateTime", "avatar_update_time" },
             Case { "JTContacterDeptInfo", "listPriority", "addresslist_priority" },
             Case { "JTDepartment", "belongDeptID", "belong_dept_id" },
             Case { "JTDepartment", "deptName", "dept_name" },
             Case { "JTCorpInfo", "corpName", "corp_name" },
             Case { "JTCorpInfo", "corpID", "corp_id" },
             Case { "JTCorpInfo", "transitLogo", "transitLogo" },
             Case { "JTRecommendCorpInfo", "userState", "user_state" },
             Case { "JTTaskInfo", "membersID", "members" },
             Case { "JTTaskInfo", "quoteType", "quote_type" },
             Case { "JTTaskStatusInfo", "packetID", "packet_id" },
             Case { "JTTaskStatusInfo", "contentType", "content_type" },
             Case { "JTUserInfo", "userDeptInfoArray", "user_dept_info" },
             Case { "JTUserInfo", "userID", "user_id" } }) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.property);
        EXPECT_EQ(schema_.key(c.cls, c.property), c.key);
    }
}

TEST_F(WireSchemaTest, DatabaseHasOneTablePerClassWithTheFourTextColumnsInSchemaOrder)
{
    std::string path = (dir_ / "JTDataObjectConfig.sqlite").string();
    std::string error;
    ASSERT_TRUE(schema_.writeDatabase(path, &error)) << error;

    Rows tables = query(path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    // Together with the lookup of each class below, the equal count rules out extra tables.
    EXPECT_EQ(tables.size(), schema_.classes().size());
    for (const WireClass& c : schema_.classes()) {
        SCOPED_TRACE(c.name);
        // table_info gives one row per column of the table, with the column's name at index 1 and
        // its declared type at index 2.
        Rows columns = query(path, "PRAGMA table_info(\"" + c.name + "\")");
        ASSERT_EQ(columns.size(), 4u);
        std::vector<std::string> names, types;
        for (const auto& col : columns) {
            names.push_back(col[1]);
            types.push_back(col[2]);
        }
        EXPECT_EQ(names,
            (std::vector<std::string> {
                "property_name", "property_type", "content_type", "net_filed_name" }));
        EXPECT_EQ(types, (std::vector<std::string> { "TEXT", "TEXT", "TEXT", "TEXT" }));
        // Rows come back in the order the mapping reads them: the schema's order.
        Rows rows = query(path, "SELECT * FROM \"" + c.name + "\"");
        // Has to be fatal: the loop below uses one index for both the rows and the properties.
        ASSERT_EQ(rows.size(), c.properties.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const WireProperty& p = c.properties[i];
            EXPECT_EQ(rows[i], (std::vector<std::string> { p.name, p.type, p.content, p.key }));
        }
    }
    // The loop above compares the database with the loaded schema; this row is pinned by literals
    // instead. The list behind user_dept_info must name its element class in content_type.
    Rows list = query(path,
        "SELECT property_type, content_type FROM JTContacter WHERE "
        "net_filed_name = 'user_dept_info'");
    EXPECT_EQ(list, (Rows { { "NSArray", "JTContacterDeptInfo" } }));
}

TEST_F(WireSchemaTest, BuildGeneratedTheSameDatabase)
{
    std::string built = std::string(ORBALT_BINARY_DIR) + "/resources/JTDataObjectConfig.sqlite";
    // query() gives no rows for a missing file, so the file's presence is checked on its own.
    ASSERT_TRUE(std::filesystem::exists(built));
    std::string fresh = (dir_ / "fresh.sqlite").string();
    std::string error;
    ASSERT_TRUE(schema_.writeDatabase(fresh, &error)) << error;
    for (const WireClass& c : schema_.classes()) {
        std::string sql = "SELECT * FROM \"" + c.name + "\"";
        // Compares rows, not file bytes, so only the mapping has to agree. A built database that
        // lags behind the checked-in schema fails here, under the name of the class that differs.
        EXPECT_EQ(query(built, sql), query(fresh, sql)) << c.name;
    }
}

struct BadSchemaCase {
    const char* name;
    const char* text;
};

class BadSchemaTest : public testing::TestWithParam<BadSchemaCase> { };

// A refusal has two parts: parse() returns an empty result, and it fills in the error text.
TEST_P(BadSchemaTest, IsRefusedWithAReason)
{
    std::string error;
    EXPECT_FALSE(WireSchema::parse(GetParam().text, &error));
    EXPECT_FALSE(error.empty());
}

// The later cases are complete schemas apart from the named mistake. In RepeatedKey, properties a
// and b both claim key k; in UnknownElementClass, the list names B while only A is declared. The
// escaped quote in ClassNameWithQuote is JSON's own, so the class name really contains a quote,
// which would end a quoted table name in SQL. The lambda turns each name into the test's suffix,
// so names must be unique and use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, BadSchemaTest,
    testing::Values(BadSchemaCase { "NotJson", "classes:" },
        BadSchemaCase { "WrongVersion", R"({"schemaVersion":2,"classes":[]})" },
        BadSchemaCase { "NoClasses", R"({"schemaVersion":1,"classes":[]})" },
        BadSchemaCase { "ClassNameWithQuote",
            R"({"schemaVersion":1,"classes":[{"class":"A\"; DROP TABLE x; --","properties":[{"property":"a","key":"a","type":"NSString"}]}]})" },
        BadSchemaCase { "RepeatedClass",
            R"({"schemaVersion":1,"classes":[{"class":"A","properties":[{"property":"a","key":"a","type":"NSString"}]},{"class":"A","properties":[{"property":"a","key":"a","type":"NSString"}]}]})" },
        BadSchemaCase { "RepeatedKey",
            R"({"schemaVersion":1,"classes":[{"class":"A","properties":[{"property":"a","key":"k","type":"NSString"},{"property":"b","key":"k","type":"NSString"}]}]})" },
        BadSchemaCase { "UnknownType",
            R"({"schemaVersion":1,"classes":[{"class":"A","properties":[{"property":"a","key":"a","type":"NSDate"}]}]})" },
        BadSchemaCase { "ListWithoutContent",
            R"({"schemaVersion":1,"classes":[{"class":"A","properties":[{"property":"a","key":"a","type":"NSArray"}]}]})" },
        BadSchemaCase { "ContentOnAText",
            R"({"schemaVersion":1,"classes":[{"class":"A","properties":[{"property":"a","key":"a","type":"NSString","content":"B"}]}]})" },
        BadSchemaCase { "UnknownElementClass",
            R"({"schemaVersion":1,"classes":[{"class":"A","properties":[{"property":"a","key":"a","type":"NSArray","content":"B"}]}]})" },
        BadSchemaCase { "ClassWithoutProperties",
            R"({"schemaVersion":1,"classes":[{"class":"A","properties":[]}]})" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WireSchemaTest, ObjectsTakeTheKindOfEachProperty)
{
    // The arguments are property names and come out as wire keys. The number 10002 becomes
    // "10002", the text "2" becomes 2 and the 1 of isAdmin becomes true. Properties that are not
    // given, such as pinYin, are left out instead of being written as null.
    Json o = schema_.object("JTContacter",
        { { "name", "李娜" }, { "contacterID", 10002 }, { "actionType", "2" }, { "isAdmin", 1 },
            { "orgs", Json(Json::Array { Json("2002") }) } });
    // Schema order, not the order given; ids as text, numbers as numbers, flags as booleans.
    EXPECT_EQ(o.dump(),
        R"({"user_id":"10002","is_admin":true,"action_type":2,"name":"李娜","orgs":["2002"]})");
}

TEST_F(WireSchemaTest, ToolWritesTheDatabaseOrNothing)
{
    struct Case {
        const char* name;
        std::string schemaText;
        int exitCode;
    };
    std::ifstream in(kSchemaPath);
    std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Good is the checked-in schema itself; Bad is valid JSON with the accepted version but no
    // class list, so the refusal comes from the schema rules and not from the JSON reader.
    for (const Case& c : { Case { "Good", good, 0 }, Case { "Bad", "{\"schemaVersion\":1}", 1 } }) {
        SCOPED_TRACE(c.name);
        std::string schemaPath = (dir_ / (std::string(c.name) + ".json")).string();
        std::string out = (dir_ / (std::string(c.name) + ".sqlite")).string();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the tool starts.
        std::ofstream(schemaPath) << c.schemaText;
        std::string command
            = std::string(WIRE2SQLITE_PATH) + " " + schemaPath + " " + out + " 2>/dev/null";
        int status = std::system(command.c_str());
        // std::system() returns a wait status, not an exit code; WEXITSTATUS means something only
        // after a normal exit.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        EXPECT_EQ(std::filesystem::exists(out), c.exitCode == 0);
        // No temporary file may remain beside the output, whether the run succeeded or failed.
        EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
    }
}

}  // namespace
}  // namespace wire
