// View helpers: frame accessors, positions on screen, tree searches, the owning controller,
// snapshots, hairlines, centring, the stacked background colour and block taps.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

namespace viewex {

// Geometry: each setter changes only the named quantity.
[[nodiscard]] double left(const ui::View& v);
void setLeft(ui::View& v, double x);
[[nodiscard]] double top(const ui::View& v);
void setTop(ui::View& v, double y);
[[nodiscard]] double right(const ui::View& v);
void setRight(ui::View& v, double right);
[[nodiscard]] double bottom(const ui::View& v);
void setBottom(ui::View& v, double bottom);
[[nodiscard]] double centerX(const ui::View& v);
void setCenterX(ui::View& v, double x);
[[nodiscard]] double centerY(const ui::View& v);
void setCenterY(ui::View& v, double y);
[[nodiscard]] double width(const ui::View& v);
void setWidth(ui::View& v, double w);
[[nodiscard]] double height(const ui::View& v);
void setHeight(ui::View& v, double h);
void setOrigin(ui::View& v, ui::Point origin);
void setSize(ui::View& v, ui::Size size);

// Sum of `left` / `top` of the view and every ancestor; 0 for null.
[[nodiscard]] double screenX(const ui::View* v);
[[nodiscard]] double screenY(const ui::View* v);
// The same sums less the content offset of every scroll view on the way up.
[[nodiscard]] double screenViewX(const ui::View* v);
[[nodiscard]] double screenViewY(const ui::View* v);
[[nodiscard]] ui::Rect screenFrame(const ui::View& v);
// The sums up to (not including) `other`, or to the root when it is no ancestor.
[[nodiscard]] ui::Point offsetFromView(const ui::View& v, const ui::View* other);

template <class T> [[nodiscard]] std::shared_ptr<T> descendantOrSelfWithClass(ui::View& v)
{
    if (auto self = std::dynamic_pointer_cast<T>(v.shared_from_this()))
        return self;
    for (auto& s : v.subviews())
        if (auto found = descendantOrSelfWithClass<T>(*s))
            return found;
    return nullptr;
}
template <class T> [[nodiscard]] std::shared_ptr<T> ancestorOrSelfWithClass(ui::View& v)
{
    for (auto p = v.shared_from_this(); p; p = p->superview())
        if (auto t = std::dynamic_pointer_cast<T>(p))
            return t;
    return nullptr;
}
void removeAllSubviews(ui::View& v);
// First direct subview whose class (or a base, by className chain) is `className`; with
// `recursion`, else the first match found under each subview in order.
[[nodiscard]] std::shared_ptr<ui::View> findSubview(
    ui::View& v, const std::string& className, bool recursion = false);
[[nodiscard]] std::shared_ptr<ui::View> findSuperview(ui::View& v, const std::string& className);
[[nodiscard]] std::shared_ptr<ui::View> findTopSuperview(ui::View& v);
// The controller along the responder chain (the view's own, else its ancestors').
[[nodiscard]] std::shared_ptr<ui::ViewController> viewController(const ui::View& v);
[[nodiscard]] std::shared_ptr<ui::NavigationController> nearestNavController(const ui::View& v);
void resignAllFirstResponder(ui::View& v);

// Snapshots at screen scale; a part is cut out at rect × scale.
[[nodiscard]] std::shared_ptr<ui::Image> capture(ui::View& v);
[[nodiscard]] std::shared_ptr<ui::Image> captureImageInRect(
    ui::View& v, const ui::Rect& rect, bool opaque = false);

// Lines ----
[[nodiscard]] double getOnePixelLineHeight();
std::shared_ptr<ui::View> addOnePixelLine(ui::View& v, const ui::Rect& r, const ui::Color& c);
std::shared_ptr<ui::View> addYLine(ui::View& v, const ui::Rect& r, const ui::Color& c);
// position 0: top, 1: bottom; others add a line with an empty frame.
std::shared_ptr<ui::View> addLineToViewAtPosition(ui::View& v, int position, const ui::Color& c);

// Centring in the superview: horizontal when `x`, vertical otherwise.
void toCenter(ui::View& v, bool x);
void makeCenter(ui::View& v);

// The colour the view shows through its ancestors' backgrounds (white when none).
[[nodiscard]] ui::Color stackedBackgroundColor(const ui::View* v);

// A 0.3-second fade-in of the view's content.
void addFadeAnimation(ui::View& v);

// A tap (on end) or long press (on begin) runs `block`; a later call replaces the block.
void setTapActionWithBlock(ui::View& v, std::function<void()> block);
void setLongPressActionWithBlock(ui::View& v, std::function<void()> block);

}  // namespace viewex
