/*
 * Gives the view its white background as it is constructed.
 */
#include "app/common/FooterView.h"

FooterView::FooterView(const ui::Rect& frame)
    : ui::View(frame)
{
    setBackgroundColor(ui::Color::white());
}
