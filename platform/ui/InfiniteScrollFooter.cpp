// The load-more footer follows the scroll view's own pan (an extra action on the same
// recogniser, so the owner keeps the one delegate) and, while a flick it let go still moves the
// content, looks at the offset each frame on the clock. It moves itself under the content
// whenever it looks. The action and the frames hold the footer weakly: a footer that died with
// its scroll view leaves them doing nothing.
#include "platform/ui/InfiniteScrollFooter.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <cassert>
#include <utility>

namespace ui {

std::shared_ptr<InfiniteScrollFooter> InfiniteScrollFooter::attach(
    const std::shared_ptr<ScrollView>& scroll, std::function<void()> action)
{
    assert(scroll && "a load-more footer needs its scroll view");
    auto footer = std::make_shared<InfiniteScrollFooter>(
        Rect { 0, scroll->contentSize().height, scroll->bounds().width(), kHeight });
    footer->action_ = std::move(action);
    scroll->addSubview(footer);
    std::weak_ptr<InfiniteScrollFooter> weak = footer;
    scroll->panGestureRecognizer()->addAction([weak](GestureRecognizer&) {
        auto f = weak.lock();
        if (!f)
            return;
        if (ScrollView* s = f->scrollView())
            f->follow(*s);
    });
    return footer;
}

InfiniteScrollFooter::~InfiniteScrollFooter()
{
    if (frameTimer_ != 0)
        if (auto clock = foundation::Clock::shared())
            clock->cancel(frameTimer_);
}

void InfiniteScrollFooter::watchMotion()
{
    if (frameTimer_ != 0)
        return;
    std::weak_ptr<InfiniteScrollFooter> weak
        = std::static_pointer_cast<InfiniteScrollFooter>(shared_from_this());
    frameTimer_ = foundation::Clock::shared()->after(ScrollView::kFrameSeconds, [weak] {
        auto f = weak.lock();
        if (!f)
            return;
        f->frameTimer_ = 0;
        ScrollView* s = f->scrollView();
        if (!s)
            return;
        f->follow(*s);
        if (s->isMoving() && !s->isDragging() && f->state_ != State::Loading)
            f->watchMotion();
    });
}

InfiniteScrollFooter::InfiniteScrollFooter(const Rect& frame)
    : View(frame)
{
    label_ = std::make_shared<Label>(Rect { 0, 0, frame.width(), frame.height() });
    label_->setFont(Font::system(13));
    label_->setTextColor(Color::rgb(144, 144, 144));
    label_->setTextAlignment(TextAlignment::Center);
    label_->setText(kIdleText);
    addSubview(label_);
    setHidden(true);
}

void InfiniteScrollFooter::layoutSubviews()
{
    label_->setFrame({ 0, 0, bounds().width(), bounds().height() });
}

ScrollView* InfiniteScrollFooter::scrollView() const
{
    return dynamic_cast<ScrollView*>(superview().get());
}

void InfiniteScrollFooter::setState(State s)
{
    state_ = s;
    // Only looked at while the end is in sight; at rest the content may have grown over it.
    setHidden(!enabled_ || s == State::Stopped);
    label_->setText(s == State::Loading ? kLoadingText : kIdleText);
    setNeedsDisplay();
}

void InfiniteScrollFooter::setEnabled(bool on)
{
    enabled_ = on;
    if (!on && state_ == State::Triggered)
        state_ = State::Stopped;
    setHidden(!on || state_ == State::Stopped);
}

void InfiniteScrollFooter::place(ScrollView& scroll)
{
    Rect want { 0, scroll.contentSize().height, scroll.bounds().width(), kHeight };
    if (frame() != want)
        setFrame(want);
}

void InfiniteScrollFooter::follow(ScrollView& scroll)
{
    place(scroll);
    if (!enabled_ || state_ == State::Loading)
        return;
    const double offset = scroll.contentOffset().y;
    // How far the content's bottom edge lies above the view's visible bottom edge (insets
    // kept, a tab bar over the edge left out).
    const double pastEnd = offset + scroll.bounds().height() - scroll.contentInset.bottom
        - scroll.coveredBottom() - scroll.contentSize().height;
    // Content pulled down from its top is a refresh, not a load, even on a short list.
    const bool pushedUp = offset > -scroll.contentInset.top;
    const bool atEnd = pushedUp && pastEnd >= 0 && scroll.contentSize().height > 0;
    if (!atEnd)
        armed_ = true;
    if (scroll.isDragging()) {
        if (atEnd && state_ == State::Stopped)
            setState(State::Triggered);
        else if (!atEnd && state_ == State::Triggered)
            setState(State::Stopped);
        return;
    }
    // Let go at the end, or a flick that ran into it. The spring back after a load still shows
    // the end: it loads again only once the end has left the view.
    if (state_ == State::Triggered || (atEnd && armed_ && scroll.isDecelerating())) {
        triggerLoading();
        return;
    }
    if (scroll.isDecelerating())
        watchMotion();
}

void InfiniteScrollFooter::triggerLoading()
{
    if (!enabled_ || state_ == State::Loading)
        return;
    ScrollView* scroll = scrollView();
    if (!scroll)
        return;
    place(*scroll);
    state_ = State::Loading;
    armed_ = false;
    scroll->contentInset.bottom += kHeight;
    // The action may stop loading at once, or drop the scroll view and this footer with it.
    auto keep = shared_from_this();
    if (action_)
        action_();
    if (state_ == State::Loading)
        setState(State::Loading);
}

void InfiniteScrollFooter::stopAnimating()
{
    if (state_ != State::Loading)
        return;
    setState(State::Stopped);
    if (ScrollView* scroll = scrollView())
        scroll->contentInset.bottom -= kHeight;
}

}  // namespace ui
