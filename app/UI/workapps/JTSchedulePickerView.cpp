/*
 * Lets the user step five wheels to a date and time and hands the result to a block. The wheels
 * themselves hold the current choice: buttons move a wheel by one row, and ensureClick() reads all
 * five rows back. Tags tie the parts together, since button tags convert to wheel tags and the
 * delegate methods tell the wheels apart by theirs. A change of year or month reaches
 * monthOrYearChanged(), which refreshes selected_, and the day wheel takes its row count from
 * there. Between opening and confirming, only the year and month of selected_ follow the wheels.
 */
#include "app/UI/workapps/JTSchedulePickerView.h"

#include "app/UI/workapps/internal/ConferenceLook.h"
#include "app/UI/workapps/internal/ConferencePopUp.h"

#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cstdio>

using conferencelook::w;

namespace {

// Pads to at least two digits: 7 gives "07", while a longer number is printed whole. The buffer
// has room for any 64-bit value with its sign.
std::string twoDigits(long n)
{
    char text[24];
    std::snprintf(text, sizeof text, "%02ld", n);
    return text;
}

}  // namespace

JTSchedulePickerView::JTSchedulePickerView(const ui::Rect& frame)
    : ui::View(frame)
{
}

std::shared_ptr<JTSchedulePickerView> JTSchedulePickerView::create(const ui::Rect& frame,
    foundation::Date now, const foundation::Calendar& calendar, FinishBlock finish)
{
    auto view = std::make_shared<JTSchedulePickerView>(frame);
    foundation::DateComponents c = calendar.components(now);
    // Both picks are filled before build(), because the wheels' row counts and first rows are
    // worked out from them. build() in turn cannot run in the constructor, as it needs a
    // shared_ptr to own the view already.
    view->now_ = { c.year, c.month, c.day, c.hour, c.minute };
    view->selected_ = view->now_;
    view->finish_ = std::move(finish);
    view->build();
    return view;
}

int JTSchedulePickerView::getDaysByYear(int year, int month)
{
    static constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // A month outside 1 to 12 must not index the table; it counts as 31 days.
    if (month < 1 || month > 12)
        return 31;
    // Century years are leap only when 400 divides them: February has 29 days in 2000 and 28 in
    // 1900.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return kDays[month - 1];
}

