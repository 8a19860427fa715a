// The modem watch against a private D-Bus: a dbus-daemon of the test's own and a small
// ModemManager stand-in exported through GDBus on a thread of its own (the object manager, its
// modems with State and AccessTechnologies, their signals). The waits are real time, for the
// bus, and end on the value the step must bring; the announced values are checked whole at the
// end, so a wrong value on the way shows too.
#include "platform/device/telephony/ModemWatch.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace device {
namespace {

using T = RadioAccessTechnology;

constexpr const char* kService = "org.freedesktop.ModemManager1";
constexpr const char* kManagerPath = "/org/freedesktop/ModemManager1";
constexpr const char* kModemInterface = "org.freedesktop.ModemManager1.Modem";
// Stands for a modem that is present but not connected; the steps pair it with an LTE flag to show
// that flags alone do not count.
constexpr std::int32_t kRegistered = 8;
constexpr std::int32_t kConnected = ModemWatch::kModemStateConnected;
// ModemManager's access technology flags.
constexpr std::uint32_t kGprs = 1u << 3, kEdge = 1u << 4, kUmts = 1u << 5, kHsdpa = 1u << 6,
                        kLte = 1u << 14, kNr = 1u << 15;
// Real time the bus may take to bring a change (seconds on a busy machine at worst).
constexpr double kBusSeconds = 20.0;

// A dbus-daemon on a socket of its own, stopped when the object dies.
class PrivateBus {
public:
    // The child writes its address to descriptor 3 and the parent reads it up to the newline. On
    // failure the result is empty and `why` holds the text with which the fixture skips the test.
    static std::optional<PrivateBus> start(std::string* why)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            *why = "pipe2 failed";
            return std::nullopt;
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(ready[1], 3);
            ::close_range(4, ~0U, 0);
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
                "--print-address=3", "--address=unix:tmpdir=/tmp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // The parent's copy of the write end is closed by now, so a child that exits early shows
        // as end of file at once instead of running out the timeout. A failed fork ends the same
        // way, with pid at -1.
        std::string address;
        pollfd pfd { ready[0], POLLIN, 0 };
        // Process start-up, not test timing.
        while (address.find('\n') == std::string::npos && ::poll(&pfd, 1, 10000) == 1) {
            // The address may arrive in pieces, so the loop gathers them until a newline. The ten
            // seconds apply to each wait, not to the whole loop.
            char buf[256];
            ssize_t n = ::read(ready[0], buf, sizeof buf);
            // End of file without a newline means that the daemon is gone, for instance through
            // the _exit(127) after a failed exec.
            if (n <= 0)
                break;
            address.append(buf, static_cast<std::size_t>(n));
        }
        ::close(ready[0]);
        // The pid gets its owner before the address is checked, so the early return below also
        // stops and reaps a daemon that never reported.
        PrivateBus bus(pid);
        if (address.find('\n') == std::string::npos) {
            *why = "dbus-daemon did not start (is it installed?)";
            return std::nullopt;
        }
        bus.address_ = address.substr(0, address.find('\n'));
        return bus;
    }
    // The source is left with -1, so the daemon is signalled once, by the last holder, however
    // often the object moves on its way out of start() and into the fixture.
    PrivateBus(PrivateBus&& other) noexcept
        : pid_(std::exchange(other.pid_, -1))
        , address_(std::move(other.address_))
    {
    }
    PrivateBus& operator=(PrivateBus&&) = delete;
    ~PrivateBus()
    {
        // The wait after the signal reaps the child, so no zombie stays behind, and it blocks
        // until the daemon has really ended. A pid of -1 must not get here, because kill would
        // take it as every process it may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    [[nodiscard]] const std::string& address() const { return address_; }

private:
    explicit PrivateBus(pid_t pid)
        : pid_(pid)
    {
    }
    pid_t pid_ = -1;
    std::string address_;
};

// GDBus dispatches incoming calls by this description, and both registrations look their interface
// up in it by name. The type strings must agree with the variants built below: a{oa{sa{sv}}} maps
// object path to interface name to property name to value.
constexpr const char* kIntrospection = R"XML(<node>
  <interface name="org.freedesktop.DBus.ObjectManager">
    <method name="GetManagedObjects">
      <arg name="objects" type="a{oa{sa{sv}}}" direction="out"/>
    </method>
    <signal name="InterfacesAdded">
      <arg name="object" type="o"/><arg name="interfaces" type="a{sa{sv}}"/>
    </signal>
    <signal name="InterfacesRemoved">
      <arg name="object" type="o"/><arg name="interfaces" type="as"/>
    </signal>
  </interface>
  <interface name="org.freedesktop.ModemManager1.Modem">
    <property name="State" type="i" access="read"/>
    <property name="AccessTechnologies" type="u" access="read"/>
  </interface>
</node>)XML";

