// Resolves the app home once per call from the override, the environment or the user's data
// folder, so tests can switch homes between cases without restarting the process.
#include "platform/foundation/AppHome.h"

#include "platform/foundation/FileManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

namespace foundation {
namespace {

std::mutex& homeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Without a value, home() goes on to the environment. Read and written under homeMutex().
std::optional<std::filesystem::path>& homeOverride()
{
    static std::optional<std::filesystem::path> path;
    return path;
}

// Resolves against the current directory and folds "." and ".." by text alone, so /a/b/../c
// becomes /a/c without following links. On an error the path comes back unchanged.
std::filesystem::path absolutePath(const std::filesystem::path& path)
{
    std::error_code ec;
    auto result = std::filesystem::absolute(path, ec);
    return ec ? path : result.lexically_normal();
}

// A variable set to nothing counts as unset, so home() tries the next one.
const char* nonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

bool AppHome::consumeArguments(int& argc, char** argv)
{
    static constexpr std::string_view kFlag = "--home";
    int out = 1;
    bool good = true;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == kFlag) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "--home needs a folder\n");
                good = false;
                continue;
            }
            // Stepping i here takes the value out of argv together with the flag. When the flag is
            // given twice, the last one wins.
            setHome(argv[++i]);
            continue;
        }
        if (arg.size() > kFlag.size() && arg.substr(0, kFlag.size() + 1) == "--home=") {
            std::string_view value = arg.substr(kFlag.size() + 1);
            if (value.empty()) {
                std::fprintf(stderr, "--home needs a folder\n");
                good = false;
            } else {
                setHome(std::filesystem::path(value));
            }
            continue;
        }
        argv[out++] = argv[i];
    }
    // Clears the slots the shift left over: app --home /x -v ends as app -v, with argc 2 and slots
    // 2 and 3 null.
    for (int i = out; i < argc; ++i)
        argv[i] = nullptr;
    argc = out;
    return good;
}

void AppHome::setHome(Path home)
{
    std::lock_guard lock(homeMutex());
    if (home.empty())
        homeOverride().reset();
    else
        homeOverride() = absolutePath(home);
}

AppHome::Path AppHome::setHomeValue()
{
    std::lock_guard lock(homeMutex());
    return homeOverride().value_or(Path());
}

AppHome::Path AppHome::home()
{
    {
        std::lock_guard lock(homeMutex());
        if (homeOverride())
            return *homeOverride();
    }
    // Resolved on every call, so a relative value follows the current directory, whereas setHome()
    // fixes its path when it is set.
    if (const char* env = nonEmptyEnv("ORBALT_HOME"))
        return absolutePath(env);
    if (const char* xdg = nonEmptyEnv("XDG_DATA_HOME"))
        return absolutePath(Path(xdg) / "orbalt");
    if (const char* userHome = nonEmptyEnv("HOME"))
        return absolutePath(Path(userHome) / ".local/share/orbalt");
    // With no variable to go by, the user id in the name keeps the folders of different users
    // apart.
    return Path("/tmp") / ("orbalt-" + std::to_string(::getuid()));
}

AppHome::Path AppHome::documents()
{
    return home() / "Documents";
}
AppHome::Path AppHome::library()
{
    return home() / "Library";
}
AppHome::Path AppHome::caches()
{
    return home() / "Library" / "Caches";
}
AppHome::Path AppHome::preferences()
{
    return home() / "Library" / "Preferences";
}
AppHome::Path AppHome::tmp()
{
    return home() / "tmp";
}

Status AppHome::ensureFolders()
{
    const FileManager& files = FileManager::defaultManager();
    Path root = home();
    if (Status made = files.createDirectory(root, true, 0700); !made)
        return made;
    // The home holds the keychain and the databases: a home that an older set-up made
    // readable by others is closed again.
    struct stat st { };
    // A home owned by another user is left as it is. Otherwise any group or other bit triggers the
    // change: 0755 & 077 is 055, so the mode becomes 0700. If stat fails the step is skipped.
    if (::stat(root.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0
        && ::chmod(root.c_str(), st.st_mode & 0700) != 0) {
        return Error::posix(errno, "chmod " + root.string());
    }
    // library() comes before the two folders inside it. The first failure ends the loop and leaves
    // the folders already made.
    for (const Path& folder : { documents(), library(), caches(), preferences(), tmp() }) {
        if (Status made = files.createDirectory(folder, true, 0755); !made)
            return made;
    }
    return {};
}

}  // namespace foundation
