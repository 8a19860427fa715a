// The booking screen's start picker: a sheet with five one-row wheels (year, month, day, hour,
// minute), each between a plus and a minus button, "取消" and "确定". It starts at the moment
// it was made and hands the five values back once on "确定"; "取消" hands nothing. The day
// wheel offers the days of the chosen month and keeps its row within them (31 January moved
// to February lands on the 28th or 29th). It knows nothing of conferences. Main thread only.
#pragma once

#include "app/common/PXPickerView.h"

#include "platform/foundation/Locale.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class JTSchedulePickerView : public ui::View, public PXPickerViewDelegate {
public:
    struct Pick {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    };
    using FinishBlock = std::function<void(const Pick& pick)>;

    static constexpr long kYearWheel = 20000;  // then month, day, hour, minute
    static constexpr long kPlusYear = 10000;  // plus even, minus odd: year 10000/10001 ...
    static constexpr int kLastYear = 2999;

    // Made on `frame` (the screen's bounds) at `now` in the calendar's zone.
    [[nodiscard]] static std::shared_ptr<JTSchedulePickerView> create(const ui::Rect& frame,
        foundation::Date now, const foundation::Calendar& calendar, FinishBlock finish);
    [[nodiscard]] std::string className() const override { return "JTSchedulePickerView"; }

    // Days of `month` (1-12) in `year`, Gregorian.
    [[nodiscard]] static int getDaysByYear(int year, int month);

    void show();
    void plusClick(long buttonTag);
    void reduceClick(long buttonTag);
    void cancelClick();
    void ensureClick();

    [[nodiscard]] std::shared_ptr<PXPickerView> wheel(long tag) const;
    [[nodiscard]] std::shared_ptr<ui::Button> button(long tag) const;
    [[nodiscard]] const std::shared_ptr<ui::Button>& cancelButton() const { return cancel_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& ensureButton() const { return ensure_; }
    [[nodiscard]] const Pick& now() const { return now_; }
    [[nodiscard]] const Pick& selected() const { return selected_; }

    // Overrides of PXPickerViewDelegate:
    [[nodiscard]] long PXPickerViewNumberOfRows(PXPickerView& picker) override;
    [[nodiscard]] std::optional<std::string> PXPickerViewTitleForRow(
        PXPickerView& picker, long row) override;
    [[nodiscard]] std::shared_ptr<ui::View> PXPickerViewViewForRow(
        PXPickerView& picker, long row, std::shared_ptr<ui::View> reusing) override;
    void PXPickerViewDidSelectRow(PXPickerView& picker, long row) override;

    explicit JTSchedulePickerView(const ui::Rect& frame);

private:
    void build();
    void step(long wheelTag, int by);
    void monthOrYearChanged();
    [[nodiscard]] long rowsOf(long wheelTag) const;

    Pick now_;
    Pick selected_;
    FinishBlock finish_;
    std::array<std::shared_ptr<PXPickerView>, 5> wheels_;
    std::array<std::shared_ptr<ui::Button>, 10> buttons_;
    std::shared_ptr<ui::Button> cancel_;
    std::shared_ptr<ui::Button> ensure_;
};
