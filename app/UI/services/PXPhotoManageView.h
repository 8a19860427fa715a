// One business-card capture: checks the camera permission when made, has its camera screen
// shown, and turns the picture into a recognised card (scaled and reduced JPEG, uploaded behind
// the loading box "正在上传名片"). A failed upload asks for another photo ("请重新拍摄名片") and
// then reports nothing. The owner keeps the capture for the whole capture and replaces it at
// the next scan; the capture holds its delegate's blocks, which must not hold the capture.
// Main thread only.
#pragma once

#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class Image;
}

class BCardCameraVC;
class PXContactUIModel;

struct PXPhotoManageViewDelegate {
    // The picture as the camera delivered it and the recognised card; both null after the
    // upload-failure alert was answered. The owner dismisses the camera on this.
    std::function<void(std::shared_ptr<ui::Image>, std::shared_ptr<PXContactUIModel>)>
        didFinishCameraPhotoInfo;
    // Present the camera screen.
    std::function<void(std::shared_ptr<ui::ViewController>)> showPhotographVC;
};

class PXPhotoManageView : public std::enable_shared_from_this<PXPhotoManageView> {
public:
    static constexpr const char* kPermissionMessage
        = "请到\"设置->隐私->相机\"功能中，找到应用程序\"Orbalt\"开启权限";
    static constexpr const char* kUploadingText = "正在上传名片";
    static constexpr const char* kRetakeTitle = "请重新拍摄名片";
    static constexpr long kRetakeAlertTag = 9999;

    // Checks the permission at once: refused or restricted shows the permission alert and
    // leaves the capture unable to open the camera; undecided asks (the answer is only logged).
    [[nodiscard]] static std::shared_ptr<PXPhotoManageView> create(
        PXPhotoManageViewDelegate delegate);
    PXPhotoManageView(const PXPhotoManageView&) = delete;
    PXPhotoManageView& operator=(const PXPhotoManageView&) = delete;
    ~PXPhotoManageView();

    // Opens the camera when the permission allows; a device without a camera gets the toast
    // "相机不可用" instead.
    void initPhotograph();
    // The capture pipeline for a taken picture (scheduled by the camera screen's shutter).
    void sendImage(const std::shared_ptr<ui::Image>& picture);

    [[nodiscard]] bool haveAVAuthorization() const { return haveAVAuthorization_; }
    [[nodiscard]] std::shared_ptr<BCardCameraVC> imagePickerController() const
    {
        return imagePickerController_;
    }
    [[nodiscard]] const std::shared_ptr<ui::AlertView>& alertView() const { return alertView_; }
    // True from the upload's start until its answer is handled.
    [[nodiscard]] bool isUploading() const { return uploading_; }

private:
    explicit PXPhotoManageView(PXPhotoManageViewDelegate delegate);
    void handleAVAuthorization();
    void showPhotographVC();
    void uploadFailed();

    PXPhotoManageViewDelegate delegate_;
    bool haveAVAuthorization_ = true;
    bool uploading_ = false;
    std::shared_ptr<BCardCameraVC> imagePickerController_;
    std::shared_ptr<ui::AlertView> alertView_;
};
