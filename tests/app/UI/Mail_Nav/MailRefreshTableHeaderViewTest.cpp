// The refresh header over a real table, driven by a finger: the ring and texts at 15, 40, 64.9
// and 65 points of pull, the trigger, the 60-point inset while loading, the ring that stops
// 0.2 s after the end on the virtual clock while the text stays until the next drag, the
// last-update line, and the ring's arc.
#include "app/UI/Mail_Nav/MailRefreshTableHeaderView.h"

#include "app/UI/Mail_Nav/CircleView.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "platform/foundation/Locale.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

namespace {

// Plays the screen that owns the list: it passes the table's drag and scroll events on to the
// header, and answers the header's questions from the plain fields below, which the tests set
// directly.
class Owner : public ui::TableViewDataSource,
              public ui::TableViewDelegate,
              public MailRefreshTableHeaderDelegate {
public:
    long numberOfRowsInSection(ui::TableView&, long) override { return 30; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath) override
    {
        return std::make_shared<ui::TableViewCell>();
    }
    void scrollViewWillBeginDragging(ui::ScrollView& s) override
    {
        header->egoRefreshScrollViewWillBeginScroll(s);
    }
    void scrollViewDidScroll(ui::ScrollView& s) override
    {
        // SetUp makes this object the table's delegate before it creates the header, so a scroll
        // reported in between would find no header. The two drag callbacks need a finger, which
        // comes only after SetUp.
        if (header)
            header->egoRefreshScrollViewDidScroll(s);
    }
    void scrollViewDidEndDragging(ui::ScrollView& s, bool) override
    {
        header->egoRefreshScrollViewDidEndDragging(s);
    }
    void egoRefreshTableHeaderDidTriggerRefresh(MailRefreshTableHeaderView&) override
    {
        ++triggers;
        // Set inside the callback, so that the owner already reports a load when the header next
        // asks. Nothing here clears it; a test ends the load by hand.
        loading = true;
    }
    bool egoRefreshTableHeaderDataSourceIsLoading(MailRefreshTableHeaderView&) override
    {
        return loading;
    }
    std::optional<foundation::Date> egoRefreshTableHeaderDataSourceLastUpdated(
        MailRefreshTableHeaderView&) override
    {
        return lastUpdated;
    }

    std::shared_ptr<MailRefreshTableHeaderView> header;
    int triggers = 0;
    bool loading = false;
    // Empty until a test sets a date; the header then shows an empty last-update line.
    std::optional<foundation::Date> lastUpdated;
};

class MailRefreshTableHeaderViewTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        // Runs first because the window used below belongs to the base fixture.
        UiTest::SetUp();
        owner = std::make_shared<Owner>();
        table = std::make_shared<ui::TableView>(ui::Rect { 0, 0, 375, 600 });
        table->setDataSource(owner);
        table->setDelegate(owner);
        window->addSubview(table);
        // The negative y puts the header above the first row, so it comes into sight only when the
        // list is pulled down or given a top inset.
        owner->header = std::make_shared<MailRefreshTableHeaderView>(
            ui::Rect { 0, -50, 375, MailRefreshTableHeaderView::kHeight });
        owner->header->setDelegate(owner);
        table->addSubview(owner->header);
        table->reloadData();
        window->layoutIfNeeded();
    }
    void TearDown() override
    {
        // The fixture lets go of its table and owner before the base fixture takes down its own
        // state.
        table.reset();
        owner.reset();
        UiTest::TearDown();
    }

    // Puts a finger on the list and pulls it down until the content sits `pulled` points
    // below its top; the finger stays down. The finger's way is the rubber band's inverse;
    // the last step sets the exact offset the finger's way only approaches.
    void pullAndHold(double pulled)
    {
        window->touchDown(1, kFinger);
        // Half a point short, so the way there never passes the mark.
        const double way = fingerWay(std::max(pulled - 0.5, 0.0));
        // Eight moves rather than one jump, so the header sees the offsets in between, as it would
        // under a real finger.
        for (int i = 1; i <= 8; ++i)
            window->touchMove(1, { kFinger.x, kFinger.y + way * i / 8 });
        table->setContentOffset({ 0, -pulled });
    }
    void letGo(double pulled)
    {
        // The finger is lifted where it would be for this pull, so the lift itself does not drag
        // the list elsewhere. Callers pass the distance at which the list is currently held.
        window->touchUp(1, { kFinger.x, kFinger.y + fingerWay(pulled) });
        clock->runUntilIdle();
    }
    // Finger travel needed for a given pull. The band gives pulled = d * (1 - 1 / (0.55 * way / d
    // + 1)), solved here for the way. With a table 600 high, a pull of 40 needs 40 * 600 / (560 *
    // 0.55), about 78 points. `pulled` must stay below the table's height, where the divisor
    // reaches zero.
    double fingerWay(double pulled) const
    {
        const double d = table->bounds().height();
        return pulled * d / ((d - pulled) * 0.55);
    }
    std::string status() const { return owner->header->statusLabel()->text(); }

    // High enough in the table to leave room below: the longest pull used, 100 points, needs about
    // 218 points of travel and ends near y = 418 of 600.
    static constexpr ui::Point kFinger { 187, 200 };
    std::shared_ptr<Owner> owner;
    std::shared_ptr<ui::TableView> table;
};

