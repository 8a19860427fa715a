// Scrolling, paging, bouncing and zooming. A drag moves the bounds origin directly; its release
// hands over to one clock-driven motion at a time (deceleration, page snap, spring back, an
// animated offset or zoom), stepped in frames of kFrameSeconds. A drive helper's swipe takes no
// clock time, so it has no velocity and lands exactly where the finger stopped.
#include "platform/ui/ScrollView.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kMinimumLength = 7;  // of an indicator, points
// Below this speed (points per second) a released drag does not decelerate.
constexpr double kMinimumFlickVelocity = 50;
// Deceleration stops once both axes are slower than this.
constexpr double kStopVelocity = 10;
// A page snap moves to the neighbouring page when released faster than this.
constexpr double kPageFlickVelocity = 300;
// Velocity is measured over the last part of a drag only.
constexpr double kVelocityWindowSeconds = 0.1;
// Past an edge a flick is damped this much harder per second, then springs back.
constexpr double kOvershootDamping = 25;

// Cubic ease-out: fast at first, then slowing to rest. At t = 0.5 it gives 1 - 0.125 = 0.875.
// Clamping t makes a tick that comes late return exactly 1 instead of running past the target.
double easeOut(double t)
{
    double u = 1 - std::clamp(t, 0.0, 1.0);
    return 1 - u * u * u;
}

Point lerp(Point a, Point b, double t)
{
    return { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t };
}

// Past an edge by `excess`, the content follows by less and less (never more than `dimension`).
double rubberBandDistance(double excess, double dimension)
{
    // Guards the division below; a view without a size simply stays at its edge.
    if (dimension <= 0)
        return 0;
    // With dimension 500, a pull of 100 past the edge gives 0.11 + 1 = 1.11, so the content
    // follows by (1 - 1 / 1.11) * 500, about 49.5 points.
    return (1 - 1 / (excess * 0.55 / dimension + 1)) * dimension;
}

double rubberBandAxis(double p, double mn, double mx, double dimension)
{
    if (p < mn)
        return mn - rubberBandDistance(mn - p, dimension);
    if (p > mx)
        return mx + rubberBandDistance(p - mx, dimension);
    return p;
}

}  // namespace

ScrollView::ScrollView(const Rect& frame)
    : View(frame)
{
    setClipsToBounds(true);
    // Must exist before the recognisers are built, because their actions copy this pointer rather
    // than capturing the view itself.
    self_ = std::make_shared<ScrollView*>(this);
    pan_ = std::make_shared<PanGestureRecognizer>([cell = self_](GestureRecognizer& g) {
        if (*cell)
            (*cell)->handlePan(static_cast<PanGestureRecognizer&>(g));
    });
    addGestureRecognizer(pan_);
    pinch_ = std::make_shared<PinchGestureRecognizer>([cell = self_](GestureRecognizer& g) {
        if (*cell)
            (*cell)->handlePinch(static_cast<PinchGestureRecognizer&>(g));
    });
    addGestureRecognizer(pinch_);
}

ScrollView::~ScrollView()
{
    *self_ = nullptr;
    // The cell is already null here, so a timer that cannot be cancelled because its clock is gone
    // finds null and does nothing.
    stopMotion();
    cancelWheelRest();
    if (auto clock = clock_.lock(); clock && fadeTimer_)
        clock->cancel(fadeTimer_);
}

// Geometry ----

void ScrollView::setContentSize(Size s)
{
    // Leaves the offset alone here, even when smaller content puts it past the new maximum; a
    // drag's release or a wheel step brings it back within range.
    contentSize_ = s;
    setNeedsLayout();
}

Point ScrollView::minimumOffset() const
{
    return { -contentInset.left, -contentInset.top };
}

// Never less than the minimum, which clampOffset relies on because std::clamp needs low <= high.
// Content of 300 in bounds of 500 would give -200, so the maximum becomes the minimum and the
// content rests at its top.
Point ScrollView::maximumOffset() const
{
    Point mn = minimumOffset();
    return { std::max(mn.x, contentSize_.width + contentInset.right - bounds().width()),
        std::max(mn.y,
            contentSize_.height + contentInset.bottom + coveredBottom() - bounds().height()) };
}

