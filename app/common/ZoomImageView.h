// One page of the photo browser: a picture in a scroll view that zooms from 1 to 4 by pinch,
// and by double tap once a downloaded picture has arrived; a single tap tells the delegate.
// Remote pictures show a progress mark while they load and "原图加载失败..." when they fail.
// Main thread only.
#pragma once

#include "app/common/HZIndicatorView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <memory>
#include <string>

class TapSingleDelegate {
public:
    virtual ~TapSingleDelegate() = default;
    virtual void tapedSingle() { }
};

class ZoomImageView : public ui::View {
public:
    explicit ZoomImageView(const ui::Rect& frame);
    ~ZoomImageView() override;
    [[nodiscard]] std::string className() const override { return "ZoomImageView"; }

    std::weak_ptr<TapSingleDelegate> tapSingleDelegate;
    // Where remote pictures come from; null means ui::ImageLoader::shared().
    std::shared_ptr<ui::ImageLoader> loader;

    // Shows `placeholder` at once and loads `url` (retrying a URL that failed before).
    void setImageWithUrl(const std::string& url, std::shared_ptr<ui::Image> placeholder);
    // Shows a picture read from a file; null leaves the page empty.
    void setLocalImage(std::shared_ptr<ui::Image> image);
    // Fits the picture to the page width and centres it.
    void adjustFrame();
    // Point that centres content of the scroll view's content size in its bounds.
    [[nodiscard]] static ui::Point centerOfScrollViewContent(const ui::ScrollView& scroll);

    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& imageScroll() const { return scroll_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& photoView() const { return photo_; }
    [[nodiscard]] const std::shared_ptr<HZIndicatorView>& indictorview() const
    {
        return indicator_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Label>& tmpLabel() const { return failure_; }
    [[nodiscard]] bool imageHasDownloaded() const { return downloaded_; }

    // Overrides of View:
    void layoutSubviews() override;

private:
    struct Zoom;
    void doubleTapped(ui::Point inWindow);
    void downloadFinished(const std::shared_ptr<ui::Image>& image, bool failed);
    void recentre();

    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::ImageView> photo_;
    std::shared_ptr<Zoom> zoom_;
    std::shared_ptr<HZIndicatorView> indicator_;
    std::shared_ptr<ui::Label> failure_;
    std::shared_ptr<ui::ImageLoader> activeLoader_;
    ui::ImageLoadID load_ = 0;
    bool downloaded_ = false;
};
