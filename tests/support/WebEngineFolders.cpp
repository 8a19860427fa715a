// Cache and data folders of the web engine for this test process alone. The engine keeps its
// HTTP cache, page storage and HSTS list in $XDG_CACHE_HOME and $XDG_DATA_HOME under the
// program's name; in the user's own folders two runs of one binary at once (two worktrees, a
// stress run beside a test run) would share them, and one run's cached answer or stored page
// data could reach the other. Linked into each binary that runs the engine: a fresh pair is set
// before main, so before anything asks GLib for them, and removed at exit. GStreamer's plugin
// registry stays the user's: it describes the machine's plugins, not a test's pages, and each
// page process would otherwise build it again (seconds of processor time).
#include "tests/support/WebEngineFolders.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/utsname.h>
#include <system_error>

namespace testsupport {
namespace {

std::filesystem::path userCacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache)
        return cache;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".cache";
}

class EngineFolders {
public:
    EngineFolders()
    {
        if (!std::getenv("GST_REGISTRY_1_0") && !std::getenv("GST_REGISTRY")) {
            utsname machine {};
            if (::uname(&machine) == 0) {
                const auto registry = userCacheFolder() / "gstreamer-1.0"
                    / ("registry." + std::string(machine.machine) + ".bin");
                ::setenv("GST_REGISTRY_1_0", registry.c_str(), 1);
            }
        }
        std::error_code ec;
        std::string pattern
            = (std::filesystem::temp_directory_path(ec) / "orbalt-web-XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data()))
            return;
        root_ = pattern;
        std::filesystem::create_directory(root_ / "cache", ec);
        std::filesystem::create_directory(root_ / "data", ec);
        ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    ~EngineFolders()
    {
        std::error_code ec;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ec);
    }
    EngineFolders(const EngineFolders&) = delete;
    EngineFolders& operator=(const EngineFolders&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

const EngineFolders& engineFolders()
{
    static const EngineFolders made;
    return made;
}

// Made before main: the engine and GLib read the variables once, on first use.
const auto& gEngineFoldersMade = engineFolders();

}  // namespace

std::filesystem::path webEngineFolders()
{
    return engineFolders().root();
}

}  // namespace testsupport
