/*
 * Swipes table cells open and closed in a test window and checks their buttons, slide distance and
 * delegate calls. A list object serves as both data source and cell delegate: it creates or reuses
 * cells, and when one is about to open it closes the others and logs how many were open. The
 * fixture fixes the text width, so button widths and slide distances can be computed exactly, and
 * it runs the clock past the slide before results are read. The last tests cover a table that
 * reports swipe directions and a scroll view that passes touches to its parent.
 */
#include "app/common/RXTableViewCell.h"
#include "app/common/JTCellScrollView.h"
#include "app/common/SwipeGesTableView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kRowHeight = 64;

// A table of swipe cells whose screen closes the other open cells, as the list screens do.
class SwipeList : public ui::TableViewDataSource, public RXTableViewCellDelegate {
public:
    long numberOfRowsInSection(ui::TableView&, long) override { return rows; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override
    {
        // Null when there is nothing to reuse, in which case a new cell is built below.
        auto cell = std::dynamic_pointer_cast<RXTableViewCell>(table.dequeueReusableCell("swipe"));
        // A reused cell has to be given the new path as well as the titles, because its buttons
        // report that path when pressed.
        if (cell)
            cell->reuseCell(titlesFor(path), colors, kRowHeight, path, self);
        else
            cell = std::make_shared<RXTableViewCell>(ui::TableViewCellStyle::Default, "swipe",
                titlesFor(path), colors, kRowHeight, path, self);
        cell->textLabel().setText("row " + std::to_string(path.row));
        return cell;
    }
    void buttonClicked(long index, ui::IndexPath path) override
    {
        events.push_back("clicked " + std::to_string(index) + " row " + std::to_string(path.row));
    }
    void closeOtherCellLeftSwipe() override
    {
        int open = 0;
        // The visible cells include the one being opened. It is not yet marked open when this call
        // arrives, so it is not counted: opening the first cell logs "0 open".
        for (auto& cell : table->visibleCells())
            if (auto swipe = std::dynamic_pointer_cast<RXTableViewCell>(cell)) {
                // Counted before closeSwipe, which clears the flag.
                open += swipe->swipeLeft();
                swipe->closeSwipe();
            }
        events.push_back("close others (" + std::to_string(open) + " open)");
    }
    std::vector<std::string> titlesFor(ui::IndexPath path) const
    {
        return path.row == oddRow ? oddTitles : titles;
    }

    long rows = 5;
    std::vector<std::string> titles { "置顶", "删除" };
    std::vector<std::string> oddTitles { "标为已读" };
    long oddRow = -1;
    std::vector<ui::Color> colors { ui::Color::rgb(199, 199, 204), ui::Color::rgb(255, 61, 31) };
    // Weak, since a shared pointer to itself would keep the list alive forever. Cells receive it
    // as their delegate.
    std::weak_ptr<SwipeList> self;
    ui::TableView* table = nullptr;
    std::vector<std::string> events;
};

class RXTableViewCellTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // 16-point text: each character 16 wide, so "置顶" and "删除" make buttons of 52.
        ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
        list = std::make_shared<SwipeList>();
        // Has to be set before the table lays out, because cells take the delegate from here when
        // they are created.
        list->self = list;
        table = std::make_shared<ui::TableView>(ui::Screen::bounds());
        table->rowHeight = kRowHeight;
        list->table = table.get();
        table->setDataSource(list);
        window->addSubview(table);
        // Creates the visible cells, so tests can look them up straight away.
        window->layoutIfNeeded();
    }
    std::shared_ptr<RXTableViewCell> cell(long row)
    {
        // Looked up afresh on every call, so it finds the current cell after a reload.
        return std::dynamic_pointer_cast<RXTableViewCell>(table->cellForRowAtIndexPath({ 0, row }));
    }
    void swipeRow(long row, bool left)
    {
        ui::Rect f = table->rectForRow({ 0, row });
        // rectForRow gives a position in the scrolled content, and subtracting the offset turns it
        // into a place on the window. Row 2 of an unscrolled table is at 2 * 64 + 32 = 160.
        double y = f.midY() - table->contentOffset().y;
        ui::Point a { 300, y }, b { 150, y };
        ui::drive::swipe(*window, left ? a : b, left ? b : a);
        // Waits slightly longer than the slide, so callers see the final position.
        clock->runFor(RXTableViewCell::kSlideSeconds + 0.1);
    }
    // How far row `row`'s content has slid left.
    double slid(long row)
    {
        auto c = cell(row);
        // A closed row is centred at 375 / 2 = 187.5. With its centre at 83.5 it has slid 104.
        return ui::Screen::size().width / 2 - c->contentCellView()->center().x;
    }

    std::shared_ptr<SwipeList> list;
    std::shared_ptr<ui::TableView> table;
};

