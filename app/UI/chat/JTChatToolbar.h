// The chat screen's input bar, text side: the "+" that asks for the action pad, the rounded
// text box, the emoticon button. It edits the next message's text and hands every intent to
// its delegate: Return sends, "@" asks for a member, the buttons ask for the pads. Mention and
// emoticon tokens go whole on a backspace; the bar grows upwards from one to four lines, then
// the text scrolls; past 3000 UTF-16 units a typed change shows a toast. Sizes are fixed
// points on every screen. Main thread only.
//
// A full bar also records voice: the hold-to-talk panel sits last, above everything, reaching
// above the bar; its recording controller records into the conversation's folder named by
// `sessionID`, puts the indicator in place of the text box while a recording is made or
// reviewed (mode() 0, when every touch goes to the panel) and hands a finished recording to
// the delegate's sendAudio(). A text-only bar has none of this.
#pragma once

#include "app/UI/chat/JTVoiceRecordingController.h"
#include "platform/foundation/TextUnits.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class Button;
class Label;
}  // namespace ui

class JTSessionInfo;

// Posted, without object, when a new-feature key was stored; bars recompute their red dot.
inline constexpr const char* kJMXTrackPointRemoveNtf = "JMX_TrackPoint_Remove";
// User-defaults keys of features seen once (any stored value counts as seen).
inline constexpr const char* kNewFeatureJMX = "JMX";
inline constexpr const char* kNewFeatureHistory = "History_Msg";
inline constexpr const char* kNewFeatureLocation = "location";
inline constexpr const char* kNewFeatureVoiceCall = "msg_tel_voice_Msg";

// The chat screen. Every operation is required; the bar calls them on the main thread.
class JTChatToolbarDelegate {
public:
    virtual ~JTChatToolbarDelegate() = default;
    // The emoticon button: the text view's selection location minus 1 (-1 at the start).
    virtual void showEmotionPad(std::int64_t location) = 0;
    virtual void hideEmotionPad() = 0;
    // The "+".
    virtual void showActionPad() = 0;
    virtual void hideActionPad() = 0;
    // Return: the whole text, also when empty. The bar inserts no line feed.
    virtual void sendText(const std::string& text) = 0;
    virtual void startRecording() = 0;
    virtual void cancelRecording() = 0;
    // A recording of at least one second: its name (no extension) and WAV path.
    virtual void sendAudio(const std::string& name, const std::string& path) = 0;
    virtual void cancelEnable(bool enable) = 0;
    // "@" typed over `range`; `keyBoardType` is true when that range is one unit long.
    virtual void selectMember(foundation::TextRange range, bool keyBoardType) = 0;
    virtual void changeTableViewContentOffest(double offset) = 0;
    // The text view's text after the user changed it.
    virtual void inputTextDidChange(const std::string& /*text*/) { }
};

class JTChatToolbar : public ui::View, public ui::TextViewDelegate, public JTVoiceRecordingHost {
public:
    static constexpr double kLineSpacing = 5;
    static constexpr double kFontSize = 16;
    // The hold-to-talk panel's side, and its anchor's height from the bar's top.
    static constexpr double kPanelSide = 160;
    static constexpr double kPanelAnchorY = 30;
    static constexpr double kIndicatorHeight = 50;

    // Builds the whole bar: full (with "+") or text only. The red dot on the "+" shows when
    // `isShowRedPoint` and a new-feature key of the conversation is still unseen.
    [[nodiscard]] static std::shared_ptr<JTChatToolbar> create(const ui::Rect& frame,
        std::weak_ptr<JTChatToolbarDelegate> delegate, bool inputTextOnly, bool isShowRedPoint,
        std::shared_ptr<JTSessionInfo> session);
    ~JTChatToolbar() override;
    [[nodiscard]] std::string className() const override { return "JTChatToolbar"; }

    // Re-measures the text and grows or shrinks the bar upwards; its bottom edge stays.
    void refreshToolbarSize();
    // 1 shows the text view and gives it the keyboard (and, in a full bar, ends a short
    // press's hint at once); 0 hides it and takes the focus; any other value does nothing.
    void switchInputType(unsigned type);
    // The JMX_TrackPoint_Remove handler: drops the red dot once every key is seen.
    void removeTrackPoint();
    // Adds a view last, above everything, as the bar's own panel is; a text-only bar takes
    // none.
    void hostVoicePanel(std::shared_ptr<ui::View> panel);

