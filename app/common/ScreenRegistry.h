// Names every screen that can be opened on its own (`orbalt --open NAME`), for trying a screen
// by hand and for screenshots. Each UI folder adds its screens in one register function that the
// shell calls at start-up (static registration would be dropped by the linker from static
// libraries). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Window;
}

struct ScreenEntry {
    std::string name;  // what follows --open: lower case, words joined by '-'
    std::string summary;  // one line for `--open list`
    // Puts the screen on `window` as its root (inside a navigation controller where the screen
    // lives in one), filled with stand-in or fixture data.
    std::function<void(ui::Window& window)> open;
    // Optional: brings the open screen to the state worth a picture (typed text, keyboard up,
    // a toast), before the screenshot or once the window shows.
    std::function<void(ui::Window& window)> stage;
};

class ScreenRegistry {
public:
    [[nodiscard]] static ScreenRegistry& shared();

    // False (and nothing added) when the name is empty, malformed, taken or `open` is empty.
    bool add(ScreenEntry entry);
    // nullptr when no screen has that name.
    [[nodiscard]] const ScreenEntry* find(std::string_view name) const;
    // Every entry, sorted by name.
    [[nodiscard]] std::vector<const ScreenEntry*> entries() const;
    // Forgets every entry (tests).
    void clear() { entries_.clear(); }

    // Runs the main run loop until `done()` is true or `realSeconds` pass, as a screen's open or
    // stage waits for its data or its page; returns done(). Returns at once, false, once the
    // user asked to quit (setQuitAsked()): a quit does not wait for a screen to reach the state
    // of its picture. Main thread.
    static bool waitUntil(const std::function<bool()>& done, double realSeconds);
    // Whether the user asked to quit the run (a quit signal, the window closed), as the shell's
    // window host knows it; nullptr (the default) for never. Main thread.
    static void setQuitAsked(std::function<bool()> asked);

private:
    std::vector<std::unique_ptr<ScreenEntry>> entries_;
};
