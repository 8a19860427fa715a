/*
 * Scales a design 320 points wide to the real screen and builds from it the pieces the credits
 * pages share. Positions and sizes go through units, so they grow by one factor; the exceptions
 * are font sizes, which lose their fraction, and the one-point dividers. Screen size and skin are
 * read at each call, so views already built do not follow a later change. The colour and icon
 * helpers also work without a profile, and addFigureLabels combines these helpers into the head of
 * figures.
 */
#include "app/UI/services/internal/CreditsLook.h"

#include "app/account/JTProfile.h"

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace creditslook {

// On a screen 375 points wide, 10 units are 10 × 375 / 320 = 11.71875 points; on one 320 wide,
// units and points are the same.
double units(double n)
{
    return n * ui::Screen::size().width / 320.0;
}

ui::Rect unitRect(double x, double y, double width, double height)
{
    return ui::Rect { units(x), units(y), units(width), units(height) };
}

ui::Font unitFont(double n, bool bold)
{
    // Rounds down after scaling, not before: 15 units on a 375-point screen are 17.58 and give a
    // 17-point font.
    const double size = std::floor(units(n));
    return bold ? ui::Font::boldSystem(size) : ui::Font::system(size);
}

double usableHeight()
{
    const double height = ui::Screen::size().height;
    // A 667-point screen leaves 603 points and the 736-point one 674.
    return height - (height == 736 ? 62 : 64);
}

ui::Color skinColor(const std::string& key)
{
    auto profile = JTProfile::shareInstance();
    if (!profile)
        return ui::Color::rgb(58, 150, 236);
    auto c = profile->getSkinColorWithType(key);
    return ui::Color { c.red, c.green, c.blue, c.alpha };
}

std::shared_ptr<ui::Image> skinIcon(const std::string& name)
{
    auto profile = JTProfile::shareInstance();
    // The profile picks the icon's name and uses the callback to ask whether a candidate picture
    // exists. Without a profile the plain name is used.
    std::string chosen = profile
        ? profile->getSkinIconWithType(name,
            [](std::string_view n) { return ui::Image::namedIfExists(std::string(n)) != nullptr; })
        : name;
    return ui::Image::named(chosen);
}

std::shared_ptr<ui::Label> makeLabel(
    const ui::Rect& frame, const ui::Font& font, const ui::Color& color, const std::string& text)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setText(text);
    return label;
}

// Columns are placed by the screen's width, not the head's, so the head is expected to span the
// screen. Returns the five labels whose text the pages update; the caption and dividers belong to
// the head alone.
FigureLabels addFigureLabels(ui::View& head, double fontUnits)
{
    const ui::Font font = unitFont(fontUnits);
    const ui::Color green = ui::Color::rgb(70, 171, 20);
    const ui::Color pink = ui::Color::rgb(246, 168, 155);
    const ui::Color blue = ui::Color::rgb(0, 168, 200);
    const double width = ui::Screen::size().width;
    // Rows of 15 units from y 10 and 30; a label grows about its row's centre when the font
    // needs more height, so no stroke is cut and the rows stay where they were drawn.
    const double line = std::max(units(15), std::ceil(font.lineHeight()));
    // Half the extra height goes above the row. On a 320-point screen with a line of 19 points,
    // top is 10 + (15 - 19) / 2 = 8, so the label runs from 8 to 27 and its centre stays at 17.5.
    const double top = units(10) + (units(15) - line) / 2;
    const double step = units(20);
    FigureLabels labels;

    labels.canExchange
        = makeLabel({ units(10), top, units(100), line }, font, green, "可兑换话费:0");
    labels.restExchange
        = makeLabel({ units(10), top + step, units(100), line }, font, green, "剩余积分:0");
    head.addSubview(labels.canExchange);
    head.addSubview(labels.restExchange);

    // The dividers stand one point left of each third, at about 105.7 and 212.3 on a 320-point
    // screen. Their width stays one point at any scale.
    for (double x : { width / 3 - 1, width * 2 / 3 - 1 }) {
        auto divider = std::make_shared<ui::View>(ui::Rect { x, units(5), 1, units(45) });
        divider->setBackgroundColor(skinColor("linecor1"));
        head.addSubview(divider);
    }

    const ui::Rect middle { width / 2 - units(50), top, units(100), line };
    auto caption = makeLabel(middle, font, pink, "已兑换话费");
    caption->setTextAlignment(ui::TextAlignment::Center);
    head.addSubview(caption);
    labels.hasExchangeFee = makeLabel(middle.offsetBy(0, step), font, pink, "0");
    labels.hasExchangeFee->setTextAlignment(ui::TextAlignment::Center);
    head.addSubview(labels.hasExchangeFee);

    const double right = width * 2 / 3 + units(10);
    labels.totleAchieve = makeLabel({ right, top, units(100), line }, font, blue, "总获得话费:0");
    labels.totleCredits
        = makeLabel({ right, top + step, units(100), line }, font, blue, "总积分:0");
    head.addSubview(labels.totleAchieve);
    head.addSubview(labels.totleCredits);
    return labels;
}

}  // namespace creditslook
