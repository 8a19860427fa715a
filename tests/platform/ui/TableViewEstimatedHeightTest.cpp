// A table with an estimated row height: rows are measured only as they come into view or as a
// scroll to a row needs them, a measured height is asked once, and rows inserted above the
// screen leave the rows the user reads in place.
#include "platform/ui/TableView.h"

#include "tests/platform/ui/UiTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace ui {
namespace {

// Rows of 50 to 140 points, by row number; heights asked are counted per row.
class TallRows : public TableViewDataSource, public TableViewDelegate {
public:
    long count = 10000;
    std::map<long, int> asked;

    static double heightOf(long row) { return 50 + double(row % 4) * 30; }
    long numberOfRowsInSection(TableView&, long) override { return count; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath) override
    {
        auto cell = t.dequeueReusableCell("cell");
        return cell ? cell : std::make_shared<TableViewCell>(TableViewCellStyle::Default, "cell");
    }
    std::optional<double> heightForRow(TableView&, IndexPath p) override
    {
        ++asked[p.row];
        return heightOf(p.row);
    }
    [[nodiscard]] int askedTotal() const
    {
        int n = 0;
        for (const auto& [row, times] : asked)
            n += times;
        return n;
    }
};

class TableViewEstimatedHeightTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        table = std::make_shared<TableView>(Rect { 0, 0, 375, 500 });
        table->estimatedRowHeight = 70;
        source = std::make_shared<TallRows>();
        table->setDataSource(source);
        table->setDelegate(source);
        window->addSubview(table);
        window->layoutIfNeeded();
    }
    std::shared_ptr<TableView> table;
    std::shared_ptr<TallRows> source;
};

TEST_F(TableViewEstimatedHeightTest, OnlyTheRowsOnScreenAreMeasured)
{
    // 500 points of rows at least 50 high: at most 11 rows show.
    EXPECT_LE(source->askedTotal(), 11);
    EXPECT_GT(source->askedTotal(), 0);
    EXPECT_EQ(table->rectForRow({ 0, 1 }).y(), TallRows::heightOf(0));
    // The rest are laid out at the estimate.
    EXPECT_EQ(table->rectForRow({ 0, 9999 }).height(), 70);
}

TEST_F(TableViewEstimatedHeightTest, AScrollToTheLastRowMeasuresOneScreenAndEndsThere)
{
    source->asked.clear();
    table->scrollToRow({ 0, 9999 }, TableViewScrollPosition::Bottom, false);

    EXPECT_LE(source->askedTotal(), 11);
    Rect last = table->rectForRow({ 0, 9999 });
    EXPECT_EQ(last.height(), TallRows::heightOf(9999));
    EXPECT_NEAR(last.maxY() - table->contentOffset().y, table->bounds().height(), 0.01);
}

TEST_F(TableViewEstimatedHeightTest, AMeasuredRowIsNotAskedAgainAfterAnInsert)
{
    table->beginUpdates();
    source->count += 1;
    table->insertRows({ { 0, 5000 } });
    table->endUpdates();
    // Row 0 was measured and keeps its height; the row after the new one is asked again only
    // when it comes into view.
    EXPECT_EQ(source->asked[0], 1);
    EXPECT_EQ(table->rectForRow({ 0, 0 }).height(), TallRows::heightOf(0));
}

TEST_F(TableViewEstimatedHeightTest, RowsInsertedAboveKeepTheReadRowInPlace)
{
    table->scrollToRow({ 0, 200 }, TableViewScrollPosition::Top, false);
    ASSERT_FALSE(table->indexPathsForVisibleRows().empty());
    IndexPath reading = table->indexPathsForVisibleRows().front();
    double onScreen = table->rectForRow(reading).y() - table->contentOffset().y;

    table->beginUpdates();
    table->keepVisibleRowsInPlace();
    source->count += 30;
    std::vector<IndexPath> added;
    for (long r = 0; r < 30; ++r)
        added.push_back({ 0, r });
    table->insertRows(added);
    table->endUpdates();

    IndexPath moved { 0, reading.row + 30 };
    EXPECT_NEAR(table->rectForRow(moved).y() - table->contentOffset().y, onScreen, 0.01);
}

TEST_F(TableViewEstimatedHeightTest, ScrollingUpOverUnmeasuredRowsDoesNotMoveTheReadRow)
{
    table->scrollToRow({ 0, 300 }, TableViewScrollPosition::Top, false);
    IndexPath reading { 0, 300 };
    double onScreen = table->rectForRow(reading).y() - table->contentOffset().y;
    // Up by half a screen: rows above come into view and are measured (not at the estimate).
    table->setContentOffset({ 0, table->contentOffset().y - 250 });
    window->layoutIfNeeded();

    EXPECT_NEAR(table->rectForRow(reading).y() - table->contentOffset().y, onScreen + 250, 0.01);
    for (IndexPath p : table->indexPathsForVisibleRows())
        EXPECT_EQ(table->rectForRow(p).height(), TallRows::heightOf(p.row)) << p.row;
}

}  // namespace
}  // namespace ui
