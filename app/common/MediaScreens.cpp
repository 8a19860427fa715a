// The picture screens as `orbalt --open NAME` shows them, over drawn stand-in pictures: a photo
// library of two albums in a folder of this process's own (removed at exit), pictures under the
// app's Caches for the photo browser, and a conversation's pictures under a stand-in user's
// folder for the chat image browser.
#include "app/common/internal/CommonScreenGroups.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/common/JTImageBrowserVC.h"
#include "app/common/JTImageCropperVC.h"
#include "app/common/JTImagePickerController.h"
#include "app/common/JTImagePickerPhotosVC.h"
#include "app/common/JTPdfViewerVC.h"
#include "app/common/JTPhotoPreviewVC.h"
#include "app/common/PhotoBrowserViewController.h"
#include "app/common/ScreenRegistry.h"
#include "app/common/internal/MediaLayout.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kTag = "MediaScreens";

// Colours of one drawn landscape: sky, sun, far hill, near hill.
struct Palette {
    ui::Color sky, sun, far, near;
};

const Palette kPalettes[] = {
    { ui::Color::rgb(135, 196, 240), ui::Color::rgb(255, 214, 90), ui::Color::rgb(96, 160, 110),
        ui::Color::rgb(58, 120, 74) },
    { ui::Color::rgb(250, 180, 130), ui::Color::rgb(255, 240, 200), ui::Color::rgb(170, 110, 130),
        ui::Color::rgb(110, 70, 100) },
    { ui::Color::rgb(40, 50, 90), ui::Color::rgb(240, 240, 220), ui::Color::rgb(70, 80, 130),
        ui::Color::rgb(30, 35, 60) },
    { ui::Color::rgb(200, 230, 250), ui::Color::rgb(255, 255, 255), ui::Color::rgb(150, 180, 200),
        ui::Color::rgb(240, 245, 250) },
    { ui::Color::rgb(92, 154, 254), ui::Color::rgb(255, 190, 60), ui::Color::rgb(214, 170, 90),
        ui::Color::rgb(190, 140, 70) },
    { ui::Color::rgb(170, 220, 200), ui::Color::rgb(255, 120, 100), ui::Color::rgb(60, 150, 140),
        ui::Color::rgb(30, 110, 100) },
};

// A landscape of `size` pixels: sky, a sun placed by `variant`, two hills and a ground band,
// so pages, crops and grid cells are easy to tell apart.
std::shared_ptr<ui::Image> standInPicture(ui::Size size, int variant)
{
    const Palette& p = kPalettes[static_cast<std::size_t>(variant) % std::size(kPalettes)];
    double w = size.width;
    double h = size.height;
    ui::ImageContext ctx(size, 1);
    auto& g = ctx.context();
    g.fillRect({ 0, 0, w, h }, p.sky);
    double sun = std::min(w, h) * 0.18;
    // The sun's left edge moves 12% of the width per variant: on a picture 800 wide, variant 0
    // puts it at 120, variant 5 at 600, and variant 6 starts over. With a diameter of 18% of the
    // shorter side it stays inside the picture.
    double sunX = w * (0.15 + 0.12 * (variant % 6));
    g.fillEllipse({ sunX, h * 0.14, sun, sun }, p.sun);
    // Both hills are ellipses that run past the picture's edges, so only their tops show: the far
    // one spans -30% to 80% of the width, the near one 25% to 135%. The near one is drawn later
    // and covers the far one where they overlap.
    g.fillEllipse({ -w * 0.3, h * 0.45, w * 1.1, h * 0.9 }, p.far);
    g.fillEllipse({ w * 0.25, h * 0.58, w * 1.1, h * 0.8 }, p.near);
    g.fillRect({ 0, h * 0.86, w, h * 0.14 }, p.near);
    return ctx.makeImage();
}

// Makes the missing parent folders first, then draws and writes. A failure is logged and returned
// as false; the callers here go on without that picture.
bool writePicture(const fs::path& file, ui::Size size, int variant)
{
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec || !standInPicture(size, variant)->writePNG(file)) {
        foundation::logWarning(kTag, "cannot write the stand-in picture " + file.string());
        return false;
    }
    return true;
}

