// The task input bar. Every movement is computed from the resting frame (`orgFrame_`), which
// the text's growth moves; the pads live inside the view's lower 200 points and the view moves
// up to show them. Voice goes through chat's hold-to-talk panel and indicator; the recording
// is "temp.wav" in the user's and corp's cache folder, overwritten by each new one.
#include "app/UI/tasks/JTTaskChatInputView.h"

#include "app/Categories/NSUtilEmotion.h"
#include "app/UI/tasks/internal/TaskCamera.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/common/Alert.h"
#include "app/common/JTImagePickerController.h"

#include "platform/device/Camera.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <regex>

namespace {

std::shared_ptr<ui::Button> imageButton(const char* normal, const char* pressed)
{
    auto button = std::make_shared<ui::Button>(ui::Rect { 0, 0, 30, 30 });
    button->setImage(ui::Image::namedIfExists(normal));
    button->setImage(ui::Image::namedIfExists(pressed), ui::ControlState::Highlighted);
    return button;
}

// The caption hangs below the 67 point button: it sits at y 72 inside the button, which is 87 in
// the pad. Its touches are turned off so that it does not take taps meant for the button.
std::shared_ptr<ui::Button> padButton(const char* title, const char* image, double x)
{
    auto button = std::make_shared<ui::Button>(ui::Rect { x, 15, 67, 67 });
    button->setImage(ui::Image::namedIfExists(image));
    auto label = std::make_shared<ui::Label>(ui::Rect { 0, 87 - 15, 67, 14 });
    label->setText(title);
    label->setFont(ui::Font::system(10));
    label->setTextColor(ui::Color::white(0.6));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setUserInteractionEnabled(false);
    button->addSubview(label);
    return button;
}

}  // namespace

// Two steps are needed: the constructor builds the views, but wire calls shared_from_this, which
// works only once a shared_ptr owns the bar. A bar made without create has no emoticon pad, button
// actions or delegate.
std::shared_ptr<JTTaskChatInputView> JTTaskChatInputView::create(
    const ui::Rect& frame, std::weak_ptr<TaskChatInputViewDelegate> delegate)
{
    auto bar = std::make_shared<JTTaskChatInputView>(frame);
    bar->delegate_ = std::move(delegate);
    bar->wire();
    return bar;
}

JTTaskChatInputView::JTTaskChatInputView(const ui::Rect& frame)
    : ui::View(frame)
    , orgFrame_(frame)
{
    build();
}

// Ends a recording or playback still under way. Nothing called here may use shared_from_this,
// which no longer works during destruction.
JTTaskChatInputView::~JTTaskChatInputView()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    stopRecorder();
    stopPlayer();
}

// Building -------------------------------------------------------------------------------------

void JTTaskChatInputView::build()
{
    const double width = bounds().width();
    headView_ = std::make_shared<ui::View>(ui::Rect { 0, 0, width, barHeight() });
    headView_->setBackgroundColor(ui::Color::white());
    addSubview(headView_);

    addBtn_ = imageButton("add_nor", "add_press");
    headView_->addSubview(addBtn_);

    inputBgView_ = std::make_shared<ui::View>();
    inputBgView_->setBorderWidth(0.5);
    inputBgView_->setBorderColor(ui::Color::white(220.0 / 255));
    inputBgView_->setCornerRadius(15);
    headView_->addSubview(inputBgView_);

    textInputBar_ = std::make_shared<ui::TextView>();
    textInputBar_->setBackgroundColor(ui::Color::clear());
    textInputBar_->font = ui::Font::system(16);
    textInputBar_->textColor = ui::Color::white(0.4);
    textInputBar_->textContainerInset = {};
    textInputBar_->lineFragmentPadding = 0;
    textInputBar_->returnKeyType = ui::ReturnKeyType::Send;
    headView_->addSubview(textInputBar_);

    emotionBtn_ = imageButton("emoji_nor", "emoji_press");
    headView_->addSubview(emotionBtn_);

    // The pads wait below the view's bottom edge until shown (the emoticon pad is made in
    // wire(), where the bar can be its delegate).
    additionPad_
        = std::make_shared<ui::View>(ui::Rect { 0, bounds().height(), width, kAdditionPadHeight });
    additionPad_->setBackgroundColor(ui::Color::white());
    // Spacing for a row of four 67 point buttons with five equal gaps, of which two are filled: at
    // width 320 the gap is 10.4 and the buttons start at 10.4 and 87.8.
    const double gap = (width - 268) / 5;
    pictureBtn_ = padButton("图片", "msg_pic", gap);
    cameraBtn_ = padButton("拍照", "msg_camera", 2 * gap + 67);
    additionPad_->addSubview(pictureBtn_);
    additionPad_->addSubview(cameraBtn_);
    addSubview(additionPad_);

    // The bar is laid out before the voice panel exists, because the panel's anchor is taken from
    // the emoticon button's frame. That is why layoutBar checks audioTrigger_ for null.
    layoutBar();
    audioTrigger_ = JTAudioMessagePanel::create(
        { 160, 160 }, { emotionBtn_->frame().maxX() + 25, barHeight() - 30 });
    addSubview(audioTrigger_);
}

