// The booking screen's sheets on their own: the start picker's wheels and buttons (year ends,
// leap years, the day kept within the month, "确定" and "取消"), the repeat and weekday sheets,
// and the participant tile's switches.
#include "app/UI/workapps/JTSchedulePickerView.h"

#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/workapps/JTCustomizedPopView.h"
#include "app/UI/workapps/JTRepeatCyclePopView.h"
#include "app/UI/workapps/JTTeleParticipantView.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/Drive.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// The calendar is built on the first call and shared afterwards. Its fixed zone keeps the expected
// wheel rows independent of the zone of the machine that runs the tests.
const foundation::Calendar& shanghai()
{
    static const foundation::Calendar calendar("Asia/Shanghai", "zh_CN");
    return calendar;
}

foundation::Date at(int y, int mo, int d, int h, int mi)
{
    foundation::DateComponents c;
    c.year = y;
    c.month = mo;
    c.day = d;
    c.hour = h;
    c.minute = mi;
    return shanghai().date(c).value();
}

// Opens pickers in a window of 375 × 667 and collects in picks what they hand back. The callback
// captures the fixture, so a picker must not call it after the test has ended.
class JTSchedulePickerViewTest : public ui::testing::UiTest {
protected:
    std::shared_ptr<JTSchedulePickerView> picker(foundation::Date now)
    {
        auto view = JTSchedulePickerView::create({ 0, 0, 375, 667 }, now, shanghai(),
            [this](const JTSchedulePickerView::Pick& p) { picks.push_back(p); });
        view->show();
        // Time moves only on the test clock, so the test lets 0.3 seconds pass after show() before
        // it reads or presses anything.
        clock->runFor(0.3);
        return view;
    }
    static long row(JTSchedulePickerView& v, long wheel)
    {
        return v.wheel(wheel)->selectedRowInPickerView();
    }
    static long rows(JTSchedulePickerView& v, long wheel)
    {
        // The count comes from the view's own data source method, so it reflects the year and
        // month chosen at that moment.
        return v.PXPickerViewNumberOfRows(*v.wheel(wheel));
    }
    // The wheels are numbered consecutively in the order year, month, day, hour, minute; the other
    // four constants rest on that order.
    static constexpr long kYear = JTSchedulePickerView::kYearWheel;
    static constexpr long kMonth = kYear + 1;
    static constexpr long kDay = kYear + 2;
    static constexpr long kHour = kYear + 3;
    static constexpr long kMinute = kYear + 4;
    std::vector<JTSchedulePickerView::Pick> picks;
};

TEST_F(JTSchedulePickerViewTest, OpensAtNowAndConfirmsItUntouched)
{
    auto view = picker(at(2016, 3, 9, 9, 5));
    // Year rows count from the current year, so row 0 is 2016 and the wheel has 984 rows up to
    // 2999. Month and day rows are one less than their value (March is row 2, the 9th is row 8),
    // while hour and minute rows equal it.
    EXPECT_EQ(row(*view, kYear), 0);
    EXPECT_EQ(rows(*view, kYear), 2999 - 2016 + 1);
    EXPECT_EQ(row(*view, kMonth), 2);
    EXPECT_EQ(row(*view, kDay), 8);
    EXPECT_EQ(row(*view, kHour), 9);
    EXPECT_EQ(row(*view, kMinute), 5);
    EXPECT_EQ(view->PXPickerViewTitleForRow(*view->wheel(kMinute), 5), "05");
    EXPECT_EQ(view->PXPickerViewTitleForRow(*view->wheel(kYear), 1), "2017");
    ASSERT_TRUE(view->superview());
    ASSERT_TRUE(ui::drive::tap(*view->ensureButton()));
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].year, 2016);
    EXPECT_EQ(picks[0].month, 3);
    EXPECT_EQ(picks[0].day, 9);
    EXPECT_EQ(picks[0].hour, 9);
    EXPECT_EQ(picks[0].minute, 5);
    EXPECT_FALSE(view->superview());
}

TEST_F(JTSchedulePickerViewTest, ThirtyFirstOfDecemberStepsIntoNextYearButNotPastDecember)
{
    // The start has month, day, hour and minute at their last values, so a press that wrapped or
    // carried into the next wheel would show. Button tags go in pairs from kPlusYear: an even
    // offset is a plus, the odd one after it the minus of the same wheel.
    auto view = picker(at(2016, 12, 31, 23, 59));
    view->plusClick(JTSchedulePickerView::kPlusYear);
    EXPECT_EQ(row(*view, kYear), 1);
    view->plusClick(JTSchedulePickerView::kPlusYear + 2);  // month plus on "12"
    EXPECT_EQ(row(*view, kMonth), 11);
    view->plusClick(JTSchedulePickerView::kPlusYear + 8);  // minute plus on "59"
    EXPECT_EQ(row(*view, kMinute), 59);
    view->reduceClick(JTSchedulePickerView::kPlusYear + 1);
    // The year went up to row 1, so the first minus returns it to row 0 and the second must leave
    // it there.
    view->reduceClick(JTSchedulePickerView::kPlusYear + 1);  // year minus on row 0
    EXPECT_EQ(row(*view, kYear), 0);
    view->ensureClick();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].year, 2016);
    EXPECT_EQ(picks[0].day, 31);
}

