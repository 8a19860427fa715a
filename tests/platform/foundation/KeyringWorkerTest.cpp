// The keyring keychain's worker against a keyring in memory (tests/support/StandInKeyring.h):
// callers never wait on the keyring, writes and removals reach it in their order, a write it
// refuses stays in memory for the session, and a removal it refuses is listed (names only) and
// done before anything else when it answers again, at the latest before the next start reads.
// No sleeps: a held keyring call is the barrier, and waitUntilIdle() lets the queue settle.
#include "platform/foundation/Keychain.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TestClock.h"
#include "platform/foundation/internal/KeychainFiles.h"
#include "platform/foundation/internal/KeyringWorker.h"
#include "tests/support/StandInKeyring.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace foundation {
namespace {

namespace fs = std::filesystem;

using Calls = std::vector<std::string>;
using Entries = testsupport::StandInKeyring::Entries;

constexpr const char* kAccess = "acc-5f1e-token";
constexpr const char* kRefresh = "ref-77c2-token";
constexpr const char* kMailPassword = "mbox-Pa55-9d";

class KeyringWorkerTest : public testing::Test {
protected:
    void SetUp() override
    {
        setLogSink([this](LogLevel, std::string_view tag, std::string_view message) {
            std::lock_guard lock(logMutex);
            logs.push_back(std::string(tag) + ": " + std::string(message));
        });
    }
    void TearDown() override
    {
        keyring->release();
        setLogSink(nullptr);
        Clock::setShared(nullptr);
    }

    std::shared_ptr<Keychain> start()
    {
        auto keychain = Keychain::withKeyring(file, keyring->opener());
        keychain->waitUntilIdle();
        return keychain;
    }
    internal::KeyringRemovals listed() { return internal::readRemovals(removals); }
    bool exists(const fs::path& path) { return FileManager::defaultManager().fileExists(path); }
    std::string fileText(const fs::path& path)
    {
        return FileManager::defaultManager().readText(path).valueOr("");
    }
    bool logsHold(std::string_view secret)
    {
        std::lock_guard lock(logMutex);
        for (const std::string& line : logs) {
            if (line.find(secret) != std::string::npos)
                return true;
        }
        return false;
    }

