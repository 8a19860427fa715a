// A table view that reports one-finger left and right swipes over it (the feed screens switch
// tabs by them). Main thread only.
#pragma once

#include "platform/ui/TableView.h"

#include <memory>
#include <string>

class getTableSwipeGestureDelegate {
public:
    virtual ~getTableSwipeGestureDelegate() = default;
    // −1 for a left swipe, 1 for a right one.
    virtual void getTableSwipeGesture(int direction) = 0;
};

class SwipeGesTableView : public ui::TableView {
public:
    static constexpr int kSwipeLeft = -1;
    static constexpr int kSwipeRight = 1;

    explicit SwipeGesTableView(
        const ui::Rect& frame = {}, ui::TableViewStyle style = ui::TableViewStyle::Plain);
    [[nodiscard]] std::string className() const override { return "SwipeGesTableView"; }

    // The direction of the last swipe; 0 before the first.
    [[nodiscard]] int swipeDirection() const { return swipeDirection_; }
    // Held weakly: the delegate is the screen that owns this table.
    void setSwipeDelegate(std::weak_ptr<getTableSwipeGestureDelegate> d)
    {
        swipeDelegate_ = std::move(d);
    }

private:
    void handleSwipeFrom(int direction);

    std::weak_ptr<getTableSwipeGestureDelegate> swipeDelegate_;
    int swipeDirection_ = 0;
};
