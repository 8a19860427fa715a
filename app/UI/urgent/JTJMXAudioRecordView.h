// The voice page of the urgent-letter composer: the clock label, the big round button with its
// icon over the idle halo, ripples and voice-level dots while recording or playing, the playback
// ring, and the delete and "发出" buttons. A thin view over JTJMXAudioRecordState. Main thread
// only.
#pragma once

#include "app/UI/urgent/JTJMXAudioRecordState.h"

#include "platform/ui/View.h"

#include <filesystem>
#include <memory>
#include <string>

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class JTIndicatorLayer;
class JTProcessView;

// The composer.
class JTJMXAudioRecordDelegate {
public:
    virtual ~JTJMXAudioRecordDelegate() = default;
    // The recording's WAV path, its name and its length as "%f" seconds.
    virtual void JMXAudioSend(
        const std::string& audioPath, const std::string& audioName, const std::string& duration)
        = 0;
};

class JTJMXAudioRecordView : public ui::View, private JTJMXAudioRecordState::Host {
public:
    // Recordings go to `folder` (the conversation's).
    [[nodiscard]] static std::shared_ptr<JTJMXAudioRecordView> create(
        const ui::Rect& frame, std::filesystem::path folder);
    JTJMXAudioRecordView(const ui::Rect& frame, std::filesystem::path folder);
    ~JTJMXAudioRecordView() override;
    [[nodiscard]] std::string className() const override { return "JTJMXAudioRecordView"; }

    void setDelegate(std::weak_ptr<JTJMXAudioRecordDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }

    // Actions ----
    void AudioRecordClick() { state_->bigButtonTapped(); }
    void deleteRecordedAudio() { state_->deleteTapped(); }
    void JMXMessageWillSend() { state_->sendTapped(); }
    // The composer switched to the text page.
    void stopAudioPlay() { state_->stopFromOutside(); }
    // The composer closes: recording and playback stop.
    void close() { state_->close(); }
    // "放弃": the recording's file goes.
    void discardRecording() { state_->discardRecording(); }
    void setSendButtonStatus(bool enabled) { state_->setSendButtonStatus(enabled); }

    // State ----
    [[nodiscard]] const std::string& audioPath() const { return state_->audioPath(); }
    [[nodiscard]] const std::string& audioName() const { return state_->audioName(); }
    [[nodiscard]] int audioStaus() const { return state_->state(); }
    [[nodiscard]] const JTJMXAudioRecordState& state() const { return *state_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& recordButton() const { return recordBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& iconView() const { return icon_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& deleteButton() const { return deleteBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& sendButton() const { return sendBtn_; }
    [[nodiscard]] const std::shared_ptr<JTIndicatorLayer>& halo() const { return halo_; }
    [[nodiscard]] const std::shared_ptr<JTProcessView>& ring() const { return ring_; }
    // Ripples and dots now in the panel.
    [[nodiscard]] int rippleCount() const;
    [[nodiscard]] int dotCount() const;

private:
    void wireUp();

    // Overrides of JTJMXAudioRecordState::Host:
    void showIcon(JTJMXAudioRecordState::Icon icon) override;
    void setControlsShown(bool shown) override;
    void setClock(const std::string& text, bool red) override;
    void setHaloShown(bool shown) override;
    void startRipple() override;
    void addDots(const std::vector<JTJMXAudioRecordState::Dot>& dots) override;
    void removeAnimations() override;
    void setRingShown(bool shown) override;
    void setRingProgress(double progress) override;
    void toast(const std::string& text) override;
    void showRefusedAlert() override;
    void setSendEnabled(bool enabled) override;
    void send(const std::string& path, const std::string& name, const std::string& length) override;

    std::weak_ptr<JTJMXAudioRecordDelegate> delegate_;
    std::shared_ptr<JTJMXAudioRecordState> state_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<JTIndicatorLayer> halo_;
    std::shared_ptr<ui::Button> recordBtn_;
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::Button> deleteBtn_;
    std::shared_ptr<ui::Button> sendBtn_;
    std::shared_ptr<JTProcessView> ring_;
};
