// The keychain against a real Secret Service: the GNOME keyring daemon that
// tests/support/with-keyring.sh runs on a private session bus. What the keychain stored is read
// back through libsecret directly, as another program would see it; a locked keyring, a service
// that never answers and a session without a bus are each checked for what callers then get.
// The keyring's time-out is real time (a blocked call cannot wait on the virtual clock), so
// those cases bound the wall time with a wide margin below the bus's own 25 s.
#include "platform/foundation/Keychain.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/internal/SecretServiceStore.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempHome.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace foundation {
namespace {

namespace fs = std::filesystem;

constexpr const char* kToken = "kr-access-token-5d2e91";
const std::string kBinary("\0pw\xff\n", 5);

// The items the keychain writes, as any libsecret program finds them.
const SecretSchema kSchema = {
    "org.orbalt.Keychain",
    SECRET_SCHEMA_NONE,
    {
        { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
        { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
        { "home", SECRET_SCHEMA_ATTRIBUTE_STRING },
        { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

using Held = std::map<std::string, std::string>;  // "service/account" -> secret

// Every item of `home` in the keyring, read without the keychain.
Held inKeyring(const fs::path& home)
{
    GError* error = nullptr;
    GHashTable* query = g_hash_table_new(g_str_hash, g_str_equal);
    std::string homeText = home.string();
    g_hash_table_insert(query, const_cast<char*>("home"), homeText.data());
    GList* items = secret_service_search_sync(nullptr, &kSchema, query,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    g_hash_table_unref(query);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    Held held;
    for (GList* at = items; at; at = at->next) {
        auto* item = static_cast<SecretItem*>(at->data);
        GHashTable* attributes = secret_item_get_attributes(item);
        std::string key
            = std::string(static_cast<const char*>(g_hash_table_lookup(attributes, "service")))
            + "/" + static_cast<const char*>(g_hash_table_lookup(attributes, "account"));
        g_hash_table_unref(attributes);
        SecretValue* value = secret_item_get_secret(item);
        held[key] = "<locked>";
        if (value) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            held[key] = std::string(bytes, length);
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);
    if (error)
        g_error_free(error);
    return held;
}

// Locks every collection, as the desktop does after a time or on the user's word.
void lockKeyring()
{
    GError* error = nullptr;
    SecretService* service
        = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_TRUE(service) << (error ? error->message : "");
    GList* collections = secret_service_get_collections(service);
    GList* locked = nullptr;
    int count = secret_service_lock_sync(service, collections, nullptr, &locked, &error);
    EXPECT_GT(count, 0) << (error ? error->message : "");
    g_list_free_full(locked, g_object_unref);
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);
}

constexpr const char* kAloneVariable = "ORBALT_KEYRING_TEST_ALONE";

// Whether this process is the one runAlone() started for `name`.
bool runsAlone(const char* name)
{
    const char* alone = std::getenv(kAloneVariable);
    return alone && std::string(alone) == name;
}

// Runs the case `name` in a process of its own, on a bus and keyring of its own: libsecret reads
// the service's bus name once per process, and a keyring locked here could not be unlocked
// again without a person.
void runAlone(const char* name, std::optional<std::string> busName = std::nullopt)
{
    char self[4096];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    testsupport::ScopedEnv alone(kAloneVariable, name);
    testsupport::ScopedEnv bus("SECRET_SERVICE_BUS_NAME", std::move(busName));
    testsupport::ProcessResult run
        = testsupport::runProcess({ ORBALT_SOURCE_DIR "/tests/support/with-keyring.sh", self,
            std::string("--gtest_filter=KeychainKeyringTest.") + name });
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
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
    }

    std::shared_ptr<Keychain> open(const fs::path& at)
    {
        std::string why;
        auto keychain
            = Keychain::inSecretService(at / "Library/Keychains/orbalt.keychain", at, &why);
        EXPECT_TRUE(keychain) << why;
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
    ASSERT_TRUE(keychain);
    EXPECT_EQ(keychain->store(), Keychain::Store::SecretService);
    ASSERT_TRUE(keychain->setSecret("replaced", "oauth", "u1"));
    ASSERT_TRUE(keychain->setSecret(kToken, "oauth", "u1"));
    ASSERT_TRUE(keychain->setSecret(kBinary, "password", "u1"));
    ASSERT_TRUE(keychain->setSecret("cookie", "session", "JSESSIONID"));
    EXPECT_EQ(inKeyring(home.path()),
        (Held { { "oauth/u1", kToken }, { "password/u1", kBinary },
            { "session/JSESSIONID", "cookie" } }));
    EXPECT_FALSE(FileManager::defaultManager().fileExists(keychain->path()));

    // A second keychain (the next start) reads them from the keyring.
    auto reopened = open(home.path());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->secret("oauth", "u1"), kToken);
    EXPECT_EQ(reopened->secret("password", "u1"), kBinary);
    EXPECT_EQ(reopened->accounts("session"), std::vector<std::string> { "JSESSIONID" });
    EXPECT_EQ(reopened->secret("oauth", "u2"), std::nullopt);

    ASSERT_TRUE(reopened->removeSecret("oauth", "u1"));
    ASSERT_TRUE(reopened->removeSecret("oauth", "never-there"));
    EXPECT_EQ(reopened->secret("oauth", "u1"), std::nullopt);
    EXPECT_EQ(inKeyring(home.path()),
        (Held { { "password/u1", kBinary }, { "session/JSESSIONID", "cookie" } }));
    ASSERT_TRUE(reopened->removeAll());
    EXPECT_TRUE(inKeyring(home.path()).empty());
    EXPECT_TRUE(open(home.path())->accounts("session").empty());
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
        Keychain inFile(file);
        ASSERT_TRUE(inFile.setSecret(kToken, "oauth", "u1"));
        ASSERT_TRUE(inFile.setSecret(kBinary, "password", "u1"));
    }
    ASSERT_TRUE(FileManager::defaultManager().fileExists(file));

    auto keychain = open(home.path());
    ASSERT_TRUE(keychain);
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
    ASSERT_TRUE(mine && theirs);
    ASSERT_TRUE(mine->setSecret("mine", "oauth", "u1"));
    ASSERT_TRUE(theirs->setSecret("theirs", "oauth", "u1"));
    ASSERT_TRUE(theirs->setSecret("theirs too", "oauth", "u2"));

    EXPECT_EQ(open(home.path())->accounts("oauth"), std::vector<std::string> { "u1" });
    EXPECT_EQ(open(home.path())->secret("oauth", "u1"), "mine");
    EXPECT_EQ(open(other.path())->secret("oauth", "u1"), "theirs");

    ASSERT_TRUE(mine->removeAll());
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
    }
    EXPECT_TRUE(FileManager::defaultManager().fileExists(Keychain::sharedPath()));
    EXPECT_TRUE(inKeyring(home.path()).empty());
    EXPECT_EQ(logLines("(Secret Service: no session bus)").size(), 1u);

    Keychain::resetShared();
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
    ASSERT_TRUE(Keychain::inSecretService(Keychain::sharedPath(), home.path())->removeAll());
}

TEST_F(KeychainKeyringTest, AServiceThatNeverAnswersFallsBackWithinTheTimeOut)
{
    constexpr const char* kSilentName = "org.orbalt.test.SilentSecrets";
    if (!runsAlone("AServiceThatNeverAnswersFallsBackWithinTheTimeOut")) {
        runAlone("AServiceThatNeverAnswersFallsBackWithinTheTimeOut", kSilentName);
        return;
    }
    SilentService silent(kSilentName);
    internal::SecretServiceTestApi::setTimeoutSeconds(0.5);

    auto started = std::chrono::steady_clock::now();
    std::string why;
    EXPECT_EQ(Keychain::inSecretService(Keychain::sharedPath(), home.path(), &why), nullptr);
    EXPECT_EQ(why, "the Secret Service did not answer in time");
    Keychain::resetShared();
    auto shared = Keychain::shared();
    EXPECT_EQ(shared->store(), Keychain::Store::File);
    ASSERT_TRUE(shared->setSecret(kToken, "oauth", "u1"));
    EXPECT_EQ(Keychain(Keychain::sharedPath()).secret("oauth", "u1"), kToken);
    EXPECT_EQ(logLines("(Secret Service: the Secret Service did not answer in time)").size(), 1u);
    // Two calls of 0.5 s (and 0.5 s more each should a cancelled call hang): far below the 25 s
    // the bus itself would wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(KeychainKeyringTest, ALockedKeyringReadsAsMissing)
{
    if (!runsAlone("ALockedKeyringReadsAsMissing")) {
        runAlone("ALockedKeyringReadsAsMissing");
        return;
    }
    auto keychain = open(home.path());
    ASSERT_TRUE(keychain);
    ASSERT_TRUE(keychain->setSecret(kToken, "oauth", "u1"));
    ASSERT_NO_FATAL_FAILURE(lockKeyring());

    // The unlock prompt cannot be shown (no display), so it is refused.
    auto started = std::chrono::steady_clock::now();
    auto locked = open(home.path());
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->store(), Keychain::Store::SecretService);
    EXPECT_EQ(locked->secret("oauth", "u1"), std::nullopt);
    EXPECT_TRUE(locked->accounts("oauth").empty());
    EXPECT_FALSE(locked->setSecret("while locked", "oauth", "u2"));
    EXPECT_EQ(locked->secret("oauth", "u2"), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // The load at the start and the one the write tried again.
    EXPECT_EQ(logLines("the keyring stayed locked: its unlock was refused").size(), 2u);
    EXPECT_EQ(inKeyring(home.path()), (Held { { "oauth/u1", "<locked>" } }));
}

// Secrets written to the file while no keyring answered wait there while it is locked, and a
// logout meanwhile still takes them out of the file.
TEST_F(KeychainKeyringTest, ALockedKeyringLeavesTheFileToMoveLaterButClearsIt)
{
    if (!runsAlone("ALockedKeyringLeavesTheFileToMoveLaterButClearsIt")) {
        runAlone("ALockedKeyringLeavesTheFileToMoveLaterButClearsIt");
        return;
    }
    const fs::path file = home.path() / "Library/Keychains/orbalt.keychain";
    ASSERT_TRUE(open(home.path())->setSecret("in keyring", "oauth", "k"));
    ASSERT_NO_FATAL_FAILURE(lockKeyring());
    {
        Keychain inFile(file);
        ASSERT_TRUE(inFile.setSecret(kToken, "oauth", "u1"));
        ASSERT_TRUE(inFile.setSecret("cookie", "session", "c"));
    }

    auto locked = open(home.path());
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->secret("oauth", "u1"), std::nullopt);
    EXPECT_EQ(Keychain(file).accounts("oauth"), std::vector<std::string> { "u1" });

    (void)locked->removeSecret("oauth", "u1");
    EXPECT_EQ(Keychain(file).accounts("oauth"), std::vector<std::string> {});
    EXPECT_EQ(Keychain(file).secret("session", "c"), "cookie");
    (void)locked->removeAll();
    EXPECT_FALSE(FileManager::defaultManager().fileExists(file));
}

}  // namespace
}  // namespace foundation
