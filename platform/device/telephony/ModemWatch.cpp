// ModemManager over GDBus on the watch's own thread. The thread pushes its own main context, so
// the bus connection and the object manager deliver every signal there; all GDBus objects are
// made, used and dropped on that thread. Set-up calls are synchronous on it and cancellable, so
// stopping never waits on the bus. Changes are read again in one idle pass per burst of
// signals, after the object manager has settled its own tables.
#include "platform/device/telephony/ModemWatch.h"

#include "platform/foundation/GObjectTypes.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OwnThreads.h"

#include <gio/gio.h>

#include <array>
#include <cassert>
#include <thread>
#include <utility>

namespace device {
namespace {

constexpr const char* kTag = "ModemWatch";
constexpr const char* kService = "org.freedesktop.ModemManager1";
constexpr const char* kManagerPath = "/org/freedesktop/ModemManager1";
constexpr const char* kModemInterface = "org.freedesktop.ModemManager1.Modem";

// ModemManager's access technology flags, from the lowest to the most advanced kind.
struct Flag {
    std::uint32_t bits;
    RadioAccessTechnology technology;
};
constexpr std::array<Flag, 9> kFlags { {
    { 1u << 0, RadioAccessTechnology::Other },  // POTS: a wireline modem
    { (1u << 1) | (1u << 2), RadioAccessTechnology::GSM },  // GSM, compact GSM
    { 1u << 3, RadioAccessTechnology::GPRS },
    { 1u << 4, RadioAccessTechnology::EDGE },
    { (1u << 10) | (1u << 11) | (1u << 12) | (1u << 13), RadioAccessTechnology::CDMA },
    { 1u << 5, RadioAccessTechnology::UMTS },
    { (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9), RadioAccessTechnology::HSPA },
    { (1u << 14) | (1u << 16) | (1u << 17), RadioAccessTechnology::LTE },  // LTE, Cat-M, NB-IoT
    { 1u << 15, RadioAccessTechnology::NR },
} };

int rankOf(RadioAccessTechnology technology)
{
    if (technology == RadioAccessTechnology::None)
        return -1;
    for (std::size_t i = 0; i < kFlags.size(); ++i)
        if (kFlags[i].technology == technology)
            return static_cast<int>(i);
    return 0;  // Other
}

std::string messageOf(const GError* error)
{
    return error && error->message ? error->message : "unknown error";
}

}  // namespace

struct ModemWatch::Worker {
    std::shared_ptr<Telephony> telephony;
    std::string address;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GCancellable* cancellable = g_cancellable_new();
    std::thread thread;

    // The watch's thread only.
    GDBusConnection* connection = nullptr;
    GDBusObjectManager* manager = nullptr;
    bool readPending = false;

    ~Worker()
    {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
        g_object_unref(cancellable);
    }

    void run();
    bool connect();
    void scheduleRead();
    void read();

    static void objectChanged(GDBusObjectManager*, GDBusObject*, gpointer data)
    {
        static_cast<Worker*>(data)->scheduleRead();
    }
    static void interfaceChanged(GDBusObjectManager*, GDBusObject*, GDBusInterface*, gpointer data)
    {
        static_cast<Worker*>(data)->scheduleRead();
    }
    static void propertiesChanged(
        GDBusObjectManagerClient*, GDBusObjectProxy*, GDBusProxy*, GVariant*, GStrv, gpointer data)
    {
        static_cast<Worker*>(data)->scheduleRead();
    }
    static void ownerChanged(GObject*, GParamSpec*, gpointer data)
    {
        static_cast<Worker*>(data)->scheduleRead();
    }
};

void ModemWatch::Worker::run()
{
    g_main_context_push_thread_default(context);
    if (connect())
        g_main_loop_run(loop);
    if (manager) {
        g_signal_handlers_disconnect_by_data(manager, this);
        g_object_unref(manager);
        manager = nullptr;
    }
    if (connection) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        connection = nullptr;
    }
    // Whatever GDBus left queued for this context is let go here, with nothing to act on.
    while (g_main_context_iteration(context, FALSE)) { }
    g_main_context_pop_thread_default(context);
}

