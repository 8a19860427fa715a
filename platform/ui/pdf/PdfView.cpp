// The page list of PdfView. The layout is arithmetic: every page at the first page's height but
// for the few sized to another shape, whose extra heights are summed in page order, so a page's
// place is found by halving without a number kept for each page. Views exist for the pages on
// screen and one either side, and a state only for pages the drawing queue was asked about. Sizing
// and drawing run on one serial queue per view, visible pages first: a page not yet sized is sized
// there just before it is drawn, and the answer lands on the main queue, where it is kept only when
// it is still for this document and layout. Zoom levels are rounded up to halves, so a pinch draws
// a page a few times, not every frame.
#include "platform/ui/pdf/PdfView.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/pdf/PdfDocument.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {
namespace {

constexpr double kLabelHeight = 24;
constexpr double kLabelWidth = 90;
// Views kept for pages coming on screen, so a scroll does not make one for each page it passes.
constexpr std::size_t kSpareViews = 4;

}  // namespace

// The scroll view's delegate; it holds no owning link back, and the view clears it when it goes.
class PdfView::ScrollHooks : public ScrollViewDelegate {
public:
    explicit ScrollHooks(PdfView* owner)
        : owner_(owner)
    {
    }
    void forget() { owner_ = nullptr; }

    void scrollViewDidScroll(ScrollView&) override
    {
        if (owner_ && !owner_->layingOut_)
            owner_->refresh();
    }
    void scrollViewDidZoom(ScrollView&) override
    {
        if (owner_ && !owner_->layingOut_)
            owner_->refresh();
    }
    std::shared_ptr<View> viewForZooming(ScrollView&) override
    {
        return owner_ && owner_->document_ ? owner_->pagesView_ : nullptr;
    }

private:
    PdfView* owner_;
};

PdfView::PdfView(const Rect& frame)
    : View(frame)
    , scrollView_(std::make_shared<ScrollView>(Rect { 0, 0, frame.width(), frame.height() }))
    , pagesView_(std::make_shared<View>())
    , pageLabel_(std::make_shared<Label>())
    , hooks_(std::make_shared<ScrollHooks>(this))
    , queue_(foundation::DispatchQueue::createSerial("ui.pdf.pages"))
{
    setBackgroundColor(Color::white(0.85));
    scrollView_->minimumZoomScale = 1;
    scrollView_->maximumZoomScale = kMaximumZoom;
    scrollView_->setDelegate(hooks_);
    scrollView_->addSubview(pagesView_);
    addSubview(scrollView_);

    pageLabel_->setFont(Font::system(13));
    pageLabel_->setTextColor(Color::white());
    pageLabel_->setTextAlignment(TextAlignment::Center);
    pageLabel_->setBackgroundColor(Color::black().withAlpha(0.55));
    pageLabel_->setCornerRadius(kLabelHeight / 2);
    pageLabel_->setUserInteractionEnabled(false);
    pageLabel_->setHidden(true);
    addSubview(pageLabel_);
}

PdfView::~PdfView()
{
    hooks_->forget();
    ++generation_;
}

void PdfView::setDocument(std::shared_ptr<PdfDocument> document)
{
    ++generation_;
    document_ = std::move(document);
    showRange(0, -1);
    states_.clear();
    otherShapes_.clear();
    otherShapesExtraBefore_.assign(1, 0);
    // Every page starts at the first page's size: no page is looked at here.
    pageCount_ = document_ ? document_->pageCount() : 0;
    firstPageSize_ = document_ ? document_->firstPageSize() : Size {};
    if (document_)
        states_[0] = PageState { firstPageSize_, true };
    laidOutWidth_ = -1;
    layoutPages();
    scrollView_->setContentOffset({ 0, 0 });
    refresh();
}

// Layout ----

void PdfView::layoutSubviews()
{
    scrollView_->setFrame(bounds());
    pageLabel_->setFrame({ (bounds().width() - kLabelWidth) / 2,
        bounds().height() - kLabelHeight - 16, kLabelWidth, kLabelHeight });
    if (bounds().width() != laidOutWidth_) {
        layoutPages();
        refresh();
    }
}

void PdfView::layoutPages()
{
    laidOutWidth_ = bounds().width();
    // A new width lays the pages out again from zoom 1; the drawn bitmaps no longer fit. The
    // pages are not where they belong until the end: nothing is drawn from the zoom's news.
    layingOut_ = true;
    scrollView_->setZoomScale(1);
    ++generation_;
    for (auto& [index, state] : states_)
        state.pendingScale = 0;
    for (auto& [index, shown] : shown_) {
        shown.view->setFrame(pageFrame(index));
        shown.view->setImage(nullptr);
        shown.drawnScale = 0;
    }
    pagesView_->setTransform(AffineTransform::identity());
    updateContentHeight();
    layingOut_ = false;
}

