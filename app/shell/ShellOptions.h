// Command-line options of the `orbalt` executable.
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

    // nullopt with `error` set for an unknown option, a missing value or a bad screen size.
    [[nodiscard]] static std::optional<ShellOptions> parse(
        const std::vector<std::string>& args, std::string* error);
};