TEST_F(RXTableViewCellTest, FirstTitleIsTheRightmostButtonAndASwipeUncoversExactlyTheRow)
{
    auto c = cell(0);
    ASSERT_TRUE(c);
    auto buttons = c->buttonContentView()->subviews();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(ui::drive::textOf(*buttons[0]), "置顶");
    // Two characters of 16 plus 20 make 52, so the first button starts at 323 and the second, to
    // its left, at 271.
    EXPECT_EQ(buttons[0]->frame(), (ui::Rect { 375 - 52, 0, 52, kRowHeight }));
    EXPECT_EQ(ui::drive::textOf(*buttons[1]), "删除");
    EXPECT_EQ(buttons[1]->frame(), (ui::Rect { 375 - 104, 0, 52, kRowHeight }));
    // This is the left edge of the leftmost button, 271, and the row slides 375 - 271 = 104 to
    // uncover both.
    EXPECT_EQ(c->buttonMaxX(), 375 - 104);
    EXPECT_EQ(buttons[1]->backgroundColor(), ui::Color::rgb(255, 61, 31));

    EXPECT_FALSE(c->swipeLeft());
    swipeRow(0, true);
    EXPECT_TRUE(c->swipeLeft());
    EXPECT_DOUBLE_EQ(slid(0), 104);
    saveArtifact(*window, "swipe-cell-open", "common");

    // Both buttons can now be pressed; the cell stays open.
    ASSERT_TRUE(ui::drive::tapButton(*window, "删除"));
    ASSERT_TRUE(ui::drive::tapButton(*window, "置顶"));
    EXPECT_TRUE(c->swipeLeft());
    // The first entry comes from the swipe itself. The numbers are title indexes, so "删除" reports
    // 1 although it lies further left.
    EXPECT_EQ(list->events,
        (std::vector<std::string> {
            "close others (0 open)", "clicked 1 row 0", "clicked 0 row 0" }));
}

TEST_F(RXTableViewCellTest, SwipesOnlyChangeStateWhenThereIsSomethingToDo)
{
    struct Step {
        bool left;
        bool open;
        double slid;
        // A running total over the steps, not the calls made by one step.
        std::size_t delegateCalls;
    };
    // Right on closed: nothing. Left opens. Left again: nothing (and no second call). Right closes.
    std::vector<Step> steps { { false, false, 0, 0 }, { true, true, 104, 1 },
        { true, true, 104, 1 }, { false, false, 0, 1 } };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        // The steps act on the same row in turn, so each starts from the state the one before
        // left.
        swipeRow(1, steps[i].left);
        EXPECT_EQ(cell(1)->swipeLeft(), steps[i].open);
        EXPECT_DOUBLE_EQ(slid(1), steps[i].slid);
        EXPECT_EQ(list->events.size(), steps[i].delegateCalls);
    }
}

TEST_F(RXTableViewCellTest, OpeningOneCellClosesTheOtherFirst)
{
    swipeRow(0, true);
    swipeRow(2, true);
    EXPECT_FALSE(cell(0)->swipeLeft());
    EXPECT_DOUBLE_EQ(slid(0), 0);
    EXPECT_TRUE(cell(2)->swipeLeft());
    // "1 open" shows that row 0 was still open when row 2 asked, and was closed by that call.
    EXPECT_EQ(list->events,
        (std::vector<std::string> { "close others (0 open)", "close others (1 open)" }));
}

TEST_F(RXTableViewCellTest, FewerColoursThanTitlesLeaveTheRestPlain)
{
    // One colour for two titles: the first button takes it, and the second keeps the background of
    // a newly made button.
    list->colors = { ui::Color::rgb(255, 61, 31) };
    // The existing cells were built with the old colours, so the table has to load them again.
    table->reloadData();
    window->layoutIfNeeded();
    auto buttons = cell(0)->buttonContentView()->subviews();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->backgroundColor(), ui::Color::rgb(255, 61, 31));
    EXPECT_EQ(buttons[1]->backgroundColor(), ui::Button().backgroundColor());
}

TEST_F(RXTableViewCellTest, ReusedOpenCellComesBackClosedWithTheNewRowsButtons)
{
    // Built outside the table so that the test decides when the cell is reused, and with which
    // row.
    auto c = std::make_shared<RXTableViewCell>(ui::TableViewCellStyle::Default, "swipe",
        std::vector<std::string> { "置顶", "删除" }, list->colors, kRowHeight,
        ui::IndexPath { 0, 0 }, list);
    c->setFrame({ 0, 0, 375, kRowHeight });
    window->addSubview(c);
    // Opened the way a swipe would.
    ui::drive::swipe(*window, { 300, 32 }, { 150, 32 });
    clock->runFor(1);
    ASSERT_TRUE(c->swipeLeft());

    // Changes everything at once: one title in place of two, a new colour, height 80 in place of
    // 64, and row 7.
    c->reuseCell({ "标为已读" }, { ui::Color::rgb(92, 154, 254) }, 80, { 0, 7 }, list);
    EXPECT_FALSE(c->swipeLeft());
    // The content is back at x = 0 with the new height, so nothing of the earlier slide remains.
    EXPECT_EQ(c->contentCellView()->frame(), (ui::Rect { 0, 0, 375, 80 }));
    auto buttons = c->buttonContentView()->subviews();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(ui::drive::textOf(*buttons[0]), "标为已读");
    // Four characters give 4 * 16 + 20 = 84, so the edge moves from 271 to 291.
    EXPECT_EQ(c->buttonMaxX(), 375 - (4 * 16 + 20));
    // The content is on top again, so a swipe opens it to the new width.
    EXPECT_EQ(c->subviews().back(), c->contentCellView());
    ui::drive::swipe(*window, { 300, 40 }, { 150, 40 });
    clock->runFor(1);
    // The slide follows the new button width, 84, and not the 104 of the old pair.
    EXPECT_DOUBLE_EQ(375 / 2.0 - c->contentCellView()->center().x, 84);
    ASSERT_TRUE(ui::drive::tapButton(*window, "标为已读"));
    // Row 7 in the report shows that the new button carries the new path.
    EXPECT_EQ(list->events.back(), "clicked 0 row 7");
}