// Connects everything that needs a pointer to the bar itself. The button and keyboard callbacks
// hold it weakly, so they do not keep it alive and do nothing once it is gone.
void JTTaskChatInputView::wire()
{
    auto self = std::static_pointer_cast<JTTaskChatInputView>(shared_from_this());
    std::weak_ptr<JTTaskChatInputView> weak = self;
    auto action = [weak](void (JTTaskChatInputView::*method)()) {
        return [weak, method](ui::Control&) {
            if (auto s = weak.lock())
                ((*s).*method)();
        };
    };
    addBtn_->addAction(
        action(&JTTaskChatInputView::addButtonDidTap), ui::ControlEvent::TouchUpInside);
    emotionBtn_->addAction(
        action(&JTTaskChatInputView::emotionButtonDidTap), ui::ControlEvent::TouchUpInside);
    pictureBtn_->addAction(
        action(&JTTaskChatInputView::addPicture), ui::ControlEvent::TouchUpInside);
    cameraBtn_->addAction(action(&JTTaskChatInputView::tackPhoto), ui::ControlEvent::TouchUpInside);
    textInputBar_->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(self));
    emotionPad_
        = JTEmotionPad::create({ 0, bounds().height(), bounds().width(), kEmotionPadHeight },
            std::static_pointer_cast<JTEmotionPadDelegate>(self));
    insertSubviewBelow(emotionPad_, additionPad_.get());
    audioTrigger_->setDelegate(std::static_pointer_cast<AudioPanelDelegate>(self));
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, ui::kKeyboardWillShowNotification, [weak](const foundation::Notification& n) {
            if (auto s = weak.lock())
                s->keyboardWillShow(n);
        });
}

// Places everything from the bar's height; the buttons hang from its bottom edge and stay low as
// the text grows. At width 320 the input box spans 40 to 235, the emoticon button 240 to 270, and
// the voice anchor is at 295. The text keeps the height it has, which remeasure sets.
void JTTaskChatInputView::layoutBar()
{
    const double width = bounds().width();
    const double height = barHeight();
    headView_->setFrame({ 0, 0, width, height });
    addBtn_->setFrame({ 5, height - 15 - 30, 30, 30 });
    inputBgView_->setFrame({ 40, 15, width - 125, height - 30 });
    const ui::Rect box = inputBgView_->frame();
    double textHeight = textInputBar_->frame().height() > 0 ? textInputBar_->frame().height() : 20;
    textInputBar_->setFrame({ box.x() + 4, box.y() + 5, box.width() - 4, textHeight });
    emotionBtn_->setFrame({ box.maxX() + 5, addBtn_->frame().y(), 30, 30 });
    if (audioTrigger_)
        audioTrigger_->setAnchor({ emotionBtn_->frame().maxX() + 25, height - 30 });
    if (audioIndicator_)
        audioIndicator_->setFrame({ 0, 5, width, height - 10 });
}

// Moving -----------------------------------------------------------------------------------------

void JTTaskChatInputView::moveUp(double lift, double duration)
{
    // The lift is taken off the resting frame, not the current one, so lifts replace each other:
    // from a rest at 500, a lift of 200 gives 300 and a later lift of 250 gives 250. A lift of 0
    // goes back to rest.
    std::weak_ptr<JTTaskChatInputView> weak
        = std::static_pointer_cast<JTTaskChatInputView>(shared_from_this());
    ui::View::animate(duration, [weak, lift] {
        if (auto s = weak.lock()) {
            ui::Rect f = s->orgFrame_;
            f.origin.y -= lift;
            s->setFrame(f);
        }
    });
}

