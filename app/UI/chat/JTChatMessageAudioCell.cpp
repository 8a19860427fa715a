// A received voice is fetched when its bubble is built and the conversation cache does not
// mark it fetched. The fetch's answer carries the message id it was started for: a cell that
// shows another message by then (the history screen refills cells) is left alone, and the
// files and the cache entry still serve the next bubble of that message.
#include "app/UI/chat/JTChatMessageAudioCell.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/model/JTChatModel.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/UI/chat/model/JTVoicePlaybackService.h"
#include "app/UI/chat/model/VoiceFetch.h"
#include "app/api/models/JTSessionInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <charconv>
#include <filesystem>

namespace {

constexpr const char* kTag = "voice";

// The length label keeps the label's standard font.
ui::Font lengthFont()
{
    return ui::Font::system(17);
}

// Reads a leading number and ignores what follows it, so "7s" counts 7. Leading spaces are not
// skipped by from_chars, so " 7" counts 0, as does empty text.
double durationSeconds(const std::string& text)
{
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    return ec == std::errc() ? value : 0;
}

}  // namespace

JTChatMessageAudioCell::Geometry JTChatMessageAudioCell::measure(const std::string& duration,
    bool isLeft, bool isGroup, double timeRowBottom, double screenWidth)
{
    double t = timeRowBottom;
    // The bubble grows by 2 points a second from a base of 80: a 10-second voice is 100 wide. On a
    // 375-point screen it spans 37 to 137 when received and 238 to 338 when sent.
    double width = 2 * durationSeconds(duration) + 80;
    Geometry g;
    g.bubble = { isLeft ? 37 : screenWidth - 37 - width, t + 3.5, width, 38 };
    // The wave lies 33 points inside the bubble's avatar-side edge on both sides (70 - 37, and 338
    // - 305 at a width of 375), whatever the duration. The length label goes to the opposite end.
    g.wave = { isLeft ? 70 : screenWidth - 85, t + 15, 15, 15 };
    g.length = chatbubble::glyphFrame(
        { isLeft ? g.bubble.maxX() - 5 - 30 : g.bubble.x() + 5, t + 15, 30, 15 }, lengthFont());
    if (isLeft) {
        g.unreadDot = { g.length.maxX() + 10, g.bubble.y(), 5, 5 };
        g.fetchSpinner = { g.bubble.maxX(), g.wave.y() - 6.5, 28, 28 };
    }
    // The avatar starts 8 below the time row and is 40 high, which with 2 to spare makes 50. A
    // group row adds the 12-point slot for the name under the avatar.
    g.rowHeight = (isGroup ? 62 : 50) + t;
    return g;
}

std::shared_ptr<JTChatMessageAudioCell> JTChatMessageAudioCell::create(std::string reuseIdentifier,
    const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
    bool isShowTimeStamp, std::weak_ptr<JTChatMessageAudioCellDelegate> delegate)
{
    // The cell must be owned by a shared_ptr before it is filled, because the fill hands out
    // weak_from_this() to observers and button actions. That is why none of this happens in the
    // constructor.
    auto cell = std::make_shared<JTChatMessageAudioCell>(std::move(reuseIdentifier));
    cell->reuseCell(message, session, isShowTimeStamp, std::move(delegate));
    return cell;
}

JTChatMessageAudioCell::JTChatMessageAudioCell(std::string reuseIdentifier)
    : JTChatMessageBaseCell(std::move(reuseIdentifier))
{
}

JTChatMessageAudioCell::~JTChatMessageAudioCell()
{
    if (timer_)
        timer_->invalidate();
}

// The order matters: the old animation is stopped before the message changes, and the fetch comes
// after fill(), which sets the side and the message and creates the button, wave and spinner that
// the fetch touches.
void JTChatMessageAudioCell::reuseCell(const std::shared_ptr<MessageModel>& message,
    const std::shared_ptr<JTSessionInfo>& session, bool isShowTimeStamp,
    std::weak_ptr<JTChatMessageAudioCellDelegate> delegate)
{
    delegate_ = std::move(delegate);
    observePlayback();
    if (timer_) {
        // The timer belongs to the previous message's playback. A refilled cell animates again
        // only when a new start notification names its message.
        timer_->invalidate();
        timer_.reset();
    }
    fill(message, session, isShowTimeStamp);
    heightForCell = button_->frame().height() + 12;
    startFetchIfNeeded(false);
}

void JTChatMessageAudioCell::observePlayback()
{
    // Cells are refilled many times but must register once; otherwise one notification would be
    // handled several times over.
    if (observingPlayback_)
        return;
    observingPlayback_ = true;
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<ui::View> weak = weak_from_this();
    center.addObserver(this, chatntf::kAudioDidStart, [weak](const foundation::Notification& n) {
        if (auto self = std::static_pointer_cast<JTChatMessageAudioCell>(weak.lock()))
            self->didStartPlay(n.userInfo.get(chatntf::kMessageIdKey).string());
    });
    center.addObserver(this, chatntf::kAudioDidEnd, [weak](const foundation::Notification&) {
        if (auto self = std::static_pointer_cast<JTChatMessageAudioCell>(weak.lock()))
            self->didEndPlay();
    });
}

