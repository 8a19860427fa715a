// A filled circle whose radius can change over clock time, like a shape layer whose circular
// path is animated. The model radius takes the new value at once; the drawn radius moves to it
// linearly over the animation's duration and stays there. The view clips nothing itself; its
// owner may clip. Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <string>

namespace ui {

class DiscView : public View {
public:
    explicit DiscView(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "DiscView"; }

    // Centre in bounds coordinates.
    [[nodiscard]] Point discCenter() const { return center_; }
    void setDiscCenter(Point center);
    [[nodiscard]] const Color& fillColor() const { return fill_; }
    void setFillColor(const Color& color);

    // The model radius (the end of any running animation). Setting it stops an animation.
    [[nodiscard]] double radius() const { return to_; }
    void setRadius(double radius);
    // Moves the drawn radius from where it is now to `radius` over `duration` seconds; a
    // duration of 0 or less sets it at once.
    void animateRadius(double radius, double duration);
    // The radius drawn at clock time `now` (monotonic seconds).
    [[nodiscard]] double presentationRadius(double now) const;

    // Overrides of View:
    void drawRect(GraphicsContext& g, const Rect& rect) override;
    [[nodiscard]] bool isDrawingAnimated(double now) const override;

private:
    Point center_;
    Color fill_ = Color::black();
    double from_ = 0;
    double to_ = 0;
    double beginTime_ = 0;
    double duration_ = 0;
};

}  // namespace ui
