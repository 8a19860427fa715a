// The card capture. Everything runs on main: the picture is scaled and encoded behind the
// loading box, and the upload is started from here too (the service layer sends on its own
// queue and answers on main), so the answer can never overtake the loading box.
#include "app/UI/services/PXPhotoManageView.h"

#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/services/BCardCameraVC.h"
#include "app/UI/services/BCardCapture.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"

#include "platform/device/Camera.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <utility>

namespace {

// May be null when there is no key window; callers test it before showing anything.
std::shared_ptr<ui::View> keyWindowView()
{
    return ui::Application::shared().keyWindow();
}

// Cuts fractions off, so 1080.5 by 720 reads "1080x720"; used for the log only.
std::string sizeText(ui::Size s)
{
    return std::to_string(static_cast<long long>(s.width)) + "x"
        + std::to_string(static_cast<long long>(s.height));
}

}  // namespace

// The permission alert can therefore appear before initPhotograph is called.
std::shared_ptr<PXPhotoManageView> PXPhotoManageView::create(PXPhotoManageViewDelegate delegate)
{
    // The constructor is private, which rules out make_shared.
    auto capture = std::shared_ptr<PXPhotoManageView>(new PXPhotoManageView(std::move(delegate)));
    capture->handleAVAuthorization();
    return capture;
}

PXPhotoManageView::PXPhotoManageView(PXPhotoManageViewDelegate delegate)
    : delegate_(std::move(delegate))
{
}

// The delegate was handed the camera screen as a shared pointer, so the screen may outlive the
// capture; its callbacks are cleared here.
PXPhotoManageView::~PXPhotoManageView()
{
    if (imagePickerController_) {
        imagePickerController_->onPicture = nullptr;
        imagePickerController_->onCancel = nullptr;
    }
}

// haveAVAuthorization_ starts out true and is cleared only for Restricted and Denied. Nothing sets
// it back, so a permission granted later takes effect only with a new capture.
void PXPhotoManageView::handleAVAuthorization()
{
    auto camera = device::Camera::shared();
    switch (camera->authorizationStatus()) {
    case device::AuthorizationStatus::Restricted:
    case device::AuthorizationStatus::Denied:
        camera->requestAccess([](bool granted) {
            foundation::logInfo("BCard", granted ? "camera granted" : "camera refused");
        });
        alertView_ = std::make_shared<ui::AlertView>("", kPermissionMessage,
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alertView_->show();
        haveAVAuthorization_ = false;
        break;
    case device::AuthorizationStatus::NotDetermined:
        // The camera opens at once; the question is answered meanwhile.
        camera->requestAccess([](bool granted) {
            foundation::logInfo("BCard", granted ? "camera granted" : "camera refused");
        });
        break;
    case device::AuthorizationStatus::Authorized:
        break;
    }
}

// Does nothing without the permission, since the alert was already shown at creation.
void PXPhotoManageView::initPhotograph()
{
    if (haveAVAuthorization_)
        showPhotographVC();
}

void PXPhotoManageView::showPhotographVC()
{
    if (!device::Camera::shared()->isSourceTypeAvailable(device::ImagePickerSourceType::Camera)) {
        if (auto window = keyWindowView())
            Alert::showPopInfoWithTimeout(window, BCardCameraVC::kNoCameraText);
        return;
    }
    imagePickerController_ = std::make_shared<BCardCameraVC>();
    // The capture owns the camera screen, which owns these callbacks; a strong pointer in them
    // would form a cycle and keep both alive.
    std::weak_ptr<PXPhotoManageView> weak = weak_from_this();
    imagePickerController_->onPicture = [weak](std::shared_ptr<ui::Image> picture) {
        // The shutter's handler returns before the slow part starts.
        foundation::DispatchQueue::main()->async([weak, picture] {
            if (auto self = weak.lock())
                self->sendImage(picture);
        });
    };
    // Cancelling only dismisses the screen; didFinishCameraPhotoInfo is not called.
    imagePickerController_->onCancel = [weak] {
        if (auto self = weak.lock(); self && self->imagePickerController_)
            self->imagePickerController_->dismissViewController(true);
    };
    if (delegate_.showPhotographVC)
        delegate_.showPhotographVC(imagePickerController_);
}

void PXPhotoManageView::sendImage(const std::shared_ptr<ui::Image>& picture)
{
    // One upload at a time: a picture arriving while another is on its way is dropped without a
    // message.
    if (!picture || uploading_)
        return;
    if (auto window = keyWindowView())
        Alert::showLoadingView(window, kUploadingText);
    foundation::logInfo("BCard", "photo " + sizeText(picture->size()));
    auto bytes = bcardcapture::uploadBytes(picture);
    // uploading_ has not been raised yet here, so the next photo is accepted after this failure.
    if (!bytes) {
        foundation::logWarning("BCard", "the photo could not be encoded");
        uploadFailed();
        return;
    }
    foundation::logInfo("BCard", "upload " + std::to_string(bytes->size()) + " bytes");
    // Raised before the request goes out and lowered by either answer; a path that left it raised
    // would make sendImage ignore every later picture.
    uploading_ = true;
    std::weak_ptr<PXPhotoManageView> weak = weak_from_this();
    JTPlatformManager::uploadBCardWithUserID(
        JTUserInfoManager::shareInstance()->getUID(), *bytes,
        [weak, picture](const PXbCardUpLoadInfoModel& info) {
            // Comes before the check on self: the box sits on the window, not on the capture, and
            // would stay up if the capture had been replaced meanwhile.
            Alert::dismissLoadingView();
            auto self = weak.lock();
            if (!self)
                return;
            // Lowered before the delegate runs, so the delegate may start another photo from
            // inside its callback.
            self->uploading_ = false;
            auto model = PXContactUIModel::modelWithPXbCardUpLoadInfoModel(info);
            if (self->delegate_.didFinishCameraPhotoInfo)
                self->delegate_.didFinishCameraPhotoInfo(picture, model);
        },
        [weak](const JTError& error) {
            foundation::logWarning("BCard", "upload failed: " + error.displayText());
            // uploadFailed takes the loading box down itself; the other branch does it when no
            // capture is left to call.
            if (auto self = weak.lock()) {
                self->uploading_ = false;
                self->uploadFailed();
            } else {
                Alert::dismissLoadingView();
            }
        });
}

// Shared end of an encoding failure and a failed upload. The delegate hears of it only once the
// alert is answered, not when the failure happens.
void PXPhotoManageView::uploadFailed()
{
    Alert::dismissLoadingView();
    alertView_ = std::make_shared<ui::AlertView>(kRetakeTitle, "",
        std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    alertView_->setTag(kRetakeAlertTag);
    // The capture keeps alertView_, so a strong pointer in its handler would be a cycle.
    std::weak_ptr<PXPhotoManageView> weak = weak_from_this();
    // The button index is ignored: any answer the alert reports leads to the same two nulls.
    alertView_->handler = [weak](long) {
        auto self = weak.lock();
        if (self && self->delegate_.didFinishCameraPhotoInfo)
            self->delegate_.didFinishCameraPhotoInfo(nullptr, nullptr);
    };
    alertView_->show();
}
