// The input bar of a task's discussion: the "more" button, the text box, the emoticon button
// and the hold-to-talk voice panel, with the emoticon pad and the "more" pad (picture, camera)
// waiting below. It sends nothing itself: finished texts, pictures and recordings go to its
// delegate, and every move of the bar is reported so the screen can follow with its list.
//
// The host makes it 260 points high; the bar is the top (height − 200) and the pads rise into
// the 200 points below it. Modes: 0 at rest, 1 keyboard, 2 emoticon pad, 3 "more" pad, 4 a
// recording is made or reviewed (every touch goes to the voice panel). While the keyboard or a
// pad holds it up, a touch outside it puts it back to rest. Main thread only.
#pragma once

#include "app/UI/chat/JTAudioIndicator.h"
#include "app/UI/chat/JTAudioMessagePanel.h"
#include "app/common/JTEmotionPad.h"
#include "platform/device/AudioPlayer.h"
#include "platform/device/AudioRecorder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class Image;
class Label;
class ViewController;
}  // namespace ui

class JTTaskChatInputView;

// The discussion screen; every call optional, on main.
class TaskChatInputViewDelegate {
public:
    virtual ~TaskChatInputViewDelegate() = default;
    // The text as typed, untrimmed (the emoticon pad's send key hands even an empty one).
    virtual void chatInputViewComeIntoAText(JTTaskChatInputView&, const std::string&) { }
    virtual void chatInputViewComeIntoAPicture(
        JTTaskChatInputView&, const std::shared_ptr<ui::Image>&)
    {
    }
    // The recording's WAV bytes and its whole seconds as decimal text.
    virtual void chatInputViewComeIntoAnAudio(
        JTTaskChatInputView&, const foundation::Data&, const std::string&)
    {
    }
    // The bar is about to move or change height: `frame` is the view's new origin with the
    // bar's size; `barStatus` 0 when it returns to rest, 1 otherwise.
    virtual void chatInputBarWillChangeFrame(ui::Rect, double, unsigned) { }
};

