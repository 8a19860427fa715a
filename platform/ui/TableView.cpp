// Table geometry, visible cells and reuse. Row positions are computed once per reload or update
// (one pass over the data source's heights); each layout pass finds the visible band by binary
// search, hands the cells of rows that left it back to the reuse pool and asks the data source
// only for rows that entered, so a scroll costs the rows on screen, not the rows in the table.
// With an estimated row height the pass over the data source takes cheap estimates, and the
// rows of the visible band are measured as the band reaches them (restacking the rows after).
// Row updates with an animation style lay out once inside an animation block: rows that stay
// slide to their places, rows that come in start from their style's side or transparent, and
// cells of rows that went play their way out and are dropped, not reused.
// Selection, swiped rows and the section index live in TableViewInteraction.cpp.
#include "platform/ui/TableView.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cassert>

namespace ui {
namespace {
// Keeps row positions, cells and index-based state in step with a data source that is asked afresh
// after each change. Changes clear loaded_; the next layout rebuilds sections_ in computeGeometry
// and then fills visible_ from it in layoutVisibleRows. An insert or delete first moves cells,
// selection, swiped row and anchor to their new paths, then shifts the measured heights, then
// calls geometryChanged. The data source must already report the new rows when that layout runs:
// at once for a single change, or at the outermost endUpdates for a batch.
constexpr double kRowAnimationSeconds = 0.3;

// Automatic and Middle play as a fade. None passes through unchanged, and offstage then leaves the
// frame where it is.
TableViewRowAnimation resolved(TableViewRowAnimation style)
{
    return style == TableViewRowAnimation::Automatic || style == TableViewRowAnimation::Middle
        ? TableViewRowAnimation::Fade
        : style;
}

// A plain table's titled section header, a view of its own so it can stay on top of the rows
// while its section scrolls under it.
class SectionTitleView : public View {
public:
    explicit SectionTitleView(std::string title)
        : title_(std::move(title))
    {
        setBackgroundColor(Color::rgb(247, 247, 247));
    }
    [[nodiscard]] std::string className() const override { return "TableSectionHeader"; }
    void drawRect(GraphicsContext& g, const Rect&) override
    {
        Font font = Font::system(14);
        double lh = font.lineHeight();
        // The title's bottom edge sits 4 points above the header's: with a line height of 17, a
        // 28-point header draws it at y 7. The max keeps the text box from getting a negative
        // width in a very narrow table.
        g.drawText(title_,
            { 15, bounds().height() - lh - 4, std::max(0.0, bounds().width() - 30), lh }, font,
            Color::rgb(109, 109, 114));
    }

private:
    std::string title_;
};

// Where a row that comes in starts, or one that goes ends, for `style`.
Rect offstage(const Rect& frame, TableViewRowAnimation style)
{
    // Moves the frame by its own full size: a row 320 wide at x 0 starts from x -320 for Left. A
    // fade keeps the frame, and the alpha set by the callers does the work.
    switch (resolved(style)) {
    case TableViewRowAnimation::Left:
        return frame.offsetBy(-frame.width(), 0);
    case TableViewRowAnimation::Right:
        return frame.offsetBy(frame.width(), 0);
    case TableViewRowAnimation::Top:
        return frame.offsetBy(0, -frame.height());
    case TableViewRowAnimation::Bottom:
        return frame.offsetBy(0, frame.height());
    default:
        return frame;
    }
}
}  // namespace

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame)
    , style_(style)
{
    setBackgroundColor(
        style == TableViewStyle::Grouped ? Color::rgb(239, 239, 244) : Color::white());
    // A shared slot holding this table's address. The destructor sets it to null, so code that
    // keeps a copy of the slot can tell that the table is gone.
    tableSelf_ = std::make_shared<TableView*>(this);
    installSwipeGesture();
}

TableView::~TableView()
{
    *tableSelf_ = nullptr;
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> d)
{
    dataSource_ = std::move(d);
    // Measured heights belong to the rows of the old data source and must not be applied to the
    // new one's.
    measured_.clear();
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d)
{
    // The delegate is kept twice: the base class has its own, and delegate_ is the one asked here
    // for heights and section views. Heights measured through the old delegate are dropped.
    ScrollView::setDelegate(d);
    delegate_ = std::move(d);
    measured_.clear();
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> v)
{
    if (tableHeader_)
        tableHeader_->removeFromSuperview();
    tableHeader_ = std::move(v);
    if (tableHeader_)
        addSubview(tableHeader_);
    // The first section starts below the header view, so a different header moves the whole table
    // and the geometry is rebuilt.
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> v)
{
    if (tableFooter_)
        tableFooter_->removeFromSuperview();
    tableFooter_ = std::move(v);
    if (tableFooter_)
        addSubview(tableFooter_);
    loaded_ = false;
    setNeedsLayout();
}

// Geometry ----

long TableView::numberOfRowsInSection(long s) const
{
    // Gives the count from the last computeGeometry, not from the data source, so during an update
    // it can still be the old one. A section that does not exist has 0 rows.
    return s >= 0 && s < numberOfSections() ? static_cast<long>(sections_[s].rowY.size()) : 0;
}

