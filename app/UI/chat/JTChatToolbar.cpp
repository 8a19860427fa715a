// The input bar's text side. Every edit of the text view is answered by the pure bar rules
// (JTChatRules): Return sends, "@" asks for a member, backspace on a token end mark or after a
// trailing emoticon key takes the token whole. After each edit the bar re-measures its text
// and grows or shrinks upwards, keeping its bottom edge where it is. A full bar also does the
// view work of its recording controller: the hint, the indicator in place of the text box, the
// toast, and every touch to the panel while a recording is made or reviewed.
#include "app/UI/chat/JTChatToolbar.h"

#include "app/Categories/NSUtilEmotion.h"
#include "app/UI/chat/JTVoiceRecordingController.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/UI/chat/model/JTChatRules.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/Alert.h"
#include "platform/device/Analytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

#include <cassert>
#include <vector>

namespace {

// The line colour is also the text box's border at rest; while the text is being edited the border
// takes kTextColor instead.
const ui::Color kLineColor = ui::Color::rgb(220, 220, 220);
const ui::Color kTextColor = ui::Color::rgb(102, 102, 102);
constexpr double kModeSeconds = 0.25;
constexpr std::int64_t kLimitSeconds = 60;
constexpr std::int64_t kWarnSeconds = 10;

// Picks the new-feature keys that apply to this kind of conversation. The group test comes first,
// so the voice call key is left out for a group as it is for a chat with oneself. A null session
// falls through to the full list of four.
std::vector<const char*> featureKeys(const JTSessionInfo* session)
{
    if (session && session->isGroup())
        return { kNewFeatureJMX, kNewFeatureHistory, kNewFeatureLocation };
    // An empty own ID must not count as a match, or a session with an empty contacterID would be
    // taken for a chat with oneself.
    auto me = JTUserInfoManager::shareInstance()->getUID();
    if (session && !me.empty() && session->contacterID == me)
        return { kNewFeatureLocation, kNewFeatureHistory };
    return { kNewFeatureJMX, kNewFeatureHistory, kNewFeatureLocation, kNewFeatureVoiceCall };
}

std::shared_ptr<ui::Button> imageButton(
    const ui::Rect& frame, const char* normal, const char* pressed)
{
    auto b = std::make_shared<ui::Button>(frame);
    b->setImage(ui::Image::named(normal));
    b->setImage(ui::Image::named(pressed), ui::ControlState::Highlighted);
    return b;
}

}  // namespace

// Sets the frame and nothing more: shared_from_this() cannot be used until a shared_ptr owns the
// object, so the subviews are made later by build(). A bar constructed directly, without create(),
// has none of its views.
JTChatToolbar::JTChatToolbar(const ui::Rect& frame)
    : ui::View(frame)
{
}

JTChatToolbar::~JTChatToolbar()
{
    // The notification centre knows this bar by its raw address, so the registration made in
    // build() has to end with the bar.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<JTChatToolbar> JTChatToolbar::create(const ui::Rect& frame,
    std::weak_ptr<JTChatToolbarDelegate> delegate, bool inputTextOnly, bool isShowRedPoint,
    std::shared_ptr<JTSessionInfo> session)
{
    // The order matters: the shared_ptr must exist before build() calls shared_from_this(), and
    // build() reads inputTextOnly_ and session_ to choose the layout and the red dot.
    auto bar = std::make_shared<JTChatToolbar>(frame);
    bar->delegate_ = std::move(delegate);
    bar->inputTextOnly_ = inputTextOnly;
    bar->session_ = std::move(session);
    bar->build(isShowRedPoint);
    return bar;
}