double ScrollView::coveredBottom() const
{
    if (!window() || canScrollHorizontally())
        return 0;
    const Rect mine = convertRectTo(bounds(), nullptr);
    // The tab bar is a sibling of one of this view's ancestors (the tab's content).
    const View* child = this;
    // Climbs towards the root and looks at the siblings on each level. The first shown bar that
    // overlaps this view horizontally decides the result, so bars further up are not consulted.
    for (const View* above = superviewPtr(); above; child = above, above = above->superviewPtr()) {
        for (const auto& sub : above->subviews()) {
            const auto* bar = dynamic_cast<const TabBar*>(sub.get());
            // The bar this view itself sits in is skipped, since it holds the view rather than
            // lying over it.
            if (!bar || bar == child || bar->isHidden() || bar->alpha() <= 0.001)
                continue;
            const Rect r = bar->convertRectTo(bar->bounds(), nullptr);
            if (r.maxX() <= mine.minX() || r.minX() >= mine.maxX())
                continue;
            // In window coordinates, a view ending at 800 under a bar starting at 751 is covered
            // by 49 points. A bar wholly below the view gives a negative number, clamped to 0.
            return std::clamp(mine.maxY() - r.minY(), 0.0, mine.height());
        }
    }
    return 0;
}

Point ScrollView::clampOffset(Point p) const
{
    Point mn = minimumOffset(), mx = maximumOffset();
    return { std::clamp(p.x, mn.x, mx.x), std::clamp(p.y, mn.y, mx.y) };
}

Point ScrollView::rubberBand(Point p) const
{
    Point mn = minimumOffset(), mx = maximumOffset();
    return { rubberBandAxis(p.x, mn.x, mx.x, bounds().width()),
        rubberBandAxis(p.y, mn.y, mx.y, bounds().height()) };
}

bool ScrollView::canScrollHorizontally() const
{
    return contentSize_.width + contentInset.left + contentInset.right > bounds().width();
}

bool ScrollView::isDecelerating() const
{
    return motion_.kind == MotionKind::Deceleration || motion_.kind == MotionKind::Snap;
}

void ScrollView::setContentOffset(Point p, bool animated)
{
    // Drops a running motion silently: only finishMotion reports an end, so the delegate gets no
    // end call for the motion replaced here.
    stopMotion();
    // Code moved the content: the wheel scroll it overrides ends without a word.
    cancelWheelRest();
    if (!animated) {
        applyOffset(p);
        return;
    }
    // Already there: no motion starts, so scrollViewDidEndScrollingAnimation does not follow
    // either.
    if (p == contentOffset())
        return;
    startMotion(tween(MotionKind::Animation, contentOffset(), p));
}

void ScrollView::shiftContentOffset(Point delta)
{
    if (delta.x == 0 && delta.y == 0)
        return;
    auto moved = [&](Point p) { return Point { p.x + delta.x, p.y + delta.y }; };
    // handlePan works out each target from dragStart_, so without this the next finger move would
    // undo the shift. With 50 points added above, a drag begun at 200 goes on as if begun at 250.
    dragStart_ = moved(dragStart_);
    // Tweens interpolate between these end points on each frame, so both must move. A deceleration
    // steps from the current offset and needs only the applyOffset below.
    if (motion_.kind != MotionKind::None) {
        motion_.from = moved(motion_.from);
        motion_.to = moved(motion_.to);
    }
    applyOffset(moved(contentOffset()));
}

// The common path for drags, motions, wheel steps and offsets set by code. It calls out to the
// subclass and the delegate, which may stop or replace the motion, so callers that go on
// afterwards have to look at motion_ again.
void ScrollView::applyOffset(Point p)
{
    Rect b = bounds();
    // No change means no callbacks, which also ends the recursion when a delegate sets the same
    // offset again from scrollViewDidScroll.
    if (b.origin == p)
        return;
    setBounds({ p.x, p.y, b.width(), b.height() });
    setNeedsLayout();
    // A plain setContentOffset does not bring up the indicators. Wheel steps run with neither flag
    // set and therefore call updateIndicators themselves.
    if (dragging_ || isMoving())
        updateIndicators();
    didScroll();
    if (auto d = scrollDelegate_.lock())
        d->scrollViewDidScroll(*this);
}

