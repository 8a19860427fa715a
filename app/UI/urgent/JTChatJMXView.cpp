// The composer sheet. Its voice hand-over converts the recording to AMR on a global queue and
// uploads it; each upload carries an attempt number, so an answer that comes after the sheet was
// closed (or after a newer attempt) hands nothing over.
#include "app/UI/urgent/JTChatJMXView.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/Categories/ui/LayoutScale.h"
#include "app/common/Alert.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextUnits.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

constexpr const char* kTag = "urgent";
// Orange on yellow marks a send button with text behind it; white on grey marks an empty text.
const ui::Color kYellow = ui::Color::rgb(255, 228, 40);
const ui::Color kOrange = ui::Color::rgb(230, 103, 0);
const ui::Color kGrey = ui::Color::rgb(220, 220, 220);
const ui::Color kSegmentTitle = ui::Color::rgb(102, 102, 102);

double scale()
{
    return double(layout::layoutScaleFactor());
}

// Knows ASCII white space only. The bytes of a multi-byte UTF-8 character are all 0x80 or above,
// so testing byte by byte cannot cut one in half.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

// Rules -------------------------------------------------------------------------------------

double JTChatJMXView::preferredHeight()
{
    return 580 * scale();
}

// Without a folder the sheet still opens and sends text; only a voice send is turned down, at the
// start of JMXAudioSend.
std::optional<std::filesystem::path> JTChatJMXView::voiceFolder()
{
    auto id = foundation::UserDefaults::standard()->stringForKey("SessionID");
    if (!id)
        return std::nullopt;
    return sessionCacheFolder(*id);
}

// Spaces are dropped everywhere before counting, then other white space is trimmed from both ends;
// tabs and line breaks inside the text still count. This copy serves the check alone: the letter
// carries the text as typed.
JTChatJMXView::TextCheck JTChatJMXView::checkText(const std::string& text)
{
    std::string counted;
    counted.reserve(text.size());
    for (char c : text)
        if (c != ' ')
            counted.push_back(c);
    auto first = std::find_if_not(counted.begin(), counted.end(), isBlank);
    auto last = std::find_if_not(counted.rbegin(), counted.rend(), isBlank).base();
    // Also keeps the view below from dereferencing the end iterator when nothing is left.
    if (first >= last)
        return TextCheck::Blank;
    std::string_view trimmed(&*first, std::size_t(last - first));
    // Exactly 500 units pass. A character outside the basic plane takes two units, so 250 such
    // emoji pass and 251, at 502 units, are too long.
    if (foundation::utf16Length(trimmed) > kMaxCharacters)
        return TextCheck::TooLong;
    return TextCheck::Ok;
}

double JTChatJMXView::keyboardLift(
    double keyboardHeight, double pageHeight, double sendButtonMaxY, double s)
{
    // With a keyboard of 300, a page of 499 and a button ending at 479, 20 points lie below the
    // button, so it rises 300 - 20 + 10 = 290.
    double lift = keyboardHeight - (pageHeight - sendButtonMaxY) + 10 * s;
    // The upper bound is kept at zero or more because std::clamp needs its low bound not to exceed
    // the high one. A keyboard height of 0 gives -10 in the example above and is raised to 0.
    return std::clamp(lift, 0.0, std::max(0.0, keyboardHeight));
}

// Cuts the query or fragment first, so a slash or dot inside it plays no part:
// "a/rec_1.amr?x=b/c.d" gives "rec_1". A link ending in a slash, or a name starting with a dot,
// leaves an empty base and gives nullopt.
std::optional<std::string> JTChatJMXView::linkBaseName(const std::string& link)
{
    std::string path = link.substr(0, link.find_first_of("?#"));
    std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::string base = last.substr(0, last.find('.'));
    if (base.empty() || base.size() > 64)
        return std::nullopt;
    // The result becomes a file name inside the voice folder, so path separators and dots must not
    // get through. The cast matters because std::isalnum is undefined for negative char values.
    for (char c : base)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return std::nullopt;
    return base;
}

// Building ----------------------------------------------------------------------------------

