// The frame's build and refill run the same steps, so a refilled bubble ends exactly as a new
// one: every piece is made when missing, moved, and shown or hidden for the new message. The
// send notifications are matched by message id; the state itself always comes from the
// finished message that the sender posted.
#include "app/UI/chat/JTChatMessageBaseCell.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/model/ContactMemo.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/UI/conversations/engine/JTSendSettler.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/JTAvatarImageView.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

#include <set>
#include <string>

namespace {
constexpr const char* kTag = "chat";
}

JTChatMessageBaseCell::JTChatMessageBaseCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    setBackgroundColor(ui::Color::clear());
    selectionStyle = ui::TableViewCellSelectionStyle::None;
}

JTChatMessageBaseCell::~JTChatMessageBaseCell()
{
    // Also removes what a subclass registered under the same object, such as the voice cell's
    // playback observers.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void JTChatMessageBaseCell::installTap(std::function<void(JTChatMessageBaseCell&)> action)
{
    // Only the first action is kept, even after refills. It should therefore read the message from
    // the cell it is given instead of capturing one.
    if (tapInstalled_)
        return;
    tapInstalled_ = true;
    std::weak_ptr<ui::View> weak = weak_from_this();
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [weak, action = std::move(action)](ui::GestureRecognizer&) {
            if (auto self = std::static_pointer_cast<JTChatMessageBaseCell>(weak.lock()))
                action(*self);
        }));
}

double JTChatMessageBaseCell::screenWidth() const
{
    return ui::Screen::bounds().width();
}

// Run from fill() and not from the constructor: weak_from_this() needs a shared owner, and
// hasSendState() is answered by the finished subclass.
void JTChatMessageBaseCell::startObserving()
{
    if (observing_)
        return;
    observing_ = true;
    // Bubbles without a send state get neither the send observers nor the long press. The flag is
    // already set, so later refills return at the top.
    if (!hasSendState())
        return;
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<ui::View> weak = weak_from_this();
    center.addObserver(this, chatntf::kSendProgress, [weak](const foundation::Notification& n) {
        if (auto self = std::static_pointer_cast<JTChatMessageBaseCell>(weak.lock()))
            self->sendProgress(n.userInfo.get(chatntf::kMessageIdKey).string());
    });
    // Progress carries just a message id, while completion carries the finished message, from
    // which the outcome is copied.
    center.addObserver(this, chatntf::kSendComplete, [weak](const foundation::Notification& n) {
        if (auto self = std::static_pointer_cast<JTChatMessageBaseCell>(weak.lock()))
            self->sendComplete(n.userInfo.get(chatntf::kMessageModelKey).objectAs<MessageModel>());
    });
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = std::static_pointer_cast<JTChatMessageBaseCell>(weak.lock()))
            self->longPress(g);
    });
    addGestureRecognizer(press);
}

// Building and refilling --------------------------------------------------------------------------

