/*
 * Drags the wheels of a date picker in a test window, or calls its setters, then compares three
 * things: the stored date, the row titles in the centre band and the list of value-changed events.
 * The fixture starts each test from 2026-03-15 09:41:30 in one fixed zone, so expected values are
 * plain strings. A drag only counts once the test clock has run on and the wheel has settled.
 * Setters are expected to leave the event list empty, so its size counts user turns that really
 * changed the value.
 */
#include "platform/ui/DatePicker.h"

#include "platform/foundation/Locale.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ui {
namespace {

using Field = DatePicker::Field;
constexpr const char* kZone = "Asia/Shanghai";

// Reads the parts as wall-clock time in kZone, the zone shown() prints in, so a date built here
// comes back as the same digits whatever the machine's own zone.
foundation::Date at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    foundation::DateComponents c;
    c.year = y;
    c.month = mo;
    c.day = d;
    c.hour = h;
    c.minute = mi;
    c.second = s;
    return foundation::Calendar(kZone, "zh_CN").date(c).value();
}

// Seconds are part of the text because several tests turn on them: a turn of a date wheel keeps
// :30, a turn of a time wheel ends on :00.
std::string shown(foundation::Date d)
{
    return foundation::formatDate(d, "yyyy-MM-dd HH:mm:ss", kZone, "en_US_POSIX");
}

class DatePickerTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        picker = std::make_shared<DatePicker>(Rect { 0, 451, 375, 216 });
        picker->setTimeZone(kZone);
        picker->setLocale("zh_CN");
        picker->setDate(at(2026, 3, 15, 9, 41, 30));
        // Stores the date as it reads during the event, so a test can check both how often the
        // action fired and what value it saw.
        picker->addAction([this](Control&) { changes.push_back(shown(picker->date())); },
            ControlEvent::ValueChanged);
        window->addSubview(picker);
        window->layoutIfNeeded();
    }
    // The titles in the centre band, wheel by wheel.
    std::vector<std::string> bandTitles()
    {
        // Setters may leave layout pending; without this pass the wheels could still report their
        // former rows.
        window->layoutIfNeeded();
        PickerView& p = picker->pickerView();
        std::vector<std::string> out;
        for (long c = 0; c < p.numberOfComponents(); ++c) {
            auto v = p.viewForRow(p.selectedRowInComponent(c), c);
            // A missing row view becomes "?", so the comparison fails with readable titles instead
            // of dereferencing null.
            out.push_back(v ? drive::textOf(*v) : "?");
        }
        return out;
    }
    // Drags the wheel of `field` by `rows` and lets it settle.
    void turn(Field field, double rows)
    {
        long c = picker->componentOf(field);
        // A negative component means the current mode has no wheel for the field. A failed ASSERT
        // leaves only this helper, and the calling test carries on.
        ASSERT_GE(c, 0);
        ASSERT_TRUE(drive::dragPicker(picker->pickerView(), c, rows));
        clock->runFor(2);
    }
    std::shared_ptr<DatePicker> picker;
    std::vector<std::string> changes;
};

