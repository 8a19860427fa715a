// The worker thread pushes a GLib main context of its own and makes a private connection to the
// session bus (its address from DBUS_SESSION_BUS_ADDRESS or $XDG_RUNTIME_DIR/bus, never an
// autolaunched bus); it subscribes to the manager's JobRemoved, asks for the scope, waits for its
// job to end, and closes the connection. The helper's cgroup is then read as the kernel states
// it: the line of /proc/PID/cgroup that names the scope, under a memory hierarchy (cgroup v2, or
// the v1 memory controller) found in /proc/self/mountinfo, whose limit must be at most the bound
// asked for. Its kill count (memory.events or memory.oom_control: "oom_kill N") stays open and is
// followed with poll, which cgroup v2 wakes when the count changes.
#include "platform/media/internal/HelperScope.h"

#include "platform/foundation/GObjectTypes.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OwnThreads.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace media::internal {
namespace {

constexpr const char* kTag = "media";
constexpr const char* kManager = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";

std::atomic<int> g_scopes { 0 };
std::atomic<bool> g_warnedUnavailable { false };

std::string messageOf(const GError* error)
{
    return error && error->message ? error->message : "unknown error";
}

// The session bus's address, or "" when the session has none. (GIO's own look-up would start a
// bus of its own through X11 where the session has none.)
std::string sessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat about { };
    if (!runtime || *runtime != '/' || ::stat((std::string(runtime) + "/bus").c_str(), &about) != 0
        || !S_ISSOCK(about.st_mode))
        return {};
    gchar* escaped = g_dbus_address_escape_value((std::string(runtime) + "/bus").c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

// Where the cgroup `path` of the hierarchy mounted as `fsType` (with `option` among its super
// options, if given) lies in this process's file system; "" when it is not mounted.
std::string cgroupFolder(const std::string& path, std::string_view fsType, std::string_view option)
{
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        // id parent major:minor root mount-point options [optional…] - type source super-options
        std::istringstream fields(line);
        std::string skip;
        std::string root;
        std::string point;
        fields >> skip >> skip >> skip >> root >> point;
        const auto dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string type;
        std::string source;
        std::string options;
        tail >> type >> source >> options;
        if (type != fsType)
            continue;
        if (!option.empty()) {
            bool found = false;
            std::istringstream each(options);
            for (std::string one; std::getline(each, one, ',');)
                found = found || one == option;
            if (!found)
                continue;
        }
        if (root == "/")
            return point + path;
        if (path == root || path.rfind(root + "/", 0) == 0)
            return point + path.substr(root.size());
    }
    return {};
}

// The first number after "`key` " in the file at `fd`, read from its start; -1 when there is
// none (the file is gone).
long long readCount(int fd, std::string_view key)
{
    char text[512];
    const ssize_t size = ::pread(fd, text, sizeof text - 1, 0);
    if (size <= 0)
        return -1;
    const std::string_view all(text, static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < all.size();) {
        const auto end = std::min(all.find('\n', at), all.size());
        const std::string_view line = all.substr(at, end - at);
        if (line.size() > key.size() && line.substr(0, key.size()) == key
            && line[key.size()] == ' ')
            return std::atoll(std::string(line.substr(key.size() + 1)).c_str());
        at = end + 1;
    }
    return -1;
}

long long readNumber(const std::string& path)
{
    std::ifstream file(path);
    std::string text;
    if (!(file >> text))
        return -1;
    if (text == "max")
        return std::numeric_limits<long long>::max();
    return std::atoll(text.c_str());
}

// What /proc/PID/cgroup says of the scope `unit`.
struct ScopeCgroup {
    bool named = false;  // a hierarchy puts the process in the scope
    std::string memory;  // the folder of its memory cgroup; "" without one
    bool unified = false;  // cgroup v2
};

ScopeCgroup scopeCgroupOf(pid_t pid, const std::string& unit)
{
    ScopeCgroup found;
    std::ifstream lines("/proc/" + std::to_string(pid) + "/cgroup");
    for (std::string line; std::getline(lines, line);) {
        // hierarchy-id:controllers:path
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (path.size() <= unit.size() || path.compare(path.size() - unit.size(), unit.size(), unit)
            || path[path.size() - unit.size() - 1] != '/')
            continue;
        found.named = true;
        if (!found.memory.empty())
            continue;
        if (line.rfind("0::", 0) == 0) {
            const std::string folder = cgroupFolder(path, "cgroup2", "");
            if (!folder.empty() && ::access((folder + "/memory.max").c_str(), R_OK) == 0) {
                found.memory = folder;
                found.unified = true;
            }
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            found.memory = cgroupFolder(path, "cgroup", "memory");
        }
    }
    return found;
}

}  // namespace

struct HelperScope::Worker {
    pid_t pid = -1;
    long long memoryBytes = 0;
    std::string unit;
    GMainContext* context = g_main_context_new();
    GCancellable* cancellable = g_cancellable_new();
    int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<bool> stopping { false };
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable changed;
    State state = State::Pending;  // under mutex
    int kills = -1;  // the kill count's file, under mutex; -1 when gone
    // Under mutex: the counts when the scope was made and as last read. "oom" (cgroup v2) counts
    // the kernel's turns to its killer at the bound, told a moment before the kill's own count
    // ("oom_kill"), which the kernel may tell only once the process and its scope are gone: with
    // the helper alone in its scope, either means the kernel ended it there.
    long long killsAtStart = 0;
    long long killsSeen = 0;
    long long turnsAtStart = 0;
    long long turnsSeen = 0;

