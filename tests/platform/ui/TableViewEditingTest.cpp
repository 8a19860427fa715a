/*
 * Drives a table through touches and update calls and checks selection, swiped rows, row and
 * section changes, and the section index. The source doubles as the delegate: it supplies rows and
 * answers from public fields that a test sets beforehand, and it logs the selections and deletions
 * the table reports. Tests that change rows edit the source first and then tell the table, so that
 * its counts agree with the data. Touches are given in window coordinates, and the fixture's
 * helpers convert row positions to them.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableIndexSearch.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <string>
#include <vector>

namespace ui {
namespace {

// Sections of named rows; records what the table tells it.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::vector<std::string>> rows;
    // Serves as both the index entries and the section headers, so it must be empty or hold one
    // entry per section.
    std::vector<std::string> indexTitles;
    bool editable = true;
    // Without a value the table shows its own delete button; a list replaces that with one button
    // per action.
    std::optional<std::vector<TableViewRowAction>> actions;
    std::optional<std::string> deleteTitle;
    std::vector<std::string> log;
    std::function<std::optional<IndexPath>(IndexPath)> willSelect;

    long numberOfSections(TableView&) override { return static_cast<long>(rows.size()); }
    long numberOfRowsInSection(TableView&, long s) override
    {
        return static_cast<long>(rows[static_cast<std::size_t>(s)].size());
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override
    {
        auto cell = t.dequeueReusableCell("row");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
        cell->textLabel().setText(rows[p.section][p.row]);
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, long s) override
    {
        if (indexTitles.empty())
            return std::nullopt;
        return indexTitles[static_cast<std::size_t>(s)];
    }
    bool canEditRow(TableView&, IndexPath) override { return editable; }
    // Reached by pressing the delete button. The name is logged before the erase, while p still
    // points at the row, and the erase comes before deleteRows so that the source already reports
    // one row fewer when the table updates.
    void commitEditingStyle(TableView& t, TableViewCellEditingStyle style, IndexPath p) override
    {
        if (style != TableViewCellEditingStyle::Delete)
            return;
        log.push_back("commit delete " + rows[p.section][p.row]);
        rows[p.section].erase(rows[p.section].begin() + p.row);
        t.deleteRows({ p }, TableViewRowAnimation::Fade);
    }
    std::optional<std::vector<TableViewRowAction>> editActionsForRow(TableView&, IndexPath) override
    {
        return actions;
    }
    std::optional<std::string> titleForDeleteConfirmationButton(TableView&, IndexPath) override
    {
        return deleteTitle;
    }
    std::vector<std::string> sectionIndexTitles(TableView&) override { return indexTitles; }
    std::optional<IndexPath> willSelectRow(TableView&, IndexPath p) override
    {
        return willSelect ? willSelect(p) : p;
    }
    void didSelectRow(TableView&, IndexPath p) override
    {
        log.push_back("select " + std::to_string(p.section) + "." + std::to_string(p.row));
    }
    void didDeselectRow(TableView&, IndexPath p) override
    {
        log.push_back("deselect " + std::to_string(p.section) + "." + std::to_string(p.row));
    }
};

std::vector<std::string> names(const std::string& prefix, int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(prefix + std::to_string(i));
    return out;
}

class TableViewEditingTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        table = std::make_shared<TableView>(Rect { 0, 0, 375, 667 });
        rows = std::make_shared<Rows>();
        // Thirty rows of 44 are 1320 high, about twice the table's 667, which leaves room for the
        // 200-point drags below.
        rows->rows = { names("会话", 30) };
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        window->layoutIfNeeded();
    }
    // Window point of the middle of a row.
    Point rowCentre(IndexPath p)
    {
        // rectForRow is in the table's content coordinates; converting to nullptr gives window
        // coordinates, so the point stays right after scrolling.
        return table->convertPointTo(table->rectForRow(p).center(), nullptr);
    }
    void tapRow(IndexPath p) { drive::tapAt(*window, rowCentre(p)); }
    // Moves 200 points sideways at a constant height, from x 287.5 to 87.5, so that the drag reads
    // as a swipe and not as a scroll.
    void swipeRowLeft(IndexPath p)
    {
        Point c = rowCentre(p);
        drive::swipe(*window, { c.x + 100, c.y }, { c.x - 100, c.y });
    }
    // Empty when the row has no cell or its cell has no swipe view, so tests check the size before
    // they index into it.
    std::vector<std::shared_ptr<Button>> swipeButtons(IndexPath p)
    {
        auto cell = table->cellForRowAtIndexPath(p);
        if (!cell || !cell->swipeButtonsView())
            return {};
        return drive::findAllOf<Button>(*cell->swipeButtonsView());
    }
    // Goes by index path, so the titles come in row order whatever the order of the cell views in
    // the table.
    std::vector<std::string> shownRowTitles()
    {
        std::vector<std::string> out;
        for (IndexPath p : table->indexPathsForVisibleRows())
            out.push_back(table->cellForRowAtIndexPath(p)->textLabel().text());
        return out;
    }

    std::shared_ptr<TableView> table;
    std::shared_ptr<Rows> rows;
};

// Selection ----

struct SelectCase {
    const char* name;
    bool multiple;
    bool allowsSelection;
    std::vector<long> taps;
    std::vector<long> selected;
    std::vector<std::string> log;
};

class TableViewSelectionTest : public TableViewEditingTest,
                               public ::testing::WithParamInterface<SelectCase> { };

TEST_P(TableViewSelectionTest, TapsSelectAndDeselect)
{
    const SelectCase& c = GetParam();
    table->allowsMultipleSelection = c.multiple;
    table->allowsSelection = c.allowsSelection;
    // Row 3 refuses selection and row 4 redirects to row 5.
    rows->willSelect = [](IndexPath p) -> std::optional<IndexPath> {
        if (p.row == 3)
            return std::nullopt;
        if (p.row == 4)
            return IndexPath { 0, 5 };
        return p;
    };
    for (long r : c.taps)
        tapRow({ 0, r });
    std::vector<long> selected;
    for (IndexPath p : table->indexPathsForSelectedRows())
        selected.push_back(p.row);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(rows->log, c.log);
    // Checks the flag of each visible cell as well, which would catch one still marked after its
    // row lost the selection.
    for (IndexPath p : table->indexPathsForVisibleRows())
        EXPECT_EQ(table->cellForRowAtIndexPath(p)->isSelected(),
            std::find(c.selected.begin(), c.selected.end(), p.row) != c.selected.end());
}

// In single mode the old row is deselected before the new one is selected, and a second tap on the
// same row reports another select with no deselect. In multiple mode a second tap takes the row
// out. A refused tap leaves the earlier selection as it was, and a redirected one is logged under
// the row it was sent to.
INSTANTIATE_TEST_SUITE_P(, TableViewSelectionTest,
    ::testing::Values(SelectCase { "SingleMovesTheSelection", false, true, { 0, 1 }, { 1 },
                          { "select 0.0", "deselect 0.0", "select 0.1" } },
        SelectCase {
            "SingleTapAgainKeepsIt", false, true, { 1, 1 }, { 1 }, { "select 0.1", "select 0.1" } },
        SelectCase {
            "MultipleAdds", true, true, { 0, 2 }, { 0, 2 }, { "select 0.0", "select 0.2" } },
        SelectCase { "MultipleTapAgainDeselects", true, true, { 0, 2, 0 }, { 2 },
            { "select 0.0", "select 0.2", "deselect 0.0" } },
        SelectCase { "WillSelectRefuses", false, true, { 1, 3 }, { 1 }, { "select 0.1" } },
        SelectCase { "WillSelectRedirects", false, true, { 4 }, { 5 }, { "select 0.5" } },
        SelectCase { "SelectionOff", false, false, { 0, 1 }, {}, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableViewEditingTest, RowIsHighlightedOnlyWhileTouched)
{
    Point c = rowCentre({ 0, 2 });
    // Down and up are sent separately so that the highlight can be seen in between; releasing ends
    // it and leaves the row selected.
    window->touchDown(0, c);
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 2 })->isHighlighted());
    window->touchUp(0, c);
    EXPECT_FALSE(table->cellForRowAtIndexPath({ 0, 2 })->isHighlighted());
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 2 })->isSelected());
}

// Swiped rows ----

TEST_F(TableViewEditingTest, SwipeLeftUncoversDeleteWhichCommits)
{
    swipeRowLeft({ 0, 1 });
    EXPECT_EQ(table->indexPathForSwipedRow(), (IndexPath { 0, 1 }));
    auto buttons = swipeButtons({ 0, 1 });
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->currentTitle(), "删除");
    // The content slid left by the button's width; the button sits at the right edge.
    auto cell = table->cellForRowAtIndexPath({ 0, 1 });
    double w = buttons[0]->frame().width();
    EXPECT_EQ(cell->contentView().frame().x(), -w);
    EXPECT_EQ(buttons[0]->convertRectTo(buttons[0]->bounds(), cell.get()).maxX(), 375);
    // Uncovering the button deletes nothing; the commit waits for the tap.
    EXPECT_TRUE(rows->log.empty());

    // The tap leads to Rows::commitEditingStyle, which erases the row and calls deleteRows. After
    // that 会话2 has moved up to index 1, and the cell shown there must not be left open.
    ASSERT_TRUE(drive::tap(*buttons[0]));
    EXPECT_EQ(rows->log, (std::vector<std::string> { "commit delete 会话1" }));
    EXPECT_FALSE(table->indexPathForSwipedRow());
    EXPECT_EQ(table->numberOfRowsInSection(0), 29);
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 1 })->textLabel().text(), "会话2");
    EXPECT_FALSE(table->cellForRowAtIndexPath({ 0, 1 })->isSwipeOpen());
}

TEST_F(TableViewEditingTest, DeleteButtonTakesTheDelegatesTitle)
{
    rows->deleteTitle = "移除";
    swipeRowLeft({ 0, 0 });
    auto buttons = swipeButtons({ 0, 0 });
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->currentTitle(), "移除");
}

TEST_F(TableViewEditingTest, CustomActionsRunRightToLeftInOrder)
{
    std::vector<std::string> pressed;
    auto record = [&](const TableViewRowAction& a, IndexPath p) {
        pressed.push_back(a.title + "@" + std::to_string(p.row));
    };
    // The first action is laid out at the right edge and later ones to its left, so reading the
    // buttons by rising x gives this list reversed.
    rows->actions = std::vector<TableViewRowAction> {
        { "置顶", Color::rgb(199, 199, 204), record },
        { "删除", Color::rgb(255, 59, 48), record },
        { "标为未读", Color::rgb(255, 149, 0), record },
    };
    swipeRowLeft({ 0, 3 });
    auto buttons = swipeButtons({ 0, 3 });
    ASSERT_EQ(buttons.size(), 3u);
    auto cell = table->cellForRowAtIndexPath({ 0, 3 });
    std::vector<std::pair<double, std::string>> byX;
    double total = 0;
    for (auto& b : buttons) {
        byX.emplace_back(b->convertRectTo(b->bounds(), cell.get()).x(), b->currentTitle());
        total += b->frame().width();
    }
    std::sort(byX.begin(), byX.end());
    EXPECT_EQ(byX[0].second, "标为未读");
    EXPECT_EQ(byX[1].second, "删除");
    EXPECT_EQ(byX[2].second, "置顶");
    // The buttons exactly fill the strip that the content uncovered, from 375 - total to the right
    // edge.
    EXPECT_EQ(byX[0].first, 375 - total);
    EXPECT_EQ(cell->contentView().frame().x(), -total);
    EXPECT_EQ(buttons[0]->backgroundColor(), Color::rgb(199, 199, 204));

    auto top = std::find_if(
        buttons.begin(), buttons.end(), [](auto& b) { return b->currentTitle() == "置顶"; });
    ASSERT_TRUE(drive::tap(**top));
    EXPECT_EQ(pressed, (std::vector<std::string> { "置顶@3" }));
    EXPECT_FALSE(table->indexPathForSwipedRow());
    EXPECT_FALSE(cell->isSwipeOpen());
}

TEST_F(TableViewEditingTest, OpenRowClosesOnTouchScrollOrAnotherSwipe)
{
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    std::vector<Case> cases {
        { "TapElsewhere",
            [&] {
                // Row 6 could be selected by a tap, so the empty log below shows that this touch
                // was spent on closing row 2.
                tapRow({ 0, 6 });
            } },
        { "SwipeRight",
            [&] {
                Point c = rowCentre({ 0, 2 });
                drive::swipe(*window, { c.x - 100, c.y }, { c.x + 100, c.y });
            } },
        { "Scroll",
            [&] {
                drive::swipe(*window, { 200, 500 }, { 200, 300 });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings row 2 back to its place on screen, whatever offset the case before left behind.
        table->setContentOffset({ 0, 0 });
        rows->log.clear();
        swipeRowLeft({ 0, 2 });
        auto cell = table->cellForRowAtIndexPath({ 0, 2 });
        ASSERT_TRUE(cell && cell->isSwipeOpen());
        c.act();
        EXPECT_FALSE(table->indexPathForSwipedRow());
        EXPECT_FALSE(cell->isSwipeOpen());
        EXPECT_TRUE(rows->log.empty());  // closing selects nothing
    }
}

TEST_F(TableViewEditingTest, HorizontalDragOnARowThatCannotEditDoesNothing)
{
    rows->editable = false;
    swipeRowLeft({ 0, 1 });
    EXPECT_FALSE(table->indexPathForSwipedRow());
    EXPECT_TRUE(swipeButtons({ 0, 1 }).empty());
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(TableViewEditingTest, VerticalDragOverEditableRowsScrolls)
{
    drive::swipe(*window, { 200, 500 }, { 200, 300 });
    // Dragging from 500 up to 300 moves the content by the full 200, and the row under the finger
    // stays closed.
    EXPECT_EQ(table->contentOffset().y, 200);
    EXPECT_FALSE(table->indexPathForSwipedRow());
}

TEST_F(TableViewEditingTest, ReusedSwipedCellComesBackClosed)
{
    swipeRowLeft({ 0, 0 });
    auto cell = table->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(cell->isSwipeOpen());
    // Twenty rows of 44 take row 0 off the screen, so its cell may be handed to another row. Which
    // one is not known, so all visible cells are checked.
    table->setContentOffset({ 0, 44 * 20 });
    table->layoutIfNeeded();
    EXPECT_FALSE(table->indexPathForSwipedRow());
    for (auto& c : table->visibleCells())
        EXPECT_FALSE(c->isSwipeOpen());
}

// Row and section updates ----

TEST_F(TableViewEditingTest, InsertAndDeleteRowsMoveCellsAndSelection)
{
    table->selectRow({ 0, 5 });
    rows->rows[0].insert(rows->rows[0].begin() + 1, { "新1", "新2" });
    // The paths count in the list as it is after the insert, so the new rows are 1 and 2. Both
    // land above the selected row 5, which becomes row 7.
    table->insertRows({ { 0, 1 }, { 0, 2 } }, TableViewRowAnimation::Automatic);
    EXPECT_EQ(table->numberOfRowsInSection(0), 32);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 7 }));
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 7 })->isSelected());
    auto shown = shownRowTitles();
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4),
        (std::vector<std::string> { "会话0", "新1", "新2", "会话1" }));
    for (IndexPath p : table->indexPathsForVisibleRows())
        EXPECT_EQ(table->cellForRowAtIndexPath(p)->frame(), table->rectForRow(p));

    table->beginUpdates();
    rows->rows[0].erase(rows->rows[0].begin());
    table->deleteRows({ { 0, 0 } });
    rows->rows[0].erase(rows->rows[0].begin() + 6);  // 会话5, the selected row
    // This path counts in the list as the first delete left it: 会话5 was at 7, and with 会话0 gone it
    // is at 6. Deletes in one batch apply one after another, so the order of the calls matters.
    table->deleteRows({ { 0, 6 } });
    EXPECT_EQ(table->numberOfRowsInSection(0), 32);  // built once, at the end
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 30);
    // The selection goes with its deleted row and does not pass to a neighbour.
    EXPECT_FALSE(table->indexPathForSelectedRow());
    shown = shownRowTitles();
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 7),
        (std::vector<std::string> { "新1", "新2", "会话1", "会话2", "会话3", "会话4", "会话6" }));
}

TEST_F(TableViewEditingTest, SectionUpdatesAndReloads)
{
    rows->rows = { { "甲" }, { "乙" } };
    table->reloadData();
    rows->rows.insert(rows->rows.begin(), { "新" });
    table->insertSections({ 0 });
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(shownRowTitles(), (std::vector<std::string> { "新", "甲", "乙" }));

    // With 新 inserted in front, 甲 has moved from index 0 to 1.
    rows->rows.erase(rows->rows.begin() + 1);
    table->deleteSections({ 1 });
    EXPECT_EQ(shownRowTitles(), (std::vector<std::string> { "新", "乙" }));

    rows->rows[1][0] = "乙改";
    table->reloadRows({ { 1, 0 } });
    EXPECT_EQ(shownRowTitles(), (std::vector<std::string> { "新", "乙改" }));
    rows->rows[0][0] = "新改";
    table->reloadSections({ 0 });
    EXPECT_EQ(shownRowTitles(), (std::vector<std::string> { "新改", "乙改" }));
}

// Section index ----

TEST_F(TableViewEditingTest, IndexTapScrollsToTheSection)
{
    rows->rows.clear();
    rows->indexTitles.clear();
    // Ten sections of five 44-point rows are at least 2200 high, so the fourth section can be
    // scrolled to the top of the 667-high table.
    for (char c = 'A'; c <= 'J'; ++c) {
        rows->rows.push_back(names(std::string(1, c), 5));
        rows->indexTitles.push_back(std::string(1, c));
    }
    table->reloadData();
    auto index = table->sectionIndexView();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->frame().maxX(), 375);
    // Entries are stacked in the middle of the index column; tap the fourth ("D").
    Rect f = index->convertRectTo(index->bounds(), nullptr);
    // Ten entries of 14 points make a block of 140, centred in the column. The fourth starts 42
    // below its top, and 7 more reaches its middle.
    double first = f.y() + (f.height() - 14 * 10) / 2;
    drive::tapAt(*window, { f.midX(), first + 14 * 3 + 7 });
    EXPECT_EQ(table->contentOffset().y, table->rectForHeaderInSection(3).y());
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 3, 0 }));
    EXPECT_TRUE(rows->log.empty());  // the index selects no row
    // The index stays on screen while the content moves.
    window->layoutIfNeeded();
    // The index scrolls with the table's content unless it is moved, so staying on screen means
    // its y follows the offset. That keeps the window rectangle f valid for the next tap.
    EXPECT_EQ(index->frame().y(), table->contentOffset().y);
    // Tapping the last entry clamps at the end of the content.
    drive::tapAt(*window, { f.midX(), first + 14 * 9 + 7 });
    // Five rows are shorter than the table, so the last section's header cannot reach the top and
    // the offset stops at its maximum.
    EXPECT_EQ(table->contentOffset().y, table->maximumOffset().y);
}

// The search symbol of an index is a magnifier: a ring with nothing inside, not a word.
TEST_F(TableViewEditingTest, TheIndexSearchTitleIsDrawnAsAMagnifier)
{
    rows->rows = { names("A", 3) };
    rows->indexTitles = { kTableViewIndexSearch, "A" };
    table->reloadData();
    auto index = table->sectionIndexView();
    ASSERT_TRUE(index);
    auto picture = Renderer::renderImage(*index, 1.0);
    ASSERT_TRUE(picture);
    // Top of the first entry, the magnifier: two entries of 14 points are centred in the height.
    const double first = (index->bounds().height() - 14 * 2) / 2;
    // A pixel counts as drawn when its alpha is above 0.3. At scale 1 a point is a pixel and the
    // cast drops the fraction, so x 10.5 reads column 10.
    auto inked = [&](double x, double y) {
        return picture->pixelColor(static_cast<int>(x), static_cast<int>(y)).alpha > 0.3;
    };
    EXPECT_TRUE(inked(4, first + 6.5)) << "the ring's left side";
    EXPECT_TRUE(inked(10.5, first + 6.5)) << "the ring's right side";
    EXPECT_FALSE(inked(7.5, first + 6.5)) << "the ring is empty inside";
    EXPECT_TRUE(inked(11.2, first + 11.2)) << "the handle";
}

}  // namespace
}  // namespace ui
