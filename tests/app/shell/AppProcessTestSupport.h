// Support for tests that start the orbalt executable itself on a private X server: the process
// (started with its own environment and log, killed and reaped if the test leaves it), the test's
// connection to the display that finds the app's window and clicks or closes it as a user's
// pointer and window manager do, and what a failure's message shows of the process. Include it
// last: Xlib's macros (None, True, Status) would clash with names declared after it.
#pragma once

#include "platform/ui/Geometry.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace shelltest {

namespace fs = std::filesystem;

// The processes the app started (the web engine's, once a mail is shown), by their names.
inline std::vector<std::string> childrenOf(pid_t pid)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: the name may hold spaces and parentheses.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == pid)
            names.push_back(line.substr(open + 1, close - open - 1));
    }
    return names;
}

inline std::string readAll(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each thread of `pid` as "name state wait-channel cpu-ticks", for a failure's message: whether
// an app that showed nothing was stuck (and where) or starved of the CPU.
inline std::string threadsOf(pid_t pid)
{
    std::string out;
    std::error_code ec;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
        const std::string stat = readAll(task.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::vector<std::string> field;
        for (std::string f; fields >> f;)
            field.push_back(f);
        if (field.size() < 13)
            continue;
        std::string name = readAll(task.path() / "comm");
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        out += name;
        out += " " + field[0] + " " + readAll(task.path() / "wchan")
            + " cpu=" + std::to_string(std::stoll(field[11]) + std::stoll(field[12])) + "\n";
    }
    return out;
}

// The orbalt executable started with `args`, this process's environment with `env` laid over it
// (an empty value unsets), its output into `log`. Ended (SIGKILL) and reaped when the object dies
// unless wait() saw it end.
class AppProcess {
public:
    AppProcess(const std::vector<std::string>& args,
        const std::vector<std::pair<std::string, std::string>>& env, const fs::path& log)
    {
        std::vector<std::string> argStore = { ORBALT_SHELL_BINARY };
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<std::string> envStore;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            bool replaced = false;
            for (const auto& [name, value] : env)
                replaced = replaced || entry.rfind(name + "=", 0) == 0;
            if (!replaced)
                envStore.push_back(entry);
        }
        for (const auto& [name, value] : env) {
            if (!value.empty())
                envStore.push_back(name + "=" + value);
        }
        std::vector<char*> argv, envp;
        for (auto& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(
            &actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~AppProcess()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] bool started() const { return pid_ > 0; }
    // True once the process has ended (and was reaped).
    bool ended()
    {
        if (status_)
            return true;
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_)
            return false;
        status_ = status;
        return true;
    }
    // How it ended, as a shell says it: the exit status, or 128 and the signal.
    [[nodiscard]] int exitCode() const
    {
        if (!status_)
            return -1;
        if (WIFSIGNALED(*status_))
            return 128 + WTERMSIG(*status_);
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The test's own connection to the private X server: it finds the app's window by its process
// and clicks into it, as a user's pointer does, or closes it, as a window manager does.
class TestDisplay {
public:
    explicit TestDisplay(const std::string& name)
        : display_(XOpenDisplay(name.c_str()))
    {
        // A window that goes while it is looked at (the app's, as it ends) is no failure here.
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }
    ~TestDisplay()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    [[nodiscard]] bool isOpen() const { return display_ != nullptr; }

    // The shown top-level window of process `pid`; 0 while it has none.
    [[nodiscard]] Window shownWindowOf(pid_t pid) const
    {
        Window root = DefaultRootWindow(display_);
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count))
            return 0;
        Window found = 0;
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display_, children[i], &attributes)
                || attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                    &format, &items, &after, &data)
                    == Success
                && data && items == 1 && format == 32
                && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
                found = children[i];
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        return found;
    }

    // What a window manager sends when the user closes `window` (its close button, alt+F4):
    // WM_DELETE_WINDOW of the WM_PROTOCOLS the window takes.
    void closeWindow(Window window) const
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0]
            = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XSync(display_, False);
    }

    // A left click at `at` (points: the window shows the tree at scale 1) of `window`.
    void click(Window window, ui::Point at) const
    {
        const int x = static_cast<int>(at.x);
        const int y = static_cast<int>(at.y);
        Window root = DefaultRootWindow(display_);
        Window child = 0;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates(display_, window, root, x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

private:
    ::Display* display_;
};
}  // namespace shelltest
