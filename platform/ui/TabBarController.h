// A tab bar controller: a 49-point bar of items (title, image, selected image, badge) at the
// bottom and the selected controller's view above it.
#pragma once

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <vector>

namespace ui {

class TabBar : public View {
public:
    static constexpr double kHeight = 49;
    explicit TabBar(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "TabBar"; }

    // Items are read when drawn; each is held weakly (it lives in its controller), and the
    // item of a controller that is gone is left blank.
    void setItems(std::vector<std::weak_ptr<const TabBarItem>> items);
    [[nodiscard]] std::size_t itemCount() const { return items_.size(); }
    [[nodiscard]] int selectedIndex() const { return selected_; }
    void setSelectedIndex(int i);
    Color barTintColor = Color::rgb(247, 247, 247);
    Color tintColor = Color::tint();
    Color unselectedTintColor = Color::gray();
    std::shared_ptr<Image> backgroundImage;
    // Called with the tapped index.
    std::function<void(int)> onSelect;
    // The frame of item `i` (tests tap it).
    [[nodiscard]] Rect itemFrame(int i) const;

    void touchesEnded(const Touches& t) override;
    void touchesBegan(const Touches& t) override { }
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    std::vector<std::weak_ptr<const TabBarItem>> items_;
    int selected_ = 0;
};

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    [[nodiscard]] virtual std::optional<bool> shouldSelectViewController(
        TabBarController&, ViewController&)
    {
        return std::nullopt;
    }
    virtual void didSelectViewController(TabBarController&, ViewController&) { }
};

class TabBarController : public ViewController {
public:
    TabBarController() = default;
    [[nodiscard]] std::string className() const override { return "TabBarController"; }

    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    [[nodiscard]] const std::vector<std::shared_ptr<ViewController>>& viewControllers() const
    {
        return controllers_;
    }
    [[nodiscard]] int selectedIndex() const { return selected_; }
    // Selects without asking the delegate (code, not a tap).
    void setSelectedIndex(int index);
    [[nodiscard]] std::shared_ptr<ViewController> selectedViewController() const;
    [[nodiscard]] std::shared_ptr<TabBar> tabBar();
    // A screen's own hiding of the bar (true) or showing it again (false). The hiding belongs
    // to the screen on top of the selected tab when it is asked: it holds while that screen is
    // on its tab's stack, over whatever is pushed above it, and ends when the screen is taken
    // off the stack or another screen shows the bar. Pushed screens that hide the bottom bar
    // hide it besides, while they are on the stack.
    void setTabBarHidden(bool hidden);
    // The screen whose own hiding holds; null when none does.
    [[nodiscard]] std::shared_ptr<ViewController> tabBarHiddenBy() const;
    // Whether the bar shows now.
    [[nodiscard]] bool isTabBarShown() const { return !barHidden_; }
    // Shows or hides the bar for what the selected tab shows now; its navigation controller
    // calls it after the stack changed.
    void updateTabBarVisibility();
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }
    // Others that hear of every selection by a tap, after the delegate, in the order added;
    // only their didSelectViewController is called, so the delegate alone may refuse a tab.
    // Held weakly: an observer that died is dropped.
    void addSelectionObserver(std::weak_ptr<TabBarControllerDelegate> observer);
    void removeSelectionObserver(const TabBarControllerDelegate* observer);
    // Redraws item titles, images and badges after a tabBarItem change.
    void tabBarItemsChanged();

    // A tap on item `index`: asks should-select, selects, tells did-select.
    void tapItem(int index);

    // Overrides of ViewController:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void show(int index);
    void layoutContent();
    std::vector<std::shared_ptr<ViewController>> controllers_;
    std::shared_ptr<TabBar> bar_;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
    std::vector<std::weak_ptr<TabBarControllerDelegate>> observers_;
    int selected_ = 0;
    bool barHidden_ = false;
    std::weak_ptr<ViewController> hiddenBy_;
};

}  // namespace ui
