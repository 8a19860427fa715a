// The green ring of the mailbox list's refresh header: an arc from about one o'clock that
// sweeps clockwise with `progress` (0 to 1) up to twelve o'clock, leaving a 30° gap. It is
// drawn again only when asked (setNeedsDisplay). Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <string>

class CircleView : public ui::View {
public:
    static constexpr double kLineWidth = 2;

    explicit CircleView(const ui::Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "CircleView"; }

    [[nodiscard]] float progress() const { return progress_; }
    // Stores the progress only; the owner redraws.
    void setProgress(float progress) { progress_ = progress; }

    // The arc's angles in radians (from the positive x axis, growing clockwise on screen).
    [[nodiscard]] static double startAngle();
    [[nodiscard]] double endAngle() const;

    // Overrides of View:
    void drawRect(ui::GraphicsContext& g, const ui::Rect& rect) override;

private:
    float progress_ = 0;
};
