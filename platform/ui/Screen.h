// The main screen: its size in points is a setting (375×667 by default; 414×736 and 320×568
// are the other supported phones) and it draws at scale 2.
#pragma once

#include "platform/ui/Geometry.h"

#include <optional>
#include <string_view>

namespace ui {

class Screen {
public:
    [[nodiscard]] static Rect bounds();
    [[nodiscard]] static Size size() { return bounds().size; }
    [[nodiscard]] static double scale();
    static void setSize(Size size);
    static void setScale(double scale);
    // "375x667" → {375, 667}; nullopt for anything else than two positive numbers.
    [[nodiscard]] static std::optional<Size> parseSize(std::string_view text);
};

}  // namespace ui
