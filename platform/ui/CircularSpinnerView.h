// An indeterminate material-style spinner: one arc in the tint colour that grows and shrinks
// while it turns. Both motions read foundation::Clock, so a TestClock drives them. Main thread
// only, like every view.
#pragma once

#include "platform/ui/View.h"

#include <string>

namespace ui {

class CircularSpinnerView : public View {
public:
    explicit CircularSpinnerView(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "CircularSpinnerView"; }

    // Starts from the shortest arc; calling it while turning changes nothing.
    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimating() const { return animating_; }

    [[nodiscard]] const Color& tintColor() const { return tintColor_; }
    void setTintColor(const Color& c);
    bool hidesWhenStopped = true;
    double lineWidth = 3;

    // The arc `seconds` after the start, as start and end angles in radians (clockwise from
    // three o'clock, before the view's own turning). The end leads for the first half of each
    // 1.333-second cycle, the start catches up in the second half.
    struct Arc {
        double start;
        double end;
    };
    [[nodiscard]] static Arc arcAt(double seconds);

    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    Color tintColor_ = Color::tint();
    bool animating_ = false;
    double startedAt_ = 0;  // clock monotonic time of startAnimating()
};

}  // namespace ui
