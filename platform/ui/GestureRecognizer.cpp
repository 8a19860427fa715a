// Recogniser state machines. Each asks for transitions with setState(); the window approves
// them against require-to-fail, should-begin and simultaneity and then commits them, which is
// when the actions run.
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {
double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}
}  // namespace

GestureRecognizer::GestureRecognizer(Action action)
{
    // A null action is dropped here because commitState() calls what is in the list, and calling
    // an empty std::function throws.
    if (action)
        actions_.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::attach(View* view)
{
    // Attaching the same view again keeps the gesture in progress and its timers.
    if (view == view_)
        return;
    view_ = view;
    reset();  // stops the timers of a gesture begun on the old view
    if (!view) {
        // A window may still feed us the touch in progress; a finished state keeps us out of it
        // until the window lets go.
        state_ = GestureState::Failed;
    }
}

Point GestureRecognizer::locationInView(const View* view) const
{
    const Touches& touches = touches_.empty() ? lastTouches_ : touches_;
    if (touches.empty())
        return {};
    Point sum;
    for (auto& t : touches) {
        Point p = t->locationIn(view);
        sum.x += p.x, sum.y += p.y;
    }
    // The centroid jumps when a finger joins or leaves: touches at x 10 and 30 give 20, and
    // lifting the second gives 10.
    return { sum.x / touches.size(), sum.y / touches.size() };
}

void GestureRecognizer::trackTouches(const Touches& t, bool add)
{
    // The snapshot is taken before anything is erased. Once touches_ is empty it is left alone, so
    // a further end or cancel cannot replace it with nothing.
    if (!add && !touches_.empty())
        lastTouches_ = touches_;
    // A touch reported twice is held once, and one that was never tracked is ignored on removal.
    for (auto& touch : t) {
        auto it = std::find(touches_.begin(), touches_.end(), touch);
        if (add && it == touches_.end())
            touches_.push_back(touch);
        else if (!add && it != touches_.end())
            touches_.erase(it);
    }
}

void GestureRecognizer::touchesBegan(const Touches& t)
{
    trackTouches(t, true);
}
// Nothing to store on a move: touches_ holds pointers, and locationInView() asks the touches for
// their place when called.
void GestureRecognizer::touchesMoved(const Touches&) { }
void GestureRecognizer::touchesEnded(const Touches& t)
{
    trackTouches(t, false);
}
void GestureRecognizer::touchesCancelled(const Touches& t)
{
    trackTouches(t, false);
    // Cancelled runs the actions, so it is kept for gestures whose actions have already seen
    // Began; the others fail silently.
    if (state_ == GestureState::Began || state_ == GestureState::Changed)
        setState(GestureState::Cancelled);
    else
        setState(GestureState::Failed);
}

// Overrides call this first, then clear their own timers and counters. Back in Possible, the next
// recognition has to be approved again.
void GestureRecognizer::reset()
{
    state_ = GestureState::Possible;
    pending_.reset();
    touches_.clear();
    lastTouches_.clear();
}

// Only the step out of Possible waits in pending_; state_ stays Possible meanwhile, so handlers
// that test for Possible still run and may replace or fail the request. Later steps commit at once
// and run the actions inside this call. Failed and Cancelled never wait, and both drop a pending
// request.
void GestureRecognizer::setState(GestureState s)
{
    if (s == GestureState::Failed) {
        fail();
    } else if (s == GestureState::Cancelled) {
        pending_.reset();
        commitState(s);
    } else if (state_ == GestureState::Possible) {
        pending_ = s;  // first recognition waits for the window's approval
    } else {
        commitState(s);
    }
    // Called after the new state or request is stored, so the listener can read state() and
    // pendingState(). Failures are reported too.
    if (onChange)
        onChange();
}

bool GestureRecognizer::shouldBegin()
{
    if (auto d = delegate_.lock())
        if (auto answer = d->gestureRecognizerShouldBegin(*this))
            return *answer;
    return true;
}

// One yes from either delegate is enough, and a no from one does not veto the other. Each delegate
// gets its own recogniser as the first argument.
bool GestureRecognizer::canRecognizeWith(GestureRecognizer& other)
{
    if (auto d = delegate_.lock())
        if (auto answer = d->shouldRecognizeSimultaneously(*this, other); answer && *answer)
            return true;
    if (auto d = other.delegate_.lock())
        if (auto answer = d->shouldRecognizeSimultaneously(other, *this); answer && *answer)
            return true;
    return false;
}

// Failed runs no actions. For the other states the recogniser must be owned by a shared_ptr, or
// shared_from_this() throws.
void GestureRecognizer::commitState(GestureState s)
{
    state_ = s;
    if (s == GestureState::Failed)
        return;
    auto self = shared_from_this();  // an action may drop the view that holds us
    // Loops over a copy, since an action may call addAction() and reallocate the vector; the added
    // action first runs at the next commit.
    for (auto& a : std::vector(actions_))
        a(*this);
}

// Tap ----

void TapGestureRecognizer::armTimeout()
{
    auto clock = foundation::Clock::shared();
    // One timer serves both the press and the pause between taps, so arming it again replaces the
    // previous one.
    if (timer_)
        clock->cancel(timer_);
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = clock->after(maximumTapInterval, [weak] {
        if (auto self = weak.lock(); self && self->state() == GestureState::Possible) {
            // Zero means no timer; the one that has just fired must not be cancelled later.
            static_cast<TapGestureRecognizer*>(self.get())->timer_ = 0;
            self->setState(GestureState::Failed);
        }
    });
}

void TapGestureRecognizer::touchesBegan(const Touches& t)
{
    GestureRecognizer::touchesBegan(t);
    // Until the first tap is complete, each new finger moves start_ to the new centroid. Later
    // taps must land within four times allowableMovement of it, 40 points by default.
    if (taps_ == 0)
        start_ = locationInView(nullptr);
    else if (distance(start_, locationInView(nullptr)) > allowableMovement * 4)
        return setState(GestureState::Failed);
    // Keeps the peak count, so a two-finger tap whose fingers lift one after the other still
    // counts as two.
    maxTouches_ = std::max(maxTouches_, touches().size());
    if (maxTouches_ > static_cast<std::size_t>(numberOfTouchesRequired))
        return setState(GestureState::Failed);
    armTimeout();
}

void TapGestureRecognizer::touchesMoved(const Touches& t)
{
    if (distance(start_, locationInView(nullptr)) > allowableMovement)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touches& t)
{
    GestureRecognizer::touchesEnded(t);
    if (!touches().empty() || state() != GestureState::Possible)
        return;
    if (maxTouches_ != static_cast<std::size_t>(numberOfTouchesRequired))
        return setState(GestureState::Failed);
    // The next tap counts its fingers afresh, while taps_ carries on until reset().
    maxTouches_ = 0;
    if (++taps_ >= numberOfTapsRequired) {
        // Ended may wait for approval with state() still Possible, and a timer left running would
        // then fail the finished tap.
        if (timer_)
            foundation::Clock::shared()->cancel(timer_);
        timer_ = 0;
        setState(GestureState::Ended);
    } else {
        armTimeout();  // wait for the next tap
    }
}

void TapGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    if (timer_)
        foundation::Clock::shared()->cancel(timer_);
    timer_ = 0;
    taps_ = 0;
    maxTouches_ = 0;
}

