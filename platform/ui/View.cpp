// The view tree: geometry, subviews, autoresizing, layout passes and hit testing. Drawing is in
// Renderer.cpp, touch delivery in Window.cpp, gesture recognition in GestureRecognizer.cpp.
// Every mutator runs on the main thread; each visible change bumps the window's content version
// so a host draws only when something changed.
#include "platform/ui/View.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/AnimatedValues.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace ui {
namespace {

// An assert, so the check is gone from builds that define NDEBUG.
void assertMainThread()
{
    assert(foundation::RunLoop::isMainThread() && "views are touched on the main thread only");
}

}  // namespace

Point Touch::locationIn(const View* view) const
{
    // A null view stands for the window, as it does in the convert functions.
    if (!view)
        return windowLocation;
    return view->convertPointFrom(windowLocation, nullptr);
}

// The four touch defaults pass the touch up the responder chain until an override takes it; at the
// end of the chain it is dropped.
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

// Fails without a window, when this responder cannot take the role, or when the current one will
// not yield. The role itself is kept by the window, so makeFirstResponder has the last word.
bool Responder::becomeFirstResponder()
{
    Window* w = responderWindow();
    if (!w || !canBecomeFirstResponder())
        return false;
    // A tap into another field ends the editing of the one before as its resigning would.
    if (Responder* current = w->firstResponder();
        current && current != this && !current->shouldYieldFirstResponder())
        return false;
    return w->makeFirstResponder(this);
}

bool Responder::resignFirstResponder()
{
    Window* w = responderWindow();
    // Only the current first responder clears the role; for any other responder the call changes
    // nothing and still returns true.
    if (w && w->firstResponder() == this)
        w->makeFirstResponder(nullptr);
    return true;
}

bool Responder::isFirstResponder() const
{
    Window* w = responderWindow();
    return w && w->firstResponder() == this;
}

// Position and size are stored as a centre and an origin-zero bounds: a frame at (10, 20) of 100
// by 40 gives bounds (0, 0, 100, 40) and centre (60, 40). frame() derives the rectangle back from
// these.
View::View(const Rect& frame)
{
    bounds_ = { 0, 0, frame.width(), frame.height() };
    center_ = frame.center();
}

View::~View()
{
    isWindow_ = false;  // what is left of a window no longer is one
    // Subviews are shared and may outlive this view, so their raw back pointers are cleared.
    for (auto& v : subviews_)
        v->superview_ = nullptr;
    // A window may still hold our recognisers for a touch in progress.
    for (auto& g : gestures_)
        if (g->view() == this)
            g->attach(nullptr);
}

// Geometry ----

Rect View::frame() const
{
    // The box is laid around (0, 0) so that the transform turns and scales about the centre, and
    // only then moved to center_.
    Rect local { -bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height() };
    Rect r = transform_.isIdentity() ? local : transform_.apply(local);
    return r.offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& f)
{
    assertMainThread();
    Size old = bounds_.size;
    Point oldCenter = center_;
    Rect oldBounds = bounds_;
    // With a transform set, the frame is the transformed box and not the view's own size, so only
    // the centre follows the new frame.
    if (transform_.isIdentity()) {
        bounds_.size = { f.width(), f.height() };
    }
    center_ = f.center();
    if (oldCenter != center_)
        animatedValueChanged(
            AnimatedProperty::Center, internal::pack(oldCenter), internal::pack(center_));
    if (old != bounds_.size)
        animatedValueChanged(
            AnimatedProperty::Bounds, internal::pack(oldBounds), internal::pack(bounds_));
    // bounds_ already holds the new size here, which resizeSubviews needs: it takes the old size
    // and works out the change from bounds_.
    if (old != bounds_.size) {
        boundsSizeChanged(old);
        resizeSubviews(old);
        needsLayout_ = true;
        setNeedsDisplay();
    }
    if (old != bounds_.size || oldCenter != center_)
        windowContentChanged();
}

void View::setBounds(const Rect& b)
{
    assertMainThread();
    if (b == bounds_)
        return;
    Size old = bounds_.size;
    animatedValueChanged(AnimatedProperty::Bounds, internal::pack(bounds_), internal::pack(b));
    bounds_ = b;
    if (old != b.size) {
        boundsSizeChanged(old);
        resizeSubviews(old);
        needsLayout_ = true;
        setNeedsDisplay();
        // setNeedsDisplay damages only the box as it is now. A view that shrank also uncovers what
        // lay behind it, so the wider damage is needed too.
        windowContentChanged();
    } else {
        ownContentChanged();  // a new origin scrolls the subviews
    }
}

