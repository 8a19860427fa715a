// A scroll view: its bounds origin is the content offset. A pan drags the content within
// contentSize (plus insets), rubber-banding past the edges when `bounces`; a flick decelerates
// on foundation::Clock, paging snaps to whole pages, a pinch zooms the delegate's zooming view.
// Main thread only. All motion runs in frames of 1/60 s on the shared clock, so tests drive it
// with TestClock.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace ui {

class ScrollView;

// Every method is optional. Events of one scroll arrive in this order: willBeginDragging,
// didScroll..., didEndDragging(willDecelerate); when it decelerates (a flick, a page snap or a
// spring back from past an edge): willBeginDecelerating, didScroll..., didEndDecelerating.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) { }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndDecelerating(ScrollView&) { }
    // After an animated setContentOffset or zoom ends (not after a user's scroll).
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
    // A scroll by the mouse wheel or a touchpad came to rest: no wheel step moved the content
    // for ScrollView::kWheelRestSeconds. A drag, a deceleration or an offset set by code in
    // the meantime ends it without this call.
    virtual void scrollViewDidEndWheelScrolling(ScrollView&) { }
    // The subview that zooms; null (the default) turns zooming off.
    [[nodiscard]] virtual std::shared_ptr<View> viewForZooming(ScrollView&) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView&) { }
    [[nodiscard]] virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) { }
};

class ScrollView : public View {
public:
    // Frame length of every clock-driven motion, seconds.
    static constexpr double kFrameSeconds = 1.0 / 60;
    // Length of an animated offset change, page snap and spring back, seconds.
    static constexpr double kAnimationSeconds = 0.3;
    // Indicators stay this long after a scroll ends before they fade.
    static constexpr double kIndicatorLingerSeconds = 0.5;
    static constexpr double kIndicatorThickness = 2.5;

    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;
    [[nodiscard]] std::string className() const override { return "ScrollView"; }

    // Content ----
    [[nodiscard]] Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    [[nodiscard]] Point contentOffset() const { return bounds().origin; }
    // Not clamped: code may place the content anywhere (pull-to-refresh, insets). Stops any
    // running motion; `animated` moves there over kAnimationSeconds on the clock and then
    // tells the delegate scrollViewDidEndScrollingAnimation.
    void setContentOffset(Point p, bool animated = false);
    // Moves the offset by `delta` because the content moved under it (rows above the visible
    // ones grew): a running drag or motion goes on from the new place instead of stopping.
    void shiftContentOffset(Point delta);
    EdgeInsets contentInset;
    // The offsets a drag may reach. The bottom one goes past contentInset.bottom by
    // coveredBottom(), so the end of a list scrolls above a tab bar over its lower edge.
    [[nodiscard]] Point minimumOffset() const;
    [[nodiscard]] Point maximumOffset() const;
    // How much of this view's lower edge a shown tab bar lies over, in points; 0 for content
    // that scrolls sideways (a banner or a strip of pictures), which the bar does not hide.
    [[nodiscard]] double coveredBottom() const;

    // Behaviour ----
    bool scrollEnabled = true;
    // A drag ends on a multiple of the bounds size.
    bool pagingEnabled = false;
    // Rubber-band past the edges while dragging and spring back; off clamps at the edges.
    bool bounces = true;
    // Velocity kept per millisecond of deceleration (0.998 normal, 0.99 fast).
    double decelerationRate = 0.998;
    bool showsVerticalScrollIndicator = true;
    bool showsHorizontalScrollIndicator = true;
    bool scrollsToTop = true;

    void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { scrollDelegate_ = std::move(d); }
    [[nodiscard]] std::shared_ptr<PanGestureRecognizer> panGestureRecognizer() const
    {
        return pan_;
    }
    [[nodiscard]] std::shared_ptr<PinchGestureRecognizer> pinchGestureRecognizer() const
    {
        return pinch_;
    }

    // State ----
    [[nodiscard]] bool isDragging() const { return dragging_; }
    // True while a flick, page snap or spring back moves the content.
    [[nodiscard]] bool isDecelerating() const;
    // True while any clock-driven motion (animation, deceleration, zoom) runs.
    [[nodiscard]] bool isMoving() const { return motion_.kind != MotionKind::None; }

    // Zoom ----
    double minimumZoomScale = 1;
    double maximumZoomScale = 1;
    [[nodiscard]] double zoomScale() const { return zoomScale_; }
    // Clamped to [minimumZoomScale, maximumZoomScale]; keeps the visible centre in place. Does
    // nothing without a zooming view from the delegate.
    void setZoomScale(double scale, bool animated = false);
    // Zooms so that `rect` (in the zooming view's own coordinates) fills the bounds, centred.
    void zoomToRect(const Rect& rect, bool animated = false);

