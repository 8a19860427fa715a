// Cell layout by style, accessories, highlight and the swiped-button layer: while open, the
// content view sits left of the buttons, which fill the uncovered strip right to left.
#include "platform/ui/TableViewCell.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace ui {

// Lays out a row's title, detail and image in a content view and draws the highlight, separator
// and accessory marks on the cell itself, behind that view. The default parts are made on first
// request and stacked in a fixed order whatever order they are asked for. Opening the swiped
// buttons builds them, records their total width in swipeWidth_ and forces a layout; closing drops
// them, zeroes the width and lays out again. layoutSubviews turns the accessory and swipeWidth_
// into frames, while drawRect reads the highlight and selection flags.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View({ 0, 0, 320, 44 })
    , style_(style)
    , reuseIdentifier_(std::move(reuseIdentifier))
{
    setBackgroundColor(Color::white());
    contentView_ = std::make_shared<View>(bounds());
    // Recognisers a subclass puts on the content view see its touches; taps still reach the
    // table through the responder chain.
    addSubview(contentView_);
}

// Walks image, title, detail in stacking order, stops at the part being placed, and remembers the
// last earlier one that sits in the content view. The caller must have stored the part in its
// member first, or the loop would not stop at it. If the detail exists and the title is made next,
// nothing is found below the title, so it goes in at index 0, under the detail.
void TableViewCell::placeDefaultPart(const std::shared_ptr<View>& part)
{
    const View* below = nullptr;
    for (const View* before :
        { static_cast<const View*>(imageView_.get()), static_cast<const View*>(textLabel_.get()),
            static_cast<const View*>(detailTextLabel_.get()) }) {
        if (before == part.get())
            break;
        // A part that has been moved to another superview cannot serve as a reference for
        // insertion, so it is passed over.
        if (before && before->superviewPtr() == contentView_.get())
            below = before;
    }
    if (below)
        contentView_->insertSubviewAbove(part, below);
    else
        contentView_->insertSubview(part, 0);
}

// The reference stays valid as long as the cell keeps the view; nothing here replaces it once
// made.
ImageView& TableViewCell::imageView()
{
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        placeDefaultPart(imageView_);
    }
    return *imageView_;
}

Label& TableViewCell::textLabel()
{
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        // Value2 puts the title in a narrow column beside the detail, so it is small, bold and
        // right-aligned to end next to the detail's start.
        if (style_ == TableViewCellStyle::Value2) {
            textLabel_->setFont(Font::boldSystem(12));
            textLabel_->setTextColor(Color::tint());
            textLabel_->setTextAlignment(TextAlignment::Right);
        } else {
            textLabel_->setFont(Font::system(style_ == TableViewCellStyle::Subtitle ? 18 : 17));
        }
        placeDefaultPart(textLabel_);
    }
    return *textLabel_;
}

Label& TableViewCell::detailTextLabel()
{
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setFont(Font::system(style_ == TableViewCellStyle::Subtitle ? 12
                : style_ == TableViewCellStyle::Value2                                ? 14
                                                                                      : 17));
        detailTextLabel_->setTextColor(
            style_ == TableViewCellStyle::Value1 ? Color::rgb(142, 142, 147) : Color::black());
        // The Value1 detail ends 15 points from the content's right edge, so its text is aligned
        // to that side.
        if (style_ == TableViewCellStyle::Value1)
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
        placeDefaultPart(detailTextLabel_);
    }
    return *detailTextLabel_;
}

// The grey is painted by drawRect, so changing the flag needs a redraw but no layout. Highlight
// and selection are separate flags with the same look: clearing one leaves the row grey while the
// other is set.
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

// The texts, image and accessory keep their earlier values, so whoever refills a reused cell has
// to set them again.
void TableViewCell::prepareForReuse()
{
    selected_ = highlighted_ = false;
    closeSwipeButtons();
}

