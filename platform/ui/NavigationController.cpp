// Navigation stack, its bar and the content frame below it. A controller that does not extend
// under the bars (edgesForExtendedLayout None) gets the space below the 64-point bar. An
// animated push slides the new screen in from the right over the old one, which moves a third
// of the way left; a pop is the reverse; the bar's title cross-fades. A pan from the left edge
// pops interactively: the screens follow the finger, and on release the pop finishes (past half
// the width or flung right) or slides back.
#include "platform/ui/NavigationController.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {
namespace {
constexpr double kTransitionDuration = 0.35;
// The covered screen moves by this share of the width while the other slides over it.
constexpr double kParallax = 0.3;
// How far from the left edge a back swipe has to start, in points.
constexpr double kEdgeWidth = 20;
}  // namespace

NavigationController::NavigationController() = default;

// The root waits in pendingRoot_ until loadView, because setViewControllers ends in transition,
// which calls shared_from_this, and that does not work inside a constructor.
NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : pendingRoot_(std::move(root))
{
}

// Here the shared pointer exists before the stack is set, so the root goes straight into the stack
// without passing through pendingRoot_.
std::shared_ptr<NavigationController> NavigationController::create(
    std::shared_ptr<ViewController> root)
{
    auto nav = std::make_shared<NavigationController>();
    if (root)
        nav->setViewControllers({ root });
    return nav;
}

// Made on first use, so the bar can be styled before the view loads; loadView later gives it the
// real width.
std::shared_ptr<NavigationBar> NavigationController::navigationBar()
{
    if (!bar_)
        bar_ = std::make_shared<NavigationBar>(Rect { 0, 0, Screen::bounds().width(),
            NavigationBar::kStatusHeight + NavigationBar::kBarHeight });
    return bar_;
}

void NavigationController::loadView()
{
    auto v = std::make_shared<View>(Screen::bounds());
    v->setBackgroundColor(Color::white());
    setView(v);
    auto bar = navigationBar();
    bar->setFrame({ 0, 0, v->bounds().width(), bar->frame().height() });
    v->addSubview(bar);
    // Moved out before use, so the pending root is installed once. This replaces the whole stack.
    if (pendingRoot_) {
        auto root = std::move(pendingRoot_);
        setViewControllers({ root });
    }
    // A stack set before the view existed got no view work from transition, so its top screen is
    // inserted here, at index 0 to lie under the bar.
    if (auto top = topViewController()) {
        v->insertSubview(top->view(), 0);
        layoutContent();
    }
    updateNavigationBar();
    installBackSwipe();
}

// Computes the area a screen gets from its edge flags: an edge whose bit is clear stops at the bar
// there, one whose bit is set runs beneath it. In a 375 by 667 view with the bar showing and no
// tab bar, a screen without the Top bit gets { 0, 64, 375, 603 }. The loaded check keeps a mere
// measurement from loading the view.
Rect NavigationController::contentFrameFor(const ViewController& c) const
{
    Rect b = isViewLoaded() ? const_cast<NavigationController*>(this)->view()->bounds()
                            : Screen::bounds();
    double top = 0;
    if (!barHidden_
        && (static_cast<unsigned>(c.edgesForExtendedLayout) & static_cast<unsigned>(RectEdge::Top))
            == 0)
        top = bar_ ? bar_->frame().height() : 64;
    // Above the tab bar only while it shows for this screen, as the bar itself does.
    double bottom = 0;
    if (auto tab = tabBarController(); tab && !hidesTabBarBelow(c)
        && (static_cast<unsigned>(c.edgesForExtendedLayout)
               & static_cast<unsigned>(RectEdge::Bottom))
            == 0)
        bottom = TabBar::kHeight;
    return { 0, top, b.width(), b.height() - top - bottom };
}

