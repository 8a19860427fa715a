/*
 * Takes a phone number and opens the code screen in its login mode. viewDidLoad builds the form
 * through initView, starting from the number in the user holder; edits then switch the button, and
 * a click hands the text to JTVerifCodeVC. This screen sends no request and stores no number
 * itself.
 */
#include "app/UI/account/JTSmsLoginVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/account/JTVerifCodeVC.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "app/common/ReturnClicksButton.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

void JTSmsLoginVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    initView();
}

void JTSmsLoginVC::initView()
{
    using layout::scaled;
    const double width = ui::Screen::size().width;
    // The design's title row is 24 high; the label is taller so the 22-point glyphs are not cut,
    // centred on the same row.
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect { 0, scaled(32), width, scaled(30) });
    titleLabel_->setText("用短信验证码登录");
    titleLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", scaled(22)));
    titleLabel_->setTextColor(ui::Color::rgb(51, 51, 51));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(titleLabel_);

    // The sum spells out the design's rows: title top 35, title height 24 and a gap of 50 give
    // 109. It does not use the label's frame, because that is taller than the design's row.
    phoneField_ = std::make_shared<JTTextField>(
        ui::Rect { scaled(15), scaled(35 + 24 + 50), scaled(345), scaled(50) });
    phoneField_->placeholder = "请输入您的手机号码";
    phoneField_->keyboard = ui::KeyboardType::NumberPad;
    // The text is set before the button is made, since the button's first state is computed from
    // it.
    phoneField_->setText(JTUserInfoManager::shareInstance()->getPhone());
    // Actions are skipped once the screen is gone (its views may outlive it).
    phoneField_->addTarget(
        weak_from_this(), [this](ui::Control&) { textFieldDidChange(); },
        ui::ControlEvent::EditingChanged);
    view()->addSubview(phoneField_);

    nextButton_ = std::make_shared<JTButton>(
        ui::Rect { scaled(15), phoneField_->frame().maxY() + scaled(47), scaled(345), scaled(43) });
    nextButton_->setTitle("下一步");
    // size() counts bytes, which equals the number of digits for a plain ASCII number. An empty
    // holder leaves the button disabled.
    nextButton_->setEnabled(phoneField_->text().size() == kPhoneLength);
    nextButton_->addTarget(
        weak_from_this(), [this](ui::Control&) { nextClicked(); }, ui::ControlEvent::TouchUpInside);
    view()->addSubview(nextButton_);
    returnClicks_ = std::make_shared<ReturnClicksButton>(nextButton_);
    phoneField_->setDelegate(returnClicks_);
}

void JTSmsLoginVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    // Closes the keyboard so that it does not stay up over the next screen.
    view()->endEditing(true);
}

void JTSmsLoginVC::textFieldDidChange()
{
    nextButton_->setEnabled(!phoneField_->text().empty());
}

void JTSmsLoginVC::nextClicked()
{
    // The text is passed on exactly as it stands in the field, with no length check here.
    JTVerifCodeVC::openForLogin(shared_from_this(), phoneField_->text());
}