class JTTaskChatInputView : public ui::View,
                            public ui::TextViewDelegate,
                            public JTEmotionPadDelegate,
                            public AudioPanelDelegate,
                            public AudioIndicatorDelegate,
                            public device::AudioPlayerDelegate {
public:
    static constexpr double kPadRoom = 200;
    static constexpr double kEmotionPadHeight = 200;
    static constexpr double kAdditionPadHeight = 117;
    static constexpr double kPadSeconds = 0.25;
    static constexpr double kMaxTextHeight = 90;
    static constexpr double kOneLineHeight = 20;
    static constexpr const char* kTooShortText = "录音时间太短";

    enum Mode : unsigned { Rest = 0, Keyboard = 1, EmotionPad = 2, AdditionPad = 3, Voice = 4 };

    // Use create(): the panels, pads and observers hold the bar weakly.
    [[nodiscard]] static std::shared_ptr<JTTaskChatInputView> create(
        const ui::Rect& frame, std::weak_ptr<TaskChatInputViewDelegate> delegate);
    explicit JTTaskChatInputView(const ui::Rect& frame);
    ~JTTaskChatInputView() override;
    [[nodiscard]] std::string className() const override { return "JTTaskChatInputView"; }

    // Pads and rest -----------------------------------------------------------------------------
    // Opens the emoticon pad (2) or the "more" pad (3), closing what was open.
    void spreadWithMode(unsigned mode);
    // Back to rest: pad closed, keyboard gone, the view at its resting frame.
    void revert();
    void putAwayLastPad();

    // Actions -----------------------------------------------------------------------------------
    void addButtonDidTap() { spreadWithMode(AdditionPad); }
    void emotionButtonDidTap() { spreadWithMode(EmotionPad); }
    // "图片": the album picker (one picture) over the window's root screen.
    void addPicture();
    // "拍照": the camera, or the alert "无法开启摄像头" without one.
    void tackPhoto();
    // Hands the text to the delegate; clears the box and shrinks the bar.
    void sendText();

    // State -------------------------------------------------------------------------------------
    [[nodiscard]] unsigned mode() const { return mode_; }
    [[nodiscard]] bool isSpread() const { return isSpread_; }
    [[nodiscard]] const ui::Rect& orgFrame() const { return orgFrame_; }
    [[nodiscard]] double barHeight() const { return bounds().height() - kPadRoom; }
    [[nodiscard]] double time4Audio() const { return time4Audio_; }
    // Views, for the screen and tests.
    [[nodiscard]] const std::shared_ptr<ui::View>& headView() const { return headView_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& addBtn() const { return addBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& inputBgView() const { return inputBgView_; }
    [[nodiscard]] const std::shared_ptr<ui::TextView>& textInputBar() const
    {
        return textInputBar_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& emotionBtn() const { return emotionBtn_; }
    [[nodiscard]] const std::shared_ptr<JTAudioMessagePanel>& audioTrigger() const
    {
        return audioTrigger_;
    }
    [[nodiscard]] const std::shared_ptr<JTAudioIndicator>& audioIndicator() const
    {
        return audioIndicator_;
    }
    [[nodiscard]] const std::shared_ptr<JTEmotionPad>& emotionPad() const { return emotionPad_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& additionPad() const { return additionPad_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& pictureBtn() const { return pictureBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& cameraBtn() const { return cameraBtn_; }

    // Emoticons: the removable code at the end of `text` ("[微笑]"), when the table knows it.
    [[nodiscard]] static std::string deleteBackward(const std::string& text);

    // Overrides of View:
    [[nodiscard]] std::shared_ptr<ui::View> hitTest(ui::Point p) override;
    void touchesEnded(const ui::Touches& touches) override;

    // Overrides of TextViewDelegate:
    std::optional<bool> shouldChangeText(
        ui::TextView&, foundation::TextRange range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView&) override;

    // Overrides of JTEmotionPadDelegate:
    void inputEmotion(const std::string& key) override;
    void deleteWithEmotionPad() override;
    void sendMessageWithEmotionPad() override { sendText(); }

    // Overrides of AudioPanelDelegate:
    std::optional<bool> audioPanelShouldBeginTrack(JTAudioMessagePanel&) override { return true; }
    void audioPanelDidStart(JTAudioMessagePanel&) override;
    void audioPanelDidFinish(JTAudioMessagePanel&) override;
    void audioPanelDidPlay(JTAudioMessagePanel&) override;
    void audioPanelDidPause(JTAudioMessagePanel&) override;
    void audioPanelWillSend(JTAudioMessagePanel&) override;
    void audioPanelWillCancel(JTAudioMessagePanel&) override;
    void audioPanelDidChangeAreaSize(JTAudioMessagePanel&, ui::Size size) override;

    // Overrides of AudioIndicatorDelegate:
    std::optional<std::int64_t> voicePowerNow() override;

    // Overrides of device::AudioPlayerDelegate:
    void audioPlayerDidFinishPlaying(device::AudioPlayer& player, bool successfully) override;

private:
    void build();
    void wire();
    void layoutBar();
    void keyboardWillShow(const foundation::Notification& n);
    // Moves the whole view to its resting frame lifted by `lift`.
    void moveUp(double lift, double duration);
    void tellDelegate(double duration, unsigned status);
    // Re-measures the text as `text` and grows or shrinks the bar by the difference.
    void remeasure(const std::string& text);
    void changeViewWithMode(unsigned mode);
    void showToast(const std::string& text);
    void stopRecorder();
    void stopPlayer();
    [[nodiscard]] std::shared_ptr<ui::ViewController> rootScreen() const;

    std::weak_ptr<TaskChatInputViewDelegate> delegate_;
    ui::Rect orgFrame_;
    unsigned mode_ = Rest;
    bool isSpread_ = false;
    std::shared_ptr<ui::View> headView_;
    std::shared_ptr<ui::Button> addBtn_;
    std::shared_ptr<ui::View> inputBgView_;
    std::shared_ptr<ui::TextView> textInputBar_;
    std::shared_ptr<ui::Button> emotionBtn_;
    std::shared_ptr<JTAudioMessagePanel> audioTrigger_;
    std::shared_ptr<JTAudioIndicator> audioIndicator_;
    std::shared_ptr<JTEmotionPad> emotionPad_;
    std::shared_ptr<ui::View> additionPad_;
    std::shared_ptr<ui::Button> pictureBtn_;
    std::shared_ptr<ui::Button> cameraBtn_;
    std::shared_ptr<device::AudioRecorder> audioRecorder_;
    std::shared_ptr<device::AudioPlayer> audioPlayer_;
    std::string recordingPath_;
    double time4Audio_ = 0;
    // Whether the current touch sequence began outside the view while it was spread.
    bool touchOutside_ = false;
};