    // Reads the counts; false when the scope is gone. Under mutex.
    bool readKills()
    {
        const long long killed = kills >= 0 ? readCount(kills, "oom_kill") : -1;
        if (killed < 0)
            return false;
        killsSeen = killed;
        turnsSeen = std::max(0LL, readCount(kills, "oom"));
        return true;
    }

    // The worker's thread only.
    std::string job;
    std::string jobResult;

    ~Worker()
    {
        if (kills >= 0)
            ::close(kills);
        if (stop >= 0)
            ::close(stop);
        g_object_unref(cancellable);
        g_main_context_unref(context);
    }

    void run();
    State makeScope(std::string& why);
    bool callManager(GDBusConnection* connection, std::string& why, bool& noManager);
    State checkCgroup(std::string& why);
    void followKills();
    void finish(State outcome, const std::string& why);

    static void jobRemoved(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer data)
    {
        auto* self = static_cast<Worker*>(data);
        guint32 id = 0;
        const gchar* path = nullptr;
        const gchar* unit = nullptr;
        const gchar* result = nullptr;
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uoss)")))
            return;
        g_variant_get(parameters, "(u&o&s&s)", &id, &path, &unit, &result);
        if (!self->job.empty() && self->job == path && self->jobResult.empty())
            self->jobResult = result;
    }
};

void HelperScope::Worker::run()
{
    g_main_context_push_thread_default(context);
    std::string why;
    const State outcome = makeScope(why);
    // Whatever GDBus left queued for this context is let go here, with nothing to act on.
    while (g_main_context_iteration(context, FALSE)) { }
    g_main_context_pop_thread_default(context);
    finish(outcome, why);
    if (outcome == State::Placed)
        followKills();
}

HelperScope::State HelperScope::Worker::makeScope(std::string& why)
{
    const std::string address = sessionBusAddress();
    if (address.empty()) {
        why = "the session has no bus";
        return State::Unavailable;
    }
    GError* error = nullptr;
    // A connection of our own: one the process shares would end the process when the bus goes.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
            | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, &error);
    if (!connection) {
        why = "the session bus cannot be reached: " + messageOf(error);
        g_clear_error(&error);
        return State::Unavailable;
    }
    bool noManager = false;
    const bool made = callManager(connection, why, noManager);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    if (!made)
        return noManager ? State::Unavailable : State::Failed;
    return checkCgroup(why);
}

