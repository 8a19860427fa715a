// libsecret and GIO calls on the test keyring, synchronous on the calling thread (each with the
// bus's own time-out), apart from the keychain's: what they find is what any other program sees.
#include "tests/support/KeyringControl.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/Subprocess.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {
namespace {

// The keychain's schema, as any libsecret program names it.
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

// The name the daemon owns on the session bus: the destination of the unlock calls, and the name
// resolved to a process id before the daemon is signalled.
constexpr const char* kBusName = "org.freedesktop.secrets";
// Carries the full name of the test being rerun, from runOnItsOwnKeyring in the parent to
// runsOnItsOwnKeyring in the child.
constexpr const char* kAloneVariable = "ORBALT_KEYRING_TEST_ALONE";

// Gives "Suite.Name", the form --gtest_filter takes; empty when no test is running.
std::string currentTest()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
}

// Consumes the error: it is freed here, so a caller must not touch its pointer afterwards. Null is
// allowed and gives a fixed text, for failures that come without a GError.
std::string take(GError* error)
{
    std::string text = error ? error->message : "no reason given";
    if (error)
        g_error_free(error);
    return text;
}

// A missing attribute reads as empty, so an item with service "mail" and no account gets the key
// "mail/".
std::string attribute(GHashTable* attributes, const char* name)
{
    auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
    return value ? value : "";
}

// libsecret's shared proxy keeps to the daemon it first reached. The daemon may end meanwhile
// (on a prompt nobody serves, say) and the bus start another: each look is made afresh, as
// another program would make it, not through the proxy of one that ended.
SecretService* freshService(GError** error)
{
    secret_service_disconnect();
    // Loading the collections here is what lets lockKeyring list them; the list would be null
    // otherwise.
    return secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, error);
}

}  // namespace

KeyringItems keyringItemsOf(const std::filesystem::path& home)
{
    GError* error = nullptr;
    SecretService* service = freshService(&error);
    // A failure is returned as an entry of its own, so a test comparing the map with the expected
    // items fails and prints the reason.
    if (!service)
        return { { "<error>", take(error) } };
    // Made without free functions, the table only borrows its key and value: homeText has to live
    // until the search is done.
    GHashTable* query = g_hash_table_new(g_str_hash, g_str_equal);
    std::string homeText = home.string();
    g_hash_table_insert(query, const_cast<char*>("home"), homeText.data());
    // Without SECRET_SEARCH_ALL only one match would come back. The unlock flag is left out on
    // purpose of the result: locked items stay locked and are reported so.
    GList* items = secret_service_search_sync(service, &kSchema, query,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    g_hash_table_unref(query);
    g_object_unref(service);
    KeyringItems held;
    if (error)
        held["<error>"] = take(error);
    // Items are keyed by service and account alone, so of two with the same pair the later one in
    // the list wins.
    for (GList* at = items; at; at = at->next) {
        auto* item = static_cast<SecretItem*>(at->data);
        GHashTable* attributes = secret_item_get_attributes(item);
        std::string key = attribute(attributes, "service") + "/" + attribute(attributes, "account");
        g_hash_table_unref(attributes);
        SecretValue* value = secret_item_get_secret(item);
        // Stands unless a secret was loaded, which a locked item does not have.
        held[key] = "<locked>";
        if (value) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            // Built from the length, not up to a terminator, so a secret with zero bytes in it is
            // kept whole.
            held[key] = std::string(bytes, length);
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);
    return held;
}

bool lockKeyring(std::string* why)
{
    GError* error = nullptr;
    SecretService* service = freshService(&error);
    if (!service) {
        *why = take(error);
        return false;
    }
    GList* collections = secret_service_get_collections(service);
    GList* locked = nullptr;
    // Returns how many collections were locked. Zero counts as failure below even without an
    // error, and then the reason is take()'s fixed text.
    int count = secret_service_lock_sync(service, collections, nullptr, &locked, &error);
    g_list_free_full(locked, g_object_unref);
    g_list_free_full(collections, g_object_unref);
    g_object_unref(service);
    if (count <= 0)
        *why = take(error);
    return count > 0;
}

bool unlockKeyring(std::string* why)
{
    const char* password = std::getenv("ORBALT_TEST_KEYRING_PASSWORD");
    if (!password) {
        *why = "not run through with-keyring.sh";
        return false;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        *why = take(error);
        return false;
    }
    // A plain session: the password travels as it is, on a bus nobody else is on.
    GVariant* opened = g_dbus_connection_call_sync(bus, kBusName, "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "OpenSession",
        g_variant_new("(sv)", "plain", g_variant_new_string("")), nullptr, G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, &error);
    bool unlocked = false;
    if (opened) {
        GVariant* output = nullptr;
        const char* session = nullptr;
        // The "v" hands over a reference, released below, while "&o" only borrows the session path
        // from the reply, so the reply must outlive the unlock call.
        g_variant_get(opened, "(v&o)", &output, &session);
        // The Secret Service's secret structure: session, parameters, value, content type. A plain
        // session has no parameters, hence the empty array, and the password goes without its
        // terminating zero.
        GVariant* master = g_variant_new("(o@ay@ays)", session,
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, std::strlen(password), 1),
            "text/plain");
        // The daemon's own way in for its tools; there is no prompter without a display.
        GVariant* reply = g_dbus_connection_call_sync(bus, kBusName, "/org/freedesktop/secrets",
            "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
            g_variant_new("(o@(oayays))", "/org/freedesktop/secrets/collection/login", master),
            nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        // A refusal comes back as a D-Bus error, which makes the reply null; the content of a
        // reply is not looked at.
        unlocked = reply != nullptr;
        if (reply)
            g_variant_unref(reply);
        g_variant_unref(output);
        g_variant_unref(opened);
    }
    // At most one of the two calls has set the error, because the second runs only if the first
    // succeeded.
    if (!unlocked)
        *why = take(error);
    g_object_unref(bus);
    return unlocked;
}

bool endKeyringDaemon(std::string* why)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        *why = take(error);
        return false;
    }
    // Both uses share one error, which GLib wants null before each call. That holds because the
    // second call is made only when the first gave a name.
    auto call = [&](const char* method, const char* name, const GVariantType* type) {
        return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", method, g_variant_new("(s)", name), type,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    };
    // The daemon's own connection: the bus may start another daemon under the service's name
    // before this one has gone.
    std::string daemon;
    if (GVariant* owner = call("GetNameOwner", kBusName, G_VARIANT_TYPE("(s)"))) {
        const char* unique = nullptr;
        g_variant_get(owner, "(&s)", &unique);
        // Copied before the reply is released, since "&s" only borrows the text.
        daemon = unique;
        g_variant_unref(owner);
    }
    guint32 pid = 0;
    if (GVariant* reply = daemon.empty()
            ? nullptr
            : call("GetConnectionUnixProcessID", daemon.c_str(), G_VARIANT_TYPE("(u)"))) {
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
    }
    // Waits without spinning for the bus to drop that connection, bounded by 30 s of real time
    // only to catch a hang.
    struct Wait {
        bool gone = false;
        bool gaveUp = false;
    } wait;
    // A watch reports on the context that is the thread's default when it is made. With a private
    // one pushed first, the wait below runs these sources only, not what is queued on the main
    // context.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    const guint watch = daemon.empty()
        ? 0
        : g_bus_watch_name_on_connection(
            bus, daemon.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
            [](GDBusConnection*, const gchar*, gpointer data) {
                static_cast<Wait*>(data)->gone = true;
            },
            &wait, nullptr);
    GSource* giveUp = g_timeout_source_new_seconds(30);
    g_source_set_callback(
        giveUp,
        [](gpointer data) {
            static_cast<Wait*>(data)->gaveUp = true;
            return G_SOURCE_REMOVE;
        },
        &wait, nullptr);
    g_source_attach(giveUp, context);
    // The test for zero matters: kill() with pid 0 would signal this process's whole group. The
    // watch is already in place when the signal goes out.
    bool ended = pid != 0 && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
    if (!ended)
        *why = error ? take(error) : "cannot end the keyring daemon " + std::to_string(pid);
    // Each iteration blocks until a source is ready. The callbacks run inside it on this thread,
    // so the flags need no lock.
    while (ended && !wait.gone && !wait.gaveUp)
        g_main_context_iteration(context, TRUE);
    if (ended && !wait.gone) {
        *why = "the keyring daemon kept its connection to the bus";
        ended = false;
    }
    // The watch and the timer hold pointers to the local flags, so both are withdrawn before this
    // function returns.
    if (watch != 0)
        g_bus_unwatch_name(watch);
    g_source_destroy(giveUp);
    g_source_unref(giveUp);
    g_main_context_pop_thread_default(context);
    while (g_main_context_iteration(context, FALSE)) { }
    g_main_context_unref(context);
    g_object_unref(bus);
    // This process's own proxy of the service named the daemon that ended.
    secret_service_disconnect();
    return ended;
}

