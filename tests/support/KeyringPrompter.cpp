// gcr's prompter service with a prompt of ours: a GObject implementing GcrPrompt whose password
// request waits for the test's answer. gcr does the prompter's protocol and the exchange of the
// typed password with the keyring daemon; everything of the prompter runs on its own thread and
// main context, and the test's answers are handed to that thread.
#include "tests/support/KeyringPrompter.h"

#define GCR_API_SUBJECT_TO_CHANGE
#include <gcr/gcr-base.h>
#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace testsupport {
namespace {

// Has to match what GNOME_KEYRING_TEST_PROMPTER names for the daemon, or its prompts go elsewhere.
constexpr const char* kPrompterName = "org.orbalt.test.Prompter";

// GcrPrompt's properties, by the ids this class gives them.
const char* const kProperties[]
    = { nullptr, "title", "message", "description", "warning", "password-new", "password-strength",
          "choice-label", "choice-chosen", "caller-window", "continue-label", "cancel-label" };
// Counts the null entry too: GObject property ids start at 1, so the 12 entries give ids 1 to 11
// and slot 0 stays unused.
constexpr guint kPropertyCount = sizeof kProperties / sizeof kProperties[0];

// GObject allocates this as raw zeroed memory and runs no C++ constructors, so the members are
// pointers, made in promptInit and freed in promptFinalize. The parent must stay first for the
// casts to hold.
struct StandInPrompt {
    GObject parent;
    GValue* values;  // by property id
    std::string* password;  // the last one typed, returned to gcr
    KeyringPrompter* owner;
};
struct StandInPromptClass {
    GObjectClass parent;
};

GObjectClass* promptParentClass = nullptr;

StandInPrompt* asPrompt(gpointer object)
{
    return reinterpret_cast<StandInPrompt*>(object);
}

void promptInit(GTypeInstance* instance, gpointer)
{
    auto* self = asPrompt(instance);
    // The empty parentheses zero the array; a zeroed GValue fails G_IS_VALUE, which marks a
    // property that was never set.
    self->values = new GValue[kPropertyCount]();
    self->password = new std::string;
    self->owner = nullptr;
}

void promptFinalize(GObject* object)
{
    auto* self = asPrompt(object);
    for (guint id = 0; id < kPropertyCount; ++id) {
        if (G_IS_VALUE(&self->values[id]))
            g_value_unset(&self->values[id]);
    }
    delete[] self->values;
    delete self->password;
    // Chaining up comes last, once this class's own members are released.
    promptParentClass->finalize(object);
}

// A GValue cannot be initialised twice, so the old value is unset first. The new one takes the
// property's declared type.
void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
    GValue& slot = asPrompt(object)->values[id];
    if (G_IS_VALUE(&slot))
        g_value_unset(&slot);
    g_value_init(&slot, spec->value_type);
    g_value_copy(value, &slot);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
    GValue& slot = asPrompt(object)->values[id];
    if (G_IS_VALUE(&slot))
        g_value_copy(&slot, value);
    else
        g_param_value_set_default(spec, value);
}

void promptClassInit(gpointer klass, gpointer)
{
    promptParentClass = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    auto* object = G_OBJECT_CLASS(klass);
    object->finalize = promptFinalize;
    object->set_property = setProperty;
    object->get_property = getProperty;
    // An interface's properties must be overridden by the class that implements it. The id is also
    // the index into the names and the stored values, so the three stay in step.
    for (guint id = 1; id < kPropertyCount; ++id)
        g_object_class_override_property(object, id, kProperties[id]);
}

}  // namespace

// One password request of a prompt, waiting for the test's answer.
struct KeyringPrompter::Pending {
    KeyringPrompter* owner;
    StandInPrompt* prompt;
    GTask* task;
    GCancellable* cancellable;
    gulong cancelHandler;
    GMainContext* context;
};