// Reports the bar's own height and leaves out the pad area below it. It reads frame(), so
// spreadWithMode, revert, keyboardWillShow and remeasure start their move before calling it.
void JTTaskChatInputView::tellDelegate(double duration, unsigned status)
{
    if (auto d = delegate_.lock())
        d->chatInputBarWillChangeFrame(
            { frame().x(), frame().y(), bounds().width(), barHeight() }, duration, status);
}

// Goes by mode_ to know what to hide, so it must run before mode_ changes, and it leaves mode_
// itself alone. In Rest and Voice it does nothing.
void JTTaskChatInputView::putAwayLastPad()
{
    if (mode_ == EmotionPad || mode_ == AdditionPad) {
        auto pad
            = mode_ == EmotionPad ? std::static_pointer_cast<ui::View>(emotionPad_) : additionPad_;
        const double bottom = bounds().height();
        ui::View::animate(kPadSeconds, [pad, bottom] {
            ui::Rect f = pad->frame();
            f.origin.y = bottom;
            pad->setFrame(f);
        });
    } else if (mode_ == Keyboard) {
        textInputBar_->resignFirstResponder();
    }
}

void JTTaskChatInputView::spreadWithMode(unsigned mode)
{
    if (mode != EmotionPad && mode != AdditionPad)
        return;
    // The old pad goes down before the new one is placed. If the same pad is asked for again, the
    // later placement wins and it stays open.
    putAwayLastPad();
    if (textInputBar_->isFirstResponder())
        textInputBar_->resignFirstResponder();
    auto pad = mode == EmotionPad ? std::static_pointer_cast<ui::View>(emotionPad_) : additionPad_;
    const double height = mode == EmotionPad ? kEmotionPadHeight : kAdditionPadHeight;
    moveUp(height, kPadSeconds);
    const double top = barHeight();
    ui::View::animate(kPadSeconds, [pad, top] {
        ui::Rect f = pad->frame();
        f.origin.y = top;
        pad->setFrame(f);
    });
    mode_ = mode;
    isSpread_ = true;
    tellDelegate(kPadSeconds, 1);
}

void JTTaskChatInputView::revert()
{
    putAwayLastPad();
    moveUp(0, kPadSeconds);
    if (textInputBar_->isFirstResponder())
        textInputBar_->resignFirstResponder();
    mode_ = Rest;
    isSpread_ = false;
    tellDelegate(kPadSeconds, 0);
}

void JTTaskChatInputView::keyboardWillShow(const foundation::Notification& n)
{
    // A keyboard raised for some other field is ignored.
    if (!textInputBar_->isFirstResponder())
        return;
    // In Keyboard mode putAwayLastPad would take the focus from the text and close the very
    // keyboard being shown. The notification can come again while the keyboard is up, for instance
    // when its height changes, and then only the lift is worked out anew.
    if (mode_ != Keyboard)
        putAwayLastPad();
    const double duration = ui::keyboardAnimationDuration(n);
    moveUp(ui::keyboardFrameEnd(n).height(), duration);
    tellDelegate(duration, 1);
    mode_ = Keyboard;
    isSpread_ = true;
}

// Touches ----------------------------------------------------------------------------------------

std::shared_ptr<ui::View> JTTaskChatInputView::hitTest(ui::Point p)
{
    if (isHidden() || !isUserInteractionEnabled())
        return nullptr;
    // While voice is in use only the panel can be hit, so the bar's buttons and text do not react.
    if (mode_ == Voice && audioTrigger_)
        return audioTrigger_->hitTest(audioTrigger_->convertPointFrom(p, this));
    // A touch outside an open bar is claimed by returning the bar itself; touchesEnded then finds
    // touchOutside_ set and closes the bar.
    if (isSpread_ && !pointInside(p)) {
        touchOutside_ = true;
        return shared_from_this();
    }
    touchOutside_ = false;
    return ui::View::hitTest(p);
}

void JTTaskChatInputView::touchesEnded(const ui::Touches& touches)
{
    if (touchOutside_ && isSpread_) {
        touchOutside_ = false;
        revert();
        return;
    }
    ui::View::touchesEnded(touches);
}

// Text -------------------------------------------------------------------------------------------