// Lays the bar out from left to right. For a full bar of 320 by 60 the "+" takes x 0 to 40, the
// rounded box 40 to 240 and the emoticon button 240 to 280, which leaves 40 points for the
// microphone. In a text-only bar of that size the box runs from 10 to 280 and the button from 280
// to 320.
void JTChatToolbar::build(bool isShowRedPoint)
{
    const double W = frame().width(), H = frame().height();
    setBackgroundColor(ui::Color::white());
    // A full bar lets the hold-to-talk panel reach above it.
    setClipsToBounds(inputTextOnly_);

    topLineView_ = std::make_shared<ui::View>(ui::Rect { 0, 0, W, 0.6 });
    topLineView_->setBackgroundColor(kLineColor);
    addSubview(topLineView_);
    bottomLineView_ = std::make_shared<ui::View>(ui::Rect { 0, H - 0.6, W, 0.6 });
    bottomLineView_->setBackgroundColor(kLineColor);
    addSubview(bottomLineView_);

    // The callbacks below hold the bar weakly. The bar owns the buttons that keep these callbacks,
    // so a strong pointer would form a cycle and the bar would not be destroyed.
    std::weak_ptr<JTChatToolbar> weak = std::static_pointer_cast<JTChatToolbar>(shared_from_this());
    ui::Rect plus { 0, (H - 40) / 2, 40, 40 };
    if (!inputTextOnly_) {
        showPadBtn_ = imageButton(plus, "add_nor", "add_press");
        showPadBtn_->addAction(
            [weak](ui::Control&) {
                if (auto self = weak.lock())
                    self->showPadBtnAction();
            },
            ui::ControlEvent::TouchUpInside);
        addSubview(showPadBtn_);
    }

    // Loaded once per bar, because shouldChangeText() looks keys up in it on every edit.
    emojiDic_ = NSUtil::loadEmotionDic();
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kJMXTrackPointRemoveNtf, [weak](const foundation::Notification&) {
            if (auto self = weak.lock())
                self->removeTrackPoint();
        });

    // Placed against the "+" rectangle: in a bar 60 high the "+" starts at y 10, so the dot sits
    // at x 26, y 16, near the button's upper right corner.
    trackPoint_ = std::make_shared<ui::View>(ui::Rect { plus.maxX() - 14, plus.y() + 6, 8, 8 });
    trackPoint_->setBackgroundColor(ui::Color::red_());
    trackPoint_->setCornerRadius(4);
    trackPoint_->setHidden(!(isShowRedPoint && hasUnseenFeature()));
    addSubview(trackPoint_);

    inputBackView_
        = std::make_shared<ui::View>(inputTextOnly_ ? ui::Rect { 10, (H - 35) / 2, W - 50, 35 }
                                                    : ui::Rect { 40, (H - 35) / 2, W - 120, 35 });
    inputBackView_->setBorderWidth(0.5);
    inputBackView_->setBorderColor(kLineColor);
    // Half the one-line height of 35, so the ends are half circles. The radius stays the same when
    // the box grows.
    inputBackView_->setCornerRadius(17.5);
    addSubview(inputBackView_);

    ui::Rect back = inputBackView_->frame();
    inputTextView_ = std::make_shared<ui::TextView>(
        ui::Rect { back.x() + 10, back.y() + 4.5, back.width() - 20, back.height() - 9 });
    inputTextView_->returnKeyType = ui::ReturnKeyType::Send;
    // shared_from_this() yields the View base, which has no static conversion to TextViewDelegate,
    // so the pointer is cast down to the bar first and then to its other base.
    inputTextView_->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(
        std::static_pointer_cast<JTChatToolbar>(shared_from_this())));
    inputTextView_->lineFragmentPadding = 0;
    inputTextView_->textContainerInset = { kPadding, 0, kPadding, 0 };
    // Left-aligned: justified, the wrapped lines of a message being typed spread their words
    // (and the cursor jumps as they do).
    inputTextView_->setTypingAttributes(
        { ui::Font::system(kFontSize), kTextColor, ui::TextAlignment::Left, kLineSpacing });
    addSubview(inputTextView_);

    if (!inputTextOnly_) {
        // Starts at y 1 to leave the top line visible and stops 40 points short of the right edge.
        // Being opaque, it hides the "+", the rounded box and the emoticon button once it is
        // brought to the front.
        audioView_ = std::make_shared<ui::Label>(ui::Rect { 0, 1, W - 40, H - 1 });
        audioView_->setBackgroundColor(ui::Color::white());
        audioView_->setTextColor(kTextColor);
        audioView_->setFont(ui::Font::system(15));
        audioView_->setTextAlignment(ui::TextAlignment::Center);
        audioView_->setText(JTVoiceRecordingController::kHintText);
        audioView_->setHidden(true);
        addSubview(audioView_);
    }

    emotionBtn_ = imageButton(inputTextOnly_ ? ui::Rect { W - 40, (H - 40) / 2, 40, 40 }
                                             : ui::Rect { W - 80, (H - 40) / 2, 40, 40 },
        "emoji_nor", "emoji_press");
    emotionBtn_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->emotionBtnAction();
        },
        ui::ControlEvent::TouchUpInside);
    addSubview(emotionBtn_);

    // Comes last because buildVoice() reads the emoticon button's frame and its panel has to be
    // added above the other views.
    if (!inputTextOnly_)
        buildVoice();
}

