// The cloud picture viewer. The picture sits at the origin of a zoom scroll view (1x to 2x)
// inside a black outer scroll view; after every fit, zoom or full-screen change it is centred
// in the area above the save button. Blocks that outlive a call hold the screen weakly; the
// load is cancelled when the screen dies. The copy of an online picture is written on a global
// queue from the loader's disk cache, so the bytes kept are the bytes the server sent.
#include "app/UI/workapps/JTCloudPicBrowerVCViewController.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/Categories/ui/NSUtilSaving.h"
#include "app/UI/workapps/JTCloudPictureGeometry.h"
#include "app/api/models/JTWorkRecords.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/JTCloudFileCache.h"

#include "platform/foundation/DiskCache.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

namespace {

constexpr const char* kPictureTag = "CloudPicture";
// Both the button's height and the strip pictureArea() keeps free for it; the two must stay equal,
// or the button would cover the picture.
constexpr double kPictureSaveHeight = 64;

// Guards gLoader, which setImageLoader replaces and pictureLoader reads.
std::mutex gLoaderMutex;
std::shared_ptr<ui::ImageLoader> gLoader;

// Hands out its own reference, so a loader replaced later stays alive for the screens that still
// use it.
std::shared_ptr<ui::ImageLoader> pictureLoader()
{
    std::lock_guard lock(gLoaderMutex);
    return gLoader ? gLoader : ui::ImageLoader::shared();
}

// A screen 667 high leaves 603 for the outer view, one 736 high leaves 674.
double pictureBarHeight()
{
    return ui::Screen::size().height == 736 ? 62 : 64;
}

std::string pictureLastComponent(const std::string& name)
{
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Where the copy of `model` lives; nullopt when its ids are not plain or nobody is signed in.
std::optional<std::string> pictureCachePath(const JTCloudFileModel* model)
{
    auto cache = JTCloudFileCache::current();
    if (!cache || !model)
        return std::nullopt;
    // The path depends on id, version and name together, so keepDownloadedCopy and downLoadImage
    // reach the same file for one model.
    return cache->pathFor(model->fileID, model->version, model->fileName);
}

// Writes `bytes` into place, creating the version's folder; false on any failure.
bool writePictureCopy(const std::string& path, const foundation::Data& bytes)
{
    auto& files = foundation::FileManager::defaultManager();
    const auto folder = std::filesystem::path(path).parent_path();
    // The write is not tried when the folder neither exists nor can be made.
    if (!files.directoryExists(folder) && !files.createDirectory(folder, true))
        return false;
    return static_cast<bool>(files.writeAtomically(path, bytes));
}

}  // namespace

// Null brings the shared loader back. A screen picks its loader in setImageUrl, so one already
// loading goes on with the loader it has.
void JTCloudPicBrowerVCViewController::setImageLoader(std::shared_ptr<ui::ImageLoader> loader)
{
    std::lock_guard lock(gLoaderMutex);
    gLoader = std::move(loader);
}

JTCloudPicBrowerVCViewController::JTCloudPicBrowerVCViewController(
    std::optional<std::string> urlString, std::string title, bool isOnLine)
    : urlString_(urlString.value_or(""))
    , title_(std::move(title))
    , isOnLine_(isOnLine)
{
    // The result is dropped on purpose: the picture can be shown without the folder, and
    // writePictureCopy reports its own failure when a copy is written.
    if (auto cache = JTCloudFileCache::current()) {
        auto& files = foundation::FileManager::defaultManager();
        if (!files.directoryExists(cache->folder()))
            (void)files.createDirectory(cache->folder(), true);
    }
}

JTCloudPicBrowerVCViewController::~JTCloudPicBrowerVCViewController()
{
    // An id of 0 means that no load is running. The id is only valid for the loader that gave it,
    // which is why loader_ is kept beside it.
    if (loadID_ && loader_)
        loader_->cancel(loadID_);
}

// Opening ---------------------------------------------------------------------------------------

void JTCloudPicBrowerVCViewController::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    setNavBarWithTitle(title_);
    view()->setBackgroundColor(ui::Color::black());
    const ui::Size screen = ui::Screen::size();
    const double height = screen.height - pictureBarHeight();
    // Needs a shared_ptr that already owns the screen. The taps and the button's action hold only
    // the weak copy, because the screen owns the views that store them.
    auto self = std::static_pointer_cast<JTCloudPicBrowerVCViewController>(shared_from_this());
    std::weak_ptr<JTCloudPicBrowerVCViewController> weak = self;

