// The image cropper: the user pinches and drags a picture under a dark cover with a clear
// square, and "使用" hands the delegate the part under the crop frame as a new image. The
// crop is cut from the upright picture in pixels, whatever its orientation and scale. Main
// thread only.
#pragma once

#include "app/common/RXBaseViewController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>

class JTImageCropperVC;

class JTImageCropperDelegate {
public:
    virtual ~JTImageCropperDelegate() = default;
    virtual void imageCropper(JTImageCropperVC& cropper, std::shared_ptr<ui::Image> edited) { }
    // Never sent: leaving by the back button tells the delegate nothing.
    virtual void imageCropperDidCancel(JTImageCropperVC& cropper) { }
};

class JTImageCropperVC : public RXBaseViewController {
public:
    JTImageCropperVC(std::shared_ptr<ui::Image> originalImage, const ui::Rect& cropFrame,
        std::int64_t limitScaleRatio);
    [[nodiscard]] std::string className() const override { return "JTImageCropperVC"; }

    std::weak_ptr<JTImageCropperDelegate> delegate;
    long tag = 0;
    std::shared_ptr<ui::Image> editedImage;

    [[nodiscard]] const ui::Rect& cropFrame() const { return cropFrame_; }
    [[nodiscard]] double limitRatio() const { return limitRatio_; }
    [[nodiscard]] const ui::Rect& oldFrame() const { return oldFrame_; }
    [[nodiscard]] const ui::Rect& largeFrame() const { return largeFrame_; }
    [[nodiscard]] const ui::Rect& latestFrame() const { return latestFrame_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& showImgView() const { return showImg_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& overlayView() const { return overlay_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& ratioView() const { return ratio_; }

    // The part of the picture under the crop frame at the last settled position.
    [[nodiscard]] std::shared_ptr<ui::Image> getSubImage() const;
    void rightBtnPressed() override;

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    void pinchView(ui::PinchGestureRecognizer& pinch);
    void panView(ui::PanGestureRecognizer& pan);
    void settle(const ui::Rect& frame);

    std::shared_ptr<ui::Image> original_;
    ui::Rect cropFrame_;
    double limitRatio_;
    ui::Rect oldFrame_, largeFrame_, latestFrame_;
    double pinchLastScale_ = 1;  // the pinch's scale at its previous event
    std::shared_ptr<ui::ImageView> showImg_;
    std::shared_ptr<ui::View> overlay_;
    std::shared_ptr<ui::View> ratio_;
};
