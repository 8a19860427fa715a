// Command-line options of the `orbalt` executable, and the text `--help` prints.
#pragma once

#include "platform/ui/Geometry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ShellOptions {
    std::filesystem::path home;  // --home DIR (empty: the default home)
    std::optional<ui::Size> screen;  // --screen WxH
    bool headless = false;  // --headless
    std::filesystem::path screenshotDir;  // --screenshot DIR
    std::string open;  // --open NAME ("list" names the screens; empty: the launch)
    std::string serverSet;  // --server-set test|production (empty: ORBALT_SERVER_SET or the saved)
    bool help = false;  // --help or -h

    // nullopt with `error` set for an unknown option, a missing value, a bad screen size or an
    // unknown server set.
    [[nodiscard]] static std::optional<ShellOptions> parse(
        const std::vector<std::string>& args, std::string* error);

    // What `orbalt --help` prints: the options and the environment the app reads.
    [[nodiscard]] static std::string usage();
};