// Dragging ----

void ScrollView::handlePan(PanGestureRecognizer& pan)
{
    if (!scrollEnabled)
        return;
    double now = foundation::Clock::shared()->monotonic();
    switch (pan.state()) {
    case GestureState::Began:
        stopMotion();
        // The finger takes over: the drag's own end tells the delegate.
        cancelWheelRest();
        dragging_ = true;
        dragStart_ = contentOffset();
        samples_.clear();
        if (auto d = scrollDelegate_.lock())
            d->scrollViewWillBeginDragging(*this);
        // The first event also carries a translation, so it is recorded and applied like any later
        // one.
        [[fallthrough]];
    case GestureState::Changed: {
        // A pan that began while scrollEnabled was false never set dragging_, so enabling
        // scrolling halfway does not pick it up.
        if (!dragging_)
            return;
        Point t = pan.translationInView(this);
        samples_.push_back({ now, t });
        // The offset runs against the finger: moving 30 points down from an offset of 100 gives
        // 70. Sideways movement is ignored when the content fits the width, while vertical drags
        // are always followed and rubber-band if there is nothing to scroll.
        Point target { canScrollHorizontally() ? dragStart_.x - t.x : contentOffset().x,
            dragStart_.y - t.y };
        // The band is applied to the target from the whole translation, not added to the previous
        // banded offset, so moving the finger back retraces the same positions.
        applyOffset(bounces ? rubberBand(target) : clampOffset(target));
        break;
    }
    case GestureState::Ended:
        if (!dragging_)
            return;
        // Sampling the release itself makes a pause count: if the finger rested longer than the
        // velocity window, only this sample remains in it and the velocity is zero.
        samples_.push_back({ now, pan.translationInView(this) });
        endDrag(panVelocity());
        break;
    case GestureState::Cancelled:
        // A cancelled drag still ends properly, with no velocity, so content past an edge springs
        // back and paging still settles on a page.
        if (dragging_)
            endDrag({});
        break;
    default:
        break;
    }
}

// Average speed between the last sample and the oldest one within the window. With y translations
// of -10 at 0.05 s and -45 at 0.12 s, the offset velocity is 35 / 0.07 = 500 points per second.
// Fewer than two samples, or no time between them, give zero.
Point ScrollView::panVelocity() const
{
    if (samples_.size() < 2)
        return {};
    const PanSample& last = samples_.back();
    const PanSample* first = &last;
    for (auto it = samples_.rbegin(); it != samples_.rend(); ++it) {
        if (last.time - it->time > kVelocityWindowSeconds)
            break;
        first = &*it;
    }
    double dt = last.time - first->time;
    if (dt <= 0)
        return {};
    // The content moves against the finger.
    Point v { -(last.translation.x - first->translation.x) / dt,
        -(last.translation.y - first->translation.y) / dt };
    // Otherwise a sideways flick could pass the speed test in endDrag and move content that has no
    // room to scroll that way.
    if (!canScrollHorizontally())
        v.x = 0;
    return v;
}

// Picks the page per axis. With pages of 320, a start at 320 and a release at 400, the position is
// 1.25: a fast forward flick gives page 2 (640), a fast backward one page 1 (320), and a slow
// release rounds to page 1. The final clamp keeps a short last page within the edges.
Point ScrollView::pageTarget(Point velocity) const
{
    auto axis = [](double offset, double start, double page, double v) {
        if (page <= 0)
            return offset;
        double position = offset / page, startPage = std::round(start / page);
        double target = v > kPageFlickVelocity ? std::floor(position) + 1
            : v < -kPageFlickVelocity          ? std::ceil(position) - 1
                                               : std::round(position);
        // One drag turns at most one page.
        return std::clamp(target, startPage - 1, startPage + 1) * page;
    };
    Point off = contentOffset();
    return clampOffset({ axis(off.x, dragStart_.x, bounds().width(), velocity.x),
        axis(off.y, dragStart_.y, bounds().height(), velocity.y) });
}