// A folder of this process's own for stand-in data, removed when the process ends.
const fs::path& standInFolder()
{
    // The process id in the name keeps processes running at the same time apart. The folder is
    // only named here; writePicture creates it with the first picture. The destructor uses the
    // error_code form, since an exception leaving a destructor would end the process.
    struct Folder {
        fs::path path = fs::temp_directory_path() / ("orbalt-stand-in-" + std::to_string(getpid()));
        ~Folder()
        {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static Folder folder;
    return folder.path;
}

// The shared photo library becomes an authorised one of two albums: "旅行" (6 photos) and
// "家人" (3), so the camera roll holds 9.
void installStandInPhotoLibrary()
{
    fs::path root = standInFolder() / "PhotoLibrary";
    // The pictures are drawn once per process; a second picker screen finds the folder and only
    // makes a new library over it.
    if (!fs::exists(root)) {
        int variant = 0;
        for (auto [album, count] : { std::pair { "旅行", 6 }, std::pair { "家人", 3 } }) {
            // variant is not reset between the albums, so file names stay unique over both:
            // IMG_100 to IMG_105 in the first, IMG_106 to IMG_108 in the second. Variants 1, 4 and
            // 7 are upright, the others wide.
            for (int i = 0; i < count; ++i, ++variant) {
                ui::Size size = variant % 3 == 1 ? ui::Size { 600, 800 } : ui::Size { 800, 600 };
                writePicture(root / album / ("IMG_" + std::to_string(100 + variant) + ".png"), size,
                    variant);
            }
        }
    }
    auto library = std::make_shared<device::PhotoLibrary>(root);
    library->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    device::PhotoLibrary::setShared(std::move(library));
}

void openOnRoot(ui::Window& window, std::shared_ptr<ui::ViewController> screen)
{
    // An empty controller inside a navigation controller becomes the window's root, and the screen
    // is presented over it without animation. presentedOn walks the same chain back, so the two
    // have to change together.
    auto root = std::make_shared<ui::ViewController>();
    window.setRootViewController(ui::NavigationController::create(root));
    root->presentViewController(std::move(screen), false);
}

std::shared_ptr<ui::ViewController> presentedOn(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    auto root = nav ? nav->topViewController() : nullptr;
    return root ? root->presentedViewController() : nullptr;
}

void openPicker(ui::Window& window)
{
    installStandInPhotoLibrary();
    openOnRoot(window, JTImagePickerController::create(9, [](auto) {}));
}

// Lets the picker's work of other queues arrive: the access answer and the album list, then
// the grid's list, then the thumbnails and posters of the cells on screen, each handed over on
// the main queue.
void settlePicker(ui::Window& window)
{
    // Each stage is asked for only after the one before has arrived, so a single wait is not
    // enough. A round waits for the background work, runs what it posted to the main queue, then
    // lays out, which can bring up cells whose thumbnails the next round waits for. A wait that
    // runs out is logged and the rounds go on.
    for (int round = 0; round < 4; ++round) {
        if (!foundation::DispatchQueue::waitForBackgroundIdle(10))
            foundation::logWarning(kTag, "the stand-in album is still loading");
        foundation::RunLoop::main().drain();
        window.layoutIfNeeded();
    }
}

// The picker's grid once its list and the thumbnails on screen have loaded.
std::shared_ptr<JTImagePickerPhotosVC> pickerGrid(ui::Window& window)
{
    settlePicker(window);
    auto picker = std::dynamic_pointer_cast<JTImagePickerController>(presentedOn(window));
    return picker ? std::dynamic_pointer_cast<JTImagePickerPhotosVC>(picker->topViewController())
                  : nullptr;
}

// The signed-in user the chat image browser reads while it is made.
class StandInUser : public JTCurrentUserProvider {
public:
    [[nodiscard]] std::string userID() const override { return "10001"; }
    [[nodiscard]] std::string corpID() const override { return "20001"; }
};

constexpr const char* kStandInSession = "30001";

std::shared_ptr<JTImageBrowserVC> standInChatBrowser()
{
    // The current user is shared by the whole app, so the one in place is kept and put back before
    // returning. Both the folder lookup and the making of the browser have to stay between the two
    // install calls, so that they agree on the user.
    auto previous = JTCurrentUserProvider::current();
    auto user = std::make_shared<StandInUser>();
    JTCurrentUserProvider::install(user);
    std::vector<std::shared_ptr<MessageModel>> messages;
    if (auto folder = NSUtil::sessionCacheDir(user->userID(), user->corpID(), kStandInSession)) {
        for (int i = 0; i < 5; ++i) {
            std::string name = "standin_" + std::to_string(i) + ".png";
            ui::Size size = i % 2 ? ui::Size { 600, 900 } : ui::Size { 900, 600 };
            if (!fs::exists(fs::path(*folder) / name))
                writePicture(fs::path(*folder) / name, size, i + 1);
            auto message = std::make_shared<MessageModel>();
            message->fileType = MessageModel::kPicture;
            message->imageChatData = std::make_shared<ChatImageDataModel>();
            message->imageChatData->imageName = name;
            messages.push_back(std::move(message));
        }
    }
    ui::Size screen = ui::Screen::size();
    // The name passed is that of the second message's picture, an upright one. The rectangle is a
    // 100 by 100 square in the middle: on a screen of 390 by 844 its corner is at 145, 372.
    auto browser = JTImageBrowserVC::create(kStandInSession, messages, "standin_1.png",
        { screen.width / 2 - 50, screen.height / 2 - 50, 100, 100 });
    // The stand-in user is for making this screen only.
    JTCurrentUserProvider::install(previous);
    return browser;
}

void openChatBrowser(ui::Window& window)
{
    auto browser = standInChatBrowser();
    openOnRoot(window, browser);
    browser->show();
}

// A three-page report written as PDF text (no PDF writer in the app): a title, lines and a
// coloured box on each page.
std::string demoPdf()
{
    // Object numbers are positions in this list plus one: catalog 1, page tree 2, then each page
    // followed by its content (3 and 4, 5 and 6, 7 and 8), and the font 9. The /Kids list, /Count
    // and the /F1 reference are written out by hand, so another number of pages needs them changed
    // too.
    std::vector<std::string> objects { "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>" };
    const char* colours[] = { "0.85 0.2 0.2", "0.2 0.6 0.3", "0.2 0.35 0.85" };
    for (int page = 0; page < 3; ++page) {
        // PDF coordinates start at the bottom left. The title is at 780 of 842, the box spans 560
        // to 740, and "0 g" returns to black for the lines, which go down by 18 from 530 to 116.
        std::string text = "BT /F1 20 Tf 50 780 Td (Quarterly report, page "
            + std::to_string(page + 1) + ") Tj ET " + colours[page] + " rg 50 560 495 180 re f 0 g";
        for (int line = 0; line < 24; ++line)
            text += " BT /F1 11 Tf 50 " + std::to_string(530 - line * 18)
                + " Td (Orders and deliveries by region, line " + std::to_string(line + 1)
                + ") Tj ET";
        // The page about to be added is object size + 1 and its content follows as size + 2. For
        // the first page the size is 2, so the page is object 3 and refers to 4.
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents "
            + std::to_string(objects.size() + 2)
            + " 0 R /Resources << /Font << /F1 9 0 R >> >> >>");
        objects.push_back(
            "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, since the table needs the byte at which "1 0 obj"
        // begins: 9 for the first object, right after the nine-byte header line.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        // Table entries are fixed at 20 bytes, so the offset is padded to ten digits: 9 becomes
        // 0000000009. The blank before the line break belongs to that length.
        out += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1)
        + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

// Each entry has a name, a description, a function that builds the screen in the window and, where
// the screen needs more, a second one that works on what the first has opened; nullptr stands for
// none.
void registerMediaScreens(ScreenRegistry& registry)
{
    registry.add({ "image-picker", "Image picker: the largest album's grid, limit 9, two ticked",
        openPicker, [](ui::Window& window) {
            auto grid = pickerGrid(window);
            if (!grid || !grid->collectionView())
                return;
            // Each row is scrolled into view and laid out first, so that there is a cell to ask
            // for; a row without one is passed over. The tick goes through the cell's button, as a
            // tap would, so the button's own handlers run.
            for (long row : { 1, 4 }) {
                grid->collectionView()->scrollToItem(
                    { 0, row }, ui::CollectionViewScrollPosition::Top, false);
                window.layoutIfNeeded();
                if (auto cell = std::dynamic_pointer_cast<JTPhotoCollectionViewCell>(
                        grid->collectionView()->cellForItemAtIndexPath({ 0, row })))
                    cell->selectedBtn()->sendActions(ui::ControlEvent::TouchUpInside);
            }
            settlePicker(window);
        } });
    registry.add({ "image-picker-albums", "Image picker: the album list", openPicker,
        [](ui::Window& window) {
            (void)pickerGrid(window);
            if (auto picker
                = std::dynamic_pointer_cast<JTImagePickerController>(presentedOn(window)))
                picker->popToRootViewController(false);
            settlePicker(window);
        } });
    registry.add({ "image-picker-preview", "Image picker: the preview of the second photo",
        openPicker, [](ui::Window& window) {
            // Pushed without the slide, so the picture is of the settled screen.
            auto grid = pickerGrid(window);
            // The preview opens at index 1, so with fewer than two photos the grid is left as it
            // is.
            if (!grid || !grid->navigationController() || grid->assetArray().size() < 2)
                return;
            grid->navigationController()->pushViewController(
                std::make_shared<JTPhotoPreviewVC>(grid->assetArray(), grid->selection(),
                    ui::IndexPath { 0, 1 }, std::make_shared<JTImagePickerSendBlock>()),
                false);
        } });
    registry.add({ "pdf-viewer", "the PDF viewer on a three-page report, its first page drawn",
        [](ui::Window& window) {
            const auto folder = foundation::AppHome::tmp() / "pdf-viewer";
            std::filesystem::create_directories(folder);
            const auto path = folder / "季度报告.pdf";
            (void)foundation::FileManager::defaultManager().writeAtomically(path, demoPdf());
            auto root = std::make_shared<ui::ViewController>();
            auto nav = ui::NavigationController::create(root);
            window.setRootViewController(nav);
            nav->pushViewController(
                std::make_shared<JTPdfViewerVC>(path.string(), "季度报告.pdf"), false);
        },
        [](ui::Window& window) {
            auto nav
                = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
            auto viewer = nav ? std::dynamic_pointer_cast<JTPdfViewerVC>(nav->topViewController())
                              : nullptr;
            if (!viewer)
                return;
            (void)ScreenRegistry::waitUntil(
                [&] {
                    // A failed load ends the wait at once instead of using up its limit. The view
                    // is tested first, since it may not be there yet.
                    return viewer->state() == JTPdfViewerVC::State::Failed
                        || (viewer->pdfView() && viewer->pdfView()->pageImage(1));
                },
                10);
        } });
    registry.add({ "chat-image-browser", "Chat image browser over five pictures of a conversation",
        openChatBrowser, nullptr });
    registry.add({ "chat-image-album", "Chat image browser's picture grid (会话相册)",
        openChatBrowser, [](ui::Window& window) {
            if (auto browser = std::dynamic_pointer_cast<JTImageBrowserVC>(presentedOn(window)))
                browser->presentAlbum();
        } });
    registry.add({ "photo-browser", "Photo browser over three local pictures, with 删除",
        [](ui::Window& window) {
            // Local entries name paths under the app's Caches.
            std::vector<std::string> entries;
            for (int i = 0; i < 3; ++i) {
                std::string relative = "/file/img/standin_" + std::to_string(i) + ".png";
                // The entry keeps the leading slash, while the lookup under Caches takes the path
                // without it: for the entry 1#/file/img/standin_0.png the file is looked up as
                // file/img/standin_0.png.
                auto path = NSUtil::filePathOfCaches(relative.substr(1));
                if (path && !fs::exists(*path))
                    writePicture(*path, i == 1 ? ui::Size { 600, 900 } : ui::Size { 900, 600 }, i);
                entries.push_back("1#" + relative);
            }
            auto browser = std::make_shared<PhotoBrowserViewController>();
            browser->pageType = 1;
            browser->deleteButtonShow = true;
            *browser->urlArray = entries;
            openOnRoot(window, browser);
        },
        nullptr });
    registry.add({ "image-cropper", "Image cropper over a wide stand-in picture",
        [](ui::Window& window) {
            // The crop area is a square as wide as the screen, 100 from the top: 390 by 390 on a
            // screen 390 wide. The 800 by 500 picture has another shape, so it cannot fill the
            // square without a part lying outside.
            double width = ui::Screen::size().width;
            auto cropper = std::make_shared<JTImageCropperVC>(
                standInPicture({ 800, 500 }, 0), ui::Rect { 0, 100, width, width }, 3);
            auto nav = ui::NavigationController::create(std::make_shared<ui::ViewController>());
            media::styleNavigationBar(*nav);
            window.setRootViewController(nav);
            nav->pushViewController(cropper, false);
        },
        nullptr });
}