std::shared_ptr<JTChatJMXView> JTChatJMXView::create(
    const ui::Rect& frame, std::weak_ptr<JTChatJMXViewDelegate> delegate)
{
    // Two steps, because build() calls shared_from_this(), which works only once a shared_ptr owns
    // the view.
    auto view = std::make_shared<JTChatJMXView>(frame, std::move(delegate));
    view->build();
    return view;
}

// The voice folder is looked up once here, so a later change of the user default does not move an
// open sheet's files to another conversation.
JTChatJMXView::JTChatJMXView(const ui::Rect& frame, std::weak_ptr<JTChatJMXViewDelegate> delegate)
    : View(frame)
    , delegate_(std::move(delegate))
    , folder_(voiceFolder())
{
    setBackgroundColor(ui::Color::white());
}

JTChatJMXView::~JTChatJMXView()
{
    stopObserving();
}

// Lays the sheet out from top to bottom, each part placed from the one before. At scale 1 and a
// height of 580, the logo ends at 25, the segments run from 41 to 81, and the pages get the
// remaining 499. Callbacks hold the sheet weakly, since the sheet owns the buttons that store
// them.
void JTChatJMXView::build()
{
    const double W = frame().width(), H = frame().height(), s = scale();
    auto self = std::static_pointer_cast<JTChatJMXView>(shared_from_this());
    std::weak_ptr<JTChatJMXView> weak = self;

    logo_
        = std::make_shared<ui::ImageView>(ui::Rect { (W - 57.5 * s) / 2, 8 * s, 57.5 * s, 17 * s });
    logo_->setImage(ui::Image::named("jmx_logo"));
    addSubview(logo_);

    closeBtn_ = std::make_shared<ui::Button>(ui::Rect { W - 45, 3, 35, 35 });
    closeBtn_->setImage(ui::Image::named("jmx_close"));
    closeBtn_->imageEdgeInsets = { 10, 10, 10, 10 };
    closeBtn_->addTarget(
        weak,
        [weak](ui::Control&) {
            if (auto v = weak.lock())
                v->JMXEditClosed();
        },
        ui::ControlEvent::TouchUpInside);
    addSubview(closeBtn_);

    const double segTop = logo_->frame().maxY() + 16 * s, segHeight = 40 * s;
    for (int i = 0; i < 2; ++i) {
        auto b = std::make_shared<ui::Button>(ui::Rect { W / 2 * i, segTop, W / 2, segHeight });
        b->setTitle(i == 0 ? "发文字" : "发语音");
        b->titleLabel().setFont(ui::Font::system(16 * s));
        b->titleLabel().setTextAlignment(ui::TextAlignment::Center);
        b->setBackgroundColor(ui::Color::white());
        b->addTarget(
            weak,
            [weak, i](ui::Control&) {
                auto v = weak.lock();
                // Tapping the segment already selected does nothing. Otherwise the marking changes
                // first and the page follows, as JMXSegmentDidChange does not touch the marking
                // itself.
                if (v && v->selected_ != i) {
                    v->selectSegment(i);
                    v->JMXSegmentDidChange(i);
                }
            },
            ui::ControlEvent::TouchUpInside);
        addSubview(b);
        segments_[i] = b;
    }
    auto rule = std::make_shared<ui::View>(ui::Rect { 0, segTop + segHeight - 0.5, W, 0.5 });
    rule->setBackgroundColor(kGrey);
    addSubview(rule);
    underline_
        = std::make_shared<ui::View>(ui::Rect { 0, segTop + segHeight - 2 * s, 64 * s, 2 * s });
    underline_->setBackgroundColor(kOrange);
    addSubview(underline_);
    // Needs both segments and the underline in place, since it colours the titles and centres the
    // line under the first one.
    selectSegment(0);

    const double pageTop = segTop + segHeight, P = H - pageTop;
    pages_ = std::make_shared<ui::ScrollView>(ui::Rect { 0, pageTop, W, P });
    pages_->pagingEnabled = true;
    pages_->bounces = false;
    pages_->showsHorizontalScrollIndicator = false;
    pages_->showsVerticalScrollIndicator = false;
    pages_->setBackgroundColor(ui::Color::clear());
    // Two pages side by side: text at x = 0, voice at x = W.
    pages_->setContentSize({ 2 * W, P });
    pages_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self));
    addSubview(pages_);

    sendBtn_ = std::make_shared<ui::Button>(ui::Rect { 10, P - 55 * s, W - 20 * s, 35 * s });
    sendBtn_->setTitle("发送");
    sendBtn_->titleLabel().setFont(ui::Font::system(16 * s));
    sendBtn_->titleLabel().setTextAlignment(ui::TextAlignment::Center);
    sendBtn_->setCornerRadius(3 * s);
    sendBtn_->addTarget(
        weak,
        [weak](ui::Control&) {
            if (auto v = weak.lock())
                v->JMXMessageWillSend();
        },
        ui::ControlEvent::TouchUpInside);
    pages_->addSubview(sendBtn_);
    // The resting position is stored for keyBoardWillShow, which measures from it however far the
    // button is raised at the time.
    sendBtnMaxY_ = sendBtn_->frame().maxY();

    // Leaves 17 above the text and a scaled 10 between text and button. With a page of 499 at
    // scale 1, the button starts at 444 and the text is 417 high, ending at 434.
    textHeight_ = sendBtn_->frame().minY() - 10 * s - 17;
    textView_ = std::make_shared<ui::TextView>(ui::Rect { 0, 17, W, textHeight_ });
    ui::TextTypingAttributes typing;
    typing.font = ui::Font::system(15 * s);
    typing.color = ui::Color::rgb(102, 102, 102);
    typing.alignment = ui::TextAlignment::Justified;
    typing.lineSpacing = 5;
    textView_->setTypingAttributes(typing);
    textView_->textContainerInset = { 0, 10 * s, 17 * s, 10 };
    textView_->lineFragmentPadding = 0;
    textView_->setDelegate(std::weak_ptr<ui::TextViewDelegate>(self));
    pages_->addSubview(textView_);
    // Called for the colours of an empty text; it also disables the button, which the next
    // statement undoes. From the first edit on, the enabled state follows the text.
    updateSendButton();
    // The button works from the start, although it looks grey until something is typed.
    sendBtn_->setEnabled(true);

    // An absent folder is passed on as an empty path, so the voice page exists either way and
    // JMXAudioSend makes its own check of folder_.
    audioView_ = JTJMXAudioRecordView::create(
        ui::Rect { W, 0, W, P }, folder_.value_or(std::filesystem::path()));
    audioView_->setDelegate(std::weak_ptr<JTJMXAudioRecordDelegate>(self));
    pages_->addSubview(audioView_);

    observe();
    // The keyboard comes up once the sheet is on screen.
    foundation::DispatchQueue::main()->async([weak] {
        // The caller adds the sheet to a window only after create() returns, hence the later turn
        // of the main queue; by then the sheet may also have been closed or never shown.
        if (auto v = weak.lock(); v && v->window() && !v->closed_)
            v->textView_->becomeFirstResponder();
    });
}

