// The one shared date-and-time picker: a white panel with "取消" and "保存" that slides up from
// the bottom of the top-most screen. "保存" hands the date to the delegate and leaves the panel
// up (the delegate hides it once it accepts the date); "取消" tells the delegate and hides it.
// Main thread only.
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

class JTDatePickerView;

// Both calls are optional.
class JTDatePickerViewDelegate {
public:
    virtual ~JTDatePickerViewDelegate() = default;
    virtual void datePickerViewDidChageDate(JTDatePickerView& picker, foundation::Date date) { }
    virtual void datePickerViewDidCancel(JTDatePickerView& picker) { }
};

class JTDatePickerView : public ui::View {
public:
    static constexpr double kPanelHeight = 250;
    static constexpr double kSlideSeconds = 0.3;

    // Shows the shared picker on the top-most screen of the key window, starting at `date`
    // (now when none). Showing it while shown moves it there with the new date and delegate.
    static void showWithInitialDate(
        std::optional<foundation::Date> date, std::weak_ptr<JTDatePickerViewDelegate> delegate);
    [[nodiscard]] static std::shared_ptr<JTDatePickerView> sharedJTDatePickerView();
    // Drops the shared picker, so the next use builds it for the current screen (tests).
    static void resetSharedForTesting();

    JTDatePickerView();
    [[nodiscard]] std::string className() const override { return "JTDatePickerView"; }

    // Slides the panel away on the main queue; when it is down, detaches the picker and forgets
    // the delegate and the starting date.
    void hide();
    // What "取消" and "保存" do.
    void cancel();
    void ensure();

    [[nodiscard]] std::shared_ptr<ui::View> contentView() const { return contentView_; }
    [[nodiscard]] std::shared_ptr<ui::DatePicker> datePicker() const { return datePicker_; }
    [[nodiscard]] std::optional<foundation::Date> orgDate() const { return orgDate_; }

private:
    void show();

    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::DatePicker> datePicker_;
    std::optional<foundation::Date> orgDate_;
    std::weak_ptr<JTDatePickerViewDelegate> delegate_;
    // Grows on every show, so a hide still sliding when the picker is shown again does not
    // take the new showing down.
    unsigned showCount_ = 0;
};
