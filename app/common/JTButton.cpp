#include "app/common/JTButton.h"

#include "app/common/JTSkinAccent.h"

namespace {

constexpr double kCornerRadius = 3;

}  // namespace

JTButton::JTButton(const ui::Rect& frame)
    : ui::Button(frame)
{
    setBorderWidth(1);
    setBorderColor(skinColor());
    setCornerRadius(kCornerRadius);
    setTitleColor(ui::Color::rgb(92, 154, 254));
}

JTButton::JTButton(const ui::Rect& frame, const ui::Color& color)
    : ui::Button(frame)
{
    setBorderWidth(0.6);
    setBorderColor(color);
    setCornerRadius(kCornerRadius);
    setTitleColor(color);
}

ui::Color JTButton::skinColor()
{
    return JTSkinAccent::color();
}

void JTButton::setEnabled(bool enabled)
{
    ui::Button::setEnabled(enabled);
    ui::Color skin = skinColor();
    // The disabled state shows the normal state's title colour.
    setBackgroundColor(enabled ? skin : ui::Color::white());
    setTitleColor(enabled ? ui::Color::white() : skin);
}

void JTButton::setBorderHidden(bool hidden)
{
    ui::Button::setEnabled(!hidden);
    setBorderWidth(0);
}
