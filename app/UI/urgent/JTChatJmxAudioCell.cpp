/*
 * Lays out and runs the chat row of a voice letter. reuseCell is the way in for new and recycled
 * rows alike: it binds the message through the base class, then leaves the download of a received
 * voice to the moment a window is there. A tap does not play anything itself. It posts a play
 * notification, and the start and end notifications that come back drive the speaker animation.
 * Message ids tie the late answers, from the download and from the player, to the letter the row
 * shows now.
 */
#include "app/UI/urgent/JTChatJmxAudioCell.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/model/JTChatModel.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/UI/chat/model/JTVoicePlaybackService.h"
#include "app/UI/chat/model/VoiceFetch.h"
#include "app/api/models/JTSessionInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

std::string sessionIDOf(const std::shared_ptr<JTSessionInfo>& session)
{
    return session ? session->sessionID : std::string();
}

}  // namespace

// Everything hangs from the bottom of the time row and the side of the sender. With timeRowBottom
// 20 and a width of 100, a received frame starts at x 37, y 23.5 and ends at x 137; its length
// text spans 97 to 127. On a 320-point screen an own frame spans 183 to 283, with the speaker at
// 235.
JTChatJmxAudioCell::Geometry JTChatJmxAudioCell::layout(
    std::int64_t seconds, bool isLeft, double timeRowBottom, double screenWidth)
{
    double t = timeRowBottom;
    double w = JTJmxRules::voiceBubbleWidth(seconds);
    Geometry g;
    g.frame = { isLeft ? 37 : screenWidth - 37 - w, t + 3.5, w, 58 };
    g.speaker = { isLeft ? 70 : screenWidth - 85, t + 35, 15, 15 };
    g.length = { isLeft ? g.frame.maxX() - 40 : g.frame.x() + 5, t + 35, 30, 15 };
    // An own letter leaves these two rects at their defaults; layoutContent reads them for
    // received letters alone.
    if (isLeft) {
        g.redDot = { g.length.maxX() + 10, t + 23.5, 5, 5 };
        g.fetchSpinner = { g.frame.maxX(), g.speaker.maxY() - 6.5, 28, 28 };
    }
    return g;
}

std::shared_ptr<JTChatJmxAudioCell> JTChatJmxAudioCell::create(
    const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
    bool isShowTimeStamp, std::int64_t timeDifference,
    std::weak_ptr<JTChatJmxAudioCellDelegate> delegate)
{
    auto cell = std::make_shared<JTChatJmxAudioCell>();
    // Binding happens after make_shared, not in the constructor, because the callbacks set up on
    // the way use weak_from_this, which is empty until a shared_ptr owns the cell.
    cell->reuseCell(message, session, isShowTimeStamp, timeDifference, std::move(delegate));
    return cell;
}

JTChatJmxAudioCell::JTChatJmxAudioCell(std::string reuseIdentifier)
    : JTChatJmxBaseCell(std::move(reuseIdentifier))
{
}

JTChatJmxAudioCell::~JTChatJmxAudioCell()
{
    // The timer repeats and its callback never ends it, so a cell destroyed during playback has to
    // end it here.
    if (timer_)
        timer_->invalidate();
}

void JTChatJmxAudioCell::reuseCell(const std::shared_ptr<MessageModel>& message,
    const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
    std::int64_t timeDifference, std::weak_ptr<JTChatJmxAudioCellDelegate> delegate)
{
    delegate_ = std::move(delegate);
    observePlayback();
    // This timer animates the previous message; left running, it would move the speaker of the
    // newly bound one.
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    bind(message, session, isShowTimeStamp, timeDifference);
    // Set after bind, since the fetch reads the new letter and changes views that layoutContent
    // creates. If no window is there yet, the flag waits for didMoveToWindow.
    fetchPending_ = true;
    fetchWhenShown();
}

