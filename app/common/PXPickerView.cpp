// The list picker. Snapping runs when the finger lifts without speed, or when a fling has come
// to rest; the animated scroll to the snapped row then ends in a scrolling-animation call, not
// another deceleration, so a snap never snaps again.
#include "app/common/PXPickerView.h"

#include "app/Categories/ui/LayoutScale.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDesignRowHeight = 20;
const char* const kCellIdentifier = "pickerViewCell";

}  // namespace

std::shared_ptr<PXPickerView> PXPickerView::create(const ui::Rect& frame)
{
    // setView hands the table a shared pointer to the picker, and shared_from_this works only once
    // a shared_ptr owns the object. So the set-up is done here and not in the constructor, and a
    // picker has to be made through create.
    auto picker = std::make_shared<PXPickerView>(frame);
    picker->setView();
    return picker;
}

PXPickerView::PXPickerView(const ui::Rect& frame)
    : ui::View(frame)
{
}

double PXPickerView::rowHeight()
{
    return layout::widthScaled(kDesignRowHeight);
}

long PXPickerView::rowAfterDrag(double y, double rowHeight)
{
    // Rounds to the nearest row, a half going up: with rows of 20, y = 29 gives 1 and y = 30 gives
    // 2.
    return static_cast<long>(std::floor(y / rowHeight + 0.5));
}

long PXPickerView::rowAfterDeceleration(
    double beginY, double endY, double rowHeight, long numberOfRows)
{
    // Goes on in the direction of the scroll, not to the nearest row. With 10 rows of 20, an end
    // at 47 is 2.35 rows: coming from 30 it gives row 3, coming from 90 row 2. Moving down stops
    // at the last row, and an end exactly on a row keeps that row.
    double rows = endY / rowHeight;
    long whole = static_cast<long>(std::floor(rows));
    if (rows == static_cast<double>(whole))
        return whole;
    if (endY - beginY >= 0)
        return std::min(whole + 1, numberOfRows - 1);
    return whole;
}

void PXPickerView::setView()
{
    if (!table_)
        table_ = std::make_shared<ui::TableView>();
    table_->setFrame({ 0, 0, bounds().width(), bounds().height() });
    table_->setBackgroundColor(ui::Color::clear());
    table_->showsVerticalScrollIndicator = false;
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    auto self = std::static_pointer_cast<PXPickerView>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    table_->rowHeight = rowHeight();
    table_->removeFromSuperview();
    addSubview(table_);
}

void PXPickerView::reloadPickerView()
{
    if (table_)
        table_->reloadData();
}

void PXPickerView::selectRow(long row, bool animated)
{
    selectedRow_ = row;
    scrollRowToTop(row, animated);
    tellSelected();
}

void PXPickerView::scrollRowToTop(long row, bool animated)
{
    // numberOfRows_ is the count last given to the table, so rows the delegate has added since
    // then cannot be scrolled to before a reload.
    if (table_ && row >= 0 && row < numberOfRows_)
        table_->scrollToRow({ 0, row }, ui::TableViewScrollPosition::Top, animated);
}

void PXPickerView::tellSelected()
{
    if (auto d = delegate_.lock())
        d->PXPickerViewDidSelectRow(*this, selectedRow_);
}

long PXPickerView::numberOfRowsInSection(ui::TableView&, long)
{
    auto d = delegate_.lock();
    numberOfRows_ = d ? std::max(0L, d->PXPickerViewNumberOfRows(*this)) : 0;
    return numberOfRows_;
}

std::shared_ptr<ui::TableViewCell> PXPickerView::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell)
        cell
            = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    cell->setBackgroundColor(ui::Color::clear());
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    auto d = delegate_.lock();
    if (!d)
        return cell;
    if (auto title = d->PXPickerViewTitleForRow(*this, path.row))
        cell->textLabel().setText(*title);
    // A reused cell can still hold the view of its former row under this tag. The delegate gets it
    // to fill again; when it returns another one, the old view is taken out, or both would be in
    // the cell.
    auto old = cell->viewWithTag(kRowViewTag);
    if (auto view = d->PXPickerViewViewForRow(*this, path.row, old)) {
        if (old && old != view)
            old->removeFromSuperview();
        view->setTag(kRowViewTag);
        if (view->superviewPtr() != cell.get())
            cell->addSubview(view);
        cell->textLabel().setText("");
    }
    return cell;
}

std::optional<double> PXPickerView::heightForRow(ui::TableView&, ui::IndexPath)
{
    return rowHeight();
}

// Tapping a row does nothing: only the list's position chooses.
std::optional<ui::IndexPath> PXPickerView::willSelectRow(ui::TableView&, ui::IndexPath)
{
    return std::nullopt;
}

void PXPickerView::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate)
{
    double y = scrollView.contentOffset().y;
    // This is the offset where the finger lifts, so the direction worked out later is that of the
    // fling and not of the drag before it.
    scrollBeginOffsetY_ = y;
    if (willDecelerate) {
        // Judged now, as the list may have sprung back by the time the fling ends. With content
        // 200 high in a frame of 100, lifting at y = 110 sets the flag, and the end of the fling
        // then takes the last row.
        hasExceedBottom_ = y > scrollView.contentSize().height - scrollView.frame().height();
        return;
    }
    double r = rowHeight();
    selectedRow_ = rowAfterDrag(y, r);
    // Exactly on a row, as at y = 40 with rows of 20, nothing scrolls, but the delegate is still
    // told.
    if (y / r != static_cast<double>(selectedRow_))
        scrollRowToTop(selectedRow_, true);
    tellSelected();
}

// A mouse wheel's scroll ends where its last notch left the list, as a slow drag does.
void PXPickerView::scrollViewDidEndWheelScrolling(ui::ScrollView& scrollView)
{
    scrollViewDidEndDragging(scrollView, false);
}

void PXPickerView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView)
{
    if (hasExceedBottom_) {
        selectedRow_ = numberOfRows_ - 1;
        scrollRowToTop(selectedRow_, true);
        tellSelected();
        return;
    }
    scrollEndOffsetY_ = scrollView.contentOffset().y;
    selectedRow_
        = rowAfterDeceleration(scrollBeginOffsetY_, scrollEndOffsetY_, rowHeight(), numberOfRows_);
    scrollRowToTop(selectedRow_, true);
    tellSelected();
}