void ScrollView::endDrag(Point velocity)
{
    // Cleared before any callback, so the delegate already sees isDragging() as false.
    dragging_ = false;
    samples_.clear();
    Point off = contentOffset();
    Motion next;
    // The order decides what a release does: paging wins over everything, then content past an
    // edge springs back whatever its speed, and only a release within the edges can turn into a
    // deceleration.
    if (pagingEnabled) {
        Point target = pageTarget(velocity);
        if (target != off)
            next = tween(MotionKind::Snap, off, target);
    } else if (clampOffset(off) != off) {
        next = tween(MotionKind::Snap, off, clampOffset(off));
    } else if (std::hypot(velocity.x, velocity.y) >= kMinimumFlickVelocity) {
        next.kind = MotionKind::Deceleration;
        next.velocity = velocity;
    }
    bool willDecelerate = next.kind != MotionKind::None;
    if (auto d = scrollDelegate_.lock())
        d->scrollViewDidEndDragging(*this, willDecelerate);
    if (!*self_)
        return;
    if (!willDecelerate) {
        scheduleIndicatorFade();
        return;
    }
    if (auto d = scrollDelegate_.lock())
        d->scrollViewWillBeginDecelerating(*this);
    startMotion(next);
}

// Motion on the clock ----

ScrollView::Motion ScrollView::tween(
    MotionKind kind, Point from, Point to, double fromScale, double toScale)
{
    Motion m;
    m.kind = kind;
    m.from = from;
    m.to = to;
    m.fromScale = fromScale;
    m.toScale = toScale;
    return m;
}

void ScrollView::startMotion(Motion m)
{
    // Runs before clock_ is replaced, so the pending tick is cancelled on the clock that issued
    // its id.
    stopMotion();
    auto clock = foundation::Clock::shared();
    clock_ = clock;
    m.start = m.lastTick = clock->monotonic();
    motion_ = m;
    scheduleTick();
}

void ScrollView::stopMotion()
{
    if (auto clock = clock_.lock(); clock && tickTimer_)
        clock->cancel(tickTimer_);
    tickTimer_ = 0;
    motion_ = {};
}

void ScrollView::scheduleTick()
{
    auto clock = clock_.lock();
    // Without a clock no frame would ever come, so the motion is dropped and isMoving() does not
    // stay true.
    if (!clock) {
        motion_ = {};
        return;
    }
    tickTimer_ = clock->after(kFrameSeconds, [cell = self_] {
        if (*cell)
            (*cell)->tick();
    });
}

void ScrollView::tick()
{
    // The timer has fired, so its id is spent. Zero also lets the end of this method tell whether
    // a callback has scheduled a new tick.
    tickTimer_ = 0;
    // A delegate may let go of this view from inside a callback.
    auto keep = weak_from_this().lock();
    auto clock = clock_.lock();
    if (!clock)
        return;
    double now = clock->monotonic();
    if (motion_.kind == MotionKind::Deceleration) {
        stepDeceleration(now);
    } else {
        // Progress comes from elapsed time, not from a frame count, so a late tick skips ahead and
        // the motion still ends on time.
        double t = (now - motion_.start) / kAnimationSeconds;
        double e = easeOut(t);
        if (motion_.kind == MotionKind::Zoom) {
            // The scale goes first because it also sets the content size; the offset is then
            // interpolated separately, which is why no anchor is passed.
            applyZoom(motion_.fromScale + (motion_.toScale - motion_.fromScale) * e, std::nullopt);
            applyOffset(lerp(motion_.from, motion_.to, e));
        } else if (t < 1) {
            // On whole pixels on the way: what the content holds (pictures scaled once) is then
            // copied as it is rather than resampled every frame.
            const double scale = Screen::scale() > 0 ? Screen::scale() : 1;
            // At a scale of 2, an offset of 100.3 becomes 201 / 2 = 100.5. Only frames on the way
            // are rounded; the last one lands on the exact target.
            const Point p = lerp(motion_.from, motion_.to, e);
            applyOffset({ std::round(p.x * scale) / scale, std::round(p.y * scale) / scale });
        } else {
            applyOffset(motion_.to);
        }
        // If a callback stopped the motion during this frame, its kind is None and no end is
        // reported.
        if (t >= 1 && *self_ && motion_.kind != MotionKind::None) {
            finishMotion();
            return;
        }
    }
    // A callback that started another motion has already set tickTimer_; scheduling again would
    // run two chains of ticks.
    if (*self_ && motion_.kind != MotionKind::None && !tickTimer_)
        scheduleTick();
}

