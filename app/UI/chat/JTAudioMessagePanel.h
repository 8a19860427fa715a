// The hold-to-talk control around the microphone button: hold to record, release to stop, tap
// to play back and pause, drag or tap to send or cancel. It records and plays nothing itself:
// it reports the user's gestures to its AudioPanelDelegate, which does the audio work. Knows
// nothing of chats, so any input view can host it. Main thread only.
//
// While a recording is under way the panel answers every touch outside its quarter disc (a tap
// anywhere else cancels), so its host must route such touches to it; while idle only the
// microphone button takes touches and everything else passes through.
#pragma once

#include "app/UI/chat/JTAudioMessagePanelStatus.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class DiscView;
class PanGestureRecognizer;
}  // namespace ui

class JTAudioMessagePanel;

// The alert over a recording without microphone permission, here and in the urgent-letter
// voice panel.
inline constexpr const char* kRefusedMessage
    = "请到\"设置->隐私->麦克风\"功能中，找到应用程序\"Orbalt\"开启权限";

// The panel's owner. Every operation is optional; the panel calls them on the main queue.
class AudioPanelDelegate {
public:
    virtual ~AudioPanelDelegate() = default;
    // A finger touched the microphone; false refuses the press. nullopt: not answered (the
    // press goes on).
    [[nodiscard]] virtual std::optional<bool> audioPanelShouldBeginTrack(JTAudioMessagePanel&)
    {
        return std::nullopt;
    }
    virtual void audioPanelTriggerFailure(JTAudioMessagePanel&) { }
    virtual void audioPanelDidStart(JTAudioMessagePanel&) { }
    virtual void audioPanelDidFinish(JTAudioMessagePanel&) { }
    virtual void audioPanelWillSend(JTAudioMessagePanel&) { }
    virtual void audioPanelWillCancel(JTAudioMessagePanel&) { }
    // After expand or shrink, with (xAreaSize, yAreaSize).
    virtual void audioPanelDidChangeAreaSize(JTAudioMessagePanel&, ui::Size) { }
    virtual void audioPanelDidPlay(JTAudioMessagePanel&) { }
    virtual void audioPanelDidPause(JTAudioMessagePanel&) { }
};

class JTAudioMessagePanel : public ui::View, private JTAudioMessagePanelStatus::Host {
public:
    // A panel of `size` laid out around `anchor` (a point of the superview). Clips its content.
    [[nodiscard]] static std::shared_ptr<JTAudioMessagePanel> create(
        ui::Size size, ui::Point anchor);
    // Use create(): the recogniser and the button actions need a weak pointer to the panel.
    JTAudioMessagePanel(ui::Size size, ui::Point anchor);
    ~JTAudioMessagePanel() override;
    [[nodiscard]] std::string className() const override { return "JTAudioMessagePanel"; }

    void setDelegate(std::weak_ptr<AudioPanelDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }
    [[nodiscard]] ui::Point anchor() const { return anchor_; }
    // Moves the panel so that its origin is anchor − size + (30, 30); the size stays.
    void setAnchor(ui::Point anchor);
    [[nodiscard]] const ui::Rect& originFrame() const { return originFrame_; }

    // The extent of the area the panel covers left of and above the anchor: w − 30 and h − 30
    // at rest, w − 20 and h − 20 while expanded.
    [[nodiscard]] std::int64_t xAreaSize() const;
    [[nodiscard]] std::int64_t yAreaSize() const;

    // A playback ended or the time limit stopped the recording: ready to play (status 3).
    void finishPlaying() { status_.finishPlaying(); }
    // Back to idle (the owner found the recording too short).
    void end() { status_.end(); }
    // Stops a running recording as a release on the microphone would (the app left the
    // foreground); nothing in other states.
    void finishRecording() { status_.finishRecording(); }

    [[nodiscard]] unsigned status() const { return status_.status(); }
    [[nodiscard]] bool isBegin() const { return status_.isBegin(); }
    [[nodiscard]] const std::shared_ptr<ui::Button>& mikeBtn() const { return mikeBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& cancelBtn() const { return cancelBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& sendBtn() const { return sendBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::DiscView>& backLayer() const { return backLayer_; }
    [[nodiscard]] const JTAudioMessagePanelStatus& statusMachine() const { return status_; }

    // Overrides of View:
    [[nodiscard]] std::shared_ptr<ui::View> hitTest(ui::Point p) override;
    void touchesEnded(const ui::Touches& touches) override;

private:
    void wireUp();

    // Overrides of JTAudioMessagePanelStatus::Host:
    bool shouldBeginTrack() override;
    void report(JTAudioPanelEvent event) override;
    bool isMicrophoneRefused() override;
    void showPermissionAlert() override;
    void showLook(JTAudioPanelLook look) override;
    void setHighlighted(JTAudioPanelButton button, bool highlighted) override;
    void setExpanded(bool expanded) override;

    JTAudioMessagePanelStatus status_;
    std::weak_ptr<AudioPanelDelegate> delegate_;
    ui::Point anchor_;
    ui::Rect originFrame_;
    std::int64_t originRadius_;
    std::shared_ptr<ui::DiscView> backLayer_;
    std::shared_ptr<ui::Button> cancelBtn_;
    std::shared_ptr<ui::Button> sendBtn_;
    std::shared_ptr<ui::Button> mikeBtn_;
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
};
