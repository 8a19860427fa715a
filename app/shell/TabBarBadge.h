// Badge marks on a tab bar's items, kept as plain subviews of the bar told apart by their tag
// (item index + 888): a numeric badge on item 0, a red dot on any other. Positions are in
// tab-bar points. Nothing else is remembered. Main thread only.
#pragma once

namespace ui {
class TabBar;
}

inline constexpr long kTabBadgeTagBase = 888;

// Replaces item `index`'s badge. Item 0 shows `number` ("99+" from 100 on, on a wider picture);
// any other item a 10-point dot whose x follows the bar's item count. `index` must be an item.
void setBadgeOnItemIndex(ui::TabBar& tabBar, int index, int number);
// Removes every direct subview of the bar tagged index + 888.
void removeBadgeOnItemIndex(ui::TabBar& tabBar, int index);
