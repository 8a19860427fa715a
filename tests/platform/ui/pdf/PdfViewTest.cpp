#include "platform/ui/pdf/PdfView.h"

#include "platform/ui/Image.h"
#include "platform/ui/pdf/PdfDocument.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

using testing::colorNear;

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

TEST_F(PdfViewTest, AViewGoneBeforeItsPagesAreDrawnIsLeftAlone)
{
    view->setDocument(open(20));
    view->removeFromSuperview();
    view.reset();
    EXPECT_TRUE(clock->runUntilIdle());
}

}  // namespace
}  // namespace ui
