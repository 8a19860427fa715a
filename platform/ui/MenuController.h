// The shared edit menu: a row of commands ("复制", "删除") in a dark box pointed at a target
// rectangle, fading in and out on the clock over the key window. The commands go to the
// window's first responder, which must answer MenuActionTarget: it allows its own actions only,
// and the menu leaves out every item it does not allow. A touch beside the box hides the menu.
// Main thread only.
#pragma once

#include "platform/ui/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class View;
class Window;

// One command: its title and the action its responder knows it by.
struct MenuItem {
    std::string title;
    std::string action;

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// A responder that takes menu commands.
class MenuActionTarget {
public:
    virtual ~MenuActionTarget() = default;
    [[nodiscard]] virtual bool canPerformMenuAction(const std::string& action) const = 0;
    virtual void performMenuAction(const std::string& action) = 0;
};

class MenuController {
public:
    static constexpr double kFadeDuration = 0.2;
    static constexpr double kItemHeight = 36;
    static constexpr double kArrowGap = 8;

    [[nodiscard]] static MenuController& shared();
    MenuController(const MenuController&) = delete;
    MenuController& operator=(const MenuController&) = delete;

    // The commands of the next showing, in order.
    void setMenuItems(std::vector<MenuItem> items) { items_ = std::move(items); }
    [[nodiscard]] const std::vector<MenuItem>& menuItems() const { return items_; }
    // Where the menu points: `rect` in `view`'s coordinates (kept weakly).
    void setTargetRect(const Rect& rect, const std::shared_ptr<View>& view);

    // Shows the items the first responder allows (nothing when it allows none or there is no
    // key window), above the target, or below it when there is no room; hiding fades out and
    // then removes the box. `animated` fades over kFadeDuration on the clock.
    void setMenuVisible(bool visible, bool animated);
    [[nodiscard]] bool isMenuVisible() const { return visible_; }
    // The items shown now, in order; empty while hidden.
    [[nodiscard]] const std::vector<MenuItem>& visibleItems() const { return shown_; }
    // The box, in window coordinates, while shown.
    [[nodiscard]] Rect menuFrame() const;
    // The host view over the window while shown (null when hidden), for drive helpers.
    [[nodiscard]] std::shared_ptr<View> menuView() const { return host_; }

    // Runs `action` on the first responder as a tap on its item would, and hides the menu.
    // False when the item is not shown.
    bool performItem(const std::string& action);

private:
    MenuController() = default;
    void build(Window& window, const Rect& target);
    void removeHost();

    std::vector<MenuItem> items_;
    std::vector<MenuItem> shown_;
    Rect targetRect_;
    std::weak_ptr<View> targetView_;
    std::shared_ptr<View> host_;
    std::shared_ptr<View> box_;
    bool visible_ = false;
    unsigned generation_ = 0;
};

}  // namespace ui
