// View controllers: a lazily loaded view, the appearance life cycle, the navigation item,
// child controllers and modal presentation. Main thread only.
#pragma once

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class NavigationController;
class TabBarController;

enum class RectEdge : unsigned { None = 0, Top = 1, Left = 2, Bottom = 4, Right = 8, All = 15 };

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    [[nodiscard]] virtual std::string className() const { return "ViewController"; }

    // View ----
    // Loads the view on first use (loadView, then viewDidLoad).
    [[nodiscard]] std::shared_ptr<View> view();
    [[nodiscard]] bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);
    // Default: a plain view the size of the screen.
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool animated) { }
    virtual void viewDidAppear(bool animated) { }
    virtual void viewWillDisappear(bool animated) { }
    virtual void viewDidDisappear(bool animated) { }
    virtual void viewWillLayoutSubviews() { }
    virtual void viewDidLayoutSubviews() { }
    virtual void didReceiveMemoryWarning() { }
    // Runs from the destructor (observers of a screen go away with it).
    void setDeallocHandler(std::function<void()> handler) { deallocHandler_ = std::move(handler); }
    [[nodiscard]] bool isVisible() const { return appearance_ == Appearance::Appeared; }

    // Title and bars ----
    [[nodiscard]] const std::string& title() const { return navigationItem_.title; }
    void setTitle(const std::string& title);
    [[nodiscard]] NavigationItem& navigationItem() { return navigationItem_; }
    [[nodiscard]] TabBarItem& tabBarItem() { return tabBarItem_; }
    bool hidesBottomBarWhenPushed = false;
    RectEdge edgesForExtendedLayout = RectEdge::All;
    bool extendedLayoutIncludesOpaqueBars = false;
    // Tells the navigation bar that the item changed.
    void navigationItemChanged();
    // Asked when the user presses the navigation bar's back button while this screen is on
    // top: false keeps it (the screen then leaves on its own terms, e.g. after a question).
    [[nodiscard]] virtual bool navigationShouldPopOnBackButton() { return true; }

    // Containment ----
    [[nodiscard]] std::shared_ptr<ViewController> parentViewController() const
    {
        return parent_.lock();
    }
    [[nodiscard]] const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const
    {
        return children_;
    }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) { }
    virtual void didMoveToParentViewController(ViewController* parent) { }
    [[nodiscard]] std::shared_ptr<NavigationController> navigationController() const;
    [[nodiscard]] std::shared_ptr<TabBarController> tabBarController() const;

    // Modal presentation ----
    // Covers the window with `controller`'s view; `completion` runs when it is in place. A
    // first responder outside that view is asked to resign first (the keyboard goes down);
    // once the screen is dismissed it edits again, unless something else has taken over.
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
        std::function<void()> completion = nullptr);
    // Dismisses what this controller presents (or this controller when it is presented).
    void dismissViewController(bool animated, std::function<void()> completion = nullptr);
    [[nodiscard]] std::shared_ptr<ViewController> presentedViewController() const
    {
        return presented_;
    }
    [[nodiscard]] std::shared_ptr<ViewController> presentingViewController() const
    {
        return presenting_.lock();
    }

    // Responder ----
    [[nodiscard]] Responder* nextResponder() const override;
    [[nodiscard]] Window* responderWindow() const override;
    [[nodiscard]] View* responderView() const override { return view_.get(); }
    [[nodiscard]] std::weak_ptr<Responder> weakResponder() override { return weak_from_this(); }

    // Appearance transitions used by containers; they keep calls balanced.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

protected:
    friend class NavigationController;
    friend class TabBarController;
    std::weak_ptr<ViewController> parent_;

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    void restoreCoveredResponder();

    std::shared_ptr<View> view_;
    NavigationItem navigationItem_;
    TabBarItem tabBarItem_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    // What was editing when this controller presented a screen over it.
    std::weak_ptr<Responder> coveredResponder_;
    std::function<void()> deallocHandler_;
    Appearance appearance_ = Appearance::Disappeared;
    bool animatedTransition_ = false;
};

}  // namespace ui
