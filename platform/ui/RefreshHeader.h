// A pull-to-refresh header over a scroll view (a table, usually). It sits just above the
// content; a drag that pulls the content down past the header's height and lets go starts
// refreshing: the top inset grows by the height so the header stays in sight, and the action
// runs once. The owner calls endRefreshing() when its load is done. Main thread only; the
// motion runs on the scroll view's clock.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class GestureRecognizer;
class Label;
class ScrollView;

class RefreshHeader : public View {
public:
    enum class State {
        Idle,  // out of sight or being pulled less than its height
        Pulling,  // pulled past its height: letting go refreshes
        Refreshing,
    };
    static constexpr double kHeight = 60;
    static constexpr const char* kIdleText = "下拉可以刷新";
    static constexpr const char* kPullingText = "松开立即刷新";
    static constexpr const char* kRefreshingText = "正在刷新...";

    // Puts a header above `scroll`'s content and follows its drags; `action` runs each time
    // refreshing starts. The header lives as long as the scroll view keeps it as a subview.
    [[nodiscard]] static std::shared_ptr<RefreshHeader> attach(
        const std::shared_ptr<ScrollView>& scroll, std::function<void()> action);
    explicit RefreshHeader(const Rect& frame);
    [[nodiscard]] std::string className() const override { return "RefreshHeader"; }

    // Runs the action and shows the header (moving the content down, over the clock when
    // `animated`) unless the action ended refreshing. Nothing while it already refreshes.
    void beginRefreshing(bool animated = true);
    // Gives the inset back and lets the content slide up. Nothing unless refreshing.
    void endRefreshing();

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] bool isRefreshing() const { return state_ == State::Refreshing; }
    [[nodiscard]] const std::shared_ptr<Label>& label() const { return label_; }

    // Overrides of View:
    void layoutSubviews() override;

private:
    void follow(GestureRecognizer& pan);
    void setState(State s);
    [[nodiscard]] ScrollView* scrollView() const;
    // How far the content is pulled below its resting top, in points.
    [[nodiscard]] double pulled() const;

    std::function<void()> action_;
    std::shared_ptr<Label> label_;
    State state_ = State::Idle;
};

}  // namespace ui
