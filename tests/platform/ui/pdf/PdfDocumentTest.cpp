#include "platform/ui/pdf/PdfDocument.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Image.h"
#include "platform/ui/pdf/internal/PdfDocumentTestApi.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace ui {
namespace {

using internal::PdfDocumentTestApi;
using testing::colorNear;

// Resident memory of the process, bytes.
long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * 4096;
}

class PdfDocumentTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& bytes)
    {
        auto path = home.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    testsupport::TempHome home;
};

TEST_F(PdfDocumentTest, CountsPagesAndTheirSizes)
{
    auto path = home.path() / "mixed.pdf";
    ASSERT_TRUE(testpdf::writePdf(
        path, { { 200, 300, 255, 0, 0 }, { 595, 842, 0, 255, 0 }, { 842, 595, 0, 0, 255 } }));
    const long lookedUp = PdfDocumentTestApi::pagesLookedUp();
    auto document = PdfDocument::open(path);
    ASSERT_TRUE(document.ok()) << document.error().description();
    EXPECT_EQ((*document)->pageCount(), 3);
    EXPECT_EQ((*document)->firstPageSize(), (Size { 200, 300 }));
    // Opening looks at the first page alone; the others are sized when asked.
    EXPECT_EQ(PdfDocumentTestApi::pagesLookedUp() - lookedUp, 1);
    EXPECT_EQ((*document)->pageSize(0), (Size { 200, 300 }));
    EXPECT_EQ((*document)->pageSize(1), (Size { 595, 842 }));
    EXPECT_EQ((*document)->pageSize(2), (Size { 842, 595 }));
    EXPECT_EQ((*document)->pageSize(3), std::nullopt);
    EXPECT_EQ((*document)->pageSize(-1), std::nullopt);
}

// A later page without a usable size no longer refuses the whole file (its pages are not looked
// at when it opens): that page gives no size and is not drawn, the others are.
TEST_F(PdfDocumentTest, ALaterPageWithoutAUsableSizeIsLeftUndrawn)
{
    auto path = home.path() / "huge-page.pdf";
    ASSERT_TRUE(testpdf::writePdf(
        path, { { 200, 300, 255, 0, 0 }, { 20000, 300, 0, 255, 0 }, { 200, 300, 0, 0, 255 } }));
    auto document = PdfDocument::open(path);
    ASSERT_TRUE(document.ok()) << document.error().description();
    EXPECT_EQ((*document)->pageCount(), 3);
    EXPECT_EQ((*document)->pageSize(1), std::nullopt);
    EXPECT_EQ((*document)->renderPage(1, 1), nullptr);
    EXPECT_EQ((*document)->pageSize(2), (Size { 200, 300 }));
    EXPECT_TRUE((*document)->renderPage(2, 1));

    // A first page that large still refuses the file.
    ASSERT_TRUE(testpdf::writePdf(path, { { 20000, 300, 0, 255, 0 }, { 200, 300, 0, 0, 255 } }));
    auto refused = PdfDocument::open(path);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().is(kPdfErrorDomain, static_cast<int>(PdfError::Damaged)));
}

TEST_F(PdfDocumentTest, DrawsAPageWithItsColoursAtTheAskedScale)
{
    auto path = home.path() / "pages.pdf";
    ASSERT_TRUE(testpdf::writePdf(path, 3));
    auto document = PdfDocument::open(path);
    ASSERT_TRUE(document.ok());
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        auto image = (*document)->renderPage(index, 2);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 400);
        EXPECT_EQ(image->pixelHeight(), 600);
        EXPECT_EQ(image->scale(), 2);
        EXPECT_EQ(image->size(), (Size { 200, 300 }));
        const testpdf::Page page = testpdf::pageOf(index);
        // Inside the square (20…120 points), then the white page around it.
        EXPECT_TRUE(
            colorNear(image->pixelColor(140, 140), Color::rgb(page.red, page.green, page.blue)));
        EXPECT_TRUE(
            colorNear(image->pixelColor(50, 50), Color::rgb(page.red, page.green, page.blue)));
        EXPECT_TRUE(colorNear(image->pixelColor(300, 300), Color::white()));
        EXPECT_TRUE(colorNear(image->pixelColor(10, 10), Color::white()));
    }
    EXPECT_EQ((*document)->renderPage(3, 1), nullptr);
    EXPECT_EQ((*document)->renderPage(0, 0), nullptr);
}

