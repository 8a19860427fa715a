#include "app/common/SwipeGesTableView.h"

#include "platform/ui/GestureRecognizer.h"

SwipeGesTableView::SwipeGesTableView(const ui::Rect& frame, ui::TableViewStyle style)
    : ui::TableView(frame, style)
{
    // The recognisers belong to this table, which detaches them when it dies, so their
    // actions may call through `this`.
    for (auto [direction, value] : { std::pair { ui::SwipeDirection::Left, kSwipeLeft },
             std::pair { ui::SwipeDirection::Right, kSwipeRight } }) {
        auto swipe = std::make_shared<ui::SwipeGestureRecognizer>(
            [this, value = value](ui::GestureRecognizer&) { handleSwipeFrom(value); });
        swipe->direction = static_cast<unsigned>(direction);
        addGestureRecognizer(swipe);
    }
}

void SwipeGesTableView::handleSwipeFrom(int direction)
{
    swipeDirection_ = direction;
    if (auto d = swipeDelegate_.lock())
        d->getTableSwipeGesture(direction);
}
