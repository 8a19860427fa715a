// The menu lives in a transparent host over the whole key window, so a touch beside the box
// reaches the host and hides the menu instead of acting on the screen below. Each showing gets
// a generation number: a fade-out finishing after a new showing leaves the new box alone.
#include "platform/ui/MenuController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kItemPadding = 14;
constexpr double kFontSize = 14;

class MenuHost final : public View {
public:
    using View::View;
    [[nodiscard]] std::string className() const override { return "MenuHost"; }
    void touchesBegan(const Touches&) override
    {
        // Hiding clears visible_ at once, so further touches on the fading host change nothing.
        MenuController::shared().setMenuVisible(false, true);
    }
    void touchesEnded(const Touches&) override { }
};

MenuActionTarget* firstResponderTarget()
{
    auto window = Application::shared().keyWindow();
    if (!window)
        return nullptr;
    // The cast gives null both when nothing is first responder and when the responder does not
    // implement MenuActionTarget; callers treat the two alike.
    return dynamic_cast<MenuActionTarget*>(window->firstResponder());
}

}  // namespace

MenuController& MenuController::shared()
{
    static MenuController menu;
    return menu;
}

void MenuController::setTargetRect(const Rect& rect, const std::shared_ptr<View>& view)
{
    // The rectangle is in the view's own coordinates and is converted only when the menu is shown,
    // so a view that moves in between is still matched.
    targetRect_ = rect;
    targetView_ = view;
}

Rect MenuController::menuFrame() const
{
    // Empty as soon as hiding begins, even while the box is still fading out on the screen.
    return box_ && visible_ ? box_->frame() : Rect {};
}

void MenuController::setMenuVisible(bool visible, bool animated)
{
    if (!visible) {
        if (!visible_) {
            // A fade still running ends at once when hiding without one is asked.
            if (!animated && host_) {
                // Outdates the running fade's completion, since the host is removed right here.
                ++generation_;
                removeHost();
            }
            return;
        }
        visible_ = false;
        // With shown_ empty and visible_ false, a tap on a button of the fading box finds nothing
        // to perform.
        shown_.clear();
        const unsigned generation = ++generation_;
        if (!animated || !host_) {
            removeHost();
            return;
        }
        auto host = host_;
        View::animate(
            kFadeDuration, [host] { host->setAlpha(0); },
            [this, generation](bool) {
                if (generation == generation_)
                    removeHost();
            });
        return;
    }
    auto window = Application::shared().keyWindow();
    MenuActionTarget* target = firstResponderTarget();
    if (!window || !target)
        return;
    std::vector<MenuItem> allowed;
    for (const auto& item : items_) {
        if (target->canPerformMenuAction(item.action))
            allowed.push_back(item);
    }
    // Nothing has been changed up to here, so a showing that finds no permitted item leaves a menu
    // that is already up as it was.
    if (allowed.empty())
        return;
    auto view = targetView_.lock();
    // Without a live view the rectangle is taken to be in window coordinates already.
    Rect inWindow = view ? view->convertRectTo(targetRect_, nullptr) : targetRect_;
    // build() overwrites host_ and box_, so the previous host has to leave the window first or it
    // would stay there with no one to remove it.
    removeHost();
    ++generation_;
    shown_ = std::move(allowed);
    visible_ = true;
    build(*window, inWindow);
    if (animated) {
        host_->setAlpha(0);
        auto host = host_;
        View::animate(kFadeDuration, [host] { host->setAlpha(1); });
    }
}

void MenuController::build(Window& window, const Rect& target)
{
    host_ = std::make_shared<MenuHost>(window.bounds());
    box_ = std::make_shared<View>();
    box_->setBackgroundColor(Color { 0.1, 0.1, 0.1, 0.92 });
    box_->setCornerRadius(6);
    box_->setClipsToBounds(true);
    const Font font = Font::system(kFontSize);
    TextLayoutOptions one;
    one.numberOfLines = 1;
    double x = 0;
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        // A title measuring 28.3 is rounded up to 29 and gets 14 of padding on each side, 57 in
        // all. Two such items with the 0.5 rule between them make a box 114.5 wide.
        const double width
            = std::ceil(TextMeasurer::shared().measure(shown_[i].title, font, one).width)
            + 2 * kItemPadding;
        auto button = Button::create();
        button->setFrame({ x, 0, width, kItemHeight });
        button->setTitle(shown_[i].title);
        button->setTitleColor(Color::white());
        button->titleLabel().setFont(font);
        // Copied into the closure because shown_ is cleared by hiding, which happens while the tap
        // is being handled.
        const std::string action = shown_[i].action;
        button->addAction([action](Control&) { MenuController::shared().performItem(action); },
            ControlEvent::TouchUpInside);
        box_->addSubview(button);
        x += width;
        if (i + 1 < shown_.size()) {
            auto rule = std::make_shared<View>(Rect { x, 8, 0.5, kItemHeight - 16 });
            rule->setBackgroundColor(Color { 1, 1, 1, 0.4 });
            box_->addSubview(rule);
            x += 0.5;
        }
    }
    const Rect bounds = window.bounds();
    const double width = x;
    double left = target.origin.x + target.size.width / 2 - width / 2;
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires. A menu wider than the window therefore starts at 4 and runs past the right edge.
    left = std::clamp(left, 4.0, std::max(4.0, bounds.size.width - width - 4));
    // Above the target when it fits under the status bar, else below it.
    double top = target.origin.y - kArrowGap - kItemHeight;
    if (top < 20)
        top = target.origin.y + target.size.height + kArrowGap;
    // A target that fills the window leaves no room above or below, so the box is pulled back
    // inside and covers part of it.
    top = std::clamp(top, 0.0, std::max(0.0, bounds.size.height - kItemHeight));
    box_->setFrame({ left, top, width, kItemHeight });
    host_->addSubview(box_);
    window.addSubview(host_);
}

// Returns true only if the action was carried out; the menu hides even when the target then
// refuses it.
bool MenuController::performItem(const std::string& action)
{
    if (!visible_)
        return false;
    auto it = std::find_if(
        shown_.begin(), shown_.end(), [&](const MenuItem& item) { return item.action == action; });
    if (it == shown_.end())
        return false;
    MenuActionTarget* target = firstResponderTarget();
    // Must come after the search, since hiding empties shown_, and before the action, so that a
    // menu the action itself shows is not hidden again.
    setMenuVisible(false, true);
    // The first responder may have changed since the menu showed: ask again.
    if (!target || !target->canPerformMenuAction(action))
        return false;
    target->performMenuAction(action);
    return true;
}

// Leaves visible_ and generation_ alone; callers keep those in step. Harmless when there is no
// host.
void MenuController::removeHost()
{
    if (host_)
        host_->removeFromSuperview();
    host_.reset();
    box_.reset();
}

}  // namespace ui
