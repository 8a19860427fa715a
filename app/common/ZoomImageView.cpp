// A photo browser page. A download's callbacks reach the page through a weak pointer and the
// load is cancelled when the page dies, so a late answer never touches a dead page.
#include "app/common/ZoomImageView.h"

#include "app/common/internal/MediaLayout.h"
#include "platform/ui/Screen.h"

#include <algorithm>

// The zoom scroller's delegate, and its pan's (see media::zoomPanShouldBegin).
struct ZoomImageView::Zoom : ui::ScrollViewDelegate, ui::GestureRecognizerDelegate {
    // Both are weak because the page owns these views and this delegate: the delegate must not
    // keep them alive.
    std::weak_ptr<ui::ImageView> photo;
    std::weak_ptr<ui::ScrollView> scroll;
    std::optional<bool> gestureRecognizerShouldBegin(ui::GestureRecognizer& g) override
    {
        // Once the scroller is gone the pan is refused; otherwise the shared media rule decides.
        auto s = scroll.lock();
        return s && media::zoomPanShouldBegin(*s, g);
    }
    std::shared_ptr<ui::View> viewForZooming(ui::ScrollView&) override { return photo.lock(); }
    void scrollViewDidZoom(ui::ScrollView& scroll) override
    {
        // Runs as the zoom changes, so a picture smaller than the page stays in the middle
        // throughout the pinch instead of only at its end.
        if (auto p = photo.lock())
            p->setCenter(centerOfScrollViewContent(scroll));
    }
};

ZoomImageView::ZoomImageView(const ui::Rect& frame)
    : ui::View(frame)
    , scroll_(std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, frame.width(), frame.height() }))
    , photo_(std::make_shared<ui::ImageView>())
    , zoom_(std::make_shared<Zoom>())
{
    scroll_->setClipsToBounds(true);
    scroll_->minimumZoomScale = 1;
    scroll_->maximumZoomScale = 4;
    scroll_->showsHorizontalScrollIndicator = false;
    scroll_->showsVerticalScrollIndicator = false;
    zoom_->photo = photo_;
    zoom_->scroll = scroll_;
    scroll_->setDelegate(zoom_);
    scroll_->panGestureRecognizer()->setDelegate(zoom_);
    addSubview(scroll_);

    ui::Size screen = ui::Screen::size();
    // A provisional frame, in the middle of the screen, that lasts until adjustFrame() has a
    // picture to measure.
    photo_->setFrame({ 0, 0, 90, 90 });
    photo_->setCenter({ screen.width / 2, screen.height / 2 });
    photo_->setUserInteractionEnabled(true);
    scroll_->addSubview(photo_);

    // The recognisers' actions run while this view holds them; a plain pointer would dangle
    // only after the view is gone, when the view has already detached them.
    ZoomImageView* self = this;
    auto doubleTap = std::make_shared<ui::TapGestureRecognizer>([self](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureState::Ended)
            self->doubleTapped(g.locationInView(nullptr));
    });
    doubleTap->numberOfTapsRequired = 2;
    auto singleTap = std::make_shared<ui::TapGestureRecognizer>([self](ui::GestureRecognizer& g) {
        if (g.state() != ui::GestureState::Ended)
            return;
        if (auto d = self->tapSingleDelegate.lock())
            d->tapedSingle();
    });
    // Without this the first tap of a double tap would already report a single one to the
    // delegate. The price is that a single tap is reported only after the double tap has failed.
    singleTap->requireGestureRecognizerToFail(doubleTap);
    addGestureRecognizer(singleTap);
    addGestureRecognizer(doubleTap);
}

ZoomImageView::~ZoomImageView()
{
    // A load_ of 0 means nothing is running: downloadFinished() resets it, so a finished load is
    // not cancelled.
    if (activeLoader_ && load_)
        activeLoader_->cancel(load_);
}

// Half the content, plus half of whatever room is left over on each axis. In a 320 × 568 page,
// content of 320 × 240 gives dx = 0 and dy = 164, so the centre is (160, 284). Where content
// exceeds the page the spare room is clamped to 0 and the centre is simply the content's own.
ui::Point ZoomImageView::centerOfScrollViewContent(const ui::ScrollView& scroll)
{
    ui::Size bounds = scroll.bounds().size;
    ui::Size content = scroll.contentSize();
    double dx = std::max(0.0, (bounds.width - content.width) / 2);
    double dy = std::max(0.0, (bounds.height - content.height) / 2);
    return { content.width / 2 + dx, content.height / 2 + dy };
}

void ZoomImageView::recentre()
{
    photo_->setCenter(centerOfScrollViewContent(*scroll_));
}