void View::setCenter(Point c)
{
    assertMainThread();
    if (c == center_)
        return;
    animatedValueChanged(AnimatedProperty::Center, internal::pack(center_), internal::pack(c));
    center_ = c;
    windowContentChanged();
}

void View::setTransform(const AffineTransform& t)
{
    assertMainThread();
    if (t == transform_)
        return;
    animatedValueChanged(
        AnimatedProperty::Transform, internal::pack(transform_), internal::pack(t));
    transform_ = t;
    windowContentChanged();
}

void View::setAutoresizingMask(unsigned mask)
{
    assertMainThread();
    autoresizingMask_ = mask;
}

void View::setAutoresizesSubviews(bool v)
{
    assertMainThread();
    autoresizesSubviews_ = v;
}

// Appearance ----

void View::setBackgroundColor(const Color& c)
{
    assertMainThread();
    if (c == backgroundColor_)
        return;
    animatedValueChanged(
        AnimatedProperty::BackgroundColor, internal::pack(backgroundColor_), internal::pack(c));
    backgroundColor_ = c;
    setNeedsDisplay();
}

void View::setAlpha(double a)
{
    assertMainThread();
    // Clamped before the comparison, so setting 1.5 on an opaque view counts as no change.
    a = std::clamp(a, 0.0, 1.0);
    if (a == alpha_)
        return;
    animatedValueChanged(AnimatedProperty::Alpha, internal::pack(alpha_), internal::pack(a));
    alpha_ = a;
    subtreeDisplayChanged();
}

void View::setHidden(bool h)
{
    assertMainThread();
    if (h == hidden_)
        return;
    hidden_ = h;
    // Typing must not go on into a field that can no longer be seen, so a first responder in the
    // hidden subtree loses the role.
    if (h)
        resignFirstResponderInside(window());
    subtreeDisplayChanged();
}

void View::setCornerRadius(double r)
{
    assertMainThread();
    if (r == cornerRadius_)
        return;
    cornerRadius_ = r;
    setNeedsDisplay();
}

void View::setBorderWidth(double w)
{
    assertMainThread();
    if (w == borderWidth_)
        return;
    borderWidth_ = w;
    setNeedsDisplay();
}

void View::setBorderColor(const Color& c)
{
    assertMainThread();
    if (c == borderColor_)
        return;
    borderColor_ = c;
    setNeedsDisplay();
}

void View::setClipsToBounds(bool c)
{
    assertMainThread();
    if (c == clipsToBounds_)
        return;
    clipsToBounds_ = c;
    setNeedsDisplay();
    windowContentChanged();  // what lies outside appears or goes
}

void View::setContentMode(ContentMode m)
{
    assertMainThread();
    if (m == contentMode_)
        return;
    contentMode_ = m;
    setNeedsDisplay();
}

void View::setTag(long tag)
{
    assertMainThread();
    tag_ = tag;
}

void View::setUserInteractionEnabled(bool e)
{
    assertMainThread();
    userInteractionEnabled_ = e;
}

void View::setMultipleTouchEnabled(bool e)
{
    assertMainThread();
    multipleTouchEnabled_ = e;
}

void View::setExclusiveTouch(bool e)
{
    assertMainThread();
    exclusiveTouch_ = e;
}

void View::setNeedsDisplay()
{
    // Marks this view's own drawing as out of date and damages only the area it can draw in;
    // changes that also reach the subviews go through subtreeDisplayChanged.
    assertMainThread();
    ++displayVersion_;
    drawingChanged();
}

void View::subtreeDisplayChanged()
{
    // Alpha and hiding affect the subviews too, and those may lie outside this view's bounds, so
    // the damage is not limited to its own box.
    ++displayVersion_;
    ownContentChanged();
}

void View::setRasterizes(bool r)
{
    assertMainThread();
    if (r == rasterizes_)
        return;
    rasterizes_ = r;
    // The kept picture is of no use once rasterizing is off, and dropping it frees its memory.
    if (!r)
        raster_.reset();
}

// Window damage ----

void View::picturesChanged() const
{
    // A picture kept by an ancestor includes this view's drawing, so each one up to the root goes
    // stale, this view's own included.
    for (const View* v = this; v; v = v->superview_)
        if (v->raster_)
            v->raster_->stale = true;
}

void View::damageOwnArea(const Rect& area) const
{
    picturesChanged();
    if (Window* w = window())
        w->addDamage(convertRectTo(area, nullptr));
}

