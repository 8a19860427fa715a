/*
 * Drives a picker in a test window with simulated drags, wheel steps and a test clock, and checks
 * which row it settles on and what its delegate hears. The fixture builds a picker seven rows high
 * over a recording row source, loads it and lays it out, so a test can move it at once. After a
 * movement the tests compare the selected row, the table's offset measured in rows, and the
 * recorded delegate calls. Row height follows the screen width, so positions are expressed in
 * rows, and the screen size has to be set before the picker is built.
 */
#include "app/common/PXPickerView.h"

#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class Rows : public PXPickerViewDelegate {
public:
    long PXPickerViewNumberOfRows(PXPickerView&) override { return count; }
    std::optional<std::string> PXPickerViewTitleForRow(PXPickerView&, long row) override
    {
        return "第" + std::to_string(row) + "行";
    }
    void PXPickerViewDidSelectRow(PXPickerView&, long row) override { selected.push_back(row); }
    // Changing this after the picker has loaded needs a reloadPickerView call, because makePicker
    // has already loaded 30 rows.
    long count = 30;
    // Keeps the calls in order, repeats included, so a test can tell one report from two.
    std::vector<long> selected;
};

class PXPickerViewTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        makePicker();
    }
    void makePicker()
    {
        // Loops call this once per case, so the earlier picker has to leave the window or two
        // would lie on the same spot. On the first call, from SetUp, there is none yet.
        if (picker)
            picker->removeFromSuperview();
        // A new row source starts with an empty record, so a case sees only its own reports. The
        // fixture keeps it alive however the picker holds it.
        rows = std::make_shared<Rows>();
        // The height is computed from the current screen, for example 7 * 23.4375 = 164.0625
        // points at a width of 375.
        picker = PXPickerView::create({ 100, 100, 120, PXPickerView::rowHeight() * 7 });
        picker->setDelegate(rows);
        picker->reloadPickerView();
        window->addSubview(picker);
        window->layoutIfNeeded();
    }
    // Drags the list by `rowsOn` rows towards later rows over `seconds`, then lets the clock run
    // until everything has come to rest.
    void dragBy(double rowsOn, double seconds)
    {
        ui::Rect f = picker->convertRectTo(picker->bounds(), nullptr);
        double dy = rowsOn * PXPickerView::rowHeight();
        // The finger starts near the bottom edge and moves up, which brings later rows in. At
        // 23.4375 points a row, 2.6 rows is 60.9375 points of travel.
        ui::Point from { f.midX(), f.maxY() - 10 };
        ui::drive::drag(*window, from, { from.x, from.y - dy }, seconds, 12);
        clock->runFor(10);
    }
    [[nodiscard]] double offsetRows() const
    {
        // Row n is chosen when the offset is n row heights, so a whole number here means the list
        // rests exactly on a row.
        return picker->pickerTableView()->contentOffset().y / PXPickerView::rowHeight();
    }

    std::shared_ptr<Rows> rows;
    std::shared_ptr<PXPickerView> picker;
};

TEST_F(PXPickerViewTest, RowHeightFollowsTheScreenWidth)
{
    struct Case {
        ui::Size screen;
        double height;
    };
    // The expected heights are the width divided by 16: 320 / 16 = 20, 375 / 16 = 23.4375 and 414
    // / 16 = 25.875.
    for (const Case& c : { Case { { 320, 568 }, 20 }, Case { { 375, 667 }, 23.4375 },
             Case { { 414, 736 }, 25.875 } }) {
        SCOPED_TRACE(c.screen.width);
        ui::Screen::setSize(c.screen);
        EXPECT_DOUBLE_EQ(PXPickerView::rowHeight(), c.height);
        // The picker from SetUp was sized for the earlier screen, so it is rebuilt after the size
        // changes.
        makePicker();
        auto cell = picker->pickerTableView()->cellForRowAtIndexPath({ 0, 1 });
        ASSERT_TRUE(cell);
        EXPECT_DOUBLE_EQ(cell->frame().height(), c.height);
        EXPECT_EQ(cell->textLabel().text(), "第1行");
        EXPECT_EQ(cell->reuseIdentifier(), "pickerViewCell");
    }
}