TEST_F(JTSchedulePickerViewTest, DayWheelFollowsTheMonthAndKeepsWithinIt)
{
    struct Case {
        const char* name;
        foundation::Date now;
        long yearSteps;
        long monthSteps;  // negative: minus presses
        long days;
        long dayRow;
    };
    // March 2016 less one month is a leap February with 29 days, and the 9th stays at row 8. 2100
    // divides by 100 but not by 400, so February has 28. From 31 January 2015 the day sits at row
    // 30, which February lacks, so it moves to the last row, 27.
    const Case cases[] = {
        { "LeapFebruary", at(2016, 3, 9, 9, 0), 0, -1, 29, 8 },
        { "Year2100IsNoLeapYear", at(2099, 3, 9, 9, 0), 1, -1, 28, 8 },
        { "ThirtyFirstClampedToFebruary", at(2015, 1, 31, 9, 0), 0, 1, 28, 27 },
        { "ThirtyFirstClampedToApril", at(2015, 3, 31, 9, 0), 0, 1, 30, 29 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = picker(c.now);
        for (long i = 0; i < c.yearSteps; ++i)
            view->plusClick(JTSchedulePickerView::kPlusYear);
        // The sign of monthSteps picks the button and its size the number of presses, so -1 means
        // one press of month minus.
        for (long i = 0; i < std::abs(c.monthSteps); ++i) {
            if (c.monthSteps > 0)
                view->plusClick(JTSchedulePickerView::kPlusYear + 2);
            else
                view->reduceClick(JTSchedulePickerView::kPlusYear + 3);
        }
        EXPECT_EQ(rows(*view, kDay), c.days);
        EXPECT_EQ(row(*view, kDay), c.dayRow);
        // Every pass closes its picker this way, so picks must still be empty after the whole
        // loop.
        view->cancelClick();
    }
    EXPECT_TRUE(picks.empty()) << "取消 hands nothing back";
    // 2000 divides by 400 and is a leap year; 1900 divides only by 100 and is not.
    EXPECT_EQ(JTSchedulePickerView::getDaysByYear(2000, 2), 29);
    EXPECT_EQ(JTSchedulePickerView::getDaysByYear(1900, 2), 28);
    EXPECT_EQ(JTSchedulePickerView::getDaysByYear(2015, 4), 30);
}

struct Choice {
    int type;
    int choice;
    std::vector<std::int64_t> days;
};

// Each call of sheet() opens a new repeat sheet, and all of them append to the same chosen list,
// so a test that opens several reads the answers in order or clears the list in between.
class JTRepeatCyclePopViewTest : public ui::testing::UiTest {
protected:
    std::shared_ptr<JTRepeatCyclePopView> sheet()
    {
        auto view = JTRepeatCyclePopView::create({ 0, 0, 375, 667 },
            [this](int type, int choice, const std::vector<std::int64_t>& days) {
                chosen.push_back({ type, choice, days });
            });
        view->show();
        clock->runFor(0.3);
        return view;
    }
    // The repeat sheet opens the weekday sheet by itself and gives the test no pointer to it, so
    // it is looked up among the window's subviews. The first match wins, which is why a weekday
    // sheet must have left the window before the next one is looked for. Null means that none is
    // open.
    std::shared_ptr<JTCustomizedPopView> customSheet()
    {
        for (const auto& v : window->subviews())
            if (auto custom = std::dynamic_pointer_cast<JTCustomizedPopView>(v))
                return custom;
        return nullptr;
    }
    std::vector<Choice> chosen;
};

TEST_F(JTRepeatCyclePopViewTest, OnceAndWeekdaysActAtOnce)
{
    // Row 0 gives type 1 with no days, and row 1 gives type 2 with Monday to Friday as 1 to 5. One
    // is chosen by a direct call and the other by a real tap, and both must reach the callback.
    sheet()->selectRow(0);
    ASSERT_TRUE(ui::drive::tap(*sheet()->row(1)));
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].type, 1);
    EXPECT_EQ(chosen[0].choice, 0);
    EXPECT_TRUE(chosen[0].days.empty());
    EXPECT_EQ(chosen[1].type, 2);
    EXPECT_EQ(chosen[1].choice, 1);
    EXPECT_EQ(chosen[1].days, (std::vector<std::int64_t> { 1, 2, 3, 4, 5 }));
    auto third = sheet();
    third->cancel();
    EXPECT_FALSE(third->superview());
    EXPECT_EQ(chosen.size(), 2u);
}

