// The live level wave of the recording indicator: every 0.2 s it asks its delegate for the
// current level, adds it to the shared ring (JTVoiceWaveViewShape.h) and draws three humps
// whose height follows the last six levels. Transparent. Main thread only; the timer runs on
// foundation::Clock.
#pragma once

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class VoiceWaveViewDelegate {
public:
    virtual ~VoiceWaveViewDelegate() = default;
    // The current level in dB (0 loudest); INT64_MAX when there is nothing to measure, which
    // draws flat. nullopt: not answered (the tick adds nothing).
    [[nodiscard]] virtual std::optional<std::int64_t> voicePowerNow() { return std::nullopt; }
};

class JTVoiceWaveView : public ui::View {
public:
    static constexpr double kTickSeconds = 0.2;
    static constexpr std::int64_t kSilentLevel = 80;

    explicit JTVoiceWaveView(const ui::Rect& frame = {});
    ~JTVoiceWaveView() override;
    [[nodiscard]] std::string className() const override { return "JTVoiceWaveView"; }

    void setDelegate(std::weak_ptr<VoiceWaveViewDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }
    // Starts (again) the 0.2-second ticks; the view must be held by a std::shared_ptr.
    void start();
    void stop();
    [[nodiscard]] bool isRunning() const { return timer_ != nullptr; }
    // Adds a level to the shared ring; false (the level dropped) while a draw or an add runs.
    bool addVoicePower(std::int64_t level);
    // One tick: asks the delegate, adds its level and redraws.
    void updateWave();

    [[nodiscard]] int head() const { return head_; }
    [[nodiscard]] int tail() const { return tail_; }

    // Overrides of View:
    void drawRect(ui::GraphicsContext& g, const ui::Rect& rect) override;

private:
    int head_ = 0;
    int tail_ = 5;
    bool isInUpdate_ = false;
    std::shared_ptr<foundation::Timer> timer_;
    std::weak_ptr<VoiceWaveViewDelegate> delegate_;
};
