// Colour parsing and arithmetic: hex values and texts, mixing, lighter and darker variants,
// contrast and readable text colours, and the navigation-bar colour styles.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class NavigationController;
}

namespace colorex {

// A colour's components (0…1). `monochrome` tells a grey colour from an RGB one.
struct ColorComponents {
    double red = 0, green = 0, blue = 0, alpha = 0;
    bool monochrome = false;
};

// Hex digits read like the platform scanner: up to the first non-hex character; 0 for none.
[[nodiscard]] std::uint32_t scanHex(const std::string& text);
// After one leading "#" or "0x" is dropped; three characters are doubled (abc → aabbcc).
[[nodiscard]] std::uint32_t hexValueOfString(const std::string& text);
// Bits 16–23 red, 8–15 green, 0–7 blue; alpha 0–255.
[[nodiscard]] ui::Color colorWithHexValue(std::uint32_t value, std::uint32_t alpha = 255);
// "rrggbb", "#rrggbb", "aarrggbb" or "#aarrggbb"; anything else is black at alpha 1/255.
[[nodiscard]] ui::Color colorWithString(const std::string& text);
// Every "#" removed, three characters doubled, "ff" added to six; alpha always 1.
[[nodiscard]] ui::Color colorWithHex(const std::string& text);
// Only "#" + six characters (digits and lower-case letters); nullopt otherwise.
[[nodiscard]] std::optional<ui::Color> colorWithHexString(const std::string& text);

[[nodiscard]] ColorComponents components(const ui::Color& c);
[[nodiscard]] ui::Color colorWithAlpha(const ui::Color& c, double alpha);
// Alpha-weighted mix; ratio 1 gives `self`. Two fully transparent colours give clear.
[[nodiscard]] ui::Color mixedColorWithColor(
    const ui::Color& self, const ui::Color& other, double ratio);
[[nodiscard]] ui::Color highligtedColorForBackgroundColor(
    const ui::Color& c, const ui::Color& background);
[[nodiscard]] ui::Color highligtedColor(const ui::Color& c);
[[nodiscard]] bool isClearColor(const ui::Color& c);
[[nodiscard]] bool isLighterColor(const ui::Color& c);
[[nodiscard]] ui::Color lighterColor(const ui::Color& c);
[[nodiscard]] ui::Color darkerColor(const ui::Color& c);

// The contrast of two opaque colours as the accessibility guidelines count it: 1 (none) to 21.
[[nodiscard]] double contrastRatio(const ui::Color& a, const ui::Color& b);
// `preferred` when text in it reads on `background` (4.5 to 1 at least), else whichever of
// white and near-black reads better there.
[[nodiscard]] ui::Color readableTextColor(const ui::Color& preferred, const ui::Color& background);

// Navigation bar styles 0–3 (dark slate or coral, opaque or translucent); others do nothing.
void setNavigationBarColorStyle(ui::NavigationController& nav, unsigned style);
void setNavigationBarBackGroundColor(
    ui::NavigationController& nav, const ui::Color& color, bool translucent);

}  // namespace colorex
