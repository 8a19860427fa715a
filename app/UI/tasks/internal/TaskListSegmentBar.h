// The task list's tab bar: equal segments of grey titles on white, the selected one blue with
// a one-point blue line under it. Selection and taps behave as the platform's segmented
// control; only the drawing differs.
#pragma once

#include "platform/ui/SmallControls.h"

#include <string>
#include <vector>

class TaskListSegmentBar : public ui::SegmentedControl {
public:
    TaskListSegmentBar(std::vector<std::string> items, const ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "TaskListSegmentBar"; }

    // Overrides of SegmentedControl:
    void drawRect(ui::GraphicsContext& g, const ui::Rect& rect) override;
};