    testsupport::TempHome home;
    fs::path file = home.path() / "Library/Keychains/orbalt.keychain";
    fs::path removals = internal::removalsFile(file);
    std::shared_ptr<testsupport::StandInKeyring> keyring
        = std::make_shared<testsupport::StandInKeyring>();
    std::mutex logMutex;
    std::vector<std::string> logs;
};

TEST_F(KeyringWorkerTest, WritesAndRemovalsReachTheKeyringInTheirOrder)
{
    keyring->setItems({ { { "oauth", "old" }, "older" } });
    auto keychain = start();
    EXPECT_EQ(keychain->store(), Keychain::Store::SecretService);
    EXPECT_EQ(keychain->secret("oauth", "old"), "older");

    ASSERT_TRUE(keychain->setSecret("1", "oauth", "a"));
    ASSERT_TRUE(keychain->setSecret("2", "oauth", "b"));
    ASSERT_TRUE(keychain->removeSecret("oauth", "a"));
    ASSERT_TRUE(keychain->setSecret("3", "oauth", "a"));
    ASSERT_TRUE(keychain->removeSecret("oauth", "old"));
    keychain->waitUntilIdle();

    EXPECT_EQ(keyring->items(), (Entries { { { "oauth", "a" }, "3" }, { { "oauth", "b" }, "2" } }));
    EXPECT_EQ(keyring->calls(),
        (Calls { "load", "store oauth/a", "store oauth/b", "remove oauth/a", "store oauth/a",
            "remove oauth/old" }));
    EXPECT_EQ(keychain->accounts("oauth"), (std::vector<std::string> { "a", "b" }));
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(exists(removals));
}

// A keyring that does not answer holds its worker, never a caller: a sign-in's writes and a
// sign-out's removals return at once and reads see them, while the keyring still sits on the
// first write.
TEST_F(KeyringWorkerTest, NoCallerWaitsOnAKeyringThatDoesNotAnswer)
{
    keyring->setItems({ { { "orbalt.mail", "10001/1001/zw" }, kMailPassword } });
    auto keychain = start();
    keyring->hold();

    ASSERT_TRUE(keychain->setSecret(kAccess, "orbalt.platform", "access_token"));
    ASSERT_EQ(keyring->waitForHeldCall(), "store orbalt.platform/access_token");
    ASSERT_TRUE(keychain->setSecret(kRefresh, "orbalt.platform", "refresh_token"));
    EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"), kAccess);
    EXPECT_EQ(keychain->secret("orbalt.platform", "refresh_token"), kRefresh);

    // The sign-out, while the keyring still holds the first write.
    ASSERT_TRUE(keychain->removeSecret("orbalt.platform", "tokenid"));
    ASSERT_TRUE(keychain->removeAll());
    EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"), std::nullopt);
    EXPECT_TRUE(keychain->accounts("orbalt.mail").empty());
    // The next sign-in.
    ASSERT_TRUE(keychain->setSecret("next", "orbalt.platform", "access_token"));
    EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"), "next");
    EXPECT_EQ(keyring->calls(), (Calls { "load", "store orbalt.platform/access_token" }));

    keyring->release();
    keychain->waitUntilIdle();
    EXPECT_EQ(keyring->items(), (Entries { { { "orbalt.platform", "access_token" }, "next" } }));
    EXPECT_EQ(keyring->calls(),
        (Calls { "load", "store orbalt.platform/access_token",
            "store orbalt.platform/refresh_token", "remove orbalt.platform/tokenid", "removeAll",
            "store orbalt.platform/access_token" }));
    EXPECT_FALSE(exists(removals));
}

// Locked from the start, its unlock refused: nothing is read, a write is kept in memory for the
// session (so that requests still carry their token) and its batch asks the keyring once,
// without asking the user again. Once the keyring
// answers, the kept write reaches it and what it held is read, below what was written since.
TEST_F(KeyringWorkerTest, AWriteTheKeyringRefusesIsKeptForTheSession)
{
    keyring->setItems({ { { "orbalt.platform", "access_token" }, "stale" },
        { { "orbalt.mail", "10001/1001/zw" }, kMailPassword } });
    keyring->setLocked(true);
    auto keychain = start();
    EXPECT_EQ(keychain->store(), Keychain::Store::SecretService);
    EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"), std::nullopt);

    keyring->hold();
    ASSERT_TRUE(keychain->setSecret(kAccess, "orbalt.platform", "access_token"));
    ASSERT_EQ(keyring->waitForHeldCall(), "load");
    ASSERT_TRUE(keychain->setSecret(kRefresh, "orbalt.platform", "refresh_token"));
    keyring->release();
    keychain->waitUntilIdle();
    EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"), kAccess);
    EXPECT_EQ(keychain->secret("orbalt.platform", "refresh_token"), kRefresh);
    // The start's read without and then with the unlock asked, then one read for each of the two
    // batches: the keyring was found locked once per batch, and no write asked for an unlock of
    // its own.
    EXPECT_EQ(keyring->calls(), (Calls { "load", "load", "load", "load" }));
    EXPECT_TRUE(keyring->items().count({ "orbalt.platform", "access_token" }));
    EXPECT_EQ(keyring->items().at({ "orbalt.platform", "access_token" }), "stale");

    keyring->setLocked(false);
    keyring->clearCalls();
    ASSERT_TRUE(keychain->removeSecret("orbalt.platform", "tokenid"));
    keychain->waitUntilIdle();
    EXPECT_EQ(keyring->calls(),
        (Calls { "load", "store orbalt.platform/access_token",
            "store orbalt.platform/refresh_token", "remove orbalt.platform/tokenid" }));
    EXPECT_EQ(keyring->items(),
        (Entries { { { "orbalt.mail", "10001/1001/zw" }, kMailPassword },
            { { "orbalt.platform", "access_token" }, kAccess },
            { { "orbalt.platform", "refresh_token" }, kRefresh } }));
    EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"), kAccess);
    EXPECT_EQ(keychain->secret("orbalt.mail", "10001/1001/zw"), kMailPassword);
    EXPECT_FALSE(logsHold(kAccess));
}

// A sign-out while the keyring is locked: the removal is listed beside the file, by name only,
// and the next start removes before it reads, so the signed-out user's secrets are never read
// back; what the list does not name stays.
TEST_F(KeyringWorkerTest, ARemovalTheKeyringRefusesIsDoneBeforeTheNextStartReads)
{
    struct Case {
        const char* name;
        bool everything;
        internal::KeyringRemovals listed;
        Calls nextStart;
        Entries left;
    };
    const Entries held = { { { "orbalt.platform", "access_token" }, kAccess },
        { { "orbalt.platform", "save_login_passwd" }, "pw-3e1" },
        { { "orbalt.mail", "10001/1001/zw" }, kMailPassword } };
    const Case cases[] = {
        { "sign-out", true, { true, {} }, { "removeAll", "load" }, {} },
        { "one secret", false, { false, { { "orbalt.mail", "10001/1001/zw" } } },
            { "remove orbalt.mail/10001/1001/zw", "load" },
            { { { "orbalt.platform", "access_token" }, kAccess },
                { { "orbalt.platform", "save_login_passwd" }, "pw-3e1" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyring->setItems(held);
        keyring->setLocked(false);
        {
            auto keychain = start();
            keyring->setLocked(true);
            ASSERT_TRUE(c.everything ? keychain->removeAll()
                                     : keychain->removeSecret("orbalt.mail", "10001/1001/zw"));
            keychain->waitUntilIdle();
            EXPECT_EQ(keyring->items(), held);
            EXPECT_EQ(listed(), c.listed);
            for (const auto& [key, secret] : held)
                EXPECT_EQ(fileText(removals).find(secret), std::string::npos);
        }
        keyring->setLocked(false);
        keyring->clearCalls();
        auto next = start();
        EXPECT_EQ(keyring->calls(), c.nextStart);
        EXPECT_EQ(keyring->items(), c.left);
        EXPECT_EQ(next->secret("orbalt.mail", "10001/1001/zw"), std::nullopt);
        EXPECT_EQ(next->accounts("orbalt.platform").size(), c.left.size());
        EXPECT_FALSE(exists(removals));
    }
    EXPECT_FALSE(logsHold(kMailPassword));
}

// The same removal in one session: the keyring unlocked later, the next batch removes first
// and only then stores what was written since, so the new user's secrets survive it.
TEST_F(KeyringWorkerTest, AListedRemovalGoesBeforeTheWritesMadeAfterIt)
{
    keyring->setItems({ { { "orbalt.platform", "access_token" }, "old-user" } });
    auto keychain = start();
    keyring->setLocked(true);
    ASSERT_TRUE(keychain->removeAll());
    ASSERT_TRUE(keychain->setSecret(kAccess, "orbalt.platform", "access_token"));
    keychain->waitUntilIdle();
    EXPECT_EQ(listed(), (internal::KeyringRemovals { true, {} }));

    keyring->setLocked(false);
    keyring->clearCalls();
    ASSERT_TRUE(keychain->setSecret(kRefresh, "orbalt.platform", "refresh_token"));
    keychain->waitUntilIdle();
    EXPECT_EQ(keyring->calls(),
        (Calls { "removeAll", "store orbalt.platform/access_token",
            "store orbalt.platform/refresh_token" }));
    EXPECT_EQ(keyring->items(),
        (Entries { { { "orbalt.platform", "access_token" }, kAccess },
            { { "orbalt.platform", "refresh_token" }, kRefresh } }));
    EXPECT_FALSE(exists(removals));
}

// The list is on disk before the keyring is asked: a keyring that hangs, or a process killed
// meanwhile, still leaves what must go known.
TEST_F(KeyringWorkerTest, TheRemovalIsListedBeforeTheKeyringIsAsked)
{
    keyring->setItems({ { { "orbalt.platform", "access_token" }, kAccess } });
    auto keychain = start();
    keyring->hold();
    ASSERT_TRUE(keychain->removeAll());
    ASSERT_EQ(keyring->waitForHeldCall(), "removeAll");
    EXPECT_EQ(listed(), (internal::KeyringRemovals { true, {} }));

    keyring->release();
    keychain->waitUntilIdle();
    EXPECT_FALSE(exists(removals));
    EXPECT_TRUE(keyring->items().empty());
}

// A list that cannot be read names nothing for sure: everything of the home goes.
TEST_F(KeyringWorkerTest, ADamagedListRemovesEverythingBeforeTheStartReads)
{
    keyring->setItems({ { { "orbalt.platform", "access_token" }, kAccess } });
    ASSERT_TRUE(FileManager::defaultManager().createDirectory(file.parent_path(), true, 0700));
    ASSERT_TRUE(FileManager::defaultManager().writeAtomically(removals, "garbage", 0600));
    auto keychain = start();
    EXPECT_EQ(keyring->calls(), (Calls { "removeAll", "load" }));
    EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"), std::nullopt);
    EXPECT_TRUE(keyring->items().empty());
}

// No keyring this session: the secrets stay in the file, and removals are listed for a keyring
// that may still hold older copies. The next session with a keyring removes those first, then
// moves the file's secrets in.
TEST_F(KeyringWorkerTest, WithoutAKeyringTheFileKeepsTheSecretsUntilOneAnswers)
{
    {
        auto keychain = Keychain::withKeyring(file, [](internal::KeyringAbsence* absence) {
            absence->why = "no session bus";
            return nullptr;
        });
        EXPECT_EQ(keychain->store(), Keychain::Store::File);
        ASSERT_TRUE(keychain->setSecret(kAccess, "orbalt.platform", "access_token"));
        ASSERT_TRUE(keychain->removeSecret("orbalt.mail", "10001/1001/zw"));
        keychain->waitUntilIdle();
        EXPECT_EQ(Keychain(file).secret("orbalt.platform", "access_token"), kAccess);
        EXPECT_EQ(listed(),
            (internal::KeyringRemovals { false, { { "orbalt.mail", "10001/1001/zw" } } }));
    }
    keyring->setItems({ { { "orbalt.mail", "10001/1001/zw" }, kMailPassword },
        { { "orbalt.platform", "access_token" }, "older" },
        { { "orbalt.platform", "jssionid" }, "cookie" } });
    auto keychain = start();
    EXPECT_EQ(keyring->calls(),
        (Calls {
            "remove orbalt.mail/10001/1001/zw", "load", "store orbalt.platform/access_token" }));
    EXPECT_EQ(keyring->items(),
        (Entries { { { "orbalt.platform", "access_token" }, kAccess },
            { { "orbalt.platform", "jssionid" }, "cookie" } }));
    EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"), kAccess);
    EXPECT_EQ(keychain->secret("orbalt.platform", "jssionid"), "cookie");
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(exists(removals));
}

// A service that went away after the start fails each batch at its first call; the writes stay
// readable and a sign-out's removal is listed.
TEST_F(KeyringWorkerTest, AServiceGoneAfterTheStartFailsEachBatchOnce)
{
    auto keychain = start();
    keyring->setGone(true);
    keyring->hold();
    ASSERT_TRUE(keychain->setSecret(kAccess, "orbalt.platform", "access_token"));
    ASSERT_EQ(keyring->waitForHeldCall(), "store orbalt.platform/access_token");
    // One batch behind the held call.
    ASSERT_TRUE(keychain->setSecret(kRefresh, "orbalt.platform", "refresh_token"));
    ASSERT_TRUE(keychain->removeAll());
    ASSERT_TRUE(keychain->setSecret("pw", "orbalt.platform", "save_login_passwd"));
    keyring->release();
    keychain->waitUntilIdle();

    // The held write, then the second batch's head (the write kept from the first) alone.
    EXPECT_EQ(keyring->calls(),
        (Calls {
            "load", "store orbalt.platform/access_token", "store orbalt.platform/access_token" }));
    EXPECT_EQ(keychain->secret("orbalt.platform", "save_login_passwd"), "pw");
    EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"), std::nullopt);
    EXPECT_EQ(listed(), (internal::KeyringRemovals { true, {} }));
}

}  // namespace
}  // namespace foundation

namespace foundation {
namespace {

// A keyring locked at the start whose unlock prompt the user answers when he likes: the start
// reads without asking first, so no caller waits while the prompt is up, and whenRead() tells
// when the read has ended. Whatever is written meanwhile, one prompt is shown. Answered with the
// password, the secrets are read and what was written reaches the keyring; dismissed, the
// keyring reads as locked and is not asked again until the user does something that needs it.
TEST_F(KeyringWorkerTest, AnUnlockPromptWaitsForTheUserAndIsShownOnce)
{
    struct Case {
        const char* name;
        bool unlocked;
        Calls calls;
    };
    const Case cases[] = {
        { "password typed", true,
            { "load", "load", "prompt", "store orbalt.platform/save_login_passwd",
                "store orbalt.platform/save_login_passwd" } },
        { "dismissed", false, { "load", "load", "prompt", "load", "load" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyring = std::make_shared<testsupport::StandInKeyring>();
        keyring->setItems({ { { "orbalt.platform", "access_token" }, kAccess } });
        keyring->setLocked(true);
        keyring->setPrompts(true);
        auto keychain = Keychain::withKeyring(file, keyring->opener());
        ASSERT_TRUE(keyring->waitForPrompt());
        // The prompt is up, and stays up: nobody waits on it.
        EXPECT_EQ(keychain->store(), Keychain::Store::SecretService);
        EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"), std::nullopt);
        std::atomic<int> read { 0 };
        EXPECT_TRUE(keychain->whenRead([&read] { ++read; }));
        ASSERT_TRUE(keychain->setSecret("pw-1", "orbalt.platform", "save_login_passwd"));
        EXPECT_EQ(read.load(), 0);
        EXPECT_TRUE(keyring->promptUp());

        keyring->answerPrompt(c.unlocked);
        keychain->waitUntilIdle();
        EXPECT_EQ(read.load(), 1);
        EXPECT_FALSE(keychain->whenRead([&read] { ++read; }));
        EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"),
            c.unlocked ? std::optional<std::string>(kAccess) : std::nullopt);
        EXPECT_EQ(keychain->secret("orbalt.platform", "save_login_passwd"), "pw-1");
        ASSERT_TRUE(keychain->setSecret("pw-2", "orbalt.platform", "save_login_passwd"));
        keychain->waitUntilIdle();
        EXPECT_EQ(keyring->promptsShown(), 1);
        EXPECT_EQ(keyring->calls(), c.calls);
        EXPECT_EQ(keyring->items().count({ "orbalt.platform", "save_login_passwd" }),
            c.unlocked ? 1u : 0u);
        EXPECT_EQ(read.load(), 1);
        if (c.unlocked)
            continue;

        // The user signs in: the keyring may ask once more, and what was kept reaches it.
        keychain->allowUnlockPrompt();
        ASSERT_TRUE(keyring->waitForPrompt());
        EXPECT_EQ(keyring->promptsShown(), 2);
        keyring->answerPrompt(true);
        keychain->waitUntilIdle();
        EXPECT_EQ(keyring->items(),
            (Entries { { { "orbalt.platform", "access_token" }, kAccess },
                { { "orbalt.platform", "save_login_passwd" }, "pw-2" } }));
        EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"), kAccess);
        EXPECT_EQ(keyring->promptsShown(), 2);
    }
}

// A keychain let go of while its unlock prompt is up (the app quits): the prompt is dismissed,
// the end does not wait for the user, and what was written stays in memory only.
TEST_F(KeyringWorkerTest, AKeychainLetGoOfDismissesItsPrompt)
{
    keyring->setItems({ { { "orbalt.platform", "access_token" }, kAccess } });
    keyring->setLocked(true);
    keyring->setPrompts(true);
    {
        auto keychain = Keychain::withKeyring(file, keyring->opener());
        ASSERT_TRUE(keyring->waitForPrompt());
        ASSERT_TRUE(keychain->setSecret("pw-1", "orbalt.platform", "save_login_passwd"));
    }
    EXPECT_FALSE(keyring->promptUp());
    EXPECT_EQ(keyring->promptsShown(), 1);
    EXPECT_EQ(keyring->calls(), (Calls { "load", "load", "prompt" }));
    EXPECT_EQ(keyring->items(), (Entries { { { "orbalt.platform", "access_token" }, kAccess } }));
}

}  // namespace
}  // namespace foundation

namespace foundation {
namespace {

// Whether a secret missing from memory is absent or unknown, as the app's requests and sign-out
// ask: known once the keyring was read, when the session has none, or after a removal of every
// secret; unknown while the keyring stays locked or its service did not answer. A keyring
// unlocked later by anyone is read at the next quiet recheck on the clock, which shows no
// prompt.
TEST_F(KeyringWorkerTest, ASecretMissingIsUnknownUntilTheKeyringIsRead)
{
    struct Case {
        const char* name;
        bool keyring;  // false: none opened
        bool unanswered;  // no keyring: its service did not answer
        bool locked;
        bool knownAtStart;
    };
    const Case cases[] = {
        { "read", true, false, false, true },
        { "locked", true, false, true, false },
        { "no session bus", false, false, false, true },
        { "a service that did not answer", false, true, false, false },
    };
    auto clock = std::make_shared<TestClock>();
    Clock::setShared(clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyring = std::make_shared<testsupport::StandInKeyring>();
        keyring->setItems({ { { "orbalt.platform", "access_token" }, kAccess } });
        keyring->setLocked(c.locked);
        Keychain::KeyringOpener opener = keyring->opener();
        if (!c.keyring) {
            opener = [c](internal::KeyringAbsence* absence) {
                absence->why = c.name;
                absence->unanswered = c.unanswered;
                return nullptr;
            };
        }
        auto keychain = Keychain::withKeyring(file, opener);
        keychain->waitUntilIdle();
        EXPECT_EQ(keychain->secretsKnown(), c.knownAtStart);
        EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"),
            c.keyring && !c.locked ? std::optional<std::string>(kAccess) : std::nullopt);
        if (c.locked) {
            // Unlocked by another program: no write comes, the recheck reads it.
            keyring->clearCalls();
            keyring->setLocked(false);
            clock->runFor(internal::KeyringWorker::kRecheckSeconds);
            ASSERT_TRUE(clock->runUntilIdle());
            keychain->waitUntilIdle();
            EXPECT_EQ(keyring->calls(), (Calls { "load" }));
            EXPECT_TRUE(keychain->secretsKnown());
            EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"), kAccess);
            EXPECT_EQ(keyring->promptsShown(), 0);
        }
        // A sign-out leaves nothing of the home to be unknown.
        ASSERT_TRUE(keychain->removeAll());
        EXPECT_TRUE(keychain->secretsKnown());
        keychain->waitUntilIdle();
    }
    // Nothing holds back any more: no recheck is left on the clock.
    EXPECT_EQ(clock->pendingCount(), 0u);
}

}  // namespace
}  // namespace foundation
