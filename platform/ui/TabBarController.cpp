// Tab switching, the bar's drawing and its badges.
#include "platform/ui/TabBarController.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace ui {

// Runs the tab bar and the controllers behind it, with bar items and controllers matched by index.
// A touch that ends on the bar becomes an index, onSelect hands it to tapItem, and once the
// delegate has not refused, setSelectedIndex and show swap the child views and move the highlight.
// Whether the bar is hidden is worked out afresh in updateTabBarVisibility from the weakly held
// hiddenBy_ and the selected tab, so a change to either must be followed by that call.
// layoutContent uses bar_ unchecked and relies on loadView having made it.
TabBar::TabBar(const Rect& frame)
    : View(frame.isEmpty() ? Rect { 0, 0, Screen::bounds().width(), kHeight } : frame)
{
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
}

void TabBar::setItems(std::vector<std::weak_ptr<const TabBarItem>> items)
{
    items_ = std::move(items);
    // Keeps the selection on an item that exists: with item 4 selected and the list cut to three,
    // it becomes 2. The inner max keeps the upper bound at 0 for an empty list, because std::clamp
    // needs its bounds in order.
    selected_ = std::clamp(selected_, 0, std::max(0, static_cast<int>(items_.size()) - 1));
    setNeedsDisplay();
}

void TabBar::setSelectedIndex(int i)
{
    selected_ = i;
    setNeedsDisplay();
}

Rect TabBar::itemFrame(int i) const
{
    // Items share the width equally: four items on a 320-point bar are 80 wide each, so item 2
    // starts at 160. An empty bar takes the full width, which avoids dividing by zero.
    double w = items_.empty() ? bounds().width() : bounds().width() / items_.size();
    return { i * w, 0, w, bounds().height() };
}

void TabBar::touchesEnded(const Touches& t)
{
    if (t.empty() || items_.empty())
        return;
    Point p = t.front()->locationIn(this);
    // A finger that slid off the bar before lifting selects nothing.
    if (!bounds().contains(p))
        return;
    // With 80-point items a touch at x 170 gives 2.125, cut to index 2. The clamp keeps a rounding
    // error at the right edge from giving an index past the end.
    int i = std::clamp(
        static_cast<int>(p.x / itemFrame(0).width()), 0, static_cast<int>(items_.size()) - 1);
    if (onSelect)
        onSelect(i);
}

void TabBar::drawRect(GraphicsContext& g, const Rect&)
{
    if (backgroundImage)
        g.drawImage(*backgroundImage, bounds());
    else
        g.fillRect(bounds(), barTintColor);
    g.fillRect({ 0, 0, bounds().width(), 0.5 }, Color::white(0.7));
    Font font = Font::named("SourceHanSansCN-Normal", 10);
    double lh = font.lineHeight();
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        // The lock keeps the item's controller alive while its item is drawn. A dead one is
        // skipped but its slot stays, so the other items do not move.
        auto held = items_[i].lock();
        if (!held)
            continue;
        const TabBarItem& item = *held;
        Rect f = itemFrame(i);
        bool sel = i == selected_;
        auto img = sel && item.selectedImage ? item.selectedImage : item.image;
        if (img) {
            Size s = img->size();
            // Centres the image in a 28-point band that starts 4 points down: an image 24 points
            // high is drawn at y 6.
            g.drawImage(
                *img, { f.midX() - s.width / 2, 4 + (28 - s.height) / 2, s.width, s.height });
        }
        g.drawText(item.title, { f.x(), 46 - lh, f.width(), lh }, font,
            sel ? tintColor : unselectedTintColor, TextAlignment::Center,
            { { kUnlimited, kUnlimited }, 1, LineBreakMode::Clip });
        if (!item.badgeValue.empty()) {
            Font bf = Font::system(13);
            double bh = 18;
            double tw = TextMeasurer::shared().measure(item.badgeValue, bf).width;
            // Never narrower than it is high, so a short value gives a circle: text 7 wide needs
            // 17 and gets 18, while text 20 wide gets 30.
            double bw = std::max(bh, tw + 10);
            Rect badge { f.midX() + 6, 2, bw, bh };
            g.fillRoundedRect(badge, bh / 2, Color::rgb(255, 59, 48));
            double blh = bf.lineHeight();
            g.drawText(item.badgeValue, { badge.x(), badge.midY() - blh / 2, bw, blh }, bf,
                Color::white(), TextAlignment::Center,
                { { kUnlimited, kUnlimited }, 1, LineBreakMode::Clip });
        }
    }
}

