// What `orbalt` does with its options: headless screenshots of the demo at the three screen
// sizes, or the demo in an SDL window. Returns the process exit code.
#pragma once

#include "app/shell/ShellOptions.h"

#include <filesystem>
#include <vector>

// Writes demo-<W>x<H>.png for each size into `dir`; returns the files written.
[[nodiscard]] std::vector<std::filesystem::path> writeDemoScreenshots(
    const std::filesystem::path& dir, const std::vector<ui::Size>& sizes);

int shellMain(int argc, char** argv);
