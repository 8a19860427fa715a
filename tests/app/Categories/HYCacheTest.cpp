/*
 * Checks the typed getters, the checking setters and the thread use of HYCache. Values go in
 * through setObjectCheck, value first and key second, and come out through getters that convert
 * them or fall back to a default. Bad arguments are logged and otherwise ignored, which the tests
 * see through LogCapture.
 */
#include "app/Categories/HYCache.h"

#include "CategoriesTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using foundation::Value;

namespace {

TEST(HYCacheTest, GettersFollowTheDictionaryRules)
{
    HYCache cache;
    cache.setObjectCheck(Value(" 42x"), "text");
    cache.setObjectCheck(Value(2.5), "double");
    cache.setObjectCheck(Value::null(), "null");
    cache.setObjectCheck(Value(foundation::Array { Value(1) }), "array");
    // Leading space and trailing text are ignored, so " 42x" reads as 42. A null or an array gives
    // the default, as a missing key does.
    EXPECT_EQ(cache.intForKey("text"), 42);
    EXPECT_EQ(cache.intForKey("missing", 7), 7);
    EXPECT_EQ(cache.intForKey("null", 7), 7);
    EXPECT_EQ(cache.intForKey("array", 7), 7);
    EXPECT_DOUBLE_EQ(cache.doubleForKey("double"), 2.5);
    EXPECT_EQ(cache.stringForKey("double"), "2.5");
    EXPECT_TRUE(cache.arrayForKey("array").isArray());
    // The text is there but is not a number: the result is absent, and the default is not used.
    EXPECT_TRUE(cache.numberForKey("text", Value(1)).isAbsent());
    // The checking getter hides a stored null as absent; the plain one returns it.
    EXPECT_TRUE(cache.objectForKeyCheck("null").isAbsent());
    EXPECT_TRUE(cache.objectForKey("null").isNull());
}

TEST(HYCacheTest, StringForKeyIsNilWhereTheDictionarysIsEmpty)
{
    HYCache cache;
    cache.setObjectCheck(Value(foundation::Array {}), "array");
    EXPECT_EQ(cache.stringForKey("missing"), std::nullopt);
    // A value of the wrong kind counts as missing here, even though the key exists.
    EXPECT_EQ(cache.stringForKey("array"), std::nullopt);
    EXPECT_EQ(cache.stringForKeyToString("missing"), "");
    EXPECT_EQ(cache.stringForKey("missing", std::string("d")), "d");
}

TEST(HYCacheTest, CheckingSettersLog)
{
    categories_test::LogCapture log;
    HYCache cache;
    cache.setObjectCheck(Value(1), nullptr);
    cache.setObjectCheck(Value(), "k");
    cache.removeObjectForKeyCheck(nullptr);
    // A valid set and remove write nothing to the log, so the three lines below come from the
    // three bad calls above.
    cache.setObjectCheck(Value(1), "k");
    cache.removeObjectForKeyCheck("k");
    EXPECT_TRUE(cache.objectForKey("k").isAbsent());
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with(" setObjectCheck: aKey 为 nil"));
    EXPECT_TRUE(lines[1].ends_with(" setObjectCheck: anObject 为 nil"));
    EXPECT_TRUE(lines[2].ends_with(" removeObjectForKeyCheck: aKey 为 nil"));
}

TEST(HYCacheTest, SharedBetweenThreads)
{
    HYCache cache;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            // Every thread writes its own key and reads its neighbour's, which may not be set yet,
            // so the value read is discarded. After the joins each key holds its last write, 499.
            for (int i = 0; i < 500; ++i) {
                cache.setObjectCheck(Value(i), "k" + std::to_string(t));
                (void)cache.intForKey("k" + std::to_string((t + 1) % 4));
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(cache.intForKey("k" + std::to_string(t)), 499);
}

}  // namespace
