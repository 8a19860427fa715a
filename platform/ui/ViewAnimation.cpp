// Animation of the view tree. animate() sets model values at once and records, per view and
// value, where the drawn value comes from; the renderer samples those records at the clock's
// time, so nothing ticks between frames and a window with nothing moving draws nothing. A
// block's completion waits on one clock timer. Property animations (marquees, spinners) are
// sampled the same way without touching the model. Main thread only.
#include "platform/ui/View.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/internal/AnimatedValues.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace ui {

using Completion = std::function<void(bool)>;

// The values one animate() block moved, and its completion.
struct AnimationGroup {
    // Owned by the block's clock timer alone: the completion may hold the very views that hold
    // this group, so a timer dropped unrun (a stopped clock) must take it along.
    std::weak_ptr<Completion> completion;
    foundation::TimerID timer = 0;
    int live = 0;  // values of this block not yet taken over or removed
    bool finished = true;
    bool completed = false;

    void complete(const std::shared_ptr<Completion>& fn, bool result)
    {
        if (completed)
            return;
        completed = true;
        auto call = std::move(*fn);
        *fn = nullptr;
        if (call)
            call(result);
    }
};

namespace {

struct Context {
    double duration = 0;
    double delay = 0;
    AnimationOptions options;
    std::shared_ptr<AnimationGroup> group;  // null: changes are not animated
};

std::vector<Context>& contexts()
{
    static std::vector<Context> stack;
    return stack;
}

bool& drawsEndStates()
{
    static bool endStates = false;
    return endStates;
}

// A cubic Bézier timing curve from (0,0) to (1,1) through control points (x1,y1) and (x2,y2):
// the progress at time fraction `t`.
double bezier(double x1, double y1, double x2, double y2, double t)
{
    auto at = [](double a, double b, double s) {
        double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    // x(s) is increasing on [0,1]: bisection finds the parameter to well under a pixel.
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (at(x1, x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return at(y1, y2, s);
}

double eased(AnimationCurve curve, double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    switch (curve) {
    case AnimationCurve::Linear:
        return t;
    case AnimationCurve::EaseIn:
        return bezier(0.42, 0, 1, 1, t);
    case AnimationCurve::EaseOut:
        return bezier(0, 0, 0.58, 1, t);
    case AnimationCurve::EaseInOut:
        break;
    }
    return bezier(0.42, 0, 0.58, 1, t);
}

internal::Packed sample(const ValueAnimation& a, double now)
{
    if (drawsEndStates() || now >= a.beginTime + a.duration)
        return a.to;
    double t = now <= a.beginTime ? 0 : eased(a.curve, (now - a.beginTime) / a.duration);
    internal::Packed v;
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = a.from[i] + (a.to[i] - a.from[i]) * t;
    return v;
}

void lose(const std::shared_ptr<AnimationGroup>& group)
{
    group->finished = false;
    if (--group->live > 0 || group->completed)
        return;
    // Held here: cancelling the timer below drops its other owner.
    auto fn = group->completion.lock();
    if (!fn || !*fn) {
        group->completed = true;
        return;
    }
    // Every value was taken over: the completion hears it now, after the caller's changes.
    auto clock = foundation::Clock::shared();
    clock->cancel(group->timer);
    clock->after(0, [group, fn] { group->complete(fn, false); });
}

}  // namespace

AnimationEndStateScope::AnimationEndStateScope()
    : previous_(drawsEndStates())
{
    drawsEndStates() = true;
}

AnimationEndStateScope::~AnimationEndStateScope()
{
    drawsEndStates() = previous_;
}

void View::animate(double duration, const std::function<void()>& changes,
    std::function<void(bool)> completion, double delay)
{
    animate(duration, delay, {}, changes, std::move(completion));
}

void View::animate(double duration, double delay, AnimationOptions options,
    const std::function<void()>& changes, std::function<void(bool)> completion)
{
    assert(foundation::RunLoop::isMainThread() && "views are animated on the main thread only");
    duration = std::max(duration, 0.0);
    delay = std::max(delay, 0.0);
    auto group = std::make_shared<AnimationGroup>();
    auto fn = completion ? std::make_shared<Completion>(std::move(completion)) : nullptr;
    group->completion = fn;
    contexts().push_back({ duration, delay, options, duration > 0 ? group : nullptr });
    if (changes)
        changes();
    contexts().pop_back();
    if (group->completed || !fn)
        return;
    group->timer = foundation::Clock::shared()->after(
        delay + duration, [group, fn] { group->complete(fn, group->finished); });
}

void View::performWithoutAnimation(const std::function<void()>& changes)
{
    contexts().push_back({});
    if (changes)
        changes();
    contexts().pop_back();
}

void View::animatedValueChanged(
    AnimatedProperty property, const internal::Packed& before, const internal::Packed& after)
{
    auto& stack = contexts();
    if (valueAnimations_.empty() && (stack.empty() || !stack.back().group))
        return;
    double now = foundation::Clock::shared()->monotonic();
    const Context* c = stack.empty() || !stack.back().group ? nullptr : &stack.back();
    // A value set twice in one block moves once, from where it started to where it ends.
    if (c) {
        auto same = std::find_if(valueAnimations_.begin(), valueAnimations_.end(),
            [&](const ValueAnimation& a) { return a.property == property && a.group == c->group; });
        if (same != valueAnimations_.end()) {
            same->to = after;
            return;
        }
    }
    internal::Packed from = before;
    if (c && c->options.beginFromCurrentState)
        from = presentationValue(property, before, now);
    // Finished animations go; a running one of this value is taken over or stopped.
    std::erase_if(valueAnimations_,
        [now](const ValueAnimation& a) { return now >= a.beginTime + a.duration; });
    dropValueAnimations(property);
    if (!c)
        return;
    ValueAnimation a;
    a.property = property;
    a.from = from;
    a.to = after;
    a.beginTime = now + c->delay;
    a.duration = c->duration;
    a.curve = c->options.curve;
    a.group = c->group;
    ++c->group->live;
    valueAnimations_.push_back(std::move(a));
}

void View::dropValueAnimations(std::optional<AnimatedProperty> property)
{
    std::vector<std::shared_ptr<AnimationGroup>> lost;
    std::erase_if(valueAnimations_, [&](const ValueAnimation& a) {
        if (property && a.property != *property)
            return false;
        lost.push_back(a.group);
        return true;
    });
    for (auto& g : lost)
        lose(g);
}

internal::Packed View::presentationValue(
    AnimatedProperty property, const internal::Packed& model, double now) const
{
    for (const auto& a : valueAnimations_)
        if (a.property == property)
            return sample(a, now);
    return model;
}

void View::addAnimation(const std::string& key, PropertyAnimation a)
{
    assert(foundation::RunLoop::isMainThread() && "views are animated on the main thread only");
    static std::uint64_t lastSerial = 0;
    auto clock = foundation::Clock::shared();
    double now = clock->monotonic();
    if (a.beginTime == 0)
        a.beginTime = now;
    a.serial = ++lastSerial;
    std::function<void(bool)> replacedStop;
    if (auto old = animations_.find(key); old != animations_.end())
        replacedStop = std::move(old->second.didStop);
    const bool tellsEnd = a.didStop && std::isfinite(a.endTime());
    const double end = a.endTime();
    const std::uint64_t serial = a.serial;
    animations_[key] = std::move(a);
    windowContentChanged();
    if (tellsEnd) {
        // The end is a timer on the clock, so it comes in order with everything else there; the
        // view and this very animation must still be there when it fires.
        std::weak_ptr<View> weak = weak_from_this();
        clock->after(std::max(0.0, end - now), [weak, key, serial] {
            if (auto view = weak.lock())
                view->animationDidFinish(key, serial);
        });
    }
    if (replacedStop)
        replacedStop(false);
}

void View::animationDidFinish(const std::string& key, std::uint64_t serial)
{
    auto it = animations_.find(key);
    if (it == animations_.end() || it->second.serial != serial)
        return;
    auto didStop = std::move(it->second.didStop);
    if (!it->second.holdsEndValue) {
        animations_.erase(it);
        windowContentChanged();
    }
    if (didStop)
        didStop(true);
}

void View::removeAnimation(const std::string& key)
{
    assert(foundation::RunLoop::isMainThread() && "views are animated on the main thread only");
    auto it = animations_.find(key);
    if (it == animations_.end())
        return;
    auto didStop = std::move(it->second.didStop);
    animations_.erase(it);
    windowContentChanged();
    if (didStop)
        didStop(false);
}

void View::removeAllAnimations()
{
    assert(foundation::RunLoop::isMainThread() && "views are animated on the main thread only");
    if (animations_.empty() && valueAnimations_.empty())
        return;
    auto removed = std::move(animations_);
    animations_.clear();
    dropValueAnimations(std::nullopt);
    windowContentChanged();
    for (auto& [key, a] : removed)
        if (a.didStop)
            a.didStop(false);
}

namespace {
// Progress 0…1 of `a` at `now`; nullopt when it finished or has not begun.
std::optional<double> progress(const PropertyAnimation& a, double now)
{
    if (a.duration <= 0 || now < a.beginTime)
        return std::nullopt;
    if (now >= a.endTime()) {
        if (!a.holdsEndValue)
            return std::nullopt;
        return a.autoreverses ? 0.0 : 1.0;
    }
    double cycles = (now - a.beginTime) / a.duration;
    if (a.autoreverses) {
        double phase = std::fmod(cycles, 2.0);
        return phase < 1 ? phase : 2 - phase;
    }
    return cycles - std::floor(cycles);
}

// The number of the jump a stepped animation shows at `t`, counted from its begin over all its
// cycles: -1 before it, the largest value after it.
long stepAt(const PropertyAnimation& a, double t)
{
    if (t < a.beginTime)
        return -1;
    if (t >= a.endTime())
        return std::numeric_limits<long>::max();
    return static_cast<long>(std::floor((t - a.beginTime) * a.steps / a.duration));
}

// The animated value at progress `p` of a cycle: linear between from and to, or between the
// neighbouring key-frame values; a stepped animation holds the value of its step's start.
double valueAt(const PropertyAnimation& a, double p)
{
    if (a.steps > 0)
        p = std::floor(p * a.steps) / a.steps;
    if (a.values.size() < 2)
        return a.from + (a.to - a.from) * p;
    double position = p * double(a.values.size() - 1);
    auto i = std::min(std::size_t(position), a.values.size() - 2);
    double t = position - double(i);
    return a.values[i] + (a.values[i + 1] - a.values[i]) * t;
}
}  // namespace

AffineTransform View::presentationTransform(double now) const
{
    AffineTransform t = valueAnimations_.empty()
        ? transform_
        : internal::unpackTransform(
            presentationValue(AnimatedProperty::Transform, internal::pack(transform_), now));
    auto apply = [&t](const PropertyAnimation& a, double p) {
        double v = valueAt(a, p);
        switch (a.property) {
        case PropertyAnimation::Property::TranslationX:
            t = t.concat(AffineTransform::translation(v, 0));
            break;
        case PropertyAnimation::Property::TranslationY:
            t = t.concat(AffineTransform::translation(0, v));
            break;
        case PropertyAnimation::Property::Rotation:
            t = AffineTransform::rotation(v).concat(t);
            break;
        case PropertyAnimation::Property::Scale:
            t = AffineTransform::scale(v, v).concat(t);
            break;
        case PropertyAnimation::Property::Opacity:
            break;
        }
    };
    for (const auto& [key, a] : animations_) {
        auto p = progress(a, now);
        if (!p)
            continue;
        if (a.members.empty())
            apply(a, *p);
        for (const auto& member : a.members)
            apply(member, *p);
    }
    return t;
}

double View::presentationAlpha(double now) const
{
    double alpha = valueAnimations_.empty()
        ? alpha_
        : presentationValue(AnimatedProperty::Alpha, internal::pack(alpha_), now)[0];
    for (const auto& [key, a] : animations_) {
        auto p = progress(a, now);
        if (!p)
            continue;
        if (a.members.empty() && a.property == PropertyAnimation::Property::Opacity)
            alpha = valueAt(a, *p);
        for (const auto& member : a.members)
            if (member.property == PropertyAnimation::Property::Opacity)
                alpha = valueAt(member, *p);
    }
    return alpha;
}

Point View::presentationCenter(double now) const
{
    if (valueAnimations_.empty())
        return center_;
    return internal::unpackPoint(
        presentationValue(AnimatedProperty::Center, internal::pack(center_), now));
}

Rect View::presentationBounds(double now) const
{
    if (valueAnimations_.empty())
        return bounds_;
    return internal::unpackRect(
        presentationValue(AnimatedProperty::Bounds, internal::pack(bounds_), now));
}

Color View::presentationBackgroundColor(double now) const
{
    if (valueAnimations_.empty())
        return backgroundColor_;
    return internal::unpackColor(presentationValue(
        AnimatedProperty::BackgroundColor, internal::pack(backgroundColor_), now));
}

bool View::hasAnimationsRunning(double now) const
{
    if (isDrawingAnimated(now))
        return true;
    if (!drawsEndStates())
        for (const auto& a : valueAnimations_)
            if (now < a.beginTime + a.duration)
                return true;
    return std::any_of(animations_.begin(), animations_.end(), [now](const auto& entry) {
        const PropertyAnimation& a = entry.second;
        return a.duration > 0 && now < a.endTime();
    });
}

bool View::animatesBetween(double since, double now) const
{
    if (isDrawingAnimated(since) || isDrawingAnimated(now))
        return true;
    for (const auto& a : valueAnimations_)
        if (a.beginTime + a.duration > since && a.beginTime <= now)
            return true;
    return std::any_of(animations_.begin(), animations_.end(), [since, now](const auto& entry) {
        const PropertyAnimation& a = entry.second;
        if (a.duration <= 0 || a.endTime() <= since || a.beginTime > now)
            return false;
        // A stepped one changed only if a jump (its start or end included) fell in between.
        return a.steps <= 0 || stepAt(a, since) != stepAt(a, now);
    });
}

std::optional<double> View::nextPictureChange(double now) const
{
    std::optional<double> next;
    auto consider = [&next](double t) { next = next ? std::min(*next, t) : t; };
    if (isDrawingAnimated(now)) {
        const double drawing = nextDrawingChange(now);
        if (drawing <= now)
            return now;
        consider(drawing);
    }
    if (!drawsEndStates())
        for (const auto& a : valueAnimations_)
            if (now < a.beginTime + a.duration)
                consider(std::max(now, a.beginTime));
    for (const auto& [key, a] : animations_) {
        const double end = a.endTime();
        if (a.duration <= 0 || now >= end)
            continue;
        if (now < a.beginTime) {
            consider(a.beginTime);
        } else if (a.steps <= 0) {
            consider(now);
        } else {
            const double step = a.duration / a.steps;
            const long shown = stepAt(a, now);
            double jump = a.beginTime + double(shown + 1) * step;
            // The first time stepAt() itself counts as the next step, rounding included.
            while (jump < end && stepAt(a, jump) <= shown)
                jump = std::nextafter(jump, HUGE_VAL);
            consider(std::min(end, jump));
        }
    }
    return next;
}

}  // namespace ui