// Builds sections_ from top to bottom, with y as the bottom edge of what has been placed so far.
// With a 100-point table header, a 28-point section header and two 44-point rows, the rows start
// at 128 and 172 and the section footer at 216.
void TableView::computeGeometry()
{
    // The delegate may hand out new views below, so the old ones leave the table first; otherwise
    // they would stay on screen with no section pointing to them.
    for (auto& sec : sections_) {
        if (sec.headerView)
            sec.headerView->removeFromSuperview();
        if (sec.footerView)
            sec.footerView->removeFromSuperview();
    }
    sections_.clear();
    auto ds = dataSource_.lock();
    auto dg = delegate_.lock();
    double width = bounds().width();
    bool grouped = style_ == TableViewStyle::Grouped;
    // Remembered so that layoutSubviews can notice when the header view has changed its height.
    laidHeaderHeight_ = tableHeader_ ? tableHeader_->frame().height() : 0;
    double y = laidHeaderHeight_;
    if (tableHeader_)
        tableHeader_->setFrame({ 0, 0, width, y });
    // Without a data source, or with a negative count, the table has no sections but still places
    // its header and footer views.
    long count = ds ? std::max(0L, ds->numberOfSections(*this)) : 0;
    sections_.reserve(static_cast<std::size_t>(count));
    for (long s = 0; s < count; ++s) {
        Section sec;
        sec.title = ds->titleForHeaderInSection(*this, s);
        sec.footerTitle = ds->titleForFooterInSection(*this, s);
        // A sectionHeaderHeight of 0 or more wins and a negative one means unset. Then a titled
        // header gets 35 points grouped or 28 plain, and an untitled one 18 grouped or 0 plain. A
        // height from the delegate overrides all of these.
        double defaultHeader = sectionHeaderHeight >= 0 ? sectionHeaderHeight
            : sec.title                                 ? (grouped ? 35 : 28)
            : grouped                                   ? 18
                                                        : 0;
        double defaultFooter = sectionFooterHeight >= 0 ? sectionFooterHeight
            : sec.footerTitle                           ? 28
                                                        : 0;
        sec.headerView = dg ? dg->viewForHeaderInSection(*this, s) : nullptr;
        sec.footerView = dg ? dg->viewForFooterInSection(*this, s) : nullptr;
        sec.headerHeight = std::max(0.0,
            dg ? dg->heightForHeaderInSection(*this, s).value_or(defaultHeader) : defaultHeader);
        // A plain table's title becomes a view because pinSectionHeaders has to move it; a grouped
        // table's title is painted in place by drawRect.
        if (!grouped && !sec.headerView && sec.title && sec.headerHeight > 0)
            sec.headerView = std::make_shared<SectionTitleView>(*sec.title);
        sec.headerY = y;
        if (sec.headerView) {
            sec.headerView->setFrame({ 0, y, width, sec.headerHeight });
            addSubview(sec.headerView);
        }
        y += sec.headerHeight;
        long rows = std::max(0L, ds->numberOfRowsInSection(*this, s));
        sec.rowY.reserve(static_cast<std::size_t>(rows));
        sec.rowHeight.reserve(static_cast<std::size_t>(rows));
        if (estimating()) {
            if (measured_.size() <= static_cast<std::size_t>(s))
                measured_.resize(static_cast<std::size_t>(s) + 1);
            // Resizing keeps the heights already measured, adds empty slots for extra rows and
            // cuts off slots past the new count.
            measured_[s].resize(static_cast<std::size_t>(rows));
        }
        for (long r = 0; r < rows; ++r) {
            double h = rowHeight;
            // Without estimates each row is asked for its real height. With them, a height
            // measured earlier is used first, then the delegate's estimate, then
            // estimatedRowHeight.
            if (!estimating())
                h = dg ? dg->heightForRow(*this, { s, r }).value_or(rowHeight) : rowHeight;
            else if (measured_[s][r])
                h = *measured_[s][r];
            else
                h = dg ? dg->estimatedHeightForRow(*this, { s, r }).value_or(estimatedRowHeight)
                       : estimatedRowHeight;
            h = std::max(0.0, h);
            sec.rowY.push_back(y);
            sec.rowHeight.push_back(h);
            y += h;
        }
        sec.footerHeight = std::max(0.0,
            dg ? dg->heightForFooterInSection(*this, s).value_or(defaultFooter) : defaultFooter);
        sec.footerY = y;
        if (sec.footerView) {
            sec.footerView->setFrame({ 0, y, width, sec.footerHeight });
            addSubview(sec.footerView);
        }
        y += sec.footerHeight;
        sections_.push_back(std::move(sec));
    }
    // Drops the heights of sections past the new end.
    if (estimating())
        measured_.resize(static_cast<std::size_t>(count));
    laidFooterHeight_ = tableFooter_ ? tableFooter_->frame().height() : 0;
    if (tableFooter_) {
        tableFooter_->setFrame({ 0, y, width, laidFooterHeight_ });
        y += laidFooterHeight_;
    }
    setContentSize({ width, y });
    loaded_ = true;
    // Rows may have gone: drop state that names them.
    auto gone = [this](IndexPath p) { return p.row >= numberOfRowsInSection(p.section); };
    // A section that no longer exists counts as having 0 rows, so paths into it are dropped as
    // well.
    std::erase_if(selected_, gone);
    if (swiped_ && gone(*swiped_))
        closeSwipeActions();
}