// Advances a flick by one frame with exponential decay, using the time since the last tick, so the
// path within the edges does not depend on the frame length.
void ScrollView::stepDeceleration(double now)
{
    double dt = now - motion_.lastTick;
    motion_.lastTick = now;
    Point mn = minimumOffset(), mx = maximumOffset();
    Point off = contentOffset();
    // A rate of 1 would make the logarithm 0 and divide by it below; zero or less has no usable
    // logarithm.
    double rate = std::clamp(decelerationRate, 0.5, 0.9999);
    // Turns the per-millisecond factor into an exponent per second: 0.998 gives about -2.002.
    double perSecond = 1000 * std::log(rate);
    auto axis = [&](double& position, double& v, double lo, double hi) {
        double decay = std::exp(perSecond * dt);
        // The exact integral of the decaying speed over dt. At 1000 points per second and a 1/60 s
        // frame, decay is about 0.967 and the content moves about 16.4 points.
        position += v * (decay - 1) / perSecond;
        v *= decay;
        if (position < lo || position > hi) {
            if (!bounces) {
                position = std::clamp(position, lo, hi);
                v = 0;
            } else {
                // Comes on top of the normal decay: a 1/60 s frame keeps about 66 percent of the
                // speed, so an overshoot dies out quickly.
                v *= std::exp(-kOvershootDamping * dt);
            }
        }
    };
    axis(off.x, motion_.velocity.x, mn.x, mx.x);
    axis(off.y, motion_.velocity.y, mn.y, mx.y);
    applyOffset(off);
    // The scroll callback may have stopped or replaced the motion, and the checks below would then
    // end or overwrite one that this step does not own.
    if (!*self_ || motion_.kind != MotionKind::Deceleration)
        return;
    if (std::fabs(motion_.velocity.x) >= kStopVelocity
        || std::fabs(motion_.velocity.y) >= kStopVelocity)
        return;
    Point clamped = clampOffset(contentOffset());
    if (clamped != contentOffset()) {
        // Spring back; still one deceleration for the delegate.
        motion_ = tween(MotionKind::Snap, contentOffset(), clamped);
        // tween leaves the start at 0, which would make the next tick see the spring back as long
        // finished and jump to its end. The motion is swapped in place, and tick schedules the
        // next frame.
        motion_.start = motion_.lastTick = now;
        return;
    }
    finishMotion();
}

void ScrollView::finishMotion()
{
    // Saved first because stopMotion resets it. The motion is cleared before the delegate hears,
    // so isMoving() is false by then and a new motion started in the callback is left running.
    MotionKind kind = motion_.kind;
    stopMotion();
    scheduleIndicatorFade();
    auto d = scrollDelegate_.lock();
    if (!d)
        return;
    switch (kind) {
    case MotionKind::Animation:
    case MotionKind::Zoom:
        d->scrollViewDidEndScrollingAnimation(*this);
        break;
    case MotionKind::ScrollToTop:
        d->scrollViewDidScrollToTop(*this);
        break;
    case MotionKind::Deceleration:
    case MotionKind::Snap:
        d->scrollViewDidEndDecelerating(*this);
        break;
    case MotionKind::None:
        break;
    }
}

// Zoom ----

