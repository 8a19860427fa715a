// The registry of shared helpers and the base store on it.
#include "app/storage/JTDBSource.h"
#include "app/storage/JTBaseDao.h"
#include "app/storage/UserFolders.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Log.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

using foundation::Dictionary;
using foundation::Value;

// Runs the helper registry and the base store against real database files in a temporary home. The
// registry is reached through static calls, so a helper registered by one test would still be
// there for the next. Teardown therefore removes the two pairs that most of the tests share, and
// the test that registers other pairs removes them itself.
class JTDBSourceTest : public testing::Test {
protected:
    // This runs before home_ is destroyed, so the helpers leave the registry while their folder
    // still exists. The results are ignored because a test may have registered neither pair.
    void TearDown() override
    {
        (void)JTDBSource::removeHelperWithUserID("100", "7");
        (void)JTDBSource::removeHelperWithUserID("100", "8");
    }
    testsupport::TempHome home_;
};

TEST_F(JTDBSourceTest, KeysNeedBothIds)
{
    // The user id comes before the corp id, joined by a hyphen.
    EXPECT_EQ(JTDBSource::key4DBHelperWithUserID("100", "7"), "DBSet.100-7");
    EXPECT_FALSE(JTDBSource::key4DBHelperWithUserID("", "7").has_value());
    EXPECT_FALSE(JTDBSource::key4DBHelperWithUserID("100", "").has_value());
    EXPECT_EQ(JTDBSource::dbHelperWithUserID("", "7"), nullptr);
    EXPECT_EQ(JTDBSource::dbHelperWithUserID("100", ""), nullptr);
    // With no key there is nothing to remove, and that counts as success.
    EXPECT_TRUE(JTDBSource::removeHelperWithUserID("", ""));
}

TEST_F(JTDBSourceTest, SameHelperOnceTheFileExistsAndANewOneAfterItWasDeleted)
{
    auto first = JTDBSource::dbHelperWithUserID("100", "7");
    ASSERT_NE(first, nullptr);
    // The ids become nested folders, user outside and corp inside, so 100 and 7 give "100/7".
    EXPECT_EQ(
        first->path(), (foundation::AppHome::caches() / "orbalt/100/7/UserCache.db").string());
    EXPECT_EQ(first->userInfo().get("tag"), Value("user(100) & corp(7)"));
    ASSERT_TRUE(first->createTable("t", { "'a' text" }));  // opens, and so creates, the file

    EXPECT_EQ(JTDBSource::dbHelperWithUserID("100", "7"), first);
    EXPECT_NE(JTDBSource::dbHelperWithUserID("100", "8"), first);

    // The registered helper now points at a missing file, so the next lookup must replace it
    // instead of returning it.
    std::filesystem::remove(first->path());
    auto second = JTDBSource::dbHelperWithUserID("100", "7");
    ASSERT_NE(second, nullptr);
    // first is still held here, so the new helper cannot sit at the same address and the pointer
    // comparison is reliable.
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->createTable("t", { "'a' text" }));
    EXPECT_TRUE(std::filesystem::exists(second->path()));
    EXPECT_EQ(JTDBSource::dbHelperWithUserID("100", "7"), second);

    EXPECT_TRUE(JTDBSource::removeHelperWithUserID("100", "7"));
    // The file still exists this time, so only the removal can explain a new helper.
    EXPECT_NE(JTDBSource::dbHelperWithUserID("100", "7"), second);
}

TEST_F(JTDBSourceTest, IdsWhoseKeyTextsCoincideGetTheirOwnFiles)
{
    // Both pairs read "DBSet.a-b-c"; they are still two users' files.
    auto first = JTDBSource::dbHelperWithUserID("a-b", "c");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->createTable("t", { "'a' text" }));
    auto second = JTDBSource::dbHelperWithUserID("a", "b-c");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The joined key hides where one id ends, but the folders do not: "a-b/c" against "a/b-c".
    EXPECT_NE(second->path(), first->path());
    // Asking again for the first pair shows that registering the second did not push it out.
    EXPECT_EQ(JTDBSource::dbHelperWithUserID("a-b", "c"), first);
    (void)JTDBSource::removeHelperWithUserID("a-b", "c");
    (void)JTDBSource::removeHelperWithUserID("a", "b-c");
}