void JTChatToolbar::buildVoice()
{
    // The anchor lies 18 points right of the emoticon button: in a bar 320 wide that is x 298, and
    // y 30 is the middle of a bar 60 high.
    audioBtn_ = JTAudioMessagePanel::create(
        { kPanelSide, kPanelSide }, { emotionBtn_->frame().maxX() + 18, kPanelAnchorY });
    // The controller holds the bar weakly as its host.
    recording_ = JTVoiceRecordingController::create(
        std::static_pointer_cast<JTChatToolbar>(shared_from_this()));
    recording_->attachPanel(audioBtn_);
    // create() takes no ID and the owner sets the public sessionID afterwards, so this passes on
    // the value held during the build. recordingSessionID() reads the field afresh at each call.
    recording_->setSessionID(sessionID);
    // Last, above everything: its disc reaches above the bar.
    addSubview(audioBtn_);
}

// The keys carry no conversation ID, so a feature seen in one chat counts as seen in the others
// too. One missing key is enough: a group with two of its three keys stored still gives true.
bool JTChatToolbar::hasUnseenFeature() const
{
    auto defaults = foundation::UserDefaults::standard();
    for (const char* key : featureKeys(session_.get()))
        if (defaults->objectForKey(key).isAbsent())
            return true;
    return false;
}

void JTChatToolbar::removeTrackPoint()
{
    // The first test also covers repeated notifications: once the dot is dropped the pointer is
    // null, and trackPoint() returns null from then on.
    if (!trackPoint_ || hasUnseenFeature())
        return;
    trackPoint_->removeFromSuperview();
    trackPoint_.reset();
}

void JTChatToolbar::hostVoicePanel(std::shared_ptr<ui::View> panel)
{
    assert(panel && "hostVoicePanel needs a panel");
    if (inputTextOnly_)
        return;
    addSubview(std::move(panel));
}

// Buttons ------------------------------------------------------------------------------------

void JTChatToolbar::showPadBtnAction()
{
    device::Analytics::shared()->event("Session_Add");
    foundation::NotificationCenter::defaultCenter().post(chatntf::kAudioMsgEndPlay);
    // The text box is hidden while the hint or the recording indicator stands in its place. It is
    // brought back, with the keyboard, before the delegate is asked for the pad, so the delegate's
    // arrangement has the last word.
    if (inputTextView_->isHidden())
        switchInputType(1);
    if (auto d = delegate_.lock())
        d->showActionPad();
}

void JTChatToolbar::emotionBtnAction()
{
    if (inputTextView_->isHidden())
        switchInputType(1);
    // Converted to signed before the subtraction so that a caret at 0 gives -1 instead of wrapping
    // round; a caret at 5 gives 4.
    auto location = static_cast<std::int64_t>(inputTextView_->selectedRange().location) - 1;
    if (auto d = delegate_.lock())
        d->showEmotionPad(location);
}

void JTChatToolbar::switchInputType(unsigned type)
{
    if (type == 1) {
        inputTextView_->setHidden(false);
        inputBackView_->setHidden(false);
        // A short press's hint is still up. Clearing the counter makes the pending
        // inputTypeBtnActionAfterHint() return early, and the microphone is enabled here because
        // that skipped swap would have done it.
        if (audioView_ && hintSwapsDue_ > 0) {
            hintSwapsDue_ = 0;
            audioView_->setHidden(true);
            audioBtn_->mikeBtn()->setEnabled(true);
        }
        inputTextView_->becomeFirstResponder();
    } else if (type == 0) {
        inputTextView_->setHidden(true);
        inputBackView_->setHidden(true);
        inputTextView_->resignFirstResponder();
    }
}

// Text view ----------------------------------------------------------------------------------

void JTChatToolbar::textViewDidBeginEditing(ui::TextView&)
{
    inputBackView_->setBorderColor(kTextColor);
}

void JTChatToolbar::textViewDidEndEditing(ui::TextView&)
{
    inputBackView_->setBorderColor(kLineColor);
}

