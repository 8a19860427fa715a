/*
 * Shows one urgent letter as a card over the whole screen and reports it as read or put off.
 * create() constructs the pop-up and then builds the card from top to bottom; the text or voice
 * part leaves its lower edge in contentHeight_ for the parts below it. A voice is fetched when it
 * is not yet on disk, and a tap then asks for playback by notification, with start, end and read
 * coming back the same way. The button path reports first and closes on the answer, while a voice
 * played to its end closes first and reports afterwards. closed_ keeps late callbacks and second
 * closings from acting.
 */
#include "app/UI/urgent/JTJMXReadPopupView.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/model/JTAudioPlayerManager.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/UI/chat/model/VoiceFetch.h"
#include "app/UI/urgent/JTChatJmxTextCell.h"
#include "app/UI/urgent/JTJMXReadReports.h"
#include "app/UI/urgent/JTJmxRules.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "platform/device/Analytics.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const char* kTag = "urgent";
const ui::Color kYellow = ui::Color::rgb(255, 228, 40);
const ui::Color kOrange = ui::Color::rgb(230, 103, 0);

// Weak entries, so the list never keeps a pop-up alive. Expired ones are swept out whenever a new
// pop-up is created.
std::vector<std::weak_ptr<JTJMXReadPopupView>>& livePopups()
{
    static std::vector<std::weak_ptr<JTJMXReadPopupView>> popups;
    return popups;
}

// "123_ab" gives "123". Without an underscore find() returns npos and substr() yields the whole
// string.
std::string beforeUnderscore(const std::string& s)
{
    return s.substr(0, s.find('_'));
}

}  // namespace

// The message must not be null, since building and playback read it without a test. build() runs
// after make_shared because its handlers need weak_from_this().
std::shared_ptr<JTJMXReadPopupView> JTJMXReadPopupView::create(ui::Point centre,
    const std::shared_ptr<MessageModel>& message, const std::shared_ptr<JTSessionInfo>& session,
    std::weak_ptr<JTJMXReadPopupViewDelegate> delegate)
{
    assert(message && "a pop-up needs its letter");
    auto popup = std::make_shared<JTJMXReadPopupView>(message, session, std::move(delegate));
    popup->build(centre);
    std::erase_if(livePopups(), [](const auto& weak) { return weak.expired(); });
    livePopups().push_back(popup);
    return popup;
}

// Takes the players away but leaves the pop-ups on screen. The list is emptied too, so a later
// call reaches only pop-ups created after this one.
void JTJMXReadPopupView::stopAllVoices()
{
    for (const auto& weak : livePopups())
        if (auto popup = weak.lock())
            popup->player_.reset();
    livePopups().clear();
}

// The view itself fills the screen, and only the card inside it is placed and moved. Nothing is
// built here, because weak_from_this() is still empty.
JTJMXReadPopupView::JTJMXReadPopupView(const std::shared_ptr<MessageModel>& message,
    const std::shared_ptr<JTSessionInfo>& session,
    std::weak_ptr<JTJMXReadPopupViewDelegate> delegate)
    : ui::View(ui::Screen::bounds())
    , delegate_(std::move(delegate))
    , message_(message)
    , session_(session)
    , letter_(message ? message->msg : std::string())
{
}

// Covers a pop-up destroyed without close(). The observers are registered under the raw this
// pointer, which must not stay in the centre after the object is gone.
JTJMXReadPopupView::~JTJMXReadPopupView()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (timer_)
        timer_->invalidate();
}

// Integer division drops the milliseconds: 90500 becomes 90 seconds. The result has hours and
// minutes but no day.
std::string JTJMXReadPopupView::calculateTimestamp(std::int64_t milliseconds)
{
    return foundation::formatDate(
        foundation::Date { static_cast<double>(milliseconds / 1000) }, "HH:mm");
}

// Prefers sendUserName and falls back to from; in both cases the part from the first underscore on
// is cut off.
std::string JTJMXReadPopupView::senderID(const MessageModel& message)
{
    return beforeUnderscore(!message.sendUserName.empty() ? message.sendUserName : message.from);
}

// Building ---------------------------------------------------------------------------------------

