/*
 * Tests a picker whose wheels must come to rest on a whole row and report that row once. Wheels
 * serves as both data source and delegate: tests change its rows, reload the picker, move a wheel
 * by finger, mouse wheel or code, then let the clock run. They compare three things that should
 * agree after a drag has settled: the row under the band worked out from the scroll offset, the
 * picker's selected row, and the list of rows told to the delegate. Moves made in code change the
 * first two and leave the list empty.
 */
#include "platform/ui/PickerView.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ui {
namespace {

class Wheels : public PickerViewDataSource, public PickerViewDelegate {
public:
    // One entry per component, giving its row count. A change reaches the picker through a reload,
    // so tests that alter it call one afterwards.
    std::vector<long> rows { 10 };
    std::vector<std::pair<long, long>> told;  // (row, component)
    int viewsAsked = 0;
    bool asViews = false;
    std::vector<std::shared_ptr<View>> reusedGiven;

    long numberOfComponents(PickerView&) override { return static_cast<long>(rows.size()); }
    long numberOfRowsInComponent(PickerView&, long c) override { return rows[c]; }
    std::optional<std::string> titleForRow(PickerView&, long row, long c) override
    {
        return (c == 0 ? "第" : "时") + std::to_string(row);
    }
    std::shared_ptr<View> viewForRow(
        PickerView&, long row, long, std::shared_ptr<View> reusing) override
    {
        if (!asViews)
            return nullptr;
        ++viewsAsked;
        if (reusing)
            reusedGiven.push_back(reusing);
        // The cast relies on each view handed out here being a Label, so the one that comes back
        // for reuse is a Label too.
        auto label = reusing ? std::static_pointer_cast<Label>(reusing) : std::make_shared<Label>();
        label->setText("视图" + std::to_string(row));
        return label;
    }
    void didSelectRow(PickerView&, long row, long c) override { told.push_back({ row, c }); }
};

class PickerViewTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        wheels = std::make_shared<Wheels>();
        picker = std::make_shared<PickerView>(Rect { 0, 400, 375, 216 });
        picker->setDataSource(wheels);
        picker->setDelegate(wheels);
        window->addSubview(picker);
        window->layoutIfNeeded();
    }
    // The row whose centre sits on the band's centre line, as a fraction of rows.
    double rowAtBand(long component)
    {
        auto wheel = picker->wheel(component);
        double centre = wheel->contentOffset().y + picker->selectionBandRect().midY();
        // A row's centre lies half a row below its top, hence the 0.5. With 32-point rows and the
        // band's middle at 108, row 0 rests at offset -92: (-92 + 108) / 32 - 0.5 = 0. A wheel
        // between rows gives a fraction, such as 2.6.
        return centre / picker->rowHeight() - 0.5;
    }
    std::shared_ptr<Wheels> wheels;
    std::shared_ptr<PickerView> picker;
};

TEST_F(PickerViewTest, FirstRowSitsInTheBandAndOnlyShownRowsHaveViews)
{
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    EXPECT_DOUBLE_EQ(rowAtBand(0), 0);
    EXPECT_EQ(picker->selectionBandRect(), (Rect { 0, 92, 375, 32 }));
    // 216 points show row 0 in the band and the 3.4 rows below it.
    EXPECT_TRUE(picker->viewForRow(3, 0));
    // The band starts at y 92, so row 3 spans 188 to 220 and is cut by the picker's end at 216,
    // while row 4 would start at 220.
    EXPECT_FALSE(picker->viewForRow(4, 0));
    EXPECT_TRUE(drive::findShownByText(*window, "第0"));
    EXPECT_EQ(picker->selectedRowInComponent(1), -1);
}

