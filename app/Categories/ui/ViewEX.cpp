// View helpers. The block taps keep one recogniser per view and kind, found again by a
// subclass type, so a second call only swaps the block.
#include "app/Categories/ui/ViewEX.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace viewex {

double left(const ui::View& v)
{
    return v.frame().x();
}
double top(const ui::View& v)
{
    return v.frame().y();
}
double right(const ui::View& v)
{
    return v.frame().maxX();
}
double bottom(const ui::View& v)
{
    return v.frame().maxY();
}
double centerX(const ui::View& v)
{
    return v.center().x;
}
double centerY(const ui::View& v)
{
    return v.center().y;
}
double width(const ui::View& v)
{
    return v.frame().width();
}
double height(const ui::View& v)
{
    return v.frame().height();
}

void setLeft(ui::View& v, double x)
{
    ui::Rect f = v.frame();
    v.setFrame({ x, f.y(), f.width(), f.height() });
}
void setTop(ui::View& v, double y)
{
    ui::Rect f = v.frame();
    v.setFrame({ f.x(), y, f.width(), f.height() });
}
// Moves the view and keeps its width: for a width of 30, a right edge of 100 puts the left edge at
// 70.
void setRight(ui::View& v, double r)
{
    ui::Rect f = v.frame();
    v.setFrame({ r - f.width(), f.y(), f.width(), f.height() });
}
void setBottom(ui::View& v, double b)
{
    ui::Rect f = v.frame();
    v.setFrame({ f.x(), b - f.height(), f.width(), f.height() });
}
void setCenterX(ui::View& v, double x)
{
    v.setCenter({ x, v.center().y });
}
void setCenterY(ui::View& v, double y)
{
    v.setCenter({ v.center().x, y });
}
// The left edge stays, so the right edge moves; setHeight likewise keeps the top.
void setWidth(ui::View& v, double w)
{
    ui::Rect f = v.frame();
    v.setFrame({ f.x(), f.y(), w, f.height() });
}
void setHeight(ui::View& v, double h)
{
    ui::Rect f = v.frame();
    v.setFrame({ f.x(), f.y(), f.width(), h });
}
void setOrigin(ui::View& v, ui::Point o)
{
    ui::Rect f = v.frame();
    v.setFrame({ o.x, o.y, f.width(), f.height() });
}
void setSize(ui::View& v, ui::Size s)
{
    ui::Rect f = v.frame();
    v.setFrame({ f.x(), f.y(), s.width, s.height });
}

double screenX(const ui::View* v)
{
    double x = 0;
    for (; v; v = v->superviewPtr())
        x += left(*v);
    return x;
}

double screenY(const ui::View* v)
{
    double y = 0;
    for (; v; v = v->superviewPtr())
        y += top(*v);
    return y;
}

// A scroll view shows its content shifted back by its offset, hence the subtraction. A view at 20
// inside a root scroll view at 10 that is scrolled by 50 gives 20 + 10 - 50 = -20.
double screenViewX(const ui::View* v)
{
    double x = 0;
    for (; v; v = v->superviewPtr()) {
        x += left(*v);
        if (auto* scroll = dynamic_cast<const ui::ScrollView*>(v))
            x -= scroll->contentOffset().x;
    }
    return x;
}

double screenViewY(const ui::View* v)
{
    double y = 0;
    for (; v; v = v->superviewPtr()) {
        y += top(*v);
        if (auto* scroll = dynamic_cast<const ui::ScrollView*>(v))
            y -= scroll->contentOffset().y;
    }
    return y;
}

ui::Rect screenFrame(const ui::View& v)
{
    return { screenViewX(&v), screenViewY(&v), width(v), height(v) };
}

void addFadeAnimation(ui::View& v)
{
    ui::PropertyAnimation fade;
    fade.property = ui::PropertyAnimation::Property::Opacity;
    fade.from = 0;
    // Ends at the view's own opacity, so a half-transparent view fades in to 0.5 and does not jump
    // when the animation is over.
    fade.to = v.alpha();
    fade.duration = 0.3;
    fade.repeatCount = 1;
    v.addAnimation("fade", fade);
}

// The view's own origin counts, but `other`'s does not; passing the view itself as `other` gives
// (0, 0), and null sums up to the root.
ui::Point offsetFromView(const ui::View& v, const ui::View* other)
{
    ui::Point p;
    for (const ui::View* x = &v; x && x != other; x = x->superviewPtr())
        p.x += left(*x), p.y += top(*x);
    return p;
}

