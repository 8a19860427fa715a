// Loading more at the bottom of a scroll view (a table, usually): a footer that sits just below
// the content. A drag that pulls the content's bottom edge into sight and lets go (or a flick
// let go that runs into it) starts loading: the bottom inset grows by the footer's height so the
// footer stays in sight, and the action runs once. The owner calls stopAnimating() when its load is
// done. Main thread only; the companion of RefreshHeader at the other end.
#pragma once

#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {

class Label;
class ScrollView;

class InfiniteScrollFooter : public View {
public:
    enum class State {
        Stopped,
        Triggered,  // the content's end is in sight under a finger: letting go loads
        Loading,
    };
    static constexpr double kHeight = 60;
    static constexpr const char* kIdleText = "上拉加载更多";
    static constexpr const char* kLoadingText = "正在加载...";

    // Puts a footer below `scroll`'s content and follows its offset; `action` runs each time
    // loading starts. The footer lives as long as the scroll view keeps it as a subview.
    [[nodiscard]] static std::shared_ptr<InfiniteScrollFooter> attach(
        const std::shared_ptr<ScrollView>& scroll, std::function<void()> action);
    explicit InfiniteScrollFooter(const Rect& frame);
    ~InfiniteScrollFooter() override;
    [[nodiscard]] std::string className() const override { return "InfiniteScrollFooter"; }

    // Starts loading as a release at the end would: runs the action and keeps the footer in
    // sight unless the action stopped it. Nothing while it loads or is switched off.
    void triggerLoading();
    // Gives the inset back. Nothing unless loading.
    void stopAnimating();
    // Off: scrolling to the end loads nothing. The footer shows only while the end is pulled
    // into sight or it loads.
    void setEnabled(bool on);
    [[nodiscard]] bool isEnabled() const { return enabled_; }

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] bool isLoading() const { return state_ == State::Loading; }
    [[nodiscard]] const std::shared_ptr<Label>& label() const { return label_; }

    // Overrides of View:
    void layoutSubviews() override;

private:
    void follow(ScrollView& scroll);
    // Looks again next frame while a released flick moves the content.
    void watchMotion();
    void place(ScrollView& scroll);
    void setState(State s);
    [[nodiscard]] ScrollView* scrollView() const;

    std::function<void()> action_;
    std::shared_ptr<Label> label_;
    State state_ = State::Stopped;
    bool enabled_ = true;
    bool armed_ = true;  // the end was out of sight since the last load
    std::uint64_t frameTimer_ = 0;
};

}  // namespace ui
