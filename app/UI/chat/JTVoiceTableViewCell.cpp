/*
 * Shows one call record as a chat bubble. The frames come from a static measurement that needs
 * only the message, the side and a few widths, so a row's height can be known without a cell; the
 * layout step applies the same numbers to the label, icon and dot. Creating and reusing a cell
 * both go through one filling path, which also installs the tap. The tap clears the unread mark
 * first and then asks the delegate, held weakly, for a call.
 */
#include "app/UI/chat/JTVoiceTableViewCell.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/model/JTChatModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>

namespace {

// Used for both the measuring label and the visible one. A setting changed on only one of them
// would make the measured frame no longer fit the text drawn in it.
void configure(ui::EmoticonLabel& label)
{
    label.setFont(ui::Font::system(15));
    label.setNumberOfLines(0);
    label.setLineBreakMode(ui::LineBreakMode::TruncateHead);
    label.setDetectsWebAddresses(false);
    label.setDetectsPhoneNumbers(false);
    label.setPictureLookup(&JTChatMessageTextCell::emoticonPicture);
}

}  // namespace

std::string JTVoiceTableViewCell::iconName(const MessageModel& message, bool isLeft)
{
    // Any ASCII colon counts: a text holding "02:15" gets the "_callon" icon, one without a colon
    // "_calloff".
    bool callingAfter = message.msg.find(':') != std::string::npos;
    return std::string("tel_status_") + (isLeft ? "grey" : "white")
        + (callingAfter ? "_callon" : "_calloff");
}

JTVoiceTableViewCell::Geometry JTVoiceTableViewCell::measure(const MessageModel& message,
    bool isLeft, bool isGroup, double timeRowBottom, double screenWidth)
{
    // One label serves every measurement and is never deleted. It is refilled on each call, so
    // calls must not overlap on different threads.
    static auto* label = [] {
        auto* l = new ui::EmoticonLabel();
        configure(*l);
        return l;
    }();
    label->setEmoticonText(JTChatMessageTextCell::shownText(message, isLeft));
    ui::Size size = label->preferredSizeWithMaxWidth(200);
    double w = size.width, h = std::max(15.0, size.height);
    Geometry g;
    g.text = { isLeft ? 70 : screenWidth - 93 - w, timeRowBottom + 17.5, w, h };
    if (isLeft) {
        // Narrow text gets a fixed 80 points. Both formulas meet at w = 14 (14 + 43 = 57 and 14 +
        // 66 = 80), so the bubble grows without a jump.
        double width = w + 43 <= 57 ? 80 : w + 66;
        g.bubble = { 37, g.text.y() - 11.5, width, h + 23 };
    } else {
        // The right edge stays 37 points from the screen's, whatever the text: with screenWidth
        // 375 and w 100, the text starts at 182, m is 143, and the bubble runs from 172 to 338.
        double m = std::max(57.0, w + 43);
        g.bubble = { g.text.maxX() + 33 - m, g.text.y() - 11.5, m + 23, h + 23 };
    }
    g.icon = { g.text.maxX() + 5, g.text.y() + h / 2 - 9, 18, 18 };
    if (isLeft)
        g.dot = { g.bubble.maxX() + 5, g.icon.y() + 9 - 4, 8, 8 };
    // Leaves 6 points under the bubble, or 18 in a group: text 36 high gives a bubble ending 65
    // below timeRowBottom and a row of 71.
    double row = size.height > 15 ? size.height + 35 : 50;
    g.rowHeight = row + (isGroup ? 12 : 0) + timeRowBottom;
    return g;
}

std::shared_ptr<JTVoiceTableViewCell> JTVoiceTableViewCell::create(std::string reuseIdentifier,
    const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
    bool isShowTimeStamp, std::weak_ptr<JTVoiceTableViewCellDelegate> delegate)
{
    auto cell = std::make_shared<JTVoiceTableViewCell>(std::move(reuseIdentifier));
    cell->reuseCell(message, session, isShowTimeStamp, std::move(delegate));
    return cell;
}

JTVoiceTableViewCell::JTVoiceTableViewCell(std::string reuseIdentifier)
    : JTChatMessageBaseCell(std::move(reuseIdentifier))
{
}

void JTVoiceTableViewCell::reuseCell(const std::shared_ptr<MessageModel>& message,
    const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
    std::weak_ptr<JTVoiceTableViewCellDelegate> delegate)
{
    delegate_ = std::move(delegate);
    fill(message, session, isShowTimeStamp);
    // The handler captures nothing and is handed the cell, so it makes no ownership cycle. The
    // cast holds because the handler is installed on this very class.
    installTap([](JTChatMessageBaseCell& cell) {
        static_cast<JTVoiceTableViewCell&>(cell).voiceMessageTap();
    });
}

ui::Size JTVoiceTableViewCell::badgeSize() const
{
    return isLeft() ? ui::Size { 24.4, 24 } : ui::Size { 0, 0 };
}

ui::Rect JTVoiceTableViewCell::layoutContent()
{
    auto& content = contentView();
    const auto& message = *messageModel();
    // The label and icon are made together on the first layout and kept through reuse, so testing
    // one covers both.
    if (!label_) {
        label_ = std::make_shared<ui::EmoticonLabel>();
        configure(*label_);
        content.addSubview(label_);
        icon_ = std::make_shared<ui::ImageView>();
        content.addSubview(icon_);
    }
    Geometry g = measure(message, isLeft(), sessionInfo() && sessionInfo()->isGroup(),
        timeRowBottom(), screenWidth());
    label_->setTextColor(isLeft() ? ui::Color { 0.2, 0.2, 0.2, 1 } : ui::Color::white());
    label_->setEmoticonText(JTChatMessageTextCell::shownText(message, isLeft()));
    label_->setFrame(g.text);
    icon_->setImage(ui::Image::named(iconName(message, isLeft())));
    icon_->setFrame(g.icon);
    if (isLeft()) {
        if (!dot_) {
            dot_ = std::make_shared<ui::View>();
            dot_->setBackgroundColor(ui::Color { 1, 0, 0, 1 });
            dot_->setCornerRadius(4);
            content.addSubview(dot_);
        }
        dot_->setFrame(g.dot);
        dot_->setHidden(message.isRead);
    } else if (dot_) {
        // A reused cell may still have the dot from a received record; an own record must not show
        // it.
        dot_->setHidden(true);
    }
    for (auto* v : { static_cast<ui::View*>(label_.get()), static_cast<ui::View*>(icon_.get()),
             static_cast<ui::View*>(dot_.get()) })
        if (v)
            content.bringSubviewToFront(v);
    // The bubble picture of the own side is 23 wider than its text's, for the icon.
    return g.bubble;
}

std::shared_ptr<JTChatMessageCommonDelegate> JTVoiceTableViewCell::commonDelegate() const
{
    return delegate_.lock();
}

void JTVoiceTableViewCell::voiceMessageTap()
{
    const auto& message = messageModel();
    // Hidden directly, since nothing in this method lays the row out again.
    if (dot_)
        dot_->setHidden(true);
    JTChatModel::markPlayed(message);
    if (auto d = delegate_.lock())
        d->makeVoIPMessage();
}
