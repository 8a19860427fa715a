// The weekday sheet of a repeating booking: seven rows "周一" to "周日" with ticks, Monday ticked
// at the start. Ticking appends the weekday (1 Monday ... 7 Sunday) to the list, unticking takes
// it out; "确定" hands the list over in ticking order (possibly empty), "取消" hands nothing.
// Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTCustomizedPopView : public ui::View {
public:
    // type is always 2 (repeating).
    using FinishBlock = std::function<void(int type, const std::vector<std::int64_t>& weekdays)>;

    [[nodiscard]] static std::shared_ptr<JTCustomizedPopView> create(
        const ui::Rect& frame, FinishBlock finish);
    explicit JTCustomizedPopView(const ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "JTCustomizedPopView"; }

    void show();
    void toggleRow(int row);
    void ensure();
    void cancel();

    [[nodiscard]] const std::vector<std::int64_t>& selectedWeekDays() const { return selected_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& row(int r) const
    {
        return rows_[static_cast<std::size_t>(r)];
    }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& tick(int r) const
    {
        return ticks_[static_cast<std::size_t>(r)];
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& ensureButton() const { return ensure_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& cancelButton() const { return cancel_; }

private:
    void build();
    void showTick(int row, bool on);

    FinishBlock finish_;
    std::vector<std::int64_t> selected_ { 1 };
    std::array<std::shared_ptr<ui::Button>, 7> rows_;
    std::array<std::shared_ptr<ui::ImageView>, 7> ticks_;
    std::shared_ptr<ui::Button> ensure_;
    std::shared_ptr<ui::Button> cancel_;
};