// Compares the name instead of only looking for the variable: a process rerun for "A.x" still
// answers false in "A.y".
bool runsOnItsOwnKeyring()
{
    const char* alone = std::getenv(kAloneVariable);
    return alone && alone == currentTest();
}

void runOnItsOwnKeyring(std::optional<std::string> busName)
{
    char self[4096];
    // readlink() writes no terminator, so one byte is kept back for the zero set below.
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    const std::string test = currentTest();
    ScopedEnv alone(kAloneVariable, test);
    ScopedEnv bus("SECRET_SERVICE_BUS_NAME", std::move(busName));
    ProcessResult run = runProcess(
        { ORBALT_SOURCE_DIR "/tests/support/with-keyring.sh", self, "--gtest_filter=" + test });
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The exit code is not enough: GoogleTest also exits with 0 when the filter matched nothing or
    // the test was skipped.
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
}

// Every early return leaves pid_ at 0, so isStopped() is false and resume() has nothing to signal.
StoppedKeyring::StoppedKeyring()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        why_ = take(error);
        return;
    }
    GVariant* reply
        = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "GetConnectionUnixProcessID", g_variant_new("(s)", kBusName),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        why_ = take(error);
        return;
    }
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    if (pid == 0 || ::kill(static_cast<pid_t>(pid), SIGSTOP) != 0) {
        why_ = "cannot stop the keyring daemon " + std::to_string(pid);
        return;
    }
    // Set only once SIGSTOP was sent, so that only a process stopped here is ever continued.
    pid_ = static_cast<pid_t>(pid);
}

StoppedKeyring::~StoppedKeyring()
{
    resume();
}

// May be called repeatedly: clearing pid_ keeps the destructor from signalling again, when the id
// might belong to another process.
void StoppedKeyring::resume()
{
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
    pid_ = 0;
}

}  // namespace testsupport
