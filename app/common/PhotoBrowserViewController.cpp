// The photo browser. Pages are kept for the browser's life; pictures are set only for the
// current page and the one before it when a page becomes current. Local entries name a path
// under Caches and are read only when that path stays under it.
#include "app/common/PhotoBrowserViewController.h"

#include "app/common/Alert.h"
#include "app/common/PhotoBrowserPages.h"
#include "app/storage/UserFolders.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

PhotoBrowserViewController::PhotoBrowserViewController()
    : urlArray(std::make_shared<std::vector<std::string>>())
{
}

// Until viewDidLoad has built the scroll view, this falls back to the width it will get: 340
// points on a 320-point screen.
double PhotoBrowserViewController::pageWidth() const
{
    return scroll_ ? scroll_->bounds().size.width
                   : ui::Screen::size().width + PhotoBrowserPages::kPageGap;
}

// The button starts 40 points above the bottom edge and is 30 high, which leaves 10 points below
// it. It goes into the root view and not the scroll view, so it stays in place while the pages
// move.
std::shared_ptr<ui::Button> PhotoBrowserViewController::makeButton(
    const std::string& title, double x)
{
    ui::Size screen = ui::Screen::size();
    auto button = std::make_shared<ui::Button>(ui::Rect { x, screen.height - 40, 55, 30 });
    button->setTitle(title);
    button->setTitleColor(ui::Color::white());
    button->setCornerRadius(2);
    button->setClipsToBounds(true);
    button->setBackgroundColor({ 0.1, 0.1, 0.1, 0.3 });
    view()->addSubview(button);
    return button;
}

// Builds one page view per entry up front. A page's position in pages_, its entry in urlArray and
// its tag share one index, and deleteImage has to keep the three in step.
void PhotoBrowserViewController::viewDidLoad()
{
    ui::Size screen = ui::Screen::size();
    view()->setBackgroundColor(ui::Color::black());
    double gap = PhotoBrowserPages::kPageGap;
    // Pages are the screen plus 20 points apart: 20 points of black between pictures.
    scroll_ = std::make_shared<ui::ScrollView>(
        ui::Rect { -gap / 2, 0, screen.width + gap, screen.height });
    scroll_->showsHorizontalScrollIndicator = false;
    scroll_->showsVerticalScrollIndicator = false;
    scroll_->pagingEnabled = true;
    scroll_->setClipsToBounds(true);
    scroll_->setBackgroundColor(ui::Color::black());
    // A null list counts as empty: no pages are built, and the loops over pages do nothing.
    std::size_t count = urlArray ? urlArray->size() : 0;
    scroll_->setContentSize({ static_cast<double>(count) * (screen.width + gap), screen.height });
    auto self = std::static_pointer_cast<PhotoBrowserViewController>(shared_from_this());
    view()->addSubview(scroll_);

    for (std::size_t i = 0; i < count; ++i) {
        auto page = std::make_shared<ZoomImageView>(ui::Rect { 0, 0, screen.width, screen.height });
        page->setCenter(PhotoBrowserPages::pageCenter(static_cast<long>(i), screen));
        page->setUserInteractionEnabled(true);
        page->tapSingleDelegate = self;
        page->loader = loader;
        // The tag is 1000 plus the page index; pageBecameCurrent uses it to tell the current page
        // from the others.
        page->setTag(kPageTagBase + static_cast<long>(i));
        scroll_->addSubview(page);
        pages_.push_back(page);
    }

    pageControl_ = std::make_shared<ui::PageControl>(
        ui::Rect { (screen.width - 20) / 2, screen.height - 40, 20, 10 });
    if (count != 1)
        pageControl_->setNumberOfPages(static_cast<int>(count));
    pageControl_->setCurrentPage(static_cast<int>(selectedPhNum));
    view()->addSubview(pageControl_);
    oldPage_ = selectedPhNum;
    // oldPage_ already names the opening page, so without this flag scrollViewDidScroll would see
    // no change of page and return before setting its picture.
    isFirstShow_ = true;

    scroll_->setDelegate(self);
    // Opening on page 0 leaves the offset where it is, so no scroll callback can be relied on to
    // load the picture; it is set here. For a later page the delegate must be in place before the
    // offset changes below, so that the callback loads it.
    if (selectedPhNum == 0) {
        isFirstShow_ = false;
        setImageWith(selectedPhNum);
    }
    scroll_->setContentOffset({ static_cast<double>(selectedPhNum) * pageWidth(), 0 });

    // The scroll view and the buttons hold these handlers and the controller owns them in turn, so
    // a strong capture would form a cycle and keep the browser alive.
    std::weak_ptr<PhotoBrowserViewController> weak = self;
    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (g.state() != ui::GestureState::Ended)
            return;
        if (auto vc = weak.lock())
            vc->hidePhotoBrowser();
    });
    scroll_->addGestureRecognizer(tap);

    if (deleteButtonShow) {
        deleteBtn_ = makeButton("删除", 20);
        deleteBtn_->addAction(
            [weak](ui::Control&) {
                if (auto vc = weak.lock())
                    vc->deleteImage();
            },
            ui::ControlEvent::TouchUpInside);
    }
    if (saveButtonShow) {
        // 75 is the button's width of 55 plus a margin of 20, matching the delete button's margin
        // on the left.
        saveBtn_ = makeButton("保存", screen.width - 75);
        saveBtn_->addAction(
            [weak](ui::Control&) {
                if (auto vc = weak.lock())
                    vc->saveImage();
            },
            ui::ControlEvent::TouchUpInside);
    }
}

