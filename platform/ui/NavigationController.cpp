// Navigation stack, its bar and the content frame below it. A controller that does not extend
// under the bars (edgesForExtendedLayout None) gets the space below the 64-point bar.
#include "platform/ui/NavigationController.h"

#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {
namespace {
constexpr double kTransitionDuration = 0.35;
}

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : pendingRoot_(std::move(root))
{
}

std::shared_ptr<NavigationController> NavigationController::create(
    std::shared_ptr<ViewController> root)
{
    auto nav = std::make_shared<NavigationController>();
    if (root)
        nav->setViewControllers({ root });
    return nav;
}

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
    if (pendingRoot_) {
        auto root = std::move(pendingRoot_);
        setViewControllers({ root });
    }
    if (auto top = topViewController()) {
        v->insertSubview(top->view(), 0);
        layoutContent();
    }
    updateNavigationBar();
}

Rect NavigationController::contentFrameFor(const ViewController& c) const
{
    Rect b = isViewLoaded() ? const_cast<NavigationController*>(this)->view()->bounds()
                            : Screen::bounds();
    double top = 0;
    if (!barHidden_
        && (static_cast<unsigned>(c.edgesForExtendedLayout) & static_cast<unsigned>(RectEdge::Top))
            == 0)
        top = bar_ ? bar_->frame().height() : 64;
    double bottom = 0;
    if (auto tab = tabBarController(); tab && !c.hidesBottomBarWhenPushed
        && (static_cast<unsigned>(c.edgesForExtendedLayout)
               & static_cast<unsigned>(RectEdge::Bottom))
            == 0)
        bottom = TabBar::kHeight;
    // A pushed controller that hides the tab bar keeps it hidden for those above it too.
    return { 0, top, b.width(), b.height() - top - bottom };
}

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
    if (auto tab = tabBarController()) {
        bool hide = std::any_of(stack_.begin() + (stack_.empty() ? 0 : 1), stack_.end(),
            [](auto& c) { return c->hidesBottomBarWhenPushed; });
        tab->setTabBarHidden(hide);
    }
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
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
    if (stack_.size() > 1) {
        auto& prev = stack_[stack_.size() - 2];
        auto& back = prev->navigationItem().backBarButtonItem;
        backTitle = back && !back->title.empty() ? back->title
            : !prev->title().empty()             ? prev->title()
                                                 : "返回";
    }
    std::weak_ptr<NavigationController> weak
        = std::static_pointer_cast<NavigationController>(shared_from_this());
    bar_->setItem(top ? &top->navigationItem() : nullptr, backTitle, stack_.size() > 1, [weak] {
        if (auto self = weak.lock())
            self->popViewController(true);
    });
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
    const std::shared_ptr<ViewController>& to, bool animated)
{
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
        if (from && from != to)
            if (auto w = view()->window())
                if (auto* fr = dynamic_cast<View*>(w->firstResponder());
                    fr && fr->isDescendantOf(from->view().get()))
                    fr->resignFirstResponder();
        layoutContent();
        updateNavigationBar();
    }
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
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
    if (animated && onScreen)
        View::animate(kTransitionDuration, nullptr, [done](bool) { done(); });
    else
        done();
}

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
    if (stack_.size() <= 1)
        return nullptr;
    auto from = stack_.back();
    stack_.pop_back();
    from->removeFromParentViewController();
    transition(from, topViewController(), animated);
    return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated)
{
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    if (it == stack_.end() || it + 1 == stack_.end())
        return {};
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

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    barHidden_ = hidden;
    layoutContent();
}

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
