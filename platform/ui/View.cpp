// The view tree: geometry, subviews, autoresizing, layout passes and hit testing. Drawing is in
// Renderer.cpp, touch delivery in Window.cpp, gesture recognition in GestureRecognizer.cpp.
#include "platform/ui/View.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace ui {

Point Touch::locationIn(const View* view) const
{
    if (!view)
        return windowLocation;
    return view->convertPointFrom(windowLocation, nullptr);
}

void Responder::touchesBegan(const Touches& t)
{
    if (auto* n = nextResponder())
        n->touchesBegan(t);
}
void Responder::touchesMoved(const Touches& t)
{
    if (auto* n = nextResponder())
        n->touchesMoved(t);
}
void Responder::touchesEnded(const Touches& t)
{
    if (auto* n = nextResponder())
        n->touchesEnded(t);
}
void Responder::touchesCancelled(const Touches& t)
{
    if (auto* n = nextResponder())
        n->touchesCancelled(t);
}

bool Responder::becomeFirstResponder()
{
    Window* w = responderWindow();
    if (!w || !canBecomeFirstResponder())
        return false;
    return w->makeFirstResponder(this);
}

bool Responder::resignFirstResponder()
{
    Window* w = responderWindow();
    if (w && w->firstResponder() == this)
        w->makeFirstResponder(nullptr);
    return true;
}

bool Responder::isFirstResponder() const
{
    Window* w = responderWindow();
    return w && w->firstResponder() == this;
}

View::View(const Rect& frame)
{
    bounds_ = { 0, 0, frame.width(), frame.height() };
    center_ = frame.center();
}

View::~View()
{
    for (auto& v : subviews_)
        v->superview_ = nullptr;
}

// Geometry ----

Rect View::frame() const
{
    Rect local { -bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height() };
    Rect r = transform_.isIdentity() ? local : transform_.apply(local);
    return r.offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& f)
{
    Size old = bounds_.size;
    if (transform_.isIdentity()) {
        bounds_.size = { f.width(), f.height() };
    }
    center_ = f.center();
    if (old != bounds_.size) {
        boundsSizeChanged(old);
        resizeSubviews(old);
        needsLayout_ = true;
    }
}

void View::setBounds(const Rect& b)
{
    Size old = bounds_.size;
    bounds_ = b;
    if (old != b.size) {
        boundsSizeChanged(old);
        resizeSubviews(old);
        needsLayout_ = true;
    }
}

void View::setCenter(Point c)
{
    center_ = c;
}

void View::setTransform(const AffineTransform& t)
{
    transform_ = t;
}

void View::setAlpha(double a)
{
    alpha_ = std::clamp(a, 0.0, 1.0);
}

void View::resizeSubviews(Size old)
{
    if (!autoresizesSubviews_)
        return;
    double dw = bounds_.width() - old.width, dh = bounds_.height() - old.height;
    for (auto& v : subviews_) {
        unsigned m = v->autoresizingMask_;
        if (m == Autoresizing::None)
            continue;
        Rect f = v->frame();
        auto share = [](double delta, bool a, bool b, bool c, double& pa, double& pb) {
            int n = int(a) + int(b) + int(c);
            if (n == 0)
                return;
            double each = delta / n;
            if (a)
                pa += each;
            if (b)
                pb += each;
        };
        double x = f.x(), w = f.width(), y = f.y(), h = f.height(), unused = 0;
        share(dw, m & Autoresizing::FlexibleLeftMargin, m & Autoresizing::FlexibleWidth,
            m & Autoresizing::FlexibleRightMargin, x, w);
        (void)unused;
        share(dh, m & Autoresizing::FlexibleTopMargin, m & Autoresizing::FlexibleHeight,
            m & Autoresizing::FlexibleBottomMargin, y, h);
        v->setFrame({ x, y, w, h });
    }
}

