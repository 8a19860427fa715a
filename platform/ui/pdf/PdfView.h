// Pages of a PdfDocument under each other in a scroll view: the wheel and a drag scroll, a
// pinch or Ctrl and the wheel zoom about the fingers or the pointer (up to kMaximumZoom), and a
// label at the bottom says which page is in the middle ("3 / 20"). Only the pages on screen
// (and one either side) have views, and only they are sized and drawn, on a background queue; a
// page drawn for a smaller zoom is drawn again when the zoom grows, and a page that leaves the
// screen gives its view and bitmap back. Pages not yet sized are laid out at the first page's
// size; when a page's real size differs, the pages after it move, and the scroll moves with a
// page above the screen, so what is shown stays put. Showing a document costs the main thread
// the same for 20 pages as for PdfDocument::kMaxPages: nothing is done for each page. Main
// thread only; the view must be held by a shared_ptr.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace foundation {
class DispatchQueue;
}

namespace ui {

class ImageView;
class Image;
class PdfDocument;

class PdfView : public View {
public:
    // Space around and between pages, points.
    static constexpr double kPageGap = 8;
    static constexpr double kMaximumZoom = 4;

    explicit PdfView(const Rect& frame = {});
    ~PdfView() override;
    [[nodiscard]] std::string className() const override { return "PdfView"; }

    // Shows `document` from its first page (null shows nothing). Drawing starts at once.
    void setDocument(std::shared_ptr<PdfDocument> document);
    [[nodiscard]] const std::shared_ptr<PdfDocument>& document() const { return document_; }

    [[nodiscard]] const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }
    [[nodiscard]] const std::shared_ptr<Label>& pageLabel() const { return pageLabel_; }
    // The page in the middle of the view, from 0; -1 without a document.
    [[nodiscard]] int currentPage() const;
    // Where page `index` lies in the unzoomed content, points: at the first page's size until
    // the page is sized.
    [[nodiscard]] Rect pageFrame(int index) const;
    // Whether page `index` is laid out at its own size (false also for a page found unusable).
    [[nodiscard]] bool isPageSized(int index) const;
    // Pages that meet the visible part of the content, in order.
    [[nodiscard]] std::vector<int> visiblePages() const;
    // The bitmap shown for page `index`; null while it is not drawn or was given back.
    [[nodiscard]] std::shared_ptr<Image> pageImage(int index) const;
    // Pages sent to the drawing queue so far (each drawing counts).
    [[nodiscard]] int drawCount() const { return drawCount_; }
    // Scrolls so that page `index` starts at the top.
    void showPage(int index);

    // Overrides of View:
    void layoutSubviews() override;

private:
    class ScrollHooks;
    // What the drawing queue has been asked and has answered about one page.
    struct PageState {
        Size size;  // points of the file, once sized
        bool sized = false;  // it has answered for the page's size
        bool usable = true;  // false when that answer was no size, or nothing could be drawn
        double pendingScale = 0;  // of a drawing on its way
    };
    // A page on screen or beside it.
    struct Shown {
        std::shared_ptr<ImageView> view;
        double drawnScale = 0;  // pixels per point of the bitmap shown, 0 for none
    };

    void layoutPages();
    // The layout: every page at the first page's height, but for those sized otherwise, so a
    // page's place is arithmetic over those few (no number is kept for each page).
    [[nodiscard]] double pageWidth() const;
    [[nodiscard]] double firstPageHeight() const;
    // Pages of another shape before `index`.
    [[nodiscard]] std::size_t otherShapesBefore(int index) const;
    [[nodiscard]] double pageTop(int index) const;
    [[nodiscard]] double pageHeight(int index) const;
    [[nodiscard]] double contentHeight() const;
    // The first page whose bottom (plus `margin`) lies below `y`; the page count if none.
    [[nodiscard]] int firstPageEndingBelow(double y, double margin) const;
    // Sets the zooming view and the content size from contentHeight().
    void updateContentHeight();
    // Starts drawing what is on screen and lets go of what is far off; updates the label.
    void refresh();
    // Gives views to the pages from `first` to `last` and takes them from the rest.
    void showRange(int first, int last);
    [[nodiscard]] double wantedScale() const;
    // `measured`: the drawing sized the page, giving `size` (nullopt: it has none).
    void pageDrawn(int index, double scale, bool measured, std::optional<Size> size,
        std::shared_ptr<Image> image, unsigned generation);
    // Lays page `index` out at `size`; a page above the screen moves the scroll with it, so
    // what is shown stays put. False when its height on screen did not change.
    bool pageSized(int index, Size size);

    std::shared_ptr<PdfDocument> document_;
    std::shared_ptr<ScrollView> scrollView_;
    std::shared_ptr<View> pagesView_;
    std::shared_ptr<Label> pageLabel_;
    std::shared_ptr<ScrollHooks> hooks_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
    int pageCount_ = 0;
    Size firstPageSize_;
    // Pages sized to another shape than the first page's, in page order, with the sums of
    // their height over width less the first page's before each (one more, the total, at the
    // end).
    std::vector<std::pair<int, Size>> otherShapes_;
    std::vector<double> otherShapesExtraBefore_ { 0 };
    // Only pages the drawing queue was asked about have a state.
    std::map<int, PageState> states_;
    std::map<int, Shown> shown_;
    std::vector<std::shared_ptr<ImageView>> spareViews_;
    double laidOutWidth_ = -1;
    bool layingOut_ = false;  // the scroll view's news waits for the layout to end
    // A drawing started for an older document (or width) is dropped when it lands.
    unsigned generation_ = 0;
    int drawCount_ = 0;
};

}  // namespace ui
