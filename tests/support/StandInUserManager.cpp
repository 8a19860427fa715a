// A stand-in for the session's systemd user manager, for the media player's tests on machines
// that have none (CI, containers): it owns org.freedesktop.systemd1 on the session bus it is
// started on (a private one, tests/support/with-user-manager.sh) and answers what the app asks
// of the manager, StartTransientUnit of a scope, as the manager does: it makes a real cgroup for
// the scope with the limits asked for, moves the processes into it, answers with a job and says
// the job is done (JobRemoved), so that the kernel enforces the bound in the tests. It is strict:
// a unit that is not a scope, a property it does not know, a process that does not exist or a
// unit that exists already is refused as the manager refuses it.
//
// The cgroups: under cgroup v2 where this process's cgroup is a delegated subtree that can give
// its children the memory and pids controllers, else under the v1 memory and pids hierarchies
// (beneath this process's own cgroups there), in a folder of this process's own. A scope's
// cgroup is removed once it is empty, at the next call (so that whoever reads why its process
// ended finds it, as with a slow manager) and when the stand-in ends; then processes still in a
// scope are killed first, as the manager stops a scope.
//
//   orbalt-stand-in-user-manager
// Prints "ready v2" or "ready v1" on its output once it owns the name; "unavailable: WHY" and
// exits 77 where no cgroup can be written. Ends when its bus goes, or at SIGTERM or SIGINT.
// ORBALT_STAND_IN_USER_MANAGER_FAULT makes it a manager that refuses every scope ("refuse") or
// answers no call ("stall").
#include <gio/gio.h>
#include <glib-unix.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.systemd1.Manager">
    <method name="StartTransientUnit">
      <arg name="name" type="s" direction="in"/>
      <arg name="mode" type="s" direction="in"/>
      <arg name="properties" type="a(sv)" direction="in"/>
      <arg name="aux" type="a(sa(sv))" direction="in"/>
      <arg name="job" type="o" direction="out"/>
    </method>
    <signal name="JobRemoved">
      <arg name="id" type="u"/>
      <arg name="job" type="o"/>
      <arg name="unit" type="s"/>
      <arg name="result" type="s"/>
    </signal>
  </interface>
</node>)xml";

bool writeFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// This process's cgroup path in the hierarchy whose line of /proc/self/cgroup matches:
// `controller` among a v1 line's controllers, or the v2 line for "".
std::string ownCgroup(const std::string& controller)
{
    std::ifstream lines("/proc/self/cgroup");
    for (std::string line; std::getline(lines, line);) {
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const bool matches = controller.empty()
            ? line.rfind("0::", 0) == 0
            : ("," + controllers + ",").find("," + controller + ",") != std::string::npos;
        if (matches)
            return line.substr(second + 1);
    }
    return {};
}

// Where the hierarchy of `fsType` (with `option` among its super options, if given) shows
// `path`; "" when it is not mounted.
std::string mountedFolder(
    const std::string& path, const std::string& fsType, const std::string& option)
{
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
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
        if (type != fsType
            || (!option.empty()
                && ("," + options + ",").find("," + option + ",") == std::string::npos))
            continue;
        if (root == "/")
            return point + path;
        if (path == root || path.rfind(root + "/", 0) == 0)
            return point + path.substr(root.size());
    }
    return {};
}

std::string trimmedPath(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path == "/" ? "" : path;
}

struct Cgroups {
    bool unified = false;
    std::string v2;  // the folder the scopes' cgroups go in, under v2
    std::string memory;  // under v1
    std::string pids;  // under v1, "" without the pids controller

    // The folders of `unit`'s cgroup, one per hierarchy.
    [[nodiscard]] std::vector<std::string> foldersOf(const std::string& unit) const
    {
        if (unified)
            return { v2 + "/" + unit };
        std::vector<std::string> folders { memory + "/" + unit };
        if (!pids.empty())
            folders.push_back(pids + "/" + unit);
        return folders;
    }
};

bool hasControllers(const std::string& folder)
{
    const std::string controllers = " " + readFile(folder + "/cgroup.controllers") + " ";
    return controllers.find(" memory") != std::string::npos
        && controllers.find(" pids") != std::string::npos;
}