    outerView_ = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, screen.width, height });
    outerView_->setBackgroundColor(ui::Color::black());
    outerView_->showsHorizontalScrollIndicator = false;
    outerView_->showsVerticalScrollIndicator = false;
    view()->addSubview(outerView_);
    // Uses the area without the button's strip, so the view's bounds must already be known;
    // frameSet works the area out again for each picture.
    zoomView_ = std::make_shared<ui::ScrollView>(pictureArea());
    zoomView_->minimumZoomScale = 1;
    zoomView_->maximumZoomScale = 2;
    zoomView_->showsHorizontalScrollIndicator = false;
    zoomView_->showsVerticalScrollIndicator = false;
    zoomView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(self));
    outerView_->addSubview(zoomView_);
    imageView_ = std::make_shared<ui::ImageView>(
        ui::Rect { 0, 0, screen.width, pictureArea().size.height });
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    zoomView_->addSubview(imageView_);

    saveButton_ = std::make_shared<ui::Button>(
        ui::Rect { 0, height - kPictureSaveHeight, screen.width, kPictureSaveHeight });
    saveButton_->setTitle(kSaveTitle);
    saveButton_->setTitleColor(ui::Color::white());
    saveButton_->setBackgroundColor(ui::Color::rgb(92, 154, 254));
    // There is nothing to save yet; showImage reveals the button.
    saveButton_->setHidden(true);
    saveButton_->addAction(
        [weak](ui::Control&) {
            if (auto page = weak.lock())
                page->downLoadImage();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(saveButton_);

    // The point is taken in the picture's own coordinates, which is what tapGestureDouble passes
    // on to the zoom rectangle.
    auto doubleTap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        auto page = weak.lock();
        if (page && g.state() == ui::GestureState::Ended)
            page->tapGestureDouble(g.locationInView(page->imageView_.get()));
    });
    doubleTap->numberOfTapsRequired = 2;
    auto singleTap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        auto page = weak.lock();
        if (page && g.state() == ui::GestureState::Ended)
            page->tapGestureSingle();
    });
    // Makes the single tap wait until a double tap is ruled out. Without it the first touch of a
    // double tap would already switch full screen.
    singleTap->requireGestureRecognizerToFail(doubleTap);
    view()->addGestureRecognizer(doubleTap);
    view()->addGestureRecognizer(singleTap);

    // The bar scales in both directions and stays centred: with a factor of 1 on a screen 375 wide
    // it starts at (375 - 212) / 2 = 81.5.
    const double k = layout::layoutScaleFactor();
    progressView_ = std::make_shared<ui::ProgressView>(
        ui::Rect { (screen.width - 212 * k) / 2, (height - 5 * k) / 2, 212 * k, 5 * k });
    progressView_->progressTintColor = ui::Color::rgb(94, 155, 249);
    progressView_->trackTintColor = ui::Color::lightGray();
    view()->addSubview(progressView_);

    // Online the picture needs two steps, first its address and then the load from it, and the
    // progress bar stays until one of them ends. A local picture is read and decoded within this
    // call, so its bar goes at once.
    if (isOnLine_) {
        if (fileModel)
            setNavBarWithTitle(pictureLastComponent(fileModel->fileName));
        askingAddress_ = true;
        JTPlatformManager::downLoadCloudFileWithFileID(
            fileModel ? fileModel->fileID : std::string(),
            fileModel ? fileModel->version : std::string(), domainID,
            [weak](const std::optional<std::string>& location) {
                if (auto page = weak.lock())
                    page->addressArrived(location);
            },
            [weak](const JTError&) {
                if (auto page = weak.lock())
                    page->addressArrived(std::nullopt);
            });
    } else {
        // urlString_ is a file path in this mode, not an address.
        setImageWithLocalPath(urlString_);
        removeProgressView();
    }
    // The progress bar was added after the button and would lie above it; a failure label may have
    // been added too.
    view()->bringSubviewToFront(saveButton_.get());
}

// Takes both replies, an error as nullopt. A failure ends here with the label and without the bar;
// with an address the bar stays for the load.
void JTCloudPicBrowerVCViewController::addressArrived(const std::optional<std::string>& location)
{
    askingAddress_ = false;
    if (!location || location->empty()) {
        foundation::logWarning(kPictureTag, "获取预览地址失败");
        downLoadFail();
        removeProgressView();
        return;
    }
    // Stored because it is also the key under which keepDownloadedCopy and downLoadImage look up
    // the bytes in the loader's disk cache.
    urlString_ = *location;
    setImageUrl(urlString_);
}

