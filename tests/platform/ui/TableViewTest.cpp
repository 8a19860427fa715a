#include "platform/ui/TableView.h"

#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <string>
#include <vector>

namespace ui {
namespace {

class Source : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::vector<std::string>> rows { { "我的名片", "我的积分" },
        { "设置", "关于", "意见反馈" } };
    std::vector<std::string> titles { "个人", "其他" };
    int made = 0;
    std::vector<IndexPath> selected;
    double tallRow = 0;

    long numberOfSections(TableView&) override { return static_cast<long>(rows.size()); }
    long numberOfRowsInSection(TableView&, long s) override
    {
        return static_cast<long>(rows[s].size());
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override
    {
        auto cell = t.dequeueReusableCell("cell");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "cell");
            ++made;
        }
        cell->textLabel().setText(rows[p.section][p.row]);
        cell->accessoryType = TableViewCellAccessory::DisclosureIndicator;
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, long s) override
    {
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
        t.deselectRow(p);
    }
};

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
    EXPECT_EQ(table->rectForRow({ 0, 0 }), (Rect { 0, 35, 375, 44 }));
    EXPECT_EQ(table->rectForRow({ 1, 0 }), (Rect { 0, 35 + 88 + 35, 375, 44 }));
    EXPECT_EQ(table->contentSize().height, 35 + 88 + 35 + 132);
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
    drive::tapAt(*window, { 100, 64 + 10 });  // a header is no row
    EXPECT_EQ(source->selected.size(), 1u);
}

TEST_F(TableViewTest, DraggingScrollsReusesCellsAndSelectsNothing)
{
    source->rows = { std::vector<std::string>(100, "同事") };
    source->titles.clear();
    table->reloadData();
    int madeAtFirst = source->made;
    EXPECT_LE(table->visibleCells().size(), 16u);
    drive::swipe(*window, { 200, 600 }, { 200, 200 }, 8);
    window->layoutIfNeeded();
    EXPECT_EQ(table->contentOffset().y, 400);
    EXPECT_TRUE(source->selected.empty());
    EXPECT_LE(source->made, madeAtFirst + 2);  // new rows came from the reuse pool
    auto first = table->indexPathForRowAtPoint({ 10, 400 + 1 });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->row, (400 + 1 - 18) / 44);  // below the 18-point grouped header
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
    EXPECT_EQ(table->rectForRow({ 0, 1 }).y(), 18 + 80);
    table->scrollToRow({ 0, 49 });
    EXPECT_EQ(table->contentOffset().y, table->maximumOffset().y);
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 49 }));
    EXPECT_FALSE(table->cellForRowAtIndexPath({ 0, 0 }));
}

}  // namespace
}  // namespace ui
