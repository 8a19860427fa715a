// Table geometry and cell reuse. Row positions are computed once per reload; each layout pass
// hands the cells of rows that left the visible band back to the reuse pool before asking the
// data source for the rows that entered it.
#include "platform/ui/TableView.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace ui {

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame)
    , style_(style)
{
    setBackgroundColor(
        style == TableViewStyle::Grouped ? Color::rgb(239, 239, 244) : Color::white());
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> d)
{
    dataSource_ = std::move(d);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d)
{
    ScrollView::setDelegate(d);
    delegate_ = std::move(d);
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

long TableView::numberOfRowsInSection(long s) const
{
    return s >= 0 && s < numberOfSections() ? static_cast<long>(sections_[s].rowY.size()) : 0;
}

void TableView::computeGeometry()
{
    sections_.clear();
    for (auto& h : headerViews_)
        if (h)
            h->removeFromSuperview();
    headerViews_.clear();
    auto ds = dataSource_.lock();
    auto dg = delegate_.lock();
    double y = tableHeader_ ? tableHeader_->frame().height() : 0;
    if (tableHeader_)
        tableHeader_->setFrame({ 0, 0, bounds().width(), y });
    long count = ds ? std::max(0L, ds->numberOfSections(*this)) : 0;
    for (long s = 0; s < count; ++s) {
        Section sec;
        sec.title = ds->titleForHeaderInSection(*this, s);
        double defaultHeader = sectionHeaderHeight >= 0 ? sectionHeaderHeight
            : sec.title                         ? (style_ == TableViewStyle::Grouped ? 35 : 28)
            : style_ == TableViewStyle::Grouped ? 18
                                                : 0;
        std::shared_ptr<View> headerView = dg ? dg->viewForHeaderInSection(*this, s) : nullptr;
        sec.headerHeight
            = dg ? dg->heightForHeaderInSection(*this, s).value_or(defaultHeader) : defaultHeader;
        sec.headerY = y;
        if (headerView) {
            headerView->setFrame({ 0, y, bounds().width(), sec.headerHeight });
            addSubview(headerView);
        }
        headerViews_.push_back(headerView);
        y += sec.headerHeight;
        long rows = std::max(0L, ds->numberOfRowsInSection(*this, s));
        for (long r = 0; r < rows; ++r) {
            double h = dg ? dg->heightForRow(*this, { s, r }).value_or(rowHeight) : rowHeight;
            sec.rowY.push_back(y);
            sec.rowHeight.push_back(h);
            y += h;
        }
        sections_.push_back(std::move(sec));
    }
    if (tableFooter_) {
        double h = tableFooter_->frame().height();
        tableFooter_->setFrame({ 0, y, bounds().width(), h });
        y += h;
    }
    setContentSize({ bounds().width(), y });
    loaded_ = true;
}

void TableView::reloadData()
{
    for (auto& [path, cell] : visible_) {
        cell->removeFromSuperview();
        reusable_[cell->reuseIdentifier()].push_back(cell);
    }
    visible_.clear();
    loaded_ = false;
    setNeedsLayout();
    layoutIfNeeded();
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier)
{
    auto it = reusable_.find(identifier);
    if (it == reusable_.end() || it->second.empty())
        return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

Rect TableView::rectForRow(IndexPath p) const
{
    if (p.section < 0 || p.section >= numberOfSections() || p.row < 0
        || p.row >= numberOfRowsInSection(p.section))
        return {};
    const Section& s = sections_[p.section];
    return { 0, s.rowY[p.row], bounds().width(), s.rowHeight[p.row] };
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const
{
    for (long s = 0; s < numberOfSections(); ++s)
        for (long r = 0; r < numberOfRowsInSection(s); ++r)
            if (rectForRow({ s, r }).contains(p))
                return IndexPath { s, r };
    return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath p) const
{
    auto it = visible_.find(p);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const
{
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [p, c] : visible_)
        out.push_back(c);
    return out;
}

void TableView::layoutSubviews()
{
    if (!loaded_)
        computeGeometry();
    auto ds = dataSource_.lock();
    double top = bounds().y(), bottom = bounds().maxY();
    std::map<IndexPath, std::shared_ptr<TableViewCell>> keep;
    for (long s = 0; s < numberOfSections(); ++s) {
        for (long r = 0; r < numberOfRowsInSection(s); ++r) {
            Rect rect = rectForRow({ s, r });
            if (rect.maxY() <= top || rect.y() >= bottom)
                continue;
            if (auto it = visible_.find({ s, r }); it != visible_.end()) {
                keep[{ s, r }] = it->second;
                visible_.erase(it);
            }
        }
    }
    for (auto& [p, cell] : visible_) {
        cell->removeFromSuperview();
        reusable_[cell->reuseIdentifier()].push_back(cell);
    }
    visible_ = std::move(keep);
    for (long s = 0; s < numberOfSections() && ds; ++s) {
        for (long r = 0; r < numberOfRowsInSection(s); ++r) {
            Rect rect = rectForRow({ s, r });
            if (rect.maxY() <= top || rect.y() >= bottom)
                continue;
            auto& cell = visible_[{ s, r }];
            if (!cell) {
                cell = ds->cellForRow(*this, { s, r });
                if (!cell)
                    cell = std::make_shared<TableViewCell>();
                insertSubview(cell, 0);
            }
            cell->setFrame(rect);
            bool lastInSection = r + 1 == numberOfRowsInSection(s);
            if (separatorStyle == TableViewSeparatorStyle::SingleLine && !lastInSection)
                cell->separatorColor = separatorColor;
            else
                cell->separatorColor.reset();
            cell->setSelected(selected_ && *selected_ == IndexPath { s, r });
        }
    }
}

void TableView::drawRect(GraphicsContext& g, const Rect&)
{
    Font font = Font::system(style_ == TableViewStyle::Grouped ? 13 : 14);
    for (long s = 0; s < numberOfSections(); ++s) {
        const Section& sec = sections_[s];
        if (sec.title && !headerViews_[s] && sec.headerHeight > 0) {
            if (style_ == TableViewStyle::Plain)
                g.fillRect({ 0, sec.headerY, bounds().width(), sec.headerHeight },
                    Color::rgb(247, 247, 247));
            double lh = font.lineHeight();
            g.drawText(*sec.title,
                { 15, sec.headerY + sec.headerHeight - lh - 4, bounds().width() - 30, lh }, font,
                Color::rgb(109, 109, 114));
        }
    }
}

void TableView::selectRow(IndexPath p)
{
    if (selected_)
        if (auto c = cellForRowAtIndexPath(*selected_))
            c->setSelected(false);
    selected_ = p;
    if (auto c = cellForRowAtIndexPath(p))
        c->setSelected(true);
}

void TableView::deselectRow(IndexPath p, bool)
{
    if (selected_ && *selected_ == p)
        selected_.reset();
    if (auto c = cellForRowAtIndexPath(p))
        c->setSelected(false);
}

void TableView::scrollToRow(IndexPath p)
{
    Rect r = rectForRow(p);
    Point mx = maximumOffset();
    setContentOffset({ contentOffset().x, std::clamp(r.y(), minimumOffset().y, mx.y) });
    layoutIfNeeded();
}

void TableView::touchesBegan(const Touches& t)
{
    if (t.empty())
        return;
    touched_ = indexPathForRowAtPoint(t.front()->locationIn(this));
    if (touched_)
        if (auto c = cellForRowAtIndexPath(*touched_))
            c->setHighlighted(true);
}

void TableView::touchesEnded(const Touches& t)
{
    if (!touched_ || t.empty())
        return;
    IndexPath p = *touched_;
    touched_.reset();
    if (auto c = cellForRowAtIndexPath(p))
        c->setHighlighted(false);
    if (indexPathForRowAtPoint(t.front()->locationIn(this)) != p)
        return;
    selectRow(p);
    if (auto d = delegate_.lock())
        d->didSelectRow(*this, p);
}

void TableView::touchesCancelled(const Touches&)
{
    if (touched_)
        if (auto c = cellForRowAtIndexPath(*touched_))
            c->setHighlighted(false);
    touched_.reset();
}

}  // namespace ui
