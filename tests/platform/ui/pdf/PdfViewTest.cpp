#include "platform/ui/pdf/PdfView.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/pdf/PdfDocument.h"
#include "platform/ui/pdf/internal/PdfDocumentTestApi.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

using internal::PdfDocumentTestApi;
using testing::colorNear;

// Image views anywhere under `view`: the page views of a PdfView.
int imageViewsUnder(const View& view)
{
    int count = 0;
    for (const auto& subview : view.subviews())
        count += (subview->className() == "ImageView" ? 1 : 0) + imageViewsUnder(*subview);
    return count;
}

// A 375-point view: pages are 359 points wide and, at 200 × 300, 538.5 high, one every 546.5.
constexpr double kPageStep = 546.5;

class PdfViewTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        view = std::make_shared<PdfView>(Rect { 0, 0, 375, 667 });
        window->addSubview(view);
        view->layoutIfNeeded();
    }
    void TearDown() override
    {
        view.reset();
        clock->runUntilIdle();
        UiTest::TearDown();
    }
    std::shared_ptr<PdfDocument> open(int pages, const std::string& name = "doc.pdf")
    {
        auto path = home.path() / name;
        EXPECT_TRUE(testpdf::writePdf(path, pages));
        auto document = PdfDocument::open(path);
        EXPECT_TRUE(document.ok());
        return document.ok() ? *document : nullptr;
    }
    std::vector<int> drawnPages() const
    {
        std::vector<int> out;
        for (int i = 0; i < view->document()->pageCount(); ++i)
            if (view->pageImage(i))
                out.push_back(i);
        return out;
    }

    testsupport::TempHome home;
    std::shared_ptr<PdfView> view;
};

TEST_F(PdfViewTest, DrawsOnlyThePagesOnScreenAndTheirNeighbours)
{
    view->setDocument(open(20));
    clock->runUntilIdle();

    EXPECT_EQ(view->visiblePages(), (std::vector<int> { 0, 1 }));
    EXPECT_EQ(drawnPages(), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(view->drawCount(), 3);
    EXPECT_EQ(view->pageLabel()->text(), "1 / 20");
    EXPECT_FALSE(view->pageLabel()->isHidden());
    EXPECT_EQ(view->pageFrame(1), (Rect { 8, 8 + kPageStep, 359, 538.5 }));
    EXPECT_EQ(view->scrollView()->contentSize(), (Size { 375, 8 + 20 * kPageStep }));

    // Drawn for the screen's two pixels per point: 359 points wide.
    auto first = view->pageImage(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixelWidth(), 718);
    EXPECT_TRUE(colorNear(first->pixelColor(200, 200), Color::rgb(255, 0, 0)));
    EXPECT_TRUE(colorNear(first->pixelColor(600, 900), Color::white()));
    EXPECT_TRUE(colorNear(view->pageImage(1)->pixelColor(200, 200), Color::rgb(0, 255, 0)));
}

TEST_F(PdfViewTest, TheWheelMovesToLaterPagesAndLetsTheFirstOnesGo)
{
    view->setDocument(open(20));
    clock->runUntilIdle();

    ASSERT_TRUE(window->scrollWheel({ 100, 300 }, { 0, 10 * kPageStep }));
    clock->runUntilIdle();

    EXPECT_EQ(view->currentPage(), 10);
    EXPECT_EQ(view->pageLabel()->text(), "11 / 20");
    EXPECT_EQ(view->visiblePages(), (std::vector<int> { 10, 11 }));
    EXPECT_EQ(drawnPages(), (std::vector<int> { 9, 10, 11, 12 }));
    EXPECT_EQ(view->drawCount(), 7);
    // Page 10 is the second colour of the cycle.
    EXPECT_TRUE(colorNear(view->pageImage(10)->pixelColor(200, 200), Color::rgb(0, 255, 0)));

    view->showPage(19);
    clock->runUntilIdle();
    EXPECT_EQ(view->pageLabel()->text(), "20 / 20");
    EXPECT_EQ(drawnPages(), (std::vector<int> { 17, 18, 19 }));
}

TEST_F(PdfViewTest, APinchZoomDrawsTheVisiblePagesAgainSharper)
{
    view->setDocument(open(20));
    clock->runUntilIdle();
    ASSERT_EQ(view->drawCount(), 3);

    view->scrollView()->setZoomScale(2);
    clock->runUntilIdle();

    EXPECT_EQ(view->scrollView()->zoomScale(), 2);
    const std::vector<int> visible = view->visiblePages();
    ASSERT_FALSE(visible.empty());
    for (int index : visible) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(view->pageImage(index));
        EXPECT_EQ(view->pageImage(index)->pixelWidth(), 1436);
    }
    // A zoom that rounds to the same half draws nothing more.
    const int after = view->drawCount();
    view->scrollView()->setZoomScale(1.9);
    clock->runUntilIdle();
    EXPECT_EQ(view->drawCount(), after);
    // The zoom stops at its maximum.
    view->scrollView()->setZoomScale(10);
    EXPECT_EQ(view->scrollView()->zoomScale(), PdfView::kMaximumZoom);
}

