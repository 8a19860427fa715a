// What the user does to a table: tap to select (one or many rows, the delegate may refuse or
// redirect), swipe a row left to uncover its actions (a touch anywhere or a scroll closes it),
// and tap the right-side index to jump to a section. A horizontal drag goes to the row swipe,
// a vertical one to scrolling; the two pans ask an arbiter which of them may begin.
#include "platform/ui/TableView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TableIndexSearch.h"

#include <algorithm>
#include <cmath>

namespace ui {

// Selection ----

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    // The container may be empty, and then there is no first element to read. With several rows
    // selected, this returns just the first one in the container.
    if (selected_.empty())
        return std::nullopt;
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const
{
    return { selected_.begin(), selected_.end() };
}

// Changes the selection without telling the delegate; selectFromTouch adds those calls for taps.
// Rows with no cell at the moment are still recorded in selected_.
void TableView::selectRow(IndexPath p, bool, TableViewScrollPosition position)
{
    // In single mode all old rows are cleared before the new one goes in, so selected_ ends up
    // holding exactly p, even if p was selected already.
    if (!allowsMultipleSelection) {
        for (IndexPath old : selected_)
            if (auto c = cellForRowAtIndexPath(old))
                c->setSelected(false);
        selected_.clear();
    }
    selected_.insert(p);
    if (auto c = cellForRowAtIndexPath(p))
        c->setSelected(true);
    if (position != TableViewScrollPosition::None)
        scrollToRow(p, position);
}

// Silent towards the delegate, like selectRow. Erasing a row that is not selected changes nothing
// in the set.
void TableView::deselectRow(IndexPath p, bool)
{
    selected_.erase(p);
    if (auto c = cellForRowAtIndexPath(p))
        c->setSelected(false);
}

void TableView::selectFromTouch(IndexPath p)
{
    // The delegate may let go of the table from its callbacks.
    auto keep = weak_from_this().lock();
    auto dg = delegate_.lock();
    // With multiple selection a tap toggles: a selected row is dropped here and willSelectRow is
    // not asked.
    if (allowsMultipleSelection && selected_.contains(p)) {
        deselectRow(p);
        if (dg)
            dg->didDeselectRow(*this, p);
        return;
    }
    // The delegate can return another row to redirect the tap, or nothing to refuse it. After a
    // tap on row 5 answered with row 7, everything below works on row 7.
    std::optional<IndexPath> target = dg ? dg->willSelectRow(*this, p) : p;
    if (!target || !*tableSelf_)
        return;
    if (!allowsMultipleSelection) {
        // Iterates over a copy because deselectRow erases from selected_, which would invalidate
        // the iterator in use. The target is skipped, so tapping the selected row again reports no
        // deselection but does report didSelectRow.
        for (IndexPath old : std::vector(selected_.begin(), selected_.end())) {
            if (old == *target)
                continue;
            deselectRow(old);
            if (dg)
                dg->didDeselectRow(*this, old);
        }
    }
    selectRow(*target);
    if (dg)
        dg->didSelectRow(*this, *target);
}

void TableView::touchesBegan(const Touches& t)
{
    if (t.empty())
        return;
    touched_.reset();
    // A touch while a row shows its actions only closes them.
    touchClosedSwipe_ = swiped_.has_value();
    if (touchClosedSwipe_) {
        closeSwipeActions();
        return;
    }
    if (!allowsSelection)
        return;
    // Remembers the row under the finger so touchesEnded can tell whether the touch lifted over
    // the same one.
    touched_ = indexPathForRowAtPoint(t.front()->locationIn(this));
    if (touched_)
        if (auto c = cellForRowAtIndexPath(*touched_))
            c->setHighlighted(true);
}

void TableView::touchesEnded(const Touches& t)
{
    if (touchClosedSwipe_) {
        touchClosedSwipe_ = false;
        return;
    }
    if (!touched_ || t.empty())
        return;
    // Copied and cleared before selection runs, so delegate code called from there sees no touch
    // in progress.
    IndexPath p = *touched_;
    touched_.reset();
    if (auto c = cellForRowAtIndexPath(p))
        c->setHighlighted(false);
    // Lifting over another row, or over no row at all, compares unequal and cancels the tap.
    if (indexPathForRowAtPoint(t.front()->locationIn(this)) != p)
        return;
    selectFromTouch(p);
}

// Clears both pieces of touch state and the highlight, so nothing of a cancelled touch carries
// over; no row is selected.
void TableView::touchesCancelled(const Touches&)
{
    touchClosedSwipe_ = false;
    if (touched_)
        if (auto c = cellForRowAtIndexPath(*touched_))
            c->setHighlighted(false);
    touched_.reset();
}

// Swiped rows ----

// Lets the scroll pan take vertical drags and the row pan horizontal ones over editable rows.
class TableView::SwipeArbiter : public GestureRecognizerDelegate {
public:
    // Holds the shared cell with the table's pointer rather than the table itself. The table owns
    // the arbiter, so a strong reference back would keep both alive.
    explicit SwipeArbiter(std::shared_ptr<TableView*> table)
        : table_(std::move(table))
    {
    }
    std::optional<bool> gestureRecognizerShouldBegin(GestureRecognizer& g) override
    {
        TableView* t = *table_;
        auto* pan = dynamic_cast<PanGestureRecognizer*>(&g);
        if (!t || !pan)
            return std::nullopt;
        Point tr = pan->translationInView(t);
        // A strict comparison, so an exact diagonal counts as vertical. A drag of (-12, 5) is
        // horizontal and (8, 8) is vertical.
        bool horizontal = std::fabs(tr.x) > std::fabs(tr.y);
        // The scroll pan also accepts horizontal drags when the content is wider than the table,
        // as there is then something to scroll sideways.
        if (pan == t->panGestureRecognizer().get())
            return !horizontal || t->contentSize().width > t->bounds().width();
        if (!horizontal)
            return false;
        // While a row is open, a horizontal drag in either direction may begin, so that a drag to
        // the right can close it.
        if (t->swiped_)
            return true;
        // The finger has already moved, so its translation is subtracted to find the row it
        // started on: at (180, 60) after moving (-20, 4), the start was (200, 56). Opening needs a
        // leftward drag over a row the data source lets be edited.
        Point at = pan->locationInView(t);
        auto row = t->indexPathForRowAtPoint({ at.x - tr.x, at.y - tr.y });
        auto ds = t->dataSource_.lock();
        return tr.x < 0 && row && ds && ds->canEditRow(*t, *row);
    }

private:
    std::shared_ptr<TableView*> table_;
};

// Both pans get the same arbiter, so one direction test decides between them. The callback goes
// through the shared pointer cell and does nothing once that pointer is null.
void TableView::installSwipeGesture()
{
    arbiter_ = std::make_shared<SwipeArbiter>(tableSelf_);
    panGestureRecognizer()->setDelegate(arbiter_);
    swipePan_ = std::make_shared<PanGestureRecognizer>([cell = tableSelf_](GestureRecognizer& g) {
        if (*cell)
            (*cell)->handleSwipePan(static_cast<PanGestureRecognizer&>(g));
    });
    swipePan_->setDelegate(arbiter_);
    addGestureRecognizer(swipePan_);
}

// Notes the row at the start and acts at the end; the content does not follow the finger in
// between. There is no minimum distance: a net move to the left opens the row.
void TableView::handleSwipePan(PanGestureRecognizer& pan)
{
    Point tr = pan.translationInView(this);
    if (pan.state() == GestureState::Began) {
        // Where the finger went down; once lifted the recogniser has no location left.
        Point at = pan.locationInView(this);
        swipeStart_ = indexPathForRowAtPoint({ at.x - tr.x, at.y - tr.y });
    }
    if (pan.state() != GestureState::Ended)
        return;
    auto row = swipeStart_;
    swipeStart_.reset();
    // With a row open, a drag to the right or one that began on a different row closes it and
    // opens nothing.
    if (swiped_ && (tr.x > 0 || row != swiped_)) {
        closeSwipeActions();
        return;
    }
    if (row && tr.x < 0)
        openSwipeActions(*row);
}

// Having no list from the delegate means a single delete action, while an empty list is passed on
// as it is and makes openSwipeActions refuse.
std::vector<TableViewRowAction> TableView::actionsForRow(IndexPath p)
{
    auto dg = delegate_.lock();
    if (dg)
        if (auto actions = dg->editActionsForRow(*this, p))
            return *actions;
    TableViewRowAction remove;
    remove.title = dg ? dg->titleForDeleteConfirmationButton(*this, p).value_or("删除") : "删除";
    // The handler looks up the table and data source when tapped, as either may be gone by then.
    // It asks the data source to commit the deletion and removes no row itself.
    remove.handler = [cell = tableSelf_](const TableViewRowAction&, IndexPath at) {
        TableView* t = *cell;
        if (!t)
            return;
        if (auto ds = t->dataSource_.lock())
            ds->commitEditingStyle(*t, TableViewCellEditingStyle::Delete, at);
    };
    return { remove };
}

// Returns false if the row has no cell, is not editable or has no actions. These checks come
// before the close, so a refused request leaves a row that was already open as it was.
bool TableView::openSwipeActions(IndexPath p)
{
    auto ds = dataSource_.lock();
    auto cell = cellForRowAtIndexPath(p);
    if (!ds || !cell || !ds->canEditRow(*this, p))
        return false;
    auto actions = actionsForRow(p);
    if (actions.empty())
        return false;
    // Has to come before swiped_ is set below, because closing resets it.
    closeSwipeActions();
    std::vector<std::pair<std::string, Color>> buttons;
    for (auto& a : actions)
        buttons.emplace_back(a.title, a.backgroundColor);
    cell->openSwipeButtons(std::move(buttons), [table = tableSelf_, actions](std::size_t i) {
        TableView* t = *table;
        if (!t || !t->swiped_ || i >= actions.size())
            return;
        // The row may have moved since it opened; the table knows where it is now.
        IndexPath at = *t->swiped_;
        t->closeSwipeActions();
        if (actions[i].handler)
            actions[i].handler(actions[i], at);
    });
    swiped_ = p;
    return true;
}

void TableView::closeSwipeActions()
{
    if (!swiped_)
        return;
    // The open row may have no cell just now; swiped_ is still cleared, so calling this again is
    // harmless.
    if (auto cell = cellForRowAtIndexPath(*swiped_))
        cell->closeSwipeButtons();
    swiped_.reset();
}

// An offset change outside a drag, such as one set by code, leaves the row open.
void TableView::didScroll()
{
    if (isDragging())
        closeSwipeActions();
}

// Section index ----

// The right-side column of index titles; a touch picks the title under it.
class TableView::IndexView : public View {
public:
    static constexpr double kWidth = 16;

