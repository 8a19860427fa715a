// The download progress mark of the photo browser: a dark 42 × 42 disc with a pie (mode 1)
// or a ring (any other mode) that fills as `progresses` goes from 0 to 1.
#pragma once

#include "platform/ui/View.h"

#include <cstdint>

class HZIndicatorView : public ui::View {
public:
    static constexpr double kSide = 42;

    // 42 × 42 at `origin`.
    explicit HZIndicatorView(ui::Point origin = {});
    [[nodiscard]] std::string className() const override { return "HZIndicatorView"; }

    [[nodiscard]] std::int32_t viewMode() const { return viewMode_; }
    void setViewMode(std::int32_t mode);
    [[nodiscard]] double progresses() const { return progresses_; }
    void setProgresses(double progress);

    void drawRect(ui::GraphicsContext& g, const ui::Rect& rect) override;

private:
    std::int32_t viewMode_ = 0;
    double progresses_ = 0;
};
