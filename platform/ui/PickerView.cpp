// Picker wheels. Each wheel is a vertical scroll view whose content holds one row per row
// height, inset by half a band above and below so the first and last rows can reach the
// centre band. A release with no speed snaps at once; a flick or a spring back from an edge
// decelerates first and snaps when it ends; a mouse wheel's scroll snaps when it comes to
// rest. The delegate hears of a settle only when the snap animation has ended, so a drag is
// reported once, with the row it came to rest on.
#include "platform/ui/PickerView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace ui {

namespace {

// The centre band: a faint fill between two hairlines; touches pass through to the wheels.
class SelectionBand : public View {
public:
    SelectionBand() { setUserInteractionEnabled(false); }
    [[nodiscard]] std::string className() const override { return "PickerSelectionBand"; }
    void drawRect(GraphicsContext& g, const Rect&) override
    {
        double w = bounds().width(), h = bounds().height();
        g.fillRect({ 0, 0, w, h }, Color::rgb(0, 0, 0, 0.04));
        Color line = Color::rgb(200, 199, 204);
        // A 0.5 point stroke centred 0.25 in from the edge covers 0 to 0.5, so the whole hairline
        // falls inside the band's bounds.
        g.strokeLine({ 0, 0.25 }, { w, 0.25 }, 0.5, line);
        g.strokeLine({ 0, h - 0.25 }, { w, h - 0.25 }, 0.5, line);
    }
};

}  // namespace

// A wheel lays out the row views inside its bounds and keeps the others for reuse.
class PickerView::Wheel : public ScrollView {
public:
    Wheel(PickerView* picker, long component)
        : picker_(picker)
        , component_(component)
    {
        showsVerticalScrollIndicator = false;
        showsHorizontalScrollIndicator = false;
    }
    [[nodiscard]] std::string className() const override { return "PickerWheel"; }

    // Callers of PickerView::wheel may hold a wheel longer than the picker lives, so the back
    // pointer is cleared here and layoutSubviews then leaves the rows alone.
    void detach() { picker_ = nullptr; }
    // Pools every row view so that the next layout asks makeRowView again, even for row numbers
    // that were already showing.
    void dropRows()
    {
        for (auto& [row, v] : rows_) {
            v->removeFromSuperview();
            pool_.push_back(v);
        }
        rows_.clear();
        setNeedsLayout();
    }
    [[nodiscard]] std::shared_ptr<View> rowView(long row) const
    {
        // Looked up with find, because operator[] would leave a null view in the map and the
        // recycling loop in layoutSubviews calls each entry without a check.
        auto it = rows_.find(row);
        return it == rows_.end() ? nullptr : it->second;
    }

    void layoutSubviews() override
    {
        ScrollView::layoutSubviews();
        if (!picker_)
            return;
        double rh = picker_->rowHeight_;
        long count = picker_->counts_[component_];
        // Rows that overlap the bounds. With 32-point rows and bounds from 10 to 226, first is
        // floor(0.31) = 0 and last is ceil(7.06) - 1 = 7. A bottom edge at exactly 224 gives 6,
        // since row 7 would only touch it. With no rows last is below first, so everything is
        // recycled and nothing is built.
        long first = std::max(0L, static_cast<long>(std::floor(bounds().minY() / rh)));
        long last = std::min(count - 1, static_cast<long>(std::ceil(bounds().maxY() / rh)) - 1);
        // Recycling comes before building, so a view that scrolled out at one end can be reused at
        // the other in the same pass.
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (it->first >= first && it->first <= last) {
                ++it;
                continue;
            }
            it->second->removeFromSuperview();
            pool_.push_back(it->second);
            it = rows_.erase(it);
        }
        for (long r = first; r <= last; ++r) {
            // Inserts a null entry for a row not shown yet, which the block below fills.
            auto& v = rows_[r];
            if (!v) {
                std::shared_ptr<View> reusing;
                if (!pool_.empty()) {
                    reusing = pool_.back();
                    pool_.pop_back();
                }
                v = picker_->makeRowView(r, component_, reusing);
                insertSubview(v, 0);
            }
            // Set for kept rows too, so they follow a change of the wheel's width.
            v->setFrame({ 0, r * rh, bounds().width(), rh });
        }
    }

