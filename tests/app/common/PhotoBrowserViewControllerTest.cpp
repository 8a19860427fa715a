/*
 * Opens a photo browser on small PNG files written into a temporary home, then swipes, deletes and
 * closes it, checking pages, page dots and delegate calls. A picture's width encodes its index, so
 * the width shown on a page tells which file was loaded there, and 0 means none. The open helper
 * fills the browser's lists and options before presenting it, then runs the clock and layout so
 * the pages can be inspected. Tests that loop over cases dismiss the browser at the end of a case,
 * because the next one installs a new root controller.
 */
#include "app/common/PhotoBrowserViewController.h"

#include "platform/ui/Drive.h"
#include "platform/ui/GraphicsContext.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct DeleteRecorder : deleteImageDelegate {
    std::vector<long> deleted;
    void circlePhotoDeleteByIndex(long index) override { deleted.push_back(index); }
};

class PhotoBrowserViewControllerTest : public ui::testing::UiTest {
protected:
    // Local pictures under Caches/file/img, picture i (20 + i) points wide.
    std::shared_ptr<PhotoBrowserViewController> open(int count, long selected)
    {
        // Entries such as "1#/file/img/p0.png" are resolved below Library/Caches, so the files
        // have to be written to this folder.
        fs::path dir = home_.path() / "Library" / "Caches" / "file" / "img";
        fs::create_directories(dir);
        auto browser = std::make_shared<PhotoBrowserViewController>();
        for (int i = 0; i < count; ++i) {
            // At scale 1 a point is one pixel, so the width read back from the file is the width
            // drawn here.
            ui::ImageContext ctx({ double(20 + i), 30 }, 1);
            // Green is 40 * i, which stays within 255 up to i = 6. The tests here open at most
            // five pictures.
            ctx.context().fillRect({ 0, 0, double(20 + i), 30 }, ui::Color::rgb(200, 40 * i, 60));
            std::string name = "p" + std::to_string(i) + ".png";
            EXPECT_TRUE(ctx.makeImage()->writePNG(dir / name));
            browser->urlArray->push_back("1#/file/img/" + name);
            // The list runs parallel to urlArray, with one starting rectangle per picture.
            browser->btnRectArray.push_back({ 10.0 * i, 100, 80, 80 });
        }
        browser->pageType = 1;
        browser->selectedPhNum = selected;
        browser->deleteButtonShow = true;
        browser->delegate = recorder_;
        root_ = std::make_shared<ui::ViewController>();
        window->setRootViewController(root_);
        // Everything above is set first, so the browser already has its pictures and start page
        // when its view loads.
        root_->presentViewController(browser, false);
        clock->runFor(1);
        window->layoutIfNeeded();
        return browser;
    }
    static double shownWidth(const ZoomImageView& page)
    {
        const auto& image = page.photoView()->image();
        // No picture gives 0, which cannot be mistaken for a real one since the narrowest is 20
        // wide.
        return image ? image->size().width : 0;
    }

    // Members are destroyed in reverse order, so the temporary home goes only after the fixture
    // has let go of root_ and recorder_.
    testsupport::TempHome home_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<DeleteRecorder> recorder_ = std::make_shared<DeleteRecorder>();
};

// Starting on page 3 loads pictures 2 and 3, seen as widths 22 and 23. Page 4 stays empty until it
// is turned to, so a following page is not loaded ahead.
TEST_F(PhotoBrowserViewControllerTest, OpeningLoadsTheStartPageAndTheOneBefore)
{
    auto browser = open(5, 3);
    const auto& pages = browser->pages();
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_EQ(browser->pageControl()->currentPage(), 3);
    EXPECT_EQ(shownWidth(*pages[2]), 22);
    EXPECT_EQ(shownWidth(*pages[3]), 23);
    EXPECT_EQ(shownWidth(*pages[0]), 0);
    EXPECT_EQ(shownWidth(*pages[4]), 0);
    saveArtifact(*window, "photo-browser", "common");
}

