/*
 * Binds an urgent letter to a chat row and keeps the read counter of an own letter. bind parses
 * the letter, fills the row, creates the counter when first needed, has the subclass place the
 * controls and then works out the counter's state. A later reader report goes through refreshCell,
 * which changes the letter and the counter without laying out the row again. Both paths end in
 * showCounter, which also runs on a change of send state, so visibility is decided in one place.
 */
#include "app/UI/urgent/JTChatJmxBaseCell.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "platform/foundation/Clock.h"

#include <algorithm>

JTChatJmxBaseCell::JTChatJmxBaseCell(std::string reuseIdentifier)
    : JTChatMessageBaseCell(std::move(reuseIdentifier))
{
}

std::vector<std::string> memberIDs(const foundation::Value& list)
{
    // Anything but an array gives an empty list; order and duplicates are kept.
    std::vector<std::string> ids;
    if (!list.isArray())
        return ids;
    for (const auto& v : list.array())
        if (v.isString())
            ids.push_back(v.string());
    return ids;
}

void JTChatJmxBaseCell::bind(const std::shared_ptr<MessageModel>& message,
    const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
    std::int64_t timeDifference)
{
    // Parsed before the row is filled, because the subclasses' layoutContent reads the letter
    // through jmxObject().
    letter_ = JTJmxObject::parsed(message ? message->msg : std::string());
    timeDifference_ = timeDifference;
    // A recycled counter still shows the former letter; for a received letter nothing below shows
    // it again.
    if (counter_)
        counter_->setHidden(true);
    fill(message, session, isShowTimeStamp);
    auto frame = backMaskImageView()->frame();
    if (isLeft())
        backMaskImageView()->setStretchableImage(ui::Image::named("msg_jmx_left"), 80, 26);
    else
        backMaskImageView()->setStretchableImage(chatbubble::skinImage("msg_jmx_right"), 10, 26);
    // Created with the first own letter the cell shows, then kept for later bindings.
    if (!isLeft() && !counter_) {
        counter_ = ui::Button::create();
        counter_->titleLabel().setFont(ui::Font::system(12));
        counter_->titleLabel().setTextAlignment(ui::TextAlignment::Center);
        std::weak_ptr<ui::View> weak = weak_from_this();
        counter_->addAction(
            [weak](ui::Control&) {
                if (auto self = std::static_pointer_cast<JTChatJmxBaseCell>(weak.lock()))
                    self->checkUnreadMember();
            },
            ui::ControlEvent::TouchUpInside);
        contentView().addSubview(counter_);
    }
    if (counter_)
        counter_->setHidden(true);
    // Must follow the creation of the counter, since placeCounter skips a missing one, and precede
    // showCounter, which keeps the origin set here.
    placeControls(frame);
    if (isLeft())
        return;
    auto now = static_cast<std::int64_t>(foundation::Clock::shared()->now());
    // The state is built afresh on each binding; refreshCell instead derives the new state from
    // the old one.
    counterState_ = JTJmxRules::builtCounter(*letter_, now, timeDifference_, message->timeStamp);
    showCounter();
}

void JTChatJmxBaseCell::placeMark(double y)
{
    ui::Rect frame = backMaskImageView()->frame();
    // The spinner and the retry mark share one square, whose right edge is 10 points left of the
    // frame: -38 + 28.
    ui::Rect mark { frame.x() - 38, y, 28, 28 };
    if (activityIndicatorView())
        activityIndicatorView()->setFrame(mark);
    if (msgRetryBtn())
        msgRetryBtn()->setFrame(mark);
}

void JTChatJmxBaseCell::placeCounter(double x, double y)
{
    // 13 points high as laid out; the title's glyphs need 17, so the frame grows 2 each way.
    if (counter_)
        counter_->setFrame({ x, y - 2, 50, kCounterHeight });
}

bool JTChatJmxBaseCell::refreshCell(const std::shared_ptr<MessageModel>& message)
{
    // Rows are matched by message id, so a different object for the same message is accepted.
    if (!message || !messageModel() || message->messageID != messageModel()->messageID)
        return false;
    // The bound model takes the new text too, so binding it again parses the updated letter.
    messageModel()->msg = message->msg;
    letter_ = JTJmxObject::parsed(message->msg);
    if (isLeft())
        return true;
    counterState_ = JTJmxRules::refreshedCounter(counterState_, *letter_);
    showCounter();
    return true;
}

void JTChatJmxBaseCell::showCounter()
{
    if (!counter_ || isLeft())
        return;
    const auto& c = counterState_;
    counter_->setTitle(c.title);
    counter_->setTitleColor(c.tappable ? ui::Color::rgb(92, 154, 254) : ui::Color::lightGray());
    // The title has to be set before the measuring below, which offers 1000 points of width and
    // keeps at least 1.
    counter_->setEnabled(c.tappable);
    // Sized to its title, keeping its origin.
    ui::Size fit = counter_->titleLabel().sizeThatFits({ 1000, kCounterHeight });
    ui::Rect f = counter_->frame();
    counter_->setFrame({ f.x(), f.y(), std::max(fit.width, 1.0), kCounterHeight });
    // Read at each call: a counter prepared while the letter was being sent appears when
    // sendStateChanged comes here again.
    bool sent = messageModel() && messageModel()->msgSendState == 0;
    counter_->setHidden(c.hidden || !sent);
}

void JTChatJmxBaseCell::checkUnreadMember()
{
    // The method is public, so the tappable state is checked here as well as on the button.
    if (!counterState_.tappable || isLeft())
        return;
    unreadMembersTapped(memberIDs(letter_->unReadMembers),
        letter_->creatorID.isString() ? letter_->creatorID.string() : std::string());
}

void JTChatJmxBaseCell::remove()
{
    removeTapped();
}
