// Collection view: counts and frames are read once per reload (or layout invalidation); each
// layout pass hands cells and headers that left the visible area back to the reuse pools
// before asking the data source for those that entered it, so scrolling asks only for what
// comes into view. Selection is kept as index paths and follows inserts and deletes.
#include "platform/ui/CollectionView.h"

#include <algorithm>
#include <cassert>
#include <set>

namespace ui {
namespace {
// Both the length of the insert and delete animation and the delay before a faded cell is removed;
// if the two differed, the cell would vanish early or linger unseen.
constexpr double kUpdateSeconds = 0.3;
// The collection view whose item update is being laid out inside its animation.
const View* animatingUpdate = nullptr;
}  // namespace

// A null layout is replaced by a default flow layout, so the methods below use layout_ without
// checking it.
CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame)
    , layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>())
{
    setBackgroundColor(Color::black());
}

// Only marks counts and frames as stale; the new source is first asked at the next ensureLoaded().
// Cells whose paths stay in view are not fetched again by this, which takes reloadData() or
// reloadItems().
void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> d)
{
    dataSource_ = std::move(d);
    loaded_ = false;
    setNeedsLayout();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> d)
{
    ScrollView::setDelegate(d);
    delegate_ = std::move(d);
    loaded_ = false;
    setNeedsLayout();
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout)
{
    assert(layout && "a collection view needs a layout");
    layout_ = std::move(layout);
    invalidateLayout();
}

// Moves nothing by itself. The next ensureLoaded() reads the counts and prepares the layout again,
// and cells that stay in view get new frames instead of being fetched anew.
void CollectionView::invalidateLayout()
{
    loaded_ = false;
    setNeedsLayout();
}

void CollectionView::boundsSizeChanged(Size oldSize)
{
    ScrollView::boundsSizeChanged(oldSize);
    loaded_ = false;  // line breaks depend on the width (height when horizontal)
}

// Reuse ----

void CollectionView::registerClass(CellFactory factory, const std::string& identifier)
{
    assert(factory && "registering a cell class needs a factory");
    cellFactories_[identifier] = std::move(factory);
}

void CollectionView::registerSupplementaryClass(
    SupplementaryFactory factory, const std::string& kind, const std::string& identifier)
{
    assert(factory && "registering a supplementary class needs a factory");
    supplementaryFactories_[{ kind, identifier }] = std::move(factory);
}

