// What the one-to-one and group settings screens share: their grey table with a 5-point band
// above each section, the pin and silence switch rows, the confirmation sheet before clearing
// the history, and the way to a member's detail. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

class JTContacter;

namespace ui {
class TableView;
class TableViewCell;
class TableViewDataSource;
class TableViewDelegate;
class View;
class ViewController;
}  // namespace ui

namespace chatsetting {

inline constexpr const char* kCellIdentifier = "SettingTableViewCell";
inline constexpr double kRowHeight = 50;

// The screen's table: full width, down to the navigation bar's height above the bottom, grey,
// without separators; `source` feeds it and `delegate` hears it (both held weakly).
[[nodiscard]] std::shared_ptr<ui::TableView> makeTable(
    const std::shared_ptr<ui::TableViewDataSource>& source,
    const std::shared_ptr<ui::TableViewDelegate>& delegate);
// The grey band above a section.
[[nodiscard]] std::shared_ptr<ui::View> sectionBand();

// Makes `cell` the pin (row 0) or silence (row 1) row: its title and a switch showing `on`
// that tells `changed` the row and the new state. `withLine` draws a line along its bottom.
void makeSwitchRow(ui::TableViewCell& cell, long row, bool on, bool withLine,
    std::function<void(int tag, bool on)> changed);

// Asks with a sheet in `view` whose one destructive button, titled `title`, runs `confirmed`;
// cancelling does nothing.
void confirmDestructive(const std::shared_ptr<ui::View>& view, const std::string& title,
    std::function<void()> confirmed);

// Pushes `contact`'s detail on `screen`'s navigation stack; a member the contacts store does
// not know (null) gets an alert that he is no longer in the team.
void showContact(ui::ViewController& screen, const std::shared_ptr<JTContacter>& contact);

}  // namespace chatsetting
