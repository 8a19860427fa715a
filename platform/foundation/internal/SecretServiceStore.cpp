// libsecret calls for the keychain. Each call is started asynchronously on the store's own main
// context, pushed as the calling thread's default for the call's length, and run until it completes
// or its time-out cancels it; the app's own run loop and any GLib loop of another library are
// left alone. A locked keyring makes libsecret ask the desktop to unlock it: the same time-out
// bounds that prompt, and a dismissed or unanswered prompt is a failure, never a wait.
#include "platform/foundation/internal/SecretServiceStore.h"

#include "platform/foundation/Log.h"

#include <libsecret/secret.h>

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace foundation::internal {
namespace {

constexpr std::string_view kTag = "Keychain";
constexpr double kDefaultTimeoutSeconds = 5.0;

std::mutex settingsMutex;
double timeoutSetting = kDefaultTimeoutSeconds;

// The item's attributes: the keychain's (service, account) and the home they belong to.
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

double timeoutSeconds()
{
    std::lock_guard lock(settingsMutex);
    return timeoutSetting;
}

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

// The strings stay owned by the caller and must outlive the table.
Attributes attributes(std::initializer_list<std::pair<const char*, const std::string*>> pairs)
{
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
    for (const auto& [name, value] : pairs)
        g_hash_table_insert(
            table.get(), const_cast<char*>(name), const_cast<char*>(value->c_str()));
    return table;
}

// Runs what is ready on `context` without blocking. Proxies made during a call subscribe their
// signals on the call's context, and dropping a proxy posts the subscriptions' clean-up there:
// it must run before the context is let go, or that clean-up is lost.
void drain(GMainContext* context)
{
    while (g_main_context_iteration(context, FALSE)) { }
}

// One asynchronous call run to its end on the store's context. The time-out cancels it; should
// libsecret then never complete it, a second time-out gives up and the call's state is leaked
// rather than freed under a completion that might still come.
class BoundedCall {
public:
    explicit BoundedCall(GMainContext* context)
        : state_(new State)
    {
        state_->context = g_main_context_ref(context);
        g_main_context_push_thread_default(state_->context);
        state_->cancellable = g_cancellable_new();
        auto ms = static_cast<guint>(timeoutSeconds() * 1000);
        state_->timer = g_timeout_source_new(ms > 0 ? ms : 1);
        g_source_set_callback(state_->timer, &BoundedCall::tick, state_, nullptr);
        g_source_attach(state_->timer, state_->context);
    }
    ~BoundedCall()
    {
        g_main_context_pop_thread_default(state_->context);
        if (state_->gaveUp)
            return;
        g_source_destroy(state_->timer);
        g_source_unref(state_->timer);
        g_object_unref(state_->cancellable);
        if (state_->result)
            g_object_unref(state_->result);
        drain(state_->context);
        g_main_context_unref(state_->context);
        delete state_;
    }
    BoundedCall(const BoundedCall&) = delete;
    BoundedCall& operator=(const BoundedCall&) = delete;

    [[nodiscard]] GCancellable* cancellable() const { return state_->cancellable; }
    [[nodiscard]] static GAsyncReadyCallback callback() { return &BoundedCall::finished; }
    [[nodiscard]] gpointer data() const { return state_; }

    // The call's result (owned by the call), or nullptr when it never completed.
    GAsyncResult* wait()
    {
        while (!state_->result && !state_->gaveUp)
            g_main_context_iteration(state_->context, TRUE);
        return state_->result;
    }
    [[nodiscard]] bool timedOut() const { return state_->cancelled; }

private:
    struct State {
        GMainContext* context = nullptr;
        GCancellable* cancellable = nullptr;
        GSource* timer = nullptr;
        GAsyncResult* result = nullptr;
        bool cancelled = false;
        bool gaveUp = false;
    };

    static gboolean tick(gpointer data)
    {
        auto* state = static_cast<State*>(data);
        if (!state->cancelled) {
            state->cancelled = true;
            g_cancellable_cancel(state->cancellable);
            return G_SOURCE_CONTINUE;
        }
        state->gaveUp = true;
        return G_SOURCE_REMOVE;
    }
    static void finished(GObject*, GAsyncResult* result, gpointer data)
    {
        static_cast<State*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
    }

    State* state_;
};

Error keyringError(const BoundedCall& call, GError* error, std::string_view what)
{
    std::string message = "keyring: " + std::string(what);
    if (call.timedOut())
        message += " timed out after " + std::to_string(timeoutSeconds()) + " s";
    else if (error)
        message += ": " + std::string(error->message);
    else
        message += " failed";
    if (error)
        g_error_free(error);
    return Error::foundation(FoundationError::Unknown, std::move(message), RetryHint::Later);
}

std::string describe(GError* error)
{
    std::string text = error ? error->message : "no reason given";
    if (error)
        g_error_free(error);
    return text;
}

}  // namespace

// Every call of a store runs on its one context, kept for the store's life, so that what the
// service's proxies leave there at their end is still run.
struct SecretServiceStore::Connection {
    GMainContext* context = g_main_context_new();
    SecretService* service = nullptr;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection()
    {
        if (service)
            g_object_unref(service);
        drain(context);
        g_main_context_unref(context);
    }
};

bool sessionBusAvailable(std::string* why)
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    // GLib's own fallback; without it GLib would try to launch a bus.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        struct stat st;
        std::string socket = std::string(runtime) + "/bus";
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            return true;
    }
    *why = "no session bus";
    return false;
}