Rect TableView::rectForRow(IndexPath p) const
{
    // Paths can be out of date after rows have gone, so one that matches no row gives an empty
    // rectangle instead of reading past the arrays.
    if (p.section < 0 || p.section >= numberOfSections() || p.row < 0
        || p.row >= numberOfRowsInSection(p.section))
        return {};
    const Section& s = sections_[p.section];
    return { 0, s.rowY[p.row], bounds().width(), s.rowHeight[p.row] };
}

Rect TableView::rectForHeaderInSection(long s) const
{
    if (s < 0 || s >= numberOfSections())
        return {};
    return { 0, sections_[s].headerY, bounds().width(), sections_[s].headerHeight };
}

Rect TableView::rectForFooterInSection(long s) const
{
    if (s < 0 || s >= numberOfSections())
        return {};
    return { 0, sections_[s].footerY, bounds().width(), sections_[s].footerHeight };
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const
{
    // The last section that starts at or above p.y, then the last row that starts at or above.
    auto sec = std::upper_bound(sections_.begin(), sections_.end(), p.y,
        [](double y, const Section& s) { return y < s.headerY; });
    if (sec == sections_.begin())
        return std::nullopt;
    --sec;
    auto row = std::upper_bound(sec->rowY.begin(), sec->rowY.end(), p.y);
    // The point lies above the section's first row, in its header, or the section has no rows.
    if (row == sec->rowY.begin())
        return std::nullopt;
    long s = sec - sections_.begin(), r = (row - sec->rowY.begin()) - 1;
    // Rules out points below the last row, such as those in a footer. With rows at 128 and 172,
    // both 44 high, y 180 finds row 1 while y 216 finds none.
    if (p.y >= sec->rowY[r] + sec->rowHeight[r] || p.x < 0 || p.x >= bounds().width())
        return std::nullopt;
    return IndexPath { s, r };
}

// Cells ----

void TableView::registerCellFactory(const std::string& identifier, CellFactory factory)
{
    factories_[identifier] = std::move(factory);
}

// Takes the most recently pooled cell first. prepareForReuse is called on pooled cells and not on
// ones fresh from the factory. Without a pooled cell or a factory for the identifier the result is
// null.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier)
{
    auto it = reusable_.find(identifier);
    if (it != reusable_.end() && !it->second.empty()) {
        auto cell = it->second.back();
        it->second.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = factories_.find(identifier);
    if (factory == factories_.end() || !factory->second)
        return nullptr;
    auto cell = factory->second(identifier);
    assert(cell && "a registered cell factory must make a cell");
    return cell;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath p) const
{
    auto it = visible_.find(p);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const
{
    // visible_ is ordered by index path, so the cells come out from top to bottom.
    std::vector<std::shared_ptr<TableViewCell>> out;
    out.reserve(visible_.size());
    for (auto& [p, c] : visible_)
        out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> out;
    out.reserve(visible_.size());
    for (auto& [p, c] : visible_)
        out.push_back(p);
    return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const
{
    for (auto& [p, c] : visible_)
        if (c.get() == &cell)
            return p;
    return std::nullopt;
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell)
{
    cell->removeFromSuperview();
    // Pooled under the cell's own identifier, so a request gets back a cell of the kind it asked
    // for.
    reusable_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::recycleAll()
{
    for (auto& [path, cell] : visible_)
        recycle(cell);
    visible_.clear();
}

void TableView::reloadData()
{
    closeSwipeActions();
    // The old cells go into the pool before the layout below, so the data source can dequeue them
    // for the new rows.
    recycleAll();
    measured_.clear();
    loaded_ = false;
    setNeedsLayout();
    // Lays out before returning, so callers can query the new rows and cells straight away.
    layoutIfNeeded();
}

void TableView::reloadData(IndexPath p, TableViewScrollPosition position)
{
    closeSwipeActions();
    recycleAll();
    measured_.clear();
    // Positions are computed before any cell is made, so the scroll can happen first and cells are
    // requested around p rather than at the old offset.
    computeGeometry();
    scrollToRow(p, position, false);
    setNeedsLayout();
    // Still needed after scrollToRow, which returns without laying out when p does not exist.
    layoutIfNeeded();
}

void TableView::configureCell(TableViewCell& cell, IndexPath p)
{
    // The last row of a section gets no separator. The colour is reset rather than left alone,
    // because a reused cell may still carry one from its earlier row.
    bool lastInSection = p.row + 1 == numberOfRowsInSection(p.section);
    if (separatorStyle == TableViewSeparatorStyle::SingleLine && !lastInSection)
        cell.separatorColor = separatorColor;
    else
        cell.separatorColor.reset();
    if (separatorInset)
        cell.separatorInset = *separatorInset;
    cell.setSelected(selected_.contains(p));
}

// Layout ----

void TableView::layoutSubviews()
{
    // A header view that resized itself sends no notice, so its height is compared with the one
    // last laid out.
    bool headerMoved = tableHeader_ && tableHeader_->frame().height() != laidHeaderHeight_;
    bool footerMoved = tableFooter_ && tableFooter_->frame().height() != laidFooterHeight_;
    if (!loaded_ || headerMoved || footerMoved || heightsStale())
        computeGeometry();
    // Puts the anchored row back where it was on screen. If it sat 10 points below the top at
    // offset 500 and now starts at 640, the shift is 640 - 10 - 500 = 130, giving offset 630.
    // During a batch the path may still change, so the anchor waits for the outermost endUpdates.
    if (anchor_ && updateDepth_ == 0) {
        Anchor kept = *anchor_;
        anchor_.reset();
        if (kept.path.section < numberOfSections()
            && kept.path.row < numberOfRowsInSection(kept.path.section))
            shiftContentOffset({ 0, rectForRow(kept.path).y() - kept.onScreen - bounds().y() });
    }
    layoutVisibleRows();
    updateIndexView();
}

std::vector<IndexPath> TableView::rowsInBand(double top, double bottom) const
{
    std::vector<IndexPath> shown;
    for (long s = 0; s < numberOfSections(); ++s) {
        const Section& sec = sections_[s];
        // The footer starts where the rows end, so nothing in this section reaches into the band.
        if (sec.footerY <= top)
            continue;
        if (sec.headerY >= bottom)
            break;
        // The first row that ends below the top of the band.
        auto it = std::upper_bound(sec.rowY.begin(), sec.rowY.end(), top);
        // The row before the first one starting past the top may still reach into the band. With
        // rows at 0, 44 and 88 and a top of 50, the search lands on row 2 and this steps back to
        // row 1, which covers 44 to 88.
        long r = it == sec.rowY.begin() ? 0 : (it - sec.rowY.begin()) - 1;
        for (; r < static_cast<long>(sec.rowY.size()) && sec.rowY[r] < bottom; ++r)
            if (sec.rowY[r] + sec.rowHeight[r] > top)
                shown.push_back({ s, r });
    }
    return shown;
}

// Cells of rows still in view are set aside first, the rest are recycled, and only then are new
// rows requested, so a cell that scrolls out can be used again in the same pass for a row that
// scrolls in.
void TableView::layoutVisibleRows()
{
    // Must run before the band is read, because real heights can change which rows fall inside it.
    if (estimating())
        measureVisibleRows();
    std::vector<IndexPath> shown = rowsInBand(bounds().y(), bounds().maxY());
    std::map<IndexPath, std::shared_ptr<TableViewCell>> keep;
    for (IndexPath p : shown)
        if (auto it = visible_.find(p); it != visible_.end()) {
            keep.emplace(p, std::move(it->second));
            visible_.erase(it);
        }
    // What remains in visible_ at this point are the rows that left the band.
    for (auto& [p, cell] : visible_) {
        if (swiped_ && *swiped_ == p)
            closeSwipeActions();
        recycle(cell);
    }
    visible_ = std::move(keep);
    auto ds = dataSource_.lock();
    for (IndexPath p : shown) {
        // Adds an empty entry for a row that has no cell yet; the null pointer marks it as new.
        auto& cell = visible_[p];
        if (!cell) {
            cell = ds ? ds->cellForRow(*this, p) : nullptr;
            // A plain cell stands in when the data source returns none, so the code below always
            // has a cell to place.
            if (!cell)
                cell = std::make_shared<TableViewCell>();
            // A reused cell of the same size would keep the layout of the row it showed
            // before: its labels sized for the old texts.
            cell->setNeedsLayout();
            // At the back of the subviews, so that section headers stay in front of the rows.
            insertSubview(cell, 0);
            placeNewCell(*cell, p, rectForRow(p));
            configureCell(*cell, p);
        } else {
            cell->setFrame(rectForRow(p));
        }
    }
    pinSectionHeaders();
}

void TableView::pinSectionHeaders()
{
    if (style_ != TableViewStyle::Plain)
        return;
    // The inset is added so headers stop below whatever covers the top. For a 28-point header at 0
    // whose rows end at 300, a top of 100 pins it at 100, while a top of 290 gives 272, so the end
    // of the section pushes it out.
    const double top = bounds().y() + contentInset.top, width = bounds().width();
    for (const Section& sec : sections_) {
        if (!sec.headerView)
            continue;
        // At the top of the view while its rows pass under it, pushed up by the section's end.
        double y = std::max(sec.headerY, std::min(top, sec.footerY - sec.headerHeight));
        sec.headerView->setFrame({ 0, y, width, sec.headerHeight });
    }
}

// Estimated heights ----

bool TableView::measureRow(IndexPath p)
{
    auto& slot = measured_[static_cast<std::size_t>(p.section)][static_cast<std::size_t>(p.row)];
    // Each row is measured once until its slot is cleared, by a reload or by a change next to it.
    if (slot)
        return false;
    auto dg = delegate_.lock();
    double h = std::max(0.0, dg ? dg->heightForRow(*this, p).value_or(rowHeight) : rowHeight);
    slot = h;
    double& laid = sections_[p.section].rowHeight[p.row];
    if (laid == h)
        return false;
    // Corrects the height but not the positions of the rows below. The true result tells the
    // caller that restackFrom has to run.
    laid = h;
    return true;
}

// Moves everything from p down without asking the data source, taking the positions above p as
// correct. Pass the topmost row whose height changed; a lower one would leave the rows in between
// misplaced.
void TableView::restackFrom(IndexPath p)
{
    double width = bounds().width();
    double y = 0;
    for (long s = p.section; s < numberOfSections(); ++s) {
        Section& sec = sections_[s];
        long first = 0;
        if (s == p.section) {
            first = p.row;
            // The section's first row starts below the header, other rows below the row before
            // them: a row above at 128 with height 60 puts this one at 188.
            y = first == 0 ? sec.headerY + sec.headerHeight
                           : sec.rowY[first - 1] + sec.rowHeight[first - 1];
        } else {
            sec.headerY = y;
            if (sec.headerView)
                sec.headerView->setFrame({ 0, y, width, sec.headerHeight });
            y += sec.headerHeight;
        }
        for (long r = first; r < static_cast<long>(sec.rowY.size()); ++r) {
            sec.rowY[r] = y;
            y += sec.rowHeight[r];
        }
        sec.footerY = y;
        if (sec.footerView)
            sec.footerView->setFrame({ 0, y, width, sec.footerHeight });
        y += sec.footerHeight;
    }
    if (tableFooter_) {
        tableFooter_->setFrame({ 0, y, width, laidFooterHeight_ });
        y += laidFooterHeight_;
    }
    setContentSize({ width, y });
}

void TableView::measureVisibleRows()
{
    // Each pass measures what the band shows; rows that turn out shorter than their estimate
    // let more rows in, which the next pass measures. A band holds few rows, so few passes.
    for (int pass = 0; pass < 32; ++pass) {
        double top = bounds().y();
        std::vector<IndexPath> shown = rowsInBand(top, bounds().maxY());
        std::optional<IndexPath> anchor;
        double anchorOnScreen = 0;
        std::optional<IndexPath> firstChanged;
        for (IndexPath p : shown) {
            // The first row in the band whose height was already known serves as the anchor, and
            // its distance from the top is noted before anything moves.
            if (measured_[p.section][p.row]) {
                if (!anchor) {
                    anchor = p;
                    anchorOnScreen = sections_[p.section].rowY[p.row] - top;
                }
                continue;
            }
            if (measureRow(p) && !firstChanged)
                firstChanged = p;
        }
        // Nothing in the band differs from its estimate any more, so the positions are final.
        if (!firstChanged)
            return;
        restackFrom(*firstChanged);
        // A change below the anchor does not move it, so the offset can stay as it is.
        if (!anchor || *firstChanged > *anchor)
            continue;
        // Holds the anchor still on screen. If it was at 300 with the top at 280 and a row above
        // grew from 44 to 60, it is now at 316, so the offset becomes 296.
        double want = sections_[anchor->section].rowY[anchor->row] - anchorOnScreen;
        // Rows above that came out shorter than guessed must not pull the content below the
        // top edge.
        if (top >= minimumOffset().y)
            want = std::max(want, minimumOffset().y);
        shiftContentOffset({ 0, want - top });
    }
}

void TableView::measureAround(IndexPath p, TableViewScrollPosition position)
{
    const Section& sec = sections_[p.section];
    double h = bounds().height();
    // Covers the side the scroll will reveal: a full view height above the row for Bottom, below
    // it for Top, and half on each side for Middle.
    double above = position == TableViewScrollPosition::Bottom ? h
        : position == TableViewScrollPosition::Middle          ? h / 2
                                                               : 0;
    double below = position == TableViewScrollPosition::Top ? h
        : position == TableViewScrollPosition::Middle       ? h / 2
                                                            : 0;
    bool changed = measureRow(p);
    long firstRow = p.row;
    double filled = 0;
    for (long r = p.row - 1; r >= 0 && filled < above; --r) {
        // measureRow stands on the left of the || on purpose: the other way round, the first
        // change would end the measuring of the remaining rows.
        changed = measureRow({ p.section, r }) || changed;
        filled += sec.rowHeight[r];
        firstRow = r;
    }
    filled = 0;
    for (long r = p.row + 1; r < static_cast<long>(sec.rowY.size()) && filled < below; ++r) {
        changed = measureRow({ p.section, r }) || changed;
        filled += sec.rowHeight[r];
    }
    // Starts at the topmost row measured, since any row from there down may have a new height.
    if (changed)
        restackFrom({ p.section, firstRow });
}

void TableView::heightsInserted(const std::vector<IndexPath>& added)
{
    if (!estimating())
        return;
    // One pass per section: a page of rows inserted at the top of a long table moves the rest
    // once, not once per row.
    for (std::size_t at = 0; at < added.size();) {
        long section = added[at].section;
        std::size_t end = at;
        while (end < added.size() && added[end].section == section)
            ++end;
        // No heights are kept for this section, so there is nothing to shift; computeGeometry
        // makes its slots.
        if (section < 0 || section >= static_cast<long>(measured_.size())) {
            at = end;
            continue;
        }
        auto& old = measured_[section];
        std::vector<std::optional<double>> rows;
        rows.reserve(old.size() + (end - at));
        std::size_t next = at;
        std::size_t from = 0;
        bool afterInserted = false;
        // Merges old heights and new empty slots by position. With old heights A, B, C and a row
        // inserted at 1, the result is A, empty, empty, C: the new row has no height yet, and B is
        // measured again because its neighbour above changed.
        while (from < old.size() || next < end) {
            // `added` holds positions in the new rows, ascending.
            if (next < end && added[next].row == static_cast<long>(rows.size())) {
                rows.emplace_back();
                ++next;
                afterInserted = true;
            } else if (from < old.size()) {
                // A row's height may follow its neighbour above (a time row in a chat).
                rows.push_back(afterInserted ? std::nullopt : old[from]);
                ++from;
                afterInserted = false;
            } else {
                break;  // a position past the end: the data source sizes the section anyway
            }
        }
        old = std::move(rows);
        at = end;
    }
}

void TableView::heightsDeleted(const std::vector<IndexPath>& removed)
{
    if (!estimating())
        return;
    // Goes from the back so the remaining positions stay right: after deleting row 3, row 1 is
    // still row 1.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        IndexPath d = *it;
        if (d.section < 0 || d.section >= static_cast<long>(measured_.size()))
            continue;
        auto& rows = measured_[d.section];
        if (d.row < 0 || d.row >= static_cast<long>(rows.size()))
            continue;
        rows.erase(rows.begin() + d.row);
        // The row that moved up now has a different neighbour above, which its height may depend
        // on, so it is measured again.
        if (d.row < static_cast<long>(rows.size()))
            rows[d.row].reset();
    }
}

void TableView::drawRect(GraphicsContext& g, const Rect&)
{
    bool grouped = style_ == TableViewStyle::Grouped;
    Font font = Font::system(grouped ? 13 : 14);
    Color textColor = Color::rgb(109, 109, 114);
    double width = bounds().width(), lh = font.lineHeight();
    for (const Section& sec : sections_) {
        // Paints titles in place for sections without a header view; one with a view shows its own
        // content.
        if (sec.title && !sec.headerView && sec.headerHeight > 0) {
            if (!grouped)
                g.fillRect({ 0, sec.headerY, width, sec.headerHeight }, Color::rgb(247, 247, 247));
            g.drawText(*sec.title, { 15, sec.headerY + sec.headerHeight - lh - 4, width - 30, lh },
                font, textColor);
        }
        if (sec.footerTitle && !sec.footerView && sec.footerHeight > 0)
            g.drawText(*sec.footerTitle, { 15, sec.footerY + 6, width - 30, lh }, font, textColor);
    }
}

void TableView::scrollToRow(IndexPath p, TableViewScrollPosition position, bool animated)
{
    if (p.section < 0 || p.section >= numberOfSections() || p.row < 0
        || p.row >= numberOfRowsInSection(p.section))
        return;
    if (heightsStale())
        computeGeometry();
    Rect r = rectForRow(p);
    // What a tab bar covers is out of sight.
    double h = bounds().height() - coveredBottom(), y = contentOffset().y;
    // Scrolls as little as possible. With 500 points in view from offset 100, a row at 600 to 644
    // ends below 600, so it is brought to the bottom with offset 144.
    if (position == TableViewScrollPosition::None) {
        if (r.y() < y)
            position = TableViewScrollPosition::Top;
        else if (r.maxY() > y + h)
            position = TableViewScrollPosition::Bottom;
        else
            return;  // already in full view
    }
    if (estimating()) {
        // Real heights can move or resize the row, so they are settled before the target is worked
        // out and the rectangle is read again.
        measureAround(p, position);
        r = rectForRow(p);
    }
    // For Middle the centres are lined up: a 44-point row at 1000 in a 500-point view gives 1000 +
    // 22 - 250 = 772.
    double target = position == TableViewScrollPosition::Top ? r.y()
        : position == TableViewScrollPosition::Middle        ? r.y() + r.height() / 2 - h / 2
                                                             : r.maxY() - h;
    // A row close to either end of the table cannot reach the wanted position, so the scroll stops
    // at the limit.
    target = std::clamp(target, minimumOffset().y, maximumOffset().y);
    setContentOffset({ contentOffset().x, target }, animated);
    if (!animated)
        layoutIfNeeded();
}

// Updates ----

void TableView::beginUpdates()
{
    // Calls may be nested; the layout waits until the depth is back at 0.
    ++updateDepth_;
}

void TableView::keepVisibleRowsInPlace()
{
    assert(updateDepth_ > 0 && "rows are kept in place through an update");
    if (visible_.empty())
        return;
    // visible_ is ordered, so its first entry is the topmost visible row. Call this before the
    // batch's inserts and deletes, so that remapRows can carry the path along.
    IndexPath first = visible_.begin()->first;
    anchor_ = Anchor { first, rectForRow(first).y() - bounds().y() };
}

void TableView::endUpdates()
{
    assert(updateDepth_ > 0 && "endUpdates without beginUpdates");
    // Where asserts are compiled out, an extra endUpdates is ignored here instead of taking the
    // depth below 0.
    if (updateDepth_ > 0 && --updateDepth_ == 0)
        geometryChanged();
}

void TableView::geometryChanged()
{
    loaded_ = false;
    if (updateDepth_ > 0)
        return;
    setNeedsLayout();
    // With no animation pending, the rows go straight to their new places.
    if (!animation_ && incoming_.empty() && incomingSections_.empty() && leaving_.empty()) {
        layoutIfNeeded();
        return;
    }
    animation_.reset();
    auto leaving = std::move(leaving_);
    leaving_.clear();
    View::animate(kRowAnimationSeconds, [&] {
        // Tells placeNewCell that cells made in this layout belong to an update, so they need a
        // starting place to animate from.
        layingOutUpdate_ = true;
        layoutIfNeeded();
        layingOutUpdate_ = false;
        // These cells are no longer in visible_, so the layout does not touch them; here they move
        // out and fade.
        for (auto& [cell, style] : leaving) {
            cell->setFrame(offstage(cell->frame(), style));
            cell->setAlpha(0);
        }
    });
    for (auto& [cell, style] : leaving) {
        std::weak_ptr<View> weak = cell;
        // Dropped once it has played out (a later update may have taken over its values).
        foundation::Clock::shared()->after(kRowAnimationSeconds, [weak] {
            if (auto c = weak.lock())
                c->removeFromSuperview();
        });
    }
    // Cleared after the layout because placeNewCell looks the styles up during it.
    incoming_.clear();
    incomingSections_.clear();
}

bool TableView::noteAnimation(TableViewRowAnimation style)
{
    // Without a window there is nobody to see it, so no animation is noted. A style noted earlier
    // in the same batch stays in force.
    if (style == TableViewRowAnimation::None || !window())
        return false;
    animation_ = style;
    return true;
}

void TableView::letCellLeave(
    const std::shared_ptr<TableViewCell>& cell, TableViewRowAnimation style)
{
    // The cell stays on screen until it has played out, but its row is gone, so it must not take
    // taps. It is not pooled, since another row could then claim it in mid-animation.
    cell->setUserInteractionEnabled(false);
    leaving_.emplace_back(cell, style);
}

void TableView::placeNewCell(TableViewCell& cell, IndexPath p, const Rect& frame)
{
    // During ordinary scrolling and reloads the cell goes straight to its place.
    if (!layingOutUpdate_) {
        cell.setFrame(frame);
        return;
    }
    std::optional<TableViewRowAnimation> style;
    // A style noted for the row itself takes precedence over that of its section.
    if (auto it = incoming_.find(p); it != incoming_.end())
        style = it->second;
    else if (auto s = incomingSections_.find(p.section); s != incomingSections_.end())
        style = s->second;
    // The start state is set without animation, so a reused cell does not slide over from its old
    // row. The final state set below then animates from here. A row that merely came into view
    // through the update has no style and appears in place.
    View::performWithoutAnimation([&] {
        cell.setFrame(style ? offstage(frame, *style) : frame);
        cell.setAlpha(style ? 0 : 1);
    });
    if (style) {
        cell.setFrame(frame);
        cell.setAlpha(1);
    }
}

// The map returns a row's new path, or nothing if the row is gone. State keyed by index path has
// to pass through here on an insert or delete, or it would point to the wrong row afterwards.
void TableView::remapRows(const std::function<std::optional<IndexPath>(IndexPath)>& map)
{
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    for (auto& [p, cell] : visible_) {
        if (auto to = map(p))
            moved.emplace(*to, cell);
        else if (animation_)
            letCellLeave(cell, *animation_);
        else
            recycle(cell);
    }
    visible_ = std::move(moved);
    std::map<IndexPath, TableViewRowAnimation> incoming;
    // Rows added earlier in the same batch are moved too, so their animation stays with them.
    for (auto& [p, style] : incoming_)
        if (auto to = map(p))
            incoming.emplace(*to, style);
    incoming_ = std::move(incoming);
    if (anchor_) {
        if (auto to = map(anchor_->path))
            anchor_->path = *to;
        else
            anchor_.reset();
    }
    std::set<IndexPath> selected;
    for (IndexPath p : selected_)
        if (auto to = map(p))
            selected.insert(*to);
    selected_ = std::move(selected);
    if (swiped_) {
        auto to = map(*swiped_);
        if (!to)
            closeSwipeActions();
        else
            swiped_ = to;
    }
    // Neighbours of a change may have become the last of their section: separators differ.
    for (auto& [p, cell] : visible_)
        configureCell(*cell, p);
}

namespace {

// Sorted, unique copies for shifting.
template <class T> std::vector<T> sortedUnique(std::vector<T> v)
{
    // The shifting loops rely on ascending order, and a duplicate would shift the rows after it
    // twice.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

}  // namespace

void TableView::insertRows(const std::vector<IndexPath>& paths, TableViewRowAnimation style)
{
    auto added = sortedUnique(paths);
    noteAnimation(style);
    remapRows([&](IndexPath p) -> std::optional<IndexPath> {
        // Inserted paths are positions in the new table, so p is compared after each step. With
        // rows 1 and 2 added, old row 1 becomes 2 and then 3.
        for (IndexPath a : added)
            if (a.section == p.section && a.row <= p.row)
                ++p.row;
        return p;
    });
    // Noted after remapRows, which would otherwise shift these new paths as if they were old rows.
    if (animation_)
        for (IndexPath a : added)
            incoming_[a] = style;
    heightsInserted(added);
    geometryChanged();
}

void TableView::deleteRows(const std::vector<IndexPath>& paths, TableViewRowAnimation style)
{
    auto removed = sortedUnique(paths);
    noteAnimation(style);
    remapRows([&](IndexPath p) -> std::optional<IndexPath> {
        // Deleted paths are positions in the old table, so p itself stays unchanged while the
        // shift is counted: with rows 1 and 3 deleted, row 5 becomes 3.
        long shift = 0;
        for (IndexPath d : removed) {
            if (d == p)
                return std::nullopt;
            if (d.section == p.section && d.row < p.row)
                ++shift;
        }
        return IndexPath { p.section, p.row - shift };
    });
    heightsDeleted(removed);
    geometryChanged();
}

void TableView::reloadRows(const std::vector<IndexPath>& paths, TableViewRowAnimation style)
{
    bool animated = noteAnimation(style);
    for (IndexPath p : paths) {
        // The new content may have another height, so the row is measured again.
        if (p.section >= 0 && p.section < static_cast<long>(measured_.size()) && p.row >= 0
            && p.row < static_cast<long>(measured_[p.section].size()))
            measured_[p.section][p.row].reset();
        auto it = visible_.find(p);
        if (it == visible_.end())
            continue;
        if (swiped_ && *swiped_ == p)
            closeSwipeActions();
        // The old cell plays its way out while a new one comes in at the same path. Without
        // animation it goes to the pool and can be used again at once.
        if (animated) {
            letCellLeave(it->second, style);
            incoming_[p] = style;
        } else {
            recycle(it->second);
        }
        // With the entry gone, the next layout asks the data source for this row. A path listed
        // twice is passed over the second time.
        visible_.erase(it);
    }
    geometryChanged();
}

void TableView::insertSections(const std::vector<long>& sections, TableViewRowAnimation style)
{
    auto added = sortedUnique(sections);
    if (noteAnimation(style)) {
        std::map<long, TableViewRowAnimation> shifted;
        // Sections inserted earlier in the batch move down before the new ones are noted, so that
        // the new ones are not shifted by themselves.
        for (auto& [s, st] : incomingSections_) {
            long to = s;
            for (long a : added)
                if (a <= to)
                    ++to;
            shifted.emplace(to, st);
        }
        incomingSections_ = std::move(shifted);
        for (long a : added)
            incomingSections_[a] = style;
    }
    remapRows([&](IndexPath p) -> std::optional<IndexPath> {
        for (long a : added)
            if (a <= p.section)
                ++p.section;
        return p;
    });
    // Going upward, each index is right by the time it is reached; one equal to the size appends.
    // The new list is empty until computeGeometry sizes it to the section's rows.
    for (long a : added)
        if (a >= 0 && a <= static_cast<long>(measured_.size()))
            measured_.insert(measured_.begin() + a, {});
    geometryChanged();
}

void TableView::deleteSections(const std::vector<long>& sections, TableViewRowAnimation style)
{
    auto removed = sortedUnique(sections);
    noteAnimation(style);
    remapRows([&](IndexPath p) -> std::optional<IndexPath> {
        long shift = 0;
        for (long d : removed) {
            if (d == p.section)
                return std::nullopt;
            if (d < p.section)
                ++shift;
        }
        return IndexPath { p.section - shift, p.row };
    });
    // From the back, so an erased section does not change the index of those still to go.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        if (*it >= 0 && *it < static_cast<long>(measured_.size()))
            measured_.erase(measured_.begin() + *it);
    geometryChanged();
}

void TableView::reloadSections(const std::vector<long>& sections, TableViewRowAnimation style)
{
    // All heights of the section are dropped, since its number of rows may change as well;
    // computeGeometry makes the slots again.
    for (long s : sections)
        if (s >= 0 && s < static_cast<long>(measured_.size()))
            measured_[s].clear();
    std::vector<IndexPath> rows;
    // Rows out of view have no cell to replace. The paths are collected first because reloadRows
    // erases from visible_ as it goes.
    for (auto& [p, cell] : visible_)
        if (std::find(sections.begin(), sections.end(), p.section) != sections.end())
            rows.push_back(p);
    reloadRows(rows, style);
}

}  // namespace ui
