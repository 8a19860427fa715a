/*
 * Checks that stored settings keep their values and kinds across a save and a reload, and that
 * failed saves and damaged files lose as little as possible. The fixture gives each test a
 * temporary home, a hand-driven clock and a list of logged errors. Tests commonly write through
 * one UserDefaults and read through a second one on the same path, because the second can know
 * just what reached the disk. Later groups cover saves made in the background and saves held back
 * until a scope ends. Injected write faults, the log sink and the shared clock are process-wide,
 * so they are undone after each test.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/internal/FileManagerFaults.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {
// A death test's forked child has none of the parent's other threads, so LeakSanitizer would
// count what only their stacks hold (the shared HTTP engine, queue workers) as lost when the
// child exits. The child that is meant to exit turns the check off.
bool leakCheckOffInChild = false;
}  // namespace

// LeakSanitizer looks this hook up by its C name, hence the extern "C", and skips its check when
// the result is nonzero. It asks when the check is about to run, so a flag set shortly before exit
// still counts.
extern "C" int __lsan_is_turned_off()
{
    return leakCheckOffInChild ? 1 : 0;
}

namespace foundation {
namespace {

namespace fs = std::filesystem;

class UserDefaultsTest : public testing::Test {
protected:
    // The sink keeps errors and drops lower levels, so a test can demand an exact count. It locks
    // because a message may come from a thread other than the test's own.
    void SetUp() override
    {
        Clock::setShared(clock);
        setLogSink([this](LogLevel level, std::string_view tag, std::string_view message) {
            std::lock_guard lock(logMutex);
            if (level >= LogLevel::Error)
                errors.push_back(std::string(tag) + ": " + std::string(message));
        });
    }
    // The sink captures this fixture and must be gone before the fixture is destroyed. Clearing
    // the faults keeps one that was armed but not reached from breaking a write in the next test.
    void TearDown() override
    {
        setLogSink(nullptr);
        Clock::setShared(nullptr);
        internal::FileManagerTestApi::clearFaults();
    }

    // Comparing this list with a single expected name also shows that no temporary file was left
    // beside it. A folder that can't be read counts as empty.
    std::vector<std::string> folderContents()
    {
        return FileManager::defaultManager().contentsOfDirectory(file.parent_path()).valueOr({});
    }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    testsupport::TempHome home;
    // Built from home, so it must stay declared after it: members are initialised in declaration
    // order.
    fs::path file = home.path() / "Library" / "Preferences" / "orbalt.defaults";
    std::mutex logMutex;
    std::vector<std::string> errors;
};

// Picks values that a careless encoding would change: 1 << 40 doesn't fit in 32 bits, the largest
// unsigned value doesn't fit in a signed 64-bit one, 0.1 has no exact binary form, the date has
// half a second, and the data holds zero bytes. A null sits both at the top level and inside a
// nested array.
Dictionary sampleValues()
{
    Dictionary nested { { "inner", Value(Array { Value(1), Value("二"), Value::null() }) } };
    return Dictionary {
        { "userId", Value("10086") },
        { "nickname", Value("张三 ✓") },
        { "int32", Value(-7) },
        { "int64", Value(static_cast<long long>(1) << 40) },
        { "uint64", Value(std::numeric_limits<unsigned long long>::max()) },
        { "flag", Value(true) },
        { "ratio", Value(0.1) },
        { "single", Value(1.5f) },
        { "token-data", Value(Data { 0, 1, 0xff, 0 }) },
        { "when", Value(Date { 1767225600.5 }) },
        { "list", Value(Array { Value("a"), Value(Dictionary { { "k", Value(2) } }) }) },
        { "dict", Value(nested) },
        { "nothing", Value::null() },
        { "empty", Value("") },
    };
}

TEST_F(UserDefaultsTest, ValuesSurviveARestartWithTheirKinds)
{
    Dictionary values = sampleValues();
    {
        // The inner scope ends this object before the file is opened again, so the second one
        // can't share its memory.
        UserDefaults defaults(file);
        for (const auto& [key, value] : values)
            ASSERT_TRUE(defaults.setObject(value, key)) << key;
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults reopened(file);
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key);
        Value back = reopened.objectForKey(key);
        EXPECT_EQ(back, value);
        // Equality alone isn't enough, because numbers of different kinds compare equal when their
        // values match. An Int32 of -7 that came back as Int64 would pass the line above and fail
        // here.
        EXPECT_EQ(back.kind(), value.kind());
    }
    // This compares the order of the keys too, not just the set of them.
    EXPECT_EQ(reopened.dictionaryRepresentation().keys(), values.keys());
    EXPECT_TRUE(errors.empty());
}

// Stores one value and reads it through four getters. Text shows the differences best: "YES" is
// true as a boolean but 0 as a number, while "-007" keeps its spelling as a string and reads as
// -7. A double of 2.75 loses its fraction as an integer. Containers, data and null give no string
// and zero for the rest.
TEST_F(UserDefaultsTest, TypedGettersConvertLikeThePlatform)
{
    struct Case {
        const char* name;
        Value stored;
        std::optional<std::string> string;
        std::int64_t integer;
        bool boolean;
        double number;
    };
    const std::vector<Case> cases = {
        { "text number", Value("12"), "12", 12, true, 12 },
        { "text yes", Value("YES"), "YES", 0, true, 0 },
        { "text true", Value("  true"), "  true", 0, true, 0 },
        { "text no", Value("no"), "no", 0, false, 0 },
        { "text zeros", Value("-007"), "-007", -7, true, -7 },
        { "integer", Value(12), "12", 12, true, 12 },
        { "bool", Value(true), "1", 1, true, 1 },
        { "double", Value(2.75), "2.75", 2, true, 2.75 },
        { "array", Value(Array { Value(1) }), std::nullopt, 0, false, 0 },
        { "data", Value(Data { 1 }), std::nullopt, 0, false, 0 },
        { "null", Value::null(), std::nullopt, 0, false, 0 },
    };
    UserDefaults defaults(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same key is reused, so each case also replaces a value of another kind.
        ASSERT_TRUE(defaults.setObject(c.stored, "k"));
        EXPECT_EQ(defaults.stringForKey("k"), c.string);
        EXPECT_EQ(defaults.integerForKey("k"), c.integer);
        EXPECT_EQ(defaults.boolForKey("k"), c.boolean);
        EXPECT_DOUBLE_EQ(defaults.doubleForKey("k"), c.number);
    }
    EXPECT_EQ(defaults.stringForKey("missing"), std::nullopt);
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_TRUE(defaults.objectForKey("missing").isAbsent());
}

TEST_F(UserDefaultsTest, KindGettersAnswerOnlyTheirKind)
{
    UserDefaults defaults(file);
    defaults.setObject(Value(Data { 9, 8 }), "data");
    defaults.setObject(Value(Array { Value(1) }), "array");
    defaults.setObject(Value(Dictionary { { "a", Value(1) } }), "dict");
    EXPECT_EQ(defaults.dataForKey("data"), (Data { 9, 8 }));
    EXPECT_EQ(defaults.arrayForKey("array")->size(), 1u);
    EXPECT_EQ(defaults.dictionaryForKey("dict")->get("a"), Value(1));
    // A getter for one kind gives an empty result when another kind is stored; it doesn't convert
    // as the string and number getters do.
    EXPECT_FALSE(defaults.dataForKey("array"));
    EXPECT_FALSE(defaults.arrayForKey("dict"));
    EXPECT_FALSE(defaults.dictionaryForKey("data"));

    defaults.setInteger(5, "i");
    defaults.setBool(true, "b");
    defaults.setDouble(0.25, "d");
    defaults.setFloat(0.5f, "f");
    // setInteger stores Int64 even for a small number such as 5, unlike Value(5), whose kind is
    // Int32.
    EXPECT_EQ(defaults.objectForKey("i").kind(), ValueKind::Int64);
    EXPECT_EQ(defaults.objectForKey("b").kind(), ValueKind::Bool);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("d"), 0.25);
    EXPECT_FLOAT_EQ(defaults.floatForKey("f"), 0.5f);
}

// A refused value must leave no trace: nothing stored and nothing marked as unsaved. The array
// case shows that the check looks inside containers.
TEST_F(UserDefaultsTest, RefusesObjectsAndEmptyKeysAndRemovesOnAbsent)
{
    struct Model : Object { };
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.setObject(Value(std::make_shared<Model>()), "model"));
    EXPECT_FALSE(defaults.setObject(Value(Array { Value(std::make_shared<Model>()) }), "models"));
    EXPECT_FALSE(defaults.setObject(Value(1), ""));
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), 0u);
    EXPECT_FALSE(defaults.hasUnsavedChanges());

    defaults.setObject(Value("x"), "k");
    // Setting an absent value succeeds and removes the key. This differs from Value::null(), which
    // is stored as a value of its own.
    EXPECT_TRUE(defaults.setObject(Value(), "k"));
    EXPECT_TRUE(defaults.objectForKey("k").isAbsent());
}

TEST_F(UserDefaultsTest, RemovalSurvivesARestart)
{
    {
        UserDefaults defaults(file);
        defaults.setObject(Value("a"), "keep");
        defaults.setObject(Value("b"), "drop");
        ASSERT_TRUE(defaults.synchronize());
        // The first save has put "drop" on disk, so the removal is itself a change that needs
        // saving; without the second synchronize the key would still be in the file.
        defaults.removeObjectForKey("drop");
        EXPECT_TRUE(defaults.hasUnsavedChanges());
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_FALSE(defaults.hasUnsavedChanges());
    }
    UserDefaults reopened(file);
    EXPECT_EQ(reopened.stringForKey("keep"), "a");
    EXPECT_TRUE(reopened.objectForKey("drop").isAbsent());
}

TEST_F(UserDefaultsTest, NothingToSaveWritesNothing)
{
    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.synchronize());
    // Removing a key that isn't there is no change, so it must not mark the defaults as unsaved.
    // The missing file shows that the synchronize above didn't create one either.
    defaults.removeObjectForKey("never-set");
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_FALSE(FileManager::defaultManager().fileExists(file));
}

TEST_F(UserDefaultsTest, FailedSaveKeepsTheOldFileAndStaysUnsaved)
{
    UserDefaults defaults(file);
    defaults.setObject(Value("first"), "k");
    ASSERT_TRUE(defaults.synchronize());

    defaults.setObject(Value("second"), "k");
    // The fault strikes the next write once, at the step that writes the bytes. That is why the
    // later synchronize succeeds without anything being cleared.
    internal::FileManagerTestApi::failNextWrite(internal::WriteStep::Write, ENOSPC);
    Status failed = defaults.synchronize();
    ASSERT_FALSE(failed);
    // A full disk may have room again later, so the error advises a retry and the change stays
    // marked as unsaved.
    EXPECT_EQ(failed.error().retry, RetryHint::Later);
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    // A fresh object reads the file itself; the one under test still has "second" in memory.
    EXPECT_EQ(UserDefaults(file).stringForKey("k"), "first");
    EXPECT_EQ(folderContents(), std::vector<std::string> { "orbalt.defaults" });

    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(file).stringForKey("k"), "second");
}

// Cuts the saved file to every length from zero to one byte short of whole. Each cut must give
// empty defaults, one logged error, and the damaged bytes moved unchanged to another name. The
// empty file therefore counts as damaged, whereas a missing file doesn't.
TEST_F(UserDefaultsTest, DamagedFileIsSetAsideAtEveryCutPoint)
{
    {
        UserDefaults defaults(file);
        for (const auto& [key, value] : sampleValues())
            defaults.setObject(value, key);
        ASSERT_TRUE(defaults.synchronize());
    }
    std::string whole = *FileManager::defaultManager().readText(file);
    const std::string asideName = "orbalt.defaults.corrupt-1767225600";
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
        ASSERT_TRUE(FileManager::defaultManager().writeAtomically(file, whole.substr(0, cut)));
        errors.clear();

        UserDefaults defaults(file);

        EXPECT_EQ(defaults.dictionaryRepresentation().size(), 0u);
        EXPECT_EQ(folderContents(), std::vector<std::string> { asideName });
        EXPECT_EQ(FileManager::defaultManager().readText(file.parent_path() / asideName).value(),
            whole.substr(0, cut));
        EXPECT_EQ(errors.size(), 1u);
        // The clock stands still here, so the next round expects the same name. Removing the file
        // set aside keeps that name free.
        ASSERT_TRUE(FileManager::defaultManager().removeItem(file.parent_path() / asideName));
    }
}

TEST_F(UserDefaultsTest, GarbageAndFlippedBytesAreSetAsideAndTheAppCarriesOn)
{
    {
        UserDefaults defaults(file);
        defaults.setObject(Value("value"), "key");
        ASSERT_TRUE(defaults.synchronize());
    }
    std::string whole = *FileManager::defaultManager().readText(file);
    // The last of these is the intact file with one byte added, so trailing bytes must be noticed
    // as well as missing ones.
    std::vector<std::string> damaged
        = { "not a defaults file at all", std::string(300, '\xff'), whole + "x" };
    // Flips one bit in each byte in turn. Some flips leave text that still looks plausible, so
    // every position must be covered by a check of the contents and not just of the structure.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        std::string flipped = whole;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x20);
        damaged.push_back(flipped);
    }
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        ASSERT_TRUE(FileManager::defaultManager().writeAtomically(file, damaged[i]));
        clock->runFor(1);  // a new second, so each damaged file gets its own name
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.objectForKey("key").isAbsent());
        EXPECT_FALSE(FileManager::defaultManager().fileExists(file));
    }
    // Each damaged file was moved and none stayed under the original name, so the folder holds
    // exactly one file per case.
    EXPECT_EQ(folderContents().size(), damaged.size());

    // A second damaged file in the same second does not replace the first one set aside.
    ASSERT_TRUE(FileManager::defaultManager().writeAtomically(file, std::string_view("junk")));
    // The clock hasn't moved since the last case in the loop, so the plain name for this second is
    // already taken and a different one must be found.
    UserDefaults again(file);
    EXPECT_EQ(folderContents().size(), damaged.size() + 1);

    // The object that met the damaged file must itself remain usable and be able to write a new
    // one.
    again.setObject(Value("fresh"), "key");
    ASSERT_TRUE(again.synchronize());
    EXPECT_EQ(UserDefaults(file).stringForKey("key"), "fresh");
}

TEST_F(UserDefaultsTest, AnIntactArchiveThatIsNotADictionaryIsSetAside)
{
    // The archive decodes without error, but its top level is an array. It gets the same treatment
    // as a damaged file: set aside, one error, empty defaults.
    ASSERT_TRUE(FileManager::defaultManager().writeAtomically(
        file, *KeyedArchiver::archivedData(Value(Array { Value("a") }))));
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), 0u);
    EXPECT_EQ(folderContents(), std::vector<std::string> { "orbalt.defaults.corrupt-1767225600" });
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(UserDefaultsTest, StandardDefaultsFollowTheAppHomeAndSaveOnRelease)
{
    std::shared_ptr<UserDefaults> standard = UserDefaults::standard();
    EXPECT_EQ(standard->path(), file);
    EXPECT_EQ(UserDefaults::standard(), standard);
    standard->setObject(Value("u1"), "userId");
    // The local pointer has to go first. While it is held, resetStandard would not release the
    // last reference, and the save on release would not have happened by the next check.
    standard.reset();
    UserDefaults::resetStandard();  // the last holder saves what was not synchronised

    EXPECT_EQ(UserDefaults::standard()->stringForKey("userId"), "u1");

    // A second temporary home changes the app home, and standard() must then give defaults for the
    // new folder instead of the ones it made before.
    testsupport::TempHome other;
    EXPECT_EQ(UserDefaults::standard()->path().parent_path(), AppHome::preferences());
    EXPECT_TRUE(UserDefaults::standard()->objectForKey("userId").isAbsent());
}

TEST_F(UserDefaultsTest, StandardDefaultsAreSavedWhenTheProcessExits)
{
    // The block runs in a child process, which shares no memory with this one. The parent can
    // therefore see "kept" only through the file, and setting the leak flag doesn't affect the
    // parent.
    EXPECT_EXIT(
        {
            UserDefaults::standard()->setObject(Value("kept"), "atExit");
            leakCheckOffInChild = true;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(UserDefaults(file).stringForKey("atExit"), "kept");
}

// Four threads write 200 keys each, with the thread number in the key so that none overlap, and
// the reopened file must hold all 800. Each thread also saves at 0, 50, 100 and 150, so saves run
// while others are still writing. A change made during a save must not be taken for saved.
TEST_F(UserDefaultsTest, ConcurrentWritersAndSavesLoseNothing)
{
    constexpr int kThreads = 4;
    constexpr int kKeysEach = 200;
    {
        UserDefaults defaults(file);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&defaults, t] {
                for (int i = 0; i < kKeysEach; ++i) {
                    std::string key = "k" + std::to_string(t) + "-" + std::to_string(i);
                    defaults.setInteger(i, key);
                    EXPECT_EQ(defaults.integerForKey(key), i);
                    if (i % 50 == 0) {
                        EXPECT_TRUE(defaults.synchronize());
                    }
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // Needed for the keys set after the threads' last saves, such as those numbered 151 to
        // 199.
        ASSERT_TRUE(defaults.synchronize());
    }
    EXPECT_EQ(UserDefaults(file).dictionaryRepresentation().size(),
        static_cast<std::size_t>(kThreads * kKeysEach));
}

// Background saves ----

TEST_F(UserDefaultsTest, ABackgroundSaveReachesTheFileWithoutTheCaller)
{
    // Shared ownership matters here: a background save can then hold the object until it is done.
    auto defaults = std::make_shared<UserDefaults>(file);
    defaults->setObject(Value("first"), "a");
    defaults->synchronizeInBackground();
    defaults->setObject(Value("second"), "b");
    defaults->synchronizeInBackground();
    // Blocks until the queued saves are finished; without it the checks below would race with
    // them.
    UserDefaults::waitForBackgroundSaves();

    EXPECT_FALSE(defaults->hasUnsavedChanges());
    UserDefaults reopened(file);
    EXPECT_EQ(reopened.stringForKey("a"), "first");
    EXPECT_EQ(reopened.stringForKey("b"), "second");
    EXPECT_TRUE(errors.empty());
}

TEST_F(UserDefaultsTest, ABackgroundSaveThatFailsIsLoggedAndLeftForTheNextSave)
{
    auto defaults = std::make_shared<UserDefaults>(file);
    defaults->setObject(Value("kept"), "k");
    // The fault comes at the sync step, before the new file takes its final name, so nothing may
    // appear at the real path.
    internal::FileManagerTestApi::failNextWrite(internal::WriteStep::Sync, EIO);
    defaults->synchronizeInBackground();
    UserDefaults::waitForBackgroundSaves();

    EXPECT_TRUE(defaults->hasUnsavedChanges());
    EXPECT_FALSE(FileManager::defaultManager().fileExists(file));
    {
        // The error was logged by a background save, so the list is read under the same lock the
        // sink uses.
        std::lock_guard lock(logMutex);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("synchronize failed"), std::string::npos) << errors[0];
    }
    // The value was still marked as unsaved, so an ordinary save is enough to write it without
    // setting it again.
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(UserDefaults(file).stringForKey("k"), "kept");
}

// Not held by a std::shared_ptr: no queue may hold it, so it saves before the call returns.
TEST_F(UserDefaultsTest, DefaultsOnTheStackSaveInBackgroundAtOnce)
{
    UserDefaults defaults(file);
    defaults.setObject(Value("now"), "k");
    defaults.synchronizeInBackground();
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_EQ(UserDefaults(file).stringForKey("k"), "now");
}

TEST_F(UserDefaultsTest, TheNextStandardDefaultsReadWhatABackgroundSaveWrote)
{
    UserDefaults::standard()->setObject(Value("u1"), "userId");
    UserDefaults::standard()->synchronizeInBackground();
    // There is deliberately no separate wait: once this returns, the file must already hold the
    // background save, or the next standard defaults would start from old contents.
    UserDefaults::resetStandard();
    EXPECT_EQ(UserDefaults(file).stringForKey("userId"), "u1");
    EXPECT_EQ(UserDefaults::standard()->stringForKey("userId"), "u1");
}

// Deferred saves ----

TEST_F(UserDefaultsTest, DeferredSavesAreMadeAsOneWriteAtTheScopesEnd)
{
    auto defaults = std::make_shared<UserDefaults>(file);
    defaults->setObject(Value("old"), "a");
    ASSERT_TRUE(defaults->synchronize());
    {
        UserDefaults::DeferredSaves oneWrite(defaults);
        defaults->removeObjectForKey("a");
        // Inside the scope synchronize notes the request and reports success although nothing has
        // been written. A caller can't learn from this result whether the later write worked.
        EXPECT_TRUE(defaults->synchronize());
        defaults->setObject(Value("new"), "b");
        EXPECT_TRUE(defaults->synchronize());
        // Nothing written yet.
        EXPECT_EQ(UserDefaults(file).stringForKey("a"), "old");
        EXPECT_TRUE(defaults->hasUnsavedChanges());
    }
    // The scope's end wrote both changes, so a reader goes from the old "a" straight to the new
    // "b" and doesn't find the removal alone.
    EXPECT_FALSE(defaults->hasUnsavedChanges());
    UserDefaults reopened(file);
    EXPECT_TRUE(reopened.objectForKey("a").isAbsent());
    EXPECT_EQ(reopened.stringForKey("b"), "new");
}

struct DeferredCase {
    const char* name;
    bool saveAskedFor;  // a synchronize() inside the scope
    bool nested;  // the scope sits inside another of the same defaults
};

class UserDefaultsDeferredTest : public UserDefaultsTest,
                                 public testing::WithParamInterface<DeferredCase> { };

// Leaving a scope writes only if a save was requested inside it; a changed value by itself isn't a
// request. With nested scopes the inner one passes the request outward, and the file appears when
// the outer one ends.
TEST_P(UserDefaultsDeferredTest, OnlyTheOutermostScopeWritesWhatWasAskedFor)
{
    const DeferredCase& c = GetParam();
    auto defaults = std::make_shared<UserDefaults>(file);
    auto inScope = [&] {
        UserDefaults::DeferredSaves scope(defaults);
        defaults->setObject(Value("v"), "k");
        if (c.saveAskedFor) {
            EXPECT_TRUE(defaults->synchronize());
        }
    };
    if (c.nested) {
        UserDefaults::DeferredSaves outer(defaults);
        inScope();
        // Must be checked while the outer scope is still open, since its end does write the file.
        EXPECT_FALSE(FileManager::defaultManager().fileExists(file)) << "the inner scope wrote";
    } else {
        inScope();
    }
    // In the case without a request there is no file, so the fresh object has no value and the
    // change stays unsaved.
    EXPECT_EQ(UserDefaults(file).stringForKey("k"),
        c.saveAskedFor ? std::optional<std::string>("v") : std::nullopt);
    EXPECT_EQ(defaults->hasUnsavedChanges(), !c.saveAskedFor);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserDefaultsDeferredTest,
    testing::Values(DeferredCase { "asked", true, false },
        DeferredCase { "notAsked", false, false }, DeferredCase { "nestedAsked", true, true }),
    [](const testing::TestParamInfo<DeferredCase>& info) { return info.param.name; });

TEST_F(UserDefaultsTest, AnotherThreadSavesAtOnceWhileAScopeDefers)
{
    auto defaults = std::make_shared<UserDefaults>(file);
    UserDefaults::DeferredSaves oneWrite(defaults);
    defaults->setObject(Value("v"), "k");
    // Deferral belongs to the thread that opened the scope. The scope is still open when the file
    // is read below, so the value there can only come from this thread's own save.
    std::thread other([&] { EXPECT_TRUE(defaults->synchronize()); });
    other.join();
    EXPECT_EQ(UserDefaults(file).stringForKey("k"), "v");
}

TEST_F(UserDefaultsTest, AScopesFailedWriteIsLoggedAndLeftUnsaved)
{
    auto defaults = std::make_shared<UserDefaults>(file);
    {
        UserDefaults::DeferredSaves oneWrite(defaults);
        defaults->setObject(Value("v"), "k");
        EXPECT_TRUE(defaults->synchronize());
        // Armed after synchronize has returned true, so the fault meets the write at the scope's
        // end. A destructor has no result to return; the failure shows up as a logged error and as
        // changes that remain unsaved.
        internal::FileManagerTestApi::failNextWrite(internal::WriteStep::Rename, ENOSPC);
    }
    EXPECT_TRUE(defaults->hasUnsavedChanges());
    std::lock_guard lock(logMutex);
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace foundation