void removeAllSubviews(ui::View& v)
{
    // Asks for the list anew each round, because every removal changes it; an iterator held across
    // the calls would go stale. The loop relies on removeFromSuperview taking the view out of this
    // list.
    while (!v.subviews().empty())
        v.subviews().back()->removeFromSuperview();
}

// Checks all direct subviews before going deeper, so a match on this level wins over one nested
// under an earlier sibling. The view itself is not tested.
std::shared_ptr<ui::View> findSubview(ui::View& v, const std::string& className, bool recursion)
{
    for (auto& s : v.subviews())
        if (s->className() == className)
            return s;
    if (!recursion)
        return nullptr;
    for (auto& s : v.subviews())
        if (auto found = findSubview(*s, className, true))
            return found;
    return nullptr;
}

std::shared_ptr<ui::View> findSuperview(ui::View& v, const std::string& className)
{
    for (auto p = v.superview(); p; p = p->superview())
        if (p->className() == className)
            return p;
    return nullptr;
}

// Null for a view without a superview; the view itself is never returned as its own top.
std::shared_ptr<ui::View> findTopSuperview(ui::View& v)
{
    auto p = v.superview();
    while (p && p->superview())
        p = p->superview();
    return p;
}

std::shared_ptr<ui::ViewController> viewController(const ui::View& v)
{
    for (const ui::View* x = &v; x; x = x->superviewPtr())
        if (auto c = x->viewController())
            return c;
    return nullptr;
}

// Starts at the superview, so a controller attached to the view itself does not count. Ancestors
// with no controller, or one of another kind, fail the cast and are passed over.
std::shared_ptr<ui::NavigationController> nearestNavController(const ui::View& v)
{
    for (auto p = v.superview(); p; p = p->superview())
        if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(p->viewController()))
            return nav;
    return nullptr;
}

void resignAllFirstResponder(ui::View& v)
{
    v.resignFirstResponder();
    // Runs over a copy of the list: giving up focus can run code that adds or removes subviews,
    // which would upset a loop over the live list. The copied pointers also keep the children
    // alive meanwhile.
    for (auto& s : std::vector(v.subviews()))
        resignAllFirstResponder(*s);
}

std::shared_ptr<ui::Image> capture(ui::View& v)
{
    return ui::Renderer::renderImage(v, ui::Screen::scale());
}

std::shared_ptr<ui::Image> captureImageInRect(ui::View& v, const ui::Rect& rect, bool)
{
    auto full = capture(v);
    if (!full)
        return nullptr;
    ui::Size s = full->size();
    // A rect covering the whole snapshot needs no cutting, so the image is returned as it is.
    if (rect == ui::Rect { 0, 0, s.width, s.height })
        return full;
    auto scale = static_cast<float>(ui::Screen::scale());
    // The rect is in points and the crop in pixels: at scale 2, (10, 10, 50, 20) cuts out (20, 20,
    // 100, 40). Giving the part the same scale afterwards makes it measure 50 × 20 points again.
    auto part = full->cropped(
        { rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale });
    return part ? part->withScale(scale) : nullptr;
}

// Half a point for a screen scale of 2, within a small float tolerance; other scales, 3 included,
// give 1.
double getOnePixelLineHeight()
{
    return std::fabs(static_cast<float>(ui::Screen::scale()) - 2.0f) <= 1.1920929e-7f ? 0.5 : 1;
}

namespace {
std::shared_ptr<ui::View> addLine(ui::View& v, const ui::Rect& frame, const ui::Color& c)
{
    auto line = std::make_shared<ui::View>(frame);
    line->setBackgroundColor(c);
    v.addSubview(line);
    return line;
}
}  // namespace

// Puts the line just above the top edge of `r`, outside it; the height of `r` is not used. The two
// cases differ in width: the half-point line is as wide as `r`, the one-point line as wide as the
// screen.
std::shared_ptr<ui::View> addOnePixelLine(ui::View& v, const ui::Rect& r, const ui::Color& c)
{
    if (getOnePixelLineHeight() == 0.5)
        return addLine(v, { r.x(), r.y() - 0.5, r.width(), 0.5 }, c);
    return addLine(v, { r.x(), r.y() - 1, ui::Screen::size().width, 1 }, c);
}