bool HelperScope::Worker::callManager(
    GDBusConnection* connection, std::string& why, bool& noManager)
{
    // Any sender: a JobRemoved forged by another program of the session only ends the wait, and
    // the cgroup is read from the kernel afterwards.
    const guint subscription
        = g_dbus_connection_signal_subscribe(connection, nullptr, kManagerInterface, "JobRemoved",
            kManagerPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Worker::jobRemoved, this, nullptr);
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a(sv)"));
    g_variant_builder_add(
        &properties, "(sv)", "Description", g_variant_new_string("Orbalt media player's helper"));
    const guint32 pids[] = { static_cast<guint32>(pid) };
    g_variant_builder_add(&properties, "(sv)", "PIDs",
        g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, pids, 1, sizeof pids[0]));
    g_variant_builder_add(
        &properties, "(sv)", "MemoryMax", g_variant_new_uint64(static_cast<guint64>(memoryBytes)));
    g_variant_builder_add(&properties, "(sv)", "MemorySwapMax", g_variant_new_uint64(0));
    g_variant_builder_add(
        &properties, "(sv)", "TasksMax", g_variant_new_uint64(static_cast<guint64>(kTasksMax)));
    // A scope whose helper the kernel ended at the bound is failed: collected all the same.
    g_variant_builder_add(
        &properties, "(sv)", "CollectMode", g_variant_new_string("inactive-or-failed"));
    GVariantBuilder auxiliary;
    g_variant_builder_init(&auxiliary, G_VARIANT_TYPE("a(sa(sv))"));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, kManager, kManagerPath,
        kManagerInterface, "StartTransientUnit",
        g_variant_new("(ssa(sv)a(sa(sv)))", unit.c_str(), "fail", &properties, &auxiliary),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallMilliseconds, cancellable,
        &error);
    if (!reply) {
        gchar* remote = g_dbus_error_get_remote_error(error);
        const std::string name = remote ? remote : "";
        g_free(remote);
        g_dbus_error_strip_remote_error(error);
        noManager = name == "org.freedesktop.DBus.Error.ServiceUnknown"
            || name == "org.freedesktop.DBus.Error.NameHasNoOwner";
        why = noManager ? "the session has no systemd user manager"
                        : "the user manager made no scope: " + messageOf(error);
        g_clear_error(&error);
        g_dbus_connection_signal_unsubscribe(connection, subscription);
        return false;
    }
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    job = path;
    g_variant_unref(reply);
    // The job's end, dispatched here from the signal queued meanwhile or still to come.
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallMilliseconds);
    GSource* timeout = g_timeout_source_new(kCallMilliseconds);
    g_source_set_callback(
        timeout, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(timeout, context);
    while (jobResult.empty() && !stopping && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(context, TRUE);
    g_source_destroy(timeout);
    g_source_unref(timeout);
    g_dbus_connection_signal_unsubscribe(connection, subscription);
    if (jobResult != "done") {
        why = jobResult.empty() ? "the user manager did not make the scope in time"
                                : "the user manager's job ended " + jobResult;
        return false;
    }
    return true;
}

HelperScope::State HelperScope::Worker::checkCgroup(std::string& why)
{
    const ScopeCgroup cgroup = scopeCgroupOf(pid, unit);
    if (!cgroup.named) {
        why = "the helper is not in its scope";
        return State::Failed;
    }
    const std::string limitFile
        = cgroup.memory + (cgroup.unified ? "/memory.max" : "/memory.limit_in_bytes");
    const long long limit = cgroup.memory.empty() ? -1 : readNumber(limitFile);
    if (limit <= 0 || limit > memoryBytes) {
        why = "the user manager's scopes bound no memory";
        return State::Unavailable;
    }
    const std::string countFile
        = cgroup.memory + (cgroup.unified ? "/memory.events" : "/memory.oom_control");
    std::lock_guard lock(mutex);
    kills = ::open(countFile.c_str(), O_RDONLY | O_CLOEXEC);
    readKills();
    killsAtStart = killsSeen;
    turnsAtStart = turnsSeen;
    return State::Placed;
}

void HelperScope::Worker::followKills()
{
    for (;;) {
        int watched = -1;
        {
            std::lock_guard lock(mutex);
            watched = kills;
        }
        pollfd fds[2] = { { stop, POLLIN, 0 }, { watched, POLLPRI, 0 } };
        const int ready = ::poll(fds, watched >= 0 ? 2 : 1, -1);
        if (stopping)
            return;
        if (ready <= 0 || fds[1].revents == 0)
            continue;
        std::lock_guard lock(mutex);
        if (!readKills()) {
            // The scope is gone: its last counts stay.
            ::close(kills);
            kills = -1;
        }
    }
}

void HelperScope::Worker::finish(State outcome, const std::string& why)
{
    {
        std::lock_guard lock(mutex);
        state = outcome;
    }
    changed.notify_all();
    if (outcome == State::Unavailable && !g_warnedUnavailable.exchange(true))
        foundation::logWarning(kTag,
            "the player's helpers run without the kernel's memory bound (" + why
                + "); the app's own watch bounds them");
    else if (outcome == State::Failed && !stopping)
        foundation::logWarning(kTag,
            "the player's helper " + std::to_string(pid)
                + " runs without the kernel's memory bound (" + why
                + "); the app's own watch bounds it");
}

HelperScope::HelperScope(std::unique_ptr<Worker> worker)
    : worker_(std::move(worker))
{
}

std::unique_ptr<HelperScope> HelperScope::place(pid_t pid, long long memoryBytes)
{
    assert(pid > 0 && memoryBytes > 0 && "a scope bounds a process's memory");
    // Before the thread: GDBus registers its types on first use, which must not race another
    // thread doing the same.
    foundation::prepareGObjectTypes();
    auto worker = std::make_unique<Worker>();
    worker->pid = pid;
    worker->memoryBytes = memoryBytes;
    worker->unit = std::string(kUnitPrefix) + std::to_string(::getpid()) + "-"
        + std::to_string(++g_scopes) + ".scope";
    worker->thread = std::thread([w = worker.get()] {
        foundation::nameOwnThread("helper-scope");
        w->run();
    });
    return std::unique_ptr<HelperScope>(new HelperScope(std::move(worker)));
}

HelperScope::~HelperScope()
{
    worker_->stopping = true;
    g_cancellable_cancel(worker_->cancellable);
    g_main_context_wakeup(worker_->context);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(worker_->stop, &one, sizeof one);
    worker_->thread.join();
}

HelperScope::State HelperScope::wait(double seconds)
{
    std::unique_lock lock(worker_->mutex);
    worker_->changed.wait_for(lock, std::chrono::duration<double>(seconds),
        [&] { return worker_->state != State::Pending; });
    return worker_->state;
}

HelperScope::State HelperScope::state() const
{
    std::lock_guard lock(worker_->mutex);
    return worker_->state;
}

bool HelperScope::holdsTheHelper() const
{
    return state() == State::Placed && !scopeCgroupOf(worker_->pid, worker_->unit).memory.empty();
}

bool HelperScope::killedAtItsBound() const
{
    std::lock_guard lock(worker_->mutex);
    if (worker_->state != State::Placed)
        return false;
    worker_->readKills();
    return worker_->killsSeen > worker_->killsAtStart || worker_->turnsSeen > worker_->turnsAtStart;
}

const std::string& HelperScope::unitName() const
{
    return worker_->unit;
}

}  // namespace media::internal
