// The composer's photo preview: a sheet (tag 1) offers the album's pictures or movies or the
// camera; the chosen picture is shown under the body. It is not attached to the mail, and no
// control of the screen opens the sheet.
#include "app/UI/Mail_Nav/JTMessageEditVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/Mail_Nav/JTMailBodyView.h"
#include "app/common/JTImagePickerController.h"

#include "platform/device/Camera.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <memory>
#include <utility>

void JTMessageEditVC::showPhotoSheet()
{
    auto weak = std::weak_ptr<JTMessageEditVC>(
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    photoSheet_
        = std::make_shared<JTGlobalActionSheet>("", std::weak_ptr<ui::ActionSheetDelegate> {},
            "取消", "", std::vector<std::string> { "照片", "视频", "拍摄" });
    photoSheet_->setTag(1);
    photoSheet_->setCanGlobalDismiss(true);
    photoSheet_->handler = [weak](long index) {
        auto self = weak.lock();
        if (!self || !self->photoSheet_)
            return;
        // The entries follow the cancel button's place, if it comes first.
        long first = self->photoSheet_->cancelButtonIndex() == 0 ? 1 : 0;
        bool cancelled = index == self->photoSheet_->cancelButtonIndex();
        self->photoSheet_.reset();
        if (!cancelled)
            self->photoSheetAnswered(index - first);
    };
    photoSheet_->showInView(boxContainer());
}

void JTMessageEditVC::photoSheetAnswered(long entry)
{
    auto weak = std::weak_ptr<JTMessageEditVC>(
        std::static_pointer_cast<JTMessageEditVC>(shared_from_this()));
    if (entry == 0 || entry == 1) {
        // The album holds pictures only here: movies come up as the same list.
        auto picker = JTImagePickerController::create(
            1, [weak](std::vector<std::shared_ptr<ui::Image>> picked) {
                auto self = weak.lock();
                if (self && !picked.empty())
                    self->showPhotoPreview(picked.front());
            });
        presentViewController(picker, true);
        return;
    }
    if (entry != 2)
        return;
    auto camera = device::Camera::shared();
    if (!camera->isSourceTypeAvailable(device::ImagePickerSourceType::Camera)) {
        showAlert("获取不到摄像头，请检查权限设置！");
        return;
    }
    auto taken = camera->takePicture();
    if (!taken.ok() || !taken.value())
        return;
    // As the camera's picture is kept: JPEG at half quality.
    std::shared_ptr<ui::Image> picture = taken.value();
    if (auto jpeg = picture->encodeJPEG(0.5))
        if (auto decoded = ui::Image::decode(*jpeg, picture->scale()))
            picture = decoded;
    showPhotoPreview(picture);
}

void JTMessageEditVC::showPhotoPreview(std::shared_ptr<ui::Image> picture)
{
    if (!page_ || !picture)
        return;
    if (photoPreview_)
        photoPreview_->removeFromSuperview();
    const ui::Rect body = body_->frame();
    photoPreview_
        = std::make_shared<ui::ImageView>(ui::Rect { layout::scaled(14), body.maxY(), 300, 200 });
    photoPreview_->setImage(std::move(picture));
    photoPreview_->setAlpha(0.8);
    photoPreview_->setBorderWidth(1);
    photoPreview_->setBorderColor(ui::Color::rgb(51, 51, 51));
    page_->addSubview(photoPreview_);
    page_->setContentSize({ page_->contentSize().width, photoPreview_->frame().maxY() });
}