std::optional<bool> JTTaskChatInputView::shouldChangeText(
    ui::TextView& view, foundation::TextRange range, const std::string& replacement)
{
    // Return sends instead of adding a line, and false keeps the newline out of the text. Only a
    // lone newline counts; pasted text with one among other characters is inserted.
    if (replacement == "\n") {
        if (!view.text().empty())
            sendText();
        return false;
    }
    // The text as it will be, measured before it changes.
    std::string text = view.text();
    // The range counts UTF-16 units while the string holds UTF-8 bytes. In "图a" the range at 1 of
    // length 1 covers the byte at offset 3, since 图 is one unit but three bytes.
    const std::size_t begin = foundation::utf8OffsetOfUtf16Index(text, range.location);
    const std::size_t end = foundation::utf8OffsetOfUtf16Index(text, range.end());
    text.replace(begin, end - begin, replacement);
    remeasure(text);
    return true;
}

void JTTaskChatInputView::textViewDidChange(ui::TextView& view)
{
    remeasure(view.text());
}

// Fits the bar to the text while its bottom edge stays put. A separate probe view with the same
// font and width does the measuring, so text that is not yet in the visible view can be measured.
void JTTaskChatInputView::remeasure(const std::string& text)
{
    const double width = textInputBar_->frame().width() - textInputBar_->textContainerInset.left
        - textInputBar_->textContainerInset.right - 2 * textInputBar_->lineFragmentPadding;
    ui::TextView probe({ 0, 0, std::max(1.0, width), 20 });
    probe.font = textInputBar_->font;
    probe.textContainerInset = {};
    probe.lineFragmentPadding = 0;
    const double oneLine = probe.sizeThatFits({ std::max(1.0, width), 0 }).height;
    probe.setText(text);
    const double measured
        = std::min(probe.sizeThatFits({ std::max(1.0, width), 0 }).height, kMaxTextHeight);
    // One line keeps the box's 20 points; each further line adds its own height.
    const double height = std::max(kOneLineHeight, kOneLineHeight + measured - oneLine)
        + textInputBar_->textContainerInset.top + textInputBar_->textContainerInset.bottom;
    // With a box line of 20 and font lines of 19.1, two lines give 20 + 38.2 - 19.1 = 39.1,
    // rounded up to 40, so d is 20 when the box held one line.
    const double d = std::ceil(height) - textInputBar_->frame().height();
    if (std::abs(d) < 0.5)
        return;
    // The resting frame changes along with the visible one, so that a later moveUp starts from the
    // grown bar. The top rises by d and the height grows by d, which keeps the bottom fixed.
    orgFrame_.origin.y -= d;
    orgFrame_.size.height += d;
    std::weak_ptr<JTTaskChatInputView> weak
        = std::static_pointer_cast<JTTaskChatInputView>(shared_from_this());
    ui::View::animate(kPadSeconds, [weak, d] {
        auto s = weak.lock();
        if (!s)
            return;
        // The text's frame comes first because layoutBar keeps the height it finds there.
        ui::Rect t = s->textInputBar_->frame();
        t.size.height += d;
        s->textInputBar_->setFrame(t);
        ui::Rect f = s->frame();
        f.origin.y -= d;
        f.size.height += d;
        s->setFrame(f);
        s->layoutBar();
        // The pads stay where they were relative to the bar.
        for (const auto& pad :
            { std::static_pointer_cast<ui::View>(s->emotionPad_), s->additionPad_ }) {
            // The view itself grew by d, so this is right for a pad waiting at the bottom edge as
            // well as for an open one.
            ui::Rect p = pad->frame();
            p.origin.y += d;
            pad->setFrame(p);
        }
    });
    tellDelegate(kPadSeconds, 1);
}

void JTTaskChatInputView::sendText()
{
    // The text is copied and handed over before the field is cleared, and remeasure brings the bar
    // back to one line. Without a delegate the text is cleared all the same.
    const std::string text = textInputBar_->text();
    if (auto d = delegate_.lock())
        d->chatInputViewComeIntoAText(*this, text);
    textInputBar_->setText("");
    remeasure("");
}

// Emoticons --------------------------------------------------------------------------------------

std::string JTTaskChatInputView::deleteBackward(const std::string& text)
{
    if (text.empty())
        return text;
    // Matches a bracketed code at the very end, with one to four characters from U+4E00 to U+9FFF
    // written as UTF-8 bytes. E4 needs its own branch because the range starts at E4 B8 80.
    static const std::regex code(
        "\\[(\xE4[\xB8-\xBF][\x80-\xBF]|[\xE5-\xE9][\x80-\xBF][\x80-\xBF]){1,4}\\]$");
    std::smatch match;
    if (std::regex_search(text, match, code)) {
        // A code is removed whole only when the emoticon table has it; other bracketed text loses
        // just its closing bracket.
        foundation::Value table = NSUtil::loadEmotionDic();
        if (!table[match.str(0)].isAbsent())
            return text.substr(0, static_cast<std::size_t>(match.position(0)));
    }
    // The last character, whole (a UTF-8 sequence).
    std::size_t at = text.size() - 1;
    // Steps back over continuation bytes (10xxxxxx) to the character's first byte: in "a图", bytes
    // 61 E5 9B BE, the index goes from 3 to 1 and "a" is left.
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return text.substr(0, at);
}

