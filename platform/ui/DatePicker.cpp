// Date picker wheels. The value lives here (date or count-down seconds); the wheels only show
// it. When the user settles a wheel, every wheel's row is read back into calendar fields in
// the picker's zone, the day is kept within its month, the result is clamped to the bounds,
// and every wheel is moved (animated) onto the value, which is what makes an out-of-range
// choice spring back.
#include "platform/ui/DatePicker.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

namespace ui {

namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;
// 23:59 in seconds, 86340: the last value that 24 hour rows and 60 minute rows can show.
constexpr double kMaxCountDown = 23 * 3600 + 59 * 60;

std::string twoDigits(long n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02ld", n);
    return buf;
}

}  // namespace

// Data source and delegate of the inner picker.
class DatePicker::Wheels : public PickerViewDataSource, public PickerViewDelegate {
public:
    explicit Wheels(DatePicker* owner)
        : owner(owner)
    {
    }
    long numberOfComponents(PickerView&) override
    {
        return owner ? static_cast<long>(owner->fields_.size()) : 0;
    }
    long numberOfRowsInComponent(PickerView&, long c) override
    {
        return owner ? owner->rowCount(owner->fields_[c]) : 0;
    }
    std::optional<std::string> titleForRow(PickerView&, long row, long c) override
    {
        return owner ? owner->title(owner->fields_[c], row) : "";
    }
    void didSelectRow(PickerView&, long, long) override
    {
        if (owner)
            owner->userSettled();
    }
    // Not owned. It becomes null when the date picker is destroyed, so each callback tests it
    // before use; an inner picker that lives longer then sees zero components.
    DatePicker* owner;
};

// An empty frame keeps its origin and width but takes the picker's default height. The date starts
// at the clock's current time, so it is set before rebuild() puts the wheels on it.
DatePicker::DatePicker(const Rect& frame)
    : Control(frame.isEmpty()
            ? Rect { frame.x(), frame.y(), frame.width(), PickerView::kDefaultHeight }
            : frame)
    , date_ { foundation::Clock::shared()->now() }
{
    picker_ = std::make_shared<PickerView>(Rect { 0, 0, bounds().width(), bounds().height() });
    addSubview(picker_);
    wheels_ = std::make_shared<Wheels>(this);
    picker_->setDataSource(wheels_);
    picker_->setDelegate(wheels_);
    rebuild();
}

DatePicker::~DatePicker()
{
    // pickerView() lets others reach the inner picker, and the wheels object could be in use
    // elsewhere, so the back pointer is cut here rather than left dangling.
    wheels_->owner = nullptr;
}

std::string DatePicker::resolvedLocale() const
{
    return locale_.empty() ? foundation::Locale::current() : locale_;
}

// The result depends on mode and locale: in DateAndTime with a Chinese locale Year is 0 and Month
// 1, otherwise Month is 0 and Year 2. Check for -1 before using it as a wheel index.
long DatePicker::componentOf(Field field) const
{
    auto it = std::find(fields_.begin(), fields_.end(), field);
    return it == fields_.end() ? -1 : static_cast<long>(it - fields_.begin());
}

// Settings ----

void DatePicker::setDatePickerMode(DatePickerMode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    rebuild();
}

void DatePicker::setDate(foundation::Date date, bool animated)
{
    date_ = clamped(date);
    showValue(animated);
}

void DatePicker::setMinimumDate(std::optional<foundation::Date> d)
{
    assert(!(d && maximumDate_ && d->secondsSince1970 > maximumDate_->secondsSince1970)
        && "a date picker's minimum date is after its maximum");
    minimumDate_ = d;
    // A date left outside by the new bound moves onto it. Showing the value again also recounts
    // the year wheel, whose first row is the minimum's year.
    date_ = clamped(date_);
    showValue(false);
}

void DatePicker::setMaximumDate(std::optional<foundation::Date> d)
{
    assert(!(d && minimumDate_ && d->secondsSince1970 < minimumDate_->secondsSince1970)
        && "a date picker's maximum date is before its minimum");
    maximumDate_ = d;
    date_ = clamped(date_);
    showValue(false);
}

void DatePicker::setMinuteInterval(int minutes)
{
    bool valid = minutes >= 1 && minutes <= 30 && 60 % minutes == 0;
    assert(valid && "a minute interval runs from 1 to 30 and divides 60");
    if (!valid || minutes == minuteInterval_)
        return;
    minuteInterval_ = minutes;
    // The new interval must be stored first, because this call floors the count-down to it: 35
    // minutes under an interval of 15 becomes 30. The date itself is not rounded; its minute wheel
    // just shows the row at or below it.
    setCountDownDuration(countDown_);
    rebuild();
}

void DatePicker::setLocale(std::string identifier)
{
    locale_ = std::move(identifier);
    rebuild();
}

void DatePicker::setTimeZone(std::string identifier)
{
    timeZone_ = std::move(identifier);
    rebuild();
}