// A folder for the scopes under v2, where this process's cgroup can give its children memory and
// pids; "" otherwise.
std::string unifiedFolder()
{
    const std::string own = mountedFolder(trimmedPath(ownCgroup("")), "cgroup2", "");
    if (own.empty())
        return {};
    const std::string folder = own + "/orbalt-stand-in-" + std::to_string(::getpid());
    if (::mkdir(folder.c_str(), 0755) != 0)
        return {};
    // The children of `folder` get the controllers only if `folder` has them, which its parent
    // (this process's cgroup) gives where it holds no process or is the root.
    if (!hasControllers(folder) && !writeFile(own + "/cgroup.subtree_control", "+memory +pids")) {
        ::rmdir(folder.c_str());
        return {};
    }
    if (!hasControllers(folder)
        || !writeFile(folder + "/cgroup.subtree_control", "+memory +pids")) {
        ::rmdir(folder.c_str());
        return {};
    }
    return folder;
}

// Under v1: the memory folder (and the pids one) of this process's own.
bool versionOneFolders(Cgroups& cgroups)
{
    const std::string name = "/orbalt-stand-in-" + std::to_string(::getpid());
    const std::string memory = mountedFolder(trimmedPath(ownCgroup("memory")), "cgroup", "memory");
    if (memory.empty() || ::mkdir((memory + name).c_str(), 0755) != 0)
        return false;
    if (::access((memory + name + "/memory.limit_in_bytes").c_str(), W_OK) != 0) {
        ::rmdir((memory + name).c_str());
        return false;
    }
    cgroups.memory = memory + name;
    const std::string pids = mountedFolder(trimmedPath(ownCgroup("pids")), "cgroup", "pids");
    if (!pids.empty() && ::mkdir((pids + name).c_str(), 0755) == 0)
        cgroups.pids = pids + name;
    return true;
}

struct Manager {
    Cgroups cgroups;
    std::string fault;  // "", "refuse" or "stall"
    std::vector<GDBusMethodInvocation*> unanswered;  // held while stalling
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    guint jobs = 0;
    std::vector<std::string> units;  // made and not yet removed
    std::string failure;  // set when the name could not be owned
};

bool isEmpty(const std::string& folder)
{
    return readFile(folder + "/cgroup.procs").find_first_not_of(" \n") == std::string::npos;
}

// Removes the cgroups of the units that no process holds any more; with `killing`, ends their
// processes first.
void removeUnits(Manager& manager, bool killing)
{
    std::vector<std::string> kept;
    for (const std::string& unit : manager.units) {
        const auto folders = manager.cgroups.foldersOf(unit);
        if (killing)
            for (const std::string& folder : folders) {
                std::istringstream pids(readFile(folder + "/cgroup.procs"));
                for (pid_t pid = 0; pids >> pid;)
                    ::kill(pid, SIGKILL);
            }
        bool removed = true;
        for (const std::string& folder : folders) {
            // A killed process leaves its cgroup once it has exited: a few tries.
            for (int tries = 0; killing && !isEmpty(folder) && tries < 200; ++tries)
                g_usleep(10000);
            removed = (isEmpty(folder) && ::rmdir(folder.c_str()) == 0) && removed;
        }
        if (!removed)
            kept.push_back(unit);
    }
    manager.units = kept;
}

bool isUnitName(std::string_view name)
{
    constexpr std::string_view kSuffix = ".scope";
    if (name.size() <= kSuffix.size() || name.size() > 255
        || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return false;
    for (const char c : name.substr(0, name.size() - kSuffix.size()))
        if (!g_ascii_isalnum(c) && c != ':' && c != '_' && c != '.' && c != '-' && c != '\\')
            return false;
    return true;
}

struct Request {
    std::vector<pid_t> pids;
    std::map<std::string, guint64> limits;  // MemoryMax, MemorySwapMax, TasksMax
};

// Reads the properties as the manager does; "" when every one is known and well typed.
std::string readProperties(GVariant* properties, Request& request)
{
    GVariantIter iterator;
    g_variant_iter_init(&iterator, properties);
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    std::string problem;
    while (problem.empty() && g_variant_iter_next(&iterator, "(&sv)", &name, &value)) {
        const std::string key = name;
        if (key == "PIDs" && g_variant_is_of_type(value, G_VARIANT_TYPE("au"))) {
            gsize count = 0;
            const auto* pids = static_cast<const guint32*>(
                g_variant_get_fixed_array(value, &count, sizeof(guint32)));
            for (gsize i = 0; i < count; ++i)
                request.pids.push_back(static_cast<pid_t>(pids[i]));
        } else if ((key == "MemoryMax" || key == "MemorySwapMax" || key == "TasksMax")
            && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT64)) {
            request.limits[key] = g_variant_get_uint64(value);
        } else if (key == "Description" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        } else if (key == "CollectMode" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
            && (std::string_view(g_variant_get_string(value, nullptr)) == "inactive"
                || std::string_view(g_variant_get_string(value, nullptr))
                    == "inactive-or-failed")) {
        } else {
            problem = "Cannot set property " + key + ", or unknown property.";
        }
        g_variant_unref(value);
    }
    if (problem.empty() && request.pids.empty())
        problem = "A scope must have at least one process.";
    return problem;
}