std::string JTChatMessageAudioCell::restingImageName() const
{
    return isLeft() ? "ReceiverVoiceNodePlaying" : "SenderVoiceNodePlaying";
}

// Called from fill() once the message, session, side and time row are set. The views are made on
// first use and then only moved and restyled, so each property that depends on the side has to be
// set again here on every call.
ui::Rect JTChatMessageAudioCell::layoutContent()
{
    auto& content = contentView();
    const auto& message = *messageModel();
    const std::string duration = message.chatVoiceData ? message.chatVoiceData->duration : "";
    Geometry g = measure(duration, isLeft(), sessionInfo() && sessionInfo()->isGroup(),
        timeRowBottom(), screenWidth());

    if (!button_) {
        button_ = ui::Button::create();
        std::weak_ptr<ui::View> weak = weak_from_this();
        button_->addAction(
            [weak](ui::Control&) {
                if (auto self = std::static_pointer_cast<JTChatMessageAudioCell>(weak.lock()))
                    self->playAudioAction();
            },
            ui::ControlEvent::TouchUpInside);
        content.addSubview(button_);
        wave_ = std::make_shared<ui::ImageView>();
        content.addSubview(wave_);
        length_ = std::make_shared<ui::Label>();
        content.addSubview(length_);
    }
    button_->setFrame(g.bubble);
    // The button is raised first and the wave and length after it, so both are drawn above the
    // button that covers the whole bubble.
    content.bringSubviewToFront(button_.get());
    wave_->setFrame(g.wave);
    wave_->setImage(ui::Image::named(restingImageName()));
    content.bringSubviewToFront(wave_.get());
    length_->setFrame(g.length);
    length_->setFont(lengthFont());
    // Shows the payload's text as it came, while the bubble's width uses the parsed number.
    length_->setText(duration + "″");
    length_->setTextAlignment(isLeft() ? ui::TextAlignment::Right : ui::TextAlignment::Left);
    length_->setTextColor(isLeft() ? ui::Color::black() : ui::Color::white());
    content.bringSubviewToFront(length_.get());

    if (isLeft()) {
        if (!dot_) {
            dot_ = std::make_shared<ui::ImageView>(ui::Image::named("msg_redot_small"));
            content.addSubview(dot_);
        }
        dot_->setFrame(g.unreadDot);
        dot_->setHidden(message.isRead);
        content.bringSubviewToFront(dot_.get());
        if (!fetchSpinner_) {
            fetchSpinner_ = std::make_shared<ui::ActivityIndicatorView>(
                ui::ActivityIndicatorView::Style::Gray);
            fetchSpinner_->color = ui::Color::white(0.8);
            content.addSubview(fetchSpinner_);
        }
        fetchSpinner_->setFrame(g.fetchSpinner);
        // Received voices start disabled until the cache says the files are there.
        button_->setEnabled(false);
        // The wave stays hidden along with the disabled button until startFetchIfNeeded() finds
        // the files in the cache or fetchEnded() reports success.
        wave_->setHidden(true);
    } else {
        // The cell may have shown a received message before, so its dot can still exist and has to
        // be hidden for a sent one.
        if (dot_)
            dot_->setHidden(true);
        button_->setEnabled(true);
        wave_->setHidden(false);
    }
    // Clears a spinner left from the previous message. If this message still needs its files,
    // startFetchIfNeeded() starts it again straight after the fill.
    if (fetchSpinner_) {
        fetchSpinner_->stopAnimating();
        fetchSpinner_->setHidden(true);
    }
    return g.bubble;
}

// Fetch -----------------------------------------------------------------------------------------

void JTChatMessageAudioCell::startFetchIfNeeded(bool force)
{
    if (!isLeft())
        return;
    const auto& message = messageModel();
    auto files = chatbubble::voiceFilesFor(*message, sessionInfo() ? sessionInfo()->sessionID : "");
    if (!files)
        return;
    // `force` passes over the cache's mark. playAudioAction() uses it when the WAV is not on disk,
    // where the mark alone would end the fetch here.
    if (!force && chatbubble::isVoiceFetched(*files)) {
        button_->setEnabled(true);
        wave_->setHidden(false);
        return;
    }
    const std::string url = message->chatVoiceData ? message->chatVoiceData->voiceUrl : "";
    if (url.empty())
        return;
    // The spinner starts before the check for a running fetch because a refill with the same
    // message has just stopped it, and no second fetch will come along to start it.
    fetchSpinner_->setHidden(false);
    fetchSpinner_->startAnimating();
    if (fetchingID_ == message->messageID)
        return;  // the one in flight will answer
    fetchingID_ = message->messageID;
    std::weak_ptr<ui::View> weak = weak_from_this();
    std::string id = message->messageID;
    // The callback holds its own copy of the id and only a weak reference, so a running fetch does
    // not keep the cell alive and can be matched to the message it was for.
    chatbubble::fetchVoice(*files, url, [weak, id](bool ok) {
        if (auto self = std::static_pointer_cast<JTChatMessageAudioCell>(weak.lock()))
            self->fetchEnded(id, ok);
    });
}