private:
    PickerView* picker_;
    long component_;
    std::map<long, std::shared_ptr<View>> rows_;
    std::vector<std::shared_ptr<View>> pool_;
};

// Turns a wheel's scroll events into snaps and settles.
class PickerView::WheelListener : public ScrollViewDelegate {
public:
    WheelListener(PickerView* picker, long component)
        : picker(picker)
        , component(component)
    {
    }
    // A finger that catches a wheel in mid-snap cancels the snap; the end of that animation must
    // not count as a settle.
    void scrollViewWillBeginDragging(ScrollView&) override { snapping = false; }
    // With speed left, the snap waits for scrollViewDidEndDecelerating.
    void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) override
    {
        if (picker && !willDecelerate)
            picker->snap(component);
    }
    void scrollViewDidEndDecelerating(ScrollView&) override
    {
        if (picker)
            picker->snap(component);
    }
    // The mouse wheel left the wheel where its last notch put it, between rows or on one.
    void scrollViewDidEndWheelScrolling(ScrollView&) override
    {
        if (picker)
            picker->snap(component);
    }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override
    {
        if (!snapping)
            return;  // code moved the wheel with selectRow
        snapping = false;
        if (picker)
            picker->settled(component);
    }

    PickerView* picker;
    long component;
    // True from the start of a snap's animation to its end. It tells a user's snap, which is
    // reported, from a selectRow animation, which is not.
    bool snapping = false;
};

PickerView::PickerView(const Rect& frame)
    : View(frame.isEmpty() ? Rect { frame.x(), frame.y(), frame.width(), kDefaultHeight } : frame)
{
    setClipsToBounds(true);
    band_ = std::make_shared<SelectionBand>();
    addSubview(band_);
}

PickerView::~PickerView()
{
    // The listeners and wheels may be held elsewhere, so their plain pointers to this picker are
    // cleared before it goes.
    for (auto& l : listeners_)
        l->picker = nullptr;
    for (auto& w : wheels_)
        w->detach();
}

void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> d)
{
    // Nothing is read here: the next layout or query loads through ensureLoaded, so several
    // setters in a row cost one load.
    dataSource_ = std::move(d);
    loaded_ = false;
    setNeedsLayout();
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> d)
{
    delegate_ = std::move(d);
    loaded_ = false;
    setNeedsLayout();
}

void PickerView::setRowHeight(double h)
{
    assert(h > 0 && "a picker row needs a height");
    // The height divides offsets in nearestRow and in the wheel's layout, so zero or less is
    // refused even where asserts are compiled out.
    if (h == rowHeight_ || h <= 0)
        return;
    rowHeight_ = h;
    loaded_ = false;
    setNeedsLayout();
}

long PickerView::numberOfComponents()
{
    ensureLoaded();
    return static_cast<long>(counts_.size());
}

long PickerView::numberOfRowsInComponent(long component)
{
    ensureLoaded();
    return component >= 0 && component < static_cast<long>(counts_.size()) ? counts_[component] : 0;
}

long PickerView::selectedRowInComponent(long component)
{
    ensureLoaded();
    return component >= 0 && component < static_cast<long>(selected_.size()) ? selected_[component]
                                                                             : -1;
}

double PickerView::offsetForRow(long row) const
{
    // The offset that centres a row in the view. At height 216 with 32-point rows, row 0 sits at
    // -92 and row 3 at 96 - 92 = 4.
    return static_cast<double>(row) * rowHeight_ - (bounds().height() - rowHeight_) / 2;
}

long PickerView::nearestRow(long component) const
{
    long count = counts_[component];
    if (count <= 0)
        return -1;
    double y = wheels_[component]->contentOffset().y;
    // Inverts offsetForRow: at offset 20, (20 + 92) / 32 = 3.5 rounds to row 4. The clamp covers a
    // wheel pulled past either end.
    long row = std::lround((y - offsetForRow(0)) / rowHeight_);
    return std::clamp(row, 0L, count - 1);
}