double PdfView::pageWidth() const
{
    return std::max(1.0, laidOutWidth_ - 2 * kPageGap);
}

double PdfView::firstPageHeight() const
{
    return pageCount_ == 0 ? 0 : pageWidth() * firstPageSize_.height / firstPageSize_.width;
}

std::size_t PdfView::otherShapesBefore(int index) const
{
    return static_cast<std::size_t>(std::partition_point(otherShapes_.begin(), otherShapes_.end(),
                                        [&](const auto& other) { return other.first < index; })
        - otherShapes_.begin());
}

double PdfView::pageTop(int index) const
{
    return kPageGap + index * (firstPageHeight() + kPageGap)
        + pageWidth() * otherShapesExtraBefore_[otherShapesBefore(index)];
}

double PdfView::pageHeight(int index) const
{
    const std::size_t other = otherShapesBefore(index);
    if (other < otherShapes_.size() && otherShapes_[other].first == index) {
        const Size size = otherShapes_[other].second;
        return pageWidth() * size.height / size.width;
    }
    return firstPageHeight();
}

double PdfView::contentHeight() const
{
    if (pageCount_ == 0)
        return 0;
    return kPageGap + pageCount_ * (firstPageHeight() + kPageGap)
        + pageWidth() * otherShapesExtraBefore_.back();
}

int PdfView::firstPageEndingBelow(double y, double margin) const
{
    // Pages are in order, so it is found by halving.
    int low = 0, high = pageCount_;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (pageTop(middle) + pageHeight(middle) + margin <= y)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void PdfView::updateContentHeight()
{
    const double width = laidOutWidth_;
    const double height = contentHeight();
    const double zoom = scrollView_->zoomScale();
    pagesView_->setBounds({ 0, 0, width, height });
    pagesView_->setCenter({ width * zoom / 2, height * zoom / 2 });
    scrollView_->setContentSize({ width * zoom, height * zoom });
}

bool PdfView::pageSized(int index, Size size)
{
    const double oldTop = pageTop(index);
    const double oldHeight = pageHeight(index);
    const double delta = pageWidth() * size.height / size.width - oldHeight;
    if (std::fabs(delta) < 1e-9)
        return false;
    const double extra = size.height / size.width - firstPageSize_.height / firstPageSize_.width;
    const std::size_t other = otherShapesBefore(index);
    otherShapes_.insert(otherShapes_.begin() + static_cast<std::ptrdiff_t>(other), { index, size });
    otherShapesExtraBefore_.insert(
        otherShapesExtraBefore_.begin() + static_cast<std::ptrdiff_t>(other) + 1,
        otherShapesExtraBefore_[other] + extra);
    for (std::size_t i = other + 2; i < otherShapesExtraBefore_.size(); ++i)
        otherShapesExtraBefore_[i] += extra;

    const double zoom = scrollView_->zoomScale();
    const bool above = oldTop + oldHeight <= scrollView_->contentOffset().y / zoom + 1e-9;
    updateContentHeight();
    for (auto& [shownIndex, shown] : shown_)
        shown.view->setFrame(pageFrame(shownIndex));
    // A page above the screen grew or shrank: the content under the screen moved by as much.
    if (above)
        scrollView_->shiftContentOffset({ 0, delta * zoom });
    return true;
}

Rect PdfView::pageFrame(int index) const
{
    if (index < 0 || index >= pageCount_)
        return {};
    return { kPageGap, pageTop(index), pageWidth(), pageHeight(index) };
}

bool PdfView::isPageSized(int index) const
{
    auto it = states_.find(index);
    return it != states_.end() && it->second.sized && it->second.usable;
}

std::vector<int> PdfView::visiblePages() const
{
    std::vector<int> out;
    if (pageCount_ == 0)
        return out;
    const double zoom = scrollView_->zoomScale();
    const double top = scrollView_->contentOffset().y / zoom;
    const double bottom = top + bounds().height() / zoom;
    for (int index = firstPageEndingBelow(top, 0); index < pageCount_ && pageTop(index) < bottom;
         ++index)
        out.push_back(index);
    return out;
}

int PdfView::currentPage() const
{
    if (pageCount_ == 0)
        return -1;
    const double zoom = scrollView_->zoomScale();
    const double middle = (scrollView_->contentOffset().y + bounds().height() / 2) / zoom;
    return std::min(firstPageEndingBelow(middle, kPageGap), pageCount_ - 1);
}

void PdfView::showPage(int index)
{
    if (index < 0 || index >= pageCount_)
        return;
    const double zoom = scrollView_->zoomScale();
    const double y = (pageTop(index) - kPageGap) * zoom;
    scrollView_->setContentOffset(
        { scrollView_->contentOffset().x, std::clamp(y, 0.0, scrollView_->maximumOffset().y) });
    refresh();
}

std::shared_ptr<Image> PdfView::pageImage(int index) const
{
    auto it = shown_.find(index);
    return it == shown_.end() ? nullptr : it->second.view->image();
}

// Drawing ----

double PdfView::wantedScale() const
{
    // Pixels per point of the view, the zoom rounded up to a half.
    return Screen::scale() * std::ceil(scrollView_->zoomScale() * 2 - 1e-9) / 2;
}

void PdfView::showRange(int first, int last)
{
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (it->first >= first && it->first <= last) {
            ++it;
            continue;
        }
        auto view = std::move(it->second.view);
        it = shown_.erase(it);
        view->removeFromSuperview();
        view->setImage(nullptr);
        if (spareViews_.size() < kSpareViews)
            spareViews_.push_back(std::move(view));
    }
    for (int index = first; index <= last; ++index) {
        auto [it, added] = shown_.try_emplace(index);
        if (added) {
            if (spareViews_.empty()) {
                it->second.view = std::make_shared<ImageView>();
                it->second.view->setBackgroundColor(Color::white());
            } else {
                it->second.view = std::move(spareViews_.back());
                spareViews_.pop_back();
            }
            pagesView_->addSubview(it->second.view);
        }
        it->second.view->setFrame(pageFrame(index));
    }
}