struct PullCase {
    const char* name;
    double pulled;
    float progress;
    const char* heldText;
    int triggers;
};

// The base is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test.
class MailRefreshTableHeaderPullTest : public MailRefreshTableHeaderViewTest,
                                       public testing::WithParamInterface<PullCase> { };

TEST_P(MailRefreshTableHeaderPullTest, RingTextAndTrigger)
{
    const PullCase& c = GetParam();
    pullAndHold(c.pulled);
    EXPECT_NEAR(owner->header->circleView()->progress(), c.progress, 1e-6);
    EXPECT_EQ(status(), c.heldText);
    letGo(c.pulled);
    EXPECT_EQ(owner->triggers, c.triggers);
    // The trigger count doubles as the switch: a started refresh must show the loading text, a
    // turning ring and the 60-point inset together, and a pull let go too early must show none of
    // them.
    if (c.triggers == 1) {
        EXPECT_EQ(status(), "加载中...");
        EXPECT_TRUE(owner->header->isRingTurning());
        EXPECT_EQ(table->contentInset.top, 60);
    } else {
        EXPECT_FALSE(owner->header->isRingTurning());
        EXPECT_EQ(table->contentInset.top, 0);
    }
}

// At exactly 65 the ring is full and letting go triggers, though the text still asks for more
// pull; the release text needs a pull beyond 65.
INSTANTIATE_TEST_SUITE_P(, MailRefreshTableHeaderPullTest,
    testing::Values(PullCase { "Fifteen", 15, 0.0f, "下拉 刷新", 0 },
        PullCase { "Forty", 40, 0.5f, "下拉 刷新", 0 },
        PullCase { "SixtyFourNine", 64.9, 0.998f, "下拉 刷新", 0 },
        PullCase { "SixtyFive", 65, 1.0f, "下拉 刷新", 1 },
        PullCase { "Ninety", 90, 1.0f, "释放 刷新", 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailRefreshTableHeaderViewTest, LoadingShowsTheHeaderThenTheRingStopsAfterTheEnd)
{
    pullAndHold(80);
    letGo(80);
    ASSERT_EQ(owner->triggers, 1);
    // The list springs back only as far as the header's 60 points.
    clock->runFor(1);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, -60);

    // The owner stops reporting a load before the header is told of the end; the drag further down
    // relies on this to leave the loading state.
    owner->loading = false;
    owner->header->egoRefreshScrollViewDataSourceDidFinishedLoading(*table);
    EXPECT_EQ(table->contentInset.top, 0);
    // 0.19 s and then 0.21 s in total bracket the 0.2 s delay: the ring still turns at the first
    // and has stopped at the second. The inset was already gone before either.
    clock->runFor(0.19);
    EXPECT_TRUE(owner->header->isRingTurning());
    clock->runFor(0.02);
    EXPECT_FALSE(owner->header->isRingTurning());
    clock->runFor(1);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);
    // The text stays until the user touches the list again.
    EXPECT_EQ(status(), "加载中...");

    owner->lastUpdated = foundation::Date { 1798729500 };
    window->touchDown(1, kFinger);
    // A finger travel of 30 gives a pull of only about 16 points, enough to begin a drag and far
    // from the 65 that would trigger again.
    window->touchMove(1, { kFinger.x, kFinger.y + 30 });
    EXPECT_EQ(status(), "下拉 刷新");
    // The expected text comes from the same function with its default zone, so the check holds
    // whatever zone the machine is in.
    EXPECT_EQ(owner->header->lastUpdatedLabel()->text(),
        MailRefreshTableHeaderView::lastUpdatedText(foundation::Date { 1798729500 }));
    window->touchUp(1, { kFinger.x, kFinger.y + 30 });
}

