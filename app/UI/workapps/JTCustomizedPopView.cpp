/*
 * A pop-up sheet for picking weekdays: seven rows that toggle, and two footer buttons that cancel
 * or confirm. Taps on a row change selected_ and the row's tick together, and confirming hands
 * selected_ to the finish block before the view leaves its superview. Cancelling removes the view
 * without calling the block. An instance has to come from create(), since the constructor alone
 * builds no content.
 */
#include "app/UI/workapps/JTCustomizedPopView.h"

#include "app/UI/workapps/internal/ConferenceLook.h"
#include "app/UI/workapps/internal/ConferencePopUp.h"

#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>

using conferencelook::w;

JTCustomizedPopView::JTCustomizedPopView(const ui::Rect& frame)
    : ui::View(frame)
{
}

std::shared_ptr<JTCustomizedPopView> JTCustomizedPopView::create(
    const ui::Rect& frame, FinishBlock finish)
{
    // build() takes a weak pointer to the view, which works only once a shared_ptr owns it; inside
    // the constructor that pointer would be empty and the taps would do nothing.
    auto view = std::make_shared<JTCustomizedPopView>(frame);
    view->finish_ = std::move(finish);
    view->build();
    return view;
}

void JTCustomizedPopView::build()
{
    const bool tall = ui::Screen::size().height == 736;
    auto sheet = conferencelook::addSheet(*this, { w(50), w(tall ? 140 : 142), w(222), w(350) });
    auto title = conferencelook::makeLabel({ 0, 0, w(222), w(30) }, conferencelook::fontSize(15),
        conferencelook::skinColor("bgcor6"), "自定义");
    title->setTextAlignment(ui::TextAlignment::Center);
    sheet->addSubview(title);
    auto body = std::make_shared<ui::View>(ui::Rect { 0, w(30), w(222), w(242) });
    body->setBackgroundColor(conferencelook::skinColor("bgcor5"));
    conferencelook::hairline(*body);
    sheet->addSubview(body);
    const char* const days[] = { "周一", "周二", "周三", "周四", "周五", "周六", "周日" };
    // The view keeps its buttons alive and the buttons keep their actions, so a strong pointer in
    // an action would form a cycle and the view would never be freed.
    std::weak_ptr<ui::View> weak = weak_from_this();
    for (int r = 0; r < 7; ++r) {
        // Rows are 30 high with a gap of 4; the last one starts at 206 and ends at 236, inside the
        // body's 242.
        auto row = std::make_shared<ui::Button>(ui::Rect { 0, w(2 + 34.0 * r), w(222), w(30) });
        row->setBackgroundColor(ui::Color::white());
        auto label = conferencelook::makeLabel({ w(16), 0, w(170), w(30) },
            conferencelook::fontSize(12), conferencelook::skinColor("cor2"), days[r]);
        // Label and tick lie on top of the button and must not take touches, or taps on them would
        // miss the row's action.
        label->setUserInteractionEnabled(false);
        row->addSubview(label);
        auto tick = std::make_shared<ui::ImageView>(ui::Image::named("weixuanzhong"));
        tick->setFrame({ w(196), w(10), w(10), w(10) });
        tick->setUserInteractionEnabled(false);
        row->addSubview(tick);
        row->addAction(
            [weak, r](ui::Control&) {
                if (auto self = std::static_pointer_cast<JTCustomizedPopView>(weak.lock()))
                    self->toggleRow(r);
            },
            ui::ControlEvent::TouchUpInside);
        body->addSubview(row);
        rows_[static_cast<std::size_t>(r)] = row;
        ticks_[static_cast<std::size_t>(r)] = tick;
    }
    // This changes the picture only and leaves selected_ alone, so the row ticked here and the
    // starting content of selected_ have to be changed together.
    showTick(0, true);
    auto footerButton = [&](double x, const char* text, bool filled) {
        // The body ends at 30 + 242 = 272, and the buttons sit 15 below it.
        auto b = std::make_shared<ui::Button>(ui::Rect { w(x), w(272 + 15), w(80), w(25) });
        b->setTitle(text);
        b->titleLabel().setFont(ui::Font::system(conferencelook::fontSize(17)));
        b->setCornerRadius(5);
        if (filled) {
            b->setTitleColor(ui::Color::white());
            b->setBackgroundColor(conferencelook::skinColor("bgcor6"));
        } else {
            b->setTitleColor(conferencelook::skinColor("cor12"));
            conferencelook::hairline(*b);
        }
        sheet->addSubview(b);
        return b;
    };
    cancel_ = footerButton(20, "取消", false);
    cancel_->addAction(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<JTCustomizedPopView>(weak.lock()))
                self->cancel();
        },
        ui::ControlEvent::TouchUpInside);
    ensure_ = footerButton(125, "确定", true);
    ensure_->addAction(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<JTCustomizedPopView>(weak.lock()))
                self->ensure();
        },
        ui::ControlEvent::TouchUpInside);
}

void JTCustomizedPopView::show()
{
    conferencelook::showPopUp(shared_from_this());
}

void JTCustomizedPopView::showTick(int row, bool on)
{
    ticks_[static_cast<std::size_t>(row)]->setImage(
        ui::Image::named(on ? "xuanzhong" : "weixuanzhong"));
}

void JTCustomizedPopView::toggleRow(int row)
{
    // Guards the arrays, which showTick indexes without a check of its own.
    if (row < 0 || row > 6)
        return;
    // Days count from 1, so 周一 is 1 and 周日 is 7.
    const std::int64_t day = row + 1;
    // Presence in selected_ is the row's state, so a day is held at most once if it starts that
    // way. New days go to the end: tapping 周三 and then 周二 adds 3 before 2, so the list follows the
    // taps and not the week.
    auto at = std::find(selected_.begin(), selected_.end(), day);
    const bool on = at == selected_.end();
    if (on)
        selected_.push_back(day);
    else
        selected_.erase(at);
    showTick(row, on);
}

void JTCustomizedPopView::ensure()
{
    // The finish block may drop the last outside reference to this view; the local one keeps it
    // alive until removeFromSuperview() has returned.
    auto keep = shared_from_this();
    // An empty selection is passed on as it is, and without a block the sheet just closes.
    if (finish_)
        finish_(2, selected_);
    removeFromSuperview();
}

void JTCustomizedPopView::cancel()
{
    removeFromSuperview();
}
