/*
 * Draws a button as a square picture with a one-line title under it and loads the picture from an
 * address. The static rectangle functions hold the geometry. layoutSubviews applies two of them to
 * the subviews and drawRect uses the third for the background, so a change of shape belongs in
 * those functions.
 */
#include "app/common/ButtonTopImageAndBottomTitle.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageViewWebCache.h"

#include <algorithm>

ButtonTopImageAndBottomTitle::ButtonTopImageAndBottomTitle(const ui::Rect& frame)
    : ui::Button(frame)
{
    titleLabel().setTextAlignment(ui::TextAlignment::Center);
    titleLabel().setFont(ui::Font::boldSystem(14));
    titleLabel().setNumberOfLines(1);
    titleLabel().setLineBreakMode(ui::LineBreakMode::TruncateTail);
    setTitleColor(ui::Color::gray());
    // Half the image view's height when made (nothing rounds a picture the layout sizes later).
    imageView().setCornerRadius(imageView().frame().height() / 2);
}

ui::Rect ButtonTopImageAndBottomTitle::imageRectForContentRect(const ui::Rect& content)
{
    double w = content.width();
    return { 0, 0, w, w };
}

ui::Rect ButtonTopImageAndBottomTitle::titleRectForContentRect(const ui::Rect& content)
{
    double w = content.width(), top = w + kTitleGap;
    // Content of 55 by 81 puts the title at 61 with a height of 20. Content too short for the
    // picture and gap gives height 0, not a negative one.
    return { 0, top, w, std::max(0.0, content.height() - top) };
}

ui::Rect ButtonTopImageAndBottomTitle::backgroundRectForBounds(const ui::Rect& bounds)
{
    return { 0, 0, bounds.width(), bounds.width() };
}

void ButtonTopImageAndBottomTitle::setImageWithName(const std::string& url,
    const std::string& placeholderImageName, std::shared_ptr<ui::ImageLoader> loader)
{
    ui::setImageWithURL(*this, url, ui::ControlState::Normal,
        ui::Image::named(placeholderImageName), nullptr, {}, std::move(loader));
}

void ButtonTopImageAndBottomTitle::layoutSubviews()
{
    // The base layout goes first because it may place the same two subviews; the frames set below
    // must win.
    ui::Button::layoutSubviews();
    ui::Rect content = bounds().inset(contentEdgeInsets);
    ui::Rect image = imageRectForContentRect(content);
    imageView().setFrame(image);
    titleLabel().setFrame(titleRectForContentRect(content));
}

void ButtonTopImageAndBottomTitle::drawRect(ui::GraphicsContext& g, const ui::Rect&)
{
    if (auto bg = backgroundImageForState(state()))
        g.drawImage(*bg, backgroundRectForBounds(bounds()));
}