// ModemManager as the bus sees it: its name, the object manager and modems. Everything runs
// on the stand-in's own thread and main context; the test's calls wait for their step there.
class FakeModemManager {
public:
    // The order matters: the step queued below uses node_, and it needs the thread to run the
    // loop. The constructor returns only after that step, so the connection and the object manager
    // are ready for the first call.
    explicit FakeModemManager(std::string address)
        : address_(std::move(address))
    {
        node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        thread_ = std::thread([this] {
            // GDBus calls an object's handlers in the context that was the thread's default when
            // the object was registered. With this push, methodCall and getProperty run on this
            // thread, between the test's steps, and share modems_ and calls_ without a lock.
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
        onThread([this] {
            GError* error = nullptr;
            connection_ = g_dbus_connection_new_for_address_sync(address_.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                    | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            EXPECT_TRUE(connection_) << (error ? error->message : "");
            g_clear_error(&error);
            if (!connection_)
                return;
            static const GDBusInterfaceVTable managerTable { &FakeModemManager::methodCall, nullptr,
                nullptr, {} };
            managerRegistration_ = g_dbus_connection_register_object(connection_, kManagerPath,
                g_dbus_node_info_lookup_interface(node_, "org.freedesktop.DBus.ObjectManager"),
                &managerTable, this, nullptr, &error);
            EXPECT_NE(managerRegistration_, 0u) << (error ? error->message : "");
            g_clear_error(&error);
        });
    }
    // Everything on the connection is undone on the loop's thread, then the loop is told to quit
    // and the thread is joined. Only after the join are the loop and the context released, because
    // the thread uses them until it ends.
    ~FakeModemManager()
    {
        onThread([this] {
            for (auto& [index, modem] : modems_)
                g_dbus_connection_unregister_object(connection_, modem.registration);
            if (managerRegistration_)
                g_dbus_connection_unregister_object(connection_, managerRegistration_);
            if (connection_) {
                g_dbus_connection_close_sync(connection_, nullptr, nullptr);
                g_object_unref(connection_);
            }
            // This has to be the last step: one queued after it would find no loop to run it, and
            // its caller would wait out the time limit.
            g_main_loop_quit(loop_);
        });
        thread_.join();
        g_dbus_node_info_unref(node_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    // Takes or gives up ModemManager's name on the bus.
    void own(bool owned)
    {
        // Only the name changes hands; the connection and the modems stay. So after own(false) and
        // own(true) the watch finds modem 0 as it was left, which is why the last step of the test
        // expects NR again.
        onThread([this, owned] {
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus",
                "/org/freedesktop/DBus", "org.freedesktop.DBus",
                owned ? "RequestName" : "ReleaseName",
                owned ? g_variant_new("(su)", kService, 4u) : g_variant_new("(s)", kService),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
            EXPECT_TRUE(reply) << (error ? error->message : "");
            g_clear_error(&error);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                // Both bus methods answer 1 for success, so one check serves taking and releasing.
                EXPECT_EQ(result, 1u) << "name " << (owned ? "not taken" : "not released");
                g_variant_unref(reply);
            }
        });
    }

    // May be called before the name is owned. The object is then already registered when the name
    // appears, and GetManagedObjects lists it. Each index may be added once while it is in use,
    // since a second call would overwrite the registration id needed to unregister the first.
    void addModem(int index, std::int32_t state, std::uint32_t access)
    {
        onThread([=, this] {
            static const GDBusInterfaceVTable modemTable { nullptr, &FakeModemManager::getProperty,
                nullptr, {} };
            Modem& modem = modems_[index];
            modem.state = state;
            modem.access = access;
            std::string path = pathOf(index);
            GError* error = nullptr;
            // The object is registered before it is announced, so a client that reacts to the
            // signal by reading its properties finds it there.
            modem.registration = g_dbus_connection_register_object(connection_, path.c_str(),
                g_dbus_node_info_lookup_interface(node_, kModemInterface), &modemTable, this,
                nullptr, &error);
            EXPECT_NE(modem.registration, 0u) << (error ? error->message : "");
            g_clear_error(&error);
            GVariantBuilder interfaces;
            g_variant_builder_init(&interfaces, G_VARIANT_TYPE("a{sa{sv}}"));
            // The @ in the format takes a finished variant, here the floating one from
            // properties(), and the builder takes it over, so nothing is released by hand.
            g_variant_builder_add(&interfaces, "{s@a{sv}}", kModemInterface, properties(modem));
            emit(kManagerPath, "org.freedesktop.DBus.ObjectManager", "InterfacesAdded",
                g_variant_new("(oa{sa{sv}})", path.c_str(), &interfaces));
        });
    }

    // The index must belong to an added modem, because at() throws for an unknown one. Both
    // properties go out in one signal even if only one changed, so a listener never sees a new
    // state with an old technology.
    void setModem(int index, std::int32_t state, std::uint32_t access)
    {
        onThread([=, this] {
            Modem& modem = modems_.at(index);
            modem.state = state;
            modem.access = access;
            emit(pathOf(index).c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged",
                g_variant_new("(s@a{sv}@as)", kModemInterface, properties(modem),
                    g_variant_new_strv(nullptr, 0)));
        });
    }

    void removeModem(int index)
    {
        onThread([=, this] {
            // The registration id lives in the map entry, so the object is unregistered before the
            // entry is erased. The path for the signal comes from the index alone and is still at
            // hand afterwards.
            g_dbus_connection_unregister_object(connection_, modems_.at(index).registration);
            modems_.erase(index);
            const char* gone[] = { kModemInterface };
            emit(kManagerPath, "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved",
                g_variant_new("(o@as)", pathOf(index).c_str(), g_variant_new_strv(gone, 1)));
        });
    }

    // Calls of ModemManager's methods that reached the stand-in.
    int methodCalls()
    {
        int calls = 0;
        // The counter is read on the thread that writes it. Property reads count as well as method
        // calls, so a total of 1 also rules out reading State or AccessTechnologies one at a time.
        onThread([&] { calls = calls_; });
        return calls;
    }

private:
    struct Modem {
        std::int32_t state = 0;
        std::uint32_t access = 0;
        guint registration = 0;
    };

    static std::string pathOf(int index)
    {
        return std::string(kManagerPath) + "/Modem/" + std::to_string(index);
    }
    // Returns a floating reference, which the builder or the signal's arguments take over. Each
    // call therefore builds a new variant for one use.
    static GVariant* properties(const Modem& modem)
    {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&b, "{sv}", "State", g_variant_new_int32(modem.state));
        g_variant_builder_add(&b, "{sv}", "AccessTechnologies", g_variant_new_uint32(modem.access));
        return g_variant_builder_end(&b);
    }
    void emit(const char* path, const char* interface, const char* name, GVariant* args)
    {
        GError* error = nullptr;
        EXPECT_TRUE(g_dbus_connection_emit_signal(
            connection_, nullptr, path, interface, name, args, &error))
            << (error ? error->message : "");
        g_clear_error(&error);
    }

    static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
        const gchar* method, GVariant*, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<FakeModemManager*>(data);
        ++self->calls_;
        if (g_strcmp0(method, "GetManagedObjects") != 0) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
            return;
        }
        // The reply nests three levels: path, interface, properties. With no modems it is an empty
        // dictionary, which is still a valid answer.
        GVariantBuilder objects;
        g_variant_builder_init(&objects, G_VARIANT_TYPE("a{oa{sa{sv}}}"));
        for (const auto& [index, modem] : self->modems_) {
            GVariantBuilder interfaces;
            g_variant_builder_init(&interfaces, G_VARIANT_TYPE("a{sa{sv}}"));
            g_variant_builder_add(&interfaces, "{s@a{sv}}", kModemInterface, properties(modem));
            g_variant_builder_add(&objects, "{oa{sa{sv}}}", pathOf(index).c_str(), &interfaces);
        }
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(a{oa{sa{sv}}})", &objects));
    }

    // GDBus asks here for one property at a time, with the object's path telling the modems apart.
    // The interface declares two readable properties, so a name other than State is
    // AccessTechnologies.
    static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
        const gchar* name, GError**, gpointer data)
    {
        auto* self = static_cast<FakeModemManager*>(data);
        ++self->calls_;
        for (const auto& [index, modem] : self->modems_)
            if (pathOf(index) == path)
                return g_strcmp0(name, "State") == 0 ? g_variant_new_int32(modem.state)
                                                     : g_variant_new_uint32(modem.access);
        return nullptr;
    }