void TableViewCell::openSwipeButtons(
    std::vector<std::pair<std::string, Color>> buttons, std::function<void(std::size_t)> pressed)
{
    // Drops an earlier set first, so a second call replaces the buttons instead of stacking
    // another layer. With an empty list the call amounts to a plain close.
    closeSwipeButtons();
    if (buttons.empty())
        return;
    swipeButtons_ = std::make_shared<View>();
    Font font = Font::system(16);
    double x = 0;
    std::vector<std::shared_ptr<Button>> made;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // The title's width plus 30 points of padding. The height is left at 0 here because
        // layoutSubviews stretches the buttons to the row.
        double w = TextMeasurer::shared().measure(buttons[i].first, font).width + 30;
        auto b = std::make_shared<Button>(Rect { 0, 0, w, 0 });
        b->setTitle(buttons[i].first);
        b->setTitleColor(Color::white());
        b->titleLabel().setFont(font);
        b->setBackgroundColor(buttons[i].second);
        b->setTag(static_cast<long>(i));
        // The index is captured by value, so each button reports its own place in the list after
        // the loop has moved on.
        b->addAction(
            [pressed, i](Control&) {
                if (pressed)
                    pressed(i);
            },
            ControlEvent::TouchUpInside);
        made.push_back(b);
        x += w;
    }
    swipeWidth_ = x;
    // Right to left: the first button ends at the right edge.
    for (auto& b : made)
        swipeButtons_->addSubview(b);
    // Index 0 puts the layer under the content view, which hides it until the layout below moves
    // the content aside.
    insertSubview(swipeButtons_, 0);
    setNeedsLayout();
    layoutIfNeeded();
}

void TableViewCell::closeSwipeButtons()
{
    if (!swipeButtons_)
        return;
    swipeButtons_->removeFromSuperview();
    swipeButtons_.reset();
    // Must be zero before the layout that follows, since that layout offsets the content view by
    // this width.
    swipeWidth_ = 0;
    setNeedsLayout();
    layoutIfNeeded();
}

void TableViewCell::layoutSubviews()
{
    // Width kept free at the right edge. A custom view takes precedence over accessoryType and
    // gets its own width plus a 15 point margin.
    double accessoryWidth = accessoryView ? accessoryView->frame().width() + 15
        : accessoryType == TableViewCellAccessory::DetailDisclosureButton ? 56
        : accessoryType != TableViewCellAccessory::None                   ? 33
                                                                          : 0;
    Rect content { 0, 0, bounds().width() - accessoryWidth, bounds().height() };
    contentView_->setFrame(content.offsetBy(-swipeWidth_, 0));
    if (swipeButtons_) {
        // Buttons are placed from the right in subview order. With widths 62 and 46 in a 320 wide
        // cell, the layer starts at 212 and is 108 wide; the first button covers 46 to 108 inside
        // it, the second 0 to 46.
        double h = bounds().height(), right = swipeWidth_;
        swipeButtons_->setFrame({ bounds().width() - swipeWidth_, 0, swipeWidth_, h });
        for (auto& b : swipeButtons_->subviews()) {
            double w = b->frame().width();
            b->setFrame({ right - w, 0, w, h });
            right -= w;
        }
    }
    if (accessoryView) {
        // Attached during layout, because accessoryView is a plain public field and setting it
        // runs no code of the cell.
        if (accessoryView->superviewPtr() != this)
            addSubview(accessoryView);
        Rect f = accessoryView->frame();
        accessoryView->setFrame({ bounds().width() - 15 - f.width(),
            (bounds().height() - f.height()) / 2, f.width(), f.height() });
    }
    // Parts never asked for were never made, and have nothing to lay out.
    double x = 15;
    if (auto img = imageView_ ? imageView_->image() : nullptr) {
        Size s = img->size();
        imageView_->setFrame({ 15, (content.height() - s.height) / 2, s.width, s.height });
        x = 15 + s.width + 15;
    } else if (imageView_) {
        // Without an image the view shrinks to nothing and x stays 15, so the text starts where it
        // would with no image view.
        imageView_->setFrame({});
    }
    // Width left for text after a 15 point right margin. In a 320 wide cell with a disclosure
    // indicator the content is 287 wide, which leaves 257 without an image and 212 beside one 30
    // wide.
    double w = content.width() - x - 15;
    Size t = textLabel_ ? textLabel_->sizeThatFits({ 0, 0 }) : Size {};
    Size d = !detailTextLabel_ || detailTextLabel_->text().empty()
        ? Size {}
        : detailTextLabel_->sizeThatFits({ 0, 0 });
    Rect title, detail;
    switch (style_) {
    case TableViewCellStyle::Subtitle: {
        // Title and detail are centred as one block. With heights 22 and 14 in a 44 high row, the
        // block starts at 4 and the detail at 26; an empty detail has height 0, so the title is
        // centred alone.
        double total = t.height + d.height;
        double y = (content.height() - total) / 2;
        title = { x, y, w, t.height };
        detail = { x, y + t.height, w, d.height };
        break;
    }
    case TableViewCellStyle::Value1:
        title = { x, (content.height() - t.height) / 2, std::min(t.width, w), t.height };
        detail = { content.width() - 15 - d.width, (content.height() - d.height) / 2, d.width,
            d.height };
        break;
    case TableViewCellStyle::Value2: {
        // A narrow right-aligned title column, the detail beside it.
        constexpr double kTitleColumn = 67;
        title = { x, (content.height() - t.height) / 2, kTitleColumn, t.height };
        double dx = x + kTitleColumn + 6;
        // In a 320 wide cell with no accessory or image, the detail starts at 88 and is 217 wide.
        // The lower bound of 0 stops a narrow cell from producing a negative width.
        detail = { dx, (content.height() - d.height) / 2, std::max(0.0, content.width() - dx - 15),
            d.height };
        break;
    }
    default:
        title = { x, (content.height() - t.height) / 2, w, t.height };
        break;
    }
    if (textLabel_)
        textLabel_->setFrame(title);
    if (detailTextLabel_)
        detailTextLabel_->setFrame(detail);
}