namespace {

// The prompter's thread: the request gets its answer, once.
struct Answer {
    KeyringPrompter::Pending* pending;
    bool typed;
    std::string password;
};

// Requests not yet answered. A request can get two answers posted, the test's and a cancellation:
// the first delivered erases it here and frees it, and the second finds its pointer gone and never
// follows it.
std::mutex liveMutex;
std::set<KeyringPrompter::Pending*> live;

gboolean deliver(gpointer data)
{
    auto* answer = static_cast<Answer*>(data);
    KeyringPrompter::Pending* pending = answer->pending;
    {
        std::lock_guard lock(liveMutex);
        if (!live.erase(pending)) {
            delete answer;
            return G_SOURCE_REMOVE;
        }
    }
    // Takes the request out of the owner's slot before it is freed below, so that no later answer
    // picks it up.
    pending->owner->closed(pending);
    if (pending->cancellable) {
        // The handler was given this request as its data, so it has to be disconnected before the
        // request is deleted.
        g_cancellable_disconnect(pending->cancellable, pending->cancelHandler);
        g_object_unref(pending->cancellable);
    }
    if (answer->typed) {
        *pending->prompt->password = answer->password;
        // The string stays the prompt's own, since gcr gets it as const and does not free it;
        // hence no destroy function. It holds until the next password or the prompt's end.
        g_task_return_pointer(
            pending->task, const_cast<char*>(pending->prompt->password->c_str()), nullptr);
    } else {
        // Null without an error is how a prompt tells gcr that the user dismissed it.
        g_task_return_pointer(pending->task, nullptr, nullptr);
    }
    g_object_unref(pending->task);
    delete pending;
    delete answer;
    return G_SOURCE_REMOVE;
}

// Hands the answer to the prompter's thread; never runs it in the caller's call stack (a
// cancellable's handler cannot disconnect itself).
void post(KeyringPrompter::Pending* pending, bool typed, std::string password = {})
{
    GSource* idle = g_idle_source_new();
    g_source_set_callback(
        idle, deliver, new Answer { pending, typed, std::move(password) }, nullptr);
    // Attaching a source is allowed from any thread, and this also wakes the context. The answer
    // itself is deleted by deliver on either of its paths.
    g_source_attach(idle, pending->context);
    g_source_unref(idle);
}

void cancelled(GCancellable*, gpointer data)
{
    // The daemon stopped prompting (its caller dismissed the prompt): no password comes.
    post(static_cast<KeyringPrompter::Pending*>(data), false);
}

void passwordAsync(
    GcrPrompt* prompt, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data)
{
    auto* self = asPrompt(prompt);
    auto* pending = new KeyringPrompter::Pending { self->owner, self,
        g_task_new(prompt, cancellable, callback, data), nullptr, 0,
        g_main_context_get_thread_default() };
    {
        std::lock_guard lock(liveMutex);
        // Registered before the cancellable is connected: if that is already cancelled, the
        // handler runs inside the connect call and posts an answer that deliver must find here.
        live.insert(pending);
    }
    if (cancellable) {
        pending->cancellable = G_CANCELLABLE(g_object_ref(cancellable));
        pending->cancelHandler
            = g_cancellable_connect(cancellable, G_CALLBACK(cancelled), pending, nullptr);
    }
    // Comes last, because the test's thread may answer as soon as it sees the request, which must
    // be complete by then. An answer already posted waits for this thread's loop, so shown() still
    // precedes closed().
    self->owner->shown(pending);
}

const gchar* passwordFinish(GcrPrompt*, GAsyncResult* result, GError** error)
{
    // GTask checks the cancellable by default, so a cancelled request ends here as null with a
    // cancellation error.
    return static_cast<const gchar*>(g_task_propagate_pointer(G_TASK(result), error));
}

// Unlocking asks for a password only; any confirmation is refused at once.
void confirmAsync(
    GcrPrompt* prompt, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data)
{
    GTask* task = g_task_new(prompt, cancellable, callback, data);
    g_task_return_int(task, GCR_PROMPT_REPLY_CANCEL);
    g_object_unref(task);
}

GcrPromptReply confirmFinish(GcrPrompt*, GAsyncResult* result, GError** error)
{
    return static_cast<GcrPromptReply>(g_task_propagate_int(G_TASK(result), error));
}

void promptInterfaceInit(gpointer iface, gpointer)
{
    auto* prompt = static_cast<GcrPromptIface*>(iface);
    prompt->prompt_password_async = passwordAsync;
    prompt->prompt_password_finish = passwordFinish;
    prompt->prompt_confirm_async = confirmAsync;
    prompt->prompt_confirm_finish = confirmFinish;
}

// A type name can be registered once per process, so the static keeps the type for every later
// prompter.
GType standInPromptType()
{
    static const GType type = [] {
        GType made = g_type_register_static_simple(G_TYPE_OBJECT, "OrbaltStandInPrompt",
            sizeof(StandInPromptClass), promptClassInit, sizeof(StandInPrompt), promptInit,
            static_cast<GTypeFlags>(0));
        static const GInterfaceInfo prompt = { promptInterfaceInit, nullptr, nullptr };
        g_type_add_interface_static(made, GCR_TYPE_PROMPT, &prompt);
        return made;
    }();
    return type;
}

GcrPrompt* newPrompt(GcrSystemPrompter*, gpointer owner)
{
    auto* prompt = asPrompt(g_object_new(standInPromptType(), nullptr));
    // passwordAsync reports to the owner, so it is set before gcr gets the prompt and can ask it
    // for anything.
    prompt->owner = static_cast<KeyringPrompter*>(owner);
    return GCR_PROMPT(prompt);
}

gboolean quit(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

struct KeyringPrompter::Loop {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    Loop() = default;
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;
    ~Loop()
    {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }
};

// Returns only after run() has published its outcome, success or failure. That is why isServing()
// and why() can read their fields without the lock.
KeyringPrompter::KeyringPrompter()
    : loop_(std::make_unique<Loop>())
{
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
}

KeyringPrompter::~KeyringPrompter()
{
    dismiss();
    // Quitting is queued as a source, not called directly: a quit before the loop has started
    // would be lost, while a source waits for it. It also comes after the dismissal queued just
    // above.
    GSource* stop = g_idle_source_new();
    g_source_set_callback(stop, quit, loop_->loop, nullptr);
    g_source_attach(stop, loop_->context);
    g_source_unref(stop);
    thread_.join();
}

void KeyringPrompter::run()
{
    GMainContext* context = loop_->context;
    // Pushed before the connection and the prompter are made, so that their callbacks arrive on
    // this context and thread.
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // A connection of its own, not the process's shared one: it can be closed at the end, which
    // gives the name back to the bus for the next prompter.
    GDBusConnection* bus = address
        ? g_dbus_connection_new_for_address_sync(address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error)
        : nullptr;
    g_free(address);
    GcrSystemPrompter* prompter = nullptr;
    std::string why;
    if (bus) {
        // Single mode shows one prompt at a time, which fits the one slot in pending_.
        prompter = gcr_system_prompter_new(GCR_SYSTEM_PROMPTER_SINGLE, 0);
        g_signal_connect(prompter, "new-prompt", G_CALLBACK(newPrompt), this);
        // The object is registered before the name is requested, so whoever finds the name finds a
        // prompter behind it.
        gcr_system_prompter_register(prompter, bus);
        // DBUS_NAME_FLAG_DO_NOT_QUEUE; 1 is DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER.
        GVariant* reply
            = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kPrompterName, 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        guint32 owned = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &owned);
            g_variant_unref(reply);
        }
        // Covers both failures: a failed call leaves 0 here and sets the error, while a name held
        // by another connection gives a different reply and no error.
        if (owned != 1)
            why = error ? error->message : "the prompter's name is taken";
    } else {
        why = error ? error->message : "no session bus";
    }
    if (error)
        g_error_free(error);
    {
        std::lock_guard lock(mutex_);
        started_ = true;
        serving_ = why.empty();
        why_ = why;
    }
    changed_.notify_all();
    if (why.empty())
        g_main_loop_run(loop_->loop);
    if (prompter) {
        gcr_system_prompter_unregister(prompter, FALSE);
        g_object_unref(prompter);
    }
    if (bus) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    // Runs what is still queued, such as a last answer, before the context is let go.
    while (g_main_context_iteration(context, FALSE)) { }
    g_main_context_pop_thread_default(context);
}