// Makes `unit`'s cgroups with the limits asked for and moves the processes in; "" when done.
std::string makeScope(const Manager& manager, const std::string& unit, const Request& request)
{
    const Cgroups& cgroups = manager.cgroups;
    const auto folders = cgroups.foldersOf(unit);
    for (const std::string& folder : folders)
        if (::mkdir(folder.c_str(), 0755) != 0)
            return "cannot make " + folder;
    const auto limit = [&](const char* key) {
        const auto found = request.limits.find(key);
        return found == request.limits.end() ? std::string() : std::to_string(found->second);
    };
    const std::string memory = limit("MemoryMax");
    const std::string swap = limit("MemorySwapMax");
    const std::string tasks = limit("TasksMax");
    bool limited = true;
    if (cgroups.unified) {
        const std::string& folder = folders[0];
        limited = (memory.empty() || writeFile(folder + "/memory.max", memory))
            && (swap.empty() || ::access((folder + "/memory.swap.max").c_str(), F_OK) != 0
                || writeFile(folder + "/memory.swap.max", swap))
            && (tasks.empty() || writeFile(folder + "/pids.max", tasks));
    } else {
        const std::string& folder = folders[0];
        limited = memory.empty() || writeFile(folder + "/memory.limit_in_bytes", memory);
        // Memory and swap together bounded to the memory: no swap. (Without swap accounting
        // there is no such file, nor swap to bound.)
        if (limited && !memory.empty() && swap == "0"
            && ::access((folder + "/memory.memsw.limit_in_bytes").c_str(), F_OK) == 0)
            limited = writeFile(folder + "/memory.memsw.limit_in_bytes", memory);
        if (limited && !tasks.empty() && folders.size() > 1)
            limited = writeFile(folders[1] + "/pids.max", tasks);
    }
    if (!limited)
        return "cannot set the limits of " + unit;
    for (const pid_t pid : request.pids)
        for (const std::string& folder : folders)
            if (!writeFile(folder + "/cgroup.procs", std::to_string(pid)))
                return "cannot move process " + std::to_string(pid) + " into " + unit;
    return {};
}