    explicit IndexView(std::shared_ptr<TableView*> table)
        : table_(std::move(table))
    {
    }
    [[nodiscard]] std::string className() const override { return "TableIndexView"; }

    std::vector<std::string> titles;
    Color color = Color::tint();

    [[nodiscard]] double entryHeight() const { return 14; }
    [[nodiscard]] double firstY() const
    {
        // Centres the column of titles. Drawing and hit testing both start here, so a touch finds
        // the title drawn under it.
        return (bounds().height() - entryHeight() * static_cast<double>(titles.size())) / 2;
    }
    [[nodiscard]] std::optional<long> entryAt(Point p) const
    {
        // An empty list must leave early, as size() - 1 would wrap around to a huge unsigned
        // value.
        if (titles.empty())
            return std::nullopt;
        // With 26 titles in a height of 400 the column starts at 18, so a touch at y 60 gives
        // floor(42 / 14) = 3. Touches above or below the column are clamped to the first or last
        // title.
        double i = std::floor((p.y - firstY()) / entryHeight());
        return static_cast<long>(std::clamp(i, 0.0, static_cast<double>(titles.size() - 1)));
    }
    void touchesBegan(const Touches& t) override { pick(t); }
    // Picks again on every move, so sliding a finger along the column jumps from section to
    // section.
    void touchesMoved(const Touches& t) override { pick(t); }
    void touchesEnded(const Touches&) override { }
    void drawRect(GraphicsContext& g, const Rect&) override
    {
        Font font = Font::boldSystem(11);
        double y = firstY();
        for (const auto& title : titles) {
            if (title == kTableViewIndexSearch) {
                // The handle first: its move-to keeps the arc from joining earlier drawing.
                g.strokeLine({ 9.5, y + 9.5 }, { 12, y + 12 }, 1.2, color);
                g.strokeEllipse({ 4, y + 3, 7, 7 }, 1.2, color);
            } else {
                g.drawText(
                    title, { 0, y, kWidth, entryHeight() }, font, color, TextAlignment::Center);
            }
            y += entryHeight();
        }
    }

private:
    void pick(const Touches& t)
    {
        TableView* table = *table_;
        if (t.empty() || !table)
            return;
        if (auto i = entryAt(t.front()->locationIn(this)))
            table->selectSectionIndex(*i);
    }
    std::shared_ptr<TableView*> table_;
};

std::shared_ptr<View> TableView::sectionIndexView() const
{
    return indexView_;
}

void TableView::updateIndexView()
{
    auto ds = dataSource_.lock();
    std::vector<std::string> titles
        = ds ? ds->sectionIndexTitles(*this) : std::vector<std::string> {};
    if (titles.empty()) {
        if (indexView_)
            indexView_->removeFromSuperview();
        indexView_.reset();
        return;
    }
    if (!indexView_) {
        indexView_ = std::make_shared<IndexView>(tableSelf_);
        addSubview(indexView_);
    }
    if (indexView_->titles != titles) {
        indexView_->titles = std::move(titles);
        indexView_->setNeedsDisplay();
    }
    indexView_->color = sectionIndexColor;
    Rect b = bounds();
    // The frame uses the bounds' own origin, which moves as the table scrolls. With bounds at y
    // 500 in a 320 by 480 table, the column sits at (304, 500), at the right edge of the visible
    // part.
    indexView_->setFrame({ b.maxX() - IndexView::kWidth, b.y(), IndexView::kWidth, b.height() });
    bringSubviewToFront(indexView_.get());
}

void TableView::selectSectionIndex(long index)
{
    auto ds = dataSource_.lock();
    if (!ds || !indexView_ || index < 0 || index >= static_cast<long>(indexView_->titles.size()))
        return;
    // The data source maps titles to sections, so their counts may differ. An answer outside the
    // existing sections is ignored.
    long s = ds->sectionForSectionIndexTitle(
        *this, indexView_->titles[static_cast<std::size_t>(index)], index);
    if (s < 0 || s >= numberOfSections())
        return;
    // A section near the end may not reach the top: with its header at 900 and a maximum offset of
    // 700, the table stops at 700.
    double y = std::clamp(rectForHeaderInSection(s).y(), minimumOffset().y, maximumOffset().y);
    setContentOffset({ contentOffset().x, y });
    // Brings the layout up to date with the new offset at once instead of waiting for the next
    // pass.
    layoutIfNeeded();
}

}  // namespace ui