    // Runs `step` on the stand-in's thread and waits for it.
    void onThread(std::function<void()> step)
    {
        // The job lives on the heap and belongs to the callback, which deletes it after the step.
        // A caller that gives up waiting leaves it alone, and the future keeps its own hold on the
        // shared result.
        struct Job {
            std::function<void()> step;
            std::promise<void> done;
        };
        auto* job = new Job { std::move(step), {} };
        auto done = job->done.get_future();
        // A source attached to the context is run by the loop's thread even if it is queued before
        // the loop starts, as in the constructor. g_main_context_invoke could instead run the step
        // on the calling thread while the context has no owner.
        GSource* source = g_idle_source_new();
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                auto* job = static_cast<Job*>(data);
                job->step();
                job->done.set_value();
                delete job;
                return G_SOURCE_REMOVE;
            },
            job, nullptr);
        g_source_attach(source, context_);
        g_source_unref(source);
        // The limit turns a stuck step into a test failure instead of a hang. A step must not call
        // onThread itself: it would wait for a loop that is busy running it.
        ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }

    std::string address_;
    // Declared before loop_, whose initialiser uses it.
    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
    GDBusNodeInfo* node_ = nullptr;
    std::thread thread_;
    GDBusConnection* connection_ = nullptr;
    guint managerRegistration_ = 0;
    std::map<int, Modem> modems_;
    int calls_ = 0;
};

class ModemWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        auto bus = PrivateBus::start(&why);
        // A machine without dbus-daemon skips these tests instead of failing them. TearDown still
        // runs after a skip, and resetting the empty watch_ and fake_ does nothing.
        if (!bus)
            GTEST_SKIP() << why;
        bus_.emplace(std::move(*bus));
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, kRadioTechnologyDidChangeNotification, [this](const foundation::Notification& n) {
                announced_.push_back(static_cast<T>(n.userInfo.get("technology").longLongValue()));
            });
    }
    void TearDown() override
    {
        watch_.reset();
        fake_.reset();
        foundation::RunLoop::main().drain();
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
    }

    // Waits until the watch has brought `expected` to the main queue's side.
    ::testing::AssertionResult reaches(T expected)
    {
        // Runs the main loop until both the stored value and the latest announcement match. A step
        // that expects the value already in place would pass at once, before its change arrived,
        // so neighbouring steps must expect different values.
        bool done = foundation::RunLoop::main().runUntil(
            [&] {
                return telephony_->currentRadioAccessTechnology() == expected && !announced_.empty()
                    && announced_.back() == expected;
            },
            kBusSeconds);
        if (done)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "technology " << static_cast<int>(telephony_->currentRadioAccessTechnology())
            << ", expected " << static_cast<int>(expected);
    }

    std::optional<PrivateBus> bus_;
    std::shared_ptr<Telephony> telephony_ = std::make_shared<Telephony>();
    std::optional<FakeModemManager> fake_;
    std::unique_ptr<ModemWatch> watch_;
    std::vector<T> announced_;
};