SecretServiceStore::SecretServiceStore(std::string home, std::unique_ptr<Connection> connection)
    : home_(std::move(home))
    , connection_(std::move(connection))
{
}

SecretServiceStore::~SecretServiceStore() = default;

std::unique_ptr<SecretServiceStore> SecretServiceStore::open(
    const std::filesystem::path& home, std::string* why)
{
    if (!sessionBusAvailable(why))
        return nullptr;
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(home, ec);
    auto connection = std::make_unique<Connection>();
    {
        BoundedCall call(connection->context);
        secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
            call.cancellable(), BoundedCall::callback(), call.data());
        GAsyncResult* result = call.wait();
        GError* error = nullptr;
        connection->service = result ? secret_service_open_finish(result, &error) : nullptr;
        if (!connection->service) {
            *why = call.timedOut() ? "the Secret Service did not answer in time"
                                   : "no Secret Service: " + describe(error);
            return nullptr;
        }
    }
    return std::unique_ptr<SecretServiceStore>(
        new SecretServiceStore(ec ? home.string() : canonical.string(), std::move(connection)));
}

std::optional<SecretEntries> SecretServiceStore::load(std::string* why)
{
    auto query = attributes({ { "home", &home_ } });
    BoundedCall call(connection_->context);
    secret_service_search(connection_->service, &kSchema, query.get(),
        static_cast<SecretSearchFlags>(
            SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        call.cancellable(), BoundedCall::callback(), call.data());
    GAsyncResult* result = call.wait();
    GError* error = nullptr;
    GList* items
        = result ? secret_service_search_finish(connection_->service, result, &error) : nullptr;
    if (!result || error) {
        *why = call.timedOut() ? "the keyring did not answer in time" : describe(error);
        return std::nullopt;
    }
    SecretEntries entries;
    bool locked = false;
    for (GList* at = items; at; at = at->next) {
        auto* item = static_cast<SecretItem*>(at->data);
        SecretValue* value = secret_item_get_secret(item);
        GHashTable* found = secret_item_get_attributes(item);
        auto text = [found](const char* key) {
            auto* v = static_cast<const char*>(g_hash_table_lookup(found, key));
            return std::string(v ? v : "");
        };
        std::string service = text("service"), account = text("account");
        if (!value) {
            // Still locked: the unlock was refused or timed out.
            locked = true;
        } else if (!service.empty() && !account.empty()) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            entries[{ std::move(service), std::move(account) }] = std::string(bytes, length);
        }
        if (value)
            secret_value_unref(value);
        g_hash_table_unref(found);
    }
    g_list_free_full(items, g_object_unref);
    if (locked) {
        *why = call.timedOut() ? "the keyring stayed locked: its unlock was not answered in time"
                               : "the keyring stayed locked: its unlock was refused";
        return std::nullopt;
    }
    return entries;
}

