// Dragging moves the bounds origin; without momentum, so a test's swipe lands exactly.
#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace ui {

ScrollView::ScrollView(const Rect& frame)
    : View(frame)
{
    setClipsToBounds(true);
    self_ = std::make_shared<ScrollView*>(this);
    pan_ = std::make_shared<PanGestureRecognizer>([cell = self_](GestureRecognizer& g) {
        if (*cell)
            (*cell)->handlePan(static_cast<PanGestureRecognizer&>(g));
    });
    addGestureRecognizer(pan_);
}

ScrollView::~ScrollView()
{
    *self_ = nullptr;
}

void ScrollView::setContentSize(Size s)
{
    contentSize_ = s;
    setNeedsLayout();
}

Point ScrollView::minimumOffset() const
{
    return { -contentInset.left, -contentInset.top };
}

Point ScrollView::maximumOffset() const
{
    Point mn = minimumOffset();
    return { std::max(mn.x, contentSize_.width + contentInset.right - bounds().width()),
        std::max(mn.y, contentSize_.height + contentInset.bottom - bounds().height()) };
}

void ScrollView::setContentOffset(Point p, bool)
{
    Rect b = bounds();
    if (b.origin == p)
        return;
    setBounds({ p.x, p.y, b.width(), b.height() });
    setNeedsLayout();
    didScroll();
    if (auto d = scrollDelegate_.lock())
        d->scrollViewDidScroll(*this);
}

void ScrollView::handlePan(PanGestureRecognizer& pan)
{
    if (!scrollEnabled)
        return;
    switch (pan.state()) {
    case GestureState::Began:
        dragging_ = true;
        dragStart_ = contentOffset();
        if (auto d = scrollDelegate_.lock())
            d->scrollViewWillBeginDragging(*this);
        [[fallthrough]];
    case GestureState::Changed: {
        Point t = pan.translationInView(this);
        Point mn = minimumOffset(), mx = maximumOffset();
        bool horizontal = contentSize_.width > bounds().width();
        Point target { horizontal ? std::clamp(dragStart_.x - t.x, mn.x, mx.x) : contentOffset().x,
            std::clamp(dragStart_.y - t.y, mn.y, mx.y) };
        setContentOffset(target);
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled:
        dragging_ = false;
        if (auto d = scrollDelegate_.lock())
            d->scrollViewDidEndDragging(*this);
        break;
    default:
        break;
    }
}

}  // namespace ui