TEST_F(JTRepeatCyclePopViewTest, CustomWeekdaysInTickingOrder)
{
    struct Case {
        const char* name;
        std::vector<int> taps;  // rows, 0 Monday
        std::vector<std::int64_t> days;
    };
    // Monday is ticked from the start. A tick appends the row number plus one and a second tap
    // removes it, so the list is not sorted. For taps 0, 6, 0 it goes from {1} to {}, then {7},
    // then {7, 1}.
    const Case cases[] = {
        { "MondayAlone", {}, { 1 } },
        { "MondayUnticked", { 0 }, {} },
        { "FridayThenWednesday", { 4, 2 }, { 1, 5, 3 } },
        { "MondayAgainGoesLast", { 0, 6, 0 }, { 7, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen.clear();
        auto repeat = sheet();
        repeat->selectRow(2);
        EXPECT_FALSE(repeat->superview());
        // The weekday sheet is looked up only after time has passed on the test clock.
        clock->runFor(0.3);
        auto custom = customSheet();
        ASSERT_TRUE(custom);
        for (int r : c.taps)
            ASSERT_TRUE(ui::drive::tap(*custom->row(r)));
        custom->ensure();
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen[0].type, 2);
        EXPECT_EQ(chosen[0].choice, 2);
        EXPECT_EQ(chosen[0].days, c.days);
        EXPECT_FALSE(custom->superview());
    }
    chosen.clear();
    sheet()->selectRow(2);
    clock->runFor(0.3);
    // Row 2 alone reports nothing; only ensure() on the weekday sheet does, so cancelling here
    // must leave chosen empty.
    customSheet()->cancel();
    EXPECT_TRUE(chosen.empty());
}

// Stands in for the screen that owns the tiles and notes the tag of each tile that calls it.
class RecordingOwner : public ParticipantDelegate {
public:
    void deleteParticipant(long tag) override { deletes.push_back(tag); }
    void longPressParticipant(long tag) override { presses.push_back(tag); }
    std::vector<long> deletes;
    std::vector<long> presses;
};

class JTTeleParticipantViewTest : public ui::testing::UiTest { };

TEST_F(JTTeleParticipantViewTest, SwitchesFillsAndPresses)
{
    auto person = std::make_shared<PXContactUIModel>();
    person->name = "李娜";
    person->url = " ";
    auto tile = std::make_shared<JTTeleParticipantView>(ui::Rect { 20, 20, 45, 72 }, person);
    // The tile identifies itself to its owner by this tag alone, so the same number must come back
    // for deletes and for long presses.
    tile->setTag(10001);
    auto owner = std::make_shared<RecordingOwner>();
    tile->setParticipantDelegate(owner);
    window->addSubview(tile);
    EXPECT_TRUE(tile->shade()->isHidden()) << "a filled tile shows bright";
    EXPECT_FALSE(tile->deleteButton()->isHidden()) << "the mark shows until the owner decides";
    EXPECT_TRUE(tile->avatarImage()->image()) << "the drawn default of the name";
    EXPECT_EQ(tile->nameLabel()->text(), "李娜");

    tile->setInCalling(false);
    EXPECT_FALSE(tile->shade()->isHidden());
    tile->setDeleteEnable(true);
    ASSERT_TRUE(ui::drive::tap(*tile->deleteButton()));
    EXPECT_EQ(owner->deletes, (std::vector<long> { 10001 }));

    // Long presses only while enabled, and once per press however long it lasts.
    window->touchDown(0, { 40, 40 });
    // The point (40, 40) lies inside the tile, which spans 20 to 65 across and 20 to 92 down.
    // Holding it for 2 seconds counts as a long press, 0.2 seconds does not.
    clock->runFor(2);
    window->touchUp(0, { 40, 40 });
    EXPECT_TRUE(owner->presses.empty());
    tile->setLongPressEnable(true);
    window->touchDown(0, { 40, 40 });
    clock->runFor(2);
    window->touchUp(0, { 40, 40 });
    EXPECT_EQ(owner->presses, (std::vector<long> { 10001 }));
    window->touchDown(0, { 40, 40 });
    clock->runFor(0.2);
    window->touchUp(0, { 40, 40 });
    EXPECT_EQ(owner->presses.size(), 1u) << "a short tap does nothing";

    // Refilled for someone else: new name, shade hidden again.
    auto other = std::make_shared<PXContactUIModel>();
    other->name = "欧阳思远";
    // The shade was showing since setInCalling(false), so this also proves that refilling a tile
    // resets it.
    tile->setView(other);
    EXPECT_EQ(tile->nameLabel()->text(), "欧阳思远");
    EXPECT_TRUE(tile->shade()->isHidden());
    const ui::Rect name = tile->nameLabel()->frame();
    // The label's frame is in the tile's own coordinates, so its middle belongs at 22.5 of the 45
    // points, even for a longer name.
    EXPECT_NEAR(name.midX(), 45.0 / 2, 0.5);
}

}  // namespace
