// The pull-to-refresh header: it follows the scroll view's own pan (an extra action on the
// same recogniser, so the scroll view needs no hook), shows its state in one label, and on a
// release past its height starts refreshing. The pan action holds the header weakly: a header
// that died with its scroll view leaves the action doing nothing.
#include "platform/ui/RefreshHeader.h"

#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <cassert>
#include <utility>

namespace ui {

std::shared_ptr<RefreshHeader> RefreshHeader::attach(
    const std::shared_ptr<ScrollView>& scroll, std::function<void()> action)
{
    assert(scroll && "a refresh header needs its scroll view");
    auto header
        = std::make_shared<RefreshHeader>(Rect { 0, -kHeight, scroll->bounds().width(), kHeight });
    header->action_ = std::move(action);
    scroll->addSubview(header);
    std::weak_ptr<RefreshHeader> weak = header;
    scroll->panGestureRecognizer()->addAction([weak](GestureRecognizer& pan) {
        if (auto h = weak.lock())
            h->follow(pan);
    });
    return header;
}

RefreshHeader::RefreshHeader(const Rect& frame)
    : View(frame)
{
    label_ = std::make_shared<Label>(Rect { 0, 0, frame.width(), frame.height() });
    label_->setFont(Font::system(13));
    label_->setTextColor(Color::rgb(144, 144, 144));
    label_->setTextAlignment(TextAlignment::Center);
    label_->setText(kIdleText);
    addSubview(label_);
}

void RefreshHeader::layoutSubviews()
{
    label_->setFrame({ 0, 0, bounds().width(), bounds().height() });
}

ScrollView* RefreshHeader::scrollView() const
{
    return dynamic_cast<ScrollView*>(superview().get());
}

double RefreshHeader::pulled() const
{
    ScrollView* scroll = scrollView();
    return scroll ? -(scroll->contentOffset().y + scroll->contentInset.top) : 0;
}

void RefreshHeader::setState(State s)
{
    state_ = s;
    switch (s) {
    case State::Idle:
        label_->setText(kIdleText);
        break;
    case State::Pulling:
        label_->setText(kPullingText);
        break;
    case State::Refreshing:
        label_->setText(kRefreshingText);
        break;
    }
    setNeedsDisplay();
}

void RefreshHeader::follow(GestureRecognizer& pan)
{
    ScrollView* scroll = scrollView();
    if (!scroll || state_ == State::Refreshing)
        return;
    if (frame().width() != scroll->bounds().width())
        setFrame({ 0, -kHeight, scroll->bounds().width(), kHeight });
    switch (pan.state()) {
    case GestureState::Began:
    case GestureState::Changed:
        setState(pulled() >= kHeight ? State::Pulling : State::Idle);
        break;
    case GestureState::Ended:
        if (pulled() >= kHeight)
            beginRefreshing(true);
        else
            setState(State::Idle);
        break;
    default:
        setState(State::Idle);
        break;
    }
}

void RefreshHeader::beginRefreshing(bool animated)
{
    if (state_ == State::Refreshing)
        return;
    ScrollView* scroll = scrollView();
    if (!scroll)
        return;
    // The action (a load, usually) runs before the header is shown: both land in the same turn
    // of the main loop, and the load's request leaves sooner.
    state_ = State::Refreshing;
    scroll->contentInset.top += kHeight;
    // The action may end refreshing at once, or drop the scroll view and this header with it.
    auto keep = shared_from_this();
    if (action_)
        action_();
    scroll = scrollView();
    if (state_ != State::Refreshing || !scroll)
        return;
    setState(State::Refreshing);
    scroll->setContentOffset({ scroll->contentOffset().x, -scroll->contentInset.top }, animated);
}

void RefreshHeader::endRefreshing()
{
    if (state_ != State::Refreshing)
        return;
    setState(State::Idle);
    ScrollView* scroll = scrollView();
    if (!scroll)
        return;
    scroll->contentInset.top -= kHeight;
    // An offset animation still running is the one that showed the header: it is turned back
    // too, or it would leave the content pulled down.
    const bool showing = scroll->isMoving() && !scroll->isDecelerating() && !scroll->isDragging();
    if (showing || scroll->contentOffset().y < -scroll->contentInset.top)
        scroll->setContentOffset({ scroll->contentOffset().x, -scroll->contentInset.top }, true);
}

}  // namespace ui
