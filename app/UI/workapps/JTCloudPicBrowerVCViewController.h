// One cloud picture on black, fitted to the width, zoomable by a double tap or a pinch, full
// screen by a single tap, saved into the album by "保存图片". Local mode shows a copy that
// JTCloudFileCache holds (a GIF plays); online mode asks the download address, loads the
// picture through an ImageLoader with a progress bar, and keeps the bytes as downloaded in
// JTCloudFileCache, so the folder list and the chat bubble find the same copy. Taps do nothing
// until a picture is shown. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SmallControls.h"

#include <memory>
#include <optional>
#include <string>

class JTCloudFileModel;

class JTCloudPicBrowerVCViewController : public RXBaseViewController,
                                         public ui::ScrollViewDelegate {
public:
    static constexpr const char* kFailedText = "图片加载失败...";
    static constexpr const char* kSaveTitle = "保存图片";
    static constexpr const char* kSavedText = "保存成功";
    static constexpr const char* kSaveFailedText = "保存失败";

    // Local mode: the copy's path and false. Online mode: no path and true; the opener then
    // sets fileModel and domainID before the view loads.
    JTCloudPicBrowerVCViewController(
        std::optional<std::string> urlString, std::string title, bool isOnLine);
    ~JTCloudPicBrowerVCViewController() override;
    [[nodiscard]] std::string className() const override
    {
        return "JTCloudPicBrowerVCViewController";
    }

    std::shared_ptr<JTCloudFileModel> fileModel;
    std::string domainID;

    // The loader online pictures come through; null restores ImageLoader::shared().
    static void setImageLoader(std::shared_ptr<ui::ImageLoader> loader);

    // Shows the file at `path` (a GIF with all its frames); a file that does not decode shows
    // the failure box.
    void setImageWithLocalPath(const std::string& path);
    // Loads the picture of `url` (retrying a URL that failed before).
    void setImageUrl(const std::string& url);
    // Fits the shown picture into the area above the save button and resets the zoom.
    void frameSet();
    void downLoadFail();
    // The save button: the copy into the cache (online), then the album; the toast says how
    // it went.
    void downLoadImage();
    void tapGestureSingle();
    // `tap` in the picture's own coordinates.
    void tapGestureDouble(ui::Point tap);

    [[nodiscard]] bool isOnLine() const { return isOnLine_; }
    [[nodiscard]] bool isFullScreen() const { return isFullScreen_; }
    [[nodiscard]] bool hasDownloaded() const { return hasDownloaded_; }
    [[nodiscard]] bool prefersStatusBarHidden() const { return isFullScreen_; }
    [[nodiscard]] const std::string& imageURL() const { return urlString_; }
    [[nodiscard]] const ui::Rect& currentImageRect() const { return currentImageRect_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& zoomView() const { return zoomView_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& saveButton() const { return saveButton_; }
    // Null once removed (loaded or failed).
    [[nodiscard]] const std::shared_ptr<ui::ProgressView>& progressView() const
    {
        return progressView_;
    }
    // Null until a load fails.
    [[nodiscard]] const std::shared_ptr<ui::Label>& failureLabel() const { return failureLabel_; }
    // True from the view's load until the address request answered.
    [[nodiscard]] bool isAskingAddress() const { return askingAddress_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    // Overrides of ScrollViewDelegate:
    [[nodiscard]] std::shared_ptr<ui::View> viewForZooming(ui::ScrollView&) override
    {
        return imageView_;
    }
    void scrollViewDidZoom(ui::ScrollView&) override { recentre(); }

    // Called with the download address (or none); public for screenshots.
    void addressArrived(const std::optional<std::string>& location);
    // Shows a decoded picture (a GIF plays) and fits it; public for screenshots.
    void showImage(std::shared_ptr<ui::Image> image);

private:
    void removeProgressView();
    void recentre();
    // The area the picture is fitted into: the view less the save button's 64 points, or the
    // whole view in full screen.
    [[nodiscard]] ui::Rect pictureArea();
    void keepDownloadedCopy();
    void saveToAlbum();
    void toast(const std::string& text);

    std::string urlString_;
    std::string title_;
    bool isOnLine_ = false;
    bool isFullScreen_ = false;
    bool hasDownloaded_ = false;
    bool askingAddress_ = false;
    ui::Rect currentImageRect_;
    ui::ImageLoadID loadID_ = 0;
    std::shared_ptr<ui::ImageLoader> loader_;
    std::shared_ptr<ui::ScrollView> outerView_;
    std::shared_ptr<ui::ScrollView> zoomView_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::ProgressView> progressView_;
    std::shared_ptr<ui::Label> failureLabel_;
    std::shared_ptr<ui::Button> saveButton_;
};