Status SecretServiceStore::store(
    std::string_view service, std::string_view account, std::string_view secret)
{
    const std::string serviceText(service), accountText(account);
    auto query = attributes(
        { { "service", &serviceText }, { "account", &accountText }, { "home", &home_ } });
    // Text secrets are shown as text by the desktop's keyring manager; others are bytes.
    bool isText = secret.find('\0') == std::string_view::npos
        && g_utf8_validate(secret.data(), static_cast<gssize>(secret.size()), nullptr);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
        isText ? "text/plain" : "application/octet-stream");
    const std::string label = "Orbalt " + serviceText + " " + accountText;
    BoundedCall call(connection_->context);
    secret_service_store(connection_->service, &kSchema, query.get(), SECRET_COLLECTION_DEFAULT,
        label.c_str(), value, call.cancellable(), BoundedCall::callback(), call.data());
    secret_value_unref(value);
    GAsyncResult* result = call.wait();
    GError* error = nullptr;
    if (result && secret_service_store_finish(connection_->service, result, &error))
        return {};
    return keyringError(call, error, "storing a secret");
}

Status SecretServiceStore::remove(std::string_view service, std::string_view account)
{
    const std::string serviceText(service), accountText(account);
    return removeFound(&serviceText, &accountText, "removing a secret");
}

Status SecretServiceStore::removeAll()
{
    return removeFound(nullptr, nullptr, "removing every secret");
}

Status SecretServiceStore::removeFound(
    const std::string* service, const std::string* account, std::string_view what)
{
    auto query = service && account
        ? attributes({ { "service", service }, { "account", account }, { "home", &home_ } })
        : attributes({ { "home", &home_ } });
    GList* items = nullptr;
    {
        BoundedCall call(connection_->context);
        // Locked items too: a locked item cannot be deleted, so the search asks to unlock them.
        secret_service_search(connection_->service, &kSchema, query.get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
            call.cancellable(), BoundedCall::callback(), call.data());
        GAsyncResult* result = call.wait();
        GError* error = nullptr;
        items
            = result ? secret_service_search_finish(connection_->service, result, &error) : nullptr;
        if (!result || error) {
            g_list_free_full(items, g_object_unref);
            return keyringError(call, error, what);
        }
    }
    std::size_t locked = 0;
    std::optional<Error> failure;
    for (GList* at = items; at && !failure; at = at->next) {
        auto* item = static_cast<SecretItem*>(at->data);
        if (secret_item_get_locked(item)) {
            ++locked;
            continue;
        }
        BoundedCall call(connection_->context);
        secret_item_delete(item, call.cancellable(), BoundedCall::callback(), call.data());
        GAsyncResult* result = call.wait();
        GError* error = nullptr;
        if (!result || !secret_item_delete_finish(item, result, &error))
            failure = keyringError(call, error, what);
    }
    g_list_free_full(items, g_object_unref);
    // The items' proxies leave their clean-up on the store's context.
    drain(connection_->context);
    if (failure)
        return *failure;
    if (locked > 0)
        return Error::foundation(FoundationError::Unknown,
            "keyring: " + std::string(what) + ": " + std::to_string(locked)
                + " stayed locked (their unlock was refused or not answered in time)",
            RetryHint::Later);
    return {};
}

void SecretServiceTestApi::setTimeoutSeconds(double seconds)
{
    std::lock_guard lock(settingsMutex);
    timeoutSetting = seconds;
}

}  // namespace foundation::internal
