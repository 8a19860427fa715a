// `orbalt --open NAME` run as its own process against a copy of a home that a real sign-in
// left behind: every file of that home, and of the default home, must be byte for byte what it
// was, and the run's throw-away home must be gone when the process has ended.
#include "tests/app/shell/ShellRoutingTestSupport.h"

#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace shelltest {
namespace {

namespace fs = std::filesystem;

// What a folder holds: each entry by its path inside it, with its kind, mode and bytes.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const fs::path& root)
{
    Snapshot out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st { };
        EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0) << entry.path();
        std::string value = std::to_string(st.st_mode) + ":";
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            value.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        out[fs::relative(entry.path(), root).string()] = std::move(value);
    }
    return out;
}

std::string readAll(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the orbalt executable with `args`, its environment this process's with `env` laid over
// it (an empty value unsets). Returns its exit status, 128 and the signal when one ended it, or
// -1 when it could not be started or waited for.
int runOrbalt(const std::vector<std::string>& args,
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
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    // Killed by a signal: 128 and its number, as a shell says it.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class OpenHomeTest : public ShellRoutingTest {
protected:
    // Signs 张伟 in from launch to the main tab bar, then lets go of the home, as a quit would.
    void signInToMain()
    {
        ASSERT_TRUE(signIn());
        router->login();
        ASSERT_TRUE(wait([&] {
            return router->route() == AppRouter::Route::Main
                && JTProfile::shareInstance()->getFunctionsPermission().has_value();
        }));
        ASSERT_TRUE(settleNetwork());
        // The app quits: its screens and the IM session go, what it keeps is on disk.
        router.reset();
        window->setRootViewController(nullptr);
        NRIMCommon::defaultManager()->goOffLine();
        clock->runFor(5);
        clock->runUntilIdle();
        ASSERT_TRUE(foundation::UserDefaults::standard()->synchronize());
    }

    static fs::path scratch(const std::string& name)
    {
        auto dir = fs::path(ORBALT_BINARY_DIR) / "test-artifacts" / "open-home" / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    }
};

TEST_F(OpenHomeTest, OpenNeverTouchesTheUsersHomeAndLeavesNoHomeBehind)
{
    signInToMain();
    // The signed-in home as the user's: given by --home, by ORBALT_HOME and as the default.
    fs::path root = scratch("run");
    fs::path given = root / "home", xdg = root / "xdg", tmp = root / "tmp";
    fs::create_directories(xdg);
    fs::copy(home_.path(), given, fs::copy_options::recursive);
    fs::copy(home_.path(), xdg / "orbalt", fs::copy_options::recursive);
    fs::create_directories(tmp);
    const Snapshot before = snapshot(given);
    ASSERT_TRUE(before.count("Library/Preferences/orbalt.defaults"));
    ASSERT_EQ(snapshot(xdg / "orbalt"), before);

    struct Case {
        const char* screen;
        bool withHomeOption;
        bool withHomeVariable;
    };
    for (const Case& c : { Case { "main-tabbar", true, false }, Case { "main-tabbar", false, true },
             Case { "main-tabbar", false, false }, Case { "conversations", true, true },
             Case { "group-chat", true, false }, Case { "chat", false, false },
             Case { "settings", false, true }, Case { "launch", true, false } }) {
        SCOPED_TRACE(std::string(c.screen) + (c.withHomeOption ? " --home" : "")
            + (c.withHomeVariable ? " ORBALT_HOME" : ""));
        std::vector<std::string> args = { "--open", c.screen, "--headless", "--screenshot",
            (root / "shots").string(), "--screen", "320x568" };
        if (c.withHomeOption)
            args.insert(args.end(), { "--home", given.string() });
        fs::path log = root / (std::string(c.screen) + ".log");
        int status = runOrbalt(args,
            { { "XDG_DATA_HOME", xdg.string() }, { "TMPDIR", tmp.string() },
                { "ORBALT_HOME", c.withHomeVariable ? given.string() : "" },
                { "ORBALT_SERVER_SET", "test" } },
            log);
        EXPECT_EQ(status, 0) << readAll(log);
        EXPECT_TRUE(fs::exists(root / "shots" / (std::string(c.screen) + "-320x568.png")));
        EXPECT_EQ(snapshot(given), before);
        EXPECT_EQ(snapshot(xdg / "orbalt"), before);
        // The run's own home went with it.
        EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
    }
}

}  // namespace
}  // namespace shelltest
