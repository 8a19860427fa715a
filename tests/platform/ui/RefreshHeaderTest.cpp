/*
 * Drives a pull-to-refresh header by touch and by code, and checks how often its action runs and
 * what happens to the table's top inset, its offset and the label. The fixture attaches one header
 * to a 30-row table and counts its action; tests that need a different action attach their own
 * header to a second table. A refresh adds the header's height to the inset and rests the content
 * at minus that height, until endRefreshing gives both back. The action and the inset change at
 * once, while animated motion needs the clock to run.
 */
#include "platform/ui/RefreshHeader.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <string>
#include <vector>

namespace ui {
namespace {

class Rows : public TableViewDataSource {
public:
    // Enough rows for the content to outgrow the 603-point table, so that the upward scroll case
    // can come to rest at offset 200.
    long rows = 30;
    long numberOfRowsInSection(TableView&, long) override { return rows; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override
    {
        return std::make_shared<TableViewCell>();
    }
};

class RefreshHeaderTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The rows have to exist before addTable, which hands them to the table.
        rows = std::make_shared<Rows>();
        table = addTable();
        header = RefreshHeader::attach(table, [this] { ++actions; });
        window->layoutIfNeeded();
    }
    double y() const { return table->contentOffset().y; }
    // A table of the rows in the window, for a header of a test's own.
    std::shared_ptr<TableView> addTable()
    {
        // Covers the fixture's table exactly, so tests that use a second table start the refresh
        // in code instead of by touch.
        auto t = std::make_shared<TableView>(Rect { 0, 0, 375, 603 });
        t->setDataSource(rows);
        window->addSubview(t);
        return t;
    }