TEST_F(RXTableViewCellTest, ScrollDisabledKeepsTheCellOpen)
{
    swipeRow(0, true);
    // With this set, closeSwipe leaves an open cell as it is.
    cell(0)->scrollDisabled = true;
    cell(0)->closeSwipe();
    EXPECT_TRUE(cell(0)->swipeLeft());
    // Moves only the content back. The cell still counts as open afterwards, so position and flag
    // can differ.
    cell(0)->changeFrame();
    clock->runFor(1);
    EXPECT_DOUBLE_EQ(slid(0), 0);
    EXPECT_TRUE(cell(0)->swipeLeft());
}

TEST_F(RXTableViewCellTest, HiddenCellBuildsNoLayers)
{
    // The final true asks for a hidden cell, which gets neither a content view nor a button view
    // but still keeps its index path.
    RXTableViewCell c(
        ui::TableViewCellStyle::Default, "plain", { "删除" }, {}, 44, { 0, 3 }, list, true);
    EXPECT_FALSE(c.contentCellView());
    EXPECT_FALSE(c.buttonContentView());
    EXPECT_EQ(c.indexPath(), (ui::IndexPath { 0, 3 }));
    // Has to cope with both views being absent.
    c.closeSwipe();
    EXPECT_FALSE(c.swipeLeft());
}

class SwipeRecorder : public getTableSwipeGestureDelegate {
public:
    void getTableSwipeGesture(int direction) override { directions.push_back(direction); }
    std::vector<int> directions;
};

class PlainRows : public ui::TableViewDataSource {
public:
    // Gives the table a long list, so the upward drag below has something to scroll.
    long numberOfRowsInSection(ui::TableView&, long) override { return 30; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override
    {
        auto cell = std::make_shared<ui::TableViewCell>();
        cell->textLabel().setText("动态 " + std::to_string(path.row));
        return cell;
    }
};

TEST_F(RXTableViewCellTest, SwipeTableReportsDirectionsAndIgnoresThemWithoutADelegate)
{
    // The fixture's table fills the same screen area, so it is removed first.
    table->removeFromSuperview();
    auto swipeTable = std::make_shared<SwipeGesTableView>(ui::Screen::bounds());
    auto plainRows = std::make_shared<PlainRows>();
    swipeTable->setDataSource(plainRows);
    window->addSubview(swipeTable);
    window->layoutIfNeeded();

    // No delegate is set yet. The direction is still remembered, and the swipe is not delivered
    // later when a delegate arrives.
    ui::drive::swipe(*window, { 300, 200 }, { 100, 200 });
    EXPECT_EQ(swipeTable->swipeDirection(), SwipeGesTableView::kSwipeLeft);

    auto recorder = std::make_shared<SwipeRecorder>();
    swipeTable->setSwipeDelegate(recorder);
    ui::drive::swipe(*window, { 100, 200 }, { 300, 200 });
    ui::drive::swipe(*window, { 300, 300 }, { 100, 300 });
    // An upward drag scrolls and is no swipe.
    ui::drive::swipe(*window, { 200, 500 }, { 200, 300 });
    // Right is reported as 1 and left as -1. The vertical drag adds no entry.
    EXPECT_EQ(recorder->directions, (std::vector<int> { 1, -1 }));
}

// Stands in for the cell around the scroll view and logs the touches that reach it.
class TouchRecorder : public ui::View {
public:
    using ui::View::View;
    void touchesBegan(const ui::Touches&) override { events.push_back("began"); }
    void touchesEnded(const ui::Touches&) override { events.push_back("ended"); }
    std::vector<std::string> events;
};

TEST_F(RXTableViewCellTest, CellScrollViewPassesATapOnOnce)
{
    table->removeFromSuperview();
    auto cellView = std::make_shared<TouchRecorder>(ui::Rect { 0, 100, 375, 80 });
    auto scroll = std::make_shared<JTCellScrollView>(ui::Rect { 0, 0, 375, 80 });
    // The content is wider than the 375-point frame, so this is a view that can really scroll
    // sideways.
    scroll->setContentSize({ 600, 80 });
    cellView->addSubview(scroll);
    window->addSubview(cellView);
    ASSERT_TRUE(ui::drive::tap(*scroll));
    // The exact list also catches doubled touches, which would appear as a second "began" or
    // "ended".
    EXPECT_EQ(cellView->events, (std::vector<std::string> { "began", "ended" }));
}

}  // namespace