// Walks the stack from the root up to `c`. With A, B, C where B hides the bar when pushed, the
// answer is false for A and true for B and C. Index 0 is exempt from the flag, since a root was
// not pushed, but it still counts if it is the owner that hid the bar. If the tab controller
// itself hid the bar, that holds for every screen.
bool NavigationController::hidesTabBarBelow(const ViewController& c) const
{
    auto tab = tabBarController();
    if (!tab)
        return false;
    auto owner = tab->tabBarHiddenBy();
    if (owner.get() == tab.get())
        return true;
    // A pushed controller that hides the tab bar keeps it hidden for those above it too.
    for (std::size_t i = 0; i < stack_.size(); ++i) {
        const auto& screen = stack_[i];
        if ((i > 0 && screen->hidesBottomBarWhenPushed) || screen == owner)
            return true;
        // Comes after the test, so the flag of `c` itself counts while those of screens above it
        // do not.
        if (screen.get() == &c)
            break;
    }
    return false;
}

// Frames the top screen alone; covered ones are framed again when they return to the top or a back
// swipe uncovers them. Does nothing before the view loads, so callers need not check.
void NavigationController::layoutContent()
{
    auto top = topViewController();
    if (!top || !isViewLoaded())
        return;
    top->view()->setFrame(contentFrameFor(*top));
    if (bar_) {
        bar_->setHidden(barHidden_);
        view()->bringSubviewToFront(bar_.get());
    }
    // Only the selected tab's stack decides what the bar shows.
    if (auto tab = tabBarController(); tab && tab->selectedViewController().get() == this)
        tab->updateTabBarVisibility();
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    // A presented controller covers the whole stack, so it comes before the top screen.
    if (auto p = presentedViewController())
        return p;
    return topViewController();
}

void NavigationController::updateNavigationBar()
{
    if (!bar_)
        return;
    auto top = topViewController();
    std::string backTitle;
    // The title comes from the screen below: its back item's title if not empty, else its own
    // title, else the fixed word. A stack of one leaves it empty and shows no back button.
    if (stack_.size() > 1) {
        auto& prev = stack_[stack_.size() - 2];
        auto& back = prev->navigationItem().backBarButtonItem;
        backTitle = back && !back->title.empty() ? back->title
            : !prev->title().empty()             ? prev->title()
                                                 : "返回";
    }
    // The bar's button keeps the closure and this controller keeps the bar, so a strong reference
    // would form a cycle.
    std::weak_ptr<NavigationController> weak
        = std::static_pointer_cast<NavigationController>(shared_from_this());
    bar_->setItem(top ? &top->navigationItem() : nullptr, backTitle, stack_.size() > 1, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // The top screen is looked up at the tap and may refuse. popViewController itself does not
        // ask, so a pop from code goes through regardless.
        auto shown = self->topViewController();
        if (shown && !shown->navigationShouldPopOnBackButton())
            return;
        self->popViewController(true);
    });
}

