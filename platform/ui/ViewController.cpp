// Controller life cycle, containment and modal presentation. Appearance calls are kept
// balanced: will-appear is followed by did-appear (after the animation on the clock), never
// twice in a row.
#include "platform/ui/ViewController.h"

#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

namespace ui {
namespace {
// Runs a screen from first load to dismissal. view() builds the view on demand, and each
// controller owns its children and the screen it presents, while the links back up are weak.
// Presenting and dismissing drive the same pair of calls on both controllers:
// beginAppearanceTransition before the views move, endAppearanceTransition once they have settled.
// The appearance state filters out repeated calls and passes the transition on to children.
// Controllers must be owned by a shared_ptr, since most steps here use shared_from_this.
constexpr double kTransitionDuration = 0.35;
}

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    // Members are still intact here, but derived parts are already gone and shared_from_this would
    // throw, so the handler must not rely on either.
    if (deallocHandler_)
        deallocHandler_();
}

std::shared_ptr<View> ViewController::view()
{
    if (!view_) {
        loadView();
        // Covers an override of loadView that leaves the view unset.
        if (!view_)
            view_ = std::make_shared<View>(Screen::bounds());
        // view_ is set before viewDidLoad runs, so a call to view() from inside that hook returns
        // this view instead of loading again. A loadView override must set the view before it
        // calls view().
        view_->setViewController(shared_from_this());
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    // Passing null puts the controller back to unloaded, and the next view() call loads afresh.
    view_ = std::move(view);
    if (view_)
        view_->setViewController(shared_from_this());
}

void ViewController::loadView()
{
    view_ = std::make_shared<View>(Screen::bounds());
    view_->setBackgroundColor(Color::clear());
}

void ViewController::setTitle(const std::string& title)
{
    navigationItem_.title = title;
    // The tab takes the first title and then keeps it: after "A" and then "B", the navigation item
    // reads "B" and the tab still "A".
    if (tabBarItem_.title.empty())
        tabBarItem_.title = title;
    navigationItemChanged();
}

void ViewController::navigationItemChanged()
{
    if (auto nav = navigationController())
        nav->updateNavigationBar();
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    if (!child || child.get() == this)
        return;
    if (child->parentViewController().get() == this)
        return;
    // A child has one parent at a time, so it leaves the old one first and hears
    // didMoveToParentViewController(nullptr) before the new parent is announced.
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->parent_ = weak_from_this();
    children_.push_back(child);
}

void ViewController::removeFromParentViewController()
{
    auto p = parent_.lock();
    if (!p)
        return;
    // The parent's list may hold the last owning reference; without this one the erase could
    // destroy the controller while it is still running.
    auto self = shared_from_this();
    std::erase(p->children_, self);
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const
{
    // The search starts at the parent, so a navigation controller does not find itself, and the
    // nearest one wins.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p))
            return nav;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const
{
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p))
            return tab;
    return nullptr;
}

Responder* ViewController::nextResponder() const
{
    // Reads view_ directly so that walking the responder chain never loads a view.
    if (view_)
        if (auto s = view_->superview())
            return s.get();
    return nullptr;
}

Window* ViewController::responderWindow() const
{
    return view_ ? view_->window() : nullptr;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    animatedTransition_ = animated;
    // Reversing midway is allowed: a controller that is Disappearing may start appearing again,
    // and its did-disappear is then skipped. The state changes before the hook runs, so a nested
    // call in the same direction does nothing.
    if (appearing && appearance_ != Appearance::Appeared && appearance_ != Appearance::Appearing) {
        appearance_ = Appearance::Appearing;
        (void)view();  // loads it
        viewWillAppear(animated);
        // Iterates over a copy because the hooks may add or remove children.
        for (auto& c : std::vector(children_))
            if (c->isViewLoaded() && c->view()->superview())
                c->beginAppearanceTransition(true, animated);
    } else if (!appearing
        && (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing)) {
        appearance_ = Appearance::Disappearing;
        viewWillDisappear(animated);
        for (auto& c : std::vector(children_))
            if (c->isViewLoaded() && c->appearance_ != Appearance::Disappeared)
                c->beginAppearanceTransition(false, animated);
    }
}

void ViewController::endAppearanceTransition()
{
    // Each will-call is closed once; in a settled state the call returns without reaching the
    // children.
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(animatedTransition_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(animatedTransition_);
    } else {
        return;
    }
    for (auto& c : std::vector(children_))
        c->endAppearanceTransition();
}

// Modal presentation ----

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller,
    bool animated, std::function<void()> completion)
{
    // One presented screen at a time. A refused presentation returns without running `completion`.
    if (!controller || presented_)
        return;
    Window* window = responderWindow();
    if (!window)
        return;
    // The new screen covers the window: editing under it ends, as a push ends it in the screen
    // it covers, so the keyboard does not stay over the new screen's own bars.
    coveredResponder_.reset();
    if (Responder* fr = window->firstResponder()) {
        View* frView = fr->responderView();
        // Taken before resigning and kept only if the responder agrees to resign. The isViewLoaded
        // check avoids loading the new view just to compare.
        std::weak_ptr<Responder> editing = fr->weakResponder();
        if ((!frView || !controller->isViewLoaded()
                || !frView->isDescendantOf(controller->view().get()))
            && fr->resignFirstResponder())
            coveredResponder_ = editing;
    }
    presented_ = controller;
    controller->presenting_ = weak_from_this();
    auto v = controller->view();
    Rect full = window->bounds();
    v->setFrame(full);
    controller->beginAppearanceTransition(true, animated);
    // The presenting screen stays in the tree underneath; only its appearance changes.
    beginAppearanceTransition(false, animated);
    window->addSubview(v);
    if (auto kb = window->keyboard(); kb && kb->superview())
        window->bringSubviewToFront(kb.get());
    auto self = shared_from_this();
    // Holds both controllers strongly so they survive until the slide ends.
    auto done = [self, controller, completion] {
        controller->endAppearanceTransition();
        self->endAppearanceTransition();
        if (completion)
            completion();
    };
    if (animated) {
        // Slides up from below the window.
        View::performWithoutAnimation([&] { v->setFrame(full.offsetBy(0, full.height())); });
        v->setRasterizes(true);
        View::animate(
            kTransitionDuration, [&] { v->setFrame(full); },
            [done, v](bool) {
                v->setRasterizes(false);
                done();
            });
    } else {
        done();
    }
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    // If A presents B and B presents C, dismissing on B or on C removes C; a further call on B
    // then removes B.
    std::shared_ptr<ViewController> presenting
        = presented_ ? shared_from_this() : presenting_.lock();
    if (!presenting || !presenting->presented_) {
        if (completion)
            completion();
        return;
    }
    auto presented = presenting->presented_;
    // Whatever the dismissed screen itself presents goes away with it.
    if (presented->presented_)
        presented->dismissViewController(false);
    // The nested dismissal was not animated, so it has finished and `presented` counts as appeared
    // again; otherwise this call could be ignored.
    presented->beginAppearanceTransition(false, animated);
    presenting->beginAppearanceTransition(true, animated);
    // Frees the focus held inside the leaving view; restoreCoveredResponder gives up if the window
    // still has a first responder.
    if (auto w = presented->view()->window())
        if (auto* fr = dynamic_cast<View*>(w->firstResponder());
            fr && fr->isDescendantOf(presented->view().get()))
            fr->resignFirstResponder();
    // The view goes and the links are cleared before the did-calls, and focus returns before
    // `completion` runs.
    auto done = [presenting, presented, completion] {
        presented->view()->removeFromSuperview();
        presented->presenting_.reset();
        if (presenting->presented_ == presented)
            presenting->presented_.reset();
        presented->endAppearanceTransition();
        presenting->endAppearanceTransition();
        presenting->restoreCoveredResponder();
        if (completion)
            completion();
    };
    if (animated) {
        // Slides down off the window.
        auto v = presented->view();
        v->setRasterizes(true);
        View::animate(
            kTransitionDuration,
            [&] {
                Rect f = v->frame();
                // In a window 800 high, a view at y 0 ends at y 800, just out of sight.
                double h = v->window() ? v->window()->bounds().height() : f.height();
                v->setFrame(f.offsetBy(0, h));
            },
            [done, v](bool) {
                v->setRasterizes(false);
                done();
            });
    } else {
        done();
    }
}

void ViewController::restoreCoveredResponder()
{
    // Emptied at once, so a presentation gets one attempt at restoring, even when a check below
    // fails.
    auto responder = std::exchange(coveredResponder_, {}).lock();
    Window* window = responderWindow();
    if (!responder || !window || window->firstResponder())
        return;
    View* view = responder->responderView();
    if (!view || view->window() != window)
        return;
    // A view under a hidden ancestor cannot be seen, so it does not get the keyboard back.
    for (View* v = view; v; v = v->superviewPtr()) {
        if (v->isHidden())
            return;
    }
    (void)responder->becomeFirstResponder();
}

}  // namespace ui
