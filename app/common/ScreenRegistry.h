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

private:
    std::vector<std::unique_ptr<ScreenEntry>> entries_;
};
