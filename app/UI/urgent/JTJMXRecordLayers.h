// The voice panel's animated pieces, as views (the toolkit has no layer tree): the idle halo
// and the ripples of JTIndicatorLayer, the voice-level dots of JTJMXVoiceWaveLayer and the
// playback ring of JTProcessView. Main thread only; every animation runs on the clock.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <limits>
#include <memory>
#include <string>

// A round view of one colour at opacity 0.3: the halo (isStart false, radius 60 scaled, pulsing
// under "pulse" from scale 1 to 1.2 and back every second, without end) or a ripple (isStart
// true, radius 50 scaled, growing to 1.8 and fading out over 4 s under "AudioRecording"). A
// ripple takes itself away when its animation stops, finished or removed.
class JTIndicatorLayer : public ui::View {
public:
    static constexpr const char* kPulseKey = "pulse";
    static constexpr const char* kRippleKey = "AudioRecording";

    [[nodiscard]] static std::shared_ptr<JTIndicatorLayer> create(
        const ui::Color& color, bool isStart, ui::Point center);
    JTIndicatorLayer(const ui::Color& color, bool isStart, ui::Point center);
    [[nodiscard]] std::string className() const override { return "JTIndicatorLayer"; }

    [[nodiscard]] double radius() const { return radius_; }
    // Sizes the view to a circle of `radius` around its centre.
    void setRadius(double radius);
    // Infinite: the animation is built but not started.
    double pulseInterval = 0;
    [[nodiscard]] bool isRipple() const { return isStart_; }

private:
    void start();

    bool isStart_;
    double radius_ = 0;
};

// One voice-level dot: a circle of `radius` in the panel's yellow at `opacity`, crossing the
// panel under "VoiceWave" in `duration` seconds from (x − screen width) to (screen width + 5)
// at its y, then taking itself away.
class JTJMXVoiceWaveLayer : public ui::View {
public:
    static constexpr const char* kWaveKey = "VoiceWave";

    [[nodiscard]] static std::shared_ptr<JTJMXVoiceWaveLayer> create(
        double opacity, double radius, double duration, ui::Point position, double screenWidth);
    JTJMXVoiceWaveLayer(double opacity, double radius, ui::Point position);
    [[nodiscard]] std::string className() const override { return "JTJMXVoiceWaveLayer"; }
    [[nodiscard]] double radius() const { return radius_; }

private:
    void start(double duration, double screenWidth);

    double radius_;
};

// The playback ring: a 10-wide band in RGB(252, 244, 69) from the top, clockwise, over
// `process` of the circle; at 1 or more the view takes itself away.
class JTProcessView : public ui::View {
public:
    explicit JTProcessView(const ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "JTProcessView"; }
    [[nodiscard]] double process() const { return process_; }
    void setProcess(double process);

    void drawRect(ui::GraphicsContext& g, const ui::Rect& rect) override;

private:
    double process_ = 0;
};