// Decides an edit before the view applies it: false means the bar has dealt with it, true lets the
// view carry it out. isDelete_ is left behind for the textViewDidChange() that follows, so it must
// be set before that runs.
std::optional<bool> JTChatToolbar::shouldChangeText(
    ui::TextView& view, foundation::TextRange range, const std::string& replacement)
{
    auto isKey = [this](std::string_view key) { return !emojiDic_[key].isAbsent(); };
    auto edit = JTChatRules::barEdit(view.text(), range, replacement, isKey);
    using Action = JTChatRules::BarEdit::Action;
    switch (edit.action) {
    case Action::Send:
        // The text box is not cleared here; that is left to the delegate, which can keep a text it
        // refuses to send.
        if (auto d = delegate_.lock())
            d->sendText(view.text());
        return false;
    case Action::AskMember:
        isDelete_ = false;
        // Called before the "@" is in the text, since the view inserts it after true is returned.
        // `range` therefore refers to the text as it was before the edit.
        if (auto d = delegate_.lock())
            d->selectMember(range, range.length == 1);
        return true;
    case Action::Replaced:
        isDelete_ = true;
        // The text goes in before the cursor, whose offset counts in the new text. As the view's
        // own edit is refused, the change is reported by hand.
        view.setText(edit.text);
        view.setSelectedRange({ edit.cursor, 0 });
        textViewDidChange(view);
        return false;
    case Action::TrimmedThenAllow:
        isDelete_ = true;
        // The text set here is an intermediate state: returning true lets the view still apply its
        // own edit on top, so the delegate can hear of the shortened text before that edit is in.
        view.setText(edit.text);
        textViewDidChange(view);
        return true;
    case Action::Allow:
        break;
    }
    isDelete_ = edit.isDelete;
    return true;
}

void JTChatToolbar::textViewDidChange(ui::TextView& view)
{
    // The limit warns and cuts nothing. Deletions are exempt, so someone shortening a text that is
    // still too long is not shown the toast at each step.
    if (!isDelete_ && JTChatRules::exceedsLimit(view.text())) {
        if (auto container = superview())
            Alert::showPopInfoWithTimeout(container, JTChatRules::kTooLongToast);
    }
    // Resized before the delegate is told, so that the delegate finds the bar's new frame when it
    // arranges its own views.
    refreshToolbarSize();
    if (auto d = delegate_.lock())
        d->inputTextDidChange(view.text());
}

// Growth -------------------------------------------------------------------------------------

void JTChatToolbar::refreshToolbarSize()
{
    ui::Rect tv = inputTextView_->frame();
    double L = inputTextView_->lineHeight();
    // Measured at the present width with no height limit, which gives the height the whole text
    // wants; barGrowth() turns that into the height to use and the change from the present one.
    double F = inputTextView_->sizeThatFits({ tv.width(), ui::kUnlimited }).height;
    auto g = JTChatRules::barGrowth(L, F, tv.height());
    if (g.resized) {
        inputTextView_->setFrame({ tv.x(), tv.y(), tv.width(), g.textViewHeight });
        ui::Rect back = inputBackView_->frame();
        // Back at one line the box takes its fixed height instead of adding the delta, so earlier
        // steps leave no remainder behind.
        double backHeight = g.oneLine ? JTChatRules::kOneLineFrameHeight : back.height() + g.delta;
        inputBackView_->setFrame({ back.x(), back.y(), back.width(), backHeight });
        ui::Rect f = frame();
        // Moving up by the same amount as the height grows holds the bottom edge: y 500 and height
        // 60 with a delta of 20 become y 480 and height 80, and the bottom stays at 560. A
        // negative delta shrinks the bar the same way.
        setFrame({ f.x(), f.y() - g.delta, f.width(), f.height() + g.delta });
        // Uses the height just set, so it must follow the setFrame() above.
        bottomLineView_->setFrame({ 0, frame().height() - 0.5, f.width(), 0.5 });
    }
    // Runs even when the size did not change, because text beyond the largest height has to scroll
    // to its end. The position counts UTF-16 units, not bytes: "好" is three bytes in UTF-8 but one
    // unit.
    inputTextView_->scrollRangeToVisible({ foundation::utf16Length(inputTextView_->text()), 1 });
}

// Voice --------------------------------------------------------------------------------------