void JTChatJmxAudioCell::didMoveToWindow()
{
    JTChatJmxBaseCell::didMoveToWindow();
    fetchWhenShown();
}

void JTChatJmxAudioCell::fetchWhenShown()
{
    if (!fetchPending_ || !window())
        return;
    // Cleared before fetching, so leaving and entering a window again starts no second fetch for
    // the same binding.
    fetchPending_ = false;
    startFetchIfNeeded(false);
}

// This name is also the stem of the animation pictures: timerAction appends "00" and a digit to
// it.
std::string JTChatJmxAudioCell::restingImageName() const
{
    return isLeft() ? "ReceiverVoiceNodePlaying" : "SenderVoiceNodePlaying";
}

void JTChatJmxAudioCell::showSpeaker(const std::string& name)
{
    // Kept even while speaker_ does not exist, so speakerImageName() agrees with the last request.
    speakerName_ = name;
    if (speaker_)
        speaker_->setImage(ui::Image::named(name));
}

void JTChatJmxAudioCell::observePlayback()
{
    // reuseCell comes here on every binding, but one registration serves the cell for life: the
    // handlers compare ids with the message bound when the notification arrives.
    if (observingPlayback_)
        return;
    observingPlayback_ = true;
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The handlers hold the cell weakly, so being registered does not keep it alive.
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<JTChatJmxAudioCell>(weak.lock()); };
    center.addObserver(this, chatntf::kAudioPlay, [self](const foundation::Notification& n) {
        if (auto cell = self())
            cell->playRequested(n.userInfo.get(chatntf::kMessageIdKey).string());
    });
    center.addObserver(this, chatntf::kAudioDidStart, [self](const foundation::Notification& n) {
        if (auto cell = self())
            cell->didStartPlay(n.userInfo.get(chatntf::kMessageIdKey).string());
    });
    center.addObserver(this, chatntf::kAudioDidEnd, [self](const foundation::Notification&) {
        if (auto cell = self())
            cell->didEndPlay();
    });
}

ui::Rect JTChatJmxAudioCell::layoutContent()
{
    auto& content = contentView();
    const auto& message = *messageModel();
    // A negative value means there is no usable length; the length text is then left empty.
    std::int64_t seconds = JTJmxRules::durationSeconds(jmxObject());
    Geometry g = layout(seconds, isLeft(), timeRowBottom(), screenWidth());
    // The views are made on the first pass and merely moved and refilled on later ones.
    if (!button_) {
        button_ = ui::Button::create();
        std::weak_ptr<ui::View> weak = weak_from_this();
        button_->addAction(
            [weak](ui::Control&) {
                if (auto self = std::static_pointer_cast<JTChatJmxAudioCell>(weak.lock()))
                    self->playAudioAction();
            },
            ui::ControlEvent::TouchUpInside);
        content.addSubview(button_);
        speaker_ = std::make_shared<ui::ImageView>();
        content.addSubview(speaker_);
        length_ = std::make_shared<ui::Label>();
        length_->setFont(ui::Font::system(12));
        content.addSubview(length_);
    }
    button_->setFrame(g.frame);
    // The order of these calls sets the stacking: the button first, then speaker, text and dot
    // above it.
    content.bringSubviewToFront(button_.get());
    speaker_->setFrame(g.speaker);
    showSpeaker(restingImageName());
    content.bringSubviewToFront(speaker_.get());
    length_->setFrame(g.length);
    // Only a whole number of seconds is shown, whatever text the peer put there.
    length_->setText(seconds < 0 ? std::string() : std::to_string(seconds) + "″");
    length_->setTextAlignment(isLeft() ? ui::TextAlignment::Right : ui::TextAlignment::Left);
    length_->setTextColor(isLeft() ? ui::Color::white(0.2) : ui::Color::lightGray());
    content.bringSubviewToFront(length_.get());
    if (isLeft()) {
        if (!dot_) {
            dot_ = std::make_shared<ui::ImageView>(ui::Image::named("msg_redot_small"));
            content.addSubview(dot_);
        }
        dot_->setFrame(g.redDot);
        dot_->setHidden(message.isRead);
        content.bringSubviewToFront(dot_.get());
        if (!fetchSpinner_) {
            fetchSpinner_ = std::make_shared<ui::ActivityIndicatorView>(
                ui::ActivityIndicatorView::Style::Gray);
            fetchSpinner_->color = ui::Color::white(204.0 / 255);
            content.addSubview(fetchSpinner_);
        }
        fetchSpinner_->setFrame(g.fetchSpinner);
        // A received letter starts untappable and without a speaker. startFetchIfNeeded or
        // fetchEnded turns them on once it is known whether the voice is there.
        button_->setEnabled(false);
        speaker_->setHidden(true);
    } else {
        // A recycled cell may still carry the dot and the disabled button of a received letter.
        if (dot_)
            dot_->setHidden(true);
        button_->setEnabled(true);
        speaker_->setHidden(false);
    }
    // Clears a spinner left from the former binding; startFetchIfNeeded starts it again if this
    // letter needs it.
    if (fetchSpinner_) {
        fetchSpinner_->stopAnimating();
        fetchSpinner_->setHidden(true);
    }
    heightForCell = g.frame.height();
    return g.frame;
}