// Showing ---------------------------------------------------------------------------------------

void JTCloudPicBrowerVCViewController::setImageWithLocalPath(const std::string& path)
{
    auto bytes = foundation::FileManager::defaultManager().contents(path);
    // An unreadable file and one that does not decode both give null, so they share the failure
    // below.
    auto image = bytes.ok() ? ui::Image::decode(bytes.value()) : nullptr;
    if (!image) {
        foundation::logWarning(kPictureTag, "a kept picture does not decode");
        downLoadFail();
        return;
    }
    showImage(std::move(image));
}

void JTCloudPicBrowerVCViewController::setImageUrl(const std::string& url)
{
    // A new attempt takes away the message of the last one.
    if (failureLabel_) {
        failureLabel_->removeFromSuperview();
        failureLabel_.reset();
    }
    // The earlier load is stopped through its own loader before loader_ is replaced; otherwise its
    // picture could arrive after the new one and take its place.
    if (loadID_ && loader_)
        loader_->cancel(loadID_);
    loader_ = pictureLoader();
    std::weak_ptr<JTCloudPicBrowerVCViewController> weak
        = std::static_pointer_cast<JTCloudPicBrowerVCViewController>(shared_from_this());
    ui::ImageLoadOptions options;
    options.retryFailed = true;
    loadID_ = loader_->load(
        url, options,
        [weak](std::size_t received, std::size_t expected) {
            // The screen may be gone or the bar already removed. An expected size of 0 means the
            // length is not known, and dividing by it would give no usable fraction.
            auto page = weak.lock();
            if (!page || !page->progressView_ || expected == 0)
                return;
            // Both counts are converted first, since whole-number division would give 0 until the
            // end: 250 of 1000 bytes gives 0.25.
            const double fraction = static_cast<double>(received) / static_cast<double>(expected);
            foundation::logDebug(kPictureTag, "下载了" + std::to_string(fraction * 100) + "%");
            page->progressView_->setProgress(fraction, true);
        },
        [weak](std::shared_ptr<ui::Image> image, std::optional<foundation::Error> error,
            ui::ImageCacheType) {
            auto page = weak.lock();
            if (!page)
                return;
            // The load is over, so neither the destructor nor a later setImageUrl should cancel
            // it.
            page->loadID_ = 0;
            page->removeProgressView();
            page->view()->bringSubviewToFront(page->saveButton_.get());
            if (error || !image) {
                foundation::logWarning(kPictureTag,
                    "picture not loaded: " + (error ? error->description() : std::string()));
                page->downLoadFail();
                return;
            }
            // The picture is shown first; keeping the copy goes on in the background, and its
            // failure does not disturb the screen.
            page->showImage(std::move(image));
            page->keepDownloadedCopy();
        });
}

// The one way a picture gets on the screen, for local and online alike. It replaces whatever was
// there, reveals the save button and fits the new picture.
void JTCloudPicBrowerVCViewController::showImage(std::shared_ptr<ui::Image> image)
{
    if (!image)
        return;
    if (failureLabel_) {
        failureLabel_->removeFromSuperview();
        failureLabel_.reset();
    }
    // A former animation is stopped and its frames dropped, or they would go on playing over a new
    // still picture.
    imageView_->stopAnimating();
    imageView_->setAnimationImages({});
    if (!image->frames().empty()) {
        imageView_->setAnimationImages(image->frames());
        imageView_->animationDuration = image->duration();
        // The first frame is set as the still image too, because frameSet takes the size from
        // image() and saveToAlbum takes the picture from there.
        imageView_->setImage(image->frames().front());
        imageView_->startAnimating();
    } else {
        imageView_->setImage(std::move(image));
    }
    hasDownloaded_ = true;
    // A picture that arrives while the screen is full keeps the button hidden; tapGestureSingle
    // shows it on the way back.
    saveButton_->setHidden(isFullScreen_);
    // Comes after the image is set, since the fit is worked out from its size.
    frameSet();
}

// May be called again without harm. The reset also tells a late progress report that there is no
// bar to move.
void JTCloudPicBrowerVCViewController::removeProgressView()
{
    if (!progressView_)
        return;
    progressView_->removeFromSuperview();
    progressView_.reset();
}