struct SnapCase {
    const char* name;
    long startRow;
    double rows;  // dragged, without speed at release
    long landsOn;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// SnapCase; it prints the case's name in place of raw bytes.
void PrintTo(const SnapCase& c, std::ostream* os)
{
    *os << c.name;
}

class PickerSnapTest : public PickerViewTest, public ::testing::WithParamInterface<SnapCase> { };

TEST_P(PickerSnapTest, ReleaseLandsOnTheNearestRowAndTellsOnce)
{
    const SnapCase& c = GetParam();
    picker->selectRow(c.startRow, 0);
    ASSERT_TRUE(drive::dragPicker(*picker, 0, c.rows));
    clock->runFor(1);
    EXPECT_DOUBLE_EQ(rowAtBand(0), static_cast<double>(c.landsOn));
    EXPECT_EQ(picker->selectedRowInComponent(0), c.landsOn);
    EXPECT_EQ(wheels->told, (std::vector<std::pair<long, long>> { { c.landsOn, 0 } }));
    clock->runFor(5);
    EXPECT_EQ(wheels->told.size(), 1u) << "told again later";
}

// Start plus drag gives the stopping point, which rounds to a row: 0 + 2.6 goes to 3, 5 - 1.7 =
// 3.3 goes to 3, 4 + 0.4 goes back to 4 and is still told. With 10 rows, 6 + 8 is pulled back to 9
// and 2 - 6 to 0.
INSTANTIATE_TEST_SUITE_P(, PickerSnapTest,
    ::testing::Values(SnapCase { "PastHalfGoesOn", 0, 2.6, 3 },
        SnapCase { "ShortOfHalfStays", 0, 2.4, 2 }, SnapCase { "BackwardsRounds", 5, -1.7, 3 },
        SnapCase { "ExactRowNeedsNoSnap", 2, 3, 5 },
        SnapCase { "BackToTheSameRowIsStillTold", 4, 0.4, 4 },
        SnapCase { "PastTheEndSpringsToTheLastRow", 6, 8, 9 },
        SnapCase { "PastTheTopSpringsToTheFirstRow", 2, -6, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickerViewTest, FlickDeceleratesThenSnapsAndTellsOnceAtRest)
{
    wheels->rows = { 60 };
    picker->reloadAllComponents();
    // The extra argument makes this drag end with speed, unlike the plain drags, so the wheel runs
    // on before it snaps.
    ASSERT_TRUE(drive::dragPicker(*picker, 0, 3, 0.06));
    EXPECT_TRUE(wheels->told.empty()) << "told while the wheel still moved";
    EXPECT_TRUE(picker->wheel(0)->isDecelerating());
    clock->runFor(10);
    ASSERT_EQ(wheels->told.size(), 1u);
    long row = wheels->told[0].first;
    EXPECT_GT(row, 3) << "the flick carried the wheel on";
    EXPECT_DOUBLE_EQ(rowAtBand(0), static_cast<double>(row));
    EXPECT_EQ(picker->selectedRowInComponent(0), row);
}

TEST_F(PickerViewTest, ADragDuringTheSnapIsReportedOnce)
{
    ASSERT_TRUE(drive::dragPicker(*picker, 0, 2.6));
    clock->runFor(0.05);  // the snap to row 3 is under way
    EXPECT_TRUE(wheels->told.empty());
    ASSERT_TRUE(drive::dragPicker(*picker, 0, 3.2));
    clock->runFor(1);
    ASSERT_EQ(wheels->told.size(), 1u);
    EXPECT_EQ(wheels->told[0].second, 0);
    // The second drag begins somewhere inside the first snap, so the row is compared with where
    // the wheel rests and not with a fixed number.
    EXPECT_DOUBLE_EQ(rowAtBand(0), static_cast<double>(wheels->told[0].first));
}

// settleMovingWheels, as a save button calls it: a wheel on its way to a row stops on the row
// nearest to where it shows and the delegate hears once, then nothing more; a wheel at rest
// is left as it is.
struct SettleCase {
    const char* name;
    // Brings the wheel, which starts on row 4 of 60, into the state under test. A failed ASSERT
    // inside it only leaves the lambda, and the test body carries on.
    std::function<void(PickerView&, foundation::TestClock&)> move;
    bool told;
};
void PrintTo(const SettleCase& c, std::ostream* os)
{
    *os << c.name;
}

class PickerSettleTest : public PickerViewTest,
                         public ::testing::WithParamInterface<SettleCase> { };

TEST_P(PickerSettleTest, AMovingWheelStopsOnTheRowItShows)
{
    const SettleCase& c = GetParam();
    wheels->rows = { 60 };
    picker->reloadAllComponents();
    picker->selectRow(4, 0);
    c.move(*picker, *clock);
    const long shown = std::lround(rowAtBand(0));
    // Counted rather than assumed to be zero: the SettledAfterADrag case has already been told
    // once by its own drag.
    const std::size_t before = wheels->told.size();

    picker->settleMovingWheels();
    if (c.told) {
        ASSERT_EQ(wheels->told.size(), before + 1);
        EXPECT_EQ(wheels->told.back(), (std::pair<long, long> { shown, 0 }));
        EXPECT_DOUBLE_EQ(rowAtBand(0), static_cast<double>(shown));
        EXPECT_EQ(picker->selectedRowInComponent(0), shown);
        EXPECT_FALSE(picker->wheel(0)->isWheelScrolling());
        EXPECT_FALSE(picker->wheel(0)->isDecelerating());
        clock->runFor(5);
        EXPECT_EQ(wheels->told.size(), before + 1) << "told again when the old motion ended";
        EXPECT_DOUBLE_EQ(rowAtBand(0), static_cast<double>(shown));
    } else {
        EXPECT_EQ(wheels->told.size(), before);
        EXPECT_DOUBLE_EQ(rowAtBand(0), static_cast<double>(shown));
    }
}

INSTANTIATE_TEST_SUITE_P(, PickerSettleTest,
    ::testing::Values(SettleCase { "AtRest", [](PickerView&, foundation::TestClock&) {}, false },
        SettleCase { "SettledAfterADrag",
            [](PickerView& p, foundation::TestClock& clock) {
                ASSERT_TRUE(drive::dragPicker(p, 0, 2));
                // The full second lets the drag come to rest and report, so settling has nothing
                // to add.
                clock.runFor(1);
            },
            false },
        SettleCase { "MouseWheelNotYetAtRest",
            [](PickerView& p, foundation::TestClock&) {
                ASSERT_TRUE(p.wheel(0)->scrollByWheel({ 0, 2.6 * p.rowHeight() }));
            },
            true },
        SettleCase { "MouseWheelBackOnItsRow",
            [](PickerView& p, foundation::TestClock&) {
                // 0.3 of a row leaves row 4 the nearest, so the wheel returns to where it began
                // and is still reported.
                ASSERT_TRUE(p.wheel(0)->scrollByWheel({ 0, 0.3 * p.rowHeight() }));
            },
            true },
        SettleCase { "SnapUnderWay",
            [](PickerView& p, foundation::TestClock& clock) {
                ASSERT_TRUE(drive::dragPicker(p, 0, 2.6));
                clock.runFor(0.05);
            },
            true },
        SettleCase { "FlickDecelerating",
            [](PickerView& p, foundation::TestClock& clock) {
                ASSERT_TRUE(drive::dragPicker(p, 0, 3, 0.06));
                clock.runFor(0.1);
                ASSERT_TRUE(p.wheel(0)->isDecelerating());
            },
            true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickerViewTest, SelectRowMovesTheWheelAndTellsNobody)
{
    struct Step {
        long row;
        bool animated;
        long selected;
    };
    // With 10 rows, 40 is limited to the last row, 9, and -3 to the first, 0.
    for (Step s : { Step { 4, false, 4 }, Step { 7, true, 7 }, Step { 40, false, 9 },
             Step { -3, true, 0 } }) {
        SCOPED_TRACE(s.row);
        picker->selectRow(s.row, 0, s.animated);
        clock->runFor(1);
        EXPECT_EQ(picker->selectedRowInComponent(0), s.selected);
        EXPECT_DOUBLE_EQ(rowAtBand(0), static_cast<double>(s.selected));
    }
    EXPECT_TRUE(wheels->told.empty());
    picker->selectRow(2, 5);  // no such wheel: nothing
}

TEST_F(PickerViewTest, WheelsAreIndependentAndReportTheirComponent)
{
    wheels->rows = { 10, 24 };
    picker->reloadAllComponents();
    ASSERT_EQ(picker->numberOfComponents(), 2);
    EXPECT_EQ(picker->wheel(1)->frame(), (Rect { 187.5, 0, 187.5, 216 }));
    picker->selectRow(5, 0);
    ASSERT_TRUE(drive::dragPicker(*picker, 1, 7.2));
    clock->runFor(1);
    EXPECT_EQ(wheels->told, (std::vector<std::pair<long, long>> { { 7, 1 } }));
    EXPECT_EQ(picker->selectedRowInComponent(0), 5);
    window->layoutIfNeeded();
    EXPECT_TRUE(drive::findShownByText(*window, "时7"));
}

TEST_F(PickerViewTest, ReloadKeepsTheSelectionWithinTheNewRows)
{
    picker->selectRow(8, 0);
    wheels->rows = { 5 };
    picker->reloadComponent(0);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 5);
    // Row 8 is gone once 5 rows remain, so the selection moves to the last, 4. With no rows it
    // becomes -1, and when rows return it starts from 0.
    EXPECT_EQ(picker->selectedRowInComponent(0), 4);
    EXPECT_DOUBLE_EQ(rowAtBand(0), 4);
    wheels->rows = { 0 };
    picker->reloadComponent(0);
    EXPECT_EQ(picker->selectedRowInComponent(0), -1);
    EXPECT_FALSE(picker->viewForRow(0, 0));
    wheels->rows = { 3, 3, 3 };
    picker->reloadAllComponents();
    EXPECT_EQ(picker->numberOfComponents(), 3);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    EXPECT_EQ(picker->selectedRowInComponent(2), 0);
}

TEST_F(PickerViewTest, RowViewsFromTheDelegateAreReused)
{
    wheels->rows = { 100 };
    wheels->asViews = true;
    picker->reloadAllComponents();
    int first = wheels->viewsAsked;
    EXPECT_EQ(first, 4);
    EXPECT_TRUE(drive::findShownByText(*window, "视图0"));
    wheels->reusedGiven.clear();
    picker->selectRow(50, 0);
    window->layoutIfNeeded();
    EXPECT_EQ(wheels->viewsAsked, first + 7);  // rows 47 to 53 fill the wheel
    // Rows 0 to 3 all leave the wheel, so four of the seven new views come from them and three are
    // made new.
    EXPECT_EQ(wheels->reusedGiven.size(), 4u) << "the rows that left were handed back";
    EXPECT_TRUE(drive::findShownByText(*window, "视图50"));
    EXPECT_FALSE(drive::findShownByText(*window, "视图0"));
}

TEST_F(PickerViewTest, APickerThatDiesWhileSnappingTellsNobody)
{
    auto wheel = picker->wheel(0);  // kept alive, as a window's touch state may
    ASSERT_TRUE(drive::dragPicker(*picker, 0, 2.6));
    picker->removeFromSuperview();
    // Drops the last reference the test holds, while the snap from 2.6 to 3 is still pending and
    // wheel stays alive.
    picker.reset();
    clock->runFor(1);
    EXPECT_TRUE(wheels->told.empty());
    // No expectation follows: the wheel on its own must simply get through a layout without its
    // picker.
    wheel->layoutIfNeeded();
}

TEST_F(PickerViewTest, Renders)
{
    wheels->rows = { 30, 60 };
    picker->reloadAllComponents();
    picker->selectRow(12, 0);
    picker->selectRow(30, 1);
    window->setBackgroundColor(Color::white());
    saveArtifact(*window, "picker", "picker");

    using testing::colorAt;
    using testing::colorNear;
    using testing::pixelsChanged;
    using testing::pixelsUnlike;
    auto before = Renderer::renderImage(*window);
    // In window coordinates the band runs from y 492 to 524. The samples at x 2 stay near the left
    // edge, clear of the titles.
    const Rect band = picker->convertRectTo(picker->selectionBandRect(), nullptr);
    // The band: a hairline at either edge and a faint fill between them, off the white around.
    EXPECT_FALSE(colorNear(colorAt(*before, { 2, band.y() }), Color::white(), 0.05));
    EXPECT_FALSE(colorNear(colorAt(*before, { 2, band.maxY() - 0.25 }), Color::white(), 0.05));
    EXPECT_TRUE(colorNear(colorAt(*before, { 2, band.midY() }), Color::white(0.96), 0.01));
    EXPECT_TRUE(colorNear(colorAt(*before, { 2, band.y() - 2 }), Color::white(), 0.005));
    // Each wheel shows its selected title, dark, in the band.
    auto wheelBand = [&](long component) {
        auto wheel = picker->wheel(component);
        // One point is cut from top and bottom so the hairlines are not counted as title pixels.
        return wheel->convertRectTo(wheel->bounds(), nullptr).intersection(band).insetBy(0, 1);
    };
    for (long c : { 0L, 1L }) {
        SCOPED_TRACE(c);
        // The tolerance of 0.5 passes over the band's faint fill, so the count is of dark title
        // pixels.
        EXPECT_GT(pixelsUnlike(*before, wheelBand(c), Color::white(), 0.5), 50);
    }
    // Another row of the first wheel redraws that wheel's band only.
    picker->selectRow(13, 0);
    auto after = Renderer::renderImage(*window);
    EXPECT_GT(pixelsChanged(*before, *after, wheelBand(0)), 20);
    EXPECT_EQ(pixelsChanged(*before, *after, wheelBand(1)), 0);
}

}  // namespace
}  // namespace ui
