// Small rules the corp screens share: cutting names at a code-point boundary, the inviter's
// number, comparing user ids that arrive as JSON numbers or texts, numbers made safe to dial,
// and the one-button error alert. Main thread only where a view is touched.
#pragma once

#include "platform/foundation/Value.h"

#include <memory>

#include <cstddef>
#include <functional>
#include <string>

namespace ui {
class Image;
struct Rect;
}  // namespace ui

namespace corprules {

// Corp names: 50 UTF-16 units; member names: 20.
inline constexpr std::size_t kCorpNameUnits = 50;
inline constexpr std::size_t kMemberNameUnits = 20;

inline constexpr const char* kBadInviterText = "手机号码无效，请重新输入";

// `text` cut to at most `units` UTF-16 units, never inside a character.
[[nodiscard]] std::string cutToUnits(const std::string& text, std::size_t units);

// An inviter's number is empty (none) or 1 to 11 ASCII digits.
[[nodiscard]] bool isValidInviterPhone(const std::string& text);

// True when `id` names `userID`: a JSON number compares by its decimal text, a text as it is
// (so "01001" is not 1001).
[[nodiscard]] bool sameUserID(const foundation::Value& id, const std::string& userID);
// The text sameUserID compares: a number's decimal text, a text as it is; "" for other values.
[[nodiscard]] std::string userIDText(const foundation::Value& id);

// `raw` reduced to the characters a dialler takes: digits, "+", "*", "#", "," and ";".
[[nodiscard]] std::string dialableNumber(const std::string& raw);

// The alert of a failed server call: `title`, an optional message, the one button "确定";
// `pressed` (may be empty) runs when it is pressed.
void showErrorAlert(const std::string& title, const std::string& message = {},
    std::function<void()> pressed = nullptr);

// A label frame for the nominal box `box` that holds a line of `fontSize`: the same centre,
// at least 1.5 font sizes high, since CJK glyphs overhang a box as high as the font.
[[nodiscard]] ui::Rect textBox(const ui::Rect& box, double fontSize);

// The picture `name` in the current skin (the plain one when the skin has none).
[[nodiscard]] std::shared_ptr<ui::Image> skinIcon(const std::string& name);

}  // namespace corprules
