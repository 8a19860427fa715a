// A date picker built on the picker view: wheels for year, month and day, hour and minute, or
// hours and minutes of a count-down, per mode. Dates are read and shown in a time zone and
// locale (empty: the current ones, see foundation::Locale). The value is kept within the
// minimum and maximum dates: a wheel the user settles outside them springs back. The
// value-changed event is sent when the user settles a wheel and the value changed; setters
// send nothing. Main thread only.
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/PickerView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePicker : public Control {
public:
    explicit DatePicker(const Rect& frame = {});
    ~DatePicker() override;
    [[nodiscard]] std::string className() const override { return "DatePicker"; }

    [[nodiscard]] DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode mode);

    // The chosen moment (not used in count-down mode).
    [[nodiscard]] foundation::Date date() const { return date_; }
    // Clamped to the minimum and maximum dates.
    void setDate(foundation::Date date, bool animated = false);
    [[nodiscard]] std::optional<foundation::Date> minimumDate() const { return minimumDate_; }
    [[nodiscard]] std::optional<foundation::Date> maximumDate() const { return maximumDate_; }
    // The current date is clamped into the new bounds; a minimum after the maximum is a
    // caller's mistake.
    void setMinimumDate(std::optional<foundation::Date> d);
    void setMaximumDate(std::optional<foundation::Date> d);

    // Minutes between minute rows: 1 to 30, dividing 60.
    [[nodiscard]] int minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int minutes);

    // Identifiers such as "zh_CN" and "Asia/Shanghai"; empty follows the current ones.
    [[nodiscard]] const std::string& locale() const { return locale_; }
    void setLocale(std::string identifier);
    [[nodiscard]] const std::string& timeZone() const { return timeZone_; }
    void setTimeZone(std::string identifier);

    // Count-down mode: seconds, 0 to 23:59, floored to the minute interval. The user cannot
    // settle on zero: the wheels spring to one interval.
    [[nodiscard]] double countDownDuration() const { return countDown_; }
    void setCountDownDuration(double seconds);

    [[nodiscard]] PickerView& pickerView() { return *picker_; }
    // A wheel still moving comes to rest at once on the row nearest to where it shows, and
    // the value follows it as when the user settles it; call before reading the value the
    // user means to keep.
    void settleWheels() { picker_->settleMovingWheels(); }
    // The wheel showing a calendar field, or -1 when this mode has none.
    enum class Field { Year, Month, Day, Hour, Minute, CountHours, CountMinutes };
    [[nodiscard]] long componentOf(Field field) const;

    // Overrides of View:
    void layoutSubviews() override;

private:
    class Wheels;
    friend class Wheels;

    [[nodiscard]] std::string resolvedLocale() const;
    void rebuild();
    // Puts every wheel on the current value.
    void showValue(bool animated);
    [[nodiscard]] long rowCount(Field f) const;
    [[nodiscard]] std::string title(Field f, long row) const;
    [[nodiscard]] foundation::Date clamped(foundation::Date d) const;
    // A wheel came to rest after the user moved it.
    void userSettled();
    [[nodiscard]] int firstYear() const;
    [[nodiscard]] int lastYear() const;
    [[nodiscard]] int daysShown() const;

    std::shared_ptr<PickerView> picker_;
    // The picker keeps it weakly; it holds a plain pointer back here, cleared when this dies.
    std::shared_ptr<Wheels> wheels_;
    std::vector<Field> fields_;
    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    foundation::Date date_;
    std::optional<foundation::Date> minimumDate_, maximumDate_;
    int minuteInterval_ = 1;
    std::string locale_, timeZone_;
    double countDown_ = 0;
    // Year and month the day wheel was counted for.
    int dayYear_ = 0, dayMonth_ = 0;
};

}  // namespace ui