// Shared end of every push, pop and stack change. Callers update stack_ first; this reads the new
// stack to choose the direction, the frame and which view to remove. The order is: begin
// appearance, tell the delegate, insert and frame the new view, animate, then run `done`. Before
// the view loads, only `done` runs.
void NavigationController::transition(const std::shared_ptr<ViewController>& from,
    const std::shared_ptr<ViewController>& to, bool animated)
{
    // Taken once and captured by `done`, so each begun appearance transition gets its matching end
    // even if visibility changes during the animation.
    bool onScreen = isViewLoaded() && isVisible();
    if (isViewLoaded()) {
        if (from && from != to) {
            if (onScreen)
                from->beginAppearanceTransition(false, animated);
        }
        if (to) {
            if (onScreen)
                to->beginAppearanceTransition(true, animated);
            if (auto d = delegate_.lock())
                d->willShowViewController(*this, *to, animated);
            auto bar = navigationBar();
            view()->insertSubviewBelow(to->view(), bar.get());
        }
        // Gives up input focus held inside the outgoing screen, before its view leaves the window.
        if (from && from != to)
            if (auto w = view()->window())
                if (auto* fr = dynamic_cast<View*>(w->firstResponder());
                    fr && fr->isDescendantOf(from->view().get()))
                    fr->resignFirstResponder();
        // Must precede slide, which takes the incoming view's centre as its destination.
        layoutContent();
        if (animated && onScreen && from && to && from != to && from->isViewLoaded()
            && from->view()->superviewPtr() == view().get()) {
            // The outgoing screen being gone from the stack is what marks a pop, so replacing the
            // top through setViewControllers also moves in the pop direction.
            bool popping = std::find(stack_.begin(), stack_.end(), from) == stack_.end();
            slide(from->view(), to->view(), popping);
            // A plain `this` is enough: crossFade runs the change before it returns.
            navigationBar()->crossFade(kTransitionDuration, [this] { updateNavigationBar(); });
        } else {
            updateNavigationBar();
        }
    }
    // A strong reference, so the controller lives until `done` has run.
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    // Looks at the stack as it is when the animation ends, not when it began. The outgoing view is
    // removed if its controller was popped or is covered; if it has become the top again
    // meanwhile, its view stays.
    auto done = [self, from, to, onScreen, animated] {
        if (from && from != to && from->isViewLoaded()
            && std::find(self->stack_.begin(), self->stack_.end(), from) != self->stack_.end()
            && from != self->topViewController())
            from->view()->removeFromSuperview();
        else if (from && from != to && from->isViewLoaded()
            && std::find(self->stack_.begin(), self->stack_.end(), from) == self->stack_.end())
            from->view()->removeFromSuperview();
        if (onScreen) {
            if (from && from != to)
                from->endAppearanceTransition();
            if (to)
                to->endAppearanceTransition();
        }
        if (to)
            if (auto d = self->delegate_.lock())
                d->didShowViewController(*self, *to, animated);
    };
    // Animates nothing itself; it is there for its completion, which delays the removal and the
    // "did" calls for the length of the slide.
    if (animated && onScreen)
        View::animate(kTransitionDuration, nullptr, [done](bool) { done(); });
    else
        done();
}

void NavigationController::slide(
    const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, bool popping)
{
    const double w = view()->bounds().width();
    const Point fromCenter = from->center(), toCenter = to->center();
    // The screen that moves over the other is on top of it.
    if (popping)
        view()->insertSubviewBelow(to, from.get());
    // The starting offset has to apply at once; only the way back to the resting centre is
    // animated.
    View::performWithoutAnimation([&] {
        to->setCenter({ toCenter.x + (popping ? -kParallax * w : w), toCenter.y });
    });
    // Each screen moves as a whole: drawn from one picture while nothing inside it changes.
    from->setRasterizes(true);
    to->setRasterizes(true);
    std::weak_ptr<View> weakFrom = from, weakTo = to;
    View::animate(
        kTransitionDuration,
        [&] {
            to->setCenter(toCenter);
            from->setCenter({ fromCenter.x + (popping ? w : -kParallax * w), fromCenter.y });
        },
        [weakFrom, weakTo](bool) {
            for (auto& weak : { weakFrom, weakTo })
                if (auto v = weak.lock())
                    v->setRasterizes(false);
        });
}

void NavigationController::installBackSwipe()
{
    // Keeps a second call from adding another recognizer to the view.
    if (backSwipe_ || !isViewLoaded())
        return;
    std::weak_ptr<NavigationController> weak
        = std::static_pointer_cast<NavigationController>(shared_from_this());
    backSwipe_ = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& g) {
        if (auto self = weak.lock())
            self->backSwipeChanged(static_cast<PanGestureRecognizer&>(g));
    });
    // Only a pan that starts at the left edge is a back swipe; others stay with the screen.
    class EdgeOnly : public GestureRecognizerDelegate {
    public:
        explicit EdgeOnly(std::weak_ptr<NavigationController> nav)
            : nav_(std::move(nav))
        {
        }
        // Gives a definite answer either way; once the controller is gone, the pan is refused.
        std::optional<bool> gestureRecognizerShouldBegin(GestureRecognizer& g) override
        {
            auto nav = nav_.lock();
            return nav && nav->canSwipeBack(static_cast<PanGestureRecognizer&>(g));
        }

    private:
        std::weak_ptr<NavigationController> nav_;
    };
    backSwipeDelegate_ = std::make_shared<EdgeOnly>(weak);
    backSwipe_->setDelegate(backSwipeDelegate_);
    view()->addGestureRecognizer(backSwipe_);
}