TEST_F(MailRefreshTableHeaderViewTest, WhileLoadingPullsStartNothingAndTheInsetFollows)
{
    pullAndHold(80);
    letGo(80);
    clock->runFor(1);
    ASSERT_EQ(owner->triggers, 1);

    // The owner is still loading, so the inset follows the pull: 40 points held gives 40, and the
    // 100 below is capped at 60.
    pullAndHold(40);
    EXPECT_EQ(table->contentInset.top, 40);
    EXPECT_EQ(status(), "加载中...");
    table->setContentOffset({ 0, -100 });
    EXPECT_EQ(table->contentInset.top, 60);
    letGo(100);
    EXPECT_EQ(owner->triggers, 1);
    EXPECT_EQ(status(), "加载中...");
}

TEST_F(MailRefreshTableHeaderViewTest, PullingPastAndBackStartsNothing)
{
    pullAndHold(80);
    EXPECT_EQ(status(), "释放 刷新");
    // Moves the list back with the finger still down, so the header sees the retreat as part of
    // the same drag.
    table->setContentOffset({ 0, -30 });
    EXPECT_EQ(status(), "下拉 刷新");
    letGo(30);
    EXPECT_EQ(owner->triggers, 0);
}

TEST_F(MailRefreshTableHeaderViewTest, LastUpdateLineFollowsTheDelegate)
{
    owner->header->refreshLastUpdatedDate();
    EXPECT_EQ(owner->header->lastUpdatedLabel()->text(), "");
    owner->lastUpdated = foundation::Date { 1798729500 };
    owner->header->refreshLastUpdatedDate();
    EXPECT_EQ(owner->header->lastUpdatedLabel()->text(),
        MailRefreshTableHeaderView::lastUpdatedText(foundation::Date { 1798729500 }));
}

TEST(MailRefreshTableHeaderTextTest, LastUpdateUsesTheChineseHalvesOfTheDay)
{
    // 2026-12-31 15:05 UTC.
    EXPECT_EQ(MailRefreshTableHeaderView::lastUpdatedText(foundation::Date { 1798729500 }, "UTC"),
        "最后更新: 12/31/2026 03:05:下午");
    // Eight hours earlier is 07:05 on the same day, which shows the other half of the day; 15:05
    // above became 03:05 on the 12-hour clock.
    EXPECT_EQ(MailRefreshTableHeaderView::lastUpdatedText(
                  foundation::Date { 1798729500 - 8 * 3600 }, "UTC"),
        "最后更新: 12/31/2026 07:05:上午");
}

TEST(CircleViewTest, ArcStartsAtOneOClockAndLeavesAThirtyDegreeGap)
{
    CircleView ring({ 0, 0, 35, 35 });
    EXPECT_EQ(ring.progress(), 0.0f);
    EXPECT_DOUBLE_EQ(CircleView::startAngle(), -std::numbers::pi / 3);
    ring.setProgress(1);
    // Angles grow clockwise from three o'clock, so the start at -60 degrees is one o'clock and the
    // full ring ends at 270, having swept 330.
    EXPECT_NEAR(ring.endAngle(), 3 * std::numbers::pi / 2, 1e-9);  // twelve o'clock
    ring.setProgress(0.5f);
    // Progress scales the 330-degree sweep, not a whole turn: half is 165 degrees, or 11 pi / 12.
    EXPECT_NEAR(ring.endAngle() - CircleView::startAngle(), 11 * std::numbers::pi / 12, 1e-9);
}

}  // namespace