void JTJMXReadPopupView::build(ui::Point centre)
{
    const ui::Rect screen = ui::Screen::bounds();
    // The first two pop-ups of a pile dim the screen; the later ones add no shade.
    setBackgroundColor(
        centre.y <= screen.height() / 2 ? ui::Color::white(0, 0.65) : ui::Color::clear());
    // These three are set before the card is built, as the parts below read them. jid_ may be
    // empty, and then nothing is reported for this letter.
    isVoice_ = letter_.isVoice();
    jid_ = JTJmxRules::letterIDText(letter_);
    timeStamp_ = calculateTimestamp(JTJmxRules::createTimeMs(letter_));

    // On a 375-point screen the card is 345 wide. Its height is provisional and is replaced at the
    // end, once the button's lower edge is known.
    const double c = screen.width() - 30;
    card_ = std::make_shared<ui::View>(ui::Rect { 15, 0, c, kCardHeightBeforeLayout });
    card_->setBackgroundColor(ui::Color::white());
    card_->setCornerRadius(4);
    card_->setClipsToBounds(true);
    addSubview(card_);
    auto header = std::make_shared<ui::View>(ui::Rect { 0, 0, c, 30 });
    header->setBackgroundColor(kYellow);
    card_->addSubview(header);
    auto logo = std::make_shared<ui::ImageView>(ui::Image::namedIfExists("jmx_logo"));
    // The 2.0 keeps the half point: (30 - 17) / 2.0 is 6.5, where integer division would give 6.
    logo->setFrame({ (c - 57.5) / 2, (30 - 17) / 2.0, 57.5, 17 });
    header->addSubview(logo);
    auto quote = std::make_shared<ui::ImageView>(ui::Image::namedIfExists("jmx_quo"));
    quote->setFrame({ 15, 40, 16.5, 15 });
    card_->addSubview(quote);

    // The quote mark ends at y = 55. A voice button then covers 60 to 100, contentHeight_ becomes
    // 100 and the origin line starts at 136. Only a voice letter listens for playback.
    if (isVoice_) {
        observePlayback();
        buildVoice(quote->frame().maxY());
    } else {
        buildText(quote->frame().maxY());
    }

    // Origin line: the IM sender, whom the server vouches for; the body's creator only names
    // him when it agrees.
    std::string name = session_ ? session_->sessionName : std::string();
    std::string text = "创建于" + timeStamp_ + " 来自" + name;
    // For session type 0 the line ends with the session's name; for other types the sender's name
    // follows it.
    if (session_ && session_->sessionType != 0) {
        std::string sender = senderID(*message_);
        std::string creator = letter_.creatorID.isString() ? letter_.creatorID.string() : "";
        if (!creator.empty() && creator != sender)
            foundation::logInfo(
                kTag, "letter creator differs from its sender; the sender is shown");
        auto store = JTContactsDatabase::create();
        // No store, no sender id, no contact and a contact without a name all end in the same
        // anonymous text.
        auto contact
            = store && !sender.empty() ? store->getLocalContacterWithContactID(sender) : nullptr;
        text += "的" + (contact && !contact->name.empty() ? contact->name : std::string("匿名"));
    }
    from_ = std::make_shared<ui::Label>();
    from_->setFont(ui::Font::system(12));
    from_->setTextColor(ui::Color::white(0.6));
    from_->setTextAlignment(ui::TextAlignment::Left);
    from_->setNumberOfLines(0);
    from_->setText(text);
    // The text wraps within 36-point margins on both sides: a 345-point card leaves it 273.
    ui::Size fromSize = from_->sizeThatFits({ c - 72, 1000 });
    from_->setFrame({ 36, contentHeight_ + 36, std::min(fromSize.width, c - 72), fromSize.height });
    card_->addSubview(from_);

    auto separator = std::make_shared<ui::View>(
        ui::Rect { 0, from_->frame().maxY() + (isVoice_ ? 20 : 15), c, 1 });
    separator->setBackgroundColor(ui::Color::white(220.0 / 255));
    card_->addSubview(separator);

    readBtn_ = ui::Button::create();
    readBtn_->setFrame({ 0, separator->frame().maxY(), c, isVoice_ ? 50.0 : 45.0 });
    readBtn_->setTitle(isVoice_ ? "稍后再听" : "我读过啦");
    // readBtnAction() chooses what to report by this tag and not by the title, so the two must
    // change together.
    readBtn_->setTag(isVoice_ ? kReadLaterTag : kReadTag);
    readBtn_->setTitleColor(kOrange);
    readBtn_->titleLabel().setFont(ui::Font::system(16));
    // Weak, because the pop-up owns the button and the button owns the handler.
    std::weak_ptr<ui::View> weak = weak_from_this();
    readBtn_->addAction(
        [weak](ui::Control& control) {
            if (auto self = std::static_pointer_cast<JTJMXReadPopupView>(weak.lock()))
                self->readBtnAction(static_cast<ui::Button&>(control));
        },
        ui::ControlEvent::TouchUpInside);
    card_->addSubview(readBtn_);

    // Children are placed from the card's top, so the final height does not shift them. The centre
    // is set last because it depends on the size.
    card_->setFrame({ 0, 0, c, readBtn_->frame().maxY() });
    card_->setCenter(centre);
}