// Refuses with nothing below to return to, during a swipe already under way, under a presented
// controller, and where the top screen hides its back button.
bool NavigationController::canSwipeBack(PanGestureRecognizer& g) const
{
    if (stack_.size() < 2 || swipeFrom_ || presentedViewController())
        return false;
    auto& top = stack_.back();
    if (!top->isViewLoaded() || top->navigationItem().hidesBackButton)
        return false;
    // By the time a pan is recognised the finger has moved, so the touch-down point is worked
    // back: at x = 30 after moving 15 it began at 15 and passes, at 50 after moving 15 it began at
    // 35 and does not. The second test wants movement to the right greater than the vertical
    // movement.
    const Point at = g.locationInView(nullptr), moved = g.translationInView(nullptr);
    Point start = const_cast<NavigationController*>(this)->view()->convertPointFrom(
        { at.x - moved.x, at.y - moved.y }, nullptr);
    return start.x <= kEdgeWidth && moved.x > std::abs(moved.y);
}

// The stack stays as it is while the finger moves; a finished swipe pops in the closing
// animation's completion. Until then both screens are only views with shifted centres.
void NavigationController::backSwipeChanged(PanGestureRecognizer& g)
{
    const double w = view()->bounds().width();
    // Clamped, so dragging left of the start holds the top screen at its resting place.
    const double dx = std::clamp(g.translationInView(nullptr).x, 0.0, w);
    switch (g.state()) {
    // Relies on canSwipeBack having checked for two screens, since it indexes the one below the
    // top.
    case GestureState::Began: {
        auto top = stack_.back();
        auto below = stack_[stack_.size() - 2];
        swipeFrom_ = top;
        swipeTo_ = below;
        // The lower view was taken out when it was covered, so it goes back in beneath the top
        // one. Its frame is set afresh before the centres are stored, as those are the resting
        // positions all later offsets count from.
        view()->insertSubviewBelow(below->view(), top->view().get());
        below->view()->setFrame(contentFrameFor(*below));
        swipeFromCenter_ = top->view()->center();
        swipeToCenter_ = below->view()->center();
        top->view()->setRasterizes(true);
        below->view()->setRasterizes(true);
        [[fallthrough]];
    }
    case GestureState::Changed:
        if (!swipeFrom_)
            return;
        View::performWithoutAnimation([&] {
            swipeFrom_->view()->setCenter({ swipeFromCenter_.x + dx, swipeFromCenter_.y });
            // The lower screen closes its offset as the finger moves: for w = 375 it is -112.5 at
            // dx = 0, -67.5 at 150 and 0 at 375.
            swipeTo_->view()->setCenter(
                { swipeToCenter_.x - kParallax * w * (1 - dx / w), swipeToCenter_.y });
        });
        return;
    case GestureState::Ended:
    case GestureState::Cancelled: {
        if (!swipeFrom_)
            return;
        // On a 375 wide view a release at 188 finishes and one at 187 goes back; a cancelled pan
        // goes back from anywhere.
        bool finish = g.state() == GestureState::Ended && dx > w / 2;
        // Clears the members before animating, so further events of this pan find nothing to move;
        // the closures hold both screens from here.
        auto from = std::exchange(swipeFrom_, nullptr);
        auto to = std::exchange(swipeTo_, nullptr);
        const Point fromCenter = swipeFromCenter_, toCenter = swipeToCenter_;
        std::weak_ptr<NavigationController> weak
            = std::static_pointer_cast<NavigationController>(shared_from_this());
        // The time shrinks with the distance left: finishing from 300 of 375 takes 0.35 * 0.2 =
        // 0.07 s, going back from 150 takes 0.35 * 0.4 = 0.14 s.
        View::animate(
            kTransitionDuration * (finish ? 1 - dx / w : dx / w), 0,
            { AnimationCurve::EaseOut, true },
            [&] {
                from->view()->setCenter({ fromCenter.x + (finish ? w : 0), fromCenter.y });
                to->view()->setCenter({ toCenter.x - (finish ? 0 : kParallax * w), toCenter.y });
            },
            [weak, from, to, finish, fromCenter](bool) {
                from->view()->setRasterizes(false);
                to->view()->setRasterizes(false);
                auto self = weak.lock();
                if (!self)
                    return;
                // The stack may have changed during the animation, so both outcomes apply only
                // while the swiped screen is still on top. The pop is not animated because the
                // views are already in place; it does the stack, appearance and bar work.
                if (finish && self->topViewController() == from) {
                    self->popViewController(false);
                } else if (self->topViewController() == from) {
                    // Covered again, so the lower view leaves the hierarchy as after a push.
                    if (to->isViewLoaded())
                        to->view()->removeFromSuperview();
                    View::performWithoutAnimation([&] { from->view()->setCenter(fromCenter); });
                }
            });
        return;
    }
    default:
        return;
    }
}

