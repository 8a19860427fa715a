#include "platform/ui/pdf/PdfDocument.h"

#include "platform/ui/Image.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace ui {
namespace {

using testing::colorNear;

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
    auto document = PdfDocument::open(path);
    ASSERT_TRUE(document.ok()) << document.error().description();
    EXPECT_EQ((*document)->pageCount(), 3);
    EXPECT_EQ((*document)->pageSize(0), (Size { 200, 300 }));
    EXPECT_EQ((*document)->pageSize(1), (Size { 595, 842 }));
    EXPECT_EQ((*document)->pageSize(2), (Size { 842, 595 }));
    EXPECT_EQ((*document)->pageSize(3), Size {});
    EXPECT_EQ((*document)->pageSize(-1), Size {});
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
    // refused; every page it reports can be drawn.
    for (std::size_t keep = 50; keep < size; keep += size / 7) {
        SCOPED_TRACE(keep);
        auto document = PdfDocument::open(write("cut.pdf", testpdf::truncated(good, keep)));
        if (!document.ok()) {
            EXPECT_EQ(document.error().domain, kPdfErrorDomain);
            continue;
        }
        for (int i = 0; i < (*document)->pageCount(); ++i)
            EXPECT_TRUE((*document)->renderPage(i, 1));
    }
}

TEST_F(PdfDocumentTest, AMissingFileIsUnreadable)
{
    auto document = PdfDocument::open(home.path() / "nowhere.pdf");
    ASSERT_FALSE(document.ok());
    EXPECT_TRUE(document.error().is(kPdfErrorDomain, static_cast<int>(PdfError::Unreadable)));
}

// The fuzz target's corpus, read as the target reads it: each file opens or is refused, and
// every page of one that opens can be drawn.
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
            EXPECT_TRUE((*document)->renderPage(i, 0.5));
    }
    EXPECT_GE(opened, 2);
    EXPECT_GE(refused, 2);
}

}  // namespace
}  // namespace ui