    std::string sessionID;
    [[nodiscard]] const std::shared_ptr<ui::TextView>& inputTextView() const
    {
        return inputTextView_;
    }
    [[nodiscard]] bool inputTextOnly() const { return inputTextOnly_; }
    // 1 idle; 0 while a recording is made or reviewed (always 1 in a text-only bar).
    [[nodiscard]] unsigned mode() const { return recording_ ? recording_->mode() : 1; }
    [[nodiscard]] bool isDelete() const { return isDelete_; }
    [[nodiscard]] double paddingWidth() const { return kPadding; }
    [[nodiscard]] const std::shared_ptr<JTSessionInfo>& session() const { return session_; }
    // Views, for the screen and tests.
    [[nodiscard]] const std::shared_ptr<ui::View>& inputBackView() const { return inputBackView_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& showPadBtn() const { return showPadBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& emotionBtn() const { return emotionBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& trackPoint() const { return trackPoint_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& bottomLineView() const
    {
        return bottomLineView_;
    }
    // Voice, null in a text-only bar: the hint "轻按住来录音和发送音频", the hold-to-talk panel
    // and the recording controller.
    [[nodiscard]] const std::shared_ptr<ui::Label>& audioView() const { return audioView_; }
    [[nodiscard]] const std::shared_ptr<JTAudioMessagePanel>& audioBtn() const { return audioBtn_; }
    [[nodiscard]] const std::shared_ptr<JTVoiceRecordingController>& recording() const
    {
        return recording_;
    }

    // Overrides of View: in mode 0 every touch goes to the panel, wherever it lies; in mode 1
    // only points inside the bar hit it.
    [[nodiscard]] std::shared_ptr<ui::View> hitTest(ui::Point p) override;

    // Overrides of JTVoiceRecordingHost:
    void changeViewWithMode(unsigned mode) override;
    [[nodiscard]] std::shared_ptr<JTAudioIndicator> audioIndicator() const override
    {
        return audioIndicator_;
    }
    [[nodiscard]] double barWidth() const override { return bounds().width(); }
    [[nodiscard]] std::optional<std::string> recordingSessionID() const override
    {
        return sessionID;
    }
    void showToast(const std::string& message) override;
    void inputTypeBtnAction() override;
    // Skipped once switchInputType(1) brought the text box back.
    void inputTypeBtnActionAfterHint() override;
    // Hands the recording to the delegate's sendAudio().
    void sendAudio(const std::string& name, const std::string& path) override;

    // Overrides of TextViewDelegate:
    std::optional<bool> textViewShouldBeginEditing(ui::TextView&) override { return true; }
    void textViewDidBeginEditing(ui::TextView&) override;
    void textViewDidEndEditing(ui::TextView&) override;
    std::optional<bool> shouldChangeText(
        ui::TextView&, foundation::TextRange range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView&) override;

    explicit JTChatToolbar(const ui::Rect& frame);

private:
    static constexpr double kPadding = 4;

    void build(bool isShowRedPoint);
    void buildVoice();
    void swapTextBoxAndHint();
    void showPadBtnAction();
    void emotionBtnAction();
    [[nodiscard]] bool hasUnseenFeature() const;

    std::weak_ptr<JTChatToolbarDelegate> delegate_;
    bool inputTextOnly_ = false;
    std::shared_ptr<JTSessionInfo> session_;
    std::shared_ptr<ui::TextView> inputTextView_;
    std::shared_ptr<ui::View> inputBackView_;
    std::shared_ptr<ui::Button> showPadBtn_;
    std::shared_ptr<ui::Button> emotionBtn_;
    std::shared_ptr<ui::View> trackPoint_;
    std::shared_ptr<ui::View> topLineView_;
    std::shared_ptr<ui::View> bottomLineView_;
    std::shared_ptr<ui::Label> audioView_;
    std::shared_ptr<JTAudioMessagePanel> audioBtn_;
    std::shared_ptr<JTAudioIndicator> audioIndicator_;
    std::shared_ptr<JTVoiceRecordingController> recording_;
    // Swaps of too-short presses whose swap back is still due.
    int hintSwapsDue_ = 0;
    foundation::Value emojiDic_;
    bool isDelete_ = false;
};
