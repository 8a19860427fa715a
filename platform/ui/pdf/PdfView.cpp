// The page list of PdfView. Drawing runs on one serial queue per view, visible pages first; a
// drawing lands on the main queue and is kept only when it is still for this document and still
// wanted. Zoom levels are rounded up to halves, so a pinch draws a page a few times, not every
// frame.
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
        if (owner_)
            owner_->refresh();
    }
    void scrollViewDidZoom(ScrollView&) override
    {
        if (owner_)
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
    for (auto& page : pages_)
        page.view->removeFromSuperview();
    pages_.clear();
    scrollView_->setZoomScale(1);
    if (document_) {
        pages_.resize(static_cast<std::size_t>(document_->pageCount()));
        for (auto& page : pages_) {
            page.view = std::make_shared<ImageView>();
            page.view->setBackgroundColor(Color::white());
            pagesView_->addSubview(page.view);
        }
    }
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
    const double width = bounds().width();
    laidOutWidth_ = width;
    // A new width lays the pages out again from zoom 1; the drawn bitmaps no longer fit.
    scrollView_->setZoomScale(1);
    ++generation_;
    double y = kPageGap;
    const double pageWidth = std::max(1.0, width - 2 * kPageGap);
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        const Size size = document_->pageSize(static_cast<int>(i));
        const double height = pageWidth * size.height / size.width;
        pages_[i].view->setFrame({ kPageGap, y, pageWidth, height });
        pages_[i].view->setImage(nullptr);
        pages_[i].drawnScale = 0;
        pages_[i].pendingScale = 0;
        y += height + kPageGap;
    }
    const double height = pages_.empty() ? 0 : y;
    pagesView_->setTransform(AffineTransform::identity());
    pagesView_->setFrame({ 0, 0, width, height });
    scrollView_->setContentSize({ width, height });
}

Rect PdfView::pageFrame(int index) const
{
    if (index < 0 || index >= static_cast<int>(pages_.size()))
        return {};
    return pages_[static_cast<std::size_t>(index)].view->frame();
}

std::vector<int> PdfView::visiblePages() const
{
    std::vector<int> out;
    if (pages_.empty())
        return out;
    const double zoom = scrollView_->zoomScale();
    const double top = scrollView_->contentOffset().y / zoom;
    const double bottom = top + bounds().height() / zoom;
    // Pages are in order, so the first one that ends below the top is found by halving.
    auto first = std::partition_point(pages_.begin(), pages_.end(),
        [&](const Page& page) { return page.view->frame().maxY() <= top; });
    for (auto it = first; it != pages_.end() && it->view->frame().minY() < bottom; ++it)
        out.push_back(static_cast<int>(it - pages_.begin()));
    return out;
}

int PdfView::currentPage() const
{
    if (pages_.empty())
        return -1;
    const double zoom = scrollView_->zoomScale();
    const double middle = (scrollView_->contentOffset().y + bounds().height() / 2) / zoom;
    auto it = std::partition_point(pages_.begin(), pages_.end(),
        [&](const Page& page) { return page.view->frame().maxY() + kPageGap <= middle; });
    if (it == pages_.end())
        --it;
    return static_cast<int>(it - pages_.begin());
}

void PdfView::showPage(int index)
{
    if (index < 0 || index >= static_cast<int>(pages_.size()))
        return;
    const double zoom = scrollView_->zoomScale();
    const double y = (pageFrame(index).minY() - kPageGap) * zoom;
    scrollView_->setContentOffset(
        { scrollView_->contentOffset().x, std::clamp(y, 0.0, scrollView_->maximumOffset().y) });
    refresh();
}

std::shared_ptr<Image> PdfView::pageImage(int index) const
{
    if (index < 0 || index >= static_cast<int>(pages_.size()))
        return nullptr;
    return pages_[static_cast<std::size_t>(index)].view->image();
}

// Drawing ----

double PdfView::wantedScale() const
{
    // Pixels per point of the view, the zoom rounded up to a half.
    return Screen::scale() * std::ceil(scrollView_->zoomScale() * 2 - 1e-9) / 2;
}

void PdfView::refresh()
{
    if (pages_.empty()) {
        pageLabel_->setHidden(true);
        return;
    }
    pageLabel_->setHidden(false);
    pageLabel_->setText(std::to_string(currentPage() + 1) + " / " + std::to_string(pages_.size()));

    const std::vector<int> visible = visiblePages();
    if (visible.empty())
        return;
    const int first = std::max(0, visible.front() - 1);
    const int last = std::min(static_cast<int>(pages_.size()) - 1, visible.back() + 1);
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
        if (i >= first && i <= last)
            continue;
        auto& page = pages_[static_cast<std::size_t>(i)];
        if (page.drawnScale > 0) {
            page.view->setImage(nullptr);
            page.drawnScale = 0;
        }
    }

    // What is on screen first, then the page above and the one below.
    std::vector<int> order = visible;
    if (first < visible.front())
        order.push_back(first);
    if (last > visible.back())
        order.push_back(last);
    const double scale = wantedScale();
    std::weak_ptr<View> weak = weak_from_this();
    for (int index : order) {
        auto& page = pages_[static_cast<std::size_t>(index)];
        if (page.drawnScale >= scale - 1e-9 || page.pendingScale >= scale - 1e-9)
            continue;
        page.pendingScale = scale;
        ++drawCount_;
        // Pixels per PDF point: the page's width on screen over its width in the file.
        const double pdfScale
            = scale * page.view->frame().width() / document_->pageSize(index).width;
        queue_->async(
            [weak, document = document_, index, scale, pdfScale, generation = generation_] {
                auto image = document->renderPage(index, pdfScale);
                foundation::DispatchQueue::main()->async(
                    [weak, index, scale, image = std::move(image), generation] {
                        if (auto view = std::static_pointer_cast<PdfView>(weak.lock()))
                            view->pageDrawn(index, scale, image, generation);
                    });
            });
    }
}

void PdfView::pageDrawn(int index, double scale, std::shared_ptr<Image> image, unsigned generation)
{
    if (generation != generation_ || index >= static_cast<int>(pages_.size()))
        return;
    auto& page = pages_[static_cast<std::size_t>(index)];
    if (page.pendingScale == scale)
        page.pendingScale = 0;
    const std::vector<int> visible = visiblePages();
    const bool wanted
        = !visible.empty() && index >= visible.front() - 1 && index <= visible.back() + 1;
    if (!image || !wanted || scale < page.drawnScale)
        return;
    page.view->setImage(std::move(image));
    page.drawnScale = scale;
}

}  // namespace ui
