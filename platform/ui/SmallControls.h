// The small controls: switch, page control, segmented control, activity indicator and
// progress view.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Text.h"

#include <string>
#include <vector>

namespace ui {

// Declares five small views that hold their own state and paint it in drawRect. The switch, page
// control and segmented control derive from Control and act when a touch ends, through
// endTracking. The activity indicator and progress view derive from View and declare no touch
// handling. State sits in private fields behind setters, while colours, the font and the hide
// flags are public fields, so assigning one of those runs no code of the class.
class Switch : public Control {
public:
    explicit Switch(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "Switch"; }
    [[nodiscard]] bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    Color onTintColor = Color::rgb(76, 217, 100);

    void endTracking(const Touch& touch) override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    bool on_ = false;
};

class PageControl : public Control {
public:
    explicit PageControl(const Rect& frame = {})
        : Control(frame)
    {
    }
    [[nodiscard]] std::string className() const override { return "PageControl"; }
    [[nodiscard]] int numberOfPages() const { return pages_; }
    void setNumberOfPages(int n);
    [[nodiscard]] int currentPage() const { return current_; }
    void setCurrentPage(int p);
    bool hidesForSinglePage = false;
    Color pageIndicatorTintColor = Color::white(1, 0.35);
    Color currentPageIndicatorTintColor = Color::white();

    // A tap on the left half goes back one page, on the right half forward one.
    void endTracking(const Touch& touch) override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    // With no pages current_ is 0 as well, so a current page of 0 does not show that a page
    // exists; check numberOfPages first.
    int pages_ = 0;
    int current_ = 0;
};

class SegmentedControl : public Control {
public:
    explicit SegmentedControl(std::vector<std::string> items = {}, const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "SegmentedControl"; }
    [[nodiscard]] int numberOfSegments() const { return static_cast<int>(items_.size()); }
    // Throws std::out_of_range for a bad index, including the -1 that stands for no selection. The
    // reference points into items_, so copy the title before changing the segments.
    [[nodiscard]] const std::string& titleForSegment(int i) const { return items_.at(i); }
    void setTitle(const std::string& title, int segment);
    void insertSegment(const std::string& title, int at);
    void removeAllSegments();
    // -1: none selected.
    [[nodiscard]] int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int i);
    Color tintColor = Color::rgb(0, 122, 255);
    Font font = Font::system(13);

    void endTracking(const Touch& touch) override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    std::vector<std::string> items_;
    int selected_ = -1;
};

class ActivityIndicatorView : public View {
public:
    enum class Style { White, WhiteLarge, Gray };
    explicit ActivityIndicatorView(Style style = Style::White);
    [[nodiscard]] std::string className() const override { return "ActivityIndicatorView"; }
    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimating() const { return animating_; }
    // A plain field: assigning it does not by itself hide or show an indicator that has already
    // stopped.
    bool hidesWhenStopped = true;
    // Has no initial value here, unlike the colours of the other controls; the constructor, which
    // is given the style, is the place to set it.
    Color color;

    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    bool animating_ = false;
};

class ProgressView : public View {
public:
    explicit ProgressView(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "ProgressView"; }
    [[nodiscard]] double progress() const { return progress_; }
    // Clamped to 0…1.
    void setProgress(double p, bool animated = false);
    Color progressTintColor = Color::rgb(0, 122, 255);
    Color trackTintColor = Color::white(0.72);

    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    // A fraction, not a percentage: setProgress(25) ends up as 1, the full bar, not as a quarter.
    double progress_ = 0;
};

}  // namespace ui
