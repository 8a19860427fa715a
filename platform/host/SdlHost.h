// Shows a window's tree in an SDL2 window and feeds it input: the left mouse button is one
// finger (press, drag, release), typed text and Backspace/Return go to the first responder.
// Main thread only; run() returns when the window is closed.
#pragma once

#include "platform/ui/Window.h"

#include "platform/ui/Image.h"

#include <functional>
#include <memory>
#include <string>

namespace host {

class SdlHost {
public:
    // True when SDL can open a video display here (X11 or Wayland present and reachable).
    [[nodiscard]] static bool displayAvailable();

    explicit SdlHost(std::shared_ptr<ui::Window> window, std::string title = "Orbalt");
    ~SdlHost();
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Runs until the user closes the window (or the frame hook says stop); false when the
    // window could not be opened.
    bool run();

    // Called after each presented frame with its number (from 1); returning false ends run().
    void setFrameHook(std::function<bool(int frame)> hook) { frameHook_ = std::move(hook); }
    // The last frame drawn (scale 2), null before the first.
    [[nodiscard]] std::shared_ptr<ui::Image> lastFrame() const { return lastFrame_; }
    // A position in a window of `windowPixels` as a point of a screen of `screen` points.
    [[nodiscard]] static ui::Point pointForWindowPosition(
        int x, int y, ui::Size windowSize, ui::Size screen);

private:
    std::shared_ptr<ui::Window> window_;
    std::string title_;
    std::function<bool(int)> frameHook_;
    std::shared_ptr<ui::Image> lastFrame_;
};

}  // namespace host