bool KeyringPrompter::waitForPrompt()
{
    std::unique_lock lock(mutex_);
    // True at once if a prompt is already up, so a prompt shown before this call is not missed.
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return pending_; });
}

bool KeyringPrompter::isPrompting()
{
    std::lock_guard lock(mutex_);
    return pending_;
}

int KeyringPrompter::promptsShown()
{
    std::lock_guard lock(mutex_);
    return shownCount_;
}

void KeyringPrompter::typePassword()
{
    answer(true);
}

void KeyringPrompter::dismiss()
{
    answer(false);
}

// Takes the request out of the slot under the lock, so a second answer finds null and does
// nothing. isPrompting() is false from here on, though the prompter's thread delivers the answer a
// little later.
void KeyringPrompter::answer(bool typed)
{
    Pending* pending = nullptr;
    {
        std::lock_guard lock(mutex_);
        pending = std::exchange(pending_, nullptr);
    }
    if (!pending)
        return;
    const char* password = std::getenv("ORBALT_TEST_KEYRING_PASSWORD");
    post(pending, typed, password ? password : "");
}

void KeyringPrompter::shown(Pending* pending)
{
    {
        std::lock_guard lock(mutex_);
        pending_ = pending;
        ++shownCount_;
    }
    changed_.notify_all();
}

void KeyringPrompter::closed(Pending* pending)
{
    std::lock_guard lock(mutex_);
    // The slot may be empty already, after an answer from the test, or hold a newer prompt, which
    // must not be cleared. It still holds this one when the daemon cancelled it.
    if (pending_ == pending)
        pending_ = nullptr;
}

}  // namespace testsupport
