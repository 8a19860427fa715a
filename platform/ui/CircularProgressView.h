// A ring that fills clockwise from the top as a counter approaches its total, with a label in
// the middle that shows the percentage once the counter has changed. Colours, thickness and
// the label's text style are settings; nothing animates. Main thread only.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {

class CircularProgressView : public View {
public:
    explicit CircularProgressView(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "CircularProgressView"; }

    // The counter is clamped to 0…total; a total of 0 or less shows an empty ring.
    [[nodiscard]] double progressTotal() const { return total_; }
    void setProgressTotal(double total);
    [[nodiscard]] double progressCounter() const { return counter_; }
    // Also sets the centre label to the counter as a whole percentage of the total ("%.0f",
    // no sign), as the label reads from the first change on.
    void setProgressCounter(double counter);
    // The filled fraction, 0…1.
    [[nodiscard]] double fraction() const;

    [[nodiscard]] const Color& completedColor() const { return completed_; }
    void setCompletedColor(const Color& c);
    [[nodiscard]] const Color& incompletedColor() const { return incompleted_; }
    void setIncompletedColor(const Color& c);
    [[nodiscard]] const Color& centerColor() const { return center_; }
    void setCenterColor(const Color& c);
    [[nodiscard]] double thickness() const { return thickness_; }
    void setThickness(double t);

    // The centre label, shown unless hidden by the owner; its text starts as given.
    [[nodiscard]] Label& centerLabel() { return *label_; }
    [[nodiscard]] const Label& centerLabel() const { return *label_; }

    // Overrides of View ----
    void layoutSubviews() override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    std::shared_ptr<Label> label_;
    double total_ = 100;
    double counter_ = 0;
    Color completed_ = Color::white();
    Color incompleted_ = Color::clear();
    Color center_ = Color::clear();
    double thickness_ = 6;
};

}  // namespace ui
