// A wheel-like list picker on a table view: rows of one height (20 points on the 320-point
// screen, scaled by width), and after a drag (or a mouse wheel's scroll) the list snaps so
// that a whole row sits at the top. The row at the top is the selection. Main thread only.
#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

class PXPickerView;

class PXPickerViewDelegate {
public:
    virtual ~PXPickerViewDelegate() = default;
    [[nodiscard]] virtual long PXPickerViewNumberOfRows(PXPickerView& picker) = 0;
    // Optional: a row shows the title, or the view, when the delegate gives one.
    [[nodiscard]] virtual std::optional<std::string> PXPickerViewTitleForRow(
        PXPickerView& picker, long row)
    {
        return std::nullopt;
    }
    // `reusing` is the view this row's cell showed before (null the first time).
    [[nodiscard]] virtual std::shared_ptr<ui::View> PXPickerViewViewForRow(
        PXPickerView& picker, long row, std::shared_ptr<ui::View> reusing)
    {
        return nullptr;
    }
    virtual void PXPickerViewDidSelectRow(PXPickerView& picker, long row) { }
};

class PXPickerView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // Tag of a delegate's row view inside its cell.
    static constexpr long kRowViewTag = 19999;

    // Makes the picker and its list.
    [[nodiscard]] static std::shared_ptr<PXPickerView> create(const ui::Rect& frame);
    explicit PXPickerView(const ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "PXPickerView"; }

    // Builds the list once and fits it to the picker on every call.
    void setView();
    // Held weakly: the delegate is the screen that owns the picker.
    void setDelegate(std::weak_ptr<PXPickerViewDelegate> d) { delegate_ = std::move(d); }
    void reloadPickerView();
    // Scrolls `row` to the top, stores it and tells the delegate.
    void selectRow(long row, bool animated);
    [[nodiscard]] long selectedRowInPickerView() const { return selectedRow_; }
    [[nodiscard]] std::shared_ptr<ui::TableView> pickerTableView() const { return table_; }

    // Snapping ----
    // Row height on this screen: width / 320 × 20.
    [[nodiscard]] static double rowHeight();
    // The row a drag released without speed at offset `y` settles on: the nearest.
    [[nodiscard]] static long rowAfterDrag(double y, double rowHeight);
    // The row a fling settles on: a row boundary stays; between rows the direction of travel
    // since the drag ended decides (on towards later rows: the next, at most the last).
    [[nodiscard]] static long rowAfterDeceleration(
        double beginY, double endY, double rowHeight, long numberOfRows);

    // Overrides of TableViewDataSource:
    [[nodiscard]] long numberOfRowsInSection(ui::TableView& table, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView& table, ui::IndexPath path) override;
    // Overrides of TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(
        ui::TableView& table, ui::IndexPath path) override;
    [[nodiscard]] std::optional<ui::IndexPath> willSelectRow(
        ui::TableView& table, ui::IndexPath path) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndWheelScrolling(ui::ScrollView& scrollView) override;

private:
    void scrollRowToTop(long row, bool animated);
    void tellSelected();

    std::shared_ptr<ui::TableView> table_;
    std::weak_ptr<PXPickerViewDelegate> delegate_;
    long selectedRow_ = 0;
    long numberOfRows_ = 0;
    double scrollBeginOffsetY_ = 0;
    double scrollEndOffsetY_ = 0;
    bool hasExceedBottom_ = false;
};
