// The urgent-letter composer: a bottom sheet with a text page (text view and "发送") and a
// voice page (JTJMXAudioRecordView), switched by "发文字"/"发语音" or a swipe. It checks what
// is sent, turns a recording into AMR and uploads it, and hands {"content"[, "duration"]} and
// "text" or "audio" to its delegate, which registers and sends the letter and removes the sheet.
// Main thread only.
//
// It hears the keyboard, "JMXHiddenKeyBoard" (a read pop-up came up) and "JMXCreatFailed" (the
// server refused the letter: both send buttons work again) until it closes or goes. Closing
// stops recording and playback and drops a voice upload still under way, so nothing is handed
// over after the user closed.
#pragma once

#include "app/UI/urgent/JTJMXAudioRecordView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class ImageView;
}  // namespace ui

class JTChatJMXViewDelegate {
public:
    virtual ~JTChatJMXViewDelegate() = default;
    // A letter that passed the sheet's checks.
    virtual void sendJMXMessage(const foundation::Dictionary& content, const std::string& type) = 0;
    // The user closed the sheet: the delegate removes it.
    virtual void JMXClosed() = 0;
};

class JTChatJMXView : public ui::View,
                      public ui::ScrollViewDelegate,
                      public ui::TextViewDelegate,
                      public ui::AlertViewDelegate,
                      public JTJMXAudioRecordDelegate {
public:
    static constexpr const char* kHiddenKeyBoard = "JMXHiddenKeyBoard";
    static constexpr const char* kCreateFailed = "JMXCreatFailed";
    static constexpr const char* kTooLongTitle = "提示";
    static constexpr const char* kTooLongText = "单次输入不可超过500字";
    static constexpr const char* kBlankText = "不能发送空白消息";
    static constexpr const char* kUploadFailedText = "语音上传服务器失败,请重试";
    static constexpr const char* kAbandonText = "是否放弃编写鸡毛信？";
    static constexpr std::size_t kMaxCharacters = 500;

    // The sheet's height on this screen: 580 scaled by layoutScaleFactor.
    [[nodiscard]] static double preferredHeight();
    // The conversation folder of the user default "SessionID" (nullopt: no user or bad id).
    [[nodiscard]] static std::optional<std::filesystem::path> voiceFolder();
    // What a text send finds: ok, blank after removing spaces and trimming, or over 500 UTF-16
    // units.
    enum class TextCheck { Ok, Blank, TooLong };
    [[nodiscard]] static TextCheck checkText(const std::string& text);
    // How far the send button rises for a keyboard `keyboardHeight` high: what it would cover
    // of the button plus 10 scaled, between 0 and the keyboard's height.
    [[nodiscard]] static double keyboardLift(
        double keyboardHeight, double pageHeight, double sendButtonMaxY, double scale);
    // The file name an uploaded link gives the sender's own copy: its last path component up to
    // the first "."; nullopt unless it is 1 to 64 of [A-Za-z0-9_-].
    [[nodiscard]] static std::optional<std::string> linkBaseName(const std::string& link);

    [[nodiscard]] static std::shared_ptr<JTChatJMXView> create(
        const ui::Rect& frame, std::weak_ptr<JTChatJMXViewDelegate> delegate);
    JTChatJMXView(const ui::Rect& frame, std::weak_ptr<JTChatJMXViewDelegate> delegate);
    ~JTChatJMXView() override;
    [[nodiscard]] std::string className() const override { return "JTChatJMXView"; }

    // Held for as long as the sheet lives (the delegate is held weakly).
    void keep(std::shared_ptr<void> owner) { kept_ = std::move(owner); }

    // Actions ----
    void JMXEditClosed();
    void JMXSegmentDidChange(int index);
    void scrollJMXContentView(int page);
    void JMXMessageWillSend();

    // State ----
    [[nodiscard]] int currentJMXType() const { return currentJMXType_; }
    [[nodiscard]] int selectedSegment() const { return selected_; }
    [[nodiscard]] const std::shared_ptr<ui::TextView>& textInputView() const { return textView_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& textSendButton() const { return sendBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& closeButton() const { return closeBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& segmentButton(int i) const
    {
        return segments_[i ? 1 : 0];
    }
    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& contentView() const { return pages_; }
    [[nodiscard]] const std::shared_ptr<JTJMXAudioRecordView>& audioView() const
    {
        return audioView_;
    }
    [[nodiscard]] double textInputViewHeight() const { return textHeight_; }
    [[nodiscard]] const std::string& orginalLink() const { return orginalLink_; }
    [[nodiscard]] bool isObserving() const { return observing_; }
    [[nodiscard]] bool isUploading() const { return uploading_ != 0; }

    // Overrides of JTJMXAudioRecordDelegate:
    void JMXAudioSend(const std::string& audioPath, const std::string& audioName,
        const std::string& duration) override;
    // Overrides of ScrollViewDelegate:
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    // Overrides of TextViewDelegate:
    void textViewDidChange(ui::TextView& textView) override;
    // Overrides of AlertViewDelegate:
    void clickedButtonAtIndex(ui::AlertView& alert, long index) override;

private:
    void build();
    void observe();
    void stopObserving();
    void keyBoardWillShow(const foundation::Notification& n);
    void keyBoardWillHide(const foundation::Notification& n);
    void keyBoardHidden();
    void JMXCreatFailed();
    void showPage(int page);
    void selectSegment(int index);
    void updateSendButton();
    void uploaded(std::uint64_t attempt, const std::string& wavPath, const std::string& link,
        const std::string& duration);
    void uploadFailed(std::uint64_t attempt);
    void closeNow();
    void toastOverWindow(const std::string& text);

    std::weak_ptr<JTChatJMXViewDelegate> delegate_;
    std::shared_ptr<void> kept_;
    std::optional<std::filesystem::path> folder_;
    int currentJMXType_ = 0;
    int selected_ = 0;
    double textHeight_ = 0;
    double sendBtnMaxY_ = 0;
    bool observing_ = false;
    bool closed_ = false;
    std::uint64_t uploading_ = 0;  // the attempt under way, 0 for none
    std::uint64_t attempts_ = 0;
    std::string orginalLink_;
    std::shared_ptr<ui::ImageView> logo_;
    std::shared_ptr<ui::Button> closeBtn_;
    std::shared_ptr<ui::Button> segments_[2];
    std::shared_ptr<ui::View> underline_;
    std::shared_ptr<ui::ScrollView> pages_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::Button> sendBtn_;
    std::shared_ptr<JTJMXAudioRecordView> audioView_;
    std::shared_ptr<ui::AlertView> alert_;
};