void TableViewCell::drawRect(GraphicsContext& g, const Rect&)
{
    // Filled first so that the separator and the accessory marks are drawn over the grey.
    if ((highlighted_ || selected_) && selectionStyle != TableViewCellSelectionStyle::None)
        g.fillRect(bounds(), Color::rgb(217, 217, 217));
    double w = bounds().width(), h = bounds().height();
    if (separatorColor)
        g.fillRect(
            { separatorInset.left, h - 0.5, w - separatorInset.left - separatorInset.right, 0.5 },
            *separatorColor);
    // The drawn marks give way to a custom accessoryView, which occupies the same edge.
    if (accessoryType == TableViewCellAccessory::DisclosureIndicator && !accessoryView) {
        Color c = Color::rgb(199, 199, 204);
        g.strokeLine({ w - 24, h / 2 - 6 }, { w - 18, h / 2 }, 2, c);
        g.strokeLine({ w - 18, h / 2 }, { w - 24, h / 2 + 6 }, 2, c);
    } else if ((accessoryType == TableViewCellAccessory::DetailButton
                   || accessoryType == TableViewCellAccessory::DetailDisclosureButton)
        && !accessoryView) {
        // A ringed "i"; the disclosure variant adds the chevron to its right.
        double cx = accessoryType == TableViewCellAccessory::DetailButton ? w - 26 : w - 44;
        g.strokeEllipse({ cx - 10, h / 2 - 10, 20, 20 }, 1, Color::tint());
        g.fillRect({ cx - 1, h / 2 - 2, 2, 7 }, Color::tint());
        g.fillRect({ cx - 1, h / 2 - 6, 2, 2 }, Color::tint());
        if (accessoryType == TableViewCellAccessory::DetailDisclosureButton) {
            Color c = Color::rgb(199, 199, 204);
            g.strokeLine({ w - 24, h / 2 - 6 }, { w - 18, h / 2 }, 2, c);
            g.strokeLine({ w - 18, h / 2 }, { w - 24, h / 2 + 6 }, 2, c);
        }
    } else if (accessoryType == TableViewCellAccessory::Checkmark && !accessoryView) {
        g.strokeLine({ w - 30, h / 2 }, { w - 25, h / 2 + 5 }, 2, Color::tint());
        g.strokeLine({ w - 25, h / 2 + 5 }, { w - 16, h / 2 - 6 }, 2, Color::tint());
    }
}

}  // namespace ui
