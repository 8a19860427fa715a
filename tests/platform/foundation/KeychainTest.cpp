/*
 * Exercises the keychain against a real file in a temporary home, looking at stored secrets, file
 * modes, log output and recovery from damage. The fixture installs a test clock, a log-capturing
 * sink and a zero umask before each test and undoes them afterwards, because all three are
 * process-wide. Tests usually write through one Keychain and read through a second one on the same
 * path, so that the answer has to come from disk rather than from memory. Damage is made by
 * rewriting the file directly through FileManager, and failed writes by arming a fault just before
 * the call under test.
 */
#include "platform/foundation/Keychain.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/internal/FileManagerFaults.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

namespace foundation {
namespace {

namespace fs = std::filesystem;

// The text is distinctive, so finding it in the captured logs can only mean that the secret itself
// was logged.
constexpr const char* kSecret = "s3cr3t-refresh-token-8c1f";

class KeychainTest : public testing::Test {
protected:
    void SetUp() override
    {
        Clock::setShared(clock);
        // The sink may be called from whichever thread logs, hence the lock around the append.
        setLogSink([this](LogLevel, std::string_view tag, std::string_view message) {
            std::lock_guard lock(logMutex);
            logs.push_back(std::string(tag) + ": " + std::string(message));
        });
        // With no umask, the mode of every file is whatever the code asked for.
        oldUmask = ::umask(0);
    }
    void TearDown() override
    {
        ::umask(oldUmask);
        // The sink holds a pointer to this fixture, so it has to be replaced before the fixture's
        // members are destroyed.
        setLogSink(nullptr);
        Clock::setShared(nullptr);
        // A fault that was armed but not used up would otherwise hit the first write of a later
        // test.
        internal::FileManagerTestApi::clearFaults();
    }

    unsigned modeOf(const fs::path& path)
    {
        struct stat st;
        // A failed stat yields 01000000, a bit outside the 07777 mask, so a missing file cannot
        // compare equal to any expected mode.
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
    }
    std::string allLogs()
    {
        std::string all;
        for (const std::string& line : logs)
            all += line + "\n";
        return all;
    }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    testsupport::TempHome home;
    // Members initialise in declaration order, so this must stay below home: the shared path has
    // to be computed once the temporary home is in place.
    fs::path file = Keychain::sharedPath();
    mode_t oldUmask = 0;
    std::mutex logMutex;
    std::vector<std::string> logs;
};

TEST_F(KeychainTest, FileIsPrivateFromTheFirstWrite)
{
    Keychain keychain(file);
    ASSERT_TRUE(keychain.setSecret(kSecret, "oauth", "u1"));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    // Adding and then removing entries rewrites the existing file, which must not loosen the mode
    // set by the first write.
    ASSERT_TRUE(keychain.setSecret("other", "oauth", "u2"));
    ASSERT_TRUE(keychain.removeSecret("oauth", "u1"));
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(KeychainTest, SecretsSurviveARestartAndStayOutOfLogs)
{
    // The explicit length of 7 keeps the leading NUL and what follows; without it the string would
    // end at that NUL and be empty.
    const std::string binary("\0pass\xff\n", 7);
    {
        Keychain keychain(file);
        ASSERT_TRUE(keychain.setSecret(kSecret, "oauth", "u1"));
        ASSERT_TRUE(keychain.setSecret(binary, "password", "u1"));
        ASSERT_TRUE(keychain.setSecret("cookie", "session", "JSESSIONID"));
        // Overwriting and then restoring the value must leave one entry, which the accounts check
        // below confirms by expecting just "u1".
        ASSERT_TRUE(keychain.setSecret("replaced", "oauth", "u1"));
        ASSERT_TRUE(keychain.setSecret(kSecret, "oauth", "u1"));
    }
    Keychain reopened(file);
    EXPECT_EQ(reopened.secret("oauth", "u1"), kSecret);
    EXPECT_EQ(reopened.secret("password", "u1"), binary);
    EXPECT_EQ(reopened.secret("session", "JSESSIONID"), "cookie");
    EXPECT_EQ(reopened.secret("oauth", "u2"), std::nullopt);
    EXPECT_EQ(reopened.accounts("oauth"), std::vector<std::string> { "u1" });

    ASSERT_TRUE(reopened.removeSecret("oauth", "u1"));
    // Removing an account that does not exist counts as success, so callers need not look first.
    ASSERT_TRUE(reopened.removeSecret("oauth", "never-there"));
    EXPECT_EQ(Keychain(file).secret("oauth", "u1"), std::nullopt);
    ASSERT_TRUE(reopened.removeAll());
    EXPECT_TRUE(Keychain(file).accounts("session").empty());
    EXPECT_EQ(allLogs().find(kSecret), std::string::npos);
}

TEST_F(KeychainTest, EmptyServiceOrAccountIsRefused)
{
    Keychain keychain(file);
    // One pair has an empty service and the other an empty account, so each check is reached on
    // its own.
    for (auto [service, account] : { std::pair { "", "a" }, std::pair { "s", "" } }) {
        Status set = keychain.setSecret("x", service, account);
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error().code, static_cast<int>(FoundationError::InvalidArgument));
        EXPECT_FALSE(keychain.removeSecret(service, account));
    }
    // Refusal happens before anything is stored, so not even an empty keychain file may appear.
    EXPECT_FALSE(FileManager::defaultManager().fileExists(file));
}

TEST_F(KeychainTest, FailedWriteChangesNothing)
{
    Keychain keychain(file);
    ASSERT_TRUE(keychain.setSecret("old", "oauth", "u1"));
    // The faults cover three stages of an atomic write: creating the file, filling it and renaming
    // it into place.
    const std::pair<internal::WriteStep, int> faults[] = {
        { internal::WriteStep::Create, EACCES },
        { internal::WriteStep::Write, ENOSPC },
        { internal::WriteStep::Rename, EIO },
    };
    for (auto [step, err] : faults) {
        SCOPED_TRACE(err);
        internal::FileManagerTestApi::failNextWrite(step, err);
        EXPECT_FALSE(keychain.setSecret("new", "oauth", "u1"));
        EXPECT_EQ(keychain.secret("oauth", "u1"), "old");
        // A fault applies to one write only, so it is armed again for the removal.
        internal::FileManagerTestApi::failNextWrite(step, err);
        EXPECT_FALSE(keychain.removeSecret("oauth", "u1"));
        EXPECT_EQ(keychain.secret("oauth", "u1"), "old");
        // The earlier checks read the live object; this one loads the file again, showing that
        // memory and disk both kept the old value.
        EXPECT_EQ(Keychain(file).secret("oauth", "u1"), "old");
    }
}

TEST_F(KeychainTest, DamagedFileIsSetAsideAtEveryCutPoint)
{
    {
        Keychain keychain(file);
        ASSERT_TRUE(keychain.setSecret(kSecret, "oauth", "u1"));
        ASSERT_TRUE(keychain.setSecret("pw", "password", "u2"));
    }
    const FileManager& files = FileManager::defaultManager();
    std::string whole = *files.readText(file);
    // The test clock stands still during the loop, so each pass expects the same name. That is why
    // the file set aside is removed at the end of the pass.
    fs::path aside = file.string() + ".corrupt-1767225600";
    // Starting at 0 includes an empty file, which counts as damaged too, and stopping before
    // whole.size() leaves out the intact one.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ASSERT_TRUE(files.writeAtomically(file, whole.substr(0, cut), 0600));
        Keychain keychain(file);
        EXPECT_TRUE(keychain.accounts("oauth").empty());
        EXPECT_FALSE(files.fileExists(file));
        EXPECT_EQ(files.readText(aside).valueOr("<missing>"), whole.substr(0, cut));
        EXPECT_EQ(modeOf(aside), 0600u);
        ASSERT_TRUE(files.removeItem(aside));
    }
    EXPECT_EQ(allLogs().find(kSecret), std::string::npos);