void JTSchedulePickerView::build()
{
    const bool tall = ui::Screen::size().height == 736;
    auto sheet = conferencelook::addSheet(*this, { w(50), w(tall ? 132 : 134), w(230), w(300) });
    const ui::Color text = conferencelook::skinColor("cor9");
    auto heading = [&](double y, const char* title) {
        auto label = conferencelook::makeLabel(
            { w(44), w(y), w(143), w(30) }, conferencelook::fontSize(15), text, title);
        label->setTextAlignment(ui::TextAlignment::Center);
        conferencelook::hairline(*label);
        sheet->addSubview(label);
    };
    heading(20, "选择日期");
    heading(140, "选择时间");
    struct Box {
        double x, y;
    };
    const Box boxes[] = { { 17, 65 }, { 85, 65 }, { 153, 65 }, { 51, 185 }, { 119, 185 } };
    // The delegate interface is a second base beside ui::View, hence the dynamic cast. It is held
    // weakly because this view owns the wheels.
    std::weak_ptr<PXPickerViewDelegate> delegate
        = std::dynamic_pointer_cast<PXPickerViewDelegate>(shared_from_this());
    // Rows count from 0 while months and days count from 1. For 9 March, 09:05, the first rows are
    // 0, 2, 8, 9 and 5.
    const long initial[] = { 0, now_.month - 1, now_.day - 1, now_.hour, now_.minute };
    for (int i = 0; i < 5; ++i) {
        auto box
            = std::make_shared<ui::View>(ui::Rect { w(boxes[i].x), w(boxes[i].y), w(60), w(60) });
        box->setBackgroundColor(conferencelook::skinColor("bgcor5"));
        conferencelook::hairline(*box);
        sheet->addSubview(box);
        // Each wheel takes two tags in a row, plus then minus. For the hour (i = 3) they are 10006
        // and 10007, stored at 6 and 7 in buttons_, which is the offset button() looks up.
        const long plusTag = kPlusYear + 2 * i;
        for (int minus = 0; minus < 2; ++minus) {
            auto b = std::make_shared<ui::Button>(ui::Rect { 0, minus ? w(40) : 0, w(60), w(20) });
            b->setBackgroundImage(conferencelook::skinIcon(minus ? "jianhao" : "jiahao"));
            b->setTag(plusTag + minus);
            std::weak_ptr<ui::View> weak = weak_from_this();
            b->addAction(
                [weak, minus](ui::Control& c) {
                    auto self = std::static_pointer_cast<JTSchedulePickerView>(weak.lock());
                    if (!self)
                        return;
                    if (minus)
                        self->reduceClick(c.tag());
                    else
                        self->plusClick(c.tag());
                },
                ui::ControlEvent::TouchUpInside);
            box->addSubview(b);
            buttons_[static_cast<std::size_t>(2 * i + minus)] = b;
        }
        auto wheel = PXPickerView::create({ 0, w(20), w(60), w(20) });
        // The tag is set before the delegate is attached, since the delegate answers by tag and
        // would report no rows for an unknown one.
        wheel->setTag(kYearWheel + i);
        wheel->setDelegate(delegate);
        wheel->setView();
        conferencelook::hairline(*wheel);
        box->addSubview(wheel);
        // Stored before its first row is chosen, so that a selection report can already find this
        // wheel in wheels_.
        wheels_[static_cast<std::size_t>(i)] = wheel;
        wheel->selectRow(initial[i], false);
    }
    std::weak_ptr<ui::View> weak = weak_from_this();
    cancel_ = std::make_shared<ui::Button>(ui::Rect { w(20), w(261), w(80), w(25) });
    cancel_->setTitle("取消");
    cancel_->setTitleColor(conferencelook::skinColor("cor12"));
    conferencelook::hairline(*cancel_);
    cancel_->addAction(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<JTSchedulePickerView>(weak.lock()))
                self->cancelClick();
        },
        ui::ControlEvent::TouchUpInside);
    sheet->addSubview(cancel_);
    ensure_ = std::make_shared<ui::Button>(ui::Rect { w(125), w(261), w(80), w(25) });
    ensure_->setTitle("确定");
    ensure_->setTitleColor(ui::Color::white());
    ensure_->setBackgroundColor(conferencelook::skinColor("bgcor6"));
    ensure_->addAction(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<JTSchedulePickerView>(weak.lock()))
                self->ensureClick();
        },
        ui::ControlEvent::TouchUpInside);
    sheet->addSubview(ensure_);
}

void JTSchedulePickerView::show()
{
    conferencelook::showPopUp(shared_from_this());
}

// Gives null for a tag outside the five wheels; step() depends on that to ignore unknown buttons.
std::shared_ptr<PXPickerView> JTSchedulePickerView::wheel(long tag) const
{
    const long i = tag - kYearWheel;
    return i >= 0 && i < 5 ? wheels_[static_cast<std::size_t>(i)] : nullptr;
}

std::shared_ptr<ui::Button> JTSchedulePickerView::button(long tag) const
{
    const long i = tag - kPlusYear;
    return i >= 0 && i < 10 ? buttons_[static_cast<std::size_t>(i)] : nullptr;
}

// The year wheel runs from the opening year to kLastYear inclusive: opened in 2016 it has 2999 + 1
// - 2016 = 984 rows. The day count follows selected_, so that must be up to date before the day
// wheel reloads. An unknown tag has no rows.
long JTSchedulePickerView::rowsOf(long wheelTag) const
{
    switch (wheelTag - kYearWheel) {
    case 0:
        return kLastYear + 1 - now_.year;
    case 1:
        return 12;
    case 2:
        return getDaysByYear(selected_.year, selected_.month);
    case 3:
        return 24;
    case 4:
        return 60;
    }
    return 0;
}

// Plus tags are even, so 10000 gives 2 / 2 + 19999 = 20000, the year wheel, and 10008 gives 20004,
// the minute wheel.
void JTSchedulePickerView::plusClick(long buttonTag)
{
    step((buttonTag - 9998) / 2 + 19999, 1);
}

