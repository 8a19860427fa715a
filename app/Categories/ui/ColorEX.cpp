// Colour helpers. Hue-based lighter/darker work in HSB space like the platform's colours.
#include "app/Categories/ui/ColorEX.h"

#include "app/Categories/ui/ImageEX.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace colorex {

// Parses hex texts into colours, derives new colours from them and applies them to a navigation
// bar. The text parsers reduce to scanHex or their own digit reader, then spread the bytes over
// channels from 0 to 1. Lighter and darker variants go from RGB to hue, saturation and brightness,
// scale the brightness and come back, while mixing and contrast work on RGB directly. The
// functions keep no state between calls; the two navigation-bar functions are the ones that change
// an object passed to them.
std::uint32_t scanHex(const std::string& text)
{
    std::uint64_t v = 0;
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0)
        i += 2;
    for (; i < text.size(); ++i) {
        int d = std::isxdigit(static_cast<unsigned char>(text[i]))
            ? (std::isdigit(static_cast<unsigned char>(text[i]))
                    ? text[i] - '0'
                    : std::tolower(static_cast<unsigned char>(text[i])) - 'a' + 10)
            : -1;
        if (d < 0)
            break;
        v = v * 16 + d;
        // Checked after each digit, so the 64-bit value cannot overflow: it is at most 0xFFFFFFFF
        // before the next multiplication by 16.
        if (v > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;  // the scanner saturates on overflow
    }
    return static_cast<std::uint32_t>(v);
}

std::uint32_t hexValueOfString(const std::string& text)
{
    std::string t = text;
    if (t.rfind("#", 0) == 0)
        t = t.substr(1);
    else if (t.rfind("0x", 0) == 0)
        t = t.substr(2);
    // The length is taken after the prefix is gone, so "#abc" and "0xabc" both become "aabbcc".
    if (t.size() == 3)
        t = std::string { t[0], t[0], t[1], t[1], t[2], t[2] };
    return scanHex(t);
}

ui::Color colorWithHexValue(std::uint32_t value, std::uint32_t alpha)
{
    return { ((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0,
        alpha / 255.0 };
}

ui::Color colorWithString(const std::string& text)
{
    std::string lower = text;
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    bool hash = !text.empty() && text[0] == '#';
    // These starting values are the answer for an unsupported length: black at alpha 1 of 255.
    std::uint32_t color = 0, alpha = 1;
    if (text.size() == 6 || (text.size() == 7 && hash)) {
        color = hexValueOfString(lower);
        alpha = 255;
    } else if (text.size() == 8 || (text.size() == 9 && hash)) {
        std::uint32_t v = hexValueOfString(lower);
        // The top byte is alpha here: "#80ff0000" gives alpha 128 and colour 0xff0000.
        // colorWithHex reads its first byte as red instead.
        alpha = v >> 24;
        color = v & 0xFFFFFF;
    }
    return colorWithHexValue(color, alpha);
}

ui::Color colorWithHex(const std::string& text)
{
    std::string t;
    for (char c : text)
        if (c != '#')
            t.push_back(c);
    if (t.size() == 3)
        t = std::string { t[0], t[0], t[1], t[1], t[2], t[2] };
    // Six digits are padded to eight so that red sits in the top byte: "#f00" becomes "ff0000",
    // then "ff0000ff". The last byte only fills the position, as the returned alpha is fixed at 1.
    if (t.size() == 6)
        t += "ff";
    std::uint32_t v = scanHex(t);
    // The division is done in float and then widened, so 0x33 gives the float nearest 0.2, not the
    // double that colorWithHexValue produces. Exact comparison between the two can therefore
    // differ.
    return { static_cast<double>(static_cast<float>(v >> 24) / 255.0f),
        static_cast<double>(static_cast<float>((v >> 16) & 0xFF) / 255.0f),
        static_cast<double>(static_cast<float>((v >> 8) & 0xFF) / 255.0f), 1.0 };
}

std::optional<ui::Color> colorWithHexString(const std::string& text)
{
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 10;
        return -1;
    };
    // Reads two characters as one byte: "3a" is 16 * 3 + 10 = 58, then divided by 255 in float.
    auto pair = [&](int i) {
        return static_cast<double>(
            static_cast<float>(16 * digit(text[i]) + digit(text[i + 1])) / 255.0f);
    };
    return ui::Color { pair(1), pair(3), pair(5), 1.0 };
}

ColorComponents components(const ui::Color& c)
{
    // Exact equality of the doubles, so channels that differ by a rounding error count as a
    // colour, not a grey.
    bool grey = c.red == c.green && c.green == c.blue;
    return { c.red, c.green, c.blue, c.alpha, grey };
}

ui::Color colorWithAlpha(const ui::Color& c, double alpha)
{
    return c.withAlpha(alpha);
}

ui::Color mixedColorWithColor(const ui::Color& self, const ui::Color& other, double x)
{
    // Colours are weighted by their alpha, so a transparent side adds no tint. Mixing opaque red
    // with a fully transparent colour at 0.5 gives weights 1 and 0: pure red at alpha 0.5. The
    // ratio is not clamped.
    double a = self.alpha * x + other.alpha * (1 - x);
    if (a == 0)
        return ui::Color::clear();  // nothing to weigh: both sides are invisible
    double w1 = self.alpha * x / a, w2 = other.alpha * (1 - x) / a;
    return { w1 * self.red + w2 * other.red, w1 * self.green + w2 * other.green,
        w1 * self.blue + w2 * other.blue, a };
}

ui::Color highligtedColorForBackgroundColor(const ui::Color& c, const ui::Color& background)
{
    // A quarter of the colour and three quarters of the background, with the original alpha put
    // back: opaque black on white gives grey 0.75.
    return mixedColorWithColor(c, background, 0.25).withAlpha(c.alpha);
}

ui::Color highligtedColor(const ui::Color& c)
{
    return highligtedColorForBackgroundColor(c, ui::Color::white());
}

bool isClearColor(const ui::Color& c)
{
    return c == ui::Color::clear();
}

bool isLighterColor(const ui::Color& c)
{
    // A plain mean that ignores alpha and the eye's sensitivity: pure green scores 0.33 and counts
    // as dark, although luminance() gives it 0.7152.
    return (c.red + c.green + c.blue) / 3 >= 0.5;
}

namespace {

struct Hsb {
    double h, s, b;
};

// Hue comes back as a fraction of a full turn from 0 to 1, not in degrees. Greys get hue 0 and
// saturation 0, and black avoids the division by its zero maximum.
Hsb toHsb(const ui::Color& c)
{
    double mx = std::max({ c.red, c.green, c.blue }), mn = std::min({ c.red, c.green, c.blue });
    double d = mx - mn, h = 0;
    if (d > 0) {
        if (mx == c.red)
            h = std::fmod((c.green - c.blue) / d, 6.0);
        else if (mx == c.green)
            h = (c.blue - c.red) / d + 2;
        else
            h = (c.red - c.green) / d + 4;
        h /= 6;
        // Only the red branch can go negative: (1, 0, 0.5) gives -0.5 / 6, which wraps to about
        // 0.917.
        if (h < 0)
            h += 1;
    }
    return { h, mx == 0 ? 0 : d / mx, mx };
}

ui::Color fromHsb(Hsb v, double alpha)
{
    // c is the spread between the strongest and weakest channel, x the middle channel's share and
    // m the amount added to all three. For orange (1, 0.5, 0) at brightness 0.75 they are 0.75,
    // 0.375 and 0, giving (0.75, 0.375, 0).
    double h = v.h * 6, c = v.b * v.s, x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1)), m = v.b - c;
    double r = 0, g = 0, b = 0;
    // The remainder folds a hue of exactly 1 back onto sector 0.
    switch (static_cast<int>(h) % 6) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    return { r + m, g + m, b + m, alpha };
}