// Calls the two static snapping functions directly, without a view or clock. A slow drag rounds to
// the nearest row. A fling rounds in its direction of travel, so the same end at 5.5 rows gives 6
// when it began at 2 and 5 when it began at 9.
TEST_F(PXPickerViewTest, SnappingArithmetic)
{
    struct Case {
        const char* name;
        double beginRows, endRows;
        long expected;
    };
    // With 20-point rows, 2.6 rows is an offset of 52 points and 5.5 rows is 110.
    const double r = 20;
    for (const Case& c : { Case { "slow drag at 2.6 rows", 2.6, 2.6, 3 },
             Case { "slow drag at 2.4 rows", 2.4, 2.4, 2 } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PXPickerView::rowAfterDrag(c.endRows * r, r), c.expected);
    }
    for (const Case& c : { Case { "fling down the list ends between 5 and 6", 2, 5.5, 6 },
             Case { "fling back up ends between 5 and 6", 9, 5.5, 5 },
             Case { "fling ends on a row", 2, 5, 5 },
             Case { "fling towards later rows stops at the last", 20, 29.5, 29 } }) {
        SCOPED_TRACE(c.name);
        // The last argument is the row count. An end at 29.5 going down would round up to 30, one
        // past the last index, so the result is held at 29.
        EXPECT_EQ(
            PXPickerView::rowAfterDeceleration(c.beginRows * r, c.endRows * r, r, 30), c.expected);
    }
}

TEST_F(PXPickerViewTest, SlowDragSnapsToTheNearestRow)
{
    struct Case {
        double rowsOn;
        long row;
    };
    for (const Case& c : { Case { 2.6, 3 }, Case { 2.4, 2 }, Case { 5, 5 } }) {
        SCOPED_TRACE(c.rowsOn);
        makePicker();
        // Twenty seconds for a few rows leaves the finger almost no speed at release, so
        // nearest-row rounding decides the result and not a fling.
        dragBy(c.rowsOn, 20);
        EXPECT_EQ(picker->selectedRowInPickerView(), c.row);
        EXPECT_DOUBLE_EQ(offsetRows(), c.row);
        ASSERT_FALSE(rows->selected.empty());
        // Only the last report is compared, so the test does not fix how many are made.
        EXPECT_EQ(rows->selected.back(), c.row);
    }
}

// The mouse wheel over the list (the window's wheel, as the desktop window hands it on, 40
// points a notch): once it rests, the list snaps as after a slow drag to the nearest whole row
// and tells the delegate that row, once.
TEST_F(PXPickerViewTest, TheMouseWheelEndsOnTheNearestRowAndTellsIt)
{
    struct Case {
        const char* name;
        std::vector<double> steps;  // points, positive towards later rows
        long row;
    };
    // Rows are 23.4375 points high on the 375-point screen.
    ASSERT_DOUBLE_EQ(PXPickerView::rowHeight(), 23.4375);
    for (const Case& c : { Case { "one notch: 1.7 rows", { 40 }, 2 },
             Case { "two notches: 3.4 rows", { 40, 40 }, 3 },
             Case { "touchpad steps: 1.28 rows", { 10, 10, 10 }, 1 } }) {
        SCOPED_TRACE(c.name);
        makePicker();
        ui::Rect f = picker->convertRectTo(picker->bounds(), nullptr);
        for (double step : c.steps) {
            EXPECT_TRUE(window->scrollWheel({ f.midX(), f.midY() }, { 0, step }));
            // The pause is short enough for the next step to join the same movement, so three
            // steps of 10 points count as 30, or 1.28 rows, and are not snapped one by one.
            clock->runFor(0.05);
        }
        EXPECT_TRUE(rows->selected.empty()) << "told only when the wheel rests";
        clock->runFor(2);
        // Comparing the whole list makes a second report of the same row fail too.
        EXPECT_EQ(rows->selected, std::vector<long> { c.row });
        EXPECT_EQ(picker->selectedRowInPickerView(), c.row);
        EXPECT_DOUBLE_EQ(offsetRows(), c.row);
    }
}

TEST_F(PXPickerViewTest, FlingComesToRestOnAWholeRow)
{
    // Four rows are 93.75 points, covered in a tenth of a second, so the list runs on after
    // release. Where it stops depends on the deceleration, so the test asks only for a row beyond
    // 4 and for selection, offset and report to agree.
    dragBy(4, 0.1);
    long row = picker->selectedRowInPickerView();
    EXPECT_GT(row, 4);
    EXPECT_DOUBLE_EQ(offsetRows(), row);
    ASSERT_FALSE(rows->selected.empty());
    EXPECT_EQ(rows->selected.back(), row);
}

