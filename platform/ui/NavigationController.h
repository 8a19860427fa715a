// A stack of controllers under a navigation bar. Push and pop change the stack at once (the
// end state); will-appear/will-disappear go out at once and did-* after the transition time on
// the clock when animated, while the screens slide. A pan from the left edge pops
// interactively; the stack changes only when that pop finishes.
#pragma once

#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace ui {

class GestureRecognizerDelegate;
class PanGestureRecognizer;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool animated) { }
    virtual void didShowViewController(NavigationController&, ViewController&, bool animated) { }
};

class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);
    // Use create(): the root controller's parent link needs a shared_ptr to this.
    [[nodiscard]] static std::shared_ptr<NavigationController> create(
        std::shared_ptr<ViewController> root = nullptr);
    [[nodiscard]] std::string className() const override { return "NavigationController"; }

    [[nodiscard]] const std::vector<std::shared_ptr<ViewController>>& viewControllers() const
    {
        return stack_;
    }
    void setViewControllers(
        std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    [[nodiscard]] std::shared_ptr<ViewController> topViewController() const;
    [[nodiscard]] std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // nullptr when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    // Empty when `controller` is not in the stack.
    std::vector<std::shared_ptr<ViewController>> popToViewController(
        const std::shared_ptr<ViewController>& controller, bool animated);

    [[nodiscard]] std::shared_ptr<NavigationBar> navigationBar();
    [[nodiscard]] bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }

    // Rebuilds the bar from the top controller's navigation item.
    void updateNavigationBar();
    // Whether the tab bar of the tab this stack is in stays hidden while `c` is on top: a
    // screen pushed above the root up to `c` hides the bottom bar, or one of them hid the tab
    // bar itself (TabBarController::setTabBarHidden). False outside a tab bar controller.
    [[nodiscard]] bool hidesTabBarBelow(const ViewController& c) const;
    // Lays the top screen out again after the tab bar was shown or hidden.
    void tabBarVisibilityChanged() { layoutContent(); }

    // Overrides of ViewController:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void transition(const std::shared_ptr<ViewController>& from,
        const std::shared_ptr<ViewController>& to, bool animated);
    void layoutContent();
    // Slides `to` in over `from` (or `from` off `to` when popping) with the transition time.
    void slide(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, bool popping);
    void installBackSwipe();
    [[nodiscard]] bool canSwipeBack(PanGestureRecognizer& g) const;
    void backSwipeChanged(PanGestureRecognizer& g);
    [[nodiscard]] Rect contentFrameFor(const ViewController& c) const;

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<ViewController> pendingRoot_;
    std::shared_ptr<NavigationBar> bar_;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    bool barHidden_ = false;
    std::shared_ptr<PanGestureRecognizer> backSwipe_;
    std::shared_ptr<GestureRecognizerDelegate> backSwipeDelegate_;
    // While a back swipe runs: the screen it takes off and the one under it, and their places.
    std::shared_ptr<ViewController> swipeFrom_;
    std::shared_ptr<ViewController> swipeTo_;
    Point swipeFromCenter_;
    Point swipeToCenter_;
};

}  // namespace ui
