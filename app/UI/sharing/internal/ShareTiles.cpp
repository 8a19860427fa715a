/*
 * Builds the views that share screens are assembled from, with sizes given in design points and
 * passed through layout::scaled. addTileRow walks the channels left to right and has makeTile
 * build each tile; makeTile adds the button or plain picture before the title, and the row relies
 * on that order when it collects the buttons. One callback serves a whole row and tells the
 * channels apart by tag, which is the index in the list. The caption, QR picture and alert stand
 * alone, and no state is kept between calls.
 */
#include "app/UI/sharing/internal/ShareTiles.h"

#include "app/Categories/ui/LayoutScale.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/QRCode.h"
#include "platform/ui/View.h"

#include <cmath>

namespace sharetiles {

namespace {

const ui::Color kGrey = ui::Color::rgb(153, 153, 153);

}  // namespace

std::shared_ptr<ui::Label> addCaption(ui::View& parent, double designTop)
{
    using layout::scaled;
    // The design frame is 10 points high and 30 wide; the label is one whole line of its font
    // and twice as wide, centred on it, so the glyphs are neither cut nor truncated on the
    // smallest screen. The rules keep to the design frame.
    const ui::Rect design { scaled(172), scaled(static_cast<float>(designTop)), scaled(30),
        scaled(10) };
    const ui::Font font = ui::Font::named(kFontName, scaled(10));
    const double lineHeight = std::ceil(font.lineHeight());
    auto caption = std::make_shared<ui::Label>(ui::Rect { design.midX() - design.width(),
        design.midY() - lineHeight / 2, 2 * design.width(), lineHeight });
    caption->setText("分享到");
    caption->setTextAlignment(ui::TextAlignment::Center);
    caption->setFont(font);
    caption->setTextColor(kGrey);
    parent.addSubview(caption);
    // Before scaling, the frame spans x 172 to 202, so the rules start at 152 and 207. The left
    // one ends at 167, which leaves the same gap of 5 on both sides.
    for (double x : { design.maxX() - scaled(50), design.maxX() + scaled(5) }) {
        auto rule = std::make_shared<ui::View>(
            ui::Rect { x, design.maxY() - scaled(4.5f), scaled(15), scaled(0.6f) });
        rule->setBackgroundColor(kGrey);
        parent.addSubview(rule);
    }
    return caption;
}

std::shared_ptr<ui::View> makeTile(const ui::Rect& frame, const Channel& channel, long tag,
    const std::function<void(long tag)>& action)
{
    using layout::scaled;
    auto tile = std::make_shared<ui::View>(frame);
    tile->setClipsToBounds(false);
    const double side = scaled(43);
    const ui::Rect pictureFrame { (frame.width() - side) / 2, 0, side, action ? side : scaled(38) };
    if (action) {
        auto button = ui::Button::create();
        button->setFrame(pictureFrame);
        button->setBackgroundImage(ui::Image::named(channel.image));
        button->setTag(tag);
        // The callback is copied into the handler, so the caller's function object need not
        // outlive the button.
        button->addAction(
            [action, tag](ui::Control&) { action(tag); }, ui::ControlEvent::TouchUpInside);
        tile->addSubview(button);
    } else {
        auto picture = std::make_shared<ui::ImageView>(pictureFrame);
        picture->setImage(ui::Image::named(channel.image));
        tile->addSubview(picture);
    }
    auto title = std::make_shared<ui::Label>(
        ui::Rect { 0, pictureFrame.maxY() + scaled(3), frame.width(), scaled(11) });
    title->setText(channel.title);
    title->setTextColor(kGrey);
    title->setFont(ui::Font::named(kFontName, scaled(10)));
    title->setTextAlignment(ui::TextAlignment::Center);
    title->sizeToFit();
    // Fitting changes the label's width, so it is centred again afterwards; only x moves, and y
    // keeps the gap under the picture.
    title->setCenter({ pictureFrame.midX(), title->center().y });
    tile->addSubview(title);
    return tile;
}

std::vector<std::shared_ptr<ui::Button>> addTileRow(ui::View& parent, double designTop,
    const std::vector<Channel>& channels, const std::function<void(long tag)>& action)
{
    using layout::scaled;
    std::vector<std::shared_ptr<ui::Button>> buttons;
    double x = scaled(36);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        auto tile = makeTile({ x, scaled(static_cast<float>(designTop)), scaled(43), scaled(38) },
            channels[i], static_cast<long>(i), action);
        parent.addSubview(tile);
        // The front subview is the picture, and the cast gives null for a plain ImageView, so such
        // tiles add nothing to the result.
        if (auto button = std::dynamic_pointer_cast<ui::Button>(tile->subviews().front()))
            buttons.push_back(button);
        // In design points the tiles start at 36, 123, 210 and so on: 43 of width plus 44 of gap.
        x = tile->frame().maxX() + scaled(44);
    }
    return buttons;
}

std::shared_ptr<ui::Image> qrImage(const std::string& address, double points)
{
    // Twice the points in pixels, then marked as scale 2: a request for 100 points draws 200
    // pixels and still measures 100.
    auto image = ui::QRCode::imageFor(address, points * 2);
    return image ? image->withScale(2) : nullptr;
}

void showAlert(const std::string& title, const std::string& message, const std::string& button)
{
    auto alert = std::make_shared<ui::AlertView>(title, message,
        std::weak_ptr<ui::AlertViewDelegate> {}, button, std::vector<std::string> {});
    alert->show();
}

}  // namespace sharetiles