// Lays out the voice button and then takes one of two ways: a voice already on disk is ready at
// once, while a missing one gets a spinner and a fetch. spinner_ stays null in the first case, and
// audioPlayAction() relies on that.
void JTJMXReadPopupView::buildVoice(double top)
{
    const double c = card_->frame().width();
    double w = JTJmxRules::popupVoiceButtonWidth(JTJmxRules::durationSeconds(letter_), c);
    voice_ = ui::Button::create();
    voice_->setFrame({ 30, top + 5, w, 40 });
    voice_->setCornerRadius(21);
    voice_->setBackgroundColor(kYellow);
    voice_->setTag(kVoiceTag);
    // Disabled until the voice is ready or a fetch has failed, when a tap serves as a retry.
    voice_->setEnabled(false);
    std::weak_ptr<ui::View> weak = weak_from_this();
    voice_->addAction(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<JTJMXReadPopupView>(weak.lock()))
                self->audioPlayAction();
        },
        ui::ControlEvent::TouchUpInside);
    card_->addSubview(voice_);
    speaker_ = std::make_shared<ui::ImageView>();
    speaker_->setFrame({ 15, 12.5, 11.5, 17 });
    speaker_->setHidden(true);
    voice_->addSubview(speaker_);
    showSpeaker("ReceiverVoiceNodePlaying");
    // Must be set before the early return below, since build() places the origin line from it.
    contentHeight_ = voice_->frame().maxY();

    // A copy of the conversation that holds this letter: the shared player finds it there,
    // whichever conversation the other pop-ups or an open chat point at.
    if (session_) {
        auto copy = JTSessionInfo::createWithSession(*session_);
        // The one-letter list is set on the copy; session_ itself is handed to the delegate on
        // closing.
        copy->messageArray = { message_ };
        player_ = JTAudioPlayerManager::createWithSession(copy);
        player_->beginObserver();
    }

    auto files = chatbubble::letterVoiceFilesFor(
        letter_.voiceName, message_->messageID, session_ ? session_->sessionID : "");
    if (files && chatbubble::isVoiceFetched(*files)) {
        showVoiceReady(0);
        return;
    }
    spinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    spinner_->color = ui::Color::white(0.8);
    spinner_->setFrame({ voice_->frame().maxX(), voice_->frame().y() + 6, 28, 28 });
    card_->addSubview(spinner_);
    fetchVoice();
}

// Turns the button into its playable form. A length of 12 is shown as 12", and a negative one
// leaves the title empty. leftInset changes only the left inset of the right-aligned title.
void JTJMXReadPopupView::showVoiceReady(double leftInset)
{
    speaker_->setHidden(false);
    std::int64_t seconds = JTJmxRules::durationSeconds(letter_);
    voice_->setTitle(seconds < 0 ? std::string() : std::to_string(seconds) + "\"");
    voice_->setTitleColor(ui::Color::white());
    voice_->titleLabel().setFont(ui::Font::system(20));
    voice_->contentHorizontalAlignment = ui::ContentHorizontalAlignment::Right;
    voice_->titleEdgeInsets = { 10, leftInset, 10, 15 };
    voice_->setEnabled(true);
}

// Needs spinner_: buildVoice() creates it before the first call, and audioPlayAction() checks it
// before later ones.
void JTJMXReadPopupView::fetchVoice()
{
    auto files = chatbubble::letterVoiceFilesFor(
        letter_.voiceName, message_->messageID, session_ ? session_->sessionID : "");
    std::string url = letter_.content.isString() ? letter_.content.string() : std::string();
    // Without a link or file names there is nothing to fetch. The button is still enabled, so a
    // tap comes back here and ends the same way.
    if (!files || url.empty()) {
        foundation::logWarning(kTag, "语音鸡毛信下载失败 ===> no usable link or file name");
        spinner_->stopAnimating();
        spinner_->setHidden(true);
        voice_->setEnabled(true);
        return;
    }
    // After a failed fetch the button stays enabled during the next one, so further taps can
    // arrive here and must not start a second fetch.
    if (fetching_)
        return;
    // Set before the fetch starts, so that even an answer given at once would clear it again.
    fetching_ = true;
    spinner_->setHidden(false);
    spinner_->startAnimating();
    std::weak_ptr<ui::View> weak = weak_from_this();
    chatbubble::fetchVoice(*files, url, chatbubble::kMaxLetterVoiceBytes, [weak](bool ok) {
        auto self = std::static_pointer_cast<JTJMXReadPopupView>(weak.lock());
        // The pop-up may have been closed or freed while the fetch ran; the answer then changes
        // nothing on screen.
        if (!self || self->closed_)
            return;
        self->fetching_ = false;
        self->spinner_->stopAnimating();
        self->spinner_->setHidden(true);
        if (ok) {
            self->showVoiceReady(28);
            return;
        }
        foundation::logWarning(kTag, "语音鸡毛信下载失败 ===> fetch");
        // The next tap fetches again.
        self->voice_->setEnabled(true);
    });
}

