/*
 * Drives TableView through a real window and checks where rows, headers and footers land, which
 * cells are made or reused, how taps, drags and scrolls end, and how TableViewCell lays out its
 * parts. In the table fixtures one object serves as both data source and delegate, and SetUp ends
 * with a layout pass, so a test starts with its first screen of rows in place. A test that changes
 * the source afterwards calls reloadData, and the reuse tests that set the offset directly run a
 * layout before they look at cells. Animations and the spring-back run on the test clock, so they
 * advance through runFor without waiting in real time.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <set>
#include <string>
#include <vector>

namespace ui {
namespace {

// Small grouped content held in plain vectors, so a test reshapes the table by assigning rows and
// calling reloadData. Both vectors are indexed by section without a bounds check: titles must be
// empty or at least as long as rows.
class Source : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::vector<std::string>> rows { { "我的名片", "我的积分" },
        { "设置", "关于", "意见反馈" } };
    std::vector<std::string> titles { "个人", "其他" };
    // Counts cells built from scratch; a cell that comes back from the reuse pool leaves it
    // unchanged.
    int made = 0;
    std::vector<IndexPath> selected;
    // Height for row 0 of a section; zero leaves the table's own row height in force.
    double tallRow = 0;

    long numberOfSections(TableView&) override { return static_cast<long>(rows.size()); }
    long numberOfRowsInSection(TableView&, long s) override
    {
        return static_cast<long>(rows[s].size());
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override
    {
        auto cell = t.dequeueReusableCell("cell");
        // TableViewTest registers no factory for "cell", so an empty pool gives null here and the
        // source has to build the cell itself.
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "cell");
            ++made;
        }
        // Set on both paths, because a reused cell may still carry the text of the row it showed
        // before.
        cell->textLabel().setText(rows[p.section][p.row]);
        cell->accessoryType = TableViewCellAccessory::DisclosureIndicator;
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, long s) override
    {
        // With titles cleared the sections have no title, and the tests then count on a header of
        // 18 points in place of 35.
        return titles.empty() ? std::nullopt : std::optional<std::string>(titles[s]);
    }
    std::optional<double> heightForRow(TableView&, IndexPath p) override
    {
        if (tallRow > 0 && p.row == 0)
            return tallRow;
        return std::nullopt;
    }
    void didSelectRow(TableView& t, IndexPath p) override
    {
        selected.push_back(p);
        // Deselecting inside the callback means the table has no selected row once the tap
        // returns; the selected list is what remains as proof of the tap.
        t.deselectRow(p);
    }
};

// The table starts 64 points down the window, so a window y is the table's y plus 64. Drive calls
// take window points, while rectForRow answers in content points.
class TableViewTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        table = std::make_shared<TableView>(Rect { 0, 64, 375, 603 }, TableViewStyle::Grouped);
        source = std::make_shared<Source>();
        table->setDataSource(source);
        table->setDelegate(source);
        window->addSubview(table);
        window->layoutIfNeeded();
    }
    std::shared_ptr<TableView> table;
    std::shared_ptr<Source> source;
};

TEST_F(TableViewTest, RowsSitBelowTheirHeaders)
{
    EXPECT_EQ(table->numberOfSections(), 2);
    // Section 0 has a 35-point header and two rows of 44, so it ends at 123; the next header ends
    // at 158, and three more rows bring the content to 290. That is less than the table's 603
    // points, which is why five cells are visible.
    EXPECT_EQ(table->rectForRow({ 0, 0 }), (Rect { 0, 35, 375, 44 }));
    EXPECT_EQ(table->rectForRow({ 1, 0 }), (Rect { 0, 35 + 88 + 35, 375, 44 }));
    EXPECT_EQ(table->contentSize().height, 35 + 88 + 35 + 132);
    // A section that does not exist answers with an empty rect.
    EXPECT_EQ(table->rectForRow({ 5, 0 }), Rect());
    EXPECT_EQ(table->visibleCells().size(), 5u);
    EXPECT_TRUE(drive::findShownByText(*window, "意见反馈"));
    saveArtifact(*window, "tableview-grouped");
}

TEST_F(TableViewTest, TapSelectsTheRowAndTellsTheDelegate)
{
    auto cell = table->cellForRowAtIndexPath({ 1, 1 });
    ASSERT_TRUE(cell);
    ASSERT_TRUE(drive::tap(*cell));
    EXPECT_EQ(source->selected, (std::vector<IndexPath> { { 1, 1 } }));
    EXPECT_FALSE(table->indexPathForSelectedRow());  // the delegate deselected it
    // Window y 74 is 10 points into the table, inside the first header, which runs from 0 to 35.
    drive::tapAt(*window, { 100, 64 + 10 });  // a header is no row
    EXPECT_EQ(source->selected.size(), 1u);
}

TEST_F(TableViewTest, DraggingScrollsReusesCellsAndSelectsNothing)
{
    source->rows = { std::vector<std::string>(100, "同事") };
    source->titles.clear();
    table->reloadData();
    // Taken after the reload, so the cells needed for the new content are not charged to the
    // scrolling below.
    int madeAtFirst = source->made;
    // Under the 18-point header 585 points remain, which 14 rows of 44 cover; the limit leaves a
    // little room for extra rows.
    EXPECT_LE(table->visibleCells().size(), 16u);
    drive::swipe(*window, { 200, 600 }, { 200, 200 }, 8);
    window->layoutIfNeeded();
    // The finger travels from 600 to 200, and the content follows it point for point.
    EXPECT_EQ(table->contentOffset().y, 400);
    EXPECT_TRUE(source->selected.empty());
    EXPECT_LE(source->made, madeAtFirst + 2);  // new rows came from the reuse pool
    auto first = table->indexPathForRowAtPoint({ 10, 400 + 1 });
    ASSERT_TRUE(first);
    // Whole-number division: 383 / 44 gives row 8, which spans 370 to 414 and so contains 401.
    EXPECT_EQ(first->row, (400 + 1 - 18) / 44);  // below the 18-point grouped header
    // A pull of 460 from offset 400 asks for 60 points more than there are, so the offset goes
    // negative until the finger's release is animated away.
    drive::swipe(*window, { 200, 200 }, { 200, 660 }, 8);  // past the top: rubber band
    EXPECT_LT(table->contentOffset().y, 0);
    clock->runFor(1);  // and springs back
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(TableViewTest, DelegateHeightsAndScrollToRow)
{
    source->rows = { std::vector<std::string>(50, "行") };
    source->titles.clear();
    source->tallRow = 80;
    table->reloadData();
    // Row 0 takes the delegate's 80 points below the 18-point header; the other rows get no answer
    // and stay at 44.
    EXPECT_EQ(table->rectForRow({ 0, 1 }).y(), 18 + 80);
    table->scrollToRow({ 0, 49 });
    // The content is 18 + 80 + 49 * 44 = 2254 points high, so the offset stops at 2254 - 603 =
    // 1651. The test runs neither the clock nor a layout in between, so the default scroll must
    // take effect within the call.
    EXPECT_EQ(table->contentOffset().y, table->maximumOffset().y);
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 49 }));
    EXPECT_FALSE(table->cellForRowAtIndexPath({ 0, 0 }));
}

// A long single-section table whose cells count how often they are made, configured and
// prepared for reuse.
class CountingCell : public TableViewCell {
public:
    using TableViewCell::TableViewCell;
    // Kept per cell, so a test can tell a recycled cell from a new one.
    int prepared = 0;
    void prepareForReuse() override
    {
        TableViewCell::prepareForReuse();
        ++prepared;
    }
};

// Leaves out the null check on the dequeued cell, so the table must have a factory registered for
// "row" before its first layout.
class LongSource : public TableViewDataSource, public TableViewDelegate {
public:
    long rows = 10000;
    int configured = 0;
    // A list and not a set, so that a row configured twice in one pass shows up in its size.
    std::vector<long> configuredRows;
    long numberOfRowsInSection(TableView&, long) override { return rows; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override
    {
        auto cell = t.dequeueReusableCell("row");
        ++configured;
        configuredRows.push_back(p.row);
        cell->textLabel().setText("同事" + std::to_string(p.row));
        return cell;
    }
};

// A table without headers, where row r starts at 44 * r and 10000 rows make 440000 points. The
// expected offsets and rows in the tests built on it follow from that.
class TableViewReuseTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        table = std::make_shared<TableView>(Rect { 0, 0, 375, 667 });
        // Registered ahead of the data source, since the source relies on the factory to get a
        // cell. The count sits in the factory because a cell taken from the pool does not pass
        // through it.
        table->registerCellFactory("row", [this](const std::string& id) {
            ++made;
            return std::make_shared<CountingCell>(TableViewCellStyle::Default, id);
        });
        source = std::make_shared<LongSource>();
        table->setDataSource(source);
        table->setDelegate(source);
        window->addSubview(table);
        window->layoutIfNeeded();
    }
    // Drops the section number, which loses nothing here because the tests use section 0 alone.
    // The set gives sorted rows for the comparisons and the difference below.
    std::set<long> visibleRows() const
    {
        std::set<long> out;
        for (IndexPath p : table->indexPathsForVisibleRows())
            out.insert(p.row);
        return out;
    }
    std::shared_ptr<TableView> table;
    std::shared_ptr<LongSource> source;
    int made = 0;
};

TEST_F(TableViewReuseTest, ScrollingAScreenConfiguresOnlyTheRowsThatEntered)
{
    // Row 15 starts at 660, so its top 7 points still show in a table 667 high.
    EXPECT_EQ(visibleRows(),
        (std::set<long> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
            15 }));  // 16 rows of 44 cover 667 points
    for (int screen = 1; screen <= 3; ++screen) {
        SCOPED_TRACE(screen);
        std::set<long> before = visibleRows();
        // Cleared before the offset moves, so the list holds just what this step configures.
        source->configuredRows.clear();
        table->setContentOffset({ 0, 667.0 * screen });
        table->layoutIfNeeded();
        std::set<long> after = visibleRows(), entered;
        // At offset 667 the screen shows rows 15 to 30. Row 15 was already there, so 16 to 30 are
        // the ones that entered. The inputs must be sorted, which std::set guarantees.
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
            std::inserter(entered, entered.begin()));
        EXPECT_EQ(
            std::set<long>(source->configuredRows.begin(), source->configuredRows.end()), entered);
        // The set comparison above hides repeats; equal sizes show that no row was configured
        // twice.
        EXPECT_EQ(source->configuredRows.size(), entered.size());
        EXPECT_EQ(*after.begin(), static_cast<long>(667.0 * screen / 44));
    }
    // Cells only for the rows on screen, plus the few waiting in the pool.
    EXPECT_LE(made, 2 * 17);
    EXPECT_EQ(table->visibleCells().size(), visibleRows().size());
}

TEST_F(TableViewReuseTest, AReusedCellIsPreparedAndShowsOneRow)
{
    // The offsets mix cases: 300 shares rows with the first screen, 2000 shares none with it, 1990
    // still shows the same rows 45 to 60, and 9000 and 0 are long jumps down and back up.
    for (double y : { 300.0, 2000.0, 1990.0, 9000.0, 0.0 }) {
        table->setContentOffset({ 0, y });
        table->layoutIfNeeded();
        std::set<const TableViewCell*> seen;
        for (IndexPath p : table->indexPathsForVisibleRows()) {
            auto cell = table->cellForRowAtIndexPath(p);
            ASSERT_TRUE(cell);
            // Insertion fails when the same cell object was already met for another row.
            EXPECT_TRUE(seen.insert(cell.get()).second) << "a cell shows two rows";
            EXPECT_EQ(cell->frame(), table->rectForRow(p));
            EXPECT_EQ(cell->superviewPtr(), table.get());
            EXPECT_EQ(cell->textLabel().text(), "同事" + std::to_string(p.row));
        }
        // No cell of an off-screen row stays in the table.
        long inTable = 0;
        // The cast gives null for subviews of other kinds, which then add 0 to the count.
        for (auto& v : table->subviews())
            inTable += std::dynamic_pointer_cast<TableViewCell>(v) != nullptr;
        EXPECT_EQ(inTable, static_cast<long>(seen.size()));
    }
    int prepared = 0;
    for (auto& c : table->visibleCells())
        prepared += std::static_pointer_cast<CountingCell>(c)->prepared;
    // After five jumps at least one cell on screen must have been through the pool, or the checks
    // above would say nothing about reuse.
    EXPECT_GT(prepared, 0);
}

TEST_F(TableViewReuseTest, RegisteredFactoryAnswersEveryDequeue)
{
    auto a = table->dequeueReusableCell("row");
    auto b = table->dequeueReusableCell("row");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    // The first cell has not been handed back, so the second call must not return it again. An
    // identifier without a factory or a pooled cell gives null, the case Source handles by
    // building its own.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->reuseIdentifier(), "row");
    EXPECT_FALSE(table->dequeueReusableCell("unknown"));
}

TEST_F(TableViewReuseTest, RowAtPointFindsRowsByPosition)
{
    struct Case {
        Point p;
        std::optional<IndexPath> row;
    };
    // A row owns its top edge but not its bottom one: y 43.9 is row 0 and y 44 is row 1. The last
    // row starts at 439956, and 440000 is already past the content.
    for (const Case& c : std::vector<Case> { { { 10, 0 }, IndexPath { 0, 0 } },
             { { 10, 43.9 }, IndexPath { 0, 0 } }, { { 10, 44 }, IndexPath { 0, 1 } },
             { { 10, 44 * 9999 + 1 }, IndexPath { 0, 9999 } }, { { 10, 44 * 10000 }, std::nullopt },
             { { 10, -5 }, std::nullopt }, { { -1, 10 }, std::nullopt } }) {
        SCOPED_TRACE(c.p.y);
        EXPECT_EQ(table->indexPathForRowAtPoint(c.p), c.row);
    }
}

// One scroll to try. The name becomes part of the test's name, so it must be unique and made of
// letters and digits; startY matters most for the None position, whose result depends on where the
// row lies from there.
struct ScrollCase {
    const char* name;
    long row;
    TableViewScrollPosition position;
    double startY;
    double expectedY;
};

class TableViewScrollToRowTest : public TableViewReuseTest,
                                 public ::testing::WithParamInterface<ScrollCase> { };

TEST_P(TableViewScrollToRowTest, RowLandsAtThePosition)
{
    const ScrollCase& c = GetParam();
    // Both ways of scrolling must end at the same offset, so each pass starts again from startY.
    for (bool animated : { false, true }) {
        SCOPED_TRACE(animated);
        table->setContentOffset({ 0, c.startY });
        table->scrollToRow({ 0, c.row }, c.position, animated);
        // An animated scroll moves with the test clock; one second is enough for it to finish.
        if (animated)
            clock->runFor(1);
        window->layoutIfNeeded();
        EXPECT_EQ(table->contentOffset().y, c.expectedY);
        EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, c.row }));
    }
}

// Row 100 spans 4400 to 4444. Middle puts its centre, 4422, half a screen below the offset: 4422 -
// 333.5 = 4088.5. None moves as little as needed: from 4300 the screen reaches 4967 and already
// holds the row, so nothing moves. The last cases are limited by the content: row 9999 would want
// 439956 but stops at 439333, and row 0 would want 44 - 667 = -623 but stops at 0.
INSTANTIATE_TEST_SUITE_P(, TableViewScrollToRowTest,
    ::testing::Values(ScrollCase { "Top", 100, TableViewScrollPosition::Top, 0, 4400 },
        ScrollCase { "Middle", 100, TableViewScrollPosition::Middle, 0, 4400 + 22 - 333.5 },
        ScrollCase { "Bottom", 100, TableViewScrollPosition::Bottom, 0, 4444 - 667 },
        ScrollCase { "NoneBelowGoesToBottom", 100, TableViewScrollPosition::None, 0, 4444 - 667 },
        ScrollCase { "NoneAboveGoesToTop", 100, TableViewScrollPosition::None, 8000, 4400 },
        ScrollCase { "NoneInViewStays", 100, TableViewScrollPosition::None, 4300, 4300 },
        ScrollCase { "TopOfLastRowIsClamped", 9999, TableViewScrollPosition::Top, 0, 440000 - 667 },
        ScrollCase { "BottomOfFirstRowIsClamped", 0, TableViewScrollPosition::Bottom, 500, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// Sections with titled or custom headers and footers, under a table header view.
class Sections : public TableViewDataSource, public TableViewDelegate {
public:
    long numberOfSections(TableView&) override { return 3; }
    // Sections hold one, two and three rows, so an offset computed with the wrong section's count
    // shows up in the stacking test.
    long numberOfRowsInSection(TableView&, long s) override { return s + 1; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override
    {
        auto cell = t.dequeueReusableCell("demo");
        static const char* names[] = { "张伟", "王芳", "李娜", "刘洋", "陈静", "杨帆" };
        // The remainder keeps the index inside the six names: section 2, row 2 gives 6, which
        // wraps to 0.
        cell->textLabel().setText(names[(p.section * 2 + p.row) % 6]);
        cell->detailTextLabel().setText(p.section == 0 ? "研发部 · 在线" : "市场部");
        // Row 1 of section 2 gets the checkmark, section 1 the detail button and the rest the
        // disclosure arrow. Assigned for every row, so a reused cell cannot keep the accessory of
        // its former row.
        cell->accessoryType = p.section == 2 && p.row == 1 ? TableViewCellAccessory::Checkmark
            : p.section == 1                               ? TableViewCellAccessory::DetailButton
                             : TableViewCellAccessory::DisclosureIndicator;
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, long s) override
    {
        // Section 1 has no title because it supplies a view for its header instead.
        return s == 1 ? std::nullopt
                      : std::optional<std::string>(s == 0 ? "我的部门" : "常用联系人");
    }
    std::optional<std::string> titleForFooterInSection(TableView&, long s) override
    {
        return s == 2 ? std::optional<std::string>("左滑可删除联系人") : std::nullopt;
    }
    std::shared_ptr<View> viewForHeaderInSection(TableView&, long s) override
    {
        if (s != 1)
            return nullptr;
        // Made without a frame: the table has to place it, using the 50 points from
        // heightForHeaderInSection.
        auto v = std::make_shared<View>();
        v->setBackgroundColor(Color::rgb(255, 236, 179));
        return v;
    }
    std::optional<double> heightForHeaderInSection(TableView&, long s) override
    {
        return s == 1 ? std::optional<double>(50) : std::nullopt;
    }
    std::optional<double> heightForRow(TableView&, IndexPath) override { return 60; }
    // Limits editing to section 2, so a test that opens swipe actions must pick a row there.
    bool canEditRow(TableView&, IndexPath p) override { return p.section == 2; }
    std::optional<std::vector<TableViewRowAction>> editActionsForRow(TableView&, IndexPath) override
    {
        return std::vector<TableViewRowAction> { { "置顶", Color::rgb(199, 199, 204), nullptr },
            { "删除", Color::rgb(255, 59, 48), nullptr } };
    }
};

// Keeps hold of the table's header and footer views so that tests can resize the one and read
// where the table put the other. Their heights, 100 and 40, count towards the content.
class TableViewSectionsTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        table = std::make_shared<TableView>(Rect { 0, 0, 375, 667 }, TableViewStyle::Grouped);
        table->registerCellFactory("demo", [](const std::string& id) {
            return std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, id);
        });
        header = std::make_shared<View>(Rect { 0, 0, 375, 100 });
        header->setBackgroundColor(Color::tint());
        table->setTableHeaderView(header);
        footer = std::make_shared<View>(Rect { 0, 0, 375, 40 });
        table->setTableFooterView(footer);
        source = std::make_shared<Sections>();
        table->setDataSource(source);
        table->setDelegate(source);
        window->addSubview(table);
        window->layoutIfNeeded();
    }
    std::shared_ptr<TableView> table;
    std::shared_ptr<View> header, footer;
    std::shared_ptr<Sections> source;
};

TEST_F(TableViewSectionsTest, HeadersFootersAndRowsStackInOrder)
{
    // header view 100 | s0: title 35, 1 row, no footer | s1: view 50, 2 rows
    // | s2: title 35, 3 rows, titled footer 28 | footer view 40
    EXPECT_EQ(table->rectForHeaderInSection(0), (Rect { 0, 100, 375, 35 }));
    EXPECT_EQ(table->rectForRow({ 0, 0 }), (Rect { 0, 135, 375, 60 }));
    // A section without a footer still answers with a place, at the end of its rows and with no
    // height, unlike a missing row, which gives an empty rect at the origin.
    EXPECT_EQ(table->rectForFooterInSection(0), (Rect { 0, 195, 375, 0 }));
    EXPECT_EQ(table->rectForHeaderInSection(1), (Rect { 0, 195, 375, 50 }));
    EXPECT_EQ(table->rectForRow({ 1, 1 }), (Rect { 0, 305, 375, 60 }));
    EXPECT_EQ(table->rectForHeaderInSection(2), (Rect { 0, 365, 375, 35 }));
    EXPECT_EQ(table->rectForFooterInSection(2), (Rect { 0, 580, 375, 28 }));
    // The footer was made at y 0; the table moved it below the last section: 580 + 28 = 608.
    EXPECT_EQ(footer->frame(), (Rect { 0, 608, 375, 40 }));
    EXPECT_EQ(table->contentSize().height, 648);
    bool found = false;
    // The source keeps no reference to the header view it made, so the view is looked up by the
    // frame it should have.
    for (auto& v : table->subviews())
        found = found || v->frame() == Rect { 0, 195, 375, 50 };
    EXPECT_TRUE(found);  // the delegate's header view sits in its place
    // Rows past a section's end do not exist.
    EXPECT_EQ(table->rectForRow({ 0, 1 }), Rect());
}

TEST_F(TableViewSectionsTest, TallerTableHeaderMovesEveryRow)
{
    // The cell is held across the change to show that the existing cell moves: its row goes from
    // 400 to 450 and stays on screen.
    auto cell = table->cellForRowAtIndexPath({ 2, 0 });
    ASSERT_TRUE(cell);
    header->setFrame({ 0, 0, 375, 150 });
    // Marks the table itself, so the test does not depend on the header's new frame asking the
    // table for a layout.
    table->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(table->rectForRow({ 0, 0 }).y(), 185);
    EXPECT_EQ(table->contentSize().height, 698);
    EXPECT_EQ(cell->frame(), table->rectForRow({ 2, 0 }));
}

TEST_F(TableViewSectionsTest, CellStylesPlaceTheirLabels)
{
    // A fixed advance per character keeps the label sizes independent of the fonts installed, and
    // it has to be in place before the labels are measured.
    TextMeasurer::setShared(std::make_shared<FixedAdvanceMeasurer>());
    struct Case {
        TableViewCellStyle style;
        const char* name;
    };
    for (const Case& c : { Case { TableViewCellStyle::Default, "Default" },
             Case { TableViewCellStyle::Value1, "Value1" },
             Case { TableViewCellStyle::Value2, "Value2" },
             Case { TableViewCellStyle::Subtitle, "Subtitle" } }) {
        SCOPED_TRACE(c.name);
        // The cell belongs to no table or window, so the test sets its frame and runs its layout
        // by hand.
        TableViewCell cell(c.style, "x");
        cell.setFrame({ 0, 0, 375, 60 });
        cell.textLabel().setText("姓名");
        cell.detailTextLabel().setText("张伟");
        cell.layoutIfNeeded();
        Rect t = cell.textLabel().frame(), d = cell.detailTextLabel().frame();
        switch (c.style) {
        case TableViewCellStyle::Default:
            EXPECT_EQ(t.x(), 15);
            EXPECT_TRUE(d.isEmpty());  // no detail in this style
            break;
        case TableViewCellStyle::Value1:
            EXPECT_EQ(d.maxX(), 375 - 15);  // detail on the right
            EXPECT_EQ(t.x(), 15);
            break;
        case TableViewCellStyle::Value2:
            EXPECT_EQ(cell.textLabel().textAlignment(), TextAlignment::Right);
            EXPECT_GT(d.x(), t.maxX());  // detail right after the title column
            break;
        case TableViewCellStyle::Subtitle:
            EXPECT_EQ(d.x(), t.x());
            EXPECT_EQ(d.y(), t.maxY());  // detail under the title
            break;
        }
        // Whatever the style, the title must stay within the cell's 60 points of height.
        EXPECT_GE(t.y(), 0);
        EXPECT_LE(t.maxY(), 60);
    }
}

TEST_F(TableViewSectionsTest, TheStylesPartsAreMadeOnlyWhenAskedForAndLieUnderTheContent)
{
    TableViewCell cell(TableViewCellStyle::Value1, "x");
    auto own = std::make_shared<Label>();
    cell.contentView().addSubview(own);
    cell.setFrame({ 0, 0, 375, 60 });
    // Laying the cell out must not bring the style's labels or image into being.
    cell.layoutIfNeeded();
    // A custom cell: nothing but its own view.
    ASSERT_EQ(cell.contentView().subviews().size(), 1u);

    // Asked for out of order, they still stack image, title, detail, under the cell's own view.
    Label& detail = cell.detailTextLabel();
    ImageView& image = cell.imageView();
    Label& title = cell.textLabel();
    const auto& shown = cell.contentView().subviews();
    // Stops the test on a wrong count, before the indexing below could read past the end.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].get(), &image);
    EXPECT_EQ(shown[1].get(), &title);
    EXPECT_EQ(shown[2].get(), &detail);
    EXPECT_EQ(shown[3], own);
    // Made late, each keeps its style's look.
    EXPECT_EQ(detail.textAlignment(), TextAlignment::Right);
    EXPECT_EQ(detail.textColor(), Color::rgb(142, 142, 147));
    // Asking again returns the label already made and does not add a second one.
    EXPECT_EQ(&cell.textLabel(), &title);
}

TEST_F(TableViewSectionsTest, DemoTableRendersWithASwipedRow)
{
    // Section 2 is the one whose rows can be edited, and its first row is on screen at 400 to 460.
    ASSERT_TRUE(table->openSwipeActions({ 2, 0 }));
    // Lays out the opened actions before the search for their titles and the saved picture.
    window->layoutIfNeeded();
    EXPECT_TRUE(drive::findShownByText(*window, "置顶"));
    EXPECT_TRUE(drive::findShownByText(*window, "研发部 · 在线"));
    auto path = saveArtifact(*window, "tableview-demo");
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace ui
