/*
 * Checks a cache that keeps values in a bounded memory layer and in one file per key, each entry
 * with a lifetime measured on a clock. The fixture gives every cache the same TestClock and the
 * same folder under a temporary home, so expiry is driven by runFor. Many tests write through one
 * cache and then open a second one on the folder, whose memory is empty, to see what the files
 * alone hold. The rest cover file naming, damaged files, the memory limit, removal, failed writes
 * and concurrent use.
 */
#include "platform/foundation/DiskCache.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/internal/FileManagerFaults.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace foundation {
namespace {

namespace fs = std::filesystem;

class DiskCacheTest : public testing::Test {
protected:
    void SetUp() override { Clock::setShared(clock); }
    void TearDown() override
    {
        // A fault that was armed but not used up would otherwise strike a write in a later test.
        internal::FileManagerTestApi::clearFaults();
        Clock::setShared(nullptr);
    }

    [[nodiscard]] fs::path folder() const { return home.path() / "cache"; }
    // Each call gives a new cache with empty memory over the same folder, so a second cache can
    // show what really reached the disk.
    [[nodiscard]] std::unique_ptr<DiskCache> makeCache(
        std::size_t memoryLimit = DiskCache::kDefaultMemoryCostLimit) const
    {
        return std::make_unique<DiskCache>(folder(), memoryLimit, clock);
    }
    [[nodiscard]] std::vector<std::string> filesInFolder() const
    {
        std::vector<std::string> names;
        // The folder may not exist yet, and directory_iterator would throw on it; a missing folder
        // counts as empty.
        if (fs::is_directory(folder()))
            for (const auto& item : fs::directory_iterator(folder()))
                names.push_back(item.path().filename().string());
        return names;
    }

