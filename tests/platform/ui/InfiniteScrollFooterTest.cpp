/*
 * Drives a table with an attached InfiniteScrollFooter through simulated touches and a test clock,
 * and counts how often the footer's action runs. The fixture puts a 375 × 603 table in the window;
 * a test scrolls or drags it and runs the clock so that motion settles, then looks at the load
 * count, the footer's state and the table's bottom inset. A load stays in progress until
 * stopAnimating() is called, which the fixture's own action never does.
 */
#include "platform/ui/InfiniteScrollFooter.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableView.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <string>

namespace ui {
namespace {

class Rows : public TableViewDataSource {
public:
    long rows = 30;  // 30 rows of 44 points: 1320, more than the 603-point table
    long numberOfRowsInSection(TableView&, long) override { return rows; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override
    {
        return std::make_shared<TableViewCell>();
    }
};

class InfiniteScrollFooterTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        rows = std::make_shared<Rows>();
        table = std::make_shared<TableView>(Rect { 0, 0, 375, 603 });
        table->setDataSource(rows);
        window->addSubview(table);
        footer = InfiniteScrollFooter::attach(table, [this] { ++loads; });
        window->layoutIfNeeded();
    }
    // With 30 rows the end is at offset 1320 − 603 = 717. Getting there in code does not count as
    // a pull: no load starts until a finger drags.
    void scrollToEnd()
    {
        table->setContentOffset({ 0, table->maximumOffset().y });
        clock->runFor(1);
    }