std::shared_ptr<ui::View> JTChatToolbar::hitTest(ui::Point p)
{
    if (isHidden() || !isUserInteractionEnabled())
        return nullptr;
    // Asked before the bounds test, since the panel reaches outside the bar. A result that holds a
    // value is final, even if the view in it is null; without one the usual hit test goes on.
    if (recording_)
        if (auto routed = recording_->routeTouch(*this, p))
            return *routed;
    return pointInside(p) ? View::hitTest(p) : nullptr;
}

// Mode 0 puts the indicator in place of the text box and any other mode takes it away again. The
// indicator is made on the first call and kept for later recordings.
void JTChatToolbar::changeViewWithMode(unsigned mode)
{
    assert(audioBtn_ && "only a full bar records");
    const double W = bounds().width();
    // Shares its bottom edge with the panel and spans the full width of the bar.
    const ui::Rect frame { 0, audioBtn_->frame().maxY() - kIndicatorHeight, W, kIndicatorHeight };
    if (!audioIndicator_) {
        audioIndicator_ = JTAudioIndicator::create(frame, std::int64_t(W) - audioBtn_->xAreaSize());
        audioIndicator_->setDuration(kModeSeconds);
        audioIndicator_->setLimitTime(kLimitSeconds);
        audioIndicator_->setTimeLeft4warn(kWarnSeconds);
        audioIndicator_->setDelegate(recording_);
        audioIndicator_->setIsChatView(true);
        // Below the panel, so that the panel is drawn over the indicator where the two overlap.
        insertSubviewBelow(audioIndicator_, audioBtn_.get());
    }
    // animate() applies its changes at once; they reach nothing after this call.
    JTAudioIndicator* indicator = audioIndicator_.get();
    if (mode != 0) {
        inputTextView_->setHidden(false);
        inputBackView_->setHidden(false);
        audioIndicator_->stop();
        // Set to opaque first so that the fade starts from a known value even if an earlier one
        // was cut short; the other branch sets 0 before fading in for the same reason.
        audioIndicator_->setAlpha(1);
        ui::View::animate(kModeSeconds, [indicator] { indicator->setAlpha(0); });
    } else {
        // The indicator is reused, so its frame is brought up to date in case the bar was resized
        // since the last recording.
        audioIndicator_->setFrame(frame);
        inputTextView_->setHidden(true);
        inputBackView_->setHidden(true);
        audioIndicator_->start();
        audioIndicator_->setAlpha(0);
        ui::View::animate(kModeSeconds, [indicator] { indicator->setAlpha(1); });
    }
    audioIndicator_->setXBoundary4Content(std::int64_t(W) - audioBtn_->xAreaSize());
}

void JTChatToolbar::showToast(const std::string& message)
{
    auto container = superview();
    // A bar that is in no view tree shows the toast on itself, so the message still has a
    // container.
    Alert::showPopInfoWithTimeout(container ? container : shared_from_this(), message);
}

// Shows the hint for a too-short press and notes that a swap back is due. The count goes from 0 to
// 1 here and back to 0 in inputTypeBtnActionAfterHint(), unless switchInputType(1) has cleared it
// first.
void JTChatToolbar::inputTypeBtnAction()
{
    ++hintSwapsDue_;
    swapTextBoxAndHint();
}

void JTChatToolbar::inputTypeBtnActionAfterHint()
{
    // The "+" or the emoticon button brought the text box back meanwhile; swapping now
    // would cover it with the hint until the next press.
    if (hintSwapsDue_ == 0)
        return;
    --hintSwapsDue_;
    swapTextBoxAndHint();
}

// Flips the microphone's enabled state together with the text box, so calls must come in pairs:
// the first disables the button and shows the hint, the second undoes both.
void JTChatToolbar::swapTextBoxAndHint()
{
    assert(audioBtn_ && audioView_ && "only a full bar records");
    audioBtn_->mikeBtn()->setEnabled(!audioBtn_->mikeBtn()->isEnabled());
    if (inputTextView_->isHidden()) {
        inputTextView_->setHidden(false);
        audioView_->setHidden(true);
    } else {
        inputTextView_->setHidden(true);
        audioView_->setHidden(false);
        // The emoticon button was added after the hint and would otherwise be drawn on top of it.
        bringSubviewToFront(audioView_.get());
    }
}

void JTChatToolbar::sendAudio(const std::string& name, const std::string& path)
{
    if (auto d = delegate_.lock())
        d->sendAudio(name, path);
}
