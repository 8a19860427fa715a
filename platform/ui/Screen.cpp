/*
 * Holds the screen's size and scale in process-wide atomics, which the setters replace and the
 * getters read afresh; parsing size text leaves them untouched.
 */
#include "platform/ui/Screen.h"

#include <atomic>
#include <charconv>

namespace ui {
namespace {
std::atomic<double> width { 375 };
std::atomic<double> height { 667 };
std::atomic<double> screenScale { 2 };
}  // namespace

Rect Screen::bounds()
{
    return { 0, 0, width.load(), height.load() };
}
double Screen::scale()
{
    return screenScale.load();
}

void Screen::setSize(Size size)
{
    width = size.width;
    height = size.height;
}

void Screen::setScale(double s)
{
    // NaN also fails this test and becomes 1.
    screenScale = s > 0 ? s : 1.0;
}

std::optional<Size> Screen::parseSize(std::string_view text)
{
    auto x = text.find_first_of("xX×");
    if (x == std::string_view::npos)
        return std::nullopt;
    // × is two bytes in UTF-8, so in "375×667" the height starts at index 5, not 4.
    auto rest = text.substr(x + (text.compare(x, 2, "×") == 0 ? 2 : 1));
    double w = 0, h = 0;
    auto a = std::from_chars(text.data(), text.data() + x, w);
    auto b = std::from_chars(rest.data(), rest.data() + rest.size(), h);
    // Each number must fill its whole side: "375x667pt" fails on the leftover "pt".
    if (a.ec != std::errc() || a.ptr != text.data() + x || b.ec != std::errc()
        || b.ptr != rest.data() + rest.size() || w <= 0 || h <= 0 || w > 10000 || h > 10000)
        return std::nullopt;
    return Size { w, h };
}

}  // namespace ui
