// The booking screen's repeat sheet: "仅一次", "周一至周五 (周期)" or "自定义 (周期)", which hands
// over to the weekday sheet (JTCustomizedPopView). A row tap acts at once; "取消" hands nothing.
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

class JTRepeatCyclePopView : public ui::View {
public:
    // type 1 once or 2 repeating; choice 0 once, 1 Monday to Friday, 2 custom; weekdays 1-7.
    using FinishBlock
        = std::function<void(int type, int choice, const std::vector<std::int64_t>& weekdays)>;

    [[nodiscard]] static std::shared_ptr<JTRepeatCyclePopView> create(
        const ui::Rect& frame, FinishBlock finish);
    explicit JTRepeatCyclePopView(const ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "JTRepeatCyclePopView"; }

    void show();
    void selectRow(int row);
    void cancel();

    [[nodiscard]] const std::shared_ptr<ui::Button>& row(int r) const
    {
        return rows_[static_cast<std::size_t>(r)];
    }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& tick(int r) const
    {
        return ticks_[static_cast<std::size_t>(r)];
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& cancelButton() const { return cancel_; }

private:
    void build();

    FinishBlock finish_;
    std::array<std::shared_ptr<ui::Button>, 3> rows_;
    std::array<std::shared_ptr<ui::ImageView>, 3> ticks_;
    std::shared_ptr<ui::Button> cancel_;
};