Point View::convertPointTo(Point p, const View* to) const
{
    // Up to the window, then down into `to`.
    Point q = p;
    for (const View* v = this; v; v = v->superview_) {
        if (v == to)
            return q;
        if (!v->superview_ && dynamic_cast<const Window*>(v))
            break;  // window coordinates
        Point local { q.x - v->bounds_.x() - v->bounds_.width() / 2,
            q.y - v->bounds_.y() - v->bounds_.height() / 2 };
        Point t = v->transform_.apply(local);
        q = { t.x + v->center_.x, t.y + v->center_.y };
        if (!v->superview_)
            break;
    }
    if (!to)
        return q;
    return to->convertPointFrom(q, nullptr);
}

Point View::convertPointFrom(Point p, const View* from) const
{
    Point w = from ? from->convertPointTo(p, nullptr) : p;
    // Chain from the top down to this view.
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_) {
        if (!v->superview_ && dynamic_cast<const Window*>(v))
            break;
        chain.push_back(v);
    }
    Point q = w;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const View* v = *it;
        Point local { q.x - v->center_.x, q.y - v->center_.y };
        Point t = v->transform_.inverted().apply(local);
        q = { t.x + v->bounds_.x() + v->bounds_.width() / 2,
            t.y + v->bounds_.y() + v->bounds_.height() / 2 };
    }
    return q;
}

Rect View::convertRectTo(const Rect& r, const View* to) const
{
    Point a = convertPointTo(r.origin, to);
    Point b = convertPointTo({ r.maxX(), r.maxY() }, to);
    return { std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y) };
}

Rect View::convertRectFrom(const Rect& r, const View* from) const
{
    Point a = convertPointFrom(r.origin, from);
    Point b = convertPointFrom({ r.maxX(), r.maxY() }, from);
    return { std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y) };
}

// Tree ----

Window* View::window() const
{
    for (const View* v = this; v; v = v->superview_)
        if (auto* w = dynamic_cast<const Window*>(v))
            return const_cast<Window*>(w);
    return nullptr;
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    insertSubview(view, subviews_.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index)
{
    assert(view && view.get() != this && "a view cannot be its own subview");
    if (!view)
        return;
    auto keep = view;  // removal below may drop the last other reference
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t old = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        if (index > old)
            --index;
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
        return;
    }
    Window* oldWindow = view->window();
    view->willMoveToSuperview(this);
    if (View* old = view->superview_) {
        old->willRemoveSubview(view.get());
        std::erase(old->subviews_, view);
    }
    view->superview_ = this;
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    if (oldWindow != view->window())
        view->notifyMovedToWindow();
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling)
{
    auto it = std::find_if(
        subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
    insertSubview(view,
        it == subviews_.end() ? subviews_.size()
                              : static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling)
{
    auto it = std::find_if(
        subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
    insertSubview(
        view, it == subviews_.end() ? 0 : static_cast<std::size_t>(it - subviews_.begin()));
}

void View::removeFromSuperview()
{
    View* parent = superview_;
    if (!parent)
        return;
    auto self = shared_from_this();
    Window* oldWindow = window();
    if (oldWindow) {
        // A first responder that leaves the window resigns.
        Responder* fr = oldWindow->firstResponder();
        if (auto* frView = dynamic_cast<View*>(fr);
            frView && (frView == this || frView->isDescendantOf(this)))
            oldWindow->makeFirstResponder(nullptr);
    }
    willMoveToSuperview(nullptr);
    parent->willRemoveSubview(this);
    std::erase(parent->subviews_, self);
    superview_ = nullptr;
    didMoveToSuperview();
    if (oldWindow)
        notifyMovedToWindow();
}

void View::notifyMovedToWindow()
{
    didMoveToWindow();
    for (auto& v : std::vector(subviews_))
        v->notifyMovedToWindow();
}

void View::bringSubviewToFront(const View* view)
{
    auto it = std::find_if(
        subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == view; });
    if (it == subviews_.end())
        return;
    auto v = *it;
    subviews_.erase(it);
    subviews_.push_back(v);
}

void View::sendSubviewToBack(const View* view)
{
    auto it = std::find_if(
        subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == view; });
    if (it == subviews_.end())
        return;
    auto v = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
}

bool View::isDescendantOf(const View* view) const
{
    for (const View* v = this; v; v = v->superview_)
        if (v == view)
            return true;
    return false;
}

std::shared_ptr<View> View::viewWithTag(long tag)
{
    if (tag_ == tag)
        return shared_from_this();
    for (auto& v : subviews_)
        if (auto found = v->viewWithTag(tag))
            return found;
    return nullptr;
}

// Layout ----

void View::layoutIfNeeded()
{
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    for (auto& v : std::vector(subviews_))
        v->layoutIfNeeded();
}

void View::sizeToFit()
{
    Size s = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame({ f.x(), f.y(), s.width, s.height });
}

// Hit testing ----

bool View::pointInside(Point p) const
{
    return bounds_.contains(p);
}

std::shared_ptr<View> View::hitTest(Point p)
{
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01)
        return nullptr;
    bool inside = pointInside(p);
    if (!inside && clipsToBounds_)
        return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto& v = *it;
        Point q = v->convertPointFrom(p, this);
        if (auto hit = v->hitTest(q))
            return hit;
    }
    return inside ? shared_from_this() : nullptr;
}

