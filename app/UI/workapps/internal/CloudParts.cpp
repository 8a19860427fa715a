// The cloud disk's half of the work apps: its screens for `--open` and, at start-up, the
// screens behind the chat's cloud-file bubble and the web page's download button.
#include "app/UI/workapps/internal/WorkAppsParts.h"

#include "app/UI/chat/JTCloudFileOpening.h"
#include "app/UI/contacts/internal/ContactsFixture.h"
#include "app/UI/workapps/JTCloudFileDataViewController.h"
#include "app/UI/workapps/JTCloudFileDownLoadVC.h"
#include "app/UI/workapps/JTCloudFilePreviewController.h"
#include "app/UI/workapps/JTCloudFileRow.h"
#include "app/UI/workapps/JTCloudPicBrowerVCViewController.h"
#include "app/UI/workapps/internal/CloudFileBox.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/api/models/JTWorkRecords.h"
#include "app/common/Alert.h"
#include "app/common/JTAttachmentOpener.h"
#include "app/common/JTWebNavigation.h"
#include "app/common/JTWebViewController.h"
#include "app/common/ScreenRegistry.h"
#include "app/storage/JTCloudFileCache.h"

#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace workappsparts {
namespace {

// The cloud disk's screens behind the chat bubble, the folder list and the download screen.
class CloudScreens final : public JTCloudFileScreens {
public:
    // An empty localPath is what selects online mode: the page then gets no path and has to fetch
    // the picture through fileModel and domainID. A null model gives an empty title and is passed
    // on as null.
    std::shared_ptr<ui::ViewController> pictureViewer(const std::string& localPath,
        const std::shared_ptr<JTCloudFileModel>& model, const std::string& domainID) override
    {
        const bool online = localPath.empty();
        auto page = std::make_shared<JTCloudPicBrowerVCViewController>(
            online ? std::nullopt : std::optional<std::string>(localPath),
            model ? cloudrow::nameText(model->fileName) : std::string(), online);
        page->fileModel = model;
        page->domainID = domainID;
        return page;
    }
    // The domain ID goes unused here, because the page loads a file URL built from the local path
    // and asks the server for no address.
    std::shared_ptr<ui::ViewController> localPreview(
        const std::string& localPath, const std::string& title, const std::string&) override
    {
        return std::make_shared<JTCloudFilePreviewController>(
            ui::WebRequest { cloudrow::fileURL(localPath) }, title, false);
    }
    bool openLocalCopy(ui::ViewController& from, const std::string& localPath,
        const std::string& fileName, const std::string& title, const std::string& domainID) override
    {
        auto cache = JTCloudFileCache::current();
        // openStoredFile reports through this pointer, and its own return value is dropped. The
        // preview lambda captures by reference, so both are good only until this call returns.
        bool opened = false;
        // By the cloud name's last component, as the download screen's "打开" judges it.
        const std::size_t slash = fileName.rfind('/');
        const std::string shown
            = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
        (void)attachmentopen::openStoredFile(
            from, localPath, shown, cache ? cache->folder() : std::string(),
            [&] { return localPreview(localPath, title, domainID); }, &opened);
        return opened;
    }
    // Unlike localPreview, this page starts without a web request. It gets the record, the domain
    // and the online flag instead, all set before the caller can show it.
    std::shared_ptr<ui::ViewController> onlinePreview(
        const std::shared_ptr<JTCloudFileModel>& model, const std::string& domainID) override
    {
        auto page = std::make_shared<JTCloudFilePreviewController>(
            model ? cloudrow::nameText(model->fileName) : std::string(), false);
        page->fileModel = model;
        page->isOnLine = true;
        page->domainID = domainID;
        return page;
    }
    std::shared_ptr<ui::ViewController> download(
        const std::shared_ptr<JTCloudFileModel>& model, const std::string& domainID) override
    {
        return std::make_shared<JTCloudFileDownLoadVC>(model, domainID);
    }
};

// The size text and the byte count are separate inputs and nothing here checks one against the
// other, so keep them in step: 18302 bytes / 1024 is 17.87, hence "17.9KB". filePath is left
// unset.
std::shared_ptr<JTCloudFileModel> cloudFixtureFile(const std::string& id, const std::string& name,
    bool dir, const std::string& size, const std::string& creator, std::int64_t bytes)
{
    auto f = std::make_shared<JTCloudFileModel>();
    f->fileID = id;
    f->fileName = name;
    f->is_Dir = dir;
    f->fileSize = size;
    f->creator_name = creator;
    f->version = "1";
    f->fileBytes = bytes;
    f->creat_time = "1767225659999";
    return f;
}

// Besides the icon kinds, the names cover awkward cases: a folder with a dot in its name, an
// upper-case extension, two dots, and no extension at all.
JTCloudFileDataViewController::Files cloudFixtureFolder()
{
    return { cloudFixtureFile("3010", "2015.Q3", true, "", "李娜", 0),
        cloudFixtureFile("3011", "report.pdf", false, "17.9KB", "李娜", 18302),
        cloudFixtureFile("3012", "report.PDF", false, "17.9KB", "李娜", 18302),
        cloudFixtureFile("3013", "a.b.docx", false, "9.0KB", "张伟", 9216),
        cloudFixtureFile("3014", "README", false, "1.2KB", "张伟", 1200),
        cloudFixtureFile("3015", "x.apk", false, "200.0KB", "王芳", 204800),
        cloudFixtureFile("3016", "anim.gif", false, "800B", "李娜", 800),
        cloudFixtureFile("3017", "photo.png", false, "5.3KB", "李娜", 5455),
        cloudFixtureFile("3018", "季度数据.zip", false, "5.0MB", "张伟", 5242880) };
}

// Null when the window's root is not a navigation controller or its top screen is of another type;
// the callers then leave the window as it is.
template <class T> std::shared_ptr<T> cloudTopOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
}