// Notifications ---------------------------------------------------------------------------

void JTChatJMXView::observe()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<JTChatJMXView> weak = std::static_pointer_cast<JTChatJMXView>(shared_from_this());
    // Turns a member function into an observer block that holds the sheet weakly, so the
    // notification center does not keep it alive.
    auto on = [weak](void (JTChatJMXView::*handler)(const foundation::Notification&)) {
        return [weak, handler](const foundation::Notification& n) {
            if (auto v = weak.lock())
                ((*v).*handler)(n);
        };
    };
    // The raw pointer serves as the key under which stopObserving() removes all four registrations
    // at once. It must be a plain pointer because the destructor calls that too, when
    // shared_from_this() no longer works.
    center.addObserver(
        this, ui::kKeyboardWillShowNotification, on(&JTChatJMXView::keyBoardWillShow));
    center.addObserver(
        this, ui::kKeyboardWillHideNotification, on(&JTChatJMXView::keyBoardWillHide));
    center.addObserver(this, kHiddenKeyBoard, [weak](const foundation::Notification&) {
        if (auto v = weak.lock())
            v->keyBoardHidden();
    });
    center.addObserver(this, kCreateFailed, [weak](const foundation::Notification&) {
        if (auto v = weak.lock())
            v->JMXCreatFailed();
    });
    observing_ = true;
}

