// Shows a window's tree in an SDL2 window and feeds it input: the left mouse button is one
// finger (press, drag, release), typed text and Backspace/Return go to the first responder.
// Main thread only; run() returns when the window is closed.
#pragma once

#include "platform/ui/Window.h"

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

    // Runs until the user closes the window; false when the window could not be opened.
    bool run();

private:
    std::shared_ptr<ui::Window> window_;
    std::string title_;
};

}  // namespace host