    // After a damaged start the keychain works again.
    ASSERT_TRUE(files.writeAtomically(file, std::string_view("garbage"), 0600));
    Keychain keychain(file);
    ASSERT_TRUE(keychain.setSecret("fresh", "oauth", "u1"));
    EXPECT_EQ(Keychain(file).secret("oauth", "u1"), "fresh");
}

TEST_F(KeychainTest, IntactArchivesOfTheWrongShapeAreSetAside)
{
    // Each shape decodes properly but breaks one rule of the layout: a dictionary at the top, a
    // dictionary per service, data per account, and a service name that is not empty.
    const std::vector<Value> shapes = {
        Value(Array { Value(1) }),
        Value("text"),
        Value(Dictionary { { "oauth", Value("not a dictionary") } }),
        Value(Dictionary { { "oauth", Value(Dictionary { { "u1", Value("text, not data") } }) } }),
        Value(Dictionary { { "", Value(Dictionary { { "u1", Value(Data { 1 }) } }) } }),
    };
    const FileManager& files = FileManager::defaultManager();
    // No keychain has written yet in this test, so the directory must be made before the file can
    // be.
    ASSERT_TRUE(files.createDirectory(file.parent_path(), true, 0700));
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(files.writeAtomically(file, *KeyedArchiver::archivedData(shapes[i]), 0600));
        // Moving the clock on gives each file set aside its own name; with equal names the count
        // at the end would fall short.
        clock->runFor(1);
        Keychain keychain(file);
        EXPECT_TRUE(keychain.accounts("oauth").empty());
        EXPECT_FALSE(files.fileExists(file));
    }
    // Only the files set aside remain, one for each of the five shapes, since the original path is
    // empty after each load.
    EXPECT_EQ(files.contentsOfDirectory(file.parent_path())->size(), shapes.size());
}

TEST_F(KeychainTest, WidenedModeIsNarrowedOnLoad)
{
    {
        Keychain keychain(file);
        ASSERT_TRUE(keychain.setSecret(kSecret, "oauth", "u1"));
    }
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    Keychain keychain(file);
    // The mode is read before any secret is requested, so constructing the keychain must be enough
    // to narrow it.
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(keychain.secret("oauth", "u1"), kSecret);
}

TEST_F(KeychainTest, SharedKeychainFollowsTheAppHome)
{
    ASSERT_TRUE(Keychain::shared()->setSecret(kSecret, "oauth", "u1"));
    EXPECT_EQ(Keychain::shared()->path(), home.path() / "Library/Keychains/orbalt.keychain");
    {
        // While this second home exists the shared keychain must resolve to a different file; when
        // the scope ends, the first home and its secret must be back.
        testsupport::TempHome other;
        EXPECT_EQ(Keychain::shared()->secret("oauth", "u1"), std::nullopt);
    }
    EXPECT_EQ(Keychain::shared()->secret("oauth", "u1"), kSecret);
}

}  // namespace
}  // namespace foundation