// Runs for every small movement, so it acts only when the page number changes. With pages 340
// points apart, offset 339 still counts as page 0 and 340 as page 1; going back from page 1, the
// first point of movement already makes page 0 current.
void PhotoBrowserViewController::scrollViewDidScroll(ui::ScrollView& scroll)
{
    long page
        = PhotoBrowserPages::pageForOffset(scroll.contentOffset().x, scroll.bounds().size.width);
    if (page == oldPage_ && !isFirstShow_)
        return;
    pageBecameCurrent(page);
}

// Shared by scrolling and deletion. After a deletion the page number can stay the same while the
// picture behind it differs, which scrollViewDidScroll would not notice, so deleteImage calls this
// directly.
void PhotoBrowserViewController::pageBecameCurrent(long page)
{
    oldPage_ = page;
    pageControl_->setCurrentPage(static_cast<int>(page));
    // Page views are kept, so one left zoomed would still be zoomed when the user came back to it.
    for (const auto& view : pages_) {
        if (view->tag() != kPageTagBase + page && view->imageScroll()->zoomScale() > 1)
            view->imageScroll()->setZoomScale(1);
    }
    isFirstShow_ = false;
    setImageWith(page);
}

void PhotoBrowserViewController::setImageWith(long page)
{
    // Page 1 of 3 sets pictures 0 and 1. A page past the end, such as 5 of 3, gives first 4 and
    // end 3, so the loop does not run.
    PhotoBrowserPages::Range range
        = PhotoBrowserPages::imageRange(page, static_cast<long>(pages_.size()));
    for (long i = range.first; i < range.end; ++i) {
        const auto& view = pages_[static_cast<std::size_t>(i)];
        // The page index is used on the list as well, so urlArray must keep one entry per page
        // while the browser is open.
        const std::string& entry = (*urlArray)[static_cast<std::size_t>(i)];
        if (pageType == 2) {
            // ImageCachArray may be shorter than the list; pages beyond it get no placeholder.
            std::shared_ptr<ui::Image> placeholder = i < static_cast<long>(ImageCachArray.size())
                ? ImageCachArray[static_cast<std::size_t>(i)]
                : nullptr;
            view->setImageWithUrl(entry, placeholder);
        } else if (pageType == 1) {
            // An entry "x#/a/b.jpg" gives "/a/b.jpg" and, once the leading slashes are gone,
            // "a/b.jpg". An entry without '#' gives an empty path, and so does one with only
            // slashes after it, because erase then removes everything.
            auto hash = entry.find('#');
            std::string relative
                = hash == std::string::npos ? std::string() : entry.substr(hash + 1);
            // The path must stay under Caches; anything else leaves the page empty.
            // Entries name their path from the Caches folder with a leading "/".
            relative.erase(0, relative.find_first_not_of('/'));
            auto path = NSUtil::filePathOfCaches(relative);
            view->setLocalImage(path ? ui::Image::contentsOfFile(*path) : nullptr);
        }
    }
}