void DatePicker::setCountDownDuration(double seconds)
{
    double step = minuteInterval_ * 60.0;
    // Clamping comes before flooring, so the result is a whole number of intervals within the day:
    // with 15 minutes, 86340 s gives 95 steps, or 85500 s (23:45).
    countDown_ = std::floor(std::clamp(seconds, 0.0, kMaxCountDown) / step) * step;
    if (mode_ == DatePickerMode::CountDownTimer)
        showValue(false);
}

// Both bounds are inclusive, and an unset bound does not limit its side.
foundation::Date DatePicker::clamped(foundation::Date d) const
{
    if (minimumDate_ && d.secondsSince1970 < minimumDate_->secondsSince1970)
        return *minimumDate_;
    if (maximumDate_ && d.secondsSince1970 > maximumDate_->secondsSince1970)
        return *maximumDate_;
    return d;
}

// Wheels ----

void DatePicker::rebuild()
{
    std::string loc = resolvedLocale();
    // Matches on the prefix, so identifiers such as "zh_CN" count too. Other locales get month,
    // day, year.
    bool yearFirst = loc.rfind("zh", 0) == 0 || loc.rfind("ja", 0) == 0;
    std::vector<Field> date = yearFirst ? std::vector { Field::Year, Field::Month, Field::Day }
                                        : std::vector { Field::Month, Field::Day, Field::Year };
    switch (mode_) {
    case DatePickerMode::Time:
        fields_ = { Field::Hour, Field::Minute };
        break;
    case DatePickerMode::Date:
        fields_ = date;
        break;
    case DatePickerMode::DateAndTime:
        fields_ = date;
        fields_.push_back(Field::Hour);
        fields_.push_back(Field::Minute);
        break;
    case DatePickerMode::CountDownTimer:
        fields_ = { Field::CountHours, Field::CountMinutes };
        break;
    }
    // Five wheels share the width, so their titles are set smaller.
    picker_->font = Font::system(fields_.size() > 3 ? 17 : 20);
    foundation::DateComponents c = foundation::Calendar(timeZone_, locale_).components(date_);
    // These must be set before the reload, since the day wheel's row count is worked out from them
    // and not from date_.
    dayYear_ = c.year;
    dayMonth_ = c.month;
    picker_->reloadAllComponents();
    showValue(false);
}

// Row 0 of the year wheel, so rows and years convert through this value in both directions. With
// no minimum the range still stretches down to the current date's year, which keeps its row from
// being negative.
int DatePicker::firstYear() const
{
    foundation::Calendar cal(timeZone_, locale_);
    if (minimumDate_)
        return cal.components(*minimumDate_).year;
    return std::min(kFirstYear, cal.components(date_).year);
}

// The last row's year, with the range stretched up to the current date's year when there is no
// maximum. From 1900 to 2100 the wheel has 201 rows.
int DatePicker::lastYear() const
{
    foundation::Calendar cal(timeZone_, locale_);
    if (maximumDate_)
        return cal.components(*maximumDate_).year;
    return std::max(kLastYear, cal.components(date_).year);
}

int DatePicker::daysShown() const
{
    foundation::Calendar cal(timeZone_, locale_);
    foundation::DateComponents c;
    c.year = dayYear_;
    c.month = dayMonth_;
    c.day = 1;
    auto first = cal.date(c);
    // Falls back to 31 rows if the calendar cannot form the first of the month.
    return first ? cal.daysInMonth(*first) : 31;
}

long DatePicker::rowCount(Field f) const
{
    switch (f) {
    case Field::Year:
        return lastYear() - firstYear() + 1;
    case Field::Month:
        return 12;
    case Field::Day:
        return daysShown();
    case Field::Hour:
    case Field::CountHours:
        return 24;
    case Field::Minute:
    case Field::CountMinutes:
        // Exact because the interval divides 60: an interval of 15 gives 4 rows, standing for 0,
        // 15, 30 and 45.
        return 60 / minuteInterval_;
    }
    return 0;
}

std::string DatePicker::title(Field f, long row) const
{
    std::string loc = resolvedLocale();
    bool cjk = loc.rfind("zh", 0) == 0 || loc.rfind("ja", 0) == 0;
    switch (f) {
    case Field::Year:
        return std::to_string(firstYear() + row) + (cjk ? "年" : "");
    case Field::Month: {
        if (cjk)
            return std::to_string(row + 1) + "月";
        foundation::DateComponents c;
        c.year = 2001;
        c.month = static_cast<int>(row) + 1;
        // Only the month's name is taken from this date; the middle of the month keeps it well
        // away from either neighbour.
        c.day = 15;
        auto d = foundation::Calendar(timeZone_, locale_).date(c);
        return d ? foundation::formatDate(*d, "MMM", timeZone_, locale_) : std::to_string(row + 1);
    }
    case Field::Day:
        return std::to_string(row + 1) + (cjk ? "日" : "");
    case Field::Hour:
        return twoDigits(row);
    case Field::Minute:
        return twoDigits(row * minuteInterval_);
    case Field::CountHours:
        return std::to_string(row) + (cjk ? " 小时" : " hours");
    case Field::CountMinutes:
        return std::to_string(row * minuteInterval_) + (cjk ? " 分钟" : " min");
    }
    return {};
}