// Minus tags are one higher than their plus tags, and so is the number subtracted: 10001 also
// gives 20000. The constants here and in plusClick() must move together with kYearWheel and
// kPlusYear.
void JTSchedulePickerView::reduceClick(long buttonTag)
{
    step((buttonTag - 9999) / 2 + 19999, -1);
}

void JTSchedulePickerView::step(long wheelTag, int by)
{
    auto picker = wheel(wheelTag);
    if (!picker)
        return;
    // December is row 11, so plus gives row 12, which is not below 12, and the wheel stays where
    // it is.
    const long row = picker->selectedRowInPickerView() + by;
    // Neither end wraps round.
    if (row < 0 || row >= rowsOf(wheelTag))
        return;
    picker->selectRow(row, true);
}

// Only year and month changes affect another wheel. Day, hour and minute rows are left to be read
// on confirming.
void JTSchedulePickerView::PXPickerViewDidSelectRow(PXPickerView& picker, long)
{
    if (picker.tag() == kYearWheel || picker.tag() == kYearWheel + 1)
        monthOrYearChanged();
}

void JTSchedulePickerView::monthOrYearChanged()
{
    // build() makes the wheels in order, so a report from the year or month wheel's first
    // selection can come before the day wheel exists.
    if (!wheels_[0] || !wheels_[1] || !wheels_[2])
        return;
    selected_.year = now_.year + static_cast<int>(wheels_[0]->selectedRowInPickerView());
    selected_.month = static_cast<int>(wheels_[1]->selectedRowInPickerView()) + 1;
    // Reloaded after selected_ has changed, because the new row count is read from it. Moving from
    // 31 May to June leaves row 30 above the last row, 29, so the wheel goes to the 30th.
    wheels_[2]->reloadPickerView();
    // Kept within the month: "31 February" is no date the screen could book.
    const long last = getDaysByYear(selected_.year, selected_.month) - 1;
    if (wheels_[2]->selectedRowInPickerView() > last)
        wheels_[2]->selectRow(last, false);
}

long JTSchedulePickerView::PXPickerViewNumberOfRows(PXPickerView& picker)
{
    return rowsOf(picker.tag());
}

// Row 0 reads as the opening year on the year wheel, "01" for month and day, and "00" for hour and
// minute.
std::optional<std::string> JTSchedulePickerView::PXPickerViewTitleForRow(
    PXPickerView& picker, long row)
{
    switch (picker.tag() - kYearWheel) {
    case 0:
        return std::to_string(now_.year + row);
    case 1:
    case 2:
        return twoDigits(row + 1);
    default:
        return twoDigits(row);
    }
}

// A view handed back for reuse is kept if it is a label, and only its text is replaced. Anything
// else, null included, leads to a new label.
std::shared_ptr<ui::View> JTSchedulePickerView::PXPickerViewViewForRow(
    PXPickerView& picker, long row, std::shared_ptr<ui::View> reusing)
{
    auto label = std::dynamic_pointer_cast<ui::Label>(reusing);
    if (!label) {
        label = conferencelook::makeLabel(
            { 0, 0, w(60), w(20) }, 12, conferencelook::skinColor("cor9"));
        label->setTextAlignment(ui::TextAlignment::Center);
    }
    label->setText(PXPickerViewTitleForRow(picker, row).value_or(""));
    return label;
}

void JTSchedulePickerView::cancelClick()
{
    removeFromSuperview();
}

// Reads the wheels rather than selected_, whose day, hour and minute still date from opening. All
// five wheels must exist, so this is valid only after build().
void JTSchedulePickerView::ensureClick()
{
    Pick pick;
    pick.year = now_.year + static_cast<int>(wheels_[0]->selectedRowInPickerView());
    pick.month = static_cast<int>(wheels_[1]->selectedRowInPickerView()) + 1;
    pick.day = static_cast<int>(wheels_[2]->selectedRowInPickerView()) + 1;
    pick.hour = static_cast<int>(wheels_[3]->selectedRowInPickerView());
    pick.minute = static_cast<int>(wheels_[4]->selectedRowInPickerView());
    selected_ = pick;
    // Holds the view through the block and the removal, either of which may drop its last other
    // owner.
    auto keep = shared_from_this();
    if (finish_)
        finish_(pick);
    removeFromSuperview();
}
