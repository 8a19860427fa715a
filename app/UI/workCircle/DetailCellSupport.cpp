/*
 * Supplies the building blocks of the moment detail's views: placeholder avatars, line
 * measurements, labels and the text of comments. An avatar is set in two steps, first the drawn
 * placeholder, then the loaded picture over it. Text helpers work in the system font of the given
 * size, so a height measured here matches what is later drawn with the same size. The only state
 * kept between calls is the table of drawn avatars.
 */
#include "app/UI/workCircle/DetailCellSupport.h"

#include "app/UI/workCircle/DefaultImage.h"
#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Button.h"
#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/Label.h"
#include "platform/ui/Text.h"

#include <unordered_map>

namespace workcircle {

std::shared_ptr<ui::Image> detailAvatarPlaceholder(const std::string& name)
{
    // Keyed by the full name, so two people of the same name share one picture. The table is not
    // locked and relies on the main thread.
    static std::unordered_map<std::string, std::shared_ptr<ui::Image>> drawn;
    if (auto it = drawn.find(name); it != drawn.end())
        return it->second;
    // The 65th distinct name empties the whole table before it is added, so it holds at most 64.
    // Pictures still held elsewhere live on through their shared pointers.
    if (drawn.size() >= 64)
        drawn.clear();
    return drawn.emplace(name, DefaultImage::makeDefaultAvatar(name)).first->second;
}

void loadDetailAvatar(ui::Button& button, const std::string& url, const std::string& name)
{
    auto placeholder = detailAvatarPlaceholder(name);
    // Set before the address is looked at: a reused button loses its former picture at once, and
    // with an empty address the placeholder simply stays.
    button.setImage(placeholder);
    if (url.empty())
        return;
    ui::ImageLoadOptions options;
    options.retryFailed = true;
    ui::setImageWithURL(button, url, ui::ControlState::Normal, placeholder, nullptr, options);
}

ui::Size oneLineSize(const std::string& text, double fontSize)
{
    ui::TextLayoutOptions o;
    o.numberOfLines = 1;
    o.lineBreak = ui::LineBreakMode::Clip;
    ui::Size size = ui::TextMeasurer::shared().measure(text, ui::Font::system(fontSize), o);
    // An empty name still takes one line, so the rows below it keep their place.
    if (size.height <= 0)
        size.height = ui::TextMeasurer::shared().lineHeight(ui::Font::system(fontSize));
    return size;
}

// A frame 12 high at y 10 with a 16-point line becomes 16 high at y 8, so its middle stays at 16.
// A frame already high enough comes back unchanged.
ui::Rect oneLineFrame(const ui::Rect& frame, double fontSize)
{
    const double line = ui::TextMeasurer::shared().lineHeight(ui::Font::system(fontSize));
    if (frame.height() >= line)
        return frame;
    return { frame.x(), frame.y() - (line - frame.height()) / 2, frame.width(), line };
}

std::shared_ptr<ui::Label> detailLabel(
    const ui::Rect& frame, double fontSize, const ui::Color& color)
{
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(ui::Font::system(fontSize));
    l->setTextColor(color);
    l->setBackgroundColor(ui::Color::clear());
    return l;
}

void setDetailText(
    ui::EmoticonLabel& label, const std::string& text, double fontSize, double width, bool links)
{
    label.setFont(ui::Font::system(fontSize));
    label.setTextColor(ui::Color::white(0.2));
    label.setPictureLookup(&workcircle::emoticonPicture);
    // Addresses are the feed's own pattern's, not the label's detection.
    label.setDetectsWebAddresses(false);
    label.setDetectsEmailAddresses(false);
    label.setDetectsPhoneNumbers(false);
    label.setNumberOfLines(0);
    label.setEmoticonText(text);
    // Link ranges are taken from the shown text, so this has to follow setEmoticonText; ranges
    // found in the raw text could miss their place once emoticon codes are replaced.
    if (links) {
        for (const auto& range : workcircle::webAddressRanges(label.shownText()))
            label.addLink(range, foundation::substringWithRange(label.shownText(), range));
    }
    // Fitting comes last because the height depends on the font and text set above. Only the
    // origin of the old frame survives.
    ui::Rect f = label.frame();
    ui::Size fitted = label.preferredSizeWithMaxWidth(width);
    label.setFrame({ f.x(), f.y(), width, fitted.height });
}

std::string commentShownText(const EcircleMomentDelivery& comment)
{
    if (comment.replyUserinfo)
        return "回复" + comment.replyUserinfo->name + " : " + comment.content;
    return comment.content;
}

ui::Color nameHighlight()
{
    return ui::Color::rgb(229, 229, 229);
}

}  // namespace workcircle
