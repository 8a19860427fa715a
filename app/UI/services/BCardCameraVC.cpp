// The card camera screen. Sizes are fixed points from the screen's edges; the guide keeps a
// paper card's 90:54 shape.
#include "app/UI/services/BCardCameraVC.h"

#include "app/common/Alert.h"

#include "platform/device/Camera.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

void BCardCameraVC::viewDidLoad()
{
    ViewControllerBase::viewDidLoad();
    const ui::Size screen = ui::Screen::size();
    view()->setFrame({ 0, 0, screen.width, screen.height });
    view()->setBackgroundColor(ui::Color::rgb(17, 17, 17));

    // The guide leaves 20 points on each side and is centred in the height above the bottom 110
    // points, which hold the buttons. On a 375 by 667 screen it is 335 wide, 201 high and starts
    // at 178.
    const double guideWidth = screen.width - 40;
    const double guideHeight = guideWidth * 54 / 90;
    const double guideTop = (screen.height - 110 - guideHeight) / 2;
    guide_ = std::make_shared<ui::View>(ui::Rect { 20, guideTop, guideWidth, guideHeight });
    guide_->setBorderWidth(2);
    guide_->setBorderColor(ui::Color::rgb(255, 255, 255));
    guide_->setCornerRadius(6);
    guide_->setUserInteractionEnabled(false);
    view()->addSubview(guide_);

    hintLabel_
        = std::make_shared<ui::Label>(ui::Rect { 20, guideTop + guideHeight + 16, guideWidth, 20 });
    hintLabel_->setText("请将名片置于框内拍摄");
    hintLabel_->setFont(ui::Font::system(14));
    hintLabel_->setTextColor(ui::Color::rgb(200, 200, 200));
    hintLabel_->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(hintLabel_);

    // The page owns the buttons and the buttons own their actions, so a strong pointer in an
    // action would keep the page alive for good. The actions lock this weak one and do nothing
    // once the page is gone.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    shutterBtn_ = std::make_shared<ui::Button>(
        ui::Rect { (screen.width - 66) / 2, screen.height - 88, 66, 66 });
    shutterBtn_->setBackgroundColor(ui::Color::rgb(255, 255, 255));
    // Half of the 66-point side, which makes the button a circle.
    shutterBtn_->setCornerRadius(33);
    shutterBtn_->setBorderWidth(5);
    shutterBtn_->setBorderColor(ui::Color::rgb(120, 120, 120));
    shutterBtn_->addAction(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<BCardCameraVC>(weak.lock()))
                self->takePicture();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(shutterBtn_);

    // 44 points high from 77 above the bottom edge, so its centre lies 55 above it, the same as
    // the shutter's.
    cancelBtn_ = std::make_shared<ui::Button>(ui::Rect { 10, screen.height - 77, 70, 44 });
    cancelBtn_->setTitle("取消");
    cancelBtn_->setTitleColor(ui::Color::rgb(255, 255, 255));
    cancelBtn_->titleLabel().setFont(ui::Font::system(17));
    cancelBtn_->addAction(
        [weak](ui::Control&) {
            auto self = std::static_pointer_cast<BCardCameraVC>(weak.lock());
            if (self && self->onCancel)
                self->onCancel();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(cancelBtn_);
}

// Ends in one of three ways: a notice that there is no camera, a notice that the shot failed, or a
// call to onPicture. The page stays open in each case, so the user can press the shutter again
// after a failure, and closing it is up to the callbacks.
void BCardCameraVC::takePicture()
{
    auto camera = device::Camera::shared();
    if (!camera->isSourceTypeAvailable(device::ImagePickerSourceType::Camera)) {
        Alert::showPopInfoWithTimeout(view(), kNoCameraText);
        return;
    }
    auto picture = camera->takePicture();
    if (!picture.ok()) {
        // The reason goes to the log only; the user sees the general text.
        foundation::logWarning("BCard", "no picture: " + picture.error().description());
        Alert::showPopInfoWithTimeout(view(), kTakeFailedText);
        return;
    }
    if (onPicture)
        onPicture(picture.value());
}
