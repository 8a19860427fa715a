// Gesture recognisers: tap (N taps of N touches), long press, swipe, pan and pinch. The window
// feeds them the touches of their view and its subviews before the view; a recogniser that
// recognises cancels the view's touches (unless told not to) and makes others fail unless the
// delegate allows simultaneous recognition. Timing reads foundation::Clock.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/ui/Responder.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class View;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    [[nodiscard]] virtual std::optional<bool> gestureRecognizerShouldBegin(GestureRecognizer&)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<bool> shouldRecognizeSimultaneously(
        GestureRecognizer&, GestureRecognizer&)
    {
        return std::nullopt;
    }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = nullptr);
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    void addAction(Action action) { actions_.push_back(std::move(action)); }
    [[nodiscard]] GestureState state() const { return state_; }
    [[nodiscard]] View* view() const { return view_; }
    [[nodiscard]] bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    [[nodiscard]] bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }
    // This recogniser waits until `other` fails and fails when `other` recognises.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other)
    {
        requiredToFail_ = other;
    }
    [[nodiscard]] std::shared_ptr<GestureRecognizer> requiredToFail() const
    {
        return requiredToFail_.lock();
    }
    // Centroid of the current touches in `view` (window coordinates when null); once all have
    // lifted, of the last ones, until reset.
    [[nodiscard]] Point locationInView(const View* view) const;
    [[nodiscard]] std::size_t numberOfTouches() const { return touches_.size(); }

    // Called by View: a new view starts a fresh gesture; null detaches (the view let go of us or
    // died), which ends any gesture in progress without running actions.
    void attach(View* view);

    // Called by the window ----
    virtual void touchesBegan(const Touches& t);
    virtual void touchesMoved(const Touches& t);
    virtual void touchesEnded(const Touches& t);
    virtual void touchesCancelled(const Touches& t);
    // Back to Possible after a finished or failed gesture.
    virtual void reset();
    // Whether the delegate lets this begin (true without a delegate answer).
    [[nodiscard]] bool shouldBegin();
    [[nodiscard]] bool canRecognizeWith(GestureRecognizer& other);
    // A transition into Began/Ended/Changed that the window has approved.
    void commitState(GestureState s);
    [[nodiscard]] std::optional<GestureState> pendingState() const { return pending_; }
    void clearPending() { pending_.reset(); }
    void fail()
    {
        pending_.reset();
        state_ = GestureState::Failed;
    }
    [[nodiscard]] bool isFinished() const
    {
        return state_ == GestureState::Ended || state_ == GestureState::Cancelled
            || state_ == GestureState::Failed;
    }
    // Set by the window; a recogniser asks it to resolve transitions made off a touch event.
    std::function<void()> onChange;

    // Subclasses (and their timers) ask for a transition; the window decides.
    void setState(GestureState s);

protected:
    [[nodiscard]] const Touches& touches() const { return touches_; }
    void trackTouches(const Touches& t, bool add);

private:
    std::vector<Action> actions_;
    GestureState state_ = GestureState::Possible;
    std::optional<GestureState> pending_;
    View* view_ = nullptr;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::weak_ptr<GestureRecognizer> requiredToFail_;
    Touches touches_;
    // The touches as they were when the last one lifted: a tap is recognised only then, and
    // its action still asks where it was.
    Touches lastTouches_;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;
    // Longest wait between taps and longest press of one tap.
    double maximumTapInterval = 0.35;
    double allowableMovement = 10;

    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void reset() override;

private:
    void armTimeout();
    int taps_ = 0;
    std::size_t maxTouches_ = 0;
    Point start_;
    foundation::TimerID timer_ = 0;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;

    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void reset() override;

private:
    Point start_;
    foundation::TimerID timer_ = 0;
};

enum class SwipeDirection : unsigned { Right = 1, Left = 2, Up = 4, Down = 8 };

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    unsigned direction = static_cast<unsigned>(SwipeDirection::Right);
    double minimumDistance = 50;

    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;

private:
    Point start_;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double hysteresis = 10;

    [[nodiscard]] Point translationInView(const View* view) const;
    void setTranslation(Point t, const View* view);

    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;

private:
    Point start_;
    Point current_;
};

class PinchGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    [[nodiscard]] double scale() const { return scale_; }

    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void reset() override;

private:
    [[nodiscard]] double spread() const;
    double startSpread_ = 0;
    double scale_ = 1;
};

}  // namespace ui
