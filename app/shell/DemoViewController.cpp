/*
 * Builds a fixed screen in code: a label, a text field and a button stacked down the page, each 15
 * points from both screen edges. The button only shows a toast: it neither reads the field nor
 * sends anything.
 */
#include "app/shell/DemoViewController.h"

#include "app/common/Alert.h"
#include "platform/ui/Screen.h"

void DemoViewController::viewDidLoad()
{
    setTitle("工作台");
    edgesForExtendedLayout = ui::RectEdge::None;
    auto v = view();
    v->setBackgroundColor(ui::Color::rgb(240, 242, 245));
    double w = ui::Screen::size().width;
    ui::Font font = ui::Font::named("SourceHanSansCN-Normal", 16);

    label_ = std::make_shared<ui::Label>(ui::Rect { 15, 20, w - 30, 60 });
    label_->setText("欢迎使用企业通讯录：同事、群组和任务都在这里。");
    label_->setFont(font);
    label_->setNumberOfLines(0);
    label_->setTextColor(ui::Color::rgb(51, 51, 51));
    v->addSubview(label_);

    field_ = std::make_shared<ui::TextField>(ui::Rect { 15, 95, w - 30, 44 });
    field_->placeholder = "手机号";
    field_->font = font;
    field_->keyboard = ui::KeyboardType::NumberPad;
    field_->clearButtonMode = ui::TextFieldViewMode::WhileEditing;
    field_->setBackgroundColor(ui::Color::white());
    field_->setCornerRadius(5);
    // An empty view 12 points wide serves as padding and keeps the number off the rounded edge;
    // the mode Always makes the inset hold in every editing state.
    field_->setLeftView(std::make_shared<ui::View>(ui::Rect { 0, 0, 12, 44 }));
    field_->leftViewMode = ui::TextFieldViewMode::Always;
    v->addSubview(field_);

    button_ = std::make_shared<ui::Button>(ui::Rect { 15, 155, w - 30, 44 });
    button_->setTitle("登录");
    button_->titleLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", 17));
    button_->setBackgroundColor(ui::Color::tint());
    button_->setCornerRadius(5);
    // The view holds the button and the button holds this action, so a strong capture would keep
    // all of them alive for good.
    std::weak_ptr<ui::View> weakView = v;
    button_->addAction(
        [weakView](ui::Control&) {
            if (auto view = weakView.lock())
                Alert::showPopInfoWithTimeout(view, "登录成功");
        },
        ui::ControlEvent::TouchUpInside);
    v->addSubview(button_);
}
