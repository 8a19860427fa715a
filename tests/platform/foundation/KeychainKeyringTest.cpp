// The keychain against a real Secret Service: the GNOME keyring daemon that
// tests/support/with-keyring.sh runs on a private session bus. What the keychain stored is read
// back through libsecret directly, as another program would see it; a locked keyring, a service
// that never answers or is stopped, and a session without a bus are each checked for what
// callers then get, and for what the next start finds. The keyring's time-out and a prompt left
// up run on the virtual clock; where the daemon is stopped, a wide bound on the wall time only
// catches a hang. waitUntilIdle() is the barrier before the keyring is looked into.
#include "platform/foundation/Keychain.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TestClock.h"
#include "platform/foundation/internal/KeychainFiles.h"
#include "platform/foundation/internal/KeyringWorker.h"
#include "platform/foundation/internal/SecretServiceStore.h"
#include "platform/foundation/internal/WorkerPool.h"
#include "tests/support/KeyringControl.h"
#include "tests/support/KeyringPrompter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempHome.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

namespace fs = std::filesystem;

constexpr const char* kToken = "kr-access-token-5d2e91";
const std::string kBinary("\0pw\xff\n", 5);

using Held = testsupport::KeyringItems;  // "service/account" -> secret

Held inKeyring(const fs::path& home)
{
    return testsupport::keyringItemsOf(home);
}

void lockKeyring()
{
    std::string why;
    ASSERT_TRUE(testsupport::lockKeyring(&why)) << why;
}

void unlockKeyring()
{
    std::string why;
    ASSERT_TRUE(testsupport::unlockKeyring(&why)) << why;
}