TEST_F(PXPickerViewTest, FlingPastTheBottomEndsOnTheLastRow)
{
    rows->count = 10;
    picker->reloadPickerView();
    // Twenty rows of travel go well beyond the last of ten rows, whose index is 9.
    dragBy(20, 0.1);
    EXPECT_EQ(picker->selectedRowInPickerView(), 9);
    ASSERT_FALSE(rows->selected.empty());
    EXPECT_EQ(rows->selected.back(), 9);
}

TEST_F(PXPickerViewTest, SelectingInCodeScrollsAndTellsTheDelegate)
{
    // A selection made in code is reported through the same delegate call as one made by hand,
    // once, and without animation the offset is right immediately.
    picker->selectRow(12, false);
    EXPECT_EQ(picker->selectedRowInPickerView(), 12);
    EXPECT_DOUBLE_EQ(offsetRows(), 12);
    EXPECT_EQ(rows->selected, (std::vector<long> { 12 }));
    // A tap on a row chooses nothing.
    auto cell = picker->pickerTableView()->cellForRowAtIndexPath({ 0, 14 });
    ASSERT_TRUE(cell);
    ASSERT_TRUE(ui::drive::tap(*cell));
    EXPECT_EQ(picker->selectedRowInPickerView(), 12);
    // Still the single call made by selectRow, so the tap added no report.
    EXPECT_EQ(rows->selected.size(), 1u);
}

// Supplies a view for a row and notes whether the picker offered an old one to refill.
class ViewRows : public Rows {
public:
    std::shared_ptr<ui::View> PXPickerViewViewForRow(
        PXPickerView&, long row, std::shared_ptr<ui::View> reusing) override
    {
        reused.push_back(reusing != nullptr);
        // The cast succeeds because the views handed out here are labels, so an offered view is
        // one of them coming back.
        auto label = reusing ? std::dynamic_pointer_cast<ui::Label>(reusing)
                             : std::make_shared<ui::Label>(ui::Rect { 0, 0, 120, 20 });
        label->setText(std::to_string(row) + " 时");
        return label;
    }
    std::vector<bool> reused;
};

TEST_F(PXPickerViewTest, RowViewsReplaceTheTitleAndAreHandedBackOnReuse)
{
    auto viewRows = std::make_shared<ViewRows>();
    picker->setDelegate(viewRows);
    picker->reloadPickerView();
    // Layout builds the cells, which have to exist before one can be looked up.
    window->layoutIfNeeded();
    auto cell = picker->pickerTableView()->cellForRowAtIndexPath({ 0, 2 });
    ASSERT_TRUE(cell);
    // The inherited title method would still return text for this row, so an empty title shows
    // that the view took its place.
    EXPECT_EQ(cell->textLabel().text(), "");
    auto rowView = cell->viewWithTag(PXPickerView::kRowViewTag);
    ASSERT_TRUE(rowView);
    EXPECT_EQ(ui::drive::textOf(*rowView), "2 时");
    // The title (made when asked for above) and the row view; no detail was ever made.
    EXPECT_EQ(ui::drive::findAllOf<ui::Label>(*cell).size(), 2u);

    // Jumping from the top to row 20 moves the first cells off screen, so they and their row views
    // become available for reuse.
    picker->selectRow(20, false);
    window->layoutIfNeeded();
    EXPECT_NE(
        std::find(viewRows->reused.begin(), viewRows->reused.end(), true), viewRows->reused.end());
    auto later = picker->pickerTableView()->cellForRowAtIndexPath({ 0, 21 });
    ASSERT_TRUE(later);
    // A reused view that kept its old text would show a lower number here.
    EXPECT_EQ(ui::drive::textOf(*later->viewWithTag(PXPickerView::kRowViewTag)), "21 时");
}

TEST_F(PXPickerViewTest, NoDelegateNoRows)
{
    picker->setDelegate({});
    picker->reloadPickerView();
    EXPECT_EQ(picker->pickerTableView()->numberOfRowsInSection(0), 0);
}

}  // namespace