// Clears the marks of the previous load, cancels it, then shows the placeholder and starts the new
// one. The page must already be owned by a shared_ptr, since shared_from_this() throws otherwise.
void ZoomImageView::setImageWithUrl(const std::string& url, std::shared_ptr<ui::Image> placeholder)
{
    if (failure_) {
        failure_->removeFromSuperview();
        failure_.reset();
    }
    if (indicator_)
        indicator_->removeFromSuperview();
    // Has to come before activeLoader_ is replaced: the id belongs to the loader that issued it.
    if (activeLoader_ && load_)
        activeLoader_->cancel(load_);

    ui::Size screen = ui::Screen::size();
    indicator_ = std::make_shared<HZIndicatorView>();
    indicator_->setViewMode(1);
    indicator_->setCenter({ screen.width / 2, screen.height / 2 });
    addSubview(indicator_);
    photo_->setImage(std::move(placeholder));

    // Remembered apart from the public `loader`, which may be changed while this load runs; the
    // cancel must reach the loader that started it.
    activeLoader_ = loader ? loader : ui::ImageLoader::shared();
    auto weak = std::static_pointer_cast<ZoomImageView>(shared_from_this());
    std::weak_ptr<ZoomImageView> w = weak;
    // Tied to this load's own mark, so late progress from an earlier load cannot move the mark of
    // a newer one.
    std::weak_ptr<HZIndicatorView> mark = indicator_;
    load_ = activeLoader_->load(
        url, { .retryFailed = true },
        [mark](std::size_t received, std::size_t expected) {
            auto m = mark.lock();
            // An expected size of 0 gives no ratio to show and would divide by zero. Otherwise 250
            // of 1000 bytes gives 0.25.
            if (!m || expected == 0)
                return;
            double p = static_cast<double>(received) / static_cast<double>(expected);
            m->setProgresses(p);
            if (p >= 1)
                m->removeFromSuperview();
        },
        [w](std::shared_ptr<ui::Image> image, std::optional<foundation::Error> error,
            ui::ImageCacheType) {
            // An answer without an error but also without a picture counts as a failure.
            if (auto page = w.lock())
                page->downloadFinished(image, error.has_value() || !image);
        });
}

void ZoomImageView::downloadFinished(const std::shared_ptr<ui::Image>& image, bool failed)
{
    load_ = 0;
    if (indicator_) {
        indicator_->removeFromSuperview();
        indicator_.reset();
    }
    ui::Size screen = ui::Screen::size();
    if (failed) {
        failure_ = std::make_shared<ui::Label>();
        // Centred on the screen: at 320 × 568 the 200 × 40 label starts at (60, 264).
        failure_->setFrame({ (screen.width - 200) / 2, (screen.height - 40) / 2, 200, 40 });
        failure_->setCornerRadius(2);
        failure_->setClipsToBounds(true);
        failure_->setFont(ui::Font::system(14));
        failure_->setBackgroundColor({ 0.1, 0.1, 0.1, 0.3 });
        failure_->setTextColor(ui::Color::white());
        failure_->setTextAlignment(ui::TextAlignment::Center);
        failure_->setText("原图加载失败...");
        addSubview(failure_);
        return;
    }
    photo_->setImage(image);
    std::weak_ptr<ZoomImageView> w = std::static_pointer_cast<ZoomImageView>(shared_from_this());
    ui::View::animate(0.4, [w] {
        if (auto page = w.lock())
            page->adjustFrame();
    });
    // Set only on success, and it is what enables the double tap; a failed load returns before
    // this.
    downloaded_ = true;
}

void ZoomImageView::setLocalImage(std::shared_ptr<ui::Image> image)
{
    photo_->setImage(std::move(image));
    adjustFrame();
}

// The width always fills the page and the height follows the picture's proportions: at 320 wide,
// an 800 × 600 picture becomes 320 × 240, and an 800 × 2400 one becomes 320 × 960 and scrolls. The
// content size is set before recentre(), which reads it. Without a usable picture the old frame
// stays.
void ZoomImageView::adjustFrame()
{
    const auto& image = photo_->image();
    if (!image || image->size().width <= 0)
        return;
    double w = scroll_->bounds().size.width;
    ui::Size picture = image->size();
    photo_->setFrame({ 0, 0, w, w * picture.height / picture.width });
    scroll_->setContentSize(photo_->frame().size);
    recentre();
}

void ZoomImageView::layoutSubviews()
{
    scroll_->setFrame({ 0, 0, bounds().size.width, bounds().size.height });
    // While zoomed in the picture is left alone, because adjustFrame() would put the unzoomed
    // frame and content size back under the reader's fingers.
    if (scroll_->zoomScale() <= 1)
        adjustFrame();
}

void ZoomImageView::doubleTapped(ui::Point inWindow)
{
    // Local pictures zoom by pinch only.
    if (!downloaded_)
        return;
    if (scroll_->zoomScale() <= 1) {
        ui::Size size = scroll_->bounds().size;
        ui::Size photo = photo_->frame().size;
        ui::Size zoomed;
        // A landscape photo is zoomed until it fills the screen's height. On a 320 × 568 page a
        // 320 × 240 photo gives a factor of 568 / 240, about 2.37, and so a visible area of about
        // 135 × 240. Square and portrait photos, and one with no height, take the fixed factor of
        // 2 below.
        if (photo.height > 0 && photo.width / photo.height > 1) {
            double factor = ui::Screen::size().height / photo.height;
            zoomed = { size.width / factor, size.height / factor };
        } else {
            zoomed = { size.width / 2, size.height / 2 };
        }
        // The tap arrives in window coordinates, while the rectangle is laid out in the photo's
        // own; it is centred on the tapped point, so that detail is what grows.
        ui::Point c = photo_->convertPointFrom(inWindow, nullptr);
        scroll_->zoomToRect(
            { c.x - zoomed.width / 2, c.y - zoomed.height / 2, zoomed.width, zoomed.height }, true);
    } else {
        scroll_->setZoomScale(1, true);
    }
    recentre();
}