// Takes the cell returned to the pool last, or makes one with the registered factory.
// prepareForReuse() runs only on pooled cells. The identifier stamped on a new cell is what
// recycle() later uses to find its pool.
std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(
    const std::string& identifier, IndexPath)
{
    auto& pool = reusableCells_[identifier];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto it = cellFactories_.find(identifier);
    assert(it != cellFactories_.end() && "dequeue of a cell identifier that was never registered");
    // With asserts compiled out, an unregistered identifier yields a plain cell instead of a call
    // through the end iterator.
    auto cell = it != cellFactories_.end() ? it->second() : std::make_shared<CollectionViewCell>();
    cell->reuseIdentifier_ = identifier;
    return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(
    const std::string& kind, const std::string& identifier, IndexPath)
{
    // The pool key joins kind and identifier, so two kinds registered under one identifier never
    // swap views.
    auto& pool = reusableSupplementary_[{ kind, identifier }];
    if (!pool.empty()) {
        auto v = pool.back();
        pool.pop_back();
        v->prepareForReuse();
        return v;
    }
    auto it = supplementaryFactories_.find({ kind, identifier });
    assert(it != supplementaryFactories_.end()
        && "dequeue of a supplementary identifier that was never registered");
    auto v = it != supplementaryFactories_.end() ? it->second()
                                                 : std::make_shared<CollectionReusableView>();
    v->reuseIdentifier_ = identifier;
    return v;
}

void CollectionView::recycle(const std::shared_ptr<CollectionViewCell>& cell)
{
    cell->removeFromSuperview();
    // A cell can leave the screen while it is pressed, and would otherwise come back from the pool
    // highlighted. Selection needs no reset here, because layoutSubviews() sets it on every cell
    // it takes in.
    cell->setHighlighted(false);
    // Cells made by hand (no identifier) are not kept: nobody could dequeue them.
    if (!cell->reuseIdentifier().empty())
        reusableCells_[cell->reuseIdentifier()].push_back(cell);
}

void CollectionView::recycle(
    const std::shared_ptr<CollectionReusableView>& view, const std::string& kind)
{
    view->removeFromSuperview();
    if (!view->reuseIdentifier().empty())
        reusableSupplementary_[{ kind, view->reuseIdentifier() }].push_back(view);
}

// Empties both maps of views on screen, so the next layout pass finds no entry for any path and
// fetches everything again.
void CollectionView::recycleAll()
{
    for (auto& [p, cell] : visible_)
        recycle(cell);
    visible_.clear();
    for (auto& [key, v] : visibleSupplementary_)
        recycle(v, key.first);
    visibleSupplementary_.clear();
}

// Data ----

void CollectionView::readCounts()
{
    counts_.clear();
    auto ds = dataSource_.lock();
    // No data source means no sections, and negative answers become 0, so counts_ never holds a
    // negative number.
    long sections = ds ? std::max(0L, ds->numberOfSections(*this)) : 0;
    for (long s = 0; s < sections; ++s)
        counts_.push_back(std::max(0L, ds->numberOfItemsInSection(*this, s)));
}

// Whatever needs geometry calls this first. Invalidating only clears loaded_, so several
// invalidations in a row cost a single reload.
void CollectionView::ensureLoaded()
{
    if (loaded_)
        return;
    // Marked first: the layout reads counts back through this view.
    loaded_ = true;
    readCounts();
    layout_->prepare(*this);
    setContentSize(layout_->contentSize());
}

// An unknown section counts as empty, which lets isValidItem() reject a bad section with its row
// test alone.
long CollectionView::numberOfItemsInSection(long section) const
{
    return section >= 0 && section < numberOfSections() ? counts_[section] : 0;
}

bool CollectionView::isValidItem(IndexPath p) const
{
    return p.row >= 0 && p.row < numberOfItemsInSection(p.section);
}

// Lays out before returning, so the new cells can be reached right after the call. The selection
// is dropped without a didDeselectItem() call.
void CollectionView::reloadData()
{
    recycleAll();
    selected_.clear();
    touched_.reset();
    loaded_ = false;
    setNeedsLayout();
    layoutIfNeeded();
}

// Removing the entries from visible_ makes the layout pass at the end fetch those items anew.
// Items off screen and repeated paths are skipped, as they have no entry. The selection stays and
// is applied to the new cells.
void CollectionView::reloadItems(const std::vector<IndexPath>& paths)
{
    for (const IndexPath& p : paths) {
        auto it = visible_.find(p);
        if (it == visible_.end())
            continue;
        recycle(it->second);
        visible_.erase(it);
    }
    loaded_ = false;  // sizes may have changed with the items
    setNeedsLayout();
    layoutIfNeeded();
}

// Carries cells and selection over to the new numbering; remap gives the new path of an old item,
// or nothing for a deleted one. The caller must have read the new counts already, since prepare()
// runs here directly and loaded_ stays true. Two old paths must not map to the same new one, or a
// cell would lose its entry in visible_.
void CollectionView::remapItems(const std::function<std::optional<IndexPath>(IndexPath)>& remap)
{
    // On screen, the items that stay slide to their new places, new ones fade in and the cells
    // of deleted ones fade out and are dropped rather than reused.
    const bool animated = window() != nullptr;
    std::vector<std::shared_ptr<CollectionViewCell>> leaving;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> moved;
    for (auto& [p, cell] : visible_) {
        if (auto np = remap(p)) {
            moved[*np] = cell;
        } else if (animated) {
            // The cell stays in the view tree while it fades, so it must stop taking touches for
            // an item that is gone.
            cell->setUserInteractionEnabled(false);
            leaving.push_back(cell);
        } else {
            recycle(cell);
        }
    }
    // With the entries under their new paths, layoutSubviews() finds the surviving cells and only
    // sets their frames; it fetches just the items that have no cell yet.
    visible_ = std::move(moved);
    std::vector<IndexPath> selected;
    for (const IndexPath& p : selected_)
        if (auto np = remap(p))
            selected.push_back(*np);
    selected_ = std::move(selected);
    touched_.reset();
    layout_->prepare(*this);
    setContentSize(layout_->contentSize());
    setNeedsLayout();
    if (!animated) {
        layoutIfNeeded();
        return;
    }
    // The block refers to locals of this function, so it has to run before animate() returns. The
    // marker tells layoutSubviews() to fade new cells in; it is compared with the view itself, so
    // another collection view laid out in the same pass is not taken for this one.
    View::animate(kUpdateSeconds, [&] {
        animatingUpdate = this;
        layoutIfNeeded();
        animatingUpdate = nullptr;
        for (auto& cell : leaving)
            cell->setAlpha(0);
    });
    for (auto& cell : leaving) {
        // Held weakly, so the timer does not keep the cell alive if this view goes away before the
        // fade ends.
        std::weak_ptr<View> weak = cell;
        foundation::Clock::shared()->after(kUpdateSeconds, [weak] {
            if (auto c = weak.lock())
                c->removeFromSuperview();
        });
    }
}

// The data source must already hold the new items, and the paths are positions after the
// insertion. The number of sections must not change, and each section must grow by its distinct
// new rows: 3 items with rows 1 and 2 inserted need a count of 5. With asserts compiled out, a
// mismatch falls back to a full reload, which also clears the selection.
void CollectionView::insertItems(const std::vector<IndexPath>& paths)
{
    ensureLoaded();
    // Copied first, because readCounts() overwrites counts_.
    std::vector<long> before = counts_;
    readCounts();
    std::map<long, std::set<long>> added;  // section -> new indexes
    for (const IndexPath& p : paths)
        added[p.section].insert(p.row);
    bool consistent = counts_.size() == before.size();
    for (std::size_t s = 0; consistent && s < counts_.size(); ++s)
        consistent
            = counts_[s] == before[s] + static_cast<long>(added[static_cast<long>(s)].size());
    assert(consistent && "insertItems: the data source's counts do not match the insertion");
    if (!consistent) {
        reloadData();
        return;
    }
    remapItems([&](IndexPath p) -> std::optional<IndexPath> {
        // The old item i becomes the i-th new index that is not an inserted one.
        long next = p.row;
        // The set must be walked in ascending order, as each inserted row at or before the current
        // position pushes the item on by one. With rows 1 and 2 inserted, old row 1 moves to 2 and
        // then to 3, while row 0 stays. Testing 2 before 1 would stop at 2, an inserted row.
        for (long r : added[p.section])
            if (r <= next)
                ++next;
        return IndexPath { p.section, next };
    });
}

// The paths are positions before the deletion, although the data source must already have dropped
// the items. A path given twice counts once, because the rows go into a set.
void CollectionView::deleteItems(const std::vector<IndexPath>& paths)
{
    ensureLoaded();
    std::vector<long> before = counts_;
    readCounts();
    std::map<long, std::set<long>> gone;
    for (const IndexPath& p : paths)
        gone[p.section].insert(p.row);
    bool consistent = counts_.size() == before.size();
    for (std::size_t s = 0; consistent && s < counts_.size(); ++s)
        consistent = counts_[s] == before[s] - static_cast<long>(gone[static_cast<long>(s)].size());
    assert(consistent && "deleteItems: the data source's counts do not match the deletion");
    if (!consistent) {
        reloadData();
        return;
    }
    remapItems([&](IndexPath p) -> std::optional<IndexPath> {
        const std::set<long>& g = gone[p.section];
        if (g.count(p.row))
            return std::nullopt;
        // An item moves up by the number of deleted rows before it: with rows 1 and 3 deleted, old
        // row 4 has two below it and becomes row 2, and row 2 becomes row 1.
        long below = static_cast<long>(std::distance(g.begin(), g.lower_bound(p.row)));
        return IndexPath { p.section, p.row - below };
    });
}

// Geometry and visible items ----

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItem(IndexPath p)
{
    ensureLoaded();
    return layout_->layoutAttributesForItem(p);
}

std::optional<CollectionViewLayoutAttributes>
CollectionView::layoutAttributesForSupplementaryElement(const std::string& kind, IndexPath p)
{
    ensureLoaded();
    return layout_->layoutAttributesForSupplementaryView(kind, p);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p)
{
    ensureLoaded();
    // The layout is asked for a rectangle one unit wide and high, which can also touch a
    // neighbouring cell, so the frame test picks the one that holds the point. A gap or a header
    // gives no path.
    for (auto& a : layout_->layoutAttributesForElementsInRect({ p.x, p.y, 1, 1 }))
        if (a.category == CollectionViewLayoutAttributes::Category::Cell && a.frame.contains(p))
            return a.indexPath;
    return std::nullopt;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    std::vector<IndexPath> out;
    for (auto& [p, cell] : visible_)
        out.push_back(p);
    return out;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const
{
    std::vector<std::shared_ptr<CollectionViewCell>> out;
    for (auto& [p, cell] : visible_)
        out.push_back(cell);
    return out;
}

// Looks only among the cells on screen and never makes one, so null can also mean that the item
// exists but is out of view.
std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(IndexPath p) const
{
    auto it = visible_.find(p);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const
{
    for (auto& [p, c] : visible_)
        if (c.get() == &cell)
            return p;
    return std::nullopt;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(
    const std::string& kind, IndexPath p) const
{
    auto it = visibleSupplementary_.find({ kind, p.section });
    return it == visibleSupplementary_.end() ? nullptr : it->second;
}

void CollectionView::scrollToItem(IndexPath p, CollectionViewScrollPosition position, bool animated)
{
    ensureLoaded();
    auto a = layout_->layoutAttributesForItem(p);
    // A path the layout does not know leaves the offset alone.
    if (!a)
        return;
    Rect f = a->frame;
    Size b = bounds().size;
    // What a tab bar covers is out of sight.
    b.height -= coveredBottom();
    Point o = contentOffset();
    using Pos = CollectionViewScrollPosition;
    switch (position) {
    case Pos::None:
        // Scrolls as little as possible, and not at all if the item is in full view. With offset
        // 100 and visible height 500, an item from 620 to 680 ends below 600, so the offset
        // becomes 680 - 500 = 180.
        if (f.minY() < o.y)
            o.y = f.minY();
        else if (f.maxY() > o.y + b.height)
            o.y = f.maxY() - b.height;
        if (f.minX() < o.x)
            o.x = f.minX();
        else if (f.maxX() > o.x + b.width)
            o.x = f.maxX() - b.width;
        break;
    case Pos::Top:
        o.y = f.minY();
        break;
    case Pos::CenteredVertically:
        o.y = f.midY() - b.height / 2;
        break;
    case Pos::Bottom:
        o.y = f.maxY() - b.height;
        break;
    case Pos::Left:
        o.x = f.minX();
        break;
    case Pos::CenteredHorizontally:
        o.x = f.midX() - b.width / 2;
        break;
    case Pos::Right:
        o.x = f.maxX() - b.width;
        break;
    }
    Point mn = minimumOffset(), mx = maximumOffset();
    // Near the ends of the content the requested position may be out of reach; the clamp then
    // stops at the nearest allowed offset.
    o = { std::clamp(o.x, mn.x, mx.x), std::clamp(o.y, mn.y, mx.y) };
    setContentOffset(o, animated);
    layoutIfNeeded();
}

void CollectionView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    ensureLoaded();
    auto ds = dataSource_.lock();
    using Category = CollectionViewLayoutAttributes::Category;
    std::map<IndexPath, Rect> cells;
    // Keyed by kind and section, so a section has at most one view of each kind on screen.
    std::map<SupplementaryKey, CollectionViewLayoutAttributes> extras;
    for (auto& a : layout_->layoutAttributesForElementsInRect(bounds())) {
        if (a.category == Category::Cell)
            cells[a.indexPath] = a.frame;
        else
            extras[{ a.elementKind, a.indexPath.section }] = a;
    }
    // Hand back what left before asking for what entered, so the pool feeds the newcomers.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (cells.count(it->first)) {
            ++it;
            continue;
        }
        recycle(it->second);
        it = visible_.erase(it);
    }
    for (auto it = visibleSupplementary_.begin(); it != visibleSupplementary_.end();) {
        if (extras.count(it->first)) {
            ++it;
            continue;
        }
        recycle(it->second, it->first.first);
        it = visibleSupplementary_.erase(it);
    }
    // Views that left have been recycled by now; without a data source there is nobody to ask for
    // new ones.
    if (!ds)
        return;
    for (auto& [p, placed] : cells) {
        // A named copy: a structured binding cannot be captured by the lambda below in C++20.
        const Rect frame = placed;
        // A path without a cell gets an empty entry here, which marks it as new. Cells already on
        // screen only have their frame set, so a pass that brings nothing new into view asks for
        // no cell.
        auto& cell = visible_[p];
        if (!cell) {
            cell = ds->cellForItem(*this, p);
            assert(cell && "the data source gave no cell");
            if (!cell)
                cell = std::make_shared<CollectionViewCell>();
            // Index 0 puts cells behind the supplementary views, which addSubview() places on top.
            insertSubview(cell, 0);
            cell->setSelected(std::find(selected_.begin(), selected_.end(), p) != selected_.end());
            if (animatingUpdate == this) {
                // Place and zero alpha are set without animation, so the new cell starts unseen at
                // its final frame; only the change to alpha 1 after this block is animated.
                View::performWithoutAnimation([&] {
                    cell->setFrame(frame);
                    cell->setAlpha(0);
                });
                cell->setAlpha(1);
            } else {
                cell->setFrame(frame);
            }
            // Comes last, so the delegate gets a cell that already has its frame and selection and
            // can override either.
            if (auto d = delegate_.lock())
                d->willDisplayCell(*this, *cell, p);
        } else {
            cell->setFrame(frame);
        }
    }
    for (auto& [key, a] : extras) {
        auto& v = visibleSupplementary_[key];
        if (!v) {
            v = ds->viewForSupplementaryElement(*this, key.first, a.indexPath);
            if (!v) {
                // The lookup above has created an empty entry. It must go, since recycle() would
                // later call through the null pointer; the data source is asked again on the next
                // pass.
                visibleSupplementary_.erase(key);
                continue;
            }
            addSubview(v);
        }
        v->setFrame(a.frame);
    }
}

// Selection ----

void CollectionView::selectItem(
    IndexPath p, bool animated, std::optional<CollectionViewScrollPosition> position)
{
    // Selecting from code does not tell the delegate about the selection; userTapped() does that
    // around its call to this method.
    ensureLoaded();
    if (!isValidItem(p))
        return;
    if (!allowsMultipleSelection) {
        // Loops over a copy, because deselectItem() erases from selected_.
        for (const IndexPath& q : std::vector(selected_))
            if (q != p)
                deselectItem(q);
    }
    // The path is recorded even when the item is off screen; layoutSubviews() marks the cell once
    // it appears. Selecting an item twice keeps one entry.
    if (std::find(selected_.begin(), selected_.end(), p) == selected_.end())
        selected_.push_back(p);
    if (auto c = cellForItemAtIndexPath(p))
        c->setSelected(true);
    if (position)
        scrollToItem(p, *position, animated);
}

void CollectionView::deselectItem(IndexPath p, bool)
{
    std::erase(selected_, p);
    if (auto c = cellForItemAtIndexPath(p))
        c->setSelected(false);
}

// Asks the delegate first, then changes the selection, then reports it. No answer from the
// delegate counts as yes. With single selection, tapping the selected item does not deselect it
// but reports didSelectItem() again.
void CollectionView::userTapped(IndexPath p)
{
    if (!allowsSelection)
        return;
    bool isSelected = std::find(selected_.begin(), selected_.end(), p) != selected_.end();
    if (allowsMultipleSelection && isSelected) {
        if (auto d = delegate_.lock())
            if (!d->shouldDeselectItem(*this, p).value_or(true))
                return;
        deselectItem(p);
        if (auto d = delegate_.lock())
            d->didDeselectItem(*this, p);
        return;
    }
    if (auto d = delegate_.lock())
        if (!d->shouldSelectItem(*this, p).value_or(true))
            return;
    // Collected before any change, because deselectItem() erases from selected_ and the delegate
    // calls may alter it too.
    std::vector<IndexPath> dropped;
    if (!allowsMultipleSelection)
        for (const IndexPath& q : selected_)
            if (q != p)
                dropped.push_back(q);
    for (const IndexPath& q : dropped) {
        deselectItem(q);
        // The delegate is locked anew for each call, as an earlier call may have released it.
        if (auto d = delegate_.lock())
            d->didDeselectItem(*this, q);
    }
    selectItem(p);
    if (auto d = delegate_.lock())
        d->didSelectItem(*this, p);
}

void CollectionView::touchesBegan(const Touches& t)
{
    if (t.empty() || !allowsSelection)
        return;
    touched_ = indexPathForItemAtPoint(t.front()->locationIn(this));
    if (!touched_)
        return;
    // A refusal also clears touched_, so lifting the finger later does not count as a tap.
    if (auto d = delegate_.lock())
        if (!d->shouldHighlightItem(*this, *touched_).value_or(true)) {
            touched_.reset();
            return;
        }
    if (auto c = cellForItemAtIndexPath(*touched_))
        c->setHighlighted(true);
}

void CollectionView::touchesEnded(const Touches& t)
{
    if (!touched_ || t.empty())
        return;
    // The delegate may let go of this view while it hears of the tap.
    auto keep = shared_from_this();
    // Copied and cleared before the delegate is called, so the touch is already over if a callback
    // reloads or changes the items.
    IndexPath p = *touched_;
    touched_.reset();
    if (auto c = cellForItemAtIndexPath(p))
        c->setHighlighted(false);
    // Only a finger lifted over the item it first touched is a tap; over a gap the lookup gives no
    // path, which also differs from p.
    if (indexPathForItemAtPoint(t.front()->locationIn(this)) != p)
        return;
    userTapped(p);
}

// Takes back the highlight and forgets the item, without any change to the selection or call to
// the delegate.
void CollectionView::touchesCancelled(const Touches&)
{
    if (touched_)
        if (auto c = cellForItemAtIndexPath(*touched_))
            c->setHighlighted(false);
    touched_.reset();
}

}  // namespace ui