// Works from the value to the rows and sends no event, so setters can use it freely. It also
// records the month shown, which the day wheel's row count needs in the loop at the end.
void DatePicker::showValue(bool animated)
{
    std::vector<long> rows(fields_.size(), 0);
    if (mode_ == DatePickerMode::CountDownTimer) {
        long minutes = std::lround(countDown_ / 60);
        // 5400 s with an interval of 15 is 90 minutes: hour row 1 and minute row 30 / 15 = 2.
        rows = { minutes / 60, (minutes % 60) / minuteInterval_ };
    } else {
        foundation::DateComponents c = foundation::Calendar(timeZone_, locale_).components(date_);
        dayYear_ = c.year;
        dayMonth_ = c.month;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            switch (fields_[i]) {
            case Field::Year:
                rows[i] = c.year - firstYear();
                break;
            case Field::Month:
                rows[i] = c.month - 1;
                break;
            case Field::Day:
                rows[i] = c.day - 1;
                break;
            case Field::Hour:
                rows[i] = c.hour;
                break;
            case Field::Minute:
                // Integer division picks the row at or below the minute: 37 with an interval of 15
                // shows row 2, which reads 30.
                rows[i] = c.minute / minuteInterval_;
                break;
            default:
                break;
            }
        }
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        long c = static_cast<long>(i);
        // The day count follows the month shown, the year range the bounds.
        if (picker_->numberOfRowsInComponent(c) != rowCount(fields_[i]))
            picker_->reloadComponent(c);
        picker_->selectRow(rows[i], c, animated);
    }
}

void DatePicker::userSettled()
{
    // The action may let go of this picker.
    auto keep = shared_from_this();
    // Valid only for a field this mode shows, as componentOf gives -1 for the rest; the code below
    // checks that first.
    auto row = [this](Field f) { return picker_->selectedRowInComponent(componentOf(f)); };
    bool changed = false;
    if (mode_ == DatePickerMode::CountDownTimer) {
        double step = minuteInterval_ * 60.0;
        double seconds = row(Field::CountHours) * 3600.0 + row(Field::CountMinutes) * step;
        // Zero is not a choice for the user, so 0 hours 0 minutes becomes one interval and the
        // wheels then move to it.
        if (seconds <= 0)
            seconds = step;
        changed = seconds != countDown_;
        countDown_ = seconds;
    } else {
        foundation::Calendar cal(timeZone_, locale_);
        foundation::DateComponents c = cal.components(date_);
        foundation::DateComponents next;
        // Fields without a wheel keep their value from the current date: Time mode leaves the day
        // alone, and Date mode leaves the time of day alone.
        next.year = componentOf(Field::Year) >= 0 ? firstYear() + static_cast<int>(row(Field::Year))
                                                  : c.year;
        next.month
            = componentOf(Field::Month) >= 0 ? static_cast<int>(row(Field::Month)) + 1 : c.month;
        bool hasTime = componentOf(Field::Hour) >= 0;
        next.hour = hasTime ? static_cast<int>(row(Field::Hour)) : c.hour;
        next.minute = hasTime ? static_cast<int>(row(Field::Minute)) * minuteInterval_ : c.minute;
        // Settling a time wheel drops the seconds, so 10:30:45 left on the same rows becomes
        // 10:30:00 and counts as a change, unless a bound pulls it back.
        next.second = hasTime ? 0 : c.second;
        // The 31st turned to February is the month's last day.
        foundation::DateComponents first;
        first.year = next.year;
        first.month = next.month;
        first.day = 1;
        int days = 31;
        if (auto d = cal.date(first))
            days = cal.daysInMonth(*d);
        int day = componentOf(Field::Day) >= 0 ? static_cast<int>(row(Field::Day)) + 1 : c.day;
        // With the day wheel on 31 and the month turned to February 2023, this is min(31, 28) =
        // 28.
        next.day = std::min(day, days);
        // If the calendar cannot form the date, the old one stays.
        foundation::Date chosen = clamped(cal.date(next).value_or(date_));
        changed = chosen != date_;
        date_ = chosen;
    }
    // Done even when nothing changed, since a clamped or shortened choice leaves the wheels off
    // the value. It comes before the action, so the action finds value and wheels already in
    // agreement.
    showValue(true);
    if (changed)
        sendActions(ControlEvent::ValueChanged);
}

void DatePicker::layoutSubviews()
{
    picker_->setFrame({ 0, 0, bounds().width(), bounds().height() });
}

}  // namespace ui