ui::Color scaleBrightness(const ui::Color& c, double factor)
{
    // White and black get fixed neighbours whatever the factor, since multiplying black's zero
    // brightness would leave it unchanged.
    if (c == ui::Color::white())
        return ui::Color::white(0.99);
    if (c == ui::Color::black())
        return ui::Color::white(0.01);
    if (components(c).monochrome)
        return ui::Color::white(std::clamp(c.red * factor, 0.0, 1.0), c.alpha);
    Hsb v = toHsb(c);
    // The clamp keeps bright colours in range: 0.8 * 1.3 = 1.04 becomes 1. Hue and saturation stay
    // as they were.
    v.b = std::clamp(v.b * factor, 0.0, 1.0);
    return fromHsb(v, c.alpha);
}

}  // namespace

ui::Color lighterColor(const ui::Color& c)
{
    return scaleBrightness(c, 1.3);
}
ui::Color darkerColor(const ui::Color& c)
{
    // Not the inverse of lighterColor: even without clamping, 1.3 * 0.75 leaves 0.975 of the
    // brightness.
    return scaleBrightness(c, 0.75);
}

namespace {

// Relative luminance of an opaque colour, its sRGB channels made linear first.
double luminance(const ui::Color& c)
{
    auto linear = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

}  // namespace

double contrastRatio(const ui::Color& a, const ui::Color& b)
{
    const double la = luminance(a), lb = luminance(b);
    // Putting the larger luminance on top makes the argument order irrelevant. The 0.05 keeps the
    // divisor above zero; white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ui::Color readableTextColor(const ui::Color& preferred, const ui::Color& background)
{
    constexpr double kReadable = 4.5;
    if (contrastRatio(preferred, background) >= kReadable)
        return preferred;
    const ui::Color light = ui::Color::white(), dark = ui::Color::hex(0x222222);
    // A tie goes to white. The winner is the better of the two and is not held to the 4.5 limit.
    return contrastRatio(light, background) >= contrastRatio(dark, background) ? light : dark;
}

void setNavigationBarBackGroundColor(
    ui::NavigationController& nav, const ui::Color& color, bool translucent)
{
    // The bar's fields are set first, so the update and redraw requests below find the new values.
    // Title and tint become white whatever the colour.
    auto bar = nav.navigationBar();
    bar->translucent = translucent;
    bar->titleColor = ui::Color::white();
    bar->tintColor = ui::Color::white();
    bar->backgroundImage = imageex::constuctImageWithColor(color, { 1, 44 });
    nav.updateNavigationBar();
    bar->setNeedsDisplay();
}

void setNavigationBarColorStyle(ui::NavigationController& nav, unsigned style)
{
    ui::Color slate = colorWithString("#3a465a");
    ui::Color coral { 248 / 255.0, 133 / 255.0, 104 / 255.0, 1 };
    // Odd styles are coral and styles 2 and 3 are translucent; a larger number leaves the bar as
    // it was.
    switch (style) {
    case 0:
        setNavigationBarBackGroundColor(nav, slate, false);
        break;
    case 1:
        setNavigationBarBackGroundColor(nav, coral, false);
        break;
    case 2:
        setNavigationBarBackGroundColor(nav, slate, true);
        break;
    case 3:
        setNavigationBarBackGroundColor(nav, coral, true);
        break;
    default:
        break;
    }
}

}  // namespace colorex
