// The photo browser: a black, paging, full-screen viewer of a list of pictures (remote by URL,
// page type 2, or local files under Caches, page type 1), each page zoomable, with page dots
// and optional "删除" and "保存". A tap closes it, a copy of the picture flying back to its
// thumbnail. The caller sets the fields, then presents it without animation. Main thread only.
#pragma once

#include "app/common/ZoomImageView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class deleteImageDelegate {
public:
    virtual ~deleteImageDelegate() = default;
    virtual void circlePhotoDeleteByIndex(long index) { }
};

class PhotoBrowserViewController : public ui::ViewController,
                                   public ui::ScrollViewDelegate,
                                   public TapSingleDelegate {
public:
    static constexpr long kPageTagBase = 1000;

    PhotoBrowserViewController();
    [[nodiscard]] std::string className() const override { return "PhotoBrowserViewController"; }

    // Set before presentation ----
    // One entry per picture; the caller's own list: "删除" removes the entry from it.
    // Page type 2: a URL. Page type 1: "<kind>#<path under Caches>".
    std::shared_ptr<std::vector<std::string>> urlArray;
    long selectedPhNum = 0;
    long pageType = 0;  // 2 remote, 1 local, anything else loads nothing
    std::vector<std::shared_ptr<ui::Image>> ImageCachArray;  // placeholders of page type 2
    std::vector<ui::Rect> btnRectArray;  // thumbnails in window coordinates
    bool deleteButtonShow = false;
    bool saveButtonShow = false;
    std::weak_ptr<deleteImageDelegate> delegate;
    // Where remote pictures come from; null means ui::ImageLoader::shared().
    std::shared_ptr<ui::ImageLoader> loader;

    // Sets the pictures of page `page` and the page before it.
    void setImageWith(long page);
    void deleteImage();
    void saveImage();
    void hidePhotoBrowser();

    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& photoScrollView() const { return scroll_; }
    [[nodiscard]] const std::shared_ptr<ui::PageControl>& pageControl() const
    {
        return pageControl_;
    }
    [[nodiscard]] const std::vector<std::shared_ptr<ZoomImageView>>& pages() const
    {
        return pages_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& deleteBtn() const { return deleteBtn_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& saveBtn() const { return saveBtn_; }
    [[nodiscard]] long currentPage() const { return oldPage_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    // Overrides of ScrollViewDelegate:
    void scrollViewDidScroll(ui::ScrollView& scroll) override;
    // Overrides of TapSingleDelegate:
    void tapedSingle() override { hidePhotoBrowser(); }

private:
    [[nodiscard]] double pageWidth() const;
    [[nodiscard]] std::shared_ptr<ui::Button> makeButton(const std::string& title, double x);
    void pageBecameCurrent(long page);

    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::PageControl> pageControl_;
    std::vector<std::shared_ptr<ZoomImageView>> pages_;
    std::shared_ptr<ui::Button> deleteBtn_;
    std::shared_ptr<ui::Button> saveBtn_;
    long oldPage_ = 0;
    bool isFirstShow_ = true;
};