void PdfView::refresh()
{
    if (pageCount_ == 0) {
        pageLabel_->setHidden(true);
        return;
    }
    pageLabel_->setHidden(false);
    pageLabel_->setText(std::to_string(currentPage() + 1) + " / " + std::to_string(pageCount_));

    const std::vector<int> visible = visiblePages();
    if (visible.empty())
        return;
    const int first = std::max(0, visible.front() - 1);
    const int last = std::min(pageCount_ - 1, visible.back() + 1);
    showRange(first, last);

    // What is on screen first, then the page above and the one below.
    std::vector<int> order = visible;
    if (first < visible.front())
        order.push_back(first);
    if (last > visible.back())
        order.push_back(last);
    const double scale = wantedScale();
    const double width = pageWidth();
    std::weak_ptr<View> weak = weak_from_this();
    for (int index : order) {
        PageState& page = states_[index];
        const Shown& shown = shown_.at(index);
        if (!page.usable || shown.drawnScale >= scale - 1e-9 || page.pendingScale >= scale - 1e-9)
            continue;
        page.pendingScale = scale;
        ++drawCount_;
        const std::optional<Size> known = page.sized ? std::optional(page.size) : std::nullopt;
        queue_->async([weak, document = document_, index, scale, width, known,
                          generation = generation_] {
            const std::optional<Size> size = known ? known : document->pageSize(index);
            // Pixels per point of the file: the page's width on screen over its width there.
            auto image = size ? document->renderPage(index, scale * width / size->width) : nullptr;
            foundation::DispatchQueue::main()->async([weak, index, scale, measured = !known, size,
                                                         image = std::move(image), generation] {
                if (auto view = std::static_pointer_cast<PdfView>(weak.lock()))
                    view->pageDrawn(index, scale, measured, size, image, generation);
            });
        });
    }
}

void PdfView::pageDrawn(int index, double scale, bool measured, std::optional<Size> size,
    std::shared_ptr<Image> image, unsigned generation)
{
    if (generation != generation_ || index >= pageCount_)
        return;
    PageState& page = states_[index];
    if (page.pendingScale == scale)
        page.pendingScale = 0;
    bool moved = false;
    if (measured && !page.sized) {
        page.sized = true;
        if (size) {
            page.size = *size;
            moved = pageSized(index, *size);
        }
    }
    // A page poppler cannot size or draw stays blank rather than being asked for on every
    // scroll.
    if (!image)
        page.usable = false;
    auto it = shown_.find(index);
    if (image && it != shown_.end() && scale >= it->second.drawnScale) {
        it->second.view->setImage(std::move(image));
        it->second.drawnScale = scale;
    }
    // Pages below moved: others may have come on screen, and the views follow their pages.
    if (moved)
        refresh();
}

}  // namespace ui