void JTChatJMXView::stopObserving()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    observing_ = false;
}

void JTChatJMXView::keyBoardWillShow(const foundation::Notification& n)
{
    const double K = ui::keyboardFrameEnd(n).height();
    const double d = ui::keyboardAnimationDuration(n);
    // Computed from the resting values, not the current frames, so a second notification with
    // another keyboard height replaces the lift instead of adding to it.
    const double lift = keyboardLift(K, pages_->frame().height(), sendBtnMaxY_, scale());
    const double width = textView_->frame().width();
    ui::View::animate(d, [this, lift, width] {
        // The text view shrinks by as much as the button rises, which keeps the gap between them:
        // a lift of 290 leaves 127 of 417 points, ending at 144, with the button at 154.
        textView_->setFrame({ textView_->frame().minX(), 17, width, textHeight_ - lift });
        sendBtn_->setTransform(ui::AffineTransform::translation(0, -lift));
    });
}

void JTChatJMXView::keyBoardWillHide(const foundation::Notification& n)
{
    const double d = ui::keyboardAnimationDuration(n);
    const double width = textView_->frame().width();
    auto restore = [this, width] {
        textView_->setFrame({ textView_->frame().minX(), 17, width, textHeight_ });
        sendBtn_->setTransform(ui::AffineTransform::identity());
    };
    // A keyboard that goes without animation still gives the text view its height back.
    if (d != 0)
        ui::View::animate(d, restore);
    else
        restore();
}

void JTChatJMXView::keyBoardHidden()
{
    textView_->resignFirstResponder();
}

// Undoes the lock left by a letter that was handed over: neither a valid text nor a finished
// upload turns its send button on again by itself.
void JTChatJMXView::JMXCreatFailed()
{
    sendBtn_->setEnabled(true);
    audioView_->setSendButtonStatus(true);
}

// Pages -----------------------------------------------------------------------------------

void JTChatJMXView::selectSegment(int index)
{
    selected_ = index;
    for (int i = 0; i < 2; ++i)
        segments_[i]->setTitleColor(i == index ? kOrange : kSegmentTitle);
    ui::Rect seg = segments_[index]->frame();
    ui::Rect line = underline_->frame();
    // Only x changes. With a width of 375 and a line of 64, the second segment's centre is 281.25
    // and the line starts at 249.25.
    underline_->setFrame(
        { seg.midX() - line.width() / 2, line.minY(), line.width(), line.height() });
}

void JTChatJMXView::JMXSegmentDidChange(int index)
{
    if (index == 1) {
        textView_->resignFirstResponder();
        scrollJMXContentView(1);
        return;
    }
    // Playback belongs to the voice page and must not go on behind the text.
    audioView_->stopAudioPlay();
    // On the 736-point screen the keyboard stays down when going back to the text.
    if (ui::Screen::bounds().height() != 736)
        textView_->becomeFirstResponder();
    scrollJMXContentView(0);
}

void JTChatJMXView::scrollJMXContentView(int page)
{
    // Skips the animation when the page is already showing. The type is recorded before the scroll
    // ends, so it names the target page during the animation.
    if (page == currentJMXType_)
        return;
    currentJMXType_ = page;
    pages_->setContentOffset({ page * pages_->frame().width(), 0 }, true);
}

// The swipe's counterpart to a segment tap: the page has already moved, so the marking and the
// recorded type are brought in line with it, without another scroll.
void JTChatJMXView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView)
{
    // The division is truncated, so only a full page width counts as page 1: at a width of 375,
    // offset 375 gives 1 and 374 gives 0.
    int page = int(scrollView.contentOffset().x / scrollView.frame().width());
    selectSegment(page == 1 ? 1 : 0);
    if (page == 0)
        textView_->becomeFirstResponder();
    currentJMXType_ = page == 1 ? 1 : 0;
}

