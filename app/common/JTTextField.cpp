/*
 * Sets up a borderless text field and paints its bottom hairline over what the base class has
 * drawn.
 */
#include "app/common/JTTextField.h"

#include "platform/ui/GraphicsContext.h"

namespace {

constexpr double kHairline = 0.6;

}  // namespace

JTTextField::JTTextField(const ui::Rect& frame)
    : ui::TextField(frame)
{
    returnKeyType = ui::ReturnKeyType::Done;
    borderStyle = ui::TextBorderStyle::None;
    clearButtonMode = ui::TextFieldViewMode::WhileEditing;
    font = ui::Font::system(17);
}

ui::Rect JTTextField::hairlineRect() const
{
    // In a field 44 high the line starts at 43.4 and ends on the bottom edge.
    return { 0, bounds().height() - kHairline, bounds().width(), kHairline };
}

void JTTextField::drawRect(ui::GraphicsContext& g, const ui::Rect& rect)
{
    ui::TextField::drawRect(g, rect);
    g.fillRect(hairlineRect(), ui::Color::rgb(220, 220, 220));
}