// Long press ----

void LongPressGestureRecognizer::touchesBegan(const Touches& t)
{
    GestureRecognizer::touchesBegan(t);
    start_ = locationInView(nullptr);
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    // A still finger sends no events, so the clock makes the request and onChange lets the window
    // resolve it.
    timer_ = foundation::Clock::shared()->after(minimumPressDuration, [weak] {
        // A press that moved or lifted too early has failed without cancelling its timer; this
        // check makes the late callback do nothing.
        if (auto self = weak.lock(); self && self->state() == GestureState::Possible) {
            static_cast<LongPressGestureRecognizer*>(self.get())->timer_ = 0;
            self->setState(GestureState::Began);
        }
    });
}

void LongPressGestureRecognizer::touchesMoved(const Touches& t)
{
    if (state() == GestureState::Possible) {
        // Movement is limited just until the press is recognised; afterwards any move is reported
        // as Changed.
        if (distance(start_, locationInView(nullptr)) > allowableMovement)
            setState(GestureState::Failed);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const Touches& t)
{
    GestureRecognizer::touchesEnded(t);
    // The first finger to lift ends the press, where a pan goes on until the last one.
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

void LongPressGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    if (timer_)
        foundation::Clock::shared()->cancel(timer_);
    timer_ = 0;
}

// Swipe ----

void SwipeGestureRecognizer::touchesBegan(const Touches& t)
{
    GestureRecognizer::touchesBegan(t);
    start_ = locationInView(nullptr);
}

void SwipeGestureRecognizer::touchesMoved(const Touches& t)
{
    if (state() != GestureState::Possible)
        return;
    Point p = locationInView(nullptr);
    double dx = p.x - start_.x, dy = p.y - start_.y;
    // direction is a bit mask: Right | Left is 3 and accepts both.
    auto wants = [this](SwipeDirection d) { return (direction & static_cast<unsigned>(d)) != 0; };
    bool horizontal = std::fabs(dx) >= std::fabs(dy);
    // The sideways drift must stay under half the main distance: (60, 20) is a swipe to the right,
    // (60, 35) stays undecided and waits for more movement.
    if (horizontal && std::fabs(dx) >= minimumDistance && std::fabs(dy) < std::fabs(dx) / 2) {
        if ((dx > 0 && wants(SwipeDirection::Right)) || (dx < 0 && wants(SwipeDirection::Left)))
            return setState(GestureState::Ended);
        // A clear swipe in an unwanted direction fails at once, so turning back cannot rescue it.
        return setState(GestureState::Failed);
    }
    if (!horizontal && std::fabs(dy) >= minimumDistance && std::fabs(dx) < std::fabs(dy) / 2) {
        if ((dy > 0 && wants(SwipeDirection::Down)) || (dy < 0 && wants(SwipeDirection::Up)))
            return setState(GestureState::Ended);
        return setState(GestureState::Failed);
    }
}

void SwipeGestureRecognizer::touchesEnded(const Touches& t)
{
    GestureRecognizer::touchesEnded(t);
    if (state() == GestureState::Possible && touches().empty())
        setState(GestureState::Failed);
}

// Pan ----

Point PanGestureRecognizer::translationInView(const View*) const
{
    // Measured in window coordinates whatever view is passed.
    return { current_.x - start_.x, current_.y - start_.y };
}

void PanGestureRecognizer::setTranslation(Point t, const View*)
{
    // Moves the start instead of keeping an offset: with current_ at x 50, setting 0 puts start_
    // at 50, and a move to 53 then reads 3.
    start_ = { current_.x - t.x, current_.y - t.y };
}

void PanGestureRecognizer::touchesBegan(const Touches& t)
{
    GestureRecognizer::touchesBegan(t);
    // Restarting on every new finger keeps the jump of the centroid out of the translation.
    start_ = current_ = locationInView(nullptr);
}

void PanGestureRecognizer::touchesMoved(const Touches& t)
{
    current_ = locationInView(nullptr);
    if (state() == GestureState::Possible) {
        // start_ is not moved on recognition, so the first translation includes the hysteresis
        // distance.
        if (distance(start_, current_) >= hysteresis)
            setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const Touches& t)
{
    // Takes the place of the lift itself, so the Ended action sees the final translation.
    if (!t.empty())
        current_ = t.front()->windowLocation;
    GestureRecognizer::touchesEnded(t);
    if (!touches().empty())
        return;
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

// Pinch ----

double PinchGestureRecognizer::spread() const
{
    const Touches& ts = touches();
    // Zero stands for no pair of fingers; touchesMoved() refuses such a start value and so never
    // divides by it.
    if (ts.size() < 2)
        return 0;
    return distance(ts[0]->windowLocation, ts[1]->windowLocation);
}

void PinchGestureRecognizer::touchesBegan(const Touches& t)
{
    GestureRecognizer::touchesBegan(t);
    // A third finger also takes a new base, though the spread is still that of the first two
    // touches.
    if (touches().size() >= 2)
        startSpread_ = spread();
}

void PinchGestureRecognizer::touchesMoved(const Touches& t)
{
    if (touches().size() < 2 || startSpread_ <= 0)
        return;
    scale_ = spread() / startSpread_;
    if (state() == GestureState::Possible) {
        // The 5% dead zone keeps two resting fingers from pinching: from a spread of 100, 104
        // changes nothing and 106 asks for Began.
        if (std::fabs(scale_ - 1) > 0.05)
            setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PinchGestureRecognizer::touchesEnded(const Touches& t)
{
    GestureRecognizer::touchesEnded(t);
    // Lifting one finger ends a running pinch; before recognition it takes the last one to fail
    // it.
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible && touches().empty())
        setState(GestureState::Failed);
}

void PinchGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    startSpread_ = 0;
    scale_ = 1;
}

}  // namespace ui
