// Runs screens without a display: sets the screen size, owns the key window and writes what
// it shows as PNG files (scale 2).
#pragma once

#include "platform/ui/Window.h"

#include <filesystem>
#include <memory>
#include <string>

namespace host {

class HeadlessHost {
public:
    // Sets ui::Screen to `screen` and makes a key window of that size.
    explicit HeadlessHost(ui::Size screen = { 375, 667 });

    [[nodiscard]] ui::Window& window() { return *window_; }
    [[nodiscard]] std::shared_ptr<ui::Window> windowPtr() const { return window_; }
    // Runs queued main-thread work (completions) without waiting.
    void drain();
    // Lays out and writes the window into `path`; false when the file cannot be written.
    bool screenshot(const std::filesystem::path& path, double scale = 2.0);

private:
    std::shared_ptr<ui::Window> window_;
};

}  // namespace host
