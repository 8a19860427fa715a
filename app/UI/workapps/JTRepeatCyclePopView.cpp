/*
 * Builds a small pop-up sheet with three repeat choices and turns the tapped row into one call of
 * the caller's block. create() stores the block and then runs build(), which needs a shared_ptr
 * owner to exist for its weak captures. A tap runs the row's action into selectRow(), which takes
 * the sheet down first and then either reports at once or opens the weekday sheet and lets that
 * one report. cancel() takes the sheet down without touching the block.
 */
#include "app/UI/workapps/JTRepeatCyclePopView.h"

#include "app/UI/workapps/JTCustomizedPopView.h"
#include "app/UI/workapps/internal/ConferenceLook.h"
#include "app/UI/workapps/internal/ConferencePopUp.h"

#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

using conferencelook::w;

JTRepeatCyclePopView::JTRepeatCyclePopView(const ui::Rect& frame)
    : ui::View(frame)
{
}

std::shared_ptr<JTRepeatCyclePopView> JTRepeatCyclePopView::create(
    const ui::Rect& frame, FinishBlock finish)
{
    auto view = std::make_shared<JTRepeatCyclePopView>(frame);
    view->finish_ = std::move(finish);
    view->build();
    return view;
}

void JTRepeatCyclePopView::build()
{
    const bool tall = ui::Screen::size().height == 736;
    auto sheet = conferencelook::addSheet(*this, { w(50), w(tall ? 177 : 179), w(222), w(221) });
    auto title = conferencelook::makeLabel({ 0, 0, w(222), w(35) }, conferencelook::fontSize(15),
        conferencelook::skinColor("bgcor6"), "重复");
    title->setTextAlignment(ui::TextAlignment::Center);
    sheet->addSubview(title);
    auto body = std::make_shared<ui::View>(ui::Rect { 0, w(35), w(222), w(121) });
    body->setBackgroundColor(conferencelook::skinColor("bgcor5"));
    conferencelook::hairline(*body);
    sheet->addSubview(body);
    const char* const texts[] = { "仅一次", "周一至周五 (周期)", "自定义 (周期)" };
    // The sheet owns its buttons and they own their actions, so a strong pointer in an action
    // would form a cycle that keeps the sheet alive for good.
    std::weak_ptr<ui::View> weak = weak_from_this();
    for (int r = 0; r < 3; ++r) {
        // Rows start at 2, 41 and 80 units, so the last one ends at 115, inside the 121-unit body.
        auto row = std::make_shared<ui::Button>(ui::Rect { 0, w(2 + 39.0 * r), w(222), w(35) });
        row->setBackgroundColor(ui::Color::white());
        auto label = conferencelook::makeLabel({ w(16), 0, w(170), w(35) },
            conferencelook::fontSize(12), conferencelook::skinColor("cor2"), texts[r]);
        // The label lies over the row button; with its touches off, a tap on the text still
        // reaches the button. The tick below is treated the same way.
        label->setUserInteractionEnabled(false);
        row->addSubview(label);
        auto tick = std::make_shared<ui::ImageView>(ui::Image::named("weixuanzhong"));
        tick->setFrame({ w(196), w(12.5), w(10), w(10) });
        tick->setUserInteractionEnabled(false);
        row->addSubview(tick);
        row->addAction(
            [weak, r](ui::Control&) {
                if (auto self = std::static_pointer_cast<JTRepeatCyclePopView>(weak.lock()))
                    self->selectRow(r);
            },
            ui::ControlEvent::TouchUpInside);
        body->addSubview(row);
        rows_[static_cast<std::size_t>(r)] = row;
        ticks_[static_cast<std::size_t>(r)] = tick;
    }
    cancel_ = std::make_shared<ui::Button>(ui::Rect { w(72), w(156 + 20), w(78), w(25) });
    cancel_->setTitle("取消");
    cancel_->setTitleColor(ui::Color::white());
    cancel_->titleLabel().setFont(ui::Font::system(conferencelook::fontSize(13)));
    cancel_->setBackgroundColor(conferencelook::skinColor("bgcor6"));
    cancel_->setCornerRadius(5);
    cancel_->addAction(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<JTRepeatCyclePopView>(weak.lock()))
                self->cancel();
        },
        ui::ControlEvent::TouchUpInside);
    sheet->addSubview(cancel_);
}

void JTRepeatCyclePopView::show()
{
    conferencelook::showPopUp(shared_from_this());
}

void JTRepeatCyclePopView::selectRow(int row)
{
    if (row < 0 || row > 2)
        return;
    for (int r = 0; r < 3; ++r)
        ticks_[static_cast<std::size_t>(r)]->setImage(
            ui::Image::named(r == row ? "xuanzhong" : "weixuanzhong"));
    // Taking the sheet off its superview can drop its last owner, and frame() is still read below
    // for the custom row.
    auto keep = shared_from_this();
    // Copied so that the weekday sheet can carry the block on after this sheet and its finish_ are
    // gone.
    auto finish = finish_;
    removeFromSuperview();
    if (row == 0) {
        if (finish)
            finish(1, 0, {});
        return;
    }
    if (row == 1) {
        if (finish)
            finish(2, 1, { 1, 2, 3, 4, 5 });
        return;
    }
    // The weekday sheet's answer gains choice 2 on its way through: with Monday and Wednesday
    // ticked the caller gets (2, 2, {1, 3}).
    auto custom = JTCustomizedPopView::create(
        frame(), [finish](int type, const std::vector<std::int64_t>& weekdays) {
            if (finish)
                finish(type, 2, weekdays);
        });
    custom->show();
}

void JTRepeatCyclePopView::cancel()
{
    removeFromSuperview();
}