// The line ends where `r` begins: with x = 100 and a thickness of 0.5 it spans 99.5 to 100.
std::shared_ptr<ui::View> addYLine(ui::View& v, const ui::Rect& r, const ui::Color& c)
{
    double t = getOnePixelLineHeight();
    return addLine(v, { r.x() - t, r.y(), t, r.height() }, c);
}

std::shared_ptr<ui::View> addLineToViewAtPosition(ui::View& v, int position, const ui::Color& c)
{
    // One physical pixel at any scale, a third of a point at scale 3, unlike
    // getOnePixelLineHeight.
    double t = 1 / ui::Screen::scale();
    double w = v.bounds().width(), h = v.bounds().height();
    using namespace ui::Autoresizing;
    if (position == 0) {
        auto line = addLine(v, { 0, 0, w, t }, c);
        line->setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);
        return line;
    }
    if (position == 1) {
        auto line = addLine(v, { 0, h - t, w, t }, c);
        // The flexible top margin keeps the line at the bottom edge when the view's height
        // changes; the top line has the flexible margin below it instead.
        line->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
        return line;
    }
    return addLine(v, {}, c);
}

void toCenter(ui::View& v, bool x)
{
    auto s = v.superview();
    if (!s)
        return;
    // The centre is given in the superview's own coordinates, so half its size is enough and its
    // origin must not be added.
    if (x)
        setCenterX(v, s->frame().width() / 2);
    else
        setCenterY(v, s->frame().height() / 2);
}

void makeCenter(ui::View& v)
{
    toCenter(v, true);
    toCenter(v, false);
}

ui::Color stackedBackgroundColor(const ui::View* v)
{
    double r = 0, g = 0, b = 0, a = 0;
    for (; v; v = v->superviewPtr()) {
        const ui::Color& c = v->backgroundColor();
        if (c.alpha > 0) {
            r = r * a + c.alpha * c.red;
            g = g * a + c.alpha * c.green;
            b = b * a + c.alpha * c.blue;
            a = a + (1 - a) * c.alpha;
        }
        // Nothing behind an opaque background can show through, so the walk up ends here.
        if (c.alpha == 1 || a >= 1)
            break;
    }
    // No ancestor had a visible background. In the other case the result is returned with alpha 1,
    // whatever alpha was gathered.
    if (a == 0)
        return ui::Color::white();
    return { r, g, b, 1 };
}

namespace {

// A type of its own lets recogniserOf tell this recogniser from other tap recognisers on the view,
// which stay untouched.
class BlockTap : public ui::TapGestureRecognizer {
public:
    std::function<void()> block;
};
class BlockLongPress : public ui::LongPressGestureRecognizer {
public:
    std::function<void()> block;
};

template <class G> std::shared_ptr<G> recogniserOf(ui::View& v)
{
    for (auto& g : v.gestureRecognizers())
        if (auto mine = std::dynamic_pointer_cast<G>(g))
            return mine;
    return nullptr;
}

}  // namespace

// The action is added once and reads the block from the recogniser when it fires, so replacing the
// block needs no second action and a tap never runs two blocks. An empty block leaves the
// recogniser in place but makes it do nothing.
void setTapActionWithBlock(ui::View& v, std::function<void()> block)
{
    auto g = recogniserOf<BlockTap>(v);
    if (!g) {
        g = std::make_shared<BlockTap>();
        g->addAction([](ui::GestureRecognizer& r) {
            // The cast holds because this action is added to a BlockTap and to nothing else. Using
            // the argument instead of capturing `g` also avoids a recogniser that keeps itself
            // alive.
            auto& tap = static_cast<BlockTap&>(r);
            if (r.state() == ui::GestureState::Ended && tap.block)
                tap.block();
        });
        v.addGestureRecognizer(g);
    }
    g->block = std::move(block);
}

void setLongPressActionWithBlock(ui::View& v, std::function<void()> block)
{
    auto g = recogniserOf<BlockLongPress>(v);
    if (!g) {
        g = std::make_shared<BlockLongPress>();
        g->addAction([](ui::GestureRecognizer& r) {
            auto& press = static_cast<BlockLongPress&>(r);
            // Began comes once per press, while the finger is still down; the later states of the
            // same press do not run the block again.
            if (r.state() == ui::GestureState::Began && press.block)
                press.block();
        });
        v.addGestureRecognizer(g);
    }
    g->block = std::move(block);
}

}  // namespace viewex