TEST_F(PdfViewTest, ADrawingOfAReplacedDocumentIsDropped)
{
    auto first = open(3, "first.pdf");
    auto path = home.path() / "second.pdf";
    ASSERT_TRUE(testpdf::writePdf(path, { { 200, 300, 0, 0, 255 } }));
    auto second = PdfDocument::open(path);
    ASSERT_TRUE(second.ok());

    view->setDocument(first);
    view->setDocument(*second);
    clock->runUntilIdle();

    EXPECT_EQ(view->pageLabel()->text(), "1 / 1");
    ASSERT_TRUE(view->pageImage(0));
    EXPECT_TRUE(colorNear(view->pageImage(0)->pixelColor(200, 200), Color::rgb(0, 0, 255)));
    EXPECT_EQ(view->pageImage(1), nullptr);

    view->setDocument(nullptr);
    clock->runUntilIdle();
    EXPECT_TRUE(view->pageLabel()->isHidden());
    EXPECT_EQ(view->currentPage(), -1);
}

// A document of as many pages as a file may have, opened off the main thread as the viewer
// does: the main thread looks up no page, and there are page views only for the pages on screen
// and their neighbours, at the top and at the end alike.
TEST_F(PdfViewTest, ADocumentAtThePageBoundHasViewsOnlyForWhatTheScrollShows)
{
    const auto path = home.path() / "many.pdf";
    ASSERT_TRUE(foundation::FileManager::defaultManager()
                    .writeAtomically(path, testpdf::repeatedPagePdf(PdfDocument::kMaxPages))
                    .ok());
    std::shared_ptr<PdfDocument> document;
    foundation::DispatchQueue::global()->async([&] {
        auto opened = PdfDocument::open(path);
        if (opened.ok())
            document = *opened;
    });
    clock->runUntilIdle();
    ASSERT_TRUE(document);
    const long onMain = PdfDocumentTestApi::pagesLookedUpOnMainThread();

    view->setDocument(document);
    clock->runUntilIdle();
    EXPECT_EQ(view->pageLabel()->text(), "1 / 10000");
    EXPECT_EQ(view->visiblePages(), (std::vector<int> { 0, 1 }));
    EXPECT_EQ(imageViewsUnder(*view->scrollView()), 3);
    ASSERT_TRUE(view->pageImage(1));
    EXPECT_TRUE(colorNear(view->pageImage(1)->pixelColor(200, 200), Color::rgb(255, 0, 0)));
    EXPECT_EQ(view->scrollView()->contentSize(), (Size { 375, 8 + 10000 * kPageStep }));

    view->showPage(9999);
    clock->runUntilIdle();
    EXPECT_EQ(view->pageLabel()->text(), "10000 / 10000");
    EXPECT_EQ(view->visiblePages(), (std::vector<int> { 9998, 9999 }));
    EXPECT_EQ(imageViewsUnder(*view->scrollView()), 3);
    ASSERT_TRUE(view->pageImage(9999));
    EXPECT_EQ(view->pageImage(0), nullptr);
    EXPECT_EQ(PdfDocumentTestApi::pagesLookedUpOnMainThread(), onMain);
}