void ScrollView::handlePinch(PinchGestureRecognizer& pinch)
{
    auto d = scrollDelegate_.lock();
    if (!d || !d->viewForZooming(*this))
        return;
    switch (pinch.state()) {
    case GestureState::Began:
        stopMotion();
        // pinch.scale() is relative to the start of the gesture, so it multiplies this fixed
        // value: starting at 2, a pinch of 1.5 gives 3. Using the current scale would compound on
        // every event.
        pinchStartScale_ = zoomScale_;
        [[fallthrough]];
    case GestureState::Changed: {
        Point at = pinch.locationInView(this);
        // Locations in this view include the scroll offset. Subtracting it gives the distance from
        // the visible corner: a location of 350 at offset 300 is an anchor of 50.
        Point anchor { at.x - contentOffset().x, at.y - contentOffset().y };
        applyZoom(std::clamp(pinchStartScale_ * pinch.scale(), minimumZoomScale, maximumZoomScale),
            anchor);
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled:
        scheduleIndicatorFade();
        break;
    default:
        break;
    }
}

void ScrollView::applyZoom(double scale, std::optional<Point> anchor)
{
    auto d = scrollDelegate_.lock();
    auto view = d ? d->viewForZooming(*this) : nullptr;
    if (!view)
        return;
    double old = zoomScale_;
    Point off = contentOffset();
    zoomScale_ = scale;
    // The bounds do not change with the transform, so this is the unscaled size at any zoom.
    Size base = view->bounds().size;
    view->setTransform(AffineTransform::scale(scale, scale));
    // The transform scales about the centre, so the centre has to move to keep the view's corner
    // at the content origin: a width of 100 at scale 2 is centred on 100 and covers 0 to 200.
    view->setCenter({ base.width * scale / 2, base.height * scale / 2 });
    contentSize_ = { base.width * scale, base.height * scale };
    setNeedsLayout();
    if (anchor && old > 0) {
        // The content point under the anchor stays under it.
        Point content { (off.x + anchor->x) / old, (off.y + anchor->y) / old };
        // Going from scale 1 to 2 at offset 100 with anchor 50, content point 150 moves to 300 and
        // the offset becomes 250. The clamp relies on the content size set above, and near an edge
        // it wins over keeping the anchor in place.
        applyOffset(clampOffset({ content.x * scale - anchor->x, content.y * scale - anchor->y }));
    }
    if (*self_)
        d->scrollViewDidZoom(*this);
}

void ScrollView::setZoomScale(double scale, bool animated)
{
    auto d = scrollDelegate_.lock();
    auto view = d ? d->viewForZooming(*this) : nullptr;
    if (!view)
        return;
    scale = std::clamp(scale, minimumZoomScale, maximumZoomScale);
    stopMotion();
    Point anchor { bounds().width() / 2, bounds().height() / 2 };
    if (!animated) {
        applyZoom(scale, anchor);
        return;
    }
    Size base = view->bounds().size;
    Point off = contentOffset();
    Point content { (off.x + anchor.x) / zoomScale_, (off.y + anchor.y) / zoomScale_ };
    Point to { content.x * scale - anchor.x, content.y * scale - anchor.y };
    // The limits are worked out for the final scale, since maximumOffset() would still use the
    // content size of the current one.
    Point mx {
        std::max(-contentInset.left, base.width * scale + contentInset.right - bounds().width()),
        std::max(-contentInset.top, base.height * scale + contentInset.bottom - bounds().height())
    };
    Point mn = minimumOffset();
    to = { std::clamp(to.x, mn.x, mx.x), std::clamp(to.y, mn.y, mx.y) };
    // Scale and offset both change linearly with the same eased progress, so the centre point
    // stays put throughout the animation, unless the clamp moved the target.
    startMotion(tween(MotionKind::Zoom, off, to, zoomScale_, scale));
}

void ScrollView::zoomToRect(const Rect& rect, bool animated)
{
    auto d = scrollDelegate_.lock();
    auto view = d ? d->viewForZooming(*this) : nullptr;
    if (!view || rect.width() <= 0 || rect.height() <= 0)
        return;
    stopMotion();
    // The smaller ratio lets the whole rect fit: a 100 by 200 rect in bounds of 400 by 600 gives
    // min(4, 3) = 3, before the zoom limits apply.
    double scale
        = std::clamp(std::min(bounds().width() / rect.width(), bounds().height() / rect.height()),
            minimumZoomScale, maximumZoomScale);
    Size base = view->bounds().size;
    Point centre = rect.center();
    Point mn = minimumOffset();
    Point mx { std::max(mn.x, base.width * scale + contentInset.right - bounds().width()),
        std::max(mn.y, base.height * scale + contentInset.bottom - bounds().height()) };
    Point to { std::clamp(centre.x * scale - bounds().width() / 2, mn.x, mx.x),
        std::clamp(centre.y * scale - bounds().height() / 2, mn.y, mx.y) };
    if (!animated) {
        applyZoom(scale, std::nullopt);
        applyOffset(to);
        return;
    }
    startMotion(tween(MotionKind::Zoom, contentOffset(), to, zoomScale_, scale));
}

// Wheel ----

bool ScrollView::scrollByWheel(Point delta)
{
    if (!scrollEnabled || dragging_)
        return false;
    const Point from = contentOffset();
    const Point to = clampOffset({ from.x + delta.x, from.y + delta.y });
    // Returns before stopMotion, so a step that cannot move the content leaves a running motion
    // alone.
    if (to == from)
        return false;
    stopMotion();
    applyOffset(to);
    updateIndicators();
    scheduleIndicatorFade();
    // Every step moves the rest further out: the delegate hears once, after the last one.
    auto clock = clock_.lock();
    if (!clock) {
        clock = foundation::Clock::shared();
        clock_ = clock;
    }
    if (wheelRestTimer_)
        clock->cancel(wheelRestTimer_);
    wheelRestTimer_ = clock->after(kWheelRestSeconds, [cell = self_] {
        ScrollView* self = *cell;
        if (!self)
            return;
        // Cleared before the delegate is told, so isWheelScrolling() is already false in the
        // callback.
        self->wheelRestTimer_ = 0;
        // The delegate may let go of this view while it hears of the rest.
        auto keep = self->weak_from_this().lock();
        if (auto d = self->scrollDelegate_.lock())
            d->scrollViewDidEndWheelScrolling(*self);
    });
    return true;
}

void ScrollView::cancelWheelRest()
{
    if (!wheelRestTimer_)
        return;
    if (auto clock = clock_.lock())
        clock->cancel(wheelRestTimer_);
    // Reset even when the clock is gone, because isWheelScrolling() reads this id.
    wheelRestTimer_ = 0;
}

bool ScrollView::zoomsByWheel()
{
    auto d = scrollDelegate_.lock();
    return d && d->viewForZooming(*this);
}

bool ScrollView::zoomByWheel(Point at, double notches)
{
    if (!zoomsByWheel() || dragging_)
        return false;
    // Powers make notches reversible: two in give 1.5625, one out gives 0.8, and one in followed
    // by one out returns to the same scale unless a limit cut in.
    const double scale = std::clamp(
        zoomScale_ * std::pow(kWheelZoomStep, notches), minimumZoomScale, maximumZoomScale);
    if (scale == zoomScale_)
        return false;
    stopMotion();
    applyZoom(scale, Point { at.x - contentOffset().x, at.y - contentOffset().y });
    updateIndicators();
    scheduleIndicatorFade();
    return true;
}

// Scroll to top ----

bool ScrollView::scrollToTopFromStatusBar()
{
    if (!scrollsToTop)
        return false;
    if (auto d = scrollDelegate_.lock(); d && !d->scrollViewShouldScrollToTop(*this))
        return false;
    // Keeps the horizontal offset. The motion runs even when the content is already at the top, so
    // scrollViewDidScrollToTop still follows after the animation time.
    startMotion(
        tween(MotionKind::ScrollToTop, contentOffset(), { contentOffset().x, minimumOffset().y }));
    return true;
}

bool ScrollView::handleStatusBarTap(View& root)
{
    std::shared_ptr<ScrollView> only;
    for (auto& s : drive::findAllOf<ScrollView>(root)) {
        if (!s->scrollsToTop || !drive::isShown(*s))
            continue;
        // With two candidates the platform cannot tell which one the user means.
        if (only)
            return false;
        only = s;
    }
    return only && only->scrollToTopFromStatusBar();
}

// Indicators ----

void ScrollView::updateIndicators()
{
    if (auto clock = clock_.lock(); clock && fadeTimer_)
        clock->cancel(fadeTimer_);
    fadeTimer_ = 0;
    Rect b = bounds();
    Point off = contentOffset(), mn = minimumOffset(), mx = maximumOffset();
    constexpr double kMargin = 2.5;
    auto make = [this](std::shared_ptr<View>& bar) {
        if (!bar) {
            bar = std::make_shared<View>();
            bar->setUserInteractionEnabled(false);
            bar->setBackgroundColor(Color::rgb(0, 0, 0, 0.35));
            bar->setCornerRadius(kIndicatorThickness / 2);
            addSubview(bar);
        }
        // A fade may still be running from the last scroll; it is removed so that the bar shows at
        // full alpha again.
        bar->removeAllAnimations();
        bar->setAlpha(1);
        bringSubviewToFront(bar.get());
    };
    // Length by the visible share, shortened by how far a rubber band pulls past an edge.
    auto length = [](double track, double visible, double content, double over) {
        // With a track of 495, bounds of 500 and content of 2000, the bar is 123.75 long; pulling
        // 50 past an edge shortens it to 73.75.
        double l = content > 0 ? track * visible / content : track;
        return std::clamp(l - over, kMinimumLength, track);
    };
    double contentH = contentSize_.height + contentInset.top + contentInset.bottom;
    if (showsVerticalScrollIndicator && contentH > b.height()) {
        make(vIndicator_);
        double track = b.height() - 2 * kMargin;
        // Within the edges both differences are zero or negative, so the value is positive only
        // past an edge.
        double over = std::max(mn.y - off.y, off.y - mx.y);
        double len = length(track, b.height(), contentH, std::max(0.0, over));
        double progress = mx.y > mn.y ? std::clamp((off.y - mn.y) / (mx.y - mn.y), 0.0, 1.0) : 0;
        // Subview frames are in content coordinates, so the bounds origin is added to pin the bar
        // to the visible area. At offset 750 of 1500 with the lengths above, y is 750 + 2.5 +
        // 371.25 * 0.5 = 938.125.
        vIndicator_->setFrame({ b.maxX() - kMargin - kIndicatorThickness,
            b.y() + kMargin + (track - len) * progress, kIndicatorThickness, len });
    }
    double contentW = contentSize_.width + contentInset.left + contentInset.right;
    if (showsHorizontalScrollIndicator && contentW > b.width()) {
        make(hIndicator_);
        double track = b.width() - 2 * kMargin;
        double over = std::max(mn.x - off.x, off.x - mx.x);
        double len = length(track, b.width(), contentW, std::max(0.0, over));
        double progress = mx.x > mn.x ? std::clamp((off.x - mn.x) / (mx.x - mn.x), 0.0, 1.0) : 0;
        hIndicator_->setFrame({ b.x() + kMargin + (track - len) * progress,
            b.maxY() - kMargin - kIndicatorThickness, len, kIndicatorThickness });
    }
}

void ScrollView::scheduleIndicatorFade()
{
    if (!vIndicator_ && !hIndicator_)
        return;
    auto clock = clock_.lock();
    if (!clock) {
        clock = foundation::Clock::shared();
        clock_ = clock;
    }
    // One pending fade at a time: each new call restarts the linger period.
    if (fadeTimer_)
        clock->cancel(fadeTimer_);
    fadeTimer_ = clock->after(kIndicatorLingerSeconds, [cell = self_] {
        ScrollView* self = *cell;
        if (!self)
            return;
        self->fadeTimer_ = 0;
        View::animate(0.2, [self] {
            for (auto* bar : { self->vIndicator_.get(), self->hIndicator_.get() })
                if (bar)
                    bar->setAlpha(0);
        });
    });
}

}  // namespace ui
