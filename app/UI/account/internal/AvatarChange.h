// The avatar change both own-profile pages offer: an action sheet ("拍照", "从相册选择",
// "取消"), a picture from the camera or the album, pre-scaled so its shorter side is at most
// `maxSide` points, and a square cropper pushed on the page's stack. The cropped picture goes
// to `cropped` of the page that started the change, and to nobody else, so a picture is
// uploaded once however many pages are open. Main thread only; the page holds this object and
// the object holds the page weakly.
#pragma once

#include "app/common/JTImageCropperVC.h"

#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

class AvatarChange : public JTImageCropperDelegate,
                     public std::enable_shared_from_this<AvatarChange> {
public:
    using Cropped = std::function<void(JTImageCropperVC& cropper, std::shared_ptr<ui::Image>)>;

    struct Options {
        double maxSide = 0;  // points; the pre-scaling limit
        // Ask about refused camera and album access with an alert (else a refused source does
        // nothing).
        bool explainsRefusedAccess = false;
    };

    AvatarChange(std::weak_ptr<ui::ViewController> page, Options options, Cropped cropped);

    // Shows the source sheet over the page.
    void start();
    void photoGraph();
    void photoAlbum();
    // Pre-scales and pushes the cropper; nothing for a null picture.
    void cropPicture(const std::shared_ptr<ui::Image>& picture);

    // A picture whose width is below `maxSide` as it is; else redrawn at scale 1 with its
    // shorter side brought to `maxSide`, keeping the aspect ratio. Null for a null picture.
    [[nodiscard]] static std::shared_ptr<ui::Image> imageByScalingToMaxSize(
        const std::shared_ptr<ui::Image>& picture, double maxSide);

    // Overrides of JTImageCropperDelegate:
    void imageCropper(JTImageCropperVC& cropper, std::shared_ptr<ui::Image> edited) override;

private:
    std::weak_ptr<ui::ViewController> page_;
    Options options_;
    Cropped cropped_;
};