// Pages not yet sized stand at the first page's size. When the drawing queue sizes one, the pages
// after it move, and a page above the screen takes the scroll with it, so the page at the top
// of the screen stays there; pages never shown are never sized.
TEST_F(PdfViewTest, PagesOfAnotherSizeAreLaidOutWhenSizedAndThePageShownStaysPut)
{
    // Ten portrait pages, then ten landscape ones of 300 × 200 points: 239.33 high on screen.
    std::vector<testpdf::Page> pages;
    for (int i = 0; i < 20; ++i) {
        testpdf::Page page = testpdf::pageOf(i);
        if (i >= 10) {
            page.width = 300;
            page.height = 200;
        }
        pages.push_back(page);
    }
    const auto path = home.path() / "mixed.pdf";
    ASSERT_TRUE(testpdf::writePdf(path, pages));
    auto document = PdfDocument::open(path);
    ASSERT_TRUE(document.ok());
    const double landscape = 359.0 * 200 / 300;

    view->setDocument(*document);
    clock->runUntilIdle();
    EXPECT_EQ(view->scrollView()->contentSize(), (Size { 375, 8 + 20 * kPageStep }));

    view->showPage(15);
    clock->runUntilIdle();
    // Pages 14 to 18 were sized (page 14 above the screen, 15 to 17 on it, 18 below); the
    // rest of the landscape pages still stand at the first page's size.
    for (int index = 0; index < 20; ++index) {
        SCOPED_TRACE(index);
        const bool sized = index <= 2 || (index >= 14 && index <= 18);
        EXPECT_EQ(view->isPageSized(index), sized);
        EXPECT_NEAR(
            view->pageFrame(index).height(), sized && index >= 10 ? landscape : 538.5, 1e-9);
    }
    const double top15 = 8 + 14 * kPageStep + landscape + 8;
    EXPECT_NEAR(view->pageFrame(15).minY(), top15, 1e-9);
    EXPECT_NEAR(view->scrollView()->contentOffset().y, top15 - 8, 1e-9);
    EXPECT_NEAR(
        view->scrollView()->contentSize().height, 8 + 15 * kPageStep + 5 * (landscape + 8), 1e-9);
    EXPECT_EQ(view->visiblePages(), (std::vector<int> { 15, 16, 17 }));
    // The middle of the screen is on page 16.
    EXPECT_EQ(view->pageLabel()->text(), "17 / 20");
    for (int index = 14; index <= 18; ++index) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(view->pageImage(index));
        EXPECT_EQ(view->pageImage(index)->pixelWidth(), 718);
        EXPECT_EQ(view->pageImage(index)->pixelHeight(), 479);
    }
    EXPECT_EQ(imageViewsUnder(*view->scrollView()), 5);
}

// A page poppler gives no usable size for keeps the first page's size and stays blank, and it
// is not asked for again on every scroll; the pages around it are drawn.
TEST_F(PdfViewTest, APageWithoutAUsableSizeStaysBlank)
{
    const auto path = home.path() / "huge-page.pdf";
    ASSERT_TRUE(testpdf::writePdf(
        path, { { 200, 300, 255, 0, 0 }, { 20000, 300, 0, 255, 0 }, { 200, 300, 0, 0, 255 } }));
    auto document = PdfDocument::open(path);
    ASSERT_TRUE(document.ok());
    view->setDocument(*document);
    clock->runUntilIdle();

    EXPECT_TRUE(view->pageImage(0));
    EXPECT_EQ(view->pageImage(1), nullptr);
    EXPECT_TRUE(view->pageImage(2));
    EXPECT_FALSE(view->isPageSized(1));
    EXPECT_EQ(view->pageFrame(1), (Rect { 8, 8 + kPageStep, 359, 538.5 }));
    EXPECT_EQ(view->drawCount(), 3);
    ASSERT_TRUE(window->scrollWheel({ 100, 300 }, { 0, 100 }));
    clock->runUntilIdle();
    EXPECT_EQ(view->drawCount(), 3);
}

TEST_F(PdfViewTest, AViewGoneBeforeItsPagesAreDrawnIsLeftAlone)
{
    view->setDocument(open(20));
    view->removeFromSuperview();
    view.reset();
    EXPECT_TRUE(clock->runUntilIdle());
}

}  // namespace
}  // namespace ui
