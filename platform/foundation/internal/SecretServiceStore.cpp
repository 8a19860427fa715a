// libsecret calls for the keychain. Each call is started asynchronously on the store's own main
// context, pushed as the calling thread's default for the call's length, and run until it completes
// or its time-out cancels it; the app's own run loop and any GLib loop of another library are
// left alone. The time-out is for a service that does not answer. A locked keyring is unlocked in
// steps of our own, never by libsecret's searches and stores (whose prompt would run under the
// time-out): the service's Unlock answer is bounded like any call, and the prompt it hands back
// is shown only to a call that may ask. While it is up the call waits for the user's answer with
// no time-out; a dismissed prompt leaves the keyring locked, and the service leaving the bus or
// interrupt() end the wait.
#include "platform/foundation/internal/SecretServiceStore.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/GObjectTypes.h"

#include <libsecret/secret.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

namespace foundation::internal {
namespace {

constexpr double kDefaultTimeoutSeconds = 5.0;
constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";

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

// Where the time-outs fall due: a queue of their own, never the global queues, whose every
// running task may be a caller waiting on the keychain's start, which waits on the time-out.
// Those callers tell the pool they block, so this queue still gets a thread.
std::shared_ptr<DispatchQueue> deadlineQueue()
{
    static const auto* queue
        = new std::shared_ptr<DispatchQueue>(DispatchQueue::createSerial("keychain.deadlines"));
    return *queue;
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

// When a call's time-out falls due: counted on foundation::Clock (so that tests run it on virtual
// time) and told to the call's context, whose thread acts on it.
struct Deadline {
    explicit Deadline(GMainContext* on)
        : context(g_main_context_ref(on))
    {
    }
    ~Deadline() { g_main_context_unref(context); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GMainContext* context;
    std::atomic<int> due { 0 };
};

// One asynchronous call run to its end on the store's context. The time-out cancels it; should
// libsecret then never complete it, a second time-out gives up and the call's state is leaked
// rather than freed under a completion that might still come.
class BoundedCall {
public:
    explicit BoundedCall(GMainContext* context)
        : state_(new State)
        , clock_(Clock::shared())
        , deadline_(std::make_shared<Deadline>(context))
    {
        state_->context = g_main_context_ref(context);
        g_main_context_push_thread_default(state_->context);
        state_->cancellable = g_cancellable_new();
        arm();
    }
    ~BoundedCall()
    {
        clock_->cancel(timer_);
        g_main_context_pop_thread_default(state_->context);
        if (state_->gaveUp)
            return;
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
        while (!state_->result && !state_->gaveUp) {
            g_main_context_iteration(state_->context, TRUE);
            const int due = deadline_->due.load();
            if (due >= 1 && !state_->cancelled) {
                state_->cancelled = true;
                g_cancellable_cancel(state_->cancellable);
                arm();
            } else if (due >= 2) {
                state_->gaveUp = true;
            }
        }
        return state_->result;
    }
    [[nodiscard]] bool timedOut() const { return state_->cancelled; }

private:
    struct State {
        GMainContext* context = nullptr;
        GCancellable* cancellable = nullptr;
        GAsyncResult* result = nullptr;
        bool cancelled = false;
        bool gaveUp = false;
    };

    void arm()
    {
        timer_ = clock_->after(
            timeoutSeconds(),
            [deadline = deadline_] {
                ++deadline->due;
                g_main_context_wakeup(deadline->context);
            },
            deadlineQueue());
    }
    static void finished(GObject*, GAsyncResult* result, gpointer data)
    {
        static_cast<State*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
    }

    State* state_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Deadline> deadline_;
    TimerID timer_ = 0;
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
    const std::filesystem::path& home, KeyringAbsence* absence)
{
    if (!sessionBusAvailable(&absence->why))
        return nullptr;
    // Done already when a keychain started this thread; a store opened elsewhere does it here.
    prepareGObjectTypes();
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
            absence->unanswered = call.timedOut();
            absence->why = call.timedOut() ? "the Secret Service did not answer in time"
                                           : "no Secret Service: " + describe(error);
            return nullptr;
        }
    }
    return std::unique_ptr<SecretServiceStore>(
        new SecretServiceStore(ec ? home.string() : canonical.string(), std::move(connection)));
}

namespace {

struct ItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
// The SecretItem proxies a search found.
using ItemList = std::unique_ptr<GList, ItemListFree>;

std::string pathOf(gpointer proxy)
{
    return g_dbus_proxy_get_object_path(G_DBUS_PROXY(proxy));
}

// The items of `query`, locked ones included, with their secrets where unlocked when `secrets`.
// Nothing is unlocked: a locked item comes without its secret.
Result<ItemList> search(GMainContext* context, SecretService* service, GHashTable* query,
    bool secrets, std::string_view what)
{
    BoundedCall call(context);
    int flags = SECRET_SEARCH_ALL | (secrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    secret_service_search(service, &kSchema, query, static_cast<SecretSearchFlags>(flags),
        call.cancellable(), BoundedCall::callback(), call.data());
    GAsyncResult* result = call.wait();
    GError* error = nullptr;
    ItemList items(result ? secret_service_search_finish(service, result, &error) : nullptr);
    if (!result || error)
        return keyringError(call, error, what);
    return items;
}

struct PromptState {
    bool completed = false;
    bool dismissed = false;
    bool vanished = false;
};

void promptCompleted(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
    GVariant* parameters, gpointer data)
{
    auto* state = static_cast<PromptState*>(data);
    gboolean dismissed = TRUE;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)")))
        g_variant_get_child(parameters, 0, "b", &dismissed);
    state->completed = true;
    state->dismissed = dismissed;
}

void serviceVanished(GDBusConnection*, const gchar*, gpointer data)
{
    static_cast<PromptState*>(data)->vanished = true;
}

// Runs a call on the service's bus within the time-out; its reply, or the error.
Result<GVariant*> busCall(GMainContext* context, GDBusConnection* bus, const char* owner,
    const std::string& path, const char* method, GVariant* parameters, std::string_view what)
{
    BoundedCall call(context);
    g_dbus_connection_call(bus, owner, path.c_str(), kPromptInterface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, call.cancellable(), BoundedCall::callback(), call.data());
    GAsyncResult* result = call.wait();
    GError* error = nullptr;
    GVariant* reply = result ? g_dbus_connection_call_finish(bus, result, &error) : nullptr;
    if (!reply)
        return keyringError(call, error, what);
    return reply;
}

}  // namespace

Result<SecretEntries> SecretServiceStore::load(Unlock unlock)
{
    // A locked keyring need not show what it holds (a keyring daemon started again lists none
    // of a locked keyring's items): nothing read from it then is the whole.
    if (Status unlocked = unlockDefaultCollection(unlock); !unlocked)
        return unlocked.error();
    auto query = attributes({ { "home", &home_ } });
    SecretEntries entries;
    std::vector<std::string> locked;
    // At most twice: before and after an unlock.
    for (int pass = 0; pass < 2; ++pass) {
        Result<ItemList> found = search(
            connection_->context, connection_->service, query.get(), true, "reading the secrets");
        if (!found)
            return found.error();
        entries.clear();
        locked.clear();
        for (GList* at = found->get(); at; at = at->next) {
            auto* item = static_cast<SecretItem*>(at->data);
            SecretValue* value = secret_item_get_secret(item);
            GHashTable* attributes = secret_item_get_attributes(item);
            auto text = [attributes](const char* key) {
                auto* v = static_cast<const char*>(g_hash_table_lookup(attributes, key));
                return std::string(v ? v : "");
            };
            std::string service = text("service"), account = text("account");
            if (!value) {
                locked.push_back(pathOf(item));
            } else if (!service.empty() && !account.empty()) {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                entries[{ std::move(service), std::move(account) }] = std::string(bytes, length);
            }
            if (value)
                secret_value_unref(value);
            g_hash_table_unref(attributes);
        }
        found = ItemList();
        // The items' proxies leave their clean-up on the store's context.
        drain(connection_->context);
        if (locked.empty())
            return entries;
        if (pass > 0)
            break;
        if (Status unlocked = unlockPaths(locked, unlock); !unlocked)
            return unlocked.error();
    }
    return keyringLocked("the keyring stayed locked after its unlock");
}

Status SecretServiceStore::unlockDefaultCollection(Unlock unlock)
{
    SecretCollection* collection = nullptr;
    {
        BoundedCall call(connection_->context);
        secret_collection_for_alias(connection_->service, SECRET_COLLECTION_DEFAULT,
            SECRET_COLLECTION_NONE, call.cancellable(), BoundedCall::callback(), call.data());
        GAsyncResult* result = call.wait();
        GError* error = nullptr;
        collection = result ? secret_collection_for_alias_finish(result, &error) : nullptr;
        if (!result || error) {
            if (collection)
                g_object_unref(collection);
            return keyringError(call, error, "finding the default keyring");
        }
    }
    std::vector<std::string> locked;
    if (collection && secret_collection_get_locked(collection))
        locked.push_back(pathOf(collection));
    if (collection)
        g_object_unref(collection);
    drain(connection_->context);
    if (locked.empty())
        return {};
    return unlockPaths(locked, unlock);
}

Status SecretServiceStore::store(
    std::string_view service, std::string_view account, std::string_view secret, Unlock unlock)
{
    // The default keyring is unlocked first, in steps of our own: libsecret's store would run
    // the unlock prompt under the time-out.
    if (Status unlocked = unlockDefaultCollection(unlock); !unlocked)
        return unlocked;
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

Status SecretServiceStore::remove(std::string_view service, std::string_view account, Unlock unlock)
{
    const std::string serviceText(service), accountText(account);
    return removeFound(&serviceText, &accountText, "removing a secret", unlock);
}

Status SecretServiceStore::removeAll(Unlock unlock)
{
    return removeFound(nullptr, nullptr, "removing every secret", unlock);
}

Status SecretServiceStore::removeFound(
    const std::string* service, const std::string* account, std::string_view what, Unlock unlock)
{
    // Finding nothing in a locked keyring proves nothing (see load()): the removal is done only
    // in an unlocked one.
    if (Status unlocked = unlockDefaultCollection(unlock); !unlocked)
        return unlocked;
    auto query = service && account
        ? attributes({ { "service", service }, { "account", account }, { "home", &home_ } })
        : attributes({ { "home", &home_ } });
    Result<ItemList> found
        = search(connection_->context, connection_->service, query.get(), false, what);
    if (!found)
        return found.error();
    // A locked item cannot be deleted: locked items are unlocked first, and searched again.
    std::vector<std::string> locked;
    for (GList* at = found->get(); at; at = at->next) {
        if (secret_item_get_locked(static_cast<SecretItem*>(at->data)))
            locked.push_back(pathOf(at->data));
    }
    if (!locked.empty()) {
        Status unlocked = unlockPaths(locked, unlock);
        if (!unlocked && !isKeyringLocked(unlocked.error()))
            return unlocked;
        if (unlocked) {
            found = ItemList();
            found = search(connection_->context, connection_->service, query.get(), false, what);
            if (!found)
                return found.error();
        }
    }
    std::size_t stayedLocked = 0;
    std::optional<Error> failure;
    for (GList* at = found->get(); at && !failure; at = at->next) {
        auto* item = static_cast<SecretItem*>(at->data);
        if (secret_item_get_locked(item)) {
            ++stayedLocked;
            continue;
        }
        BoundedCall call(connection_->context);
        secret_item_delete(item, call.cancellable(), BoundedCall::callback(), call.data());
        GAsyncResult* result = call.wait();
        GError* error = nullptr;
        if (!result || !secret_item_delete_finish(item, result, &error))
            failure = keyringError(call, error, what);
    }
    found = ItemList();
    // The items' proxies leave their clean-up on the store's context.
    drain(connection_->context);
    if (failure)
        return *failure;
    if (stayedLocked > 0)
        return keyringLocked("keyring: " + std::string(what) + ": " + std::to_string(stayedLocked)
            + " stayed locked (their unlock was refused or not asked for)");
    return {};
}

Status SecretServiceStore::unlockPaths(const std::vector<std::string>& paths, Unlock unlock)
{
    {
        std::lock_guard lock(interruptMutex_);
        if (interrupted_)
            unlock = Unlock::Quietly;
    }
    if (unlock == Unlock::Quietly)
        return keyringLocked("the keyring is locked: its unlock was not asked for");
    GDBusProxy* proxy = G_DBUS_PROXY(connection_->service);
    std::string promptPath;
    {
        GVariantBuilder objects;
        g_variant_builder_init(&objects, G_VARIANT_TYPE("ao"));
        for (const std::string& path : paths)
            g_variant_builder_add(&objects, "o", path.c_str());
        BoundedCall call(connection_->context);
        g_dbus_proxy_call(proxy, "Unlock", g_variant_new("(ao)", &objects), G_DBUS_CALL_FLAGS_NONE,
            -1, call.cancellable(), BoundedCall::callback(), call.data());
        GAsyncResult* result = call.wait();
        GError* error = nullptr;
        GVariant* reply = result ? g_dbus_proxy_call_finish(proxy, result, &error) : nullptr;
        if (!reply)
            return keyringError(call, error, "unlocking");
        if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(aoo)"))) {
            const char* prompt = nullptr;
            g_variant_get_child(reply, 1, "&o", &prompt);
            promptPath = prompt;
        }
        g_variant_unref(reply);
    }
    if (promptPath.empty() || promptPath == "/")
        return {};
    return runPrompt(promptPath);
}

Status SecretServiceStore::runPrompt(const std::string& path)
{
    GMainContext* context = connection_->context;
    GDBusProxy* proxy = G_DBUS_PROXY(connection_->service);
    GDBusConnection* bus = g_dbus_proxy_get_connection(proxy);
    gchar* owner = g_dbus_proxy_get_name_owner(proxy);
    if (!owner)
        return Error::foundation(FoundationError::Unknown,
            "keyring: the Secret Service left before its unlock prompt", RetryHint::Later);
    GCancellable* giveUp = g_cancellable_new();
    {
        std::lock_guard lock(interruptMutex_);
        prompting_ = giveUp;
        if (interrupted_)
            g_cancellable_cancel(giveUp);
    }
    PromptState state;
    // The signal and the watch run on the store's context, which the wait below iterates.
    g_main_context_push_thread_default(context);
    guint completion = g_dbus_connection_signal_subscribe(bus, owner, kPromptInterface, "Completed",
        path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &promptCompleted, &state, nullptr);
    guint watch = g_bus_watch_name_on_connection(
        bus, owner, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr, &serviceVanished, &state, nullptr);

    std::optional<Error> failure;
    Result<GVariant*> shown = busCall(
        context, bus, owner, path, "Prompt", g_variant_new("(s)", ""), "showing the unlock prompt");
    if (!shown) {
        failure = shown.error();
    } else {
        g_variant_unref(*shown);
        // The user's answer: no time-out, however long the prompt stays up.
        while (!state.completed && !state.vanished && !g_cancellable_is_cancelled(giveUp))
            g_main_context_iteration(context, TRUE);
        if (!state.completed && !state.vanished) {
            Result<GVariant*> dismissed = busCall(context, bus, owner, path, "Dismiss",
                g_variant_new("()"), "dismissing the unlock prompt");
            if (dismissed)
                g_variant_unref(*dismissed);
        }
    }
    g_bus_unwatch_name(watch);
    g_dbus_connection_signal_unsubscribe(bus, completion);
    g_main_context_pop_thread_default(context);
    drain(context);
    {
        std::lock_guard lock(interruptMutex_);
        prompting_ = nullptr;
    }
    g_object_unref(giveUp);
    g_free(owner);
    if (failure)
        return *failure;
    if (state.completed && !state.dismissed)
        return {};
    if (state.completed)
        return keyringLocked("the keyring stayed locked: its unlock was refused");
    if (state.vanished)
        return Error::foundation(FoundationError::Unknown,
            "keyring: the Secret Service left while its unlock prompt was up", RetryHint::Later);
    return keyringLocked("the keyring stayed locked: its unlock prompt was given up as the "
                         "keychain closed");
}

void SecretServiceStore::interrupt()
{
    std::lock_guard lock(interruptMutex_);
    interrupted_ = true;
    if (prompting_)
        g_cancellable_cancel(prompting_);
    // The wait for the prompt's answer blocks in the context's iteration.
    g_main_context_wakeup(connection_->context);
}

void SecretServiceTestApi::setTimeoutSeconds(double seconds)
{
    std::lock_guard lock(settingsMutex);
    timeoutSetting = seconds;
}

}  // namespace foundation::internal