void JTTaskChatInputView::inputEmotion(const std::string& key)
{
    textInputBar_->setText(textInputBar_->text() + key);
}

void JTTaskChatInputView::deleteWithEmotionPad()
{
    textInputBar_->setText(deleteBackward(textInputBar_->text()));
}

// Pictures ---------------------------------------------------------------------------------------

std::shared_ptr<ui::ViewController> JTTaskChatInputView::rootScreen() const
{
    auto window = ui::Application::shared().keyWindow();
    return window ? window->rootViewController() : nullptr;
}

void JTTaskChatInputView::addPicture()
{
    auto root = rootScreen();
    if (!root)
        return;
    std::weak_ptr<JTTaskChatInputView> weak
        = std::static_pointer_cast<JTTaskChatInputView>(shared_from_this());
    auto picker = JTImagePickerController::create(
        1, [weak](std::vector<std::shared_ptr<ui::Image>> images) {
            auto s = weak.lock();
            if (!s)
                return;
            for (const auto& image : images) {
                // Locked anew for each picture, since handling one may release the delegate.
                if (auto d = s->delegate_.lock())
                    d->chatInputViewComeIntoAPicture(*s, image);
            }
        });
    root->presentViewController(picker, true);
}

void JTTaskChatInputView::tackPhoto()
{
    std::weak_ptr<JTTaskChatInputView> weak
        = std::static_pointer_cast<JTTaskChatInputView>(shared_from_this());
    tasksui::takeUprightPhoto([weak](const std::shared_ptr<ui::Image>& picture) {
        auto s = weak.lock();
        if (!s)
            return;
        if (auto d = s->delegate_.lock())
            d->chatInputViewComeIntoAPicture(*s, picture);
    });
}

// Voice ------------------------------------------------------------------------------------------

void JTTaskChatInputView::audioPanelDidStart(JTAudioMessagePanel&)
{
    mode_ = Voice;
    // Stays 0 until a recorder gives a length, so a recording that could not start ends as too
    // short in audioPanelDidFinish.
    time4Audio_ = 0;
    // Playback ends before the new recording begins, as both use the same file.
    stopPlayer();
    audioRecorder_ = JTTaskLogic::recordingAudio();
    // Kept apart from the recorder, because playing and sending need the path after stopRecorder
    // has dropped it.
    recordingPath_ = audioRecorder_ ? audioRecorder_->url().string() : std::string();
    changeViewWithMode(Voice);
}

// Voice fades the indicator in; another mode finishes it and fades it out. It is created on the
// first voice use and then reused. The boundary is the width less the panel's area: 320 with an
// area of 60 gives 260.
void JTTaskChatInputView::changeViewWithMode(unsigned mode)
{
    const double width = bounds().width();
    const auto boundary
        = static_cast<std::int64_t>(width) - (audioTrigger_ ? audioTrigger_->xAreaSize() : 0);
    if (mode == Voice) {
        if (!audioIndicator_) {
            audioIndicator_ = JTAudioIndicator::create({ 0, 5, width, barHeight() - 10 }, boundary);
            audioIndicator_->setDuration(kPadSeconds);
            audioIndicator_->setDelegate(std::static_pointer_cast<AudioIndicatorDelegate>(
                std::static_pointer_cast<JTTaskChatInputView>(shared_from_this())));
            insertSubviewBelow(audioIndicator_, audioTrigger_.get());
        }
        audioIndicator_->stop();
        audioIndicator_->start();
        audioIndicator_->setAlpha(0);
        auto indicator = audioIndicator_;
        ui::View::animate(kPadSeconds, [indicator] { indicator->setAlpha(1); });
    } else if (audioIndicator_) {
        auto indicator = audioIndicator_;
        indicator->finish();
        ui::View::animate(kPadSeconds, [indicator] { indicator->setAlpha(0); });
    }
    if (audioIndicator_)
        audioIndicator_->setXBoundary4Content(boundary);
}

