// The shared date picker. The full-screen view is clear and takes the touches, so the screen
// below stays visible but cannot be used while the panel is up. The process keeps one
// instance; its buttons call it through weak pointers.
#include "app/common/JTDatePickerView.h"

#include "app/Categories/DeviceLocale.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <utility>

namespace {

constexpr double kButtonHeight = 55;

std::shared_ptr<JTDatePickerView>& sharedSlot()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* shared = new std::shared_ptr<JTDatePickerView>();
    return *shared;
}

std::shared_ptr<ui::ViewController> topMostController()
{
    auto window = ui::Application::shared().keyWindow();
    if (!window)
        return nullptr;
    auto top = window->rootViewController();
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

}  // namespace

std::shared_ptr<JTDatePickerView> JTDatePickerView::sharedJTDatePickerView()
{
    auto& shared = sharedSlot();
    if (!shared)
        shared = std::make_shared<JTDatePickerView>();
    return shared;
}

void JTDatePickerView::resetSharedForTesting()
{
    if (auto& shared = sharedSlot()) {
        shared->removeFromSuperview();
        shared.reset();
    }
}

JTDatePickerView::JTDatePickerView()
    : ui::View(ui::Screen::bounds())
{
    double w = ui::Screen::size().width, h = ui::Screen::size().height;
    contentView_ = std::make_shared<ui::View>(ui::Rect { 0, h, w, kPanelHeight });
    contentView_->setBackgroundColor(ui::Color::white());
    // The one picker of the process follows the screen it is shown on (a run that draws each
    // screen size in turn keeps it).
    contentView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    addSubview(contentView_);

    auto cancelButton = std::make_shared<ui::Button>(ui::Rect { 0, 0, w / 2, kButtonHeight });
    cancelButton->setBackgroundColor(ui::Color::white());
    cancelButton->titleLabel().setFont(ui::Font::system(17));
    cancelButton->setTitle("取消");
    cancelButton->setTitleColor(ui::Color::rgb(153, 153, 153));
    cancelButton->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleRightMargin);
    // The buttons live inside this view, which outlives them.
    cancelButton->addAction([this](ui::Control&) { cancel(); }, ui::ControlEvent::TouchUpInside);
    contentView_->addSubview(cancelButton);

    auto saveButton = std::make_shared<ui::Button>(ui::Rect { w / 2, 0, w / 2, kButtonHeight });
    saveButton->titleLabel().setFont(ui::Font::system(17));
    saveButton->setTitle("保存");
    saveButton->setTitleColor(ui::Color::rgb(92, 154, 254));
    saveButton->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleLeftMargin);
    saveButton->addAction([this](ui::Control&) { ensure(); }, ui::ControlEvent::TouchUpInside);
    contentView_->addSubview(saveButton);

    auto divider = ui::Color::rgb(229, 229, 229);
    auto vertical = std::make_shared<ui::View>(ui::Rect { w / 2, 5, 1, 45 });
    vertical->setBackgroundColor(divider);
    vertical->setAutoresizingMask(
        ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin);
    contentView_->addSubview(vertical);
    auto horizontal = std::make_shared<ui::View>(ui::Rect { 0, kButtonHeight, w, 1 });
    horizontal->setBackgroundColor(divider);
    horizontal->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    contentView_->addSubview(horizontal);

    datePicker_ = std::make_shared<ui::DatePicker>(
        ui::Rect { 0, kButtonHeight + 1, w, kPanelHeight - kButtonHeight - 1 });
    datePicker_->setTimeZone("");
    // The wheels speak the screens' language ("9月", not "Sep") whatever the process runs under.
    datePicker_->setLocale(deviceLocaleID());
    datePicker_->setDatePickerMode(ui::DatePickerMode::DateAndTime);
    datePicker_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    contentView_->addSubview(datePicker_);
}

void JTDatePickerView::showWithInitialDate(
    std::optional<foundation::Date> date, std::weak_ptr<JTDatePickerViewDelegate> delegate)
{
    auto picker = sharedJTDatePickerView();
    picker->orgDate_ = date;
    picker->delegate_ = std::move(delegate);
    picker->show();
}

void JTDatePickerView::show()
{
    ++showCount_;
    datePicker_->setDate(
        orgDate_.value_or(foundation::Date { foundation::Clock::shared()->now() }), false);
    auto top = topMostController();
    if (!top)
        return;
    removeFromSuperview();
    setFrame(ui::Screen::bounds());
    top->view()->addSubview(shared_from_this());
    double h = ui::Screen::size().height;
    auto panel = contentView_;
    panel->setCenter({ panel->center().x, h + kPanelHeight / 2 });
    ui::View::animate(kSlideSeconds, [panel, h] {
        panel->setCenter({ panel->center().x, h - kPanelHeight / 2 });
    });
}

void JTDatePickerView::hide()
{
    std::weak_ptr<JTDatePickerView> weak
        = std::static_pointer_cast<JTDatePickerView>(shared_from_this());
    unsigned showing = showCount_;
    foundation::DispatchQueue::main()->async([weak, showing] {
        auto self = weak.lock();
        if (!self || self->showCount_ != showing)
            return;
        double h = ui::Screen::size().height;
        auto panel = self->contentView_;
        ui::View::animate(
            kSlideSeconds,
            [panel, h] {
                panel->setCenter({ panel->center().x, h + kPanelHeight / 2 });
            },
            [weak, showing](bool) {
                auto self = weak.lock();
                if (!self || self->showCount_ != showing)
                    return;
                self->removeFromSuperview();
                self->delegate_.reset();
                self->orgDate_.reset();
            });
    });
}

void JTDatePickerView::ensure()
{
    // A wheel the user just turned may not have come to rest yet: the day it shows is the one
    // saved.
    datePicker_->settleWheels();
    if (auto d = delegate_.lock())
        d->datePickerViewDidChageDate(*this, datePicker_->date());
}

void JTDatePickerView::cancel()
{
    if (auto d = delegate_.lock())
        d->datePickerViewDidCancel(*this);
    hide();
}