void JTChatJmxAudioCell::placeControls(const ui::Rect& frame)
{
    // The mark is 28 high and the frame 58, so an offset of 15 centres it: 15 + 14 = 29. The
    // counter ends 10 points before the frame while it has its initial width of 50.
    placeMark(frame.y() + 15);
    placeCounter(frame.x() - 60, frame.y() + 15);
}

// Fetch -----------------------------------------------------------------------------------------

void JTChatJmxAudioCell::startFetchIfNeeded(bool force)
{
    if (!isLeft())
        return;
    const auto& message = messageModel();
    const auto& letter = jmxObject();
    auto files = chatbubble::letterVoiceFilesFor(
        letter.voiceName, message->messageID, sessionIDOf(sessionInfo()));
    // Without file paths the frame stays as layoutContent left it, disabled and with the speaker
    // hidden.
    if (!files)
        return;
    // force skips this shortcut; playAudioAction uses it after finding the wav file missing.
    if (!force && chatbubble::isVoiceFetched(*files)) {
        button_->setEnabled(true);
        speaker_->setHidden(false);
        return;
    }
    const std::string url = letter.content.isString() ? letter.content.string() : std::string();
    // A letter without a link has nothing to load: the frame becomes tappable, but the speaker
    // stays hidden.
    if (url.empty()) {
        button_->setEnabled(true);
        return;
    }
    // The spinner starts before the in-flight check because rebinding the same message has just
    // stopped it in layoutContent, while its fetch still runs.
    fetchSpinner_->setHidden(false);
    fetchSpinner_->startAnimating();
    if (fetchingID_ == message->messageID)
        return;  // the one in flight will answer
    fetchingID_ = message->messageID;
    std::weak_ptr<ui::View> weak = weak_from_this();
    // The id is copied into the callback, as the cell may show another message by the time the
    // answer comes.
    std::string id = message->messageID;
    chatbubble::fetchVoice(*files, url, chatbubble::kMaxLetterVoiceBytes, [weak, id](bool ok) {
        if (auto self = std::static_pointer_cast<JTChatJmxAudioCell>(weak.lock()))
            self->fetchEnded(id, ok);
    });
}

void JTChatJmxAudioCell::fetchEnded(const std::string& messageID, bool ok)
{
    // Cleared only by its own fetch. If the cell went from letter A to B, fetchingID_ holds B, and
    // A's late answer must not erase it, or B could be fetched twice at once.
    if (fetchingID_ == messageID)
        fetchingID_.clear();
    if (!messageModel() || messageModel()->messageID != messageID)
        return;
    fetchSpinner_->stopAnimating();
    fetchSpinner_->setHidden(true);
    // A failure leaves the frame tappable: the tap fetches again.
    button_->setEnabled(true);
    speaker_->setHidden(!ok);
}

