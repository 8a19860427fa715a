// The login-password confirmation dialog. Every view but the box lives in the box; positions
// inside it are relative to it, and the centred ones use the box's own scaled width.
#include "app/UI/account/JTUserInfoEditVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/account/internal/ProfileForms.h"

#include "platform/ui/GestureRecognizer.h"

#include <utility>

using layout::scaled;

namespace {

const ui::Color kDark = ui::Color::rgb(51, 51, 51);

// Design frames are exactly as wide and high as the glyphs' em squares; a few points either way,
// about the same centre, keep the glyphs from being cut or shortened to "…".
ui::Rect withSlack(const ui::Rect& r)
{
    constexpr double kSlack = 4;
    return { r.origin.x - kSlack, r.origin.y - kSlack, r.size.width + 2 * kSlack,
        r.size.height + 2 * kSlack };
}

}  // namespace

JTUserInfoEditVC::JTUserInfoEditVC(Confirmed confirmed)
    : confirmed_(std::move(confirmed))
{
}

void JTUserInfoEditVC::show(const std::shared_ptr<ui::ViewController>& presenter)
{
    // The presented view covers the window and the screen beneath shows through its dim.
    presenter->presentViewController(shared_from_this(), false);
}

void JTUserInfoEditVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color { 0, 0, 0, 0.3 });
    initView();
}

void JTUserInfoEditVC::initView()
{
    dialogView_ = std::make_shared<ui::View>(
        ui::Rect { scaled(52), scaled(239), scaled(270), scaled(188) });
    dialogView_->setBackgroundColor(ui::Color::white());
    dialogView_->setCornerRadius(3);
    view()->addSubview(dialogView_);
    double boxWidth = dialogView_->frame().size.width;

    const std::string title = "需要验证登录密码";
    double titleWidth = scaled(16 * 8);
    profileforms::addLabel(*dialogView_,
        withSlack({ (boxWidth - titleWidth) / 2, scaled(25), titleWidth, scaled(16) }), title, 16,
        kDark, ui::TextAlignment::Center);

    double fieldWidth = scaled(230);
    textField_ = std::make_shared<ui::TextField>(
        ui::Rect { (boxWidth - fieldWidth) / 2, scaled(75), fieldWidth, scaled(30) });
    textField_->borderStyle = ui::TextBorderStyle::None;
    textField_->secureTextEntry = true;
    textField_->placeholder = "请输入密码";
    dialogView_->addSubview(textField_);

    auto underline = std::make_shared<ui::View>(ui::Rect {
        textField_->frame().minX(), textField_->frame().maxY(), fieldWidth, scaled(0.6f) });
    underline->setBackgroundColor(kDark);
    dialogView_->addSubview(underline);

    double buttonY = underline->frame().maxY() + scaled(42);
    cancelLabel_ = profileforms::addLabel(*dialogView_,
        withSlack({ (boxWidth - scaled(32)) * 0.25, buttonY, scaled(32), scaled(16) }), "取消", 16,
        ui::Color::rgb(102, 102, 102), ui::TextAlignment::Center);
    sureLabel_ = profileforms::addLabel(*dialogView_,
        withSlack({ (boxWidth - scaled(32)) * 0.75, buttonY, scaled(32), scaled(16) }), "确定", 16,
        ui::Color::rgb(59, 160, 237), ui::TextAlignment::Center);
    std::weak_ptr<JTUserInfoEditVC> weak
        = std::static_pointer_cast<JTUserInfoEditVC>(shared_from_this());
    cancelLabel_->setUserInteractionEnabled(true);
    cancelLabel_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock())
                self->cancelpress();
        }));
    sureLabel_->setUserInteractionEnabled(true);
    sureLabel_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock())
                self->surepress();
        }));

    auto divider = std::make_shared<ui::View>(ui::Rect {
        boxWidth / 2, underline->frame().maxY() + scaled(21), scaled(0.6f), scaled(56) });
    divider->setBackgroundColor(ui::Color::rgb(204, 204, 204));
    dialogView_->addSubview(divider);
}

void JTUserInfoEditVC::cancelpress()
{
    dismissViewController(false);
}

void JTUserInfoEditVC::surepress()
{
    if (!confirmed_)
        return;
    auto confirmed = confirmed_;
    std::string password = textField_->text();
    dismissViewController(false);
    confirmed(password);
}