void PickerView::ensureLoaded()
{
    if (loaded_)
        return;
    // Set before the data source and delegate are called: they receive this picker, and a query
    // from them would otherwise start the load again.
    loaded_ = true;
    auto ds = dataSource_.lock();
    long components = ds ? std::max(0L, ds->numberOfComponents(*this)) : 0;
    // Wheels leave and join at the end, so a wheel's index stays equal to its component number.
    while (static_cast<long>(wheels_.size()) > components) {
        wheels_.back()->detach();
        wheels_.back()->removeFromSuperview();
        wheels_.pop_back();
        listeners_.back()->picker = nullptr;
        listeners_.pop_back();
    }
    while (static_cast<long>(wheels_.size()) < components) {
        long c = static_cast<long>(wheels_.size());
        auto wheel = std::make_shared<Wheel>(this, c);
        auto listener = std::make_shared<WheelListener>(this, c);
        wheel->setDelegate(listener);
        insertSubviewBelow(wheel, band_.get());
        wheels_.push_back(wheel);
        listeners_.push_back(listener);
    }
    // Recorded so that layoutSubviews configures the wheels again only for a different size.
    laidOutSize_ = bounds().size;
    counts_.assign(components, 0);
    // Resizing keeps the rows already selected; new wheels start at row 0, and configureWheel
    // clamps them all.
    selected_.resize(components, 0);
    for (long c = 0; c < components; ++c)
        configureWheel(c);
}

void PickerView::configureWheel(long component)
{
    auto ds = dataSource_.lock();
    long count = ds ? std::max(0L, ds->numberOfRowsInComponent(*this, component)) : 0;
    counts_[component] = count;
    long& sel = selected_[component];
    // An emptied wheel holds -1; when rows come back, the clamp turns that into row 0.
    sel = count == 0 ? -1 : std::clamp(sel, 0L, count - 1);

    // Wheels side by side: answered widths first, the rest shared by the others.
    auto dg = delegate_.lock();
    // Every wheel's frame is set, not just this one's, since one width moves all wheels to its
    // right. In a 320-point picker with one answered width of 100 and two unanswered, those two
    // get 110 each.
    long components = static_cast<long>(wheels_.size());
    std::vector<std::optional<double>> widths(components);
    double fixed = 0;
    long flexible = 0;
    for (long c = 0; c < components; ++c) {
        if (dg)
            widths[c] = dg->widthForComponent(*this, c);
        if (widths[c])
            fixed += *widths[c];
        else
            ++flexible;
    }
    // Answered widths wider than the picker leave a share of 0, not a negative one.
    double share = flexible ? std::max(0.0, bounds().width() - fixed) / flexible : 0;
    double x = 0;
    for (long c = 0; c < components; ++c) {
        double w = widths[c].value_or(share);
        wheels_[c]->setFrame({ x, 0, w, bounds().height() });
        x += w;
    }

    Wheel& wheel = *wheels_[component];
    // The insets make the end rows reachable: with height 216 and ten 32-point rows the inset is
    // 92, so offsets run from -92 (row 0) to 320 + 92 - 216 = 196 (row 9).
    double inset = (bounds().height() - rowHeight_) / 2;
    wheel.contentInset = { inset, 0, inset, 0 };
    wheel.setContentSize({ wheel.bounds().width(), static_cast<double>(count) * rowHeight_ });
    wheel.dropRows();
    // A reload drops a snap under way, so its end is not reported for the new rows.
    listeners_[component]->snapping = false;
    wheel.setContentOffset({ 0, offsetForRow(std::max(0L, sel)) });
    wheel.layoutIfNeeded();
}

void PickerView::reloadComponent(long component)
{
    if (!loaded_) {
        // A first load configures all wheels, this one included.
        ensureLoaded();
        return;
    }
    if (component < 0 || component >= static_cast<long>(wheels_.size()))
        return;
    configureWheel(component);
}

void PickerView::reloadAllComponents()
{
    loaded_ = false;
    ensureLoaded();
}

void PickerView::selectRow(long row, long component, bool animated)
{
    ensureLoaded();
    if (component < 0 || component >= static_cast<long>(wheels_.size()) || counts_[component] == 0)
        return;
    row = std::clamp(row, 0L, counts_[component] - 1);
    // Changed at once even when animated, so selectedRowInComponent answers the new row while the
    // wheel still turns.
    selected_[component] = row;
    listeners_[component]->snapping = false;
    wheels_[component]->setContentOffset({ 0, offsetForRow(row) }, animated);
}