// Dropped controllers lose their parent and, except for the old top, their view at once; the old
// top's view is left to transition, which may still slide it out. Controllers that are already
// children are not added again.
void NavigationController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> list, bool animated)
{
    auto from = topViewController();
    for (auto& c : stack_)
        if (std::find(list.begin(), list.end(), c) == list.end()) {
            c->removeFromParentViewController();
            if (c != from && c->isViewLoaded())
                c->view()->removeFromSuperview();
        }
    for (auto& c : list)
        if (c->parentViewController().get() != this)
            addChildViewController(c);
    stack_ = std::move(list);
    transition(from, topViewController(), animated);
}

// A null controller, or one already in the stack, is ignored, so a screen cannot be in it twice by
// pushing.
void NavigationController::pushViewController(
    const std::shared_ptr<ViewController>& controller, bool animated)
{
    if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end())
        return;
    auto from = topViewController();
    addChildViewController(controller);
    stack_.push_back(controller);
    transition(from, controller, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated)
{
    // The root stays: with one screen or none, nothing is popped and null is returned.
    if (stack_.size() <= 1)
        return nullptr;
    auto from = stack_.back();
    stack_.pop_back();
    from->removeFromParentViewController();
    transition(from, topViewController(), animated);
    return from;
}

// With A, B, C, D and a target of B, this returns C and D; D slides away while the view of C is
// removed at once, so it does not show in between. A target that is already on top or not in the
// stack gives an empty list.
std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated)
{
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    if (it == stack_.end() || it + 1 == stack_.end())
        return {};
    // Copied before the erase, so the controllers stay alive for the clean-up and the caller.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    auto from = stack_.back();
    stack_.erase(it + 1, stack_.end());
    for (auto& c : popped) {
        c->removeFromParentViewController();
        if (c != from && c->isViewLoaded())
            c->view()->removeFromSuperview();
    }
    transition(from, topViewController(), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(
    bool animated)
{
    if (stack_.empty())
        return {};
    return popToViewController(stack_.front(), animated);
}

// The change takes effect at once, whatever the second argument. Laying out again also moves a
// screen that stops at the bar to the top edge or back below it.
void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    barHidden_ = hidden;
    layoutContent();
}

// Passes the appearance on to the top screen, whose begin here is ended in viewDidAppear. A screen
// pushed while this controller was off screen got no appearance calls from transition, so this is
// where it gets them.
void NavigationController::viewWillAppear(bool animated)
{
    layoutContent();
    updateNavigationBar();
    if (auto top = topViewController())
        top->beginAppearanceTransition(true, animated);
}

void NavigationController::viewDidAppear(bool animated)
{
    if (auto top = topViewController())
        top->endAppearanceTransition();
}

// The matching end is in viewDidDisappear, which asks for the top screen anew.
void NavigationController::viewWillDisappear(bool animated)
{
    if (auto top = topViewController())
        top->beginAppearanceTransition(false, animated);
}

void NavigationController::viewDidDisappear(bool animated)
{
    if (auto top = topViewController())
        top->endAppearanceTransition();
}

}  // namespace ui