std::shared_ptr<TabBar> TabBarController::tabBar()
{
    // Made on first use, so the bar can be styled before the view loads; loadView then adds this
    // same bar.
    if (!bar_) {
        bar_ = std::make_shared<TabBar>();
        std::weak_ptr<ViewController> weak = weak_from_this();
        // The controller owns the bar and the bar owns this closure, so a strong pointer here
        // would form a cycle and neither would be freed.
        bar_->onSelect = [weak](int i) {
            if (auto self = std::static_pointer_cast<TabBarController>(weak.lock()))
                self->tapItem(i);
        };
    }
    return bar_;
}

void TabBarController::loadView()
{
    auto v = std::make_shared<View>(Screen::bounds());
    v->setBackgroundColor(Color::white());
    setView(v);
    auto bar = tabBar();
    v->addSubview(bar);
    tabBarItemsChanged();
    if (!controllers_.empty())
        show(selected_);
}

void TabBarController::tabBarItemsChanged()
{
    std::vector<std::weak_ptr<const TabBarItem>> items;
    // The pointer refers to the item but shares ownership with its controller, so the bar's weak
    // pointer expires together with that controller.
    for (auto& c : controllers_)
        items.push_back(std::shared_ptr<const TabBarItem>(c, &c->tabBarItem()));
    tabBar()->setItems(items);
    tabBar()->setSelectedIndex(selected_);
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> list)
{
    auto old = selectedViewController();
    for (auto& c : controllers_) {
        c->removeFromParentViewController();
        if (c->isViewLoaded())
            c->view()->removeFromSuperview();
    }
    controllers_ = std::move(list);
    for (auto& c : controllers_)
        addChildViewController(c);
    // The selection is kept by position, not by controller: with tab 1 selected, whichever
    // controller is now second gets shown.
    selected_ = std::clamp(selected_, 0, std::max(0, static_cast<int>(controllers_.size()) - 1));
    tabBarItemsChanged();
    if (isViewLoaded() && !controllers_.empty())
        show(selected_);
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const
{
    if (selected_ < 0 || selected_ >= static_cast<int>(controllers_.size()))
        return nullptr;
    return controllers_[selected_];
}

void TabBarController::layoutContent()
{
    if (!isViewLoaded())
        return;
    Rect b = view()->bounds();
    // The selected view fills the full height and the bar lies over its lowest 49 points: in a
    // view 568 high the bar starts at 519.
    bar_->setFrame({ 0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight });
    updateTabBarVisibility();
    if (auto c = selectedViewController())
        c->view()->setFrame({ 0, 0, b.width(), b.height() });
    view()->bringSubviewToFront(bar_.get());
}

void TabBarController::setTabBarHidden(bool hidden)
{
    auto selected = selectedViewController();
    auto nav = std::dynamic_pointer_cast<NavigationController>(selected);
    // The hiding is tied to the most specific screen there is: the top of the selected navigation
    // stack, else the selected controller, else this controller when there are no tabs.
    if (!hidden)
        hiddenBy_.reset();
    else if (auto top = nav ? nav->topViewController() : nullptr)
        hiddenBy_ = top;
    else if (selected)
        hiddenBy_ = selected;
    else
        hiddenBy_ = weak_from_this();
    updateTabBarVisibility();
    // The screen on top gains or loses the bar's room.
    if (nav && nav->isViewLoaded())
        nav->tabBarVisibilityChanged();
}

std::shared_ptr<ViewController> TabBarController::tabBarHiddenBy() const
{
    return hiddenBy_.lock();
}

void TabBarController::updateTabBarVisibility()
{
    auto owner = hiddenBy_.lock();
    // A screen taken off its stack no longer hides the bar, even when something still holds it.
    if (owner && owner.get() != this && !owner->parentViewController()) {
        hiddenBy_.reset();
        owner = nullptr;
    }
    auto selected = selectedViewController();
    // An owner that is this controller hides the bar for whichever tab is selected; another owner
    // does so while it is itself the selected controller. A navigation controller with a screen on
    // its stack replaces this result with its own answer below.
    bool hidden = owner && (owner.get() == this || owner == selected);
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(selected))
        if (auto top = nav->topViewController())
            hidden = nav->hidesTabBarBelow(*top);
    barHidden_ = hidden;
    if (bar_)
        bar_->setHidden(hidden);
}