void PhotoBrowserViewController::deleteImage()
{
    long n = static_cast<long>(pages_.size());
    long a = oldPage_;
    // The delegate is told first, while the pages and the list still hold the entry, and also when
    // the browser is about to close because this was the only picture.
    if (auto d = delegate.lock())
        d->circlePhotoDeleteByIndex(a);
    PhotoBrowserPages::Deletion outcome = PhotoBrowserPages::deletePage(a, n);
    if (outcome.closes || a < 0 || a >= n) {
        hidePhotoBrowser();
        return;
    }
    pages_[static_cast<std::size_t>(a)]->removeFromSuperview();
    pages_.erase(pages_.begin() + a);
    if (urlArray && a < static_cast<long>(urlArray->size()))
        urlArray->erase(urlArray->begin() + a);
    pageControl_->setNumberOfPages(static_cast<int>(outcome.pageCount));
    ui::Size screen = ui::Screen::size();
    // Deleting page 1 of 4 turns pages 2 and 3 into 1 and 2. Their centres and tags must follow,
    // or a gap would remain and pageBecameCurrent would compare against old numbers.
    for (long i = a; i < static_cast<long>(pages_.size()); ++i) {
        pages_[static_cast<std::size_t>(i)]->setCenter(PhotoBrowserPages::pageCenter(i, screen));
        pages_[static_cast<std::size_t>(i)]->setTag(kPageTagBase + i);
    }
    scroll_->setContentSize(
        { static_cast<double>(outcome.pageCount) * pageWidth(), screen.height });
    // When a later page has moved into the gap, the scroll offset is already right and only the
    // page's state needs refreshing.
    if (outcome.refreshCurrent) {
        pageBecameCurrent(a);
    } else {
        // The last page went: show the one before it.
        oldPage_ = outcome.currentPage;
        // oldPage_ is updated before the offset moves, so the scroll callback for the new position
        // finds nothing to do. The picture needs no loading: it was set along with the deleted
        // page's when that one became current.
        pageControl_->setCurrentPage(static_cast<int>(outcome.currentPage));
        scroll_->setContentOffset({ static_cast<double>(outcome.currentPage) * pageWidth(), 0 });
    }
}

void PhotoBrowserViewController::saveImage()
{
    if (oldPage_ < 0 || oldPage_ >= static_cast<long>(pages_.size()))
        return;
    auto image = pages_[static_cast<std::size_t>(oldPage_)]->photoView()->image();
    // A page whose picture has not arrived has nothing to save, so the press is ignored.
    if (!image)
        return;
    // The result arrives later, perhaps after the browser has closed; the weak pointer lets it be
    // dropped then. The image is captured by shared pointer and stays alive until the change has
    // run.
    std::weak_ptr<PhotoBrowserViewController> weak
        = std::static_pointer_cast<PhotoBrowserViewController>(shared_from_this());
    device::PhotoLibrary::shared()->performChanges(
        [image](device::PhotoChangeRequest& request) { (void)request.createAsset(*image); },
        [weak](bool success, const std::optional<foundation::Error>& error) {
            // The error is passed by reference, so its text is copied before the work moves to the
            // main queue, where views may be touched.
            std::string text = error ? error->description() : std::string();
            foundation::DispatchQueue::main()->async([weak, success, text] {
                auto vc = weak.lock();
                if (!vc)
                    return;
                if (success) {
                    Alert::showPopInfoWithTimeout(vc->view(), "保存成功");
                    return;
                }
                auto alert = std::make_shared<ui::AlertView>("保存失败", text,
                    std::weak_ptr<ui::AlertViewDelegate>(), "OK", std::vector<std::string> {});
                alert->show();
            });
        });
}

void PhotoBrowserViewController::hidePhotoBrowser()
{
    ui::Window* window = view()->window();
    long count = static_cast<long>(pages_.size());
    // Without a window or a current page there is nothing to animate, and the browser is just
    // dismissed.
    if (window && oldPage_ >= 0 && oldPage_ < count) {
        const auto& page = pages_[static_cast<std::size_t>(oldPage_)];
        ui::Size screen = ui::Screen::size();
        auto flight = std::make_shared<ui::ImageView>(page->photoView()->image());
        flight->setFrame(
            { 0, 0, page->photoView()->frame().width(), page->photoView()->frame().height() });
        flight->setCenter({ screen.width / 2, screen.height / 2 });
        flight->setBackgroundColor(ui::Color::white());
        flight->setContentMode(ui::ContentMode::ScaleAspectFill);
        flight->setClipsToBounds(true);
        // The copy is added to the window and not to this view, so it can go on flying after the
        // dismissal below, which happens at once.
        window->addSubview(flight);
        // Only the origin of this rectangle is used; the final size is the side computed below, 95
        // points for a single picture and 80 otherwise. With no thumbnail known, the copy's top
        // left corner ends at the middle of the screen.
        ui::Rect target = oldPage_ < static_cast<long>(btnRectArray.size())
            ? btnRectArray[static_cast<std::size_t>(oldPage_)]
            : ui::Rect { screen.width / 2, screen.height / 2, 0, 0 };
        double side = PhotoBrowserPages::closingFlightSide(count);
        // The window keeps the copy alive during the flight; the completion handler takes it out
        // again.
        std::weak_ptr<ui::ImageView> weakFlight = flight;
        ui::View::animate(
            0.4,
            [weakFlight, target, side] {
                if (auto f = weakFlight.lock()) {
                    f->setFrame({ target.x(), target.y(), side, side });
                    f->setAlpha(0);
                }
            },
            [weakFlight](bool) {
                if (auto f = weakFlight.lock())
                    f->removeFromSuperview();
            });
    }
    dismissViewController(false);
}
