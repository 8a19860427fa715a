// The search symbol of a table's section index: a title equal to kTableViewIndexSearch is drawn
// as a magnifier rather than as text.
#pragma once

namespace ui {

inline constexpr const char* kTableViewIndexSearch = "{search}";

}  // namespace ui
