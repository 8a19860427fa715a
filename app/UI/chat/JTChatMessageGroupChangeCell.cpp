/*
 * Sizes and fills a notice row whose text sits in a rounded box. The static measure() turns a text
 * and a screen width into all the frames without needing a cell, and reuseCell() applies those
 * same frames, so a row height taken from measure() matches what is drawn. Views are kept between
 * refills, except the time label, which exists only while a time is shown.
 */
#include "app/UI/chat/JTChatMessageGroupChangeCell.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cassert>

namespace {

ui::AttributedString noticeText(const std::string& text, bool spaced)
{
    ui::AttributedString s(text, ui::Font::system(12));
    s.setLineSpacing(spaced ? 5 : 0);
    return s;
}

}  // namespace

// The text is measured with line spacing on, before it is known whether it wraps; a height above
// 22 counts as wrapped. With a measured height of 40, screenWidth 375 and timeRowBottom 20, the
// label is 315 wide and 52 high at (30, 26), the box is 335 wide from x = 20, the corner radius is
// 6.5 and the row is 84.
JTChatMessageGroupChangeCell::Geometry JTChatMessageGroupChangeCell::measure(
    const std::string& text, double timeRowBottom, double screenWidth)
{
    ui::TextLayoutOptions o;
    o.maxSize = { screenWidth - 60, ui::kUnlimited };
    ui::Size size
        = ui::TextMeasurer::shared().measure(noticeText(text, true), ui::Font::system(12), o);
    Geometry g;
    g.multiLine = size.height > 22;
    double width = g.multiLine ? screenWidth - 60 : size.width;
    double height = size.height + (g.multiLine ? 12 : 8);
    g.label = { (screenWidth - width) / 2, timeRowBottom + 6, width, height };
    g.box = { g.label.x() - 10, g.label.y(), width + 20, height };
    g.cornerRadius = std::min(10.0, height / 8);
    g.rowHeight = height + 12 + timeRowBottom;
    return g;
}

std::shared_ptr<JTChatMessageGroupChangeCell> JTChatMessageGroupChangeCell::create(
    std::string reuseIdentifier, const std::shared_ptr<MessageModel>& message, bool isShowTimeStamp)
{
    auto cell = std::make_shared<JTChatMessageGroupChangeCell>(std::move(reuseIdentifier));
    cell->reuseCell(message, isShowTimeStamp);
    return cell;
}

JTChatMessageGroupChangeCell::JTChatMessageGroupChangeCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    setBackgroundColor(ui::Color::clear());
    selectionStyle = ui::TableViewCellSelectionStyle::None;
}

void JTChatMessageGroupChangeCell::reuseCell(
    const std::shared_ptr<MessageModel>& message, bool isShowTimeStamp)
{
    assert(message && "a notice needs a message");
    auto& content = contentView();
    double width = ui::Screen::bounds().width();
    if (isShowTimeStamp) {
        if (!time_) {
            time_ = std::make_shared<ui::Label>();
            content.addSubview(time_);
        }
        chatbubble::layoutTimeRow(*time_, message->timeStamp, 10, width);
    } else if (time_) {
        // Dropping the pointer as well makes timeStampLabel() null for a row without a time.
        time_->removeFromSuperview();
        time_.reset();
    }
    // label_ stands for both views: box_ is created in the same branch, so neither may be created
    // or reset alone.
    if (!label_) {
        box_ = std::make_shared<ui::View>();
        box_->setClipsToBounds(true);
        content.addSubview(box_);
        label_ = std::make_shared<ui::Label>();
        label_->setTextColor(ui::Color::white());
        label_->setFont(ui::Font::system(12));
        label_->setNumberOfLines(0);
        content.addSubview(label_);
    }
    Geometry g = measure(message->msg, isShowTimeStamp ? 20 : 0, width);
    label_->setAttributedText(noticeText(message->msg, g.multiLine));
    label_->setFrame(g.label);
    box_->setFrame(g.box);
    box_->setBackgroundColor(ui::Color::white(0.8));
    box_->setCornerRadius(g.cornerRadius);
    content.bringSubviewToFront(label_.get());
}