// Lets the screen's own request fail (no server in a stand-alone run) and closes what it left.
void cloudSettleRequests(const std::function<bool()>& settled)
{
    // The wait comes first, so that the loading view and the alert a failed request brings are
    // already up when they are closed. Closing them earlier could leave the alert over the
    // finished screen.
    ScreenRegistry::waitUntil(settled, 10);
    Alert::dismissLoadingView();
    if (auto alert = ui::AlertView::current(); alert && alert->isVisible())
        alert->dismissWithClickedButtonIndex(0);
}

}  // namespace

void registerCloudScreens(ScreenRegistry& registry)
{
    // Each entry carries a name, a description, a function that puts the screen in the window, and
    // one that then brings it to the described state. The second relies on the first having set
    // the root controller.
    registry.add({ "cloud-folder", "a cloud folder with one file of every icon kind",
        [](ui::Window& window) {
            window.setRootViewController(ui::NavigationController::create(
                std::make_shared<JTCloudFileDataViewController>("3010", "2015")));
        },
        [](ui::Window& window) {
            auto page = cloudTopOf<JTCloudFileDataViewController>(window);
            if (!page)
                return;
            // The fixture list goes in only after the page's own request has ended, so that the
            // request's outcome does not land on top of it.
            cloudSettleRequests([&] { return !page->isLoading(); });
            page->showFiles(cloudFixtureFolder());
        } });
    // Shared by the two download entries, which differ only in how far they take the page
    // afterwards.
    auto openDownload = [](ui::Window& window) {
        // The download's file goes to the signed-in user's cache.
        contactsinternal::ensureFixture();
        window.setRootViewController(
            ui::NavigationController::create(std::make_shared<JTCloudFileDownLoadVC>(
                cloudFixtureFile("3018", "季度数据.zip", false, "5.0MB", "张伟", 5242880),
                "1001")));
    };
    // Plays the part of the server's answer with the address. It returns the page so that
    // "cloud-downloading" can go on to start the transfer, or null if another screen is on top.
    auto addressArrives = [](ui::Window& window) -> std::shared_ptr<JTCloudFileDownLoadVC> {
        auto page = cloudTopOf<JTCloudFileDownLoadVC>(window);
        if (!page)
            return nullptr;
        cloudSettleRequests([&] { return !page->isAskingAddress(); });
        // A test serving the file names its address; by default nobody answers there.
        const char* served = std::getenv("ORBALT_FIXTURE_DOWNLOAD_URL");
        // An unset variable gives a null pointer and an empty one a zero first character; both
        // fall back to the fixed local address. The null test must come first, before the pointer
        // is read.
        page->addressArrived(
            std::string(served && *served ? served : "http://127.0.0.1:9/download/1001/3018/3"));
        return page;
    };
    // The helper is captured by value, as this lambda may run after registerCloudScreens has
    // returned and its locals are gone.
    registry.add({ "cloud-download", "downloading a 5 MB file: its address arrived", openDownload,
        [addressArrives](ui::Window& window) { (void)addressArrives(window); } });
    registry.add({ "cloud-downloading", "downloading a 5 MB file: under way", openDownload,
        [addressArrives](ui::Window& window) {
            if (auto page = addressArrives(window))
                page->startDownLoad();  // the start button's tap
        } });
    registry.add({ "cloud-picture", "a cloud picture fetched online, fitted to the width",
        [](ui::Window& window) {
            // No path together with online mode is the same combination pictureViewer makes for an
            // empty localPath.
            auto page = std::make_shared<JTCloudPicBrowerVCViewController>(
                std::nullopt, "推荐有礼", true);
            page->fileModel
                = cloudFixtureFile("3017", "推荐有礼.jpg", false, "42.0KB", "李娜", 43008);
            page->domainID = "1001";
            window.setRootViewController(ui::NavigationController::create(page));
        },
        [](ui::Window& window) {
            auto page = cloudTopOf<JTCloudPicBrowerVCViewController>(window);
            if (!page)
                return;
            cloudSettleRequests([&] { return !page->isAskingAddress(); });
            // Stands in for the fetched picture once the page's own address request is over.
            page->showImage(ui::Image::named("推荐有礼"));
        } });
    registry.add({ "cloud-preview", "a cloud document's online preview with its download button",
        [](ui::Window& window) {
            auto page = std::make_shared<JTCloudFilePreviewController>("report", false);
            page->fileModel
                = cloudFixtureFile("3011", "report.pdf", false, "17.9KB", "李娜", 18302);
            // Only this entry needs a cloud path, which cloudFixtureFile does not fill in.
            page->fileModel->filePath = "/2015.Q3/report.pdf";
            page->isOnLine = true;
            page->domainID = "1001";
            window.setRootViewController(ui::NavigationController::create(page));
        },
        [](ui::Window& window) {
            auto page = cloudTopOf<JTCloudFilePreviewController>(window);
            if (!page)
                return;
            cloudSettleRequests([&] { return !page->isAskingAddress(); });
            // The preview page as the stand-in serves it on the web host of a run against
            // the stand-ins (ORBALT_PLATFORMWEBHOST).
            page->addressArrived(
                "http://" + JTServerHosts::current().webHost + "/preview/1001/3011?type=doc");
            // With a web engine (an X server), until the page is drawn; without one, at once.
            ScreenRegistry::waitUntil(
                [&] {
                    // An engine problem ends the wait at once, since nothing will be drawn.
                    // Otherwise three things must hold: the spinner has stopped, a snapshot
                    // exists, and the title is no longer the "report" the page was created with,
                    // so a page not yet loaded does not pass as drawn.
                    if (!page->webView()->engineProblem().empty())
                        return true;
                    return !page->activityIndicatorView()->isAnimating()
                        && page->webView()->snapshot() != nullptr && page->pageTitle() != "report";
                },
                10);
        } });
}

// Fills two hooks through which other parts open cloud screens without including them.
// CloudScreens keeps no state, so one shared instance serves every caller.
void installCloud()
{
    setCloudFileScreens(std::make_shared<CloudScreens>());
    JTWebViewController::installDownloadScreenFactory(
        [](const std::shared_ptr<foundation::Object>& fileModel,
            const std::string& domainID) -> std::shared_ptr<ui::ViewController> {
            // The web page hands the record back as a plain foundation object. A null pointer, an
            // object of another type or a box without a record gives no download screen, and the
            // caller receives null.
            auto box = std::dynamic_pointer_cast<CloudFileBox>(fileModel);
            if (!box || !box->model)
                return nullptr;
            return std::make_shared<JTCloudFileDownLoadVC>(box->model, domainID);
        });
}

}  // namespace workappsparts