// Text up to kTextMaxHeight goes straight onto the card; taller text goes into a scroll view of
// fixed height.
void JTJMXReadPopupView::buildText(double top)
{
    const double c = card_->frame().width();
    text_ = std::make_shared<ui::EmoticonLabel>();
    text_->setFont(ui::Font::system(15));
    text_->setTextColor(ui::Color::white(0.2));
    text_->setNumberOfLines(0);
    text_->setLineBreakMode(ui::LineBreakMode::TruncateHead);
    text_->setTextAlignment(ui::TextAlignment::Justified);
    text_->setPictureLookup(&JTChatMessageTextCell::emoticonPicture);
    text_->setEmoticonText(JTChatJmxTextCell::shownText(letter_));
    ui::Size fit = text_->preferredSizeWithMaxWidth(c - 72);
    fit.width = std::min(fit.width, c - 72);
    if (fit.height > kTextMaxHeight) {
        scroll_
            = std::make_shared<ui::ScrollView>(ui::Rect { 36, top + 2, fit.width, kScrollHeight });
        scroll_->showsVerticalScrollIndicator = false;
        scroll_->showsHorizontalScrollIndicator = false;
        text_->setFrame({ 0, 0, fit.width, fit.height });
        scroll_->addSubview(text_);
        // The content size is the full height of the text, while contentHeight_ takes the scroll
        // view's lower edge, so hidden lines do not lengthen the card.
        scroll_->setContentSize(fit);
        card_->addSubview(scroll_);
        contentHeight_ = scroll_->frame().maxY();
    } else {
        text_->setFrame({ 36, top + 2, fit.width, fit.height });
        card_->addSubview(text_);
        contentHeight_ = text_->frame().maxY();
    }
}

// Moves the card and not the full-screen view. The shade chosen while building stays as it was,
// even if the card crosses the middle of the screen.
void JTJMXReadPopupView::refreshPosition(double centreX, double centreY)
{
    std::weak_ptr<ui::View> card = card_;
    ui::View::animate(0.5, [card, centreX, centreY] {
        if (auto c = card.lock())
            c->setCenter({ centreX, centreY });
    });
}

// Reading and reporting --------------------------------------------------------------------------

void JTJMXReadPopupView::readBtnAction(ui::Button& button)
{
    // A button with neither of the two tags is ignored.
    bool later = button.tag() == kReadLaterTag;
    if (button.tag() != kReadTag && !later)
        return;
    // The flag is not cleared afterwards, so one pop-up sends at most one report from its button,
    // however often it is tapped before the answer.
    if (reporting_ || closed_)
        return;
    reporting_ = true;
    device::Analytics::shared()->event(later ? "JMX_Audio_Read_Later" : "JMX_Text_Readed");
    std::weak_ptr<ui::View> weak = weak_from_this();
    // The result is not looked at: a failed report closes the pop-up just like a successful one.
    auto answered = [weak, later](bool) {
        auto self = std::static_pointer_cast<JTJMXReadPopupView>(weak.lock());
        if (!self)
            return;
        // Posted before close() because closing drops the player, which this pop-up may still hold
        // at this point.
        if (later)
            foundation::NotificationCenter::defaultCenter().post(chatntf::kUrgentAudioDidEnd);
        self->close();
    };
    // With no id to send, the answer is given directly, so the button still closes the pop-up.
    if (jid_.empty()) {
        foundation::logWarning(kTag, "letter without a usable id: nothing to report");
        answered(false);
        return;
    }
    JTJMXReadReports::shared().send(jid_, later ? "read_later" : "read", answered);
}