struct ModeCase {
    const char* name;
    DatePickerMode mode;
    const char* locale;
    const char* zone;
    int interval;
    std::vector<std::string> titles;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name rather than the raw
// bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DatePickerModeTest : public DatePickerTest,
                           public ::testing::WithParamInterface<ModeCase> { };

TEST_P(DatePickerModeTest, WheelsShowTheValue)
{
    const ModeCase& c = GetParam();
    picker->setDatePickerMode(c.mode);
    picker->setLocale(c.locale);
    picker->setTimeZone(c.zone);
    picker->setMinuteInterval(c.interval);
    // 5400 seconds is 1 h 30 min, which only the CountDown case shows; the other cases expect
    // titles taken from the date.
    picker->setCountDownDuration(5400);
    EXPECT_EQ(bandTitles(), c.titles);
    EXPECT_TRUE(changes.empty()) << "setters send no events";
}

// Worked from 09:41 in Shanghai: UTC is eight hours behind, giving 01:41, and an interval of 15
// floors 41 to 30. The locale decides the order of the wheels as well as their titles.
INSTANTIATE_TEST_SUITE_P(, DatePickerModeTest,
    ::testing::Values(
        ModeCase { "DateZh", DatePickerMode::Date, "zh_CN", kZone, 1, { "2026年", "3月", "15日" } },
        ModeCase { "DateEn", DatePickerMode::Date, "en_US", kZone, 1, { "Mar", "15", "2026" } },
        ModeCase { "Time", DatePickerMode::Time, "zh_CN", kZone, 1, { "09", "41" } },
        ModeCase { "TimeInUtc", DatePickerMode::Time, "zh_CN", "UTC", 1, { "01", "41" } },
        ModeCase { "TimeByQuarters", DatePickerMode::Time, "zh_CN", kZone, 15, { "09", "30" } },
        ModeCase { "DateAndTime", DatePickerMode::DateAndTime, "zh_CN", kZone, 1,
            { "2026年", "3月", "15日", "09", "41" } },
        ModeCase { "CountDown", DatePickerMode::CountDownTimer, "zh_CN", kZone, 1,
            { "1 小时", "30 分钟" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatePickerTest, SettlingAWheelChangesTheDateOnce)
{
    picker->setDatePickerMode(DatePickerMode::Date);
    // 2.6 rows settle on the nearest whole row, 3, so the 15th becomes the 18th.
    turn(Field::Day, 2.6);
    EXPECT_EQ(shown(picker->date()), "2026-03-18 09:41:30") << "date mode keeps the time";
    EXPECT_EQ(changes, (std::vector<std::string> { "2026-03-18 09:41:30" }));
    turn(Field::Year, -1);
    EXPECT_EQ(shown(picker->date()), "2025-03-18 09:41:30");
    EXPECT_EQ(changes.size(), 2u);

    picker->setDatePickerMode(DatePickerMode::Time);
    turn(Field::Minute, 4);
    EXPECT_EQ(shown(picker->date()), "2025-03-18 09:45:00") << "time mode keeps the day";
    turn(Field::Minute, 0.4);  // back onto the same minute: settled, but nothing changed
    // The day, year and first minute turns make three. The 0.4 turn rounds to no rows and the
    // seconds were already 00, so the date is equal and no event follows.
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(DatePickerTest, TheDayFollowsShorterMonths)
{
    picker->setDatePickerMode(DatePickerMode::Date);
    picker->setDate(at(2026, 1, 31, 8));
    // February 2026 has no 31st, so the day drops to the 28th and the day wheel loses its surplus
    // rows.
    turn(Field::Month, 1);
    EXPECT_EQ(shown(picker->date()), "2026-02-28 08:00:00");
    EXPECT_EQ(picker->pickerView().numberOfRowsInComponent(picker->componentOf(Field::Day)), 28);
    EXPECT_EQ(bandTitles(), (std::vector<std::string> { "2026年", "2月", "28日" }));
    turn(Field::Year, -2);  // 2024 is a leap year; the day stays the 28th
    EXPECT_EQ(picker->pickerView().numberOfRowsInComponent(picker->componentOf(Field::Day)), 29);
}

// An empty min or max means no bound on that side. `lands` is the date after settling, and
// `changed` tells whether the turn should send an event.
struct ClampCase {
    const char* name;
    std::optional<foundation::Date> min, max;
    Field field;
    double rows;
    const char* lands;
    bool changed;
};
void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << c.name;
}

class DatePickerClampTest : public DatePickerTest,
                            public ::testing::WithParamInterface<ClampCase> { };

TEST_P(DatePickerClampTest, OutOfRangeSpringsBack)
{
    const ClampCase& c = GetParam();
    picker->setDatePickerMode(DatePickerMode::DateAndTime);
    // The starting date lies within the bounds of each case, so setting them does not move it and
    // the result comes from the turn alone.
    picker->setMinimumDate(c.min);
    picker->setMaximumDate(c.max);
    turn(c.field, c.rows);
    EXPECT_EQ(shown(picker->date()), c.lands);
    EXPECT_EQ(changes.size(), c.changed ? 1u : 0u);
    // The wheels came back to the clamped value, on whole rows.
    auto part = [&](const char* pattern) {
        return foundation::formatDate(picker->date(), pattern, kZone, "zh_CN");
    };
    EXPECT_EQ(bandTitles(),
        (std::vector<std::string> {
            part("y年"), part("M月"), part("d日"), part("HH"), part("mm") }));
    for (long i = 0; i < picker->pickerView().numberOfComponents(); ++i) {
        auto wheel = picker->pickerView().wheel(i);
        EXPECT_FALSE(wheel->isMoving()) << "wheel " << i;
        // A 32-point row centred in the 216-point picker has (216 - 32) / 2 = 92 points above it,
        // so row r rests at offset 32r - 92. Adding 92 must give a multiple of 32.
        EXPECT_EQ(std::fmod(wheel->contentOffset().y + 92, 32), 0) << "wheel " << i;
    }
}

// BelowTheMinimum aims at 5 March and lands on the bound itself, time included.
// AtTheMinimumAlready aims at 09:38 and returns to the date it had, seconds too, hence no event.
// NoBoundsNoClamp asks for 11 months from March, but the wheel ends at December.
INSTANTIATE_TEST_SUITE_P(, DatePickerClampTest,
    ::testing::Values(ClampCase { "InRange", at(2026, 3, 1), at(2026, 3, 31), Field::Day, 5,
                          "2026-03-20 09:41:00", true },
        ClampCase { "BelowTheMinimum", at(2026, 3, 10, 8), std::nullopt, Field::Day, -10,
            "2026-03-10 08:00:00", true },
        ClampCase { "AboveTheMaximum", std::nullopt, at(2026, 3, 15, 12, 5), Field::Hour, 6,
            "2026-03-15 12:05:00", true },
        ClampCase { "AtTheMinimumAlready", at(2026, 3, 15, 9, 41, 30), std::nullopt, Field::Minute,
            -3, "2026-03-15 09:41:30", false },
        ClampCase { "NoBoundsNoClamp", std::nullopt, std::nullopt, Field::Month, 11,
            "2026-12-15 09:41:00", true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatePickerTest, BoundsClampTheDateAndTheYearWheel)
{
    picker->setMinimumDate(at(2026, 4, 1));
    EXPECT_EQ(shown(picker->date()), "2026-04-01 00:00:00");
    picker->setMaximumDate(at(2028, 1, 1));
    // 2026, 2027 and 2028: the last year counts although only its first instant is allowed.
    EXPECT_EQ(picker->pickerView().numberOfRowsInComponent(picker->componentOf(Field::Year)), 3);
    picker->setDate(at(2030, 1, 1));
    EXPECT_EQ(shown(picker->date()), "2028-01-01 00:00:00");
    EXPECT_TRUE(changes.empty());
}

TEST_F(DatePickerTest, CountDownCannotSettleOnZero)
{
    picker->setDatePickerMode(DatePickerMode::CountDownTimer);
    picker->setMinuteInterval(5);
    // 1:17 is not a multiple of five minutes.
    picker->setCountDownDuration(3600 + 17 * 60);  // floored to 1:15
    EXPECT_EQ(picker->countDownDuration(), 4500);
    turn(Field::CountMinutes, 2);
    EXPECT_EQ(picker->countDownDuration(), 3600 + 25 * 60);
    turn(Field::CountHours, -1);
    // The hour turn leaves 0:25; five rows of five minutes back would then reach 0:00, which the
    // picker refuses.
    turn(Field::CountMinutes, -5);
    EXPECT_EQ(picker->countDownDuration(), 300) << "zero springs to one interval";
    EXPECT_EQ(bandTitles(), (std::vector<std::string> { "0 小时", "5 分钟" }));
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(DatePickerTest, Renders)
{
    window->setBackgroundColor(Color::white());
    picker->setDatePickerMode(DatePickerMode::DateAndTime);
    saveArtifact(*window, "date-picker", "picker");

    using testing::pixelsChanged;
    using testing::pixelsUnlike;
    auto before = Renderer::renderImage(*window);
    PickerView& wheels = picker->pickerView();
    // Converting to null gives window coordinates, the space of the rendered image.
    const Rect band = wheels.convertRectTo(wheels.selectionBandRect(), nullptr);
    auto wheelBand = [&](long component) {
        // Cuts the band down to one wheel's column and trims a point from top and bottom, keeping
        // the band's edges out of the pixel counts.
        auto wheel = wheels.wheel(component);
        return wheel->convertRectTo(wheel->bounds(), nullptr).intersection(band).insetBy(0, 1);
    };
    // Every wheel shows the chosen value, dark, in the band.
    ASSERT_GT(wheels.numberOfComponents(), 1);
    for (long c = 0; c < wheels.numberOfComponents(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_GT(pixelsUnlike(*before, wheelBand(c), Color::white(), 0.5), 50);
    }
    // A minute later only the minute wheel's band is drawn anew.
    picker->setDate(at(2026, 3, 15, 9, 42, 30));
    auto after = Renderer::renderImage(*window);
    const long minute = picker->componentOf(Field::Minute);
    ASSERT_GE(minute, 0);
    for (long c = 0; c < wheels.numberOfComponents(); ++c) {
        SCOPED_TRACE(c);
        if (c == minute)
            EXPECT_GT(pixelsChanged(*before, *after, wheelBand(c)), 20);
        else
            EXPECT_EQ(pixelsChanged(*before, *after, wheelBand(c)), 0);
    }
}

}  // namespace
}  // namespace ui