void JTChatMessageAudioCell::fetchEnded(const std::string& messageID, bool ok)
{
    // After a refill, fetchingID_ may already name a newer fetch; the answer of an older one must
    // not clear it.
    if (fetchingID_ == messageID)
        fetchingID_.clear();
    // The history screen may have refilled this cell with another message meanwhile.
    if (!messageModel() || messageModel()->messageID != messageID)
        return;
    fetchSpinner_->stopAnimating();
    fetchSpinner_->setHidden(true);
    // A failed fetch still leaves the bubble tappable: the tap fetches again.
    button_->setEnabled(true);
    wave_->setHidden(!ok);
}

// Tap and animation -----------------------------------------------------------------------------

void JTChatMessageAudioCell::playAudioAction()
{
    const auto& message = messageModel();
    // Marking comes before the file check, so a tap that only starts a fetch also counts the voice
    // as read.
    if (isLeft() && !message->isRead) {
        dot_->setHidden(true);
        JTChatModel::markPlayed(message);
    }
    if (isLeft()) {
        auto files
            = chatbubble::voiceFilesFor(*message, sessionInfo() ? sessionInfo()->sessionID : "");
        // Looks at the WAV on disk rather than the cache. The return leaves the voice unplayed:
        // fetchEnded() enables the bubble but does not start the player, so playing takes another
        // tap.
        if (files && !foundation::FileManager::defaultManager().fileExists(files->wavPath)) {
            startFetchIfNeeded(true);
            return;
        }
    }
    wave_->setImage(ui::Image::named(restingImageName()));
    foundation::Dictionary info;
    // Only asks for playback. The animation begins in didStartPlay(), when the start notification
    // with this message's id arrives.
    info.set(chatntf::kMessageIdKey, message->messageID);
    foundation::NotificationCenter::defaultCenter().post(chatntf::kAudioPlay, {}, info);
}

void JTChatMessageAudioCell::didStartPlay(const std::string& messageID)
{
    // Every voice cell receives the notification; only one showing the named message may animate.
    if (!messageModel() || messageID != messageModel()->messageID)
        return;
    // A second start without an end between would otherwise leave two timers advancing the same
    // counter.
    if (timer_)
        timer_->invalidate();
    std::weak_ptr<ui::View> weak = weak_from_this();
    timer_ = foundation::Timer::scheduled(kFrameSeconds, true, [weak](foundation::Timer&) {
        if (auto self = std::static_pointer_cast<JTChatMessageAudioCell>(weak.lock()))
            self->timerAction();
    });
}

void JTChatMessageAudioCell::timerAction()
{
    // The counter lives in the playback service, so the frame position survives a change of timer.
    // From 0 the first tick makes it 1, and the picture names end in 001, 002, 000, 001 and so on.
    auto& counter = JTVoicePlaybackService::shared()->animationCounter;
    ++counter;
    std::string name = restingImageName() + "00" + std::to_string(counter % 3);
    foundation::logInfo(kTag, name);
    wave_->setImage(ui::Image::named(name));
}

// The end notification's id is not looked at: every voice cell returns to its resting picture,
// whether it was animating or not. The null checks cover an end that comes before the first
// layout.
void JTChatMessageAudioCell::didEndPlay()
{
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    JTVoicePlaybackService::shared()->animationCounter = 0;
    if (wave_)
        wave_->setImage(ui::Image::named(restingImageName()));
    if (button_)
        button_->setEnabled(true);
}

// Menu and resend -------------------------------------------------------------------------------

std::shared_ptr<JTChatMessageCommonDelegate> JTChatMessageAudioCell::commonDelegate() const
{
    return delegate_.lock();
}

void JTChatMessageAudioCell::forward()
{
    if (auto d = delegate_.lock())
        d->forwardMessage(messageModel());
}

void JTChatMessageAudioCell::remove()
{
    if (auto d = delegate_.lock())
        d->removeMessage(messageModel());
}

void JTChatMessageAudioCell::resend()
{
    const auto& message = messageModel();
    // The path is worked out again from the conversation folder, the voice's name with an .amr
    // ending, and the message id.
    auto folder = chatbubble::conversationFolder(sessionInfo() ? sessionInfo()->sessionID : "");
    const std::string name = message->chatVoiceData ? message->chatVoiceData->voiceName : "";
    auto local = chatbubble::localFileName(
        chatbubble::baseName(name) + ".amr", message->messageID, ".amr");
    // Leaving here keeps the retry button visible, as it is hidden only once there is a path to
    // send.
    if (!folder || !local) {
        foundation::logWarning(kTag, "voice of " + message->messageID + " has no file to send");
        return;
    }
    msgRetryBtn()->setHidden(true);
    resendVoice(message, (std::filesystem::path(*folder) / *local).string());
}
