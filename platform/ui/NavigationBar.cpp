/*
 * Turns a navigation item into subviews and places them by measurement. setItem drops the previous
 * item's views, builds new ones and asks for layout; layoutSubviews then sizes the sides first,
 * because the title gets what they leave. crossFade wraps a change of item and forces that layout
 * at once, so that only alpha is animated. The title label is one object reused for every item,
 * while bar buttons are rebuilt on each setItem.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace ui {

// An empty frame keeps its origin but becomes 375 by 64 (20 + 44).
NavigationBar::NavigationBar(const Rect& frame)
    : View(frame.isEmpty() ? Rect { frame.x(), frame.y(), 375, kStatusHeight + kBarHeight } : frame)
{
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(titleLabel_);
    setAutoresizingMask(Autoresizing::FlexibleWidth);
}

// A custom view is returned untouched: the item's title, colours, enabled state and action are not
// applied to it. Otherwise the values are copied into a new button, so later edits to the item
// show after the next setItem.
std::shared_ptr<View> NavigationBar::viewFor(const std::shared_ptr<BarButtonItem>& item)
{
    if (!item)
        return nullptr;
    if (item->customView)
        return item->customView;
    auto b = std::make_shared<Button>();
    b->setTitle(item->title);
    b->setTitleColor(item->titleColor.value_or(tintColor));
    b->setTitleColor(item->titleColor.value_or(tintColor).withAlpha(0.4), ControlState::Disabled);
    b->titleLabel().setFont(item->titleFont.value_or(Font::system(16)));
    if (item->image)
        b->setImage(item->image);
    b->setEnabled(item->enabled);
    b->sizeToFit();
    Rect f = b->frame();
    // Adds 16 points to the fitted width but keeps at least 44 to touch: 20 becomes 44, 50 becomes
    // 66.
    b->setFrame({ 0, 0, std::max(f.width() + 16, 44.0), kBarHeight });
    // The action is looked up at the tap, so one replaced on the item later still runs, and a tap
    // after the item is gone does nothing.
    std::weak_ptr<BarButtonItem> weak = item;
    b->addAction(
        [weak](Control&) {
            if (auto i = weak.lock(); i && i->action)
                i->action();
        },
        ControlEvent::TouchUpInside);
    return b;
}

void NavigationBar::setItem(NavigationItem* item, const std::string& backTitle, bool showsBack,
    std::function<void()> onBack)
{
    for (auto* v : { &left_, &right_, &titleView_ })
        if (*v) {
            (*v)->removeFromSuperview();
            v->reset();
        }
    // left_ and backButton_ may be the same button; both are cleared, as layoutSubviews compares
    // them.
    if (backButton_) {
        backButton_->removeFromSuperview();
        backButton_.reset();
    }
    titleLabel_->setText(item ? item->title : "");
    titleLabel_->setFont(titleFont);
    titleLabel_->setTextColor(titleColor);
    if (!item) {
        setNeedsLayout();
        return;
    }
    if (item->titleView) {
        titleView_ = item->titleView;
        addSubview(titleView_);
    }
    left_ = viewFor(item->leftBarButtonItem);
    // The item's own left item wins over the back button. showsBack decides, not the title: an
    // empty backTitle still gives "‹ ".
    if (!left_ && showsBack && !item->hidesBackButton) {
        backButton_ = std::make_shared<Button>();
        backButton_->setTitle("‹ " + backTitle);
        backButton_->setTitleColor(tintColor);
        backButton_->titleLabel().setFont(Font::system(16));
        backButton_->setFrame({ 0, 0, 90, kBarHeight });
        backButton_->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
        backButton_->addAction(
            [onBack](Control&) {
                if (onBack)
                    onBack();
            },
            ControlEvent::TouchUpInside);
        left_ = backButton_;
    }
    right_ = viewFor(item->rightBarButtonItem);
    if (left_)
        addSubview(left_);
    if (right_)
        addSubview(right_);
    setNeedsLayout();
}

void NavigationBar::crossFade(double seconds, const std::function<void()>& change)
{
    std::shared_ptr<Label> old;
    // setItem overwrites the title label, so the outgoing title needs a copy to fade. A hidden or
    // empty title needs none.
    if (!titleLabel_->isHidden() && !titleLabel_->text().empty()) {
        old = std::make_shared<Label>(titleLabel_->frame());
        old->setText(titleLabel_->text());
        old->setFont(titleLabel_->font());
        old->setTextColor(titleLabel_->textColor());
        old->setTextAlignment(titleLabel_->textAlignment());
        addSubview(old);
    }
    change();
    layoutIfNeeded();
    // Views shown at full alpha fade in; one an item dims itself is left as it is.
    std::vector<std::shared_ptr<View>> incoming;
    for (const auto& v : { titleView_ ? titleView_ : titleLabel_, left_, right_ })
        if (v && v->alpha() == 1)
            incoming.push_back(v);
    // Set outside the animation block, to give the fade its starting value.
    for (auto& v : incoming)
        v->setAlpha(0);
    View::animate(
        seconds,
        [incoming, old] {
            for (auto& v : incoming)
                v->setAlpha(1);
            if (old)
                old->setAlpha(0);
        },
        [old](bool) {
            if (old)
                old->removeFromSuperview();
        });
}

namespace {

// How far into the bar a side's view is seen: a button whose content keeps to the outer edge
// (a left button's to the left, a right one's to the right) shows only its content there; the
// rest of its frame is touch area the title may lie under.
double seenWidth(const View& view, ContentHorizontalAlignment outer)
{
    // A back button 90 wide whose left-aligned content needs 40 counts as 40.
    const double width = view.frame().width();
    const auto* button = dynamic_cast<const Button*>(&view);
    if (!button || button->contentHorizontalAlignment != outer)
        return width;
    return std::min(width, button->sizeThatFits({ width, view.frame().height() }).width);
}

}  // namespace

void NavigationBar::layoutSubviews()
{
    double top = kStatusHeight, w = bounds().width();
    const double title = titleView_ ? titleView_->frame().width()
                                    : titleLabel_->sizeThatFits({ w, kBarHeight }).width;
    // Placed before the left side, whose room depends on the right view's seen width.
    if (right_) {
        Rect f = right_->frame();
        right_->setFrame(
            { w - 8 - f.width(), top + (kBarHeight - f.height()) / 2, f.width(), f.height() });
    }
    const double rightSide
        = right_ ? 8 + seenWidth(*right_, ContentHorizontalAlignment::Right) : 0.0;
    if (backButton_ && left_ == backButton_) {
        // At least the 90 points it always had; wider, up to its whole title, as far as the
        // title and the right button leave room ("‹ alice@orbalt.test" beside "收件箱" on a
        // narrow screen).
        const double natural = backButton_->sizeThatFits({ w, kBarHeight }).width;
        // With w = 320, a title of 51 and no right view, room is 320 - 8 - 4 - 51 - 4 - 8 = 245: a
        // natural width of 180 is kept, 300 is cut to 245.
        const double room = w - 8 - 4 - title - 4 - std::max(rightSide, 8.0);
        backButton_->setFrame({ 0, 0, std::max(90.0, std::min(natural, room)), kBarHeight });
    }
    if (left_) {
        Rect f = left_->frame();
        left_->setFrame({ 8, top + (kBarHeight - f.height()) / 2, f.width(), f.height() });
    }
    const double leftSide = left_ ? 8 + seenWidth(*left_, ContentHorizontalAlignment::Left) : 0.0;
    // The same margin on both sides keeps the title centred. A left button seen 180 wide gives a
    // side of 192, which leaves no width on a 320 bar; the branch below then yields 320 - 60 - 192
    // = 68 points.
    double side = std::max(std::max(leftSide, rightSide) + 4, 60.0);
    Rect titleArea { side, top, std::max(0.0, w - 2 * side), kBarHeight };
    if (titleArea.width() < title && leftSide > rightSide) {
        // Centred on the bar it would be cut by a wide back button: between the two instead.
        const double from = std::max(leftSide + 4, 60.0);
        titleArea
            = { from, top, std::max(0.0, w - std::max(rightSide + 4, 60.0) - from), kBarHeight };
    }
    if (titleView_) {
        Rect f = titleView_->frame();
        titleView_->setFrame(
            { (w - f.width()) / 2, top + (kBarHeight - f.height()) / 2, f.width(), f.height() });
    }
    // crossFade reads this flag to tell whether there is a title text to fade out.
    titleLabel_->setHidden(static_cast<bool>(titleView_));
    titleLabel_->setFrame(titleArea);
}

void NavigationBar::drawRect(GraphicsContext& g, const Rect&)
{
    if (backgroundImage)
        g.drawImage(*backgroundImage, bounds());
    else
        g.fillRect(bounds(), translucent ? barTintColor.withAlpha(0.94) : barTintColor);
    if (showsShadow)
        g.fillRect({ 0, bounds().height() - 0.5, bounds().width(), 0.5 }, Color::white(0.7));
}

}  // namespace ui