TEST_F(JTDBSourceTest, ThreadsAskingAtOnceShareOneHelper)
{
    // This query comes first so that the file is there before the threads start, because reuse of
    // a helper depends on its file.
    ASSERT_TRUE(JTDBSource::dbHelperWithUserID("100", "7")->tableExists("x") == false);
    // The slots are sized up front and each thread writes its own index, so the vector needs no
    // lock.
    std::vector<std::shared_ptr<JTDBHelper>> got(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&got, i] { got[i] = JTDBSource::dbHelperWithUserID("100", "7"); });
    for (auto& t : threads)
        t.join();
    for (const auto& helper : got)
        EXPECT_EQ(helper, got[0]);
}

TEST_F(JTDBSourceTest, StoresCreateUpdateRecordOnceAndShareTheHelper)
{
    std::vector<std::string> lines;
    foundation::setLogSink(
        [&](foundation::LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });
    EXPECT_EQ(JTBaseDao::create("", "7"), nullptr);
    EXPECT_EQ(JTBaseDao::create("100", ""), nullptr);
    // As a folder name this id would climb out of the user's place in the cache folder, so it is
    // refused like an empty one.
    EXPECT_EQ(JTBaseDao::create("../x", "7"), nullptr);
    // The sink refers to the local vector, so it must be detached before that vector goes away.
    foundation::setLogSink(nullptr);
    ASSERT_FALSE(lines.empty());
    // The first line belongs to the call with the empty user id, hence "uID:" with nothing after
    // it. rfind from position 0 only tests the prefix, as the call stack that follows varies.
    EXPECT_EQ(lines[0].rfind("建立Dao失败(JTBaseDao) cID:7, uID:, \n callStacks:", 0), 0u)
        << lines[0];

    auto store = JTBaseDao::create("100", "7");
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->userID(), "100");
    EXPECT_EQ(store->corpID(), "7");
    EXPECT_TRUE(store->dbHelper()->tableExists("UPDATERECORD"));
    for (const char* column : { "ID", "objName", "primaryCondition", "subordinateCondition",
             "thirdSubordinateCondition", "latestUpdateTime" })
        EXPECT_TRUE(store->dbHelper()->columnExists(column, "updateRecord")) << column;
    // This row is a marker: if the second create rebuilt the table, the count below would be 0.
    ASSERT_TRUE(store->dbHelper()->insertData(Dictionary { { "ID", "x" } }, "updateRecord"));

    auto again = JTBaseDao::create("100", "7");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->dbHelper(), store->dbHelper());
    EXPECT_EQ(again->executeSql("select ID from updateRecord").count(), 1u);  // not recreated
}

TEST_F(JTDBSourceTest, StoreTransactionsHandTheStoreToTheBlocks)
{
    auto store = JTBaseDao::create("100", "7");
    ASSERT_NE(store, nullptr);
    std::shared_ptr<JTBaseDao> seenInBody, seenInSuccess;
    Value result;
    store->executeEventWithMode(
        1,
        [&](const std::shared_ptr<JTBaseDao>& s, bool&) {
            seenInBody = s;
            EXPECT_TRUE(s->dbHelper()->insertData(Dictionary { { "ID", "a" } }, "updateRecord"));
            // The returned value is what the success block receives as its first argument.
            return Value(5);
        },
        [&](const Value& r, const std::shared_ptr<JTBaseDao>& s) {
            result = r;
            seenInSuccess = s;
        },
        nullptr);
    EXPECT_EQ(seenInBody, store);
    EXPECT_EQ(seenInSuccess, store);
    EXPECT_EQ(result, Value(5));

    int successes = 0;
    // A missing body still counts as success, with an absent value as its result.
    store->executeEventWithMode(
        1, nullptr,
        [&](const Value& r, const auto&) {
            ++successes;
            EXPECT_TRUE(r.isAbsent());
        },
        nullptr);
    EXPECT_EQ(successes, 1);

    std::shared_ptr<JTBaseDao> seenInFailure = store;
    store->executeEventWithMode(
        1,
        [](const std::shared_ptr<JTBaseDao>& s, bool& rollback) {
            EXPECT_TRUE(s->dbHelper()->insertData(Dictionary { { "ID", "b" } }, "updateRecord"));
            // Setting the flag undoes the insert just made and leads to the failure block instead
            // of the success block.
            rollback = true;
            return Value();
        },
        nullptr, [&](const std::shared_ptr<JTBaseDao>& s) { seenInFailure = s; });
    EXPECT_EQ(seenInFailure, store);
    // Only "a" remains: the first call kept it, the call without a body wrote nothing, and "b" was
    // rolled back.
    EXPECT_EQ(store->executeSql("select ID from updateRecord").count(), 1u);
}

}  // namespace
