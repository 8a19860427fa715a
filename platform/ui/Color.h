// RGBA colours with components in 0…1 (not premultiplied).
#pragma once

#include <cstdint>

namespace ui {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    friend bool operator==(const Color&, const Color&) = default;

    // 0–255 components, the way the screens write them.
    [[nodiscard]] static Color rgb(int r, int g, int b, double alpha = 1.0)
    {
        return { r / 255.0, g / 255.0, b / 255.0, alpha };
    }
    // 0xRRGGBB.
    [[nodiscard]] static Color hex(std::uint32_t rgb, double alpha = 1.0)
    {
        return Color::rgb((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, alpha);
    }
    [[nodiscard]] static Color white(double w = 1.0, double alpha = 1.0)
    {
        return { w, w, w, alpha };
    }
    [[nodiscard]] static Color black() { return { 0, 0, 0, 1 }; }
    [[nodiscard]] static Color clear() { return { 0, 0, 0, 0 }; }
    [[nodiscard]] static Color red_() { return { 1, 0, 0, 1 }; }
    [[nodiscard]] static Color gray() { return { 0.5, 0.5, 0.5, 1 }; }
    [[nodiscard]] static Color lightGray() { return { 2.0 / 3, 2.0 / 3, 2.0 / 3, 1 }; }
    [[nodiscard]] static Color darkGray() { return { 1.0 / 3, 1.0 / 3, 1.0 / 3, 1 }; }
    // The accent blue of the app's own drawn controls.
    [[nodiscard]] static Color tint() { return rgb(92, 154, 254); }

    [[nodiscard]] Color withAlpha(double a) const { return { red, green, blue, a }; }
    [[nodiscard]] bool isClear() const { return alpha <= 0; }
    // Linear blend: t = 0 gives `this`, 1 gives `to`.
    [[nodiscard]] Color mix(const Color& to, double t) const
    {
        return { red + (to.red - red) * t, green + (to.green - green) * t,
            blue + (to.blue - blue) * t, alpha + (to.alpha - alpha) * t };
    }
};

}  // namespace ui