TEST_F(PdfDocumentTest, AHugeScaleIsLoweredToTheLargestBitmap)
{
    auto path = home.path() / "one.pdf";
    ASSERT_TRUE(testpdf::writePdf(path, 1));
    auto document = PdfDocument::open(path);
    ASSERT_TRUE(document.ok());
    auto image = (*document)->renderPage(0, 1000);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelHeight(), PdfDocument::kMaxPagePixels);
    EXPECT_LE(image->pixelWidth(), PdfDocument::kMaxPagePixels);
}

TEST_F(PdfDocumentTest, BrokenFilesGiveAnErrorNotACrash)
{
    auto good = home.path() / "good.pdf";
    ASSERT_TRUE(testpdf::writePdf(good, 3));
    const auto size = std::filesystem::file_size(good);
    struct Case {
        const char* name;
        std::string bytes;
        PdfError error;
    };
    const std::vector<Case> cases {
        { "empty", "", PdfError::Damaged },
        { "not a pdf", "PK\x03\x04 this is a zip, not a PDF", PdfError::Damaged },
        { "header only", "%PDF-1.5\n", PdfError::Damaged },
        { "cut after the header", testpdf::truncated(good, 40), PdfError::Damaged },
        { "encrypted", testpdf::encryptedPdf(), PdfError::Encrypted },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = PdfDocument::open(write("broken.pdf", c.bytes));
        ASSERT_FALSE(document.ok());
        EXPECT_TRUE(document.error().is(kPdfErrorDomain, static_cast<int>(c.error)))
            << document.error().description();
    }
    // Cut anywhere past the header, a file either opens with what can be recovered or is
    // refused; every page it gives a size for can be drawn, and only those.
    for (std::size_t keep = 50; keep < size; keep += size / 7) {
        SCOPED_TRACE(keep);
        auto document = PdfDocument::open(write("cut.pdf", testpdf::truncated(good, keep)));
        if (!document.ok()) {
            EXPECT_EQ(document.error().domain, kPdfErrorDomain);
            continue;
        }
        for (int i = 0; i < (*document)->pageCount(); ++i)
            EXPECT_EQ(
                (*document)->renderPage(i, 1) != nullptr, (*document)->pageSize(i).has_value());
    }
}