void View::windowContentChanged() const
{
    // For changes to the view's place, shape or order. The search for a clipping view starts at
    // the superview, because this view's own clip moves along with it and cannot bound the damage.
    picturesChanged();
    damageInside(superview_);
}

void View::ownContentChanged() const
{
    picturesChanged();
    // For changes inside the view, its own clip does bound the damage, so a clipping view can
    // stand as the limit itself.
    damageInside(clipsToBounds_ ? this : superview_);
}

namespace {
// `r`, in `v`'s bounds coordinates, as a window rectangle around its four corners (for a rotated
// ancestor).
Rect windowBox(const View& v, const Rect& r)
{
    // The box starts inside out, at plus and minus infinity, so the first corner sets all four
    // sides.
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (Point corner : { r.origin, Point { r.maxX(), r.minY() }, Point { r.minX(), r.maxY() },
             Point { r.maxX(), r.maxY() } }) {
        Point p = v.convertPointTo(corner, nullptr);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}
}  // namespace

void View::drawingChanged() const
{
    picturesChanged();
    Window* w = window();
    if (!w)
        return;
    // A view that clips draws its background, content and border inside its bounds.
    const double margin = clipsToBounds_ ? 0 : kDrawingOverdraw;
    // A negative inset grows the rectangle: a view that does not clip may draw up to
    // kDrawingOverdraw past its bounds.
    Rect area = windowBox(*this, bounds_.insetBy(-margin, -margin));
    // Each clipping ancestor cuts the area down: one spanning x 0 to 100 inside a clip from 20 to
    // 60 leaves 20 to 60. An area cut to nothing adds no damage, so redrawing a view scrolled out
    // of sight costs no frame.
    for (const View* v = superview_; v && v != w && !area.isEmpty(); v = v->superview_)
        if (v->clipsToBounds_)
            area = area.intersection(windowBox(*v, v->bounds_));
    if (!area.isEmpty())
        w->addDamage(area);
}

void View::damageInside(const View* from) const
{
    // Damages the nearest clipping view at or above `from`. With none below the window, or with a
    // null `from`, the whole window counts as changed.
    Window* w = window();
    if (!w)
        return;
    for (const View* v = from; v && v != w; v = v->superview_) {
        if (!v->clipsToBounds_)
            continue;
        // Nothing inside a clipping view is drawn outside it: its rectangle is all that can
        // change.
        w->addDamage(windowBox(*v, v->bounds_));
        return;
    }
    w->contentChanged();
}

void View::resizeSubviews(Size old)
{
    if (!autoresizesSubviews_)
        return;
    // Spreads the change in size over the flexible parts of each subview's frame, separately for
    // width and height. A subview with no flexible part keeps its distance from the top left
    // corner.
    double dw = bounds_.width() - old.width, dh = bounds_.height() - old.height;
    for (auto& v : subviews_) {
        unsigned m = v->autoresizingMask_;
        if (m == Autoresizing::None)
            continue;
        Rect f = v->frame();
        auto share = [](double delta, bool a, bool b, bool c, double& pa, double& pb) {
            // The change is split equally, whatever the current sizes. Growing by 30 with a
            // flexible left margin and width makes n 2, so x and the width gain 15 each. A
            // flexible right margin takes its share too, but nothing is stored for it: the space
            // is simply left over.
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
        // setFrame runs resizeSubviews on the subview when its size changes, so the change travels
        // down the tree.
        v->setFrame({ x, y, w, h });
    }
}

Point View::convertPointTo(Point p, const View* to) const
{
    // Up to the window, then down into `to`.
    Point q = p;
    for (const View* v = this; v; v = v->superview_) {
        // When `to` is this view or an ancestor, the walk ends here and nothing has to be
        // converted back down.
        if (v == to)
            return q;
        // The window's own centre and transform are not applied: window coordinates are those of
        // its bounds.
        if (!v->superview_ && v->isWindow_)
            break;  // window coordinates
        // Measured from the middle of the bounds, whose origin is the scroll offset. In a 20 by 20
        // view centred at (50, 50), point (0, 0) becomes (-10, -10) and then (40, 40) in the
        // superview; with a bounds origin of (0, 30), it is point (0, 30) that lands there.
        Point local { q.x - v->bounds_.x() - v->bounds_.width() / 2,
            q.y - v->bounds_.y() - v->bounds_.height() / 2 };
        Point t = v->transform_.apply(local);
        q = { t.x + v->center_.x, t.y + v->center_.y };
        // In a tree without a window the root's superview space serves as the common one.
        // convertPointFrom starts from the same space, so views in one detached tree still convert
        // to each other.
        if (!v->superview_)
            break;
    }
    if (!to)
        return q;
    return to->convertPointFrom(q, nullptr);
}

Point View::convertPointFrom(Point p, const View* from) const
{
    // Goes through window coordinates, then undoes each view's placement from the top of the tree
    // down.
    Point w = from ? from->convertPointTo(p, nullptr) : p;
    // Chain from the top down to this view.
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_) {
        if (!v->superview_ && v->isWindow_)
            break;
        chain.push_back(v);
    }
    Point q = w;
    // The chain was gathered from this view upwards, so it is read backwards: the outermost view's
    // step must be undone first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const View* v = *it;
        Point local { q.x - v->center_.x, q.y - v->center_.y };
        // The exact reverse of the step in convertPointTo: take off the centre, invert the
        // transform, then add back the bounds origin and half the size.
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
    // The corners may swap sides under a mirroring transform; min and fabs keep the origin at the
    // top left and the size positive.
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
    // The walk starts at this view, so a window finds itself. The cast relies on isWindow_, which
    // the destructor clears before the subviews let go.
    for (const View* v = this; v; v = v->superview_)
        if (v->isWindow_)
            return static_cast<Window*>(const_cast<View*>(v));
    return nullptr;
}

void View::resignFirstResponderInside(Window* w)
{
    if (!w)
        return;
    Responder* fr = w->firstResponder();
    View* frView = fr ? fr->responderView() : nullptr;
    // The view itself counts as its own descendant. The window is told directly, without asking
    // the responder whether it would yield.
    if (frView && frView->isDescendantOf(this))
        w->makeFirstResponder(nullptr);
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    insertSubview(view, subviews_.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index)
{
    assertMainThread();
    assert(view && view.get() != this && "a view cannot be its own subview");
    if (!view)
        return;
    auto keep = view;  // removal below may drop the last other reference
    // A view already here is only reordered, with no move callbacks. Taking it out shifts the
    // later ones down, so a higher index drops by one: in [A, B, C], moving A to index 2 gives [B,
    // A, C].
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t old = static_cast<std::size_t>(it - subviews_.begin());
        index = std::min(index > old ? index - 1 : index, subviews_.size() - 1);
        if (index == old)
            return;
        subviews_.erase(it);
        subviews_.insert(subviews_.begin() + index, view);
        view->windowContentChanged();
        return;
    }
    // Read before superview_ changes, since window() walks the superviews.
    Window* oldWindow = view->window();
    if (oldWindow && oldWindow != window())
        view->resignFirstResponderInside(oldWindow);  // a first responder that leaves resigns
    view->willMoveToSuperview(this);
    if (View* old = view->superview_) {
        // Must come before the view is unlinked, while its old place can still be found. A move
        // between windows marks the whole old window further down instead.
        if (oldWindow == window())
            view->windowContentChanged();  // where it was drawn
        old->willRemoveSubview(view.get());
        std::erase(old->subviews_, view);
    }
    view->superview_ = this;
    // Clamped at this point because the callbacks above may have changed the list.
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    // Moving within one window, or within detached trees, sends no window callback.
    if (oldWindow != view->window())
        view->notifyMovedToWindow();
    if (oldWindow && oldWindow != view->window())
        oldWindow->contentChanged();
    view->windowContentChanged();
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling)
{
    auto it = std::find_if(
        subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
    // An unknown sibling puts the view on top, as addSubview does.
    insertSubview(view,
        it == subviews_.end() ? subviews_.size()
                              : static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling)
{
    auto it = std::find_if(
        subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
    // An unknown sibling puts the view at the very back.
    insertSubview(
        view, it == subviews_.end() ? 0 : static_cast<std::size_t>(it - subviews_.begin()));
}

void View::removeFromSuperview()
{
    assertMainThread();
    View* parent = superview_;
    if (!parent)
        return;
    // The superview may hold the last reference, and the erase below would then destroy this view
    // in the middle of the call. The view must therefore be owned by a shared_ptr.
    auto self = shared_from_this();
    Window* oldWindow = window();
    windowContentChanged();  // where it was drawn, while it still has its place
    resignFirstResponderInside(oldWindow);  // a first responder that leaves the window resigns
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
    // Goes over a copy, because a callback may add or remove subviews and so invalidate the
    // iterators; the copy also keeps each one alive.
    for (auto& v : std::vector(subviews_))
        v->notifyMovedToWindow();
}

void View::bringSubviewToFront(const View* view)
{
    assertMainThread();
    auto it = std::find_if(
        subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == view; });
    // Later subviews lie on top, so the last one is already in front; an unknown view is ignored.
    if (it == subviews_.end() || it + 1 == subviews_.end())
        return;
    // Holds a reference across the erase, which could otherwise drop the last one.
    auto v = *it;
    subviews_.erase(it);
    subviews_.push_back(v);
    v->windowContentChanged();
}

void View::sendSubviewToBack(const View* view)
{
    assertMainThread();
    auto it = std::find_if(
        subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == view; });
    if (it == subviews_.end() || it == subviews_.begin())
        return;
    auto v = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
    v->windowContentChanged();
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
    // Depth first, with the view itself before its subviews, so the first match in that order wins
    // when tags repeat.
    if (tag_ == tag)
        return shared_from_this();
    for (auto& v : subviews_)
        if (auto found = v->viewWithTag(tag))
            return found;
    return nullptr;
}

// Layout ----

void View::setNeedsLayout()
{
    assertMainThread();
    // Repeated requests before the next pass collapse into one.
    if (needsLayout_)
        return;
    needsLayout_ = true;
    // Asks for a frame; what the layout then moves says so itself.
    ownContentChanged();
}

void View::layoutIfNeeded()
{
    if (needsLayout_) {
        // Cleared before the layout runs, so a request made during it survives for the next pass.
        needsLayout_ = false;
        // A controller's root view tells its controller, which lays out what it placed.
        auto controller = controller_.lock();
        if (controller)
            controller->viewWillLayoutSubviews();
        layoutSubviews();
        if (controller)
            controller->viewDidLayoutSubviews();
    }
    // Goes down even when this view needed no layout, since a subview may need one by itself. The
    // parent comes first because its layout sets the subviews' frames, and a new size marks them
    // for this same pass. The copy allows layouts that add or remove views.
    for (auto& v : std::vector(subviews_))
        v->layoutIfNeeded();
}

void View::sizeToFit()
{
    Size s = sizeThatFits(bounds_.size);
    Rect f = frame();
    // Keeps the top left corner, not the centre: a frame at (10, 10) of 100 by 20 that fits into
    // 60 by 30 moves its centre from (60, 20) to (40, 25).
    setFrame({ f.x(), f.y(), s.width, s.height });
}

// Hit testing ----

bool View::pointInside(Point p) const
{
    return bounds_.contains(p);
}

std::shared_ptr<View> View::hitTest(Point p)
{
    // A hidden, disabled or nearly transparent view takes its whole subtree out of the search.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01)
        return nullptr;
    bool inside = pointInside(p);
    // Without clipping, subviews outside the bounds can be seen, so they are still searched and
    // can be hit.
    if (!inside && clipsToBounds_)
        return nullptr;
    // Backwards, as the last subview is the topmost. The deepest hit wins, and this view answers
    // only when no subview does.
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
    // A controller stands between its root view and that view's superview in the responder chain.
    if (auto c = controller_.lock())
        return c.get();
    return superview_;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g)
{
    assertMainThread();
    if (!g || g->view() == this)
        return;
    // The former view lets go first, so a recogniser is in one view's list at a time.
    if (View* old = g->view())
        old->removeGestureRecognizer(g.get());
    g->attach(this);
    gestures_.push_back(g);
}

void View::removeGestureRecognizer(const GestureRecognizer* g)
{
    assertMainThread();
    auto it
        = std::find_if(gestures_.begin(), gestures_.end(), [&](auto& x) { return x.get() == g; });
    if (it == gestures_.end())
        return;
    // Keeps the recogniser alive after the erase, so that it can still be detached.
    auto keep = *it;
    gestures_.erase(it);
    if (keep->view() == this)
        keep->attach(nullptr);
}

bool View::endEditing(bool force)
{
    Window* w = window();
    if (!w)
        return true;
    auto* fr = dynamic_cast<View*>(w->firstResponder());
    // A first responder outside this view, or one that is not a view, is left alone.
    if (fr && fr->isDescendantOf(this))
        fr->resignFirstResponder();
    // Read back from the window, because an override of resignFirstResponder may refuse. True
    // means that no first responder view is left inside this one.
    return !w->firstResponder() || !dynamic_cast<View*>(w->firstResponder())
        || !dynamic_cast<View*>(w->firstResponder())->isDescendantOf(this);
}

}  // namespace ui