// Waits until `ready` holds: a barrier on another thread's progress, which gives up after 30 s
// of real time only to catch a hang.
template <class Ready> bool eventually(Ready ready)
{
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A bus name whose owner takes every call and answers none: its objects are served by a main
// context nobody runs.
class SilentService {
public:
    explicit SilentService(const char* name)
    {
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        connection_ = g_dbus_connection_new_for_address_sync(address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        EXPECT_TRUE(connection_) << (error ? error->message : "");
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.Secret.Service'>"
            "<method name='OpenSession'><arg type='s' direction='in'/>"
            "<arg type='v' direction='in'/><arg type='v' direction='out'/>"
            "<arg type='o' direction='out'/></method>"
            "<property name='Collections' type='ao' access='read'/>"
            "</interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {};
        if (connection_) {
            g_dbus_connection_register_object(connection_, "/org/freedesktop/secrets",
                node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus",
                "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", name, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                &error);
            EXPECT_TRUE(reply) << (error ? error->message : "");
            if (reply)
                g_variant_unref(reply);
        }
        g_dbus_node_info_unref(node);
        g_main_context_pop_thread_default(context_);
        if (error)
            g_error_free(error);
    }
    ~SilentService()
    {
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_main_context_unref(context_);
    }
    SilentService(const SilentService&) = delete;
    SilentService& operator=(const SilentService&) = delete;

private:
    GMainContext* context_ = nullptr;
    GDBusConnection* connection_ = nullptr;
};

class KeychainKeyringTest : public testing::Test {
protected:
    void SetUp() override
    {
        // with-keyring.sh sets it; without it there is no keyring to look into.
        if (!std::getenv("ORBALT_TEST_KEYRING_PASSWORD"))
            GTEST_SKIP() << "needs a Secret Service: run it through tests/support/with-keyring.sh "
                            "(ctest does)";
        Keychain::setSecretServiceAllowed(true);
        setLogSink([this](LogLevel, std::string_view tag, std::string_view message) {
            std::lock_guard lock(logMutex);
            logs.push_back(std::string(tag) + ": " + std::string(message));
        });
    }
    void TearDown() override
    {
        setLogSink(nullptr);
        internal::SecretServiceTestApi::setTimeoutSeconds(5);
        Keychain::resetShared();
        Clock::setShared(nullptr);
    }

    // A keychain of the home `at` as a start makes it, its start's read done.
    std::shared_ptr<Keychain> open(const fs::path& at)
    {
        auto keychain = Keychain::inSecretService(at / "Library/Keychains/orbalt.keychain", at);
        EXPECT_EQ(keychain->store(), Keychain::Store::SecretService);
        return keychain;
    }
    std::vector<std::string> logLines(std::string_view containing)
    {
        std::lock_guard lock(logMutex);
        std::vector<std::string> found;
        for (const std::string& line : logs) {
            if (line.find(containing) != std::string::npos)
                found.push_back(line);
        }
        return found;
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
    std::mutex logMutex;
    std::vector<std::string> logs;
};

TEST_F(KeychainKeyringTest, StoreReadAndClearReachTheKeyring)
{
    auto keychain = open(home.path());
    ASSERT_TRUE(keychain->setSecret("replaced", "oauth", "u1"));
    ASSERT_TRUE(keychain->setSecret(kToken, "oauth", "u1"));
    ASSERT_TRUE(keychain->setSecret(kBinary, "password", "u1"));
    ASSERT_TRUE(keychain->setSecret("cookie", "session", "JSESSIONID"));
    keychain->waitUntilIdle();
    EXPECT_EQ(inKeyring(home.path()),
        (Held { { "oauth/u1", kToken }, { "password/u1", kBinary },
            { "session/JSESSIONID", "cookie" } }));
    EXPECT_FALSE(FileManager::defaultManager().fileExists(keychain->path()));

    // A second keychain (the next start) reads them from the keyring.
    auto reopened = open(home.path());
    EXPECT_EQ(reopened->secret("oauth", "u1"), kToken);
    EXPECT_EQ(reopened->secret("password", "u1"), kBinary);
    EXPECT_EQ(reopened->accounts("session"), std::vector<std::string> { "JSESSIONID" });
    EXPECT_EQ(reopened->secret("oauth", "u2"), std::nullopt);

    ASSERT_TRUE(reopened->removeSecret("oauth", "u1"));
    ASSERT_TRUE(reopened->removeSecret("oauth", "never-there"));
    EXPECT_EQ(reopened->secret("oauth", "u1"), std::nullopt);
    reopened->waitUntilIdle();
    EXPECT_EQ(inKeyring(home.path()),
        (Held { { "password/u1", kBinary }, { "session/JSESSIONID", "cookie" } }));
    ASSERT_TRUE(reopened->removeAll());
    reopened->waitUntilIdle();
    EXPECT_TRUE(inKeyring(home.path()).empty());
    EXPECT_TRUE(open(home.path())->accounts("session").empty());
    EXPECT_FALSE(
        FileManager::defaultManager().fileExists(internal::removalsFile(keychain->path())));
    EXPECT_FALSE(logsHold(kToken));
}

TEST_F(KeychainKeyringTest, SecretsInTheFileMoveIntoTheKeyringAndLeaveIt)
{
    const fs::path file = home.path() / "Library/Keychains/orbalt.keychain";
    {
        // The keyring holds an older token; the file was written later, by a start without it.
        auto older = open(home.path());
        ASSERT_TRUE(older->setSecret("older-token", "oauth", "u1"));
        ASSERT_TRUE(older->setSecret("only-in-keyring", "session", "c"));
        older->waitUntilIdle();
        Keychain inFile(file);
        ASSERT_TRUE(inFile.setSecret(kToken, "oauth", "u1"));
        ASSERT_TRUE(inFile.setSecret(kBinary, "password", "u1"));
    }
    ASSERT_TRUE(FileManager::defaultManager().fileExists(file));

    auto keychain = open(home.path());
    EXPECT_EQ(keychain->secret("oauth", "u1"), kToken);
    EXPECT_EQ(keychain->secret("password", "u1"), kBinary);
    EXPECT_EQ(keychain->secret("session", "c"), "only-in-keyring");
    EXPECT_EQ(inKeyring(home.path()),
        (Held { { "oauth/u1", kToken }, { "password/u1", kBinary },
            { "session/c", "only-in-keyring" } }));
    EXPECT_FALSE(FileManager::defaultManager().fileExists(file));
    EXPECT_EQ(logLines("moved 2 secrets from the file").size(), 1u);
    EXPECT_FALSE(logsHold(kToken));
}

TEST_F(KeychainKeyringTest, TwoHomesKeepTheirSecretsApart)
{
    testsupport::TempHome other;
    Keychain::setSecretServiceAllowed(true);
    auto mine = open(home.path());
    auto theirs = open(other.path());
    ASSERT_TRUE(mine->setSecret("mine", "oauth", "u1"));
    ASSERT_TRUE(theirs->setSecret("theirs", "oauth", "u1"));
    ASSERT_TRUE(theirs->setSecret("theirs too", "oauth", "u2"));
    mine->waitUntilIdle();
    theirs->waitUntilIdle();

    EXPECT_EQ(open(home.path())->accounts("oauth"), std::vector<std::string> { "u1" });
    EXPECT_EQ(open(home.path())->secret("oauth", "u1"), "mine");
    EXPECT_EQ(open(other.path())->secret("oauth", "u1"), "theirs");

    ASSERT_TRUE(mine->removeAll());
    mine->waitUntilIdle();
    EXPECT_TRUE(inKeyring(home.path()).empty());
    EXPECT_EQ(
        inKeyring(other.path()), (Held { { "oauth/u1", "theirs" }, { "oauth/u2", "theirs too" } }));
    ASSERT_TRUE(theirs->removeAll());
}

// The shared keychain with and without a session bus: the file when there is none, the keyring
// (and the file's secrets moved into it) once there is; the log says which, once per change.
TEST_F(KeychainKeyringTest, WithoutABusTheSharedKeychainKeepsTheFile)
{
    fs::path emptyRuntime = home.path() / "tmp";
    {
        testsupport::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        testsupport::ScopedEnv noSocket("XDG_RUNTIME_DIR", emptyRuntime.string());
        Keychain::resetShared();
        auto shared = Keychain::shared();
        EXPECT_EQ(shared->store(), Keychain::Store::File);
        ASSERT_TRUE(shared->setSecret(kToken, "oauth", "u1"));
        Keychain::resetShared();
        EXPECT_EQ(Keychain::shared()->secret("oauth", "u1"), kToken);
        Keychain::resetShared();
    }
    EXPECT_TRUE(FileManager::defaultManager().fileExists(Keychain::sharedPath()));
    EXPECT_TRUE(inKeyring(home.path()).empty());
    EXPECT_EQ(logLines("(Secret Service: no session bus)").size(), 1u);

    auto shared = Keychain::shared();
    EXPECT_EQ(shared->store(), Keychain::Store::SecretService);
    EXPECT_EQ(shared->secret("oauth", "u1"), kToken);
    EXPECT_EQ(inKeyring(home.path()), (Held { { "oauth/u1", kToken } }));
    EXPECT_FALSE(FileManager::defaultManager().fileExists(Keychain::sharedPath()));
    EXPECT_EQ(logLines("secrets are kept in the session's Secret Service").size(), 1u);

    // A throw-away home keeps to the file even with a keyring at hand.
    Keychain::setSecretServiceAllowed(false);
    Keychain::resetShared();
    EXPECT_EQ(Keychain::shared()->store(), Keychain::Store::File);
    EXPECT_EQ(Keychain::shared()->secret("oauth", "u1"), std::nullopt);
    auto cleaner = Keychain::inSecretService(Keychain::sharedPath(), home.path());
    ASSERT_TRUE(cleaner->removeAll());
    cleaner->waitUntilIdle();
    EXPECT_TRUE(inKeyring(home.path()).empty());
}

// The service's time-out, on the virtual clock: the start waits on a service that takes the
// call and never answers for 5 s, not a moment less, and then keeps to the file.
TEST_F(KeychainKeyringTest, AServiceThatNeverAnswersFallsBackWithinTheTimeOut)
{
    constexpr const char* kSilentName = "org.orbalt.test.SilentSecrets";
    if (!testsupport::runsOnItsOwnKeyring()) {
        testsupport::runOnItsOwnKeyring(kSilentName);
        return;
    }
    SilentService silent(kSilentName);
    auto clock = std::make_shared<TestClock>();
    Clock::setShared(clock);

    Keychain::resetShared();
    auto shared = Keychain::shared();
    // The open's call is on its way: its time-out is the one call due on the clock.
    ASSERT_TRUE(eventually([&] { return clock->pendingCount() == 1; }));
    clock->runFor(4.9);
    ASSERT_TRUE(clock->runUntilIdle());
    EXPECT_TRUE(shared->whenRead([] {}));
    clock->runFor(0.1);
    EXPECT_EQ(shared->store(), Keychain::Store::File);
    ASSERT_TRUE(shared->setSecret(kToken, "oauth", "u1"));
    shared->waitUntilIdle();
    EXPECT_EQ(Keychain(Keychain::sharedPath()).secret("oauth", "u1"), kToken);
    EXPECT_EQ(logLines("(Secret Service: the Secret Service did not answer in time)").size(), 1u);
}

// Callers on every thread the global queue runs at once, each waiting for the keychain's start
// while the service never answers: its time-out still falls due, and they go on with the file.
TEST_F(KeychainKeyringTest, CallersFillingTheGlobalQueueDoNotHoldTheTimeOut)
{
    constexpr const char* kSilentName = "org.orbalt.test.SilentSecrets";
    if (!testsupport::runsOnItsOwnKeyring()) {
        testsupport::runOnItsOwnKeyring(kSilentName);
        return;
    }
    SilentService silent(kSilentName);
    auto clock = std::make_shared<TestClock>();
    Clock::setShared(clock);
    Keychain::resetShared();
    auto shared = Keychain::shared();
    ASSERT_TRUE(eventually([&] { return clock->pendingCount() == 1; }));

    const std::size_t width = internal::WorkerPool::shared().width();
    std::atomic<std::size_t> waiting { 0 };
    std::atomic<std::size_t> answered { 0 };
    for (std::size_t i = 0; i < width; ++i) {
        DispatchQueue::global()->async([&] {
            ++waiting;
            EXPECT_EQ(shared->secret("oauth", "u1"), std::nullopt);
            ++answered;
        });
    }
    ASSERT_TRUE(eventually([&] { return waiting.load() == width; }));
    // runFor() first lets the background settle, for up to 10 s of real time: the callers
    // stay blocked, so that wait runs out before the clock moves.
    clock->runFor(5);
    ASSERT_TRUE(eventually([&] { return answered.load() == width; }));
    EXPECT_EQ(shared->store(), Keychain::Store::File);
    // The start's log line comes after the callers were let go.
    shared->waitUntilIdle();
    // Ended by the keychain's time-out, not by the bus's own (25 s of real time from the call).
    EXPECT_EQ(logLines("(Secret Service: the Secret Service did not answer in time)").size(), 1u);
}

// The keyring locked at the start, as after an automatic desktop login, with the user taking
// longer over its unlock prompt than the service's time-out: the prompt is a person's to
// answer. While it is up the keychain's callers go on (the read is still to come), it stays up
// 8 s and more on the clock, and one prompt is shown. The password typed, the secrets are read
// and used; the prompt dismissed, the keyring reads as locked and later writes do not prompt.
TEST_F(KeychainKeyringTest, AnUnlockPromptIsTheUsersToAnswerHoweverLongHeTakes)
{
    if (!testsupport::runsOnItsOwnKeyring()) {
        testsupport::runOnItsOwnKeyring();
        return;
    }
    testsupport::KeyringPrompter prompter;
    ASSERT_TRUE(prompter.isServing()) << prompter.why();
    ASSERT_TRUE(open(home.path())->setSecret(kToken, "oauth", "u1"));
    auto clock = std::make_shared<TestClock>();
    Clock::setShared(clock);
    struct Case {
        const char* name;
        bool typed;
    };
    // Locked once: the daemon keeps an unlock its prompt gave from a later lock of ours.
    ASSERT_NO_FATAL_FAILURE(lockKeyring());
    int shown = 0;
    for (const Case& c : { Case { "dismissed", false }, Case { "typed after 8 s", true } }) {
        SCOPED_TRACE(c.name);
        auto keychain = open(home.path());
        ASSERT_TRUE(prompter.waitForPrompt());
        ++shown;
        std::atomic<int> read { 0 };
        EXPECT_TRUE(keychain->whenRead([&read] { ++read; }));
        EXPECT_EQ(keychain->secret("oauth", "u1"), std::nullopt);
        clock->runFor(8);
        ASSERT_TRUE(clock->runUntilIdle());
        EXPECT_TRUE(prompter.isPrompting());
        EXPECT_EQ(read.load(), 0);

        if (c.typed)
            prompter.typePassword();
        else
            prompter.dismiss();
        keychain->waitUntilIdle();
        EXPECT_EQ(read.load(), 1);
        EXPECT_EQ(keychain->secret("oauth", "u1"),
            c.typed ? std::optional<std::string>(kToken) : std::nullopt);
        ASSERT_TRUE(keychain->setSecret("written later", "oauth", "u2"));
        keychain->waitUntilIdle();
        EXPECT_EQ(keychain->secret("oauth", "u2"), "written later");
        EXPECT_EQ(prompter.promptsShown(), shown);
        EXPECT_EQ(inKeyring(home.path()),
            c.typed ? (Held { { "oauth/u1", kToken }, { "oauth/u2", "written later" } })
                    : (Held { { "oauth/u1", "<locked>" } }));
    }
    EXPECT_EQ(logLines("the keyring stayed locked: its unlock was refused").size(), 1u);
    EXPECT_FALSE(logsHold(kToken));
}

// A keyring locked at the start (the unlock prompt cannot be shown: nobody serves the prompter,
// so it is refused) reads as empty; a value written meanwhile is kept in memory for the
// session, so that requests still carry it, and its batch asks the keyring once, without a
// prompt.
TEST_F(KeychainKeyringTest, ALockedKeyringReadsAsMissing)
{
    if (!testsupport::runsOnItsOwnKeyring()) {
        testsupport::runOnItsOwnKeyring();
        return;
    }
    auto keychain = open(home.path());
    ASSERT_TRUE(keychain->setSecret(kToken, "oauth", "u1"));
    keychain->waitUntilIdle();
    ASSERT_NO_FATAL_FAILURE(lockKeyring());

    auto started = std::chrono::steady_clock::now();
    auto locked = open(home.path());
    EXPECT_EQ(locked->secret("oauth", "u1"), std::nullopt);
    EXPECT_TRUE(locked->accounts("oauth").empty());
    ASSERT_TRUE(locked->setSecret("while locked", "oauth", "u2"));
    EXPECT_EQ(locked->secret("oauth", "u2"), "while locked");
    locked->waitUntilIdle();
    EXPECT_EQ(locked->secret("oauth", "u2"), "while locked");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // The start's load with the unlock asked; the start's first load and the write's batch
    // do not ask.
    EXPECT_EQ(logLines("the keyring stayed locked: its unlock was refused").size(), 1u);
    EXPECT_EQ(logLines("the keyring is locked: its unlock was not asked for").size(), 2u);
    EXPECT_EQ(inKeyring(home.path()), (Held { { "oauth/u1", "<locked>" } }));
}

// Secrets written to the file while no keyring answered wait there while it is locked, readable
// all the same, and a logout meanwhile still takes them out of the file.
TEST_F(KeychainKeyringTest, ALockedKeyringLeavesTheFileToMoveLaterButClearsIt)
{
    if (!testsupport::runsOnItsOwnKeyring()) {
        testsupport::runOnItsOwnKeyring();
        return;
    }
    const fs::path file = home.path() / "Library/Keychains/orbalt.keychain";
    {
        auto first = open(home.path());
        ASSERT_TRUE(first->setSecret("in keyring", "oauth", "k"));
    }
    ASSERT_NO_FATAL_FAILURE(lockKeyring());
    {
        Keychain inFile(file);
        ASSERT_TRUE(inFile.setSecret(kToken, "oauth", "u1"));
        ASSERT_TRUE(inFile.setSecret("cookie", "session", "c"));
    }

    // The file's secrets are read; the keyring's are not, so a secret missing is unknown.
    auto locked = open(home.path());
    EXPECT_EQ(locked->secret("oauth", "u1"), kToken);
    EXPECT_EQ(locked->secret("oauth", "k"), std::nullopt);
    EXPECT_FALSE(locked->secretsKnown());
    EXPECT_EQ(Keychain(file).accounts("oauth"), std::vector<std::string> { "u1" });

    ASSERT_TRUE(locked->removeSecret("oauth", "u1"));
    locked->waitUntilIdle();
    EXPECT_EQ(Keychain(file).accounts("oauth"), std::vector<std::string> {});
    EXPECT_EQ(Keychain(file).secret("session", "c"), "cookie");
    ASSERT_TRUE(locked->removeAll());
    locked->waitUntilIdle();
    EXPECT_FALSE(FileManager::defaultManager().fileExists(file));
}

// A sign-out while the keyring is locked, whether it was locked at the start (so memory knows
// of no mail account to remove) or locked later: the keyring refuses to unlock (there is no
// display for its prompt), so nothing is reported done; what must go is listed in the home,
// without a secret, and the next start with the keyring unlocked removes it before it reads
// anything. Another home's item in the same keyring stays.
TEST_F(KeychainKeyringTest, ASignOutWithALockedKeyringLeavesNothingForTheNextStart)
{
    if (!testsupport::runsOnItsOwnKeyring()) {
        testsupport::runOnItsOwnKeyring();
        return;
    }
    const std::vector<std::pair<std::string, std::string>> secrets = {
        { "orbalt.platform/access_token", kToken },
        { "orbalt.platform/refresh_token", "kr-refresh-token-0b3c77" },
        { "orbalt.platform/save_login_passwd", "zhangwei-pass1" },
        { "orbalt.mail/10001/1001/zhangwei@orbalt.test", "mbox-Pa55-7f3e19" },
    };
    Held stillLocked;
    for (const auto& [key, secret] : secrets)
        stillLocked[key] = "<locked>";
    struct Case {
        const char* name;
        bool lockedAtStart;
        std::size_t refusals;  // log lines of a removal the keyring refused
    };
    // Locked at the start, the sign-out's batch finds it still locked on its first call and
    // does not ask again; locked later, the removal's own search meets the refused unlock.
    for (const Case& c : { Case { "locked at the start", true, 0 },
             Case { "locked during the session", false, 1 } }) {
        SCOPED_TRACE(c.name);
        testsupport::TempHome mine;
        Keychain::setSecretServiceAllowed(true);
        {
            std::lock_guard lock(logMutex);
            logs.clear();
        }
        std::shared_ptr<Keychain> session;
        {
            auto keychain = open(mine.path());
            for (const auto& [key, secret] : secrets) {
                auto slash = key.find('/');
                ASSERT_TRUE(
                    keychain->setSecret(secret, key.substr(0, slash), key.substr(slash + 1)));
            }
            ASSERT_TRUE(open(home.path())->setSecret("theirs", "orbalt.platform", "access_token"));
            // In the keyring before it is locked.
            keychain->waitUntilIdle();
            if (!c.lockedAtStart)
                session = keychain;
        }
        ASSERT_NO_FATAL_FAILURE(lockKeyring());
        if (!session) {
            session = open(mine.path());
            EXPECT_TRUE(session->accounts("orbalt.mail").empty());
        }
        ASSERT_TRUE(session->removeAll());
        session->waitUntilIdle();
        session.reset();

        EXPECT_EQ(inKeyring(mine.path()), stillLocked);
        const fs::path list
            = internal::removalsFile(mine.path() / "Library/Keychains/orbalt.keychain");
        EXPECT_EQ(internal::readRemovals(list), (internal::KeyringRemovals { true, {} }));
        std::string listed = FileManager::defaultManager().readText(list).valueOr("");
        for (const auto& [key, secret] : secrets)
            EXPECT_EQ(listed.find(secret), std::string::npos) << key;
        EXPECT_EQ(logLines("removing every secret waits for the keyring").size(), c.refusals);

        ASSERT_NO_FATAL_FAILURE(unlockKeyring());
        auto next = open(mine.path());
        EXPECT_TRUE(next->accounts("orbalt.platform").empty());
        EXPECT_TRUE(next->accounts("orbalt.mail").empty());
        EXPECT_TRUE(inKeyring(mine.path()).empty());
        EXPECT_FALSE(FileManager::defaultManager().fileExists(list));
        EXPECT_EQ(logLines("removed every secret a sign-out had left in the keyring").size(), 1u);
        EXPECT_EQ(inKeyring(home.path()), (Held { { "orbalt.platform/access_token", "theirs" } }));
        for (const auto& [key, secret] : secrets)
            EXPECT_FALSE(logsHold(secret)) << key;
    }
}

// The keyring daemon stopped: it keeps its bus name and answers nothing. A sign-in's writes and
// a sign-out's removals return at once and memory holds what they did; the keyring catches up
// once the daemon runs again. The keyring's time-out is set far above the bound the calls are
// held to, so a caller that waited on the keyring could not pass.
TEST_F(KeychainKeyringTest, AStoppedServiceHoldsNoCaller)
{
    if (!testsupport::runsOnItsOwnKeyring()) {
        testsupport::runOnItsOwnKeyring();
        return;
    }
    auto keychain = open(home.path());
    ASSERT_TRUE(keychain->setSecret("older", "orbalt.platform", "access_token"));
    ASSERT_TRUE(keychain->setSecret("cookie", "orbalt.platform", "jssionid"));
    keychain->waitUntilIdle();
    internal::SecretServiceTestApi::setTimeoutSeconds(30);

    testsupport::StoppedKeyring stopped;
    ASSERT_TRUE(stopped.isStopped()) << stopped.why();
    auto started = std::chrono::steady_clock::now();
    // A sign-in.
    ASSERT_TRUE(keychain->setSecret(kToken, "orbalt.platform", "access_token"));
    ASSERT_TRUE(keychain->setSecret("kr-refresh", "orbalt.platform", "refresh_token"));
    ASSERT_TRUE(keychain->setSecret(kBinary, "orbalt.platform", "save_login_passwd"));
    EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"), kToken);
    EXPECT_EQ(keychain->secret("orbalt.platform", "save_login_passwd"), kBinary);
    // A sign-out, then the next sign-in.
    for (const char* account : { "access_token", "refresh_token", "save_login_passwd", "jssionid",
             "tokenid", "conference_token" })
        ASSERT_TRUE(keychain->removeSecret("orbalt.platform", account));
    ASSERT_TRUE(keychain->removeAll());
    EXPECT_TRUE(keychain->accounts("orbalt.platform").empty());
    ASSERT_TRUE(keychain->setSecret("next-token", "orbalt.platform", "access_token"));
    EXPECT_EQ(keychain->secret("orbalt.platform", "access_token"), "next-token");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

    stopped.resume();
    keychain->waitUntilIdle();
    EXPECT_EQ(inKeyring(home.path()), (Held { { "orbalt.platform/access_token", "next-token" } }));
    EXPECT_FALSE(
        FileManager::defaultManager().fileExists(internal::removalsFile(keychain->path())));
}

// Secrets a session without a keyring left in the file (a mail account's password) move into
// the keyring once it is unlocked, whoever unlocks it: the user at the start's prompt, the user
// at the prompt of a later write (a sign-in), or another program, which the keychain's quiet
// recheck on the clock finds. The keyring holds nothing of this home yet and is locked at the
// start; meanwhile the file's secret is read all the same.
enum class Unlocker { StartPrompt, SignInPrompt, AnotherProgram };
struct MoveCase {
    const char* name;
    Unlocker by;
    int prompts;
};

class KeychainKeyringMoveTest : public KeychainKeyringTest,
                                public testing::WithParamInterface<MoveCase> { };

TEST_P(KeychainKeyringMoveTest, TheFilesSecretsMoveOnceTheKeyringIsUnlocked)
{
    if (!testsupport::runsOnItsOwnKeyring()) {
        testsupport::runOnItsOwnKeyring();
        return;
    }
    const MoveCase& c = GetParam();
    testsupport::KeyringPrompter prompter;
    ASSERT_TRUE(prompter.isServing()) << prompter.why();
    auto clock = std::make_shared<TestClock>();
    Clock::setShared(clock);
    const fs::path file = home.path() / "Library/Keychains/orbalt.keychain";
    const std::string mailKey = "10001/1001/zhangwei@orbalt.test";
    {
        Keychain inFile(file);
        ASSERT_TRUE(inFile.setSecret(kBinary, "orbalt.mail", mailKey));
    }
    ASSERT_NO_FATAL_FAILURE(lockKeyring());

    auto keychain = Keychain::inSecretService(file, home.path());
    // The start meets the lock and asks, though no item of this home is locked.
    ASSERT_TRUE(prompter.waitForPrompt());
    EXPECT_EQ(keychain->secret("orbalt.mail", mailKey), kBinary);
    if (c.by == Unlocker::StartPrompt)
        prompter.typePassword();
    else
        prompter.dismiss();
    keychain->waitUntilIdle();
    Held expected { { "orbalt.mail/" + mailKey, kBinary } };
    if (c.by == Unlocker::SignInPrompt) {
        EXPECT_TRUE(FileManager::defaultManager().fileExists(file));
        keychain->allowUnlockPrompt();
        ASSERT_TRUE(keychain->setSecret(kToken, "orbalt.platform", "access_token"));
        ASSERT_TRUE(prompter.waitForPrompt());
        prompter.typePassword();
        keychain->waitUntilIdle();
        expected["orbalt.platform/access_token"] = kToken;
    } else if (c.by == Unlocker::AnotherProgram) {
        // Nothing asks the user again; the file keeps the secret while the keyring is locked.
        clock->runFor(internal::KeyringWorker::kRecheckSeconds);
        ASSERT_TRUE(clock->runUntilIdle());
        keychain->waitUntilIdle();
        EXPECT_TRUE(FileManager::defaultManager().fileExists(file));
        EXPECT_EQ(inKeyring(home.path()), Held {});
        ASSERT_NO_FATAL_FAILURE(unlockKeyring());
        clock->runFor(internal::KeyringWorker::kRecheckSeconds);
        ASSERT_TRUE(clock->runUntilIdle());
        keychain->waitUntilIdle();
    }

    EXPECT_EQ(inKeyring(home.path()), expected);
    EXPECT_FALSE(FileManager::defaultManager().fileExists(file));
    EXPECT_TRUE(keychain->secretsKnown());
    EXPECT_EQ(keychain->secret("orbalt.mail", mailKey), kBinary);
    EXPECT_EQ(prompter.promptsShown(), c.prompts);
    EXPECT_EQ(logLines("moved 1 secrets from the file").size(), 1u);
    EXPECT_FALSE(logsHold(kToken));
}

INSTANTIATE_TEST_SUITE_P(, KeychainKeyringMoveTest,
    testing::Values(MoveCase { "AtTheStartsPrompt", Unlocker::StartPrompt, 1 },
        MoveCase { "AtASignInsPrompt", Unlocker::SignInPrompt, 2 },
        MoveCase { "ByAnotherProgram", Unlocker::AnotherProgram, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

// A sign-out's removals in a session whose keyring stayed locked, whatever its start could read:
// every secret still in the keyring is listed (names only), and the next start with the keyring
// unlocked removes it before it reads. Before that session the keyring daemon may have been
// started again (the new one lists none of a locked keyring's items, so a search finds nothing
// to remove), or the keyring may have been locked while a session's writes were on their way
// (its daemon may then end with the unlock prompt nobody serves).
struct RemovalCase {
    const char* name;
    bool daemonEnded;
};

class KeychainKeyringRemovalTest : public KeychainKeyringTest,
                                   public testing::WithParamInterface<RemovalCase> { };

TEST_P(KeychainKeyringRemovalTest, WhatALockedKeyringMayHoldIsListed)
{
    if (!testsupport::runsOnItsOwnKeyring()) {
        testsupport::runOnItsOwnKeyring();
        return;
    }
    const RemovalCase& c = GetParam();
    // The service's time-out waits for the clock: on a busy machine a slow answer is still an
    // answer, and the keychain stays on the keyring.
    Clock::setShared(std::make_shared<TestClock>());
    const fs::path file = home.path() / "Library/Keychains/orbalt.keychain";
    const fs::path list = internal::removalsFile(file);
    const std::vector<std::pair<std::string, std::string>> secrets = {
        { "access_token", kToken },
        { "refresh_token", "kr-refresh-token-0b3c77" },
        { "save_login_passwd", "zhangwei-pass1" },
    };
    std::string why;
    {
        auto first = open(home.path());
        ASSERT_TRUE(first->setSecret(secrets[0].second, "orbalt.platform", secrets[0].first));
        if (c.daemonEnded) {
            first->waitUntilIdle();
            ASSERT_EQ(inKeyring(home.path()).size(), 1u);
            ASSERT_TRUE(testsupport::endKeyringDaemon(&why)) << why;
        }
        for (std::size_t i = 1; i < secrets.size(); ++i)
            ASSERT_TRUE(first->setSecret(secrets[i].second, "orbalt.platform", secrets[i].first));
        if (!c.daemonEnded)
            ASSERT_NO_FATAL_FAILURE(lockKeyring());
    }

    auto second = open(home.path());
    EXPECT_FALSE(second->secretsKnown());
    for (const auto& [account, secret] : secrets)
        ASSERT_TRUE(second->removeSecret("orbalt.platform", account));
    second->waitUntilIdle();
    second.reset();
    const internal::KeyringRemovals listed = internal::readRemovals(list);
    std::string listedText = FileManager::defaultManager().readText(list).valueOr("");
    for (const auto& [account, secret] : secrets)
        EXPECT_EQ(listedText.find(secret), std::string::npos) << account;

    // What the keyring really holds, seen unlocked: all of it was listed.
    ASSERT_TRUE(testsupport::unlockKeyring(&why)) << why;
    const Held held = inKeyring(home.path());
    EXPECT_FALSE(held.empty() && c.daemonEnded) << "the item stored before the daemon ended";
    for (const auto& [key, secret] : held) {
        auto slash = key.find('/');
        EXPECT_TRUE(
            listed.everything || listed.keys.count({ key.substr(0, slash), key.substr(slash + 1) }))
            << key << " stayed in the keyring and is not listed";
    }

    auto next = open(home.path());
    EXPECT_TRUE(next->accounts("orbalt.platform").empty());
    EXPECT_EQ(inKeyring(home.path()), Held {});
    EXPECT_FALSE(FileManager::defaultManager().fileExists(list));
    for (const auto& [account, secret] : secrets)
        EXPECT_FALSE(logsHold(secret)) << account;
}

INSTANTIATE_TEST_SUITE_P(, KeychainKeyringRemovalTest,
    testing::Values(RemovalCase { "DaemonStartedAgain", true },
        RemovalCase { "LockedWhileWritesWereOnTheirWay", false }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace foundation
