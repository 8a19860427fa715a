// The picture screens as `orbalt --open NAME` shows them, over drawn stand-in pictures.
#include "app/common/internal/CommonScreenGroups.h"

#include "app/common/JTImageCropperVC.h"
#include "app/common/JTImagePickerController.h"
#include "app/common/PhotoBrowserViewController.h"
#include "app/common/ScreenRegistry.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {

// A picture of `size` in two colours split across, so placement and crops are easy to see.
std::shared_ptr<ui::Image> standInPicture(ui::Size size, ui::Color a, ui::Color b)
{
    ui::ImageContext ctx(size, 1);
    ctx.context().fillRect({ 0, 0, size.width, size.height }, a);
    ctx.context().fillEllipse(
        { size.width / 4, size.height / 4, size.width / 2, size.height / 2 }, b);
    return ctx.makeImage();
}

void openOnRoot(ui::Window& window, std::shared_ptr<ui::ViewController> screen)
{
    auto root = std::make_shared<ui::ViewController>();
    window.setRootViewController(ui::NavigationController::create(root));
    root->presentViewController(std::move(screen), false);
}

}  // namespace

void registerMediaScreens(ScreenRegistry& registry)
{
    registry.add({ "image-picker", "Image picker: albums of the photo library, limit 9",
        [](ui::Window& window) {
            openOnRoot(window, JTImagePickerController::create(9, [](auto) {}));
        },
        nullptr });
    registry.add({ "photo-browser", "Photo browser over three local pictures, with 删除",
        [](ui::Window& window) {
            auto browser = std::make_shared<PhotoBrowserViewController>();
            browser->pageType = 1;
            browser->deleteButtonShow = true;
            // Stand-in entries name nothing on disk: the pages stay empty, the frame shows.
            *browser->urlArray = { "1#/file/img/a.jpg", "1#/file/img/b.jpg", "1#/file/img/c.jpg" };
            openOnRoot(window, browser);
        },
        nullptr });
    registry.add({ "image-cropper", "Image cropper over a wide stand-in picture",
        [](ui::Window& window) {
            double width = ui::Screen::size().width;
            auto cropper = std::make_shared<JTImageCropperVC>(
                standInPicture({ 800, 500 }, ui::Color::rgb(92, 154, 254), ui::Color::white()),
                ui::Rect { 0, 100, width, width }, 3);
            auto nav = ui::NavigationController::create(std::make_shared<ui::ViewController>());
            window.setRootViewController(nav);
            nav->pushViewController(cropper, false);
        },
        nullptr });
}
