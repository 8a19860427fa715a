// The small camera screen of the business-card capture: a dark viewfinder with a card-shaped
// guide, a round shutter and "取消". It shows no live picture (the device stand-in has none);
// the shutter takes the camera's next picture and hands it on. Main thread only.
#pragma once

#include "app/common/ViewControllerBase.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class Image;
}

class BCardCameraVC : public ViewControllerBase {
public:
    // Shown when a picture cannot be taken on a device that has a camera.
    static constexpr const char* kTakeFailedText = "拍照失败，请重新拍摄";
    static constexpr const char* kNoCameraText = "相机不可用";

    BCardCameraVC() = default;
    [[nodiscard]] std::string className() const override { return "BCardCameraVC"; }

    // Runs with the picture as the camera delivered it.
    std::function<void(std::shared_ptr<ui::Image>)> onPicture;
    // Runs when the user cancels.
    std::function<void()> onCancel;

    [[nodiscard]] const std::shared_ptr<ui::Button>& shutterBtn() const { return shutterBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& cancelBtn() const { return cancelBtn_; }

    void takePicture();

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    std::shared_ptr<ui::View> guide_;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<ui::Button> shutterBtn_, cancelBtn_;
};