void JTJMXReadPopupView::audioPlayAction()
{
    if (closed_)
        return;
    auto files = chatbubble::letterVoiceFilesFor(
        letter_.voiceName, message_->messageID, session_ ? session_->sessionID : "");
    // A tap before the voice is on disk fetches it instead of playing, and playing then takes
    // another tap. Without a spinner fetchVoice() cannot run, so the tap does nothing.
    if (!files || !chatbubble::isVoiceFetched(*files)) {
        if (spinner_)
            fetchVoice();
        return;
    }
    device::Analytics::shared()->event("JMX_Audio_Read");
    showSpeaker("ReceiverVoiceNodePlaying");
    // Playback is asked for by notification, and the message id says which letter is meant.
    foundation::Dictionary info;
    info.set(chatntf::kMessageIdKey, message_->messageID);
    foundation::NotificationCenter::defaultCenter().post(chatntf::kAudioPlay, {}, info);
}

void JTJMXReadPopupView::observePlayback()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<ui::View> weak = weak_from_this();
    // Each handler copies this helper and locks the pop-up only while it runs, so the centre does
    // not keep it alive.
    auto self = [weak] { return std::static_pointer_cast<JTJMXReadPopupView>(weak.lock()); };
    center.addObserver(this, chatntf::kAudioDidStart, [self](const foundation::Notification& n) {
        if (auto p = self())
            p->didStartPlay(n.userInfo.get(chatntf::kMessageIdKey).string());
    });
    // The end is not matched with a message id, unlike the other two: the end of another letter's
    // voice resets this speaker as well.
    center.addObserver(this, chatntf::kAudioDidEnd, [self](const foundation::Notification&) {
        if (auto p = self())
            p->didEndPlay();
    });
    center.addObserver(
        this, chatntf::kUrgentAudioHasRead, [self](const foundation::Notification& n) {
            if (auto p = self())
                p->playedToTheEnd(n.userInfo.get(chatntf::kMessageIdKey).string());
        });
}

void JTJMXReadPopupView::showSpeaker(const std::string& name)
{
    speakerName_ = name;
    if (speaker_)
        speaker_->setImage(ui::Image::named(name));
}

void JTJMXReadPopupView::didStartPlay(const std::string& messageID)
{
    // Every open voice pop-up hears the start, so the id picks out the one whose letter is
    // playing.
    if (messageID != message_->messageID || closed_)
        return;
    // A second start without an end in between would otherwise leave two timers advancing the same
    // picture.
    if (timer_)
        timer_->invalidate();
    std::weak_ptr<ui::View> weak = weak_from_this();
    timer_ = foundation::Timer::scheduled(0.3, true, [weak](foundation::Timer&) {
        if (auto self = std::static_pointer_cast<JTJMXReadPopupView>(weak.lock()))
            self->timerAction();
    });
}

void JTJMXReadPopupView::timerAction()
{
    // The count rises before it is used, so the pictures run 001, 002, 000 and then 001 again, one
    // round every 0.9 seconds.
    ++imageCount_;
    showSpeaker("ReceiverVoiceNodePlaying00" + std::to_string(imageCount_ % 3));
}

void JTJMXReadPopupView::didEndPlay()
{
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    imageCount_ = 0;
    showSpeaker("ReceiverVoiceNodePlaying");
    // The end may belong to another letter, so it must not enable a button whose own voice is
    // still being fetched.
    if (voice_ && !fetching_)
        voice_->setEnabled(true);
}

void JTJMXReadPopupView::playedToTheEnd(const std::string& messageID)
{
    if (messageID != message_->messageID || closed_)
        return;
    // The report works on a copy of the id, so neither it nor its callback needs the pop-up after
    // closing. A failure is only logged.
    std::string jid = jid_;
    close();
    if (jid.empty())
        return;
    JTJMXReadReports::shared().send(jid, "read", [jid](bool ok) {
        if (!ok)
            foundation::logInfo(kTag, "阅读失败");
    });
}

void JTJMXReadPopupView::close()
{
    if (closed_)
        return;
    // Set before anything else, so that a call coming back in from the removal or the delegate
    // returns at once.
    closed_ = true;
    // Leaving the superview may release the last other owner; this pointer keeps the object alive
    // until the delegate has been told.
    auto keep = shared_from_this();
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // Its player goes with it: no pop-up left behind listens for this letter.
    player_.reset();
    removeFromSuperview();
    // The delegate gets a raw pointer that this function guarantees only for the length of the
    // call.
    if (auto d = delegate_.lock())
        d->JMXReadPopupViewClosedWith(session_, this);
}
