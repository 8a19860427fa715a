#include "app/UI/corp/internal/RelateCorpRow.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"

namespace corprules {

std::shared_ptr<ui::Label> makeRelateCorpNameLabel()
{
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::system(15));
    label->setTextColor(ui::Color::rgb(47, 50, 56));
    return label;
}

std::shared_ptr<ui::Label> makeRelateCorpDetailLabel()
{
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::system(12));
    label->setTextColor(ui::Color::rgb(162, 164, 168));
    return label;
}

std::shared_ptr<ui::View> makeRelateCorpRowLine()
{
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    return line;
}

void layoutRelateCorpRow(
    const ui::Rect& content, double x, ui::Label& name, ui::Label& detail, ui::View& line)
{
    // Taller than the 15 points of the layout around the same centres: a line of Chinese
    // needs more than its point size.
    const double width = content.width() - x - 15;
    name.setFrame({ x, 12, width, 21 });
    detail.setFrame({ x, 37, width, 19 });
    line.setFrame({ 0, content.height() - 1, content.width(), 1 });
}

}  // namespace corprules