void JTTaskChatInputView::audioPanelDidChangeAreaSize(JTAudioMessagePanel&, ui::Size size)
{
    if (audioIndicator_)
        audioIndicator_->setXBoundary4Content(
            static_cast<std::int64_t>(bounds().width() - size.width));
}

// Gives the level of the recorder if there is one, else of the player. The cast drops the
// fraction, so -35.7 becomes -35. INT64_MAX is returned when neither exists.
std::optional<std::int64_t> JTTaskChatInputView::voicePowerNow()
{
    if (audioRecorder_) {
        audioRecorder_->updateMeters();
        return static_cast<std::int64_t>(audioRecorder_->averagePower(0));
    }
    if (audioPlayer_) {
        audioPlayer_->updateMeters();
        return static_cast<std::int64_t>(audioPlayer_->averagePower(0));
    }
    return INT64_MAX;
}

void JTTaskChatInputView::stopRecorder()
{
    if (!audioRecorder_)
        return;
    // Set only when there was a recorder, so a second call keeps the length already taken.
    time4Audio_ = JTTaskLogic::stopRecordingAudioWithRecorder(audioRecorder_);
    audioRecorder_.reset();
}

void JTTaskChatInputView::stopPlayer()
{
    if (!audioPlayer_)
        return;
    audioPlayer_->stop();
    audioPlayer_.reset();
}

void JTTaskChatInputView::audioPanelDidFinish(JTAudioMessagePanel& panel)
{
    stopRecorder();
    if (audioIndicator_)
        audioIndicator_->finish();
    // At 0.9 the bar goes back to rest with a message; at 1 or more mode_ stays Voice until the
    // recording is sent or cancelled.
    if (time4Audio_ < 1) {
        mode_ = Rest;
        changeViewWithMode(Rest);
        panel.end();
        showToast(kTooShortText);
    }
}

void JTTaskChatInputView::audioPanelDidPlay(JTAudioMessagePanel&)
{
    // The player is kept across a pause, so play goes on with the same one. stopPlayer drops it at
    // the end, and the next play opens the file again. If the file cannot be opened, nothing
    // starts.
    if (!audioPlayer_) {
        auto made = device::AudioPlayer::createWithContentsOfFile(recordingPath_);
        if (!made)
            return;
        audioPlayer_ = made.value();
        audioPlayer_->setDelegate(std::static_pointer_cast<device::AudioPlayerDelegate>(
            std::static_pointer_cast<JTTaskChatInputView>(shared_from_this())));
        audioPlayer_->setMeteringEnabled(true);
    }
    audioPlayer_->play();
    if (audioIndicator_)
        audioIndicator_->start();
}

void JTTaskChatInputView::audioPanelDidPause(JTAudioMessagePanel&)
{
    if (audioPlayer_)
        audioPlayer_->pause();
    if (audioIndicator_)
        audioIndicator_->pause();
}

void JTTaskChatInputView::audioPlayerDidFinishPlaying(device::AudioPlayer&, bool)
{
    stopPlayer();
    if (audioIndicator_)
        audioIndicator_->finish();
    if (audioTrigger_)
        audioTrigger_->finishPlaying();
}

void JTTaskChatInputView::audioPanelWillSend(JTAudioMessagePanel&)
{
    mode_ = Rest;
    // Covers a send without audioPanelDidFinish before it; otherwise the recorder is already gone
    // and its length stands.
    stopRecorder();
    stopPlayer();
    changeViewWithMode(Rest);
    if (time4Audio_ < 1) {
        showToast(kTooShortText);
        return;
    }
    // The bytes are read now, because the next recording overwrites the file.
    auto wav = foundation::FileManager::defaultManager().contents(recordingPath_);
    if (!wav || wav.value().empty()) {
        foundation::logWarning("tasks", "the recording could not be read");
        return;
    }
    // The fraction is dropped, so 3.9 is sent as "3"; the check above rules out "0".
    const std::string length = std::to_string(static_cast<long long>(time4Audio_));
    if (auto d = delegate_.lock())
        d->chatInputViewComeIntoAnAudio(*this, wav.value(), length);
}

// Ends like a send, but hands nothing to the delegate.
void JTTaskChatInputView::audioPanelWillCancel(JTAudioMessagePanel&)
{
    mode_ = Rest;
    stopRecorder();
    stopPlayer();
    changeViewWithMode(Rest);
}

void JTTaskChatInputView::showToast(const std::string& text)
{
    auto host = superview();
    Alert::showPopInfoWithTimeout(host ? host : shared_from_this(), text);
}