Responder* View::nextResponder() const
{
    if (auto c = controller_.lock())
        return c.get();
    return superview_;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g)
{
    if (!g)
        return;
    g->attach(this);
    gestures_.push_back(g);
}

void View::removeGestureRecognizer(const GestureRecognizer* g)
{
    std::erase_if(gestures_, [&](auto& x) { return x.get() == g; });
}

bool View::endEditing(bool force)
{
    Window* w = window();
    if (!w)
        return true;
    auto* fr = dynamic_cast<View*>(w->firstResponder());
    if (fr && fr->isDescendantOf(this))
        fr->resignFirstResponder();
    return !w->firstResponder() || !dynamic_cast<View*>(w->firstResponder())
        || !dynamic_cast<View*>(w->firstResponder())->isDescendantOf(this);
}

// Animation ----

void View::animate(double duration, const std::function<void()>& changes,
    std::function<void(bool)> completion, double delay)
{
    if (delay > 0) {
        foundation::Clock::shared()->after(
            delay, [duration, changes, completion] { animate(duration, changes, completion, 0); });
        return;
    }
    if (changes)
        changes();
    if (completion)
        foundation::Clock::shared()->after(
            std::max(duration, 0.0), [completion] { completion(true); });
}

void View::addAnimation(const std::string& key, PropertyAnimation a)
{
    if (a.beginTime == 0)
        a.beginTime = foundation::Clock::shared()->monotonic();
    animations_[key] = a;
}

void View::removeAnimation(const std::string& key)
{
    animations_.erase(key);
}

namespace {
// Progress 0…1 of `a` at `now`; nullopt when it finished or has not begun.
std::optional<double> progress(const PropertyAnimation& a, double now)
{
    if (a.duration <= 0 || now < a.beginTime)
        return std::nullopt;
    double cycles = (now - a.beginTime) / a.duration;
    if (cycles >= a.repeatCount)
        return std::nullopt;
    return cycles - std::floor(cycles);
}
}  // namespace

AffineTransform View::presentationTransform(double now) const
{
    AffineTransform t = transform_;
    for (const auto& [key, a] : animations_) {
        auto p = progress(a, now);
        if (!p)
            continue;
        double v = a.from + (a.to - a.from) * *p;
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
        case PropertyAnimation::Property::Opacity:
            break;
        }
    }
    return t;
}

double View::presentationAlpha(double now) const
{
    double alpha = alpha_;
    for (const auto& [key, a] : animations_)
        if (a.property == PropertyAnimation::Property::Opacity)
            if (auto p = progress(a, now))
                alpha = a.from + (a.to - a.from) * *p;
    return alpha;
}

}  // namespace ui