    std::shared_ptr<TableView> table;
    std::shared_ptr<Rows> rows;
    std::shared_ptr<RefreshHeader> header;
    int actions = 0;
};

TEST_F(RefreshHeaderTest, SitsAboveTheContentAtTheTableWidth)
{
    // In content coordinates, just above the first row: out of sight at offset 0 and fully shown
    // at offset -kHeight.
    EXPECT_EQ(header->frame(), (Rect { 0, -RefreshHeader::kHeight, 375, RefreshHeader::kHeight }));
    EXPECT_EQ(header->superview(), table);
    EXPECT_EQ(header->label()->text(), RefreshHeader::kIdleText);
    EXPECT_EQ(header->state(), RefreshHeader::State::Idle);
}

struct PullCase {
    const char* name;
    // Positive is downward, which lowers the content offset; -200 scrolls the rows up and ends at
    // offset 200.
    double dragDown;  // finger travel, points
    bool refreshes;
    double restingY;  // content offset once the motion is over
};

class RefreshHeaderPullTest : public RefreshHeaderTest,
                              public ::testing::WithParamInterface<PullCase> { };

TEST_P(RefreshHeaderPullTest, ReleasePastItsHeightRefreshesOnce)
{
    const PullCase& c = GetParam();
    // The checks right after the drag come before any further clock time, so the action must run
    // on release and not once the content has settled.
    drive::drag(*window, { 200, 100 }, { 200, 100 + c.dragDown }, 0.6);
    EXPECT_EQ(actions, c.refreshes ? 1 : 0);
    EXPECT_EQ(header->isRefreshing(), c.refreshes);
    clock->runFor(1);
    if (c.refreshes) {
        // The header stays in sight while the page loads.
        EXPECT_EQ(table->contentInset.top, RefreshHeader::kHeight);
        EXPECT_EQ(header->label()->text(), RefreshHeader::kRefreshingText);
    } else {
        EXPECT_EQ(table->contentInset.top, 0);
        EXPECT_EQ(header->label()->text(), RefreshHeader::kIdleText);
    }
    EXPECT_EQ(y(), c.restingY);
}

// The case name becomes the test name's suffix, so it must be unique and free of spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(, RefreshHeaderPullTest,
    ::testing::Values(PullCase { "LongPull", 300, true, -RefreshHeader::kHeight },
        PullCase { "ShortPull", 60, false, 0 }, PullCase { "UpwardScroll", -200, false, 200 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RefreshHeaderTest, PullingPastItsHeightSaysReleaseBeforeTheFingerLifts)
{
    // Sends the touches one by one, because the label has to be read while the finger is still
    // down. 40 points of travel leave it idle, 300 reach Pulling, and only the lift runs the
    // action.
    window->touchDown(0, { 200, 100 });
    window->touchMove(0, { 200, 120 });
    window->touchMove(0, { 200, 140 });
    EXPECT_EQ(header->label()->text(), RefreshHeader::kIdleText);
    window->touchMove(0, { 200, 400 });
    EXPECT_EQ(header->state(), RefreshHeader::State::Pulling);
    EXPECT_EQ(header->label()->text(), RefreshHeader::kPullingText);
    EXPECT_EQ(actions, 0);
    window->touchUp(0, { 200, 400 });
    EXPECT_EQ(actions, 1);
}

TEST_F(RefreshHeaderTest, BeginRefreshingInCodeRunsTheActionOnceAndEndGivesTheInsetBack)
{
    header->beginRefreshing(true);
    // A second begin during a refresh is ignored; otherwise the action would count 2 and the inset
    // could grow twice.
    header->beginRefreshing(true);
    EXPECT_EQ(actions, 1);
    clock->runFor(1);
    EXPECT_EQ(y(), -RefreshHeader::kHeight);
    saveArtifact(*window, "refresh-header-refreshing");

    header->endRefreshing();
    // Ending twice must not take the height off the inset again, which would leave it negative.
    header->endRefreshing();
    EXPECT_EQ(table->contentInset.top, 0);
    EXPECT_EQ(header->label()->text(), RefreshHeader::kIdleText);
    clock->runFor(1);
    EXPECT_EQ(y(), 0);
}

TEST_F(RefreshHeaderTest, EndingInsideTheActionLeavesTheContentAtRest)
{
    auto other = addTable();
    std::shared_ptr<RefreshHeader> h;
    // Captures `h` by reference because it is assigned only after attach returns; a copy taken
    // here would be null. The action then ends the refresh from within beginRefreshing, which must
    // not move the content afterwards.
    h = RefreshHeader::attach(other, [&] { h->endRefreshing(); });
    h->beginRefreshing(true);
    clock->runFor(1);
    EXPECT_FALSE(h->isRefreshing());
    EXPECT_EQ(other->contentInset.top, 0);
    EXPECT_EQ(other->contentOffset().y, 0);
}

// The action (the owner's load) goes first so its request leaves before the header's drawing
// and motion are set up; the action already sees the header refreshing.
TEST_F(RefreshHeaderTest, TheActionRunsBeforeTheHeaderMovesTheContent)
{
    auto other = addTable();
    bool refreshing = false;
    // Starts at -1, a value neither should have in the action, so a callback that did not run
    // would fail the checks.
    double inset = -1, offset = -1;
    std::shared_ptr<RefreshHeader> h;
    h = RefreshHeader::attach(other, [&] {
        refreshing = h->isRefreshing();
        inset = other->contentInset.top;
        offset = other->contentOffset().y;
    });
    h->beginRefreshing(false);
    EXPECT_TRUE(refreshing);
    EXPECT_EQ(inset, RefreshHeader::kHeight);
    // Inside the action the inset is already in place but the content has not moved. Without
    // animation, the offset is at its final place as soon as beginRefreshing returns.
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(other->contentOffset().y, -RefreshHeader::kHeight);
    EXPECT_EQ(h->label()->text(), RefreshHeader::kRefreshingText);
}

TEST_F(RefreshHeaderTest, AnActionThatDropsTheTableLeavesTheHeaderAlone)
{
    auto other = addTable();
    std::shared_ptr<RefreshHeader> h;
    // Drops the window's and the test's hold on the table in the middle of beginRefreshing, so the
    // header must cope with losing its table during the call.
    h = RefreshHeader::attach(other, [&] {
        other->removeFromSuperview();
        other.reset();
    });
    std::weak_ptr<TableView> table = other;
    h->beginRefreshing(true);
    clock->runFor(1);
    // Expiry shows that the header does not keep its table alive. The header survives through `h`
    // and still counts as refreshing, since nothing ended it.
    EXPECT_TRUE(table.expired());
    EXPECT_EQ(h->superview(), nullptr);
    EXPECT_TRUE(h->isRefreshing());
}

TEST_F(RefreshHeaderTest, APullAfterTheTableLetGoOfTheHeaderDoesNothing)
{
    header->removeFromSuperview();
    // Gives up the fixture's own reference as well. The drag that follows is as long as the
    // LongPull case, which does refresh while a header is attached.
    header.reset();
    drive::drag(*window, { 200, 100 }, { 200, 400 }, 0.6);
    EXPECT_EQ(actions, 0);
    clock->runFor(1);
    EXPECT_EQ(table->contentInset.top, 0);
}

}  // namespace
}  // namespace ui
