// Shared look of the credits pages: sizes of a 320-point-wide design scaled to the screen,
// skin colours and icons, and the labels they are built from. Main thread only.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>

namespace creditslook {

// n design units in points: n × screen width ÷ 320.
[[nodiscard]] double units(double n);
[[nodiscard]] ui::Rect unitRect(double x, double y, double width, double height);
// A system font of n design units, its fraction dropped.
[[nodiscard]] ui::Font unitFont(double n, bool bold = false);
// The screen height below the navigation bar: 64 points less (62 on a 736-point screen).
[[nodiscard]] double usableHeight();

[[nodiscard]] ui::Color skinColor(const std::string& key);
[[nodiscard]] std::shared_ptr<ui::Image> skinIcon(const std::string& name);

[[nodiscard]] std::shared_ptr<ui::Label> makeLabel(
    const ui::Rect& frame, const ui::Font& font, const ui::Color& color, const std::string& text);

// The figures head of the sign-in and exchange pages: three columns split by two dividers.
struct FigureLabels {
    std::shared_ptr<ui::Label> canExchange, restExchange, hasExchangeFee, totleAchieve,
        totleCredits;
};
// Adds the head's labels, caption and dividers to `head`, in design font `fontUnits`.
[[nodiscard]] FigureLabels addFigureLabels(ui::View& head, double fontUnits);

}  // namespace creditslook