void JTChatMessageBaseCell::fill(const std::shared_ptr<MessageModel>& message,
    const std::shared_ptr<JTSessionInfo>& session, bool showTimeStamp)
{
    // Checked only in builds with asserts on; the message is dereferenced below in any case.
    assert(message && "a bubble needs a message");
    startObserving();
    // The message and session are stored before anything is laid out, because the subclass hooks
    // called further down, such as layoutContent(), read them from the cell.
    message_ = message;
    session_ = session;
    double width = screenWidth();
    auto& content = contentView();

    // The time row has to be settled first: the avatar's top and the bubble's frame are measured
    // from its bottom. An unwanted label is dropped, not just hidden.
    if (showTimeStamp) {
        if (!timeLabel_) {
            timeLabel_ = std::make_shared<ui::Label>();
            content.addSubview(timeLabel_);
        }
        chatbubble::layoutTimeRow(*timeLabel_, message->timeStamp, timeFontSize(), width);
    } else if (timeLabel_) {
        timeLabel_->removeFromSuperview();
        timeLabel_.reset();
    }

    isLeft_ = chatbubble::isLeftMessage(*message);
    contacterID_ = chatbubble::contacterIDFor(*message, isLeft_);
    std::shared_ptr<JTContacter> contact
        = chatbubble::memoizedContact(session ? session->sessionID : std::string(), contacterID_);

    double top = avatarTop();
    // Both sides keep a 15-point margin: on a 375-point screen a sent message's avatar spans 320
    // to 360, a received one's 15 to 55.
    ui::Rect avatarFrame { isLeft_ ? 15 : width - 55, top, 40, 40 };
    if (!avatar_) {
        avatar_ = JTAvatarImageView::createWithContacter(avatarFrame, contact);
        std::weak_ptr<ui::View> weak = weak_from_this();
        avatar_->setUserInteractionEnabled(true);
        // Added once, with the avatar. avatarTapped() reads contacterID_ at the time of the tap,
        // so after a refill it opens the new message's contact.
        avatar_->addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
                if (auto self = std::static_pointer_cast<JTChatMessageBaseCell>(weak.lock()))
                    self->avatarTapped();
            }));
        content.addSubview(avatar_);
    } else {
        avatar_->setFrame(avatarFrame);
        avatar_->reusedWithContacter(contact);
    }

    bool group = session && session->isGroup();
    if (group) {
        if (!nameLabel_) {
            nameLabel_ = std::make_shared<ui::Label>();
            nameLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", 10));
            nameLabel_->setTextColor(ui::Color::white(128.0 / 255));
            nameLabel_->setTextAlignment(ui::TextAlignment::Center);
            nameLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
            content.addSubview(nameLabel_);
        }
        nameLabel_->setHidden(false);
        // The contact may be unknown; the text is then emptied so that the previous message's name
        // does not remain.
        nameLabel_->setText(contact ? contact->name : std::string());
        // Wholly under the avatar, which is drawn over everything else in the row: a line
        // taller than the 12-point slot grows downwards, not up under the avatar.
        ui::Rect name = chatbubble::glyphFrame(
            { avatarFrame.x(), avatarFrame.maxY(), 40, 12 }, nameLabel_->font());
        nameLabel_->setFrame({ name.x(), avatarFrame.maxY(), name.width(), name.height() });
    } else if (nameLabel_) {
        nameLabel_->setHidden(true);
    }

    if (!bubble_) {
        bubble_ = std::make_shared<chatbubble::BubbleImageView>();
        // Inserted at the back, so the content that layoutContent() adds lies over the bubble
        // picture.
        content.insertSubview(bubble_, 0);
    }
    // The subclass places its own content and returns the bubble's rectangle; the picture, the
    // badge and the send marks below are all positioned from it.
    ui::Rect bubbleFrame = layoutContent();
    bubble_->setFrame(bubbleFrame);
    bubble_->setHidden(!drawsBubblePicture());
    if (drawsBubblePicture()) {
        if (isLeft_)
            bubble_->setStretchableImage(ui::Image::named("bubble_left"), 44, 26);
        else
            bubble_->setStretchableImage(chatbubble::skinImage("bubble_right"), 13, 26);
    }

    ui::Size badge = badgeSize();
    // A badge size of zero width is how a kind of bubble opts out of the badge.
    if (message->isTurnTask && badge.width > 0) {
        if (!badge_) {
            badge_ = std::make_shared<ui::ImageView>();
            content.addSubview(badge_);
        }
        double k = layout::layoutScaleFactor();
        double w = badge.width * k, h = badge.height * k;
        badge_->setImage(ui::Image::named(isLeft_ ? "msg_mes_right" : "msg_mes_left"));
        // The badge sits in the bubble's top corner away from the avatar: the right end of a
        // received bubble, the left end of a sent one.
        badge_->setFrame(
            { isLeft_ ? bubbleFrame.maxX() - w : bubbleFrame.x(), bubbleFrame.y(), w, h });
        badge_->setHidden(false);
        content.bringSubviewToFront(badge_.get());
    } else if (badge_) {
        badge_->setHidden(true);
    }

    if (!isLeft_ && hasSendState()) {
        // The spinner and the retry button are created together, so a test of spinner_ elsewhere
        // in this class stands for both.
        if (!spinner_) {
            spinner_ = std::make_shared<ui::ActivityIndicatorView>(
                ui::ActivityIndicatorView::Style::Gray);
            spinner_->color = ui::Color::white(0.8);
            content.addSubview(spinner_);
            retry_ = ui::Button::create();
            retry_->setImage(ui::Image::named("msg_send_fail"));
            std::weak_ptr<ui::View> weak = weak_from_this();
            retry_->addAction(
                [weak](ui::Control&) {
                    if (auto self = std::static_pointer_cast<JTChatMessageBaseCell>(weak.lock()))
                        self->msgRetryBtnAction();
                },
                ui::ControlEvent::TouchUpInside);
            content.addSubview(retry_);
        }
        // A 28-point square, 10 points left of the bubble and centred on its height. For a sent
        // voice bubble at x = 238, y = 3.5 and height 38, it lands at x = 200 and y = 8.5. The two
        // marks share it, as only one shows at a time.
        ui::Rect mark { bubbleFrame.x() - 10 - 28,
            bubbleFrame.y() + (bubbleFrame.height() - 28) / 2, 28, 28 };
        spinner_->setFrame(mark);
        retry_->setFrame(mark);
    }
    // Bubbles reach under the avatar's edge; the avatar shows whole over any of them.
    content.bringSubviewToFront(avatar_.get());
    // Comes last, as it needs the new side and the marks made above.
    showSendState();
}