TEST_F(ModemWatchTest, FollowsTheConnectedModemAndModemManagerComingAndGoing)
{
    fake_.emplace(bus_->address());
    // ModemManager is not on the bus yet: the watch asks it nothing.
    watch_ = ModemWatch::start(telephony_, bus_->address());
    fake_->addModem(0, kConnected, kLte);

    // It appears with a connected LTE modem: the watch asks for its modems once and follows
    // their signals from then on.
    fake_->own(true);
    ASSERT_TRUE(reaches(T::LTE));
    // The single call is GetManagedObjects. It already carries the state and the technology of
    // modem 0, which was added before the name appeared.
    EXPECT_EQ(fake_->methodCalls(), 1);

    struct Step {
        const char* what;
        std::function<void()> change;
        T expected;
    };
    // Each step builds on the modems left by the one before. With modem 0 on GPRS, a second modem
    // on LTE raises the result to LTE, and its removal brings GPRS back without any change to
    // modem 0.
    const Step steps[] = {
        { "EDGE with GPRS", [&] { fake_->setModem(0, kConnected, kEdge | kGprs); }, T::EDGE },
        { "UMTS with HSDPA", [&] { fake_->setModem(0, kConnected, kUmts | kHsdpa); }, T::HSPA },
        { "registered, not connected", [&] { fake_->setModem(0, kRegistered, kLte); }, T::None },
        { "connected again", [&] { fake_->setModem(0, kConnected, kGprs); }, T::GPRS },
        { "a second modem, on LTE", [&] { fake_->addModem(1, kConnected, kLte); }, T::LTE },
        { "the LTE modem goes", [&] { fake_->removeModem(1); }, T::GPRS },
        { "5G beside LTE", [&] { fake_->setModem(0, kConnected, kLte | kNr); }, T::NR },
        { "ModemManager leaves", [&] { fake_->own(false); }, T::None },
        { "and comes back", [&] { fake_->own(true); }, T::NR },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ASSERT_TRUE(reaches(step.expected));
    }
    // Lets anything still queued arrive first, so a surplus announcement would show in the
    // comparison: one value from the first appearance and nine from the steps.
    foundation::RunLoop::main().drain();
    EXPECT_EQ(announced_,
        (std::vector<T> {
            T::LTE, T::EDGE, T::HSPA, T::None, T::GPRS, T::LTE, T::GPRS, T::NR, T::None, T::NR }));
    // The nine steps add one call, made when the name returns; the changes between are learnt from
    // the signals.
    EXPECT_EQ(fake_->methodCalls(), 2) << "asked again only when it came back";
}

TEST_F(ModemWatchTest, NoBusLeavesTheTechnologyAloneAndStopsAtOnce)
{
    // Gives the watch a value it could spoil. This call accounts for the one announcement expected
    // at the end, so a watch that reported None for a missing bus would show up there.
    telephony_->setRadioAccessTechnology(T::EDGE);
    // The first address is well formed but has no socket behind it; the second cannot be parsed as
    // an address at all.
    for (const char* address : { "unix:path=/nonexistent/orbalt-no-bus", "not an address" }) {
        SCOPED_TRACE(address);
        auto started = std::chrono::steady_clock::now();
        watch_ = ModemWatch::start(telephony_, address);
        // Stopping right after the start catches the watch while it may still be connecting; the
        // time limit below covers both start and stop.
        watch_.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
    foundation::RunLoop::main().drain();
    EXPECT_EQ(telephony_->currentRadioAccessTechnology(), T::EDGE);
    EXPECT_EQ(announced_, std::vector<T> { T::EDGE });
}

// Needs neither a bus nor the fixture, so it also runs where dbus-daemon is missing.
TEST(ModemWatchFlagsTest, AccessTechnologyFlagsNameTheMostAdvancedKind)
{
    // The rank of a kind decides, not the height of its bit: bit 20 alone gives Other, but
    // together with EDGE at bit 4 the known kind wins. Likewise kLte | kUmts | kGprs is 16384 + 32
    // + 8 = 16424 and gives LTE.
    const std::pair<std::uint32_t, T> cases[] = {
        { 0, T::None },
        { 1u << 0, T::Other },  // POTS
        { 1u << 1, T::GSM },
        { 1u << 2, T::GSM },  // compact GSM
        { kGprs, T::GPRS },
        { kEdge, T::EDGE },
        { kEdge | kGprs, T::EDGE },
        { kUmts, T::UMTS },
        { kHsdpa, T::HSPA },
        { 1u << 7, T::HSPA },
        { 1u << 8, T::HSPA },
        { 1u << 9, T::HSPA },  // HSPA+
        { kUmts | kHsdpa, T::HSPA },
        { 1u << 10, T::CDMA },  // 1xRTT
        { 1u << 13, T::CDMA },  // EV-DO rev. B
        { kLte, T::LTE },
        { 1u << 16, T::LTE },  // Cat-M
        { 1u << 17, T::LTE },  // NB-IoT
        { kLte | kUmts | kGprs, T::LTE },
        { kNr, T::NR },
        { kNr | kLte, T::NR },
        { 1u << 20, T::Other },  // a kind named after this was written
        { (1u << 20) | kEdge, T::EDGE },
    };
    for (const auto& [flags, expected] : cases) {
        // A failure names its case by the decimal value of the flags, for example 24 for kEdge |
        // kGprs.
        SCOPED_TRACE(flags);
        EXPECT_EQ(ModemWatch::technologyOf(flags), expected);
    }
}

}  // namespace
}  // namespace device
