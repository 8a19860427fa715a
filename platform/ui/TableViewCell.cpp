#include "platform/ui/TableViewCell.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace ui {

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View({ 0, 0, 320, 44 })
    , style_(style)
    , reuseIdentifier_(std::move(reuseIdentifier))
{
    setBackgroundColor(Color::white());
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setUserInteractionEnabled(false);
    addSubview(contentView_);
    imageView_ = std::make_shared<ImageView>();
    textLabel_ = std::make_shared<Label>();
    textLabel_->setFont(Font::system(style == TableViewCellStyle::Subtitle ? 18 : 17));
    detailTextLabel_ = std::make_shared<Label>();
    detailTextLabel_->setFont(Font::system(style == TableViewCellStyle::Subtitle ? 12 : 17));
    detailTextLabel_->setTextColor(
        style == TableViewCellStyle::Value1 ? Color::rgb(142, 142, 147) : Color::black());
    if (style == TableViewCellStyle::Value1)
        detailTextLabel_->setTextAlignment(TextAlignment::Right);
    contentView_->addSubview(imageView_);
    contentView_->addSubview(textLabel_);
    contentView_->addSubview(detailTextLabel_);
}

void TableViewCell::setSelected(bool s, bool)
{
    selected_ = s;
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool h, bool)
{
    highlighted_ = h;
    setNeedsDisplay();
}

void TableViewCell::prepareForReuse()
{
    selected_ = highlighted_ = false;
}

void TableViewCell::layoutSubviews()
{
    double accessoryWidth = accessoryView               ? accessoryView->frame().width() + 15
        : accessoryType != TableViewCellAccessory::None ? 33
                                                        : 0;
    Rect content { 0, 0, bounds().width() - accessoryWidth, bounds().height() };
    contentView_->setFrame(content);
    if (accessoryView) {
        if (accessoryView->superviewPtr() != this)
            addSubview(accessoryView);
        Rect f = accessoryView->frame();
        accessoryView->setFrame({ bounds().width() - 15 - f.width(),
            (bounds().height() - f.height()) / 2, f.width(), f.height() });
    }
    double x = 15;
    if (auto img = imageView_->image()) {
        Size s = img->size();
        imageView_->setFrame({ 15, (content.height() - s.height) / 2, s.width, s.height });
        x = 15 + s.width + 15;
    } else {
        imageView_->setFrame({});
    }
    double w = content.width() - x - 15;
    Size t = textLabel_->sizeThatFits({ 0, 0 });
    Size d = detailTextLabel_->text().empty() ? Size {} : detailTextLabel_->sizeThatFits({ 0, 0 });
    switch (style_) {
    case TableViewCellStyle::Subtitle: {
        double total = t.height + d.height;
        double y = (content.height() - total) / 2;
        textLabel_->setFrame({ x, y, w, t.height });
        detailTextLabel_->setFrame({ x, y + t.height, w, d.height });
        break;
    }
    case TableViewCellStyle::Value1:
        textLabel_->setFrame(
            { x, (content.height() - t.height) / 2, std::min(t.width, w), t.height });
        detailTextLabel_->setFrame({ content.width() - 15 - d.width,
            (content.height() - d.height) / 2, d.width, d.height });
        break;
    default:
        textLabel_->setFrame({ x, (content.height() - t.height) / 2, w, t.height });
        detailTextLabel_->setFrame({});
        break;
    }
}

void TableViewCell::drawRect(GraphicsContext& g, const Rect&)
{
    if ((highlighted_ || selected_) && selectionStyle != TableViewCellSelectionStyle::None)
        g.fillRect(bounds(), Color::rgb(217, 217, 217));
    double w = bounds().width(), h = bounds().height();
    if (separatorColor)
        g.fillRect(
            { separatorInset.left, h - 0.5, w - separatorInset.left - separatorInset.right, 0.5 },
            *separatorColor);
    if (accessoryType == TableViewCellAccessory::DisclosureIndicator && !accessoryView) {
        Color c = Color::rgb(199, 199, 204);
        g.strokeLine({ w - 24, h / 2 - 6 }, { w - 18, h / 2 }, 2, c);
        g.strokeLine({ w - 18, h / 2 }, { w - 24, h / 2 + 6 }, 2, c);
    } else if (accessoryType == TableViewCellAccessory::Checkmark && !accessoryView) {
        g.strokeLine({ w - 30, h / 2 }, { w - 25, h / 2 + 5 }, 2, Color::tint());
        g.strokeLine({ w - 25, h / 2 + 5 }, { w - 16, h / 2 - 6 }, 2, Color::tint());
    }
}

}  // namespace ui