// A few kilobytes whose page tree lists one page over and over claim as many pages as they like.
// Past the bound the file is refused as damaged before poppler walks a single page; at the bound
// it opens having looked up its first page only, and every page can be sized later.
TEST_F(PdfDocumentTest, APageTreeRepeatingOnePageIsBoundedAndNotWalkedWhenOpened)
{
    struct Case {
        const char* name;
        long pages;
        bool opens;
    };
    const std::vector<Case> cases {
        { "160,000 pages", 160000, false },
        { "one past the bound", PdfDocument::kMaxPages + 1L, false },
        { "a million pages", 1000000, false },
        { "at the bound", PdfDocument::kMaxPages, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = testpdf::repeatedPagePdf(c.pages);
        EXPECT_LT(bytes.size(), 16u * 1024);
        const long lookedUp = PdfDocumentTestApi::pagesLookedUp();
        const long resident = residentBytes();
        auto document = PdfDocument::open(write("repeated.pdf", bytes));
        // poppler's own reading of the file (its cross-reference table) is all the memory
        // an opening may take: a few megabytes here, not a kilobyte for each page.
        if (c.pages <= 160000)
            EXPECT_LT(residentBytes() - resident, 32L << 20);
        if (!c.opens) {
            ASSERT_FALSE(document.ok());
            EXPECT_TRUE(document.error().is(kPdfErrorDomain, static_cast<int>(PdfError::Damaged)))
                << document.error().description();
            EXPECT_EQ(PdfDocumentTestApi::pagesLookedUp() - lookedUp, 0);
            continue;
        }
        ASSERT_TRUE(document.ok()) << document.error().description();
        EXPECT_EQ((*document)->pageCount(), c.pages);
        EXPECT_EQ(PdfDocumentTestApi::pagesLookedUp() - lookedUp, 1);
    }
}

// One document's opening, held half way, keeps no other document from being let go: dropping a
// document returns at once, and poppler lets go of it while the other is still opening.
TEST_F(PdfDocumentTest, DroppingADocumentDoesNotWaitForAnotherBeingOpened)
{
    auto path = home.path() / "small.pdf";
    ASSERT_TRUE(testpdf::writePdf(path, 4));
    std::shared_ptr<PdfDocument> small;
    {
        auto opened = PdfDocument::open(path);
        ASSERT_TRUE(opened.ok());
        small = std::move(*opened);
    }
    // Drawn, so it holds fonts and the like that a drawing of another document may be using.
    ASSERT_TRUE(small->renderPage(0, 1));
    // Documents of the tests before this one are let go on a queue of their own: count once
    // they have gone.
    ASSERT_TRUE(foundation::DispatchQueue::waitForBackgroundIdle(10));
    const int live = PdfDocumentTestApi::liveDocuments();

    std::promise<void> inOpening, letGo;
    auto letGoFuture = letGo.get_future().share();
    bool pauseTimedOut = false;
    PdfDocumentTestApi::setOpenPause([&] {
        inOpening.set_value();
        // Only a failure leaves the pause by its time-out: it keeps a broken build from hanging.
        pauseTimedOut = letGoFuture.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    });
    const auto big = write("big.pdf", testpdf::repeatedPagePdf(PdfDocument::kMaxPages));
    std::thread opener([&] { EXPECT_TRUE(PdfDocument::open(big).ok()); });
    inOpening.get_future().wait();
    PdfDocumentTestApi::setOpenPause(nullptr);

    small.reset();
    EXPECT_TRUE(foundation::DispatchQueue::waitForBackgroundIdle(10));
    // The small one is gone and the big one, still held in its opening, has taken its place.
    EXPECT_EQ(PdfDocumentTestApi::liveDocuments(), live);
    letGo.set_value();
    opener.join();
    EXPECT_FALSE(pauseTimedOut);
}

TEST_F(PdfDocumentTest, AMissingFileIsUnreadable)
{
    auto document = PdfDocument::open(home.path() / "nowhere.pdf");
    ASSERT_FALSE(document.ok());
    EXPECT_TRUE(document.error().is(kPdfErrorDomain, static_cast<int>(PdfError::Unreadable)));
}

// The fuzz target's corpus, read as the target reads it: each file opens or is refused, and
// every page of one that opens that gives a size can be drawn (and only those).
TEST_F(PdfDocumentTest, TheFuzzCorpusOpensOrIsRefused)
{
    const auto folder = std::filesystem::path(ORBALT_SOURCE_DIR) / "fuzz/corpus/fuzz_pdf_pages";
    int opened = 0, refused = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        auto document = PdfDocument::open(entry.path());
        if (!document.ok()) {
            EXPECT_EQ(document.error().domain, kPdfErrorDomain);
            ++refused;
            continue;
        }
        ++opened;
        for (int i = 0; i < (*document)->pageCount(); ++i)
            EXPECT_EQ(
                (*document)->renderPage(i, 0.5) != nullptr, (*document)->pageSize(i).has_value());
    }
    EXPECT_GE(opened, 2);
    EXPECT_GE(refused, 2);
}

}  // namespace
}  // namespace ui
