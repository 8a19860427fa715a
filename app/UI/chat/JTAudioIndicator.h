// The strip beside the hold-to-talk panel: a rounded content strip holding the level wave and
// the time label, whose visible width (`xBoundary4Content`) follows the panel's area. The
// wave's 0.2-second ticks drive the clock (JTAudioIndicatorClock.h); the indicator asks its
// delegate for the level, warns before the time limit and reports the limit. Knows nothing of
// chats. Main thread only.
#pragma once

#include "app/UI/chat/JTVoiceWaveView.h"
#include "app/UI/chat/model/JTAudioIndicatorClock.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Label;
}  // namespace ui

class JTAudioIndicator;

class AudioIndicatorDelegate {
public:
    virtual ~AudioIndicatorDelegate() = default;
    // The current level: the integer part of the average power in dB (0 loudest), INT64_MAX
    // when there is nothing to measure. nullopt: not answered (the wave stays flat).
    [[nodiscard]] virtual std::optional<std::int64_t> voicePowerNow() { return std::nullopt; }
    // The warning before the limit, with the seconds left.
    virtual void audioIndicatorWillOvertime(JTAudioIndicator&, std::int64_t) { }
    // The running time passed the limit; the indicator has finished.
    virtual void audioIndicatorDidTimeout(JTAudioIndicator&) { }
};

class JTAudioIndicator : public ui::View, public VoiceWaveViewDelegate {
public:
    [[nodiscard]] static std::shared_ptr<JTAudioIndicator> create(
        const ui::Rect& frame, std::int64_t xBoundary4Content);
    // Use create(): the wave holds the indicator weakly as its delegate.
    JTAudioIndicator(const ui::Rect& frame, std::int64_t xBoundary4Content);
    [[nodiscard]] std::string className() const override { return "JTAudioIndicator"; }

    void setDelegate(std::weak_ptr<AudioIndicatorDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }

    // Settings ----------------------------------------------------------------------------------
    [[nodiscard]] bool isChatView() const { return isChatView_; }
    void setIsChatView(bool chatView) { isChatView_ = chatView; }
    [[nodiscard]] std::int64_t xBoundary4Content() const { return xBoundary4Content_; }
    // Re-lays out the strip inside an animation of `duration` when the value changes.
    void setXBoundary4Content(std::int64_t x);
    [[nodiscard]] double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }
    [[nodiscard]] std::int64_t limitTime() const { return clock_.limitTime; }
    void setLimitTime(std::int64_t seconds) { clock_.limitTime = seconds; }
    [[nodiscard]] std::int64_t timeLeft4warn() const { return clock_.timeLeft4warn; }
    void setTimeLeft4warn(std::int64_t seconds) { clock_.timeLeft4warn = seconds; }

    // Modes -------------------------------------------------------------------------------------
    // Starts the wave and shows the running whole seconds.
    void start();
    // Ends a recording or playback: its time becomes recordTime and shows, the wave stops.
    void finish();
    // Holds a playback: shows recordTime; a later start() goes on from the same time.
    void pause();
    // Back to a recording display at 0:0.
    void stop();

    [[nodiscard]] const JTAudioIndicatorClock& clock() const { return clock_; }
    [[nodiscard]] bool is4Record() const { return clock_.is4Record; }
    [[nodiscard]] double recordTime() const { return clock_.recordTime; }
    [[nodiscard]] double performTime() const { return clock_.performTime; }
    [[nodiscard]] const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& timeLb() const { return timeLb_; }
    [[nodiscard]] const std::shared_ptr<JTVoiceWaveView>& voiceIndicator() const
    {
        return voiceIndicator_;
    }

    // Overrides of View:
    void layoutSubviews() override;
    // Overrides of VoiceWaveViewDelegate: one tick of the clock, then the delegate's level.
    [[nodiscard]] std::optional<std::int64_t> voicePowerNow() override;

private:
    void updateTimeLb(std::int64_t seconds);
    void setGreyText();

    JTAudioIndicatorClock clock_;
    bool isChatView_ = false;
    std::int64_t xBoundary4Content_;
    double duration_ = 0;
    std::weak_ptr<AudioIndicatorDelegate> delegate_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::Label> timeLb_;
    std::shared_ptr<JTVoiceWaveView> voiceIndicator_;
};