void TabBarController::show(int index)
{
    // Must be read before selected_ changes, since selectedViewController looks the controller up
    // by that index.
    auto old = isViewLoaded() ? selectedViewController() : nullptr;
    bool onScreen = isVisible();
    bool wasShown = old && old->isViewLoaded() && old->view()->superviewPtr() == view().get();
    selected_ = index;
    auto next = selectedViewController();
    // Selecting the tab that is already showing skips both blocks, so its view stays in place and
    // gets no appearance calls.
    if (wasShown && old != next) {
        if (onScreen)
            old->beginAppearanceTransition(false, false);
        old->view()->removeFromSuperview();
        if (onScreen)
            old->endAppearanceTransition();
    }
    if (next && next->view()->superviewPtr() != view().get()) {
        if (onScreen)
            next->beginAppearanceTransition(true, false);
        // Index 0 puts the view beneath the bar.
        view()->insertSubview(next->view(), 0);
        layoutContent();
        if (onScreen)
            next->endAppearanceTransition();
    }
    layoutContent();
    tabBar()->setSelectedIndex(selected_);
}

void TabBarController::setSelectedIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(controllers_.size()))
        return;
    // Before the view loads the index is just recorded; loadView shows that tab later.
    if (isViewLoaded())
        show(index);
    else
        selected_ = index;
}

void TabBarController::tapItem(int index)
{
    if (index < 0 || index >= static_cast<int>(controllers_.size()))
        return;
    // A strong copy, so the controller outlives the calls below even if the delegate replaces the
    // tabs.
    auto target = controllers_[index];
    if (auto d = delegate_.lock())
        if (auto ok = d->shouldSelectViewController(*this, *target); ok && !*ok)
            return;
    setSelectedIndex(index);
    if (auto d = delegate_.lock())
        d->didSelectViewController(*this, *target);
    // A copy: an observer may add or remove observers while it hears.
    auto observers = observers_;
    // Because the loop runs over the copy, an observer removed during it is still told this time
    // if it is alive.
    for (const auto& weak : observers)
        if (auto o = weak.lock())
            o->didSelectViewController(*this, *target);
}

void TabBarController::addSelectionObserver(std::weak_ptr<TabBarControllerDelegate> observer)
{
    std::erase_if(observers_, [](const auto& w) { return w.expired(); });
    observers_.push_back(std::move(observer));
}

void TabBarController::removeSelectionObserver(const TabBarControllerDelegate* observer)
{
    std::erase_if(observers_, [&](const auto& w) {
        auto o = w.lock();
        return !o || o.get() == observer;
    });
}

// The appearance calls are passed on to the selected child, begun here and ended in viewDidAppear.
// Layout comes first, so the child has its frame when it is told.
void TabBarController::viewWillAppear(bool animated)
{
    layoutContent();
    if (auto c = selectedViewController())
        c->beginAppearanceTransition(true, animated);
}

void TabBarController::viewDidAppear(bool)
{
    if (auto c = selectedViewController())
        c->endAppearanceTransition();
}

void TabBarController::viewWillDisappear(bool animated)
{
    if (auto c = selectedViewController())
        c->beginAppearanceTransition(false, animated);
}

void TabBarController::viewDidDisappear(bool)
{
    if (auto c = selectedViewController())
        c->endAppearanceTransition();
}

}  // namespace ui
