/*
 * Checks how a table animates inserted, deleted and reloaded rows, and how its section headers
 * stick while it scrolls. Tests change the source's data first and then tell the table which rows
 * changed. A view's frame and alpha take their final values at once while its presentation values
 * move with the clock, so the animation is observed by comparing the two at its start, middle and
 * end.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <string>
#include <vector>

namespace ui {
namespace {

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> titles;

    long numberOfSections(TableView&) override { return static_cast<long>(rows.size()); }
    long numberOfRowsInSection(TableView&, long s) override
    {
        return static_cast<long>(rows[s].size());
    }
    // A reused cell may still hold the text of its last row, so the label is set whether the cell
    // is pooled or new.
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override
    {
        auto cell = t.dequeueReusableCell("cell");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "cell");
        cell->textLabel().setText(rows[p.section][p.row]);
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, long s) override
    {
        // No titles means no headers; otherwise there must be one title per section, as the index
        // is not checked.
        return titles.empty() ? std::nullopt : std::optional<std::string>(titles[s]);
    }
};

class TableViewAnimationTest : public testing::UiTest {
protected:
    // Also called by the tests that loop over styles, so that each style starts with a new source
    // and table of six rows.
    void SetUp() override
    {
        UiTest::SetUp();
        source = std::make_shared<Rows>();
        source->rows = { { "r0", "r1", "r2", "r3", "r4", "r5" } };
        table = std::make_shared<TableView>(Rect { 0, 0, 375, 667 }, TableViewStyle::Plain);
        table->setDataSource(source);
        table->setDelegate(source);
        window->addSubview(table);
        table->reloadData();
    }
    double now() const { return clock->monotonic(); }
    // Where a view is drawn at this moment, rebuilt from its animated centre and size. A 375 x 44
    // row centred at (187.5, 110) gives { 0, 88, 375, 44 }.
    Rect shown(const View& v) const
    {
        Point c = v.presentationCenter(now());
        Rect b = v.presentationBounds(now());
        return { c.x - b.width() / 2, c.y - b.height() / 2, b.width(), b.height() };
    }

    std::shared_ptr<Rows> source;
    std::shared_ptr<TableView> table;
    static constexpr double kSeconds = 0.3;
};

struct StyleCase {
    TableViewRowAnimation style;
    const char* name;
    Point offset;  // where a row comes from or goes to, relative to its place
    bool fades;
};

// Sideways styles travel the table's width of 375, vertical ones a row's height of 44.
const std::vector<StyleCase> kStyles = {
    { TableViewRowAnimation::Fade, "fade", { 0, 0 }, true },
    { TableViewRowAnimation::Automatic, "automatic", { 0, 0 }, true },
    { TableViewRowAnimation::Left, "left", { -375, 0 }, true },
    { TableViewRowAnimation::Right, "right", { 375, 0 }, true },
    { TableViewRowAnimation::Top, "top", { 0, -44 }, true },
    { TableViewRowAnimation::Bottom, "bottom", { 0, 44 }, true },
    { TableViewRowAnimation::None, "none", { 0, 0 }, false },
};

TEST_F(TableViewAnimationTest, InsertedRowsComeInWithTheirStyleWhileTheRowsBelowMoveDown)
{
    for (const auto& c : kStyles) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto below = table->cellForRowAtIndexPath({ 0, 2 });
        ASSERT_TRUE(below);
        source->rows[0].insert(source->rows[0].begin() + 2, "new");
        table->insertRows({ { 0, 2 } }, c.style);
        auto added = table->cellForRowAtIndexPath({ 0, 2 });
        ASSERT_TRUE(added);
        EXPECT_EQ(drive::textOf(added->textLabel()), "new");
        // The cell that was row 2 is the same object at row 3: it is moved down, not made anew.
        EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 3 }), below);
        // Models are at their end at once.
        EXPECT_EQ(added->frame(), (Rect { 0, 88, 375, 44 }));
        EXPECT_EQ(below->frame(), (Rect { 0, 132, 375, 44 }));
        EXPECT_EQ(added->alpha(), 1);
        if (c.style == TableViewRowAnimation::None) {
            EXPECT_EQ(shown(*added), added->frame());
            EXPECT_EQ(shown(*below), below->frame());
            EXPECT_FALSE(window->hasAnimationsRunning(now()));
            continue;
        }
        // At the start the new row is drawn at its offset: Top puts it at y 88 - 44 = 44, Left at
        // x -375. The row below starts from its old place at 88 and is at 110 halfway to 132.
        EXPECT_EQ(shown(*added), added->frame().offsetBy(c.offset.x, c.offset.y));
        EXPECT_EQ(added->presentationAlpha(now()), 0);
        EXPECT_EQ(shown(*below).y(), 88);
        clock->runFor(kSeconds / 2);
        EXPECT_NEAR(shown(*below).y(), 110, 1e-6);
        EXPECT_NEAR(added->presentationAlpha(now()), 0.5, 1e-6);
        clock->runFor(kSeconds / 2);
        EXPECT_EQ(shown(*added), added->frame());
        EXPECT_EQ(added->presentationAlpha(now()), 1);
        EXPECT_EQ(shown(*below), below->frame());
        EXPECT_FALSE(window->hasAnimationsRunning(now()));
    }
}

TEST_F(TableViewAnimationTest, DeletedRowsLeaveWithTheirStyleAndAreNotReused)
{
    for (const auto& c : kStyles) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto gone = table->cellForRowAtIndexPath({ 0, 2 });
        auto below = table->cellForRowAtIndexPath({ 0, 3 });
        ASSERT_TRUE(gone && below);
        source->rows[0].erase(source->rows[0].begin() + 2);
        table->deleteRows({ { 0, 2 } }, c.style);
        EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 2 }), below);
        EXPECT_EQ(below->frame().y(), 88);
        if (c.style == TableViewRowAnimation::None) {
            EXPECT_EQ(gone->superview(), nullptr);
            continue;
        }
        // Still drawn where it was, but out of the rows and out of reach of touches.
        EXPECT_EQ(gone->superview(), table);
        EXPECT_EQ(shown(*gone), (Rect { 0, 88, 375, 44 }));
        EXPECT_EQ(gone->presentationAlpha(now()), 1);
        EXPECT_FALSE(drive::isShown(*gone));
        EXPECT_NE(table->hitTest({ 100, 110 }), gone);
        clock->runFor(kSeconds / 2);
        EXPECT_NEAR(shown(*below).y(), 110, 1e-6);
        EXPECT_NEAR(gone->presentationAlpha(now()), 0.5, 1e-6);
        // Halfway, a Left row has gone to x -187.5 and a Top row to y 88 - 22 = 66.
        EXPECT_NEAR(shown(*gone).x(), 0.5 * c.offset.x, 1e-6);
        EXPECT_NEAR(shown(*gone).y(), 88 + 0.5 * c.offset.y, 1e-6);
        clock->runFor(kSeconds / 2);
        EXPECT_EQ(gone->superview(), nullptr);
        // A new row takes a fresh or pooled cell, never the one that left.
        source->rows[0].push_back("r6");
        table->insertRows({ { 0, 5 } }, TableViewRowAnimation::None);
        for (auto& cell : table->visibleCells())
            EXPECT_NE(cell, gone);
    }
}

TEST_F(TableViewAnimationTest, AReloadedRowFadesOutWhileItsNewCellFadesIn)
{
    auto old = table->cellForRowAtIndexPath({ 0, 1 });
    source->rows[0][1] = "changed";
    table->reloadRows({ { 0, 1 } }, TableViewRowAnimation::Fade);
    auto fresh = table->cellForRowAtIndexPath({ 0, 1 });
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(drive::textOf(fresh->textLabel()), "changed");
    clock->runFor(kSeconds / 2);
    // Both cells stay in the table while the fade lasts, so their alphas meet at 0.5.
    EXPECT_NEAR(old->presentationAlpha(now()), 0.5, 1e-6);
    EXPECT_NEAR(fresh->presentationAlpha(now()), 0.5, 1e-6);
    clock->runFor(kSeconds / 2);
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_EQ(fresh->presentationAlpha(now()), 1);
}

TEST_F(TableViewAnimationTest, PlainSectionHeadersStickToTheTopUntilTheirSectionEnds)
{
    source->rows = { std::vector<std::string>(10, "a"), std::vector<std::string>(10, "b") };
    source->titles = { "A", "B" };
    table->reloadData();
    auto headers = drive::findAll(*table, "TableSectionHeader");
    ASSERT_EQ(headers.size(), 2u);
    // The order of the search result is not relied on: the header with the smaller y is section
    // A's.
    auto& first = headers[0]->frame().y() < headers[1]->frame().y() ? headers[0] : headers[1];
    auto& second = first == headers[0] ? headers[1] : headers[0];
    // Section A: header 0–28, rows 28–468; section B's header at 468.
    struct Offset {
        double y;
        double firstAt;
        double secondAt;
    };
    // At 450 header A would reach down to 478, past the start of B at 468, so it is pushed up to
    // 468 - 28 = 440. At 600 it stays there and B sticks in turn. The content is 2 * 468 = 936
    // high in a 667-high table, so these two offsets lie past the scroll end at 269 and the
    // expected values need them taken unclamped.
    for (auto o : { Offset { 0, 0, 468 }, Offset { 100, 100, 468 }, Offset { 450, 440, 468 },
             Offset { 600, 440, 600 } }) {
        SCOPED_TRACE(o.y);
        table->setContentOffset({ 0, o.y });
        table->layoutIfNeeded();
        EXPECT_EQ(first->frame().y(), o.firstAt);
        EXPECT_EQ(second->frame().y(), o.secondAt);
    }
    // Drawn over the rows that pass under it.
    table->setContentOffset({ 0, 100 });
    table->layoutIfNeeded();
    auto& subs = table->subviews();
    auto headerAt = std::find(subs.begin(), subs.end(), first);
    auto cell = table->cellForRowAtIndexPath({ 0, 2 });
    ASSERT_TRUE(cell);
    // Subviews are drawn in list order, so the header has to come after the cell. At offset 100
    // the header spans 100–128 and row 2 spans 116–160, so the two do overlap.
    EXPECT_LT(std::find(subs.begin(), subs.end(), cell), headerAt);
    // Window y 5 is content y 105, inside header A and over row 1, which spans 72–116. The
    // header's colour is the one that must show.
    auto picture = Renderer::renderImage(*window, 1);
    EXPECT_TRUE(
        testing::colorNear(testing::colorAt(*picture, { 300, 5 }), Color::rgb(247, 247, 247)));
}

}  // namespace
}  // namespace ui