void JTChatMessageBaseCell::showSendState()
{
    // No marks exist until the cell has held a sent message of a kind with a send state.
    if (!spinner_)
        return;
    // Both marks are switched off before the state is read, so nothing is left from the previous
    // message. A received message stops there; a sent one shows retry for state 2, the spinner for
    // state 1, and neither for other values.
    spinner_->stopAnimating();
    spinner_->setHidden(true);
    retry_->setHidden(true);
    if (isLeft_)
        return;
    if (message_->msgSendState == 2) {
        retry_->setHidden(false);
    } else if (message_->msgSendState == 1) {
        spinner_->setHidden(false);
        spinner_->startAnimating();
    }
}

// Send state --------------------------------------------------------------------------------------

void JTChatMessageBaseCell::sendProgress(const std::string& messageID)
{
    // Each cell with a send state hears every message's progress, so other ids are ignored.
    // Received messages and cells without marks have nothing to update.
    if (!message_ || messageID != message_->messageID || isLeft_ || !spinner_)
        return;
    // No bubble of a message on its way offers to send it again, whatever shows its progress;
    // every bubble of it holds it as sending until its outcome comes.
    message_->msgSendState = 1;
    retry_->setHidden(true);
    // A bubble that does not follow the progress gets no spinner here, but its state is still set
    // to 1 and its retry button hidden.
    if (followsSendProgress()) {
        spinner_->setHidden(false);
        spinner_->startAnimating();
    }
    sendStateChanged();
}

void JTChatMessageBaseCell::sendComplete(const std::shared_ptr<MessageModel>& finished)
{
    if (!finished || !message_ || finished->messageID != message_->messageID)
        return;
    // The posted message may be a different object from the one this bubble holds, so the state is
    // copied over. A later refill with the held message then shows the same outcome.
    message_->msgSendState = finished->msgSendState;
    if (!isLeft_ && spinner_) {
        // State 0 clears both marks and state 2 swaps the spinner for retry. Any other state
        // leaves the marks as they are.
        if (finished->msgSendState == 0) {
            spinner_->stopAnimating();
            spinner_->setHidden(true);
            retry_->setHidden(true);
        } else if (finished->msgSendState == 2) {
            spinner_->stopAnimating();
            spinner_->setHidden(true);
            retry_->setHidden(false);
        }
    }
    sendStateChanged();
}

// Gestures and resend -----------------------------------------------------------------------------

void JTChatMessageBaseCell::longPress(ui::GestureRecognizer& g)
{
    // The recognizer reports several states during one press; acting only on the first asks for
    // the menu once.
    if (g.state() != ui::GestureState::Began)
        return;
    if (auto delegate = commonDelegate())
        delegate->showActionDelegate(message_);
}

void JTChatMessageBaseCell::avatarTapped()
{
    if (auto delegate = commonDelegate())
        delegate->showContacter(contacterID_);
}

void JTChatMessageBaseCell::msgRetryBtnAction()
{
    foundation::logInfo(kTag, retryLogLine());
    std::weak_ptr<ui::View> weak = weak_from_this();
    // weak_from_this() yields a ui::View, which has to be cast down to this class before it can be
    // passed as an alert delegate. The alert is held in alert_ after this call returns.
    alert_ = std::make_shared<ui::AlertView>("", "重发该消息？",
        std::static_pointer_cast<ui::AlertViewDelegate>(
            std::static_pointer_cast<JTChatMessageBaseCell>(weak.lock())),
        "取消", std::vector<std::string> { "确定" });
    alert_->show();
}

void JTChatMessageBaseCell::clickedButtonAtIndex(ui::AlertView&, long index)
{
    // Index 1 is the confirming button, the first after the cancel button at 0. Cancelling leaves
    // the message and its retry mark as they were.
    if (index == 1)
        resend();
}

namespace {

// The one resend: the settler refuses a message whose send is on its way (from this bubble, a
// bubble of the same message made meanwhile, or the resend after a login).
void sendAgain(const std::shared_ptr<MessageModel>& message, const std::string& path)
{
    auto store = JTIMSessionDataBaseNew::shareInstance();
    // A refusal is only logged; nothing is reported to the caller, so a bubble cannot tell from
    // the call whether the send began.
    if (!JTSendSettler::sendAgain(store, message, path))
        foundation::logInfo(kTag, "resend of " + message->messageID + " not started");
}

}  // namespace

void JTChatMessageBaseCell::resendText(const std::shared_ptr<MessageModel>& message)
{
    // A text has no file to send, hence the empty path; images and voices pass the path of their
    // local file.
    sendAgain(message, {});
}

void JTChatMessageBaseCell::resendImage(
    const std::shared_ptr<MessageModel>& message, const std::string& imagePath)
{
    sendAgain(message, imagePath);
}

void JTChatMessageBaseCell::resendVoice(
    const std::shared_ptr<MessageModel>& message, const std::string& voicePath)
{
    sendAgain(message, voicePath);
}