TEST_F(PhotoBrowserViewControllerTest, SwipingTurnsOnePageAndLoadsIt)
{
    struct Case {
        const char* name;
        long start;
        std::vector<double> swipes;  // finger travel of each swipe, points
        long page;
    };
    const Case cases[] = {
        { "LeftShowsTheNext", 1, { -220 }, 2 },
        { "TwoLeftMoveTwo", 0, { -220, -220 }, 2 },
        { "RightShowsTheOneBefore", 3, { 220 }, 2 },
        { "NoPageAfterTheLast", 4, { -220 }, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto browser = open(5, c.start);
        for (double dx : c.swipes) {
            // A left swipe runs from x = 300 to 80 and a right swipe from 75 to 295, which keeps
            // the finger on the screen all the way.
            ui::Point from { dx < 0 ? 300.0 : 75.0, 300 };
            ui::drive::drag(*window, from, { from.x + dx, from.y }, 0.2);
            clock->runFor(2);
        }
        double pageWidth = browser->photoScrollView()->bounds().size.width;
        // An exact multiple of the page width means the scroll view has settled on a page. After
        // the last page the swipe has to spring back to 4 * pageWidth.
        EXPECT_EQ(browser->photoScrollView()->contentOffset().x, pageWidth * c.page);
        EXPECT_EQ(browser->pageControl()->currentPage(), c.page);
        EXPECT_EQ(shownWidth(*browser->pages()[static_cast<std::size_t>(c.page)]), 20 + c.page);
        root_->dismissViewController(false);
        clock->runFor(1);
    }
}

TEST_F(PhotoBrowserViewControllerTest, DeletingMovesLaterPagesDown)
{
    struct Case {
        const char* name;
        int count;
        long page;
        std::vector<std::string> left;  // urlArray afterwards
        long currentPage;
        double shownAtCurrent;  // width of the picture on the current page
    };
    // Deleting the middle of three moves p2, 22 wide, down to index 1. Deleting the last leaves
    // index 2 without a page, so the browser steps back to p1, 21 wide.
    const Case cases[] = {
        { "MiddleOfThree", 3, 1, { "1#/file/img/p0.png", "1#/file/img/p2.png" }, 1, 22 },
        { "LastOfThree", 3, 2, { "1#/file/img/p0.png", "1#/file/img/p1.png" }, 1, 21 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by both cases, so the first deletion would otherwise show up in
        // the second.
        recorder_->deleted.clear();
        auto browser = open(c.count, c.page);
        // This copies the pointer and not the list, so the check below sees whether the deletion
        // changed the shared list itself.
        auto urls = browser->urlArray;
        ASSERT_TRUE(browser->deleteBtn());
        ASSERT_TRUE(ui::drive::tap(*browser->deleteBtn()));
        clock->runFor(1);
        // The delegate is given the index the picture had before the pages moved down.
        EXPECT_EQ(recorder_->deleted, (std::vector<long> { c.page }));
        EXPECT_EQ(*urls, c.left);  // the caller's own list
        ASSERT_EQ(browser->pages().size(), c.left.size());
        EXPECT_EQ(browser->pageControl()->currentPage(), c.currentPage);
        EXPECT_EQ(browser->currentPage(), c.currentPage);
        double pageWidth = browser->photoScrollView()->bounds().size.width;
        EXPECT_EQ(browser->photoScrollView()->contentSize().width, pageWidth * c.left.size());
        const auto& current = browser->pages()[static_cast<std::size_t>(c.currentPage)];
        // Page i is centred at i + 0.5 page widths, so the page now at index 1 has to be moved to
        // one and a half widths.
        EXPECT_EQ(current->center().x, pageWidth * (c.currentPage + 0.5));
        EXPECT_EQ(shownWidth(*current), c.shownAtCurrent);
        root_->dismissViewController(false);
        clock->runFor(1);
    }
}

TEST_F(PhotoBrowserViewControllerTest, DeletingTheOnlyPictureClosesWithA95PointFlight)
{
    auto browser = open(1, 0);
    EXPECT_EQ(browser->pageControl()->numberOfPages(), 0);  // no dots for one picture
    ASSERT_TRUE(ui::drive::tap(*browser->deleteBtn()));
    // The clock is not run between the tap and these checks, so both the report and the dismissal
    // have to happen without waiting for the flight.
    EXPECT_EQ(recorder_->deleted, (std::vector<long> { 0 }));
    EXPECT_FALSE(root_->presentedViewController());
    // The copy flying back is on the window until its 0.4 s end.
    std::shared_ptr<ui::ImageView> flight;
    for (const auto& v : window->subviews())
        if (auto iv = std::dynamic_pointer_cast<ui::ImageView>(v))
            flight = iv;
    ASSERT_TRUE(flight);
    EXPECT_EQ(flight->frame().size, (ui::Size { 95, 95 }));
    // Half a second is just past the end of the flight, when the copy has to be gone from the
    // window.
    clock->runFor(0.5);
    EXPECT_FALSE(flight->superview());
}

TEST_F(PhotoBrowserViewControllerTest, LocalEntriesOutsideCachesLeaveThePageEmpty)
{
    // From Library/Caches, "../../outside.png" climbs to the home folder, where this file really
    // exists. An empty page therefore means the path was refused and not that the file was
    // missing.
    fs::path outside = home_.path() / "outside.png";
    ui::ImageContext ctx({ 50, 50 }, 1);
    ASSERT_TRUE(ctx.makeImage()->writePNG(outside));
    // Built by hand because open lists only pictures inside Caches.
    auto browser = std::make_shared<PhotoBrowserViewController>();
    browser->pageType = 1;
    *browser->urlArray = { "1#../../outside.png" };
    root_ = std::make_shared<ui::ViewController>();
    window->setRootViewController(root_);
    root_->presentViewController(browser, false);
    clock->runFor(1);
    ASSERT_EQ(browser->pages().size(), 1u);
    // Had the picture been loaded, the width would be 50.
    EXPECT_EQ(shownWidth(*browser->pages()[0]), 0);
}

}  // namespace