// Text ------------------------------------------------------------------------------------

void JTChatJMXView::textViewDidChange(ui::TextView&)
{
    updateSendButton();
}

void JTChatJMXView::updateSendButton()
{
    // Text made of spaces alone also lights the button; checkText turns it down when it is sent.
    bool any = !textView_->text().empty();
    sendBtn_->setBackgroundColor(any ? kYellow : kGrey);
    sendBtn_->setTitleColor(any ? kOrange : ui::Color::white());
    sendBtn_->setEnabled(any);
}

void JTChatJMXView::JMXMessageWillSend()
{
    // Disabled before the check so that a second tap cannot send the letter twice. The refused
    // cases turn it on again; after a hand-over it stays off until JMXCreatFailed or an edit of
    // the text.
    sendBtn_->setEnabled(false);
    switch (checkText(textView_->text())) {
    case TextCheck::TooLong: {
        // The empty delegate keeps this notice away from clickedButtonAtIndex, which would take a
        // button other than cancel as leave to abandon the letter.
        auto alert = std::make_shared<ui::AlertView>(kTooLongTitle, kTooLongText,
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
        sendBtn_->setEnabled(true);
        return;
    }
    case TextCheck::Blank:
        toastOverWindow(kBlankText);
        sendBtn_->setEnabled(true);
        return;
    case TextCheck::Ok:
        break;
    }
    foundation::Dictionary content;
    content.set("content", foundation::Value(textView_->text()));
    if (auto d = delegate_.lock())
        d->sendJMXMessage(content, "text");
}

// Voice -----------------------------------------------------------------------------------

void JTChatJMXView::JMXAudioSend(
    const std::string& audioPath, const std::string& audioName, const std::string& duration)
{
    foundation::logInfo(kTag, "鸡毛信语音发送");
    if (!folder_) {
        // No attempt has been numbered yet; 0 tells uploadFailed to skip the comparison of
        // attempts.
        uploadFailed(0);
        return;
    }
    // Numbers start at 1, leaving 0 free for "none under way". If attempt 2 starts while 1 is
    // converting, uploading_ becomes 2 and the results of 1 no longer match.
    const std::uint64_t attempt = ++attempts_;
    uploading_ = attempt;
    std::filesystem::path amrPath = *folder_ / (audioName + ".amr");
    std::weak_ptr<JTChatJMXView> weak = std::static_pointer_cast<JTChatJMXView>(shared_from_this());
    // A minute of recording takes a while to encode: off the main queue, back on it to upload.
    foundation::DispatchQueue::global()->async(
        [weak, attempt, audioPath, audioName, duration, amrPath] {
            // This block works on captured copies only; the sheet's members belong to the main
            // thread and are not touched here.
            auto& files = foundation::FileManager::defaultManager();
            std::optional<foundation::Data> amr;
            if (auto wav = files.contents(audioPath))
                amr = NSUtil::convertWav2Amr(std::move(wav).value());
            // A failed read, conversion or write all end as an empty amr, so the main queue has a
            // single failure case to handle.
            bool written = amr && files.writeAtomically(amrPath, *amr).ok();
            foundation::DispatchQueue::main()->async([weak, attempt, audioPath, audioName, duration,
                                                         amr = written ? amr : std::nullopt] {
                auto self = weak.lock();
                // Checked before the upload starts, so a sheet closed during the conversion causes
                // no network traffic.
                if (!self || self->closed_ || self->uploading_ != attempt)
                    return;
                if (!amr) {
                    self->uploadFailed(attempt);
                    return;
                }
                JTPlatformManager::uploadAudio(
                    *amr, audioName + ".amr",
                    [weak, attempt, audioPath, duration](
                        int flag, const foundation::Dictionary& links) {
                        auto v = weak.lock();
                        if (!v)
                            return;
                        std::string link = links["orgLink"].string();
                        // An answer can arrive through the success callback and still carry flag 0
                        // or no link; without a link there is nothing to send, so it counts as a
                        // failure.
                        if (flag == 0 || link.empty())
                            v->uploadFailed(attempt);
                        else
                            v->uploaded(attempt, audioPath, link, duration);
                    },
                    [weak, attempt](int, const std::optional<foundation::Error>&) {
                        if (auto v = weak.lock())
                            v->uploadFailed(attempt);
                    });
            });
        });
}

void JTChatJMXView::uploaded(std::uint64_t attempt, const std::string& wavPath,
    const std::string& link, const std::string& duration)
{
    if (closed_ || uploading_ != attempt)
        return;  // closed meanwhile: no letter goes out
    // Cleared before the hand-over, so a repeated answer for the same attempt is dropped by the
    // check above.
    uploading_ = 0;
    // The playing time travels inside the link as well as in its own entry: "a/rec.amr" with
    // duration "12" becomes "a/rec.amr?l=12".
    orginalLink_ = link + "?l=" + duration;
    // The sender's own bubble plays the recording under the name its link gives it.
    if (auto base = linkBaseName(link); base && folder_) {
        auto moved = foundation::FileManager::defaultManager().moveItem(
            wavPath, *folder_ / (*base + ".wav"));
        if (!moved)
            foundation::logInfo(kTag, "语音文件重命名失败");
    } else {
        foundation::logInfo(kTag, "语音文件重命名失败");
    }
    foundation::Dictionary content;
    content.set("content", foundation::Value(orginalLink_));
    content.set("duration", foundation::Value(duration));
    if (auto d = delegate_.lock())
        d->sendJMXMessage(content, "audio");
}

void JTChatJMXView::uploadFailed(std::uint64_t attempt)
{
    // Attempt 0 gets past the comparison but not past closed_, so a closed sheet shows no message.
    if (closed_ || (attempt != 0 && uploading_ != attempt))
        return;
    uploading_ = 0;
    foundation::logInfo(kTag, "语音上传失败");
    Alert::showPopInfoWithTimeout(shared_from_this(), kUploadFailedText);
    // The recording is still there, so the user can try again without speaking it anew.
    audioView_->setSendButtonStatus(true);
}

// Closing ---------------------------------------------------------------------------------

void JTChatJMXView::JMXEditClosed()
{
    textView_->resignFirstResponder();
    // Asks first if anything would be lost: text of any kind, even spaces, or a recording.
    // Otherwise the sheet closes at once.
    if (!textView_->text().empty() || !audioView_->audioPath().empty()) {
        alert_ = std::make_shared<ui::AlertView>(kTooLongTitle, kAbandonText,
            std::weak_ptr<ui::AlertViewDelegate>(
                std::static_pointer_cast<JTChatJMXView>(shared_from_this())),
            "取消", std::vector<std::string> { "放弃" });
        alert_->show();
        return;
    }
    closeNow();
}

void JTChatJMXView::clickedButtonAtIndex(ui::AlertView& alert, long index)
{
    alert_.reset();
    // Back to writing. JMXEditClosed put the keyboard away before asking, so the text page gets it
    // back; the voice page has no use for it.
    if (index == alert.cancelButtonIndex()) {
        if (currentJMXType_ == 0)
            textView_->becomeFirstResponder();
        return;
    }
    audioView_->discardRecording();
    closeNow();
}

void JTChatJMXView::closeNow()
{
    // Both marks are set before anything else, so an upload answer arriving later finds the sheet
    // closed and its attempt number gone.
    closed_ = true;
    uploading_ = 0;
    audioView_->close();
    stopObserving();
    // Comes last because the delegate takes the sheet off the screen and may drop its owner; no
    // member is used after this call.
    if (auto d = delegate_.lock())
        d->JMXClosed();
}

void JTChatJMXView::toastOverWindow(const std::string& text)
{
    // Shown on the window rather than the sheet; a sheet that is in no window shows nothing.
    if (auto* w = window())
        Alert::showPopInfoWithTimeout(w->shared_from_this(), text);
}