    // Wheel ----
    // A wheel scroll has ended when no step came for this long: a notch every 0.1 s or a
    // touchpad's stream of small steps is one scroll.
    static constexpr double kWheelRestSeconds = 0.2;
    // Moves the offset by `delta` within the edges, as a mouse wheel or a touchpad's two-finger
    // scroll does (stopping a flick on its way); false when it cannot move that way (at the
    // edge, scrolling off, or while a finger drags it). The delegate hears
    // scrollViewDidEndWheelScrolling kWheelRestSeconds after the last step that moved it.
    bool scrollByWheel(Point delta);
    // Whether a wheel scroll moved the content and has not come to rest yet.
    [[nodiscard]] bool isWheelScrolling() const { return wheelRestTimer_ != 0; }
    // Zoom per wheel notch held with Ctrl (a touchpad's fractions zoom by a fraction of it).
    static constexpr double kWheelZoomStep = 1.25;
    // Ctrl+wheel, the desktop's pinch: zooms by kWheelZoomStep to the power `notches` (positive
    // zooms in), clamped, keeping the content point under `at` (this view's coordinates, as a
    // pinch's location) where it is. False without a zooming view, while a finger drags, or at
    // the limit.
    bool zoomByWheel(Point at, double notches);
    // Whether the delegate gives a zooming view (what the wheel with Ctrl needs).
    [[nodiscard]] bool zoomsByWheel();

    // Scroll to top ----
    // What a status-bar tap does: when scrollsToTop and the delegate agrees, scrolls to the
    // top (animated) and then tells scrollViewDidScrollToTop. False when it declined.
    bool scrollToTopFromStatusBar();
    // The window's status-bar entry: scrolls the one shown scroll view under `root` that has
    // scrollsToTop set; nothing (false) when there is none or more than one.
    static bool handleStatusBarTap(View& root);

    // Indicators (created on first scroll; null before) ----
    [[nodiscard]] std::shared_ptr<View> verticalScrollIndicator() const { return vIndicator_; }
    [[nodiscard]] std::shared_ptr<View> horizontalScrollIndicator() const { return hIndicator_; }

protected:
    // Called after every change of the offset, before the delegate hears of it.
    virtual void didScroll() { }

private:
    enum class MotionKind { None, Animation, ScrollToTop, Deceleration, Snap, Zoom };
    struct Motion {
        MotionKind kind = MotionKind::None;
        double start = 0;  // clock monotonic seconds
        Point from, to;
        double fromScale = 1, toScale = 1;
        Point velocity;  // points per second, in offset terms
        double lastTick = 0;
    };
    [[nodiscard]] static Motion tween(
        MotionKind kind, Point from, Point to, double fromScale = 1, double toScale = 1);
    struct PanSample {
        double time;
        Point translation;
    };

    void handlePan(PanGestureRecognizer& pan);
    void handlePinch(PinchGestureRecognizer& pinch);
    void endDrag(Point velocity);
    void applyOffset(Point p);
    [[nodiscard]] Point clampOffset(Point p) const;
    [[nodiscard]] Point rubberBand(Point p) const;
    [[nodiscard]] bool canScrollHorizontally() const;
    [[nodiscard]] Point panVelocity() const;
    [[nodiscard]] Point pageTarget(Point velocity) const;

    // Motion on the clock ----
    void startMotion(Motion m);
    void stopMotion();
    void scheduleTick();
    void tick();
    void finishMotion();
    void stepDeceleration(double now);
    // Scales the zooming view; with an anchor (in visible bounds coordinates) the content point
    // under it stays put.
    void applyZoom(double scale, std::optional<Point> anchor);

    // Wheel ----
    void cancelWheelRest();

    // Indicators ----
    void updateIndicators();
    void scheduleIndicatorFade();

    Size contentSize_;
    // The recognisers and clock timers may outlive this view; their actions go through this
    // cell, cleared by the destructor.
    std::shared_ptr<ScrollView*> self_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
    Point dragStart_;
    bool dragging_ = false;
    std::vector<PanSample> samples_;
    double zoomScale_ = 1;
    double pinchStartScale_ = 1;
    Motion motion_;
    // Weak: the clock's pending timers hold this view's screen, so a strong link would keep
    // both alive when the clock is let go with timers still set.
    std::weak_ptr<foundation::Clock> clock_;
    foundation::TimerID tickTimer_ = 0;
    foundation::TimerID fadeTimer_ = 0;
    foundation::TimerID wheelRestTimer_ = 0;
    std::shared_ptr<View> vIndicator_, hIndicator_;
};

}  // namespace ui
