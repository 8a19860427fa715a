// Pages of a PdfDocument under each other in a scroll view: the wheel and a drag scroll, a
// pinch or Ctrl and the wheel zoom about the fingers or the pointer (up to kMaximumZoom), and a
// label at the bottom says which page is in the middle ("3 / 20"). Only the pages on screen
// (and one either side) are drawn, on a background queue; a page drawn for a smaller zoom is
// drawn again when the zoom grows, and pages far off screen give their bitmaps back. Main
// thread only; the view must be held by a shared_ptr.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <memory>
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
    // Where page `index` lies in the unzoomed content, points.
    [[nodiscard]] Rect pageFrame(int index) const;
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
    struct Page {
        std::shared_ptr<ImageView> view;
        double drawnScale = 0;  // pixels per point of the bitmap shown, 0 for none
        double pendingScale = 0;  // of a drawing on its way
    };

    void layoutPages();
    // Starts drawing what is on screen and lets go of what is far off; updates the label.
    void refresh();
    [[nodiscard]] double wantedScale() const;
    void pageDrawn(int index, double scale, std::shared_ptr<Image> image, unsigned generation);

    std::shared_ptr<PdfDocument> document_;
    std::shared_ptr<ScrollView> scrollView_;
    std::shared_ptr<View> pagesView_;
    std::shared_ptr<Label> pageLabel_;
    std::shared_ptr<ScrollHooks> hooks_;
    std::shared_ptr<foundation::DispatchQueue> queue_;
    std::vector<Page> pages_;
    double laidOutWidth_ = -1;
    // A drawing started for an older document (or width) is dropped when it lands.
    unsigned generation_ = 0;
    int drawCount_ = 0;
};

}  // namespace ui