    testsupport::TempHome home;
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
};

Value sampleDictionary()
{
    Dictionary d;
    d.set("name", Value("张三"));
    d.set("count", Value(3));
    return Value(std::move(d));
}

TEST_F(DiskCacheTest, ValuesRoundTripInMemoryAndFromDisk)
{
    struct Case {
        const char* name;
        Value value;
    };
    const std::vector<Case> cases {
        { "bytes", Value(Data { 0x89, 'P', 'N', 'G', 0, 1, 2 }) },
        { "empty bytes", Value(Data {}) },
        { "archived dictionary", sampleDictionary() },
        { "archived text", Value("https://example.org/a.png") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = makeCache();
        ASSERT_TRUE(cache->setObject(c.value, c.name, 60).ok());
        EXPECT_TRUE(cache->containsKey(c.name));
        EXPECT_EQ(cache->objectForKey(c.name), c.value);
        EXPECT_EQ(cache->objectForKey(c.name).kind(), c.value.kind());

        auto reopened = makeCache();  // nothing in memory: read from the file
        Value read = reopened->objectForKey(c.name);
        EXPECT_EQ(read, c.value);
        EXPECT_EQ(read.kind(), c.value.kind());
        // dataForKey answers only for entries stored as bytes; an archived dictionary or text
        // gives nullopt although objectForKey finds it.
        EXPECT_EQ(reopened->dataForKey(c.name).has_value(), c.value.isData());
    }
}

TEST_F(DiskCacheTest, EntriesExpireOnTheClockAndAreRemovedLazily)
{
    auto cache = makeCache();
    ASSERT_TRUE(cache->setObject(Value("short"), "short", 10).ok());
    ASSERT_TRUE(cache->setObject(Value("long"), "long", 100).ok());
    ASSERT_TRUE(cache->setObject(Value("kept"), "kept", DiskCache::kNeverExpires).ok());
    // At 9.5 seconds the 10-second entry is still alive; the next step of 1.0 takes it to 10.5,
    // past its end.
    clock->runFor(9.5);
    EXPECT_TRUE(cache->containsKey("short"));
    EXPECT_TRUE(makeCache()->containsKey("short"));

    clock->runFor(1.0);
    EXPECT_FALSE(makeCache()->containsKey("short"));  // expired on disk
    EXPECT_FALSE(cache->containsKey("short"));  // and in memory
    EXPECT_TRUE(cache->objectForKey("short").isAbsent());
    EXPECT_FALSE(fs::exists(cache->pathForKey("short")));  // removed on the read
    EXPECT_TRUE(cache->containsKey("long"));

    clock->runFor(1e6);
    EXPECT_FALSE(cache->containsKey("long"));
    EXPECT_EQ(cache->objectForKey("kept"), Value("kept"));
}

TEST_F(DiskCacheTest, ANewExpiryReplacesTheOldOne)
{
    auto cache = makeCache();
    ASSERT_TRUE(cache->setObject(Value(1), "k", 5).ok());
    ASSERT_TRUE(cache->setObject(Value(2), "k", 50).ok());
    // Ten seconds is past the first lifetime of 5 but within the second of 50, so a leftover old
    // expiry would show as a miss in memory or on disk.
    clock->runFor(10);
    EXPECT_EQ(cache->objectForKey("k"), Value(2));
    EXPECT_EQ(makeCache()->objectForKey("k"), Value(2));
}

TEST_F(DiskCacheTest, KeysBecomeHashedFileNamesInsideTheFolder)
{
    auto cache = makeCache();
    // The explicit length of 10 keeps the zero byte and what follows it in the key; without it the
    // string would end at "nul".
    const std::vector<std::string> keys { "../../escape", "/etc/passwd", "a/b/c", "http://h/x?y=1",
        std::string("nul\0inside", 10), "张三丰", std::string(5000, 'k') };
    for (const std::string& key : keys) {
        SCOPED_TRACE(key.substr(0, 40));
        ASSERT_TRUE(cache->setObject(Value(key), key, 60).ok());
        fs::path path = cache->pathForKey(key);
        EXPECT_EQ(path.parent_path(), folder());
        // The name has 64 hexadecimal digits whatever the key's length, so a key of 5000
        // characters or one with slashes still gives a single valid file name.
        EXPECT_EQ(path.filename().string().size(), 64u);
        EXPECT_EQ(
            path.filename().string().find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(makeCache()->objectForKey(key), Value(key));
    }
    // One file for each key: no two keys shared a name and no temporary file was left behind.
    EXPECT_EQ(filesInFolder().size(), keys.size());
    EXPECT_FALSE(fs::exists(home.path() / "escape"));
    EXPECT_NE(cache->pathForKey("a"), cache->pathForKey("A"));
}

TEST_F(DiskCacheTest, AFileHoldingAnotherKeyOrDamagedBytesIsAMiss)
{
    auto cache = makeCache();
    ASSERT_TRUE(cache->setObject(Value("secret of a"), "a", 60).ok());
    ASSERT_TRUE(cache->setObject(sampleDictionary(), "b", 60).ok());
    ASSERT_TRUE(cache->setObject(Value(Data { 1, 2, 3 }), "c", 60).ok());
    // "a"'s file put where "b" lives, as a hash collision would.
    fs::copy_file(
        cache->pathForKey("a"), cache->pathForKey("b"), fs::copy_options::overwrite_existing);
    {
        std::ofstream out(cache->pathForKey("c"), std::ios::binary | std::ios::trunc);
        out << "ODC";  // shorter than a header
    }
    // The first cache still holds all three values in memory and would hide the changed files, so
    // the reads go through a new one.
    auto reopened = makeCache();
    // The file is intact but records key "a", so it must not be returned for "b".
    EXPECT_TRUE(reopened->objectForKey("b").isAbsent());
    EXPECT_TRUE(reopened->objectForKey("c").isAbsent());
    EXPECT_FALSE(fs::exists(reopened->pathForKey("c")));
    EXPECT_EQ(reopened->objectForKey("a"), Value("secret of a"));
}

TEST_F(DiskCacheTest, MemoryLayerStaysWithinItsCostAndDiskKeepsEverything)
{
    auto cache = makeCache(100);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(cache->setObject(Value(Data(40, std::uint8_t(i))), std::to_string(i), 60).ok());
    EXPECT_LE(cache->memoryCost(), 100u);
    // Each entry costs its 40 bytes: two make 80, and a third would make 120, over the limit of
    // 100, so only two stay in memory.
    EXPECT_EQ(cache->memoryCost(), 80u);
    // At most two of the five can come from memory; the others have to be read from their files,
    // and those reads must not push the layer over its limit either.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cache->dataForKey(std::to_string(i)), Data(40, std::uint8_t(i)));
    EXPECT_LE(cache->memoryCost(), 100u);

    // An entry larger than the whole layer is kept on disk only.
    ASSERT_TRUE(cache->setObject(Value(Data(500, 7)), "big", 60).ok());
    EXPECT_LE(cache->memoryCost(), 100u);
    EXPECT_EQ(cache->dataForKey("big"), Data(500, 7));
}

TEST_F(DiskCacheTest, RemoveRemoveAllAndTrim)
{
    auto cache = makeCache();
    ASSERT_TRUE(cache->setObject(Value(1), "one", 10).ok());
    ASSERT_TRUE(cache->setObject(Value(2), "two", 100).ok());
    // No lifetime is passed here, and the entry must outlive the 20 seconds below.
    ASSERT_TRUE(cache->setObject(Value(3), "three").ok());
    {
        std::ofstream junk(folder() / "junk", std::ios::binary);
        junk << "not an entry";
    }
    clock->runFor(20);
    // After 20 seconds "one" is past its 10 and "two" still has 80 left. A file that cannot be
    // read as an entry is removed and counted too.
    EXPECT_EQ(cache->trimExpired(), 2u);  // "one" and the junk file
    EXPECT_EQ(filesInFolder().size(), 2u);
    EXPECT_FALSE(cache->containsKey("one"));

    cache->remove("two");
    EXPECT_FALSE(cache->containsKey("two"));
    EXPECT_FALSE(makeCache()->containsKey("two"));
    EXPECT_TRUE(cache->containsKey("three"));

    // Puts a second entry back, so removeAll has more than one to clear from both layers.
    ASSERT_TRUE(cache->setObject(Value(2), "two", 100).ok());
    cache->removeAll();
    EXPECT_TRUE(filesInFolder().empty());
    EXPECT_EQ(cache->memoryCost(), 0u);
    EXPECT_FALSE(cache->containsKey("three"));
}

TEST_F(DiskCacheTest, RefusedInputStoresNothing)
{
    auto cache = makeCache();
    Status empty = cache->setObject(Value(1), "", 10);
    ASSERT_FALSE(empty.ok());
    EXPECT_TRUE(empty.error().is(kFoundationErrorDomain, int(FoundationError::InvalidArgument)));
    EXPECT_FALSE(cache->containsKey(""));

    ASSERT_TRUE(cache->setObject(Value(1), "k", 10).ok());
    // Storing an absent value succeeds and acts as a removal, whereas the empty key above is an
    // error.
    ASSERT_TRUE(cache->setObject(Value(), "k", 10).ok());  // absent removes
    EXPECT_FALSE(cache->containsKey("k"));
    EXPECT_TRUE(filesInFolder().empty());
}

TEST_F(DiskCacheTest, AFailedWriteLeavesNoStaleEntry)
{
    auto cache = makeCache();
    ASSERT_TRUE(cache->setObject(Value("old"), "k", 60).ok());
    // The old value is in memory and on disk at this point. When the write of the new one fails,
    // both copies must go, or a reader would still get "old" after the caller tried to replace it.
    internal::FileManagerTestApi::failNextWrite(internal::WriteStep::Write, ENOSPC);
    Status status = cache->setObject(Value("new"), "k", 60);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, ENOSPC);
    EXPECT_FALSE(cache->containsKey("k"));
    EXPECT_FALSE(makeCache()->containsKey("k"));
    EXPECT_TRUE(filesInFolder().empty());  // no temporary file either
}

TEST_F(DiskCacheTest, ConcurrentReadersAndWritersSeeWholeEntries)
{
    auto cache = makeCache(4096);
    auto queue = DispatchQueue::createConcurrent("DiskCacheTest");
    DispatchGroup group;
    std::atomic<int> torn { 0 };
    for (int worker = 0; worker < 8; ++worker) {
        group.async(queue, [&, worker] {
            for (int i = 0; i < 20; ++i) {
                // All eight workers go through the same ten keys twice, so they keep overwriting
                // each other's entries.
                std::string key = "k" + std::to_string(i % 10);
                // Every writer stores 200 bytes of one value, so a mixed read shows tearing.
                Data bytes(200, std::uint8_t(worker));
                (void)cache->setObject(Value(bytes), key, 60);
                std::optional<Data> read = cache->dataForKey(key);
                // A remove by another worker may come between; a miss is fine, a mix is not.
                if (read
                    && (read->size() != 200
                        || std::count(read->begin(), read->end(), (*read)[0]) != 200))
                    ++torn;
                // Runs at i = 0, 7 and 14 and removes k3, k0 and k7, keys that other workers may
                // be writing or reading at that moment.
                if (i % 7 == 0)
                    cache->remove("k" + std::to_string((i + 3) % 10));
            }
        });
    }
    ASSERT_TRUE(group.wait(30));
    EXPECT_EQ(torn.load(), 0);
    EXPECT_LE(cache->memoryCost(), 4096u);
    auto reopened = makeCache();
    for (int i = 0; i < 10; ++i) {
        std::string key = "k" + std::to_string(i);
        // A key may be missing because a removal came last; if its file is there, it must be whole
        // and agree with what the first cache returns.
        if (std::optional<Data> d = reopened->dataForKey(key)) {
            EXPECT_EQ(d->size(), 200u);
            EXPECT_EQ(*d, cache->dataForKey(key));
        }
    }
}

}  // namespace
}  // namespace foundation
