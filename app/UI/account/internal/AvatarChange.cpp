// The avatar change of the own-profile pages. The camera of this platform hands out captured
// pictures at once; the album is the shared one-picture picker.
#include "app/UI/account/internal/AvatarChange.h"

#include "app/Categories/ui/ImageEX.h"
#include "app/UI/account/internal/ProfileForms.h"
#include "app/common/JTGlobalActionSheet.h"
#include "app/common/JTImagePickerController.h"

#include "platform/device/Camera.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"

#include <cassert>
#include <utility>

namespace {

// Leads the user from a choice of camera or album to a cropped picture and hands that to the
// page's callback. Both sources end in cropPicture, which scales the picture and pushes the
// cropper on the page's navigation stack; the cropper reports back through imageCropper. The page
// is held weakly throughout, and pending callbacks hold this object weakly too, so closing the
// page midway ends the change quietly. The object must be owned by a shared pointer, since it
// makes weak pointers to itself.
bool isRefused(device::AuthorizationStatus status)
{
    return status == device::AuthorizationStatus::Restricted
        || status == device::AuthorizationStatus::Denied;
}

}  // namespace

AvatarChange::AvatarChange(std::weak_ptr<ui::ViewController> page, Options options, Cropped cropped)
    : page_(std::move(page))
    , options_(options)
    , cropped_(std::move(cropped))
{
    // The assertion disappears in builds with NDEBUG, so callers must keep to it themselves:
    // imageCropper calls cropped_ without testing it.
    assert(cropped_ && options_.maxSide > 0 && "an avatar change needs a limit and a receiver");
}

void AvatarChange::start()
{
    auto page = page_.lock();
    if (!page)
        return;
    auto sheet
        = std::make_shared<JTGlobalActionSheet>("", std::weak_ptr<ui::ActionSheetDelegate> {},
            "取消", "", std::vector<std::string> { "拍照", "从相册选择" });
    sheet->setCanGlobalDismiss(true);
    std::weak_ptr<AvatarChange> weak = shared_from_this();
    // The sheet owns its handler, so capturing the shared pointer would make the sheet keep itself
    // alive; a raw pointer avoids that.
    ui::ActionSheet* raw = sheet.get();
    sheet->handler = [weak, raw](long index) {
        auto self = weak.lock();
        if (!self)
            return;
        // The choice is made by button title and not by index, so cancel matches neither branch
        // and does nothing. The titles must stay equal to those given to the sheet above.
        std::string title = raw->buttonTitleAtIndex(index);
        if (title == "拍照")
            self->photoGraph();
        else if (title == "从相册选择")
            self->photoAlbum();
    };
    sheet->showInView(page->view());
}

void AvatarChange::photoGraph()
{
    auto camera = device::Camera::shared();
    // A status that is merely undecided is not a refusal and goes on to whenAuthorized below.
    if (options_.explainsRefusedAccess && isRefused(camera->authorizationStatus())) {
        profileforms::showTitleAlert(
            "提示", "请到\"设置->隐私->相机\"功能中，找到应用程序\"Orbalt\"开启权限");
        return;
    }
    if (!camera->isSourceTypeAvailable(device::ImagePickerSourceType::Camera)) {
        if (options_.explainsRefusedAccess)
            profileforms::showTitleAlert("提示", "你没有摄像头");
        return;
    }
    std::weak_ptr<AvatarChange> weak = shared_from_this();
    auto take = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        auto picture = device::Camera::shared()->takePicture();
        if (!picture) {
            foundation::logWarning("account", "no picture from the camera");
            return;
        }
        self->cropPicture(picture.value());
    };
    camera->whenAuthorized(std::move(take));
}

void AvatarChange::photoAlbum()
{
    auto page = page_.lock();
    if (!page)
        return;
    if (options_.explainsRefusedAccess
        && isRefused(device::PhotoLibrary::shared()->authorizationStatus())) {
        profileforms::showTitleAlert(
            "提示", "请到\"设置->隐私->照片\"功能中，找到应用程序\"Orbalt\"开启权限");
        return;
    }
    if (!device::Camera::shared()->isSourceTypeAvailable(
            device::ImagePickerSourceType::PhotoLibrary))
        return;
    std::weak_ptr<AvatarChange> weak = shared_from_this();
    std::weak_ptr<ui::ViewController> weakPage = page;
    auto picker = JTImagePickerController::create(
        1, [weak, weakPage](std::vector<std::shared_ptr<ui::Image>> pictures) {
            auto page = weakPage.lock();
            if (!page)
                return;
            // The cropper is pushed from the dismissal's completion, so the picker is out of the
            // way before the navigation stack changes. An empty selection just closes the picker.
            page->dismissViewController(true, [weak, pictures] {
                auto self = weak.lock();
                if (self && !pictures.empty())
                    self->cropPicture(pictures.front());
            });
        });
    page->presentViewController(picker, true);
}

std::shared_ptr<ui::Image> AvatarChange::imageByScalingToMaxSize(
    const std::shared_ptr<ui::Image>& picture, double maxSide)
{
    if (!picture)
        return nullptr;
    ui::Size size = picture->size();
    // Only the width is compared with the limit: at a maxSide of 375, a 300 x 900 picture is
    // returned unchanged.
    if (size.width < maxSide || size.width <= 0 || size.height <= 0)
        return picture;
    // The shorter side becomes maxSide and the longer one follows in proportion. With a maxSide of
    // 375, 4000 x 3000 becomes 500 x 375 and 3000 x 4000 becomes 375 x 500.
    ui::Size target = size.width > size.height
        ? ui::Size { size.width * maxSide / size.height, maxSide }
        : ui::Size { maxSide, size.height * maxSide / size.width };
    auto scaled = imageex::reSizeImage(picture, target);
    if (!scaled)
        foundation::logWarning("account", "could not scale image");
    return scaled;
}

void AvatarChange::cropPicture(const std::shared_ptr<ui::Image>& picture)
{
    auto page = page_.lock();
    auto scaled = imageByScalingToMaxSize(picture, options_.maxSide);
    // Stops without a message if the page has gone, scaling failed or the page is not in a
    // navigation controller.
    if (!page || !scaled || !page->navigationController())
        return;
    double width = page->view()->bounds().size.width;
    // The crop frame is a square as wide as the page, set 100 points from the top.
    auto cropper = std::make_shared<JTImageCropperVC>(scaled, ui::Rect { 0, 100, width, width }, 3);
    cropper->delegate = weak_from_this();
    page->navigationController()->pushViewController(cropper, true);
}

void AvatarChange::imageCropper(JTImageCropperVC& cropper, std::shared_ptr<ui::Image> edited)
{
    // Without an edited picture the callback is not called. Nothing here pops the cropper; that is
    // left to the receiver, which gets it as an argument.
    if (edited)
        cropped_(cropper, std::move(edited));
}