void PickerView::settleMovingWheels()
{
    ensureLoaded();
    // The delegate may let go of this picker while it hears of a row.
    auto keep = shared_from_this();
    // The size is read each round because the delegate, told in settled, may reload with fewer
    // wheels.
    for (long c = 0; c < static_cast<long>(wheels_.size()); ++c) {
        if (counts_[c] == 0 || wheels_[c]->isDragging())
            continue;
        Wheel& wheel = *wheels_[c];
        // The offset test also catches a wheel that rests off its selected row with no flag set;
        // the tolerance absorbs rounding.
        const bool moving = listeners_[c]->snapping || wheel.isDecelerating()
            || wheel.isWheelScrolling()
            || std::abs(wheel.contentOffset().y - offsetForRow(selected_[c])) >= 1e-9;
        if (!moving)
            continue;
        long row = nearestRow(c);
        // Cleared first, so the end of a snap cut short here cannot report the row a second time.
        listeners_[c]->snapping = false;
        wheel.setContentOffset({ 0, offsetForRow(row) });
        settled(c);
    }
}

void PickerView::snap(long component)
{
    long row = nearestRow(component);
    if (row < 0)
        return;
    double target = offsetForRow(row);
    Wheel& wheel = *wheels_[component];
    // Already on the row: settle now, without an animation whose end would have to be awaited.
    if (std::abs(wheel.contentOffset().y - target) < 1e-9) {
        settled(component);
        return;
    }
    listeners_[component]->snapping = true;
    wheel.setContentOffset({ 0, target }, true);
}

void PickerView::settled(long component)
{
    // The delegate may let go of this picker while it hears of the row.
    auto keep = shared_from_this();
    long row = nearestRow(component);
    if (row < 0)
        return;
    // Stored before the delegate is told, so a query from didSelectRow sees the new row. The call
    // goes out even when the row equals the one selected before.
    selected_[component] = row;
    if (auto d = delegate_.lock())
        d->didSelectRow(*this, row, component);
}

std::shared_ptr<View> PickerView::makeRowView(
    long row, long component, std::shared_ptr<View> reusing)
{
    auto dg = delegate_.lock();
    if (dg)
        if (auto v = dg->viewForRow(*this, row, component, reusing))
            return v;
    // Null when there is nothing to reuse or when the pooled view is the delegate's own kind; a
    // new label is made then.
    auto label = std::dynamic_pointer_cast<Label>(reusing);
    if (!label)
        label = std::make_shared<Label>();
    // Styled each time, as a reused label still has its former row's text, and the font or colour
    // may have changed since.
    label->setFont(font);
    label->setTextColor(textColor);
    label->setTextAlignment(TextAlignment::Center);
    label->setText(dg ? dg->titleForRow(*this, row, component).value_or("") : "");
    return label;
}

Rect PickerView::selectionBandRect() const
{
    return { 0, (bounds().height() - rowHeight_) / 2, bounds().width(), rowHeight_ };
}

std::shared_ptr<ScrollView> PickerView::wheel(long component)
{
    ensureLoaded();
    if (component < 0 || component >= static_cast<long>(wheels_.size()))
        return nullptr;
    return wheels_[component];
}

std::shared_ptr<View> PickerView::viewForRow(long row, long component)
{
    ensureLoaded();
    if (component < 0 || component >= static_cast<long>(wheels_.size()))
        return nullptr;
    // Rows pooled by a reload get their views back only in a layout, so a pending one runs before
    // the lookup.
    wheels_[component]->layoutIfNeeded();
    return wheels_[component]->rowView(row);
}

void PickerView::layoutSubviews()
{
    if (!loaded_) {
        ensureLoaded();
    } else if (laidOutSize_ != bounds().size) {
        // Widths depend on the picker's width, insets and offsets on its height, so a new size
        // configures every wheel again and puts it on its selected row.
        laidOutSize_ = bounds().size;
        for (long c = 0; c < static_cast<long>(wheels_.size()); ++c)
            configureWheel(c);
    }
    band_->setFrame(selectionBandRect());
    band_->setHidden(!showsSelectionIndicator);
    bringSubviewToFront(band_.get());
}

}  // namespace ui
