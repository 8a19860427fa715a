/*
 * Turns the main screen's size into layout multipliers, keeping no state between calls.
 */
#include "app/Categories/ui/LayoutScale.h"

#include "platform/ui/Screen.h"

namespace layout {

float layoutScaleFactor()
{
    double h = ui::Screen::bounds().height();
    if (h == 736)
        return 1.104f;
    if (h == 568)
        return 0.85333335f;
    return 1.0f;
}

float layoutScaleFactorInverse()
{
    double h = ui::Screen::bounds().height();
    // 1 / 1.104 rounded to float; change it together with layoutScaleFactor.
    if (h == 736)
        return 0.9057971f;
    if (h == 568)
        return 1.171875f;
    return 1.0f;
}

double layoutWidthFactor()
{
    // A width of 400 gives 1.25.
    return ui::Screen::bounds().width() / 320.0;
}

}  // namespace layout