bool ModemWatch::Worker::connect()
{
    GError* error = nullptr;
    std::string busAddress = address;
    if (busAddress.empty()) {
        gchar* system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, cancellable, &error);
        if (!system) {
            foundation::logInfo(kTag, "no system bus: " + messageOf(error));
            g_clear_error(&error);
            return false;
        }
        busAddress = system;
        g_free(system);
    }
    // A connection of our own: one the process shares would end the process when the bus
    // goes away.
    connection = g_dbus_connection_new_for_address_sync(busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
            | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, &error);
    if (!connection) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            foundation::logInfo(kTag, "the system bus cannot be reached: " + messageOf(error));
        g_clear_error(&error);
        return false;
    }
    // Asks the bus who owns the name, and ModemManager for its modems only when it runs.
    manager = g_dbus_object_manager_client_new_sync(connection,
        G_DBUS_OBJECT_MANAGER_CLIENT_FLAGS_DO_NOT_AUTO_START, kService, kManagerPath, nullptr,
        nullptr, nullptr, cancellable, &error);
    if (!manager) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            foundation::logInfo(kTag, "modems cannot be followed: " + messageOf(error));
        g_clear_error(&error);
        return false;
    }
    g_signal_connect(manager, "object-added", G_CALLBACK(objectChanged), this);
    g_signal_connect(manager, "object-removed", G_CALLBACK(objectChanged), this);
    g_signal_connect(manager, "interface-added", G_CALLBACK(interfaceChanged), this);
    g_signal_connect(manager, "interface-removed", G_CALLBACK(interfaceChanged), this);
    g_signal_connect(
        manager, "interface-proxy-properties-changed", G_CALLBACK(propertiesChanged), this);
    g_signal_connect(manager, "notify::name-owner", G_CALLBACK(ownerChanged), this);
    read();
    return true;
}

void ModemWatch::Worker::scheduleRead()
{
    if (readPending)
        return;
    readPending = true;
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<Worker*>(data);
            self->readPending = false;
            if (self->manager)
                self->read();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(source, context);
    g_source_unref(source);
}

void ModemWatch::Worker::read()
{
    RadioAccessTechnology best = RadioAccessTechnology::None;
    GList* objects = g_dbus_object_manager_get_objects(manager);
    for (GList* item = objects; item; item = item->next) {
        GDBusInterface* modem
            = g_dbus_object_get_interface(G_DBUS_OBJECT(item->data), kModemInterface);
        if (!modem)
            continue;
        GVariant* state = g_dbus_proxy_get_cached_property(G_DBUS_PROXY(modem), "State");
        GVariant* access
            = g_dbus_proxy_get_cached_property(G_DBUS_PROXY(modem), "AccessTechnologies");
        if (state && access && g_variant_is_of_type(state, G_VARIANT_TYPE_INT32)
            && g_variant_is_of_type(access, G_VARIANT_TYPE_UINT32)
            && g_variant_get_int32(state) == kModemStateConnected) {
            RadioAccessTechnology technology = technologyOf(g_variant_get_uint32(access));
            if (rankOf(technology) > rankOf(best))
                best = technology;
        }
        if (state)
            g_variant_unref(state);
        if (access)
            g_variant_unref(access);
        g_object_unref(modem);
    }
    g_list_free_full(objects, g_object_unref);
    telephony->setRadioAccessTechnology(best);
}

std::unique_ptr<ModemWatch> ModemWatch::start(
    std::shared_ptr<Telephony> telephony, std::string busAddress)
{
    assert(telephony && "a modem watch writes into a Telephony");
    // Before the thread: GDBus registers its types on first use, which must not race the
    // keychain's thread or the main thread's pictures doing the same.
    foundation::prepareGObjectTypes();
    auto worker = std::make_unique<Worker>();
    worker->telephony = std::move(telephony);
    worker->address = std::move(busAddress);
    worker->thread = std::thread([w = worker.get()] {
        foundation::nameOwnThread("modem-watch");
        w->run();
    });
    return std::unique_ptr<ModemWatch>(new ModemWatch(std::move(worker)));
}

ModemWatch::ModemWatch(std::unique_ptr<Worker> worker)
    : worker_(std::move(worker))
{
}

ModemWatch::~ModemWatch()
{
    g_cancellable_cancel(worker_->cancellable);
    // Dispatched once the loop runs, so a stop that comes before the loop starts is not lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        worker_->loop, nullptr);
    g_source_attach(quit, worker_->context);
    g_source_unref(quit);
    worker_->thread.join();
}

RadioAccessTechnology ModemWatch::technologyOf(std::uint32_t accessTechnologies)
{
    if (accessTechnologies == 0)
        return RadioAccessTechnology::None;
    // Flags of no kind named here alone stay Other; kFlags runs from the lowest kind up.
    RadioAccessTechnology best = RadioAccessTechnology::Other;
    for (const Flag& flag : kFlags)
        if (accessTechnologies & flag.bits)
            best = flag.technology;
    return best;
}

}  // namespace device