    std::shared_ptr<Rows> rows;
    std::shared_ptr<TableView> table;
    std::shared_ptr<InfiniteScrollFooter> footer;
    int loads = 0;
};

TEST_F(InfiniteScrollFooterTest, ShowsUnderTheContentOnlyWhileTheEndIsPulledOrItLoads)
{
    EXPECT_TRUE(footer->isHidden());
    scrollToEnd();
    // Single touch events rather than drive::drag(), so that the footer can be examined while the
    // finger is still down.
    window->touchDown(0, { 200, 400 });
    window->touchMove(0, { 200, 380 });
    window->touchMove(0, { 200, 300 });
    EXPECT_EQ(footer->state(), InfiniteScrollFooter::State::Triggered);
    EXPECT_FALSE(footer->isHidden());
    EXPECT_EQ(footer->frame(), (Rect { 0, 1320, 375, InfiniteScrollFooter::kHeight }));
    window->touchUp(0, { 200, 300 });
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(footer->isHidden());

    // The page arrives: more rows, and the footer goes until the new end is pulled.
    rows->rows = 40;
    // The table grows before stopAnimating(), so the footer's next place is under 40 rows: 40 × 44
    // = 1760.
    table->reloadData();
    window->layoutIfNeeded();
    footer->stopAnimating();
    EXPECT_TRUE(footer->isHidden());
    clock->runFor(2);
    table->setContentOffset({ 0, table->maximumOffset().y });
    drive::drag(*window, { 200, 400 }, { 200, 280 }, 0.6);
    EXPECT_EQ(footer->frame().y(), 1760);
    EXPECT_EQ(loads, 2);
}

struct DragCase {
    const char* name;
    bool fromEnd;  // scrolled to the end before the drag
    double dragUp;  // finger travel upwards, points (negative: downwards)
    int loads;
};

class InfiniteScrollFooterDragTest : public InfiniteScrollFooterTest,
                                     public ::testing::WithParamInterface<DragCase> { };

TEST_P(InfiniteScrollFooterDragTest, LettingGoWithTheEndInSightLoadsOnce)
{
    const DragCase& c = GetParam();
    if (c.fromEnd)
        scrollToEnd();
    // Window y grows downwards: a dragUp of 120 ends at 280, and −150 ends at 550.
    drive::drag(*window, { 200, 400 }, { 200, 400 - c.dragUp }, 0.6);
    clock->runFor(2);
    EXPECT_EQ(loads, c.loads);
    EXPECT_EQ(footer->isLoading(), c.loads == 1);
    EXPECT_EQ(table->contentInset.bottom, c.loads == 1 ? InfiniteScrollFooter::kHeight : 0);
    EXPECT_EQ(footer->label()->text(),
        c.loads == 1 ? InfiniteScrollFooter::kLoadingText : InfiniteScrollFooter::kIdleText);
}

// The empty first argument leaves the suite without a prefix. The case names become part of the
// test names, so they must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, InfiniteScrollFooterDragTest,
    ::testing::Values(DragCase { "PastTheEnd", true, 120, 1 },
        DragCase { "InTheMiddle", false, 100, 0 }, DragCase { "BackFromTheEnd", true, -150, 0 },
        DragCase { "PullAtTheTop", false, -200, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfiniteScrollFooterTest, StopGivesTheInsetBackAndTheNextDragLoadsAgain)
{
    scrollToEnd();
    drive::drag(*window, { 200, 400 }, { 200, 280 }, 0.6);
    clock->runFor(2);
    ASSERT_EQ(loads, 1);
    // Dragging again while loading asks nothing more.
    drive::drag(*window, { 200, 400 }, { 200, 280 }, 0.6);
    clock->runFor(2);
    EXPECT_EQ(loads, 1);

    footer->stopAnimating();
    // A second stop must change nothing: the inset is given back once and ends at 0, not below.
    footer->stopAnimating();
    EXPECT_EQ(table->contentInset.bottom, 0);
    EXPECT_EQ(footer->state(), InfiniteScrollFooter::State::Stopped);
    clock->runFor(2);
    EXPECT_EQ(loads, 1);

    // An older page that brought nothing: scrolling to the end again asks again.
    drive::drag(*window, { 200, 400 }, { 200, 280 }, 0.6);
    clock->runFor(2);
    EXPECT_EQ(loads, 2);
}

TEST_F(InfiniteScrollFooterTest, AnActionThatStopsAtOnceDoesNotLoadAgainOnTheSpringBack)
{
    auto other = std::make_shared<TableView>(Rect { 0, 0, 375, 603 });
    other->setDataSource(rows);
    window->addSubview(other);
    std::shared_ptr<InfiniteScrollFooter> f;
    int ownLoads = 0;
    // The action uses f, which is assigned when attach() returns; capturing it by reference lets
    // the action see the footer by the time a drag runs it.
    f = InfiniteScrollFooter::attach(other, [&] {
        ++ownLoads;
        f->stopAnimating();
    });
    window->layoutIfNeeded();
    other->setContentOffset({ 0, other->maximumOffset().y });
    drive::drag(*window, { 200, 400 }, { 200, 250 }, 0.6);
    clock->runFor(3);
    EXPECT_EQ(ownLoads, 1);
    EXPECT_FALSE(f->isLoading());
    EXPECT_EQ(other->contentInset.bottom, 0);
}

TEST_F(InfiniteScrollFooterTest, AFlickThatRunsIntoTheEndLoads)
{
    table->setContentOffset({ 0, table->maximumOffset().y - 200 });
    // 200 points in 0.05 seconds is 4000 points per second, so the list is still moving when the
    // finger lifts and momentum takes it into the end.
    drive::drag(*window, { 200, 500 }, { 200, 300 }, 0.05);
    clock->runFor(3);
    EXPECT_EQ(loads, 1);
}

TEST_F(InfiniteScrollFooterTest, ShortListLoadsOnAnUpwardDragButNotOnAPull)
{
    // Two rows are 88 points in a 603-point table, so the end is in view from the start and
    // position alone cannot decide; the drag's direction does.
    rows->rows = 2;
    table->reloadData();
    auto header = RefreshHeader::attach(table, [] {});
    window->layoutIfNeeded();
    drive::drag(*window, { 200, 100 }, { 200, 400 }, 0.6);
    clock->runFor(2);
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_EQ(loads, 0);
    header->endRefreshing();
    clock->runFor(2);

    drive::drag(*window, { 200, 400 }, { 200, 250 }, 0.6);
    clock->runFor(2);
    EXPECT_EQ(loads, 1);
}

TEST_F(InfiniteScrollFooterTest, SwitchedOffItLoadsNothingAndHides)
{
    footer->setEnabled(false);
    scrollToEnd();
    drive::drag(*window, { 200, 400 }, { 200, 250 }, 0.6);
    footer->triggerLoading();
    clock->runFor(2);
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(footer->isHidden());
}

TEST_F(InfiniteScrollFooterTest, TriggerInCodeRunsTheActionOnce)
{
    footer->triggerLoading();
    // The second call comes while the first load is in progress and is ignored. The action and the
    // inset need no clock time.
    footer->triggerLoading();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(table->contentInset.bottom, InfiniteScrollFooter::kHeight);
}

}  // namespace
}  // namespace ui