void JTCloudPicBrowerVCViewController::downLoadFail()
{
    // One label is enough: a second failure keeps the first until showImage or setImageUrl removes
    // it.
    if (failureLabel_)
        return;
    const ui::Size screen = ui::Screen::size();
    const double height = screen.height - pictureBarHeight();
    failureLabel_ = std::make_shared<ui::Label>(
        ui::Rect { (screen.width - 200) / 2, (height - 40) / 2, 200, 40 });
    failureLabel_->setText(kFailedText);
    failureLabel_->setTextColor(ui::Color::white());
    failureLabel_->setTextAlignment(ui::TextAlignment::Center);
    failureLabel_->setFont(ui::Font::system(14));
    failureLabel_->setBackgroundColor(ui::Color { 0.1, 0.1, 0.1, 0.3 });
    failureLabel_->setCornerRadius(2);
    view()->addSubview(failureLabel_);
}

// Geometry --------------------------------------------------------------------------------------

ui::Rect JTCloudPicBrowerVCViewController::pictureArea()
{
    const ui::Rect bounds = view()->bounds();
    // Full screen hides the button, so its strip goes to the picture: bounds 603 high give 539
    // with the button and 603 without. The lower limit of 0 keeps very small bounds from giving a
    // negative height.
    const double below = isFullScreen_ ? 0 : kPictureSaveHeight;
    return { 0, 0, bounds.size.width, std::max(0.0, bounds.size.height - below) };
}

void JTCloudPicBrowerVCViewController::frameSet()
{
    hasDownloaded_ = true;
    // Back to scale 1 before anything is measured, because the fitted sizes set below are meant
    // for that scale.
    zoomView_->setZoomScale(1);
    const ui::Rect area = pictureArea();
    // Without an image the size stays nullopt, and fittedSize gets the area alone to work with.
    auto image = imageView_->image();
    std::optional<ui::Size> picture;
    if (image)
        picture = image->size();
    const ui::Size fitted = cloudpicture::fittedSize(area.size, picture);
    zoomView_->setFrame(area);
    imageView_->setFrame({ 0, 0, fitted.width, fitted.height });
    zoomView_->setContentSize(fitted);
    zoomView_->setContentOffset({ 0, 0 });
    outerView_->setContentSize(area.size);
    recentre();
    // Remembered at scale 1 as the starting size for tapGestureSingle, which must not begin from a
    // zoomed frame.
    currentImageRect_ = imageView_->frame();
}

void JTCloudPicBrowerVCViewController::recentre()
{
    // A picture smaller than the area sits in its middle; a larger one scrolls from its edge.
    const ui::Size area = zoomView_->bounds().size;
    const ui::Size content = zoomView_->contentSize();
    // The larger of content and area decides each axis: a picture 375 x 200 in an area 375 x 539
    // is centred at (187.5, 269.5), while one zoomed to 750 x 1078 is centred at (375, 539), so
    // its corner stays at the origin and all of it can be scrolled to.
    imageView_->setCenter(
        { std::max(content.width, area.width) / 2, std::max(content.height, area.height) / 2 });
}

// Taps ------------------------------------------------------------------------------------------

void JTCloudPicBrowerVCViewController::tapGestureSingle()
{
    // Before a picture is shown there is no fitted size to work from, so the tap is ignored.
    if (!hasDownloaded_)
        return;
    // Flipped first, because the bar, pictureArea() and the button below all read the new value.
    isFullScreen_ = !isFullScreen_;
    if (auto nav = navigationController())
        nav->setNavigationBarHidden(isFullScreen_, isFullScreen_);
    // Read after the bar was switched, so a change it makes to the view's size is already
    // included.
    const ui::Rect bounds = view()->bounds();
    outerView_->setFrame({ 0, 0, bounds.size.width, bounds.size.height });
    // The size from the last frameSet, copied into the block, so repeated switching starts from
    // the same value and the picture does not creep in size.
    const ui::Size fitted = currentImageRect_.size;
    std::weak_ptr<JTCloudPicBrowerVCViewController> weak
        = std::static_pointer_cast<JTCloudPicBrowerVCViewController>(shared_from_this());
    ui::View::animate(0.2, [weak, fitted, bounds] {
        auto page = weak.lock();
        if (!page)
            return;
        // Zoom is undone before the frames are set, as in frameSet; each switch of full screen
        // therefore ends at scale 1.
        page->zoomView_->setZoomScale(1);
        const ui::Rect area = page->pictureArea();
        page->zoomView_->setFrame(area);
        ui::Size size = fitted;
        // Only a picture shorter than the screen gets the full-screen size; a taller one keeps its
        // fitted size and scrolls. Just the size is taken from the helper's rectangle, the
        // position comes from recentre().
        if (page->isFullScreen_ && fitted.height < bounds.size.height)
            size = cloudpicture::fullScreenFrame(fitted, bounds.size).size;
        page->imageView_->setFrame({ 0, 0, size.width, size.height });
        page->zoomView_->setContentSize(size);
        page->zoomView_->setContentOffset({ 0, 0 });
        page->recentre();
        page->saveButton_->setHidden(page->isFullScreen_);
        // Placed by the new bounds even while hidden, so the button is at the bottom edge when it
        // comes back.
        page->saveButton_->setFrame(
            { 0, bounds.size.height - kPictureSaveHeight, bounds.size.width, kPictureSaveHeight });
    });
}