// Playback ---------------------------------------------------------------------------------------

void JTChatJmxAudioCell::playAudioAction()
{
    const auto& message = messageModel();
    if (isLeft()) {
        // A received letter whose wav file is missing is fetched instead of played. Nothing plays
        // by itself when that fetch ends; it takes another tap.
        auto files = chatbubble::letterVoiceFilesFor(
            jmxObject().voiceName, message->messageID, sessionIDOf(sessionInfo()));
        if (files && !foundation::FileManager::defaultManager().fileExists(files->wavPath)) {
            startFetchIfNeeded(true);
            return;
        }
    }
    // The speaker rests until kAudioDidStart names this message. The post below also reaches this
    // cell's own playRequested, which hides the red dot.
    showSpeaker(restingImageName());
    foundation::Dictionary info;
    info.set(chatntf::kMessageIdKey, message->messageID);
    foundation::NotificationCenter::defaultCenter().post(chatntf::kAudioPlay, {}, info);
}

void JTChatJmxAudioCell::playRequested(const std::string& messageID)
{
    const auto& message = messageModel();
    if (!message || !isLeft() || messageID != message->messageID)
        return;
    // The dot goes first, before the isRead test, so it disappears even if the message was marked
    // elsewhere; the mark itself is made just for an unread message.
    if (dot_)
        dot_->setHidden(true);
    if (message->isRead)
        return;
    JTChatModel::markPlayed(message);
}

void JTChatJmxAudioCell::didStartPlay(const std::string& messageID)
{
    if (!messageModel() || messageID != messageModel()->messageID)
        return;
    // A second start for the same message replaces the timer; two would advance the pictures at
    // double speed.
    if (timer_)
        timer_->invalidate();
    std::weak_ptr<ui::View> weak = weak_from_this();
    timer_ = foundation::Timer::scheduled(kFrameSeconds, true, [weak](foundation::Timer&) {
        if (auto self = std::static_pointer_cast<JTChatJmxAudioCell>(weak.lock()))
            self->timerAction();
    });
}

void JTChatJmxAudioCell::timerAction()
{
    // The counter is shared through the playback service, not kept per cell. Counting from 0, the
    // pictures run 001, 002, 000 and again, one every 0.3 seconds.
    auto& counter = JTVoicePlaybackService::shared()->animationCounter;
    ++counter;
    showSpeaker(restingImageName() + "00" + std::to_string(counter % 3));
}

// The end notification's id is not looked at: every observing cell goes back to its resting
// picture, whichever message ended. Zeroing the counter makes the next playback begin with picture
// 001.
void JTChatJmxAudioCell::didEndPlay()
{
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    JTVoicePlaybackService::shared()->animationCounter = 0;
    showSpeaker(restingImageName());
    if (button_)
        button_->setEnabled(true);
}

// Delegate and resend ----------------------------------------------------------------------------

std::shared_ptr<JTChatMessageCommonDelegate> JTChatJmxAudioCell::commonDelegate() const
{
    return delegate_.lock();
}

void JTChatJmxAudioCell::resend()
{
    msgRetryBtn()->setHidden(true);
    // A voice letter is a text message carrying the voice's link: nothing is uploaded again.
    resendText(messageModel());
}

void JTChatJmxAudioCell::unreadMembersTapped(
    const std::vector<std::string>& unread, const std::string& creatorID)
{
    // The delegate is held weakly; once its owner is gone the tap does nothing.
    if (auto d = delegate_.lock())
        d->showUnreadMemberList(unread, creatorID);
}

void JTChatJmxAudioCell::removeTapped()
{
    if (auto d = delegate_.lock())
        d->removeMessage(messageModel());
}