void startTransientUnit(Manager& manager, GVariant* parameters, GDBusMethodInvocation* invocation)
{
    const gchar* name = nullptr;
    const gchar* mode = nullptr;
    GVariant* properties = nullptr;
    GVariant* auxiliary = nullptr;
    g_variant_get(parameters, "(&s&s@a(sv)@a(sa(sv)))", &name, &mode, &properties, &auxiliary);
    const std::string unit = name;
    Request request;
    std::string problem = readProperties(properties, request);
    const bool hasAuxiliary = g_variant_n_children(auxiliary) > 0;
    g_variant_unref(properties);
    g_variant_unref(auxiliary);
    removeUnits(manager, false);

    const char* error = "org.freedesktop.DBus.Error.InvalidArgs";
    if (problem.empty() && !isUnitName(unit))
        problem = "Unit name " + unit + " is not a valid scope name.";
    if (problem.empty() && std::string_view(mode) != "fail" && std::string_view(mode) != "replace")
        problem = std::string("Job mode ") + mode + " is invalid.";
    if (problem.empty() && hasAuxiliary)
        problem = "Auxiliary units are not supported here.";
    for (const pid_t pid : request.pids)
        if (problem.empty() && (pid <= 0 || ::kill(pid, 0) != 0))
            problem = "Process " + std::to_string(pid) + " does not exist.";
    if (problem.empty())
        for (const std::string& made : manager.units)
            if (made == unit) {
                error = "org.freedesktop.systemd1.UnitExists";
                problem = "Unit " + unit + " already exists.";
            }
    if (problem.empty()) {
        problem = makeScope(manager, unit, request);
        error = "org.freedesktop.DBus.Error.Failed";
        // What was made of it goes with it.
        manager.units.push_back(unit);
        if (!problem.empty())
            removeUnits(manager, true);
    }
    if (!problem.empty()) {
        g_dbus_method_invocation_return_dbus_error(invocation, error, problem.c_str());
        return;
    }
    const guint id = ++manager.jobs;
    const std::string job = "/org/freedesktop/systemd1/job/" + std::to_string(id);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", job.c_str()));
    // After the answer, as the manager does once the job ran.
    g_dbus_connection_emit_signal(manager.connection, nullptr, "/org/freedesktop/systemd1",
        "org.freedesktop.systemd1.Manager", "JobRemoved",
        g_variant_new("(uoss)", id, job.c_str(), unit.c_str(), "done"), nullptr);
}

void methodCalled(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto& manager = *static_cast<Manager*>(data);
    if (manager.fault == "stall")
        manager.unanswered.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
    else if (manager.fault == "refuse")
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.AccessDenied", "Refused by the test.");
    else if (std::string_view(method) == "StartTransientUnit")
        startTransientUnit(manager, parameters, invocation);
    else
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", "Unknown method.");
}

void busAcquired(GDBusConnection* connection, const gchar*, gpointer data)
{
    auto& manager = *static_cast<Manager*>(data);
    manager.connection = connection;
    static const GDBusInterfaceVTable table = { methodCalled, nullptr, nullptr, { nullptr } };
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    g_dbus_connection_register_object(connection, "/org/freedesktop/systemd1", node->interfaces[0],
        &table, &manager, nullptr, nullptr);
    g_dbus_node_info_unref(node);
}

void nameAcquired(GDBusConnection*, const gchar*, gpointer data)
{
    const auto& manager = *static_cast<Manager*>(data);
    std::printf("ready %s\n", manager.cgroups.unified ? "v2" : "v1");
    std::fflush(stdout);
}

void nameLost(GDBusConnection*, const gchar* name, gpointer data)
{
    auto& manager = *static_cast<Manager*>(data);
    if (!manager.connection)
        manager.failure = std::string("no session bus to own ") + name + " on";
    g_main_loop_quit(manager.loop);
}

void removeFolders(const Cgroups& cgroups)
{
    for (const std::string& folder : { cgroups.v2, cgroups.memory, cgroups.pids })
        if (!folder.empty())
            ::rmdir(folder.c_str());
}

}  // namespace

int main()
{
    // Its output is the script's pipe, which closes once the tests run.
    ::signal(SIGPIPE, SIG_IGN);
    Manager manager;
    if (const char* fault = std::getenv("ORBALT_STAND_IN_USER_MANAGER_FAULT"))
        manager.fault = fault;
    manager.cgroups.v2 = unifiedFolder();
    manager.cgroups.unified = !manager.cgroups.v2.empty();
    if (!manager.cgroups.unified && !versionOneFolders(manager.cgroups)) {
        std::printf("unavailable: no cgroup with the memory controller can be written here\n");
        return 77;
    }
    manager.loop = g_main_loop_new(nullptr, FALSE);
    for (const int signal : { SIGTERM, SIGINT })
        g_unix_signal_add(
            signal,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            manager.loop);
    const guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.systemd1",
        G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, busAcquired, nameAcquired, nameLost, &manager,
        nullptr);
    g_main_loop_run(manager.loop);
    g_bus_unown_name(owner);
    for (GDBusMethodInvocation* invocation : manager.unanswered)
        g_object_unref(invocation);
    removeUnits(manager, true);
    removeFolders(manager.cgroups);
    g_main_loop_unref(manager.loop);
    if (!manager.failure.empty()) {
        std::printf("unavailable: %s\n", manager.failure.c_str());
        return 77;
    }
    return 0;
}