void JTCloudPicBrowerVCViewController::tapGestureDouble(ui::Point tap)
{
    if (!hasDownloaded_)
        return;
    // Anything above 1 counts as zoomed in, so a picture pinched to 1.3 goes back to 1 rather than
    // further in. From 1 the zoom goes to a rectangle around the tapped point.
    if (zoomView_->zoomScale() <= 1) {
        const ui::Size shown = imageView_->bounds().size;
        zoomView_->zoomToRect(cloudpicture::zoomRect(shown, tap, ui::Screen::size().height), true);
    } else {
        zoomView_->setZoomScale(1, true);
    }
}

// Saving ----------------------------------------------------------------------------------------

void JTCloudPicBrowerVCViewController::keepDownloadedCopy()
{
    // Without a path there is no place for the copy, and without a disk cache there are no
    // original bytes to write; in both cases the picture is shown but not kept.
    auto path = pictureCachePath(fileModel.get());
    auto cache = loader_ ? loader_->diskCache() : nullptr;
    if (!path || !cache)
        return;
    // A failed copy only means the next opening asks the server again.
    foundation::DispatchQueue::global()->async([cache, url = urlString_, target = *path] {
        auto bytes = cache->dataForKey(url);
        if (!bytes || !writePictureCopy(target, *bytes))
            foundation::logWarning(kPictureTag, "the picture's copy was not kept");
    });
}

// A local picture, or one whose loader has no disk cache, goes straight to the album. An online
// one is first written to its place in the cloud cache, and the album follows only when that
// worked.
void JTCloudPicBrowerVCViewController::downLoadImage()
{
    auto cache = loader_ ? loader_->diskCache() : nullptr;
    if (!isOnLine_ || !cache) {
        saveToAlbum();
        return;
    }
    // Worked out here, before the change of queue, so the block does not touch fileModel away from
    // the main thread.
    auto path = pictureCachePath(fileModel.get());
    std::weak_ptr<JTCloudPicBrowerVCViewController> weak
        = std::static_pointer_cast<JTCloudPicBrowerVCViewController>(shared_from_this());
    foundation::DispatchQueue::global()->async([weak, cache, url = urlString_, path] {
        // No bytes under the address means a failed save, even with the picture on the screen.
        auto bytes = cache->dataForKey(url);
        // A file whose ids cannot name a copy is only put into the album.
        const bool kept = bytes && (!path || writePictureCopy(*path, *bytes));
        // Back to the main queue, because the toast and the image view belong to it; the weak
        // pointer is locked only there.
        foundation::DispatchQueue::main()->async([weak, kept] {
            auto page = weak.lock();
            if (!page)
                return;
            if (!kept) {
                foundation::logWarning(kPictureTag, "the picture could not be copied");
                page->toast(kSaveFailedText);
                return;
            }
            page->saveToAlbum();
        });
    });
}

// Takes what the image view holds as its still image, so of an animated picture the first frame is
// saved.
void JTCloudPicBrowerVCViewController::saveToAlbum()
{
    auto image = imageView_->image();
    if (!image) {
        toast(kSaveFailedText);
        return;
    }
    std::weak_ptr<JTCloudPicBrowerVCViewController> weak
        = std::static_pointer_cast<JTCloudPicBrowerVCViewController>(shared_from_this());
    // The outcome is passed on to the main queue before the screen is touched, and it is dropped
    // when the screen has closed by then.
    NSUtil::saveImageToAlum(image, [weak](bool success) {
        foundation::DispatchQueue::main()->async([weak, success] {
            if (auto page = weak.lock())
                page->toast(success ? kSavedText : kSaveFailedText);
        });
    });
}

void JTCloudPicBrowerVCViewController::toast(const std::string& text)
{
    Alert::showPopInfoWithTimeout(view(), text);
}
