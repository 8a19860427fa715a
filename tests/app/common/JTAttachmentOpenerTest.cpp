// Where stored files open, with the viewers they open in: a PDF drawn in the PDF viewer (and
// what it says for a broken one), Office documents and archives handed to the file opener
// (recording) when their stored name and bytes say what their name chose, sound and video
// presented in the player, and the rest in the caller's page.
#include "app/common/JTAttachmentOpener.h"

#include "app/common/Alert.h"
#include "app/common/JTMediaPlayerVC.h"
#include "app/common/JTPdfViewerVC.h"
#include "platform/device/FileOpener.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/pdf/PdfDocument.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using attachmentopen::Viewer;

// Walks the codes one by one so that the edges of each range are pinned. The codes outside the
// ranges, which are 0, 2, 8, 9, 22 and 23, must fall through to the web page.
TEST(JTAttachmentOpenerRulesTest, EachFileTypeHasItsViewer)
{
    for (std::uint32_t code = 0; code <= 23; ++code) {
        SCOPED_TRACE(code);
        Viewer expected = Viewer::WebPage;
        if (code == 1)
            expected = Viewer::PdfViewer;
        else if (code >= 3 && code <= 7)
            expected = Viewer::Desktop;
        else if (code >= 10 && code <= 21)
            expected = Viewer::MediaPlayer;
        EXPECT_EQ(attachmentopen::viewerForFileType(code), expected);
    }
}

// Gives each test a navigation stack with one root controller, a cache folder under a temporary
// home and a shared file opener that records instead of launching. Tests pass the root as the
// presenting page and then look at the stack, the presented controller or the opener's lists to
// see where a file went.
class JTAttachmentOpenerTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The recording opener must be the shared one before a file is opened, because
        // openStoredFile is given no opener and the tests read the outcome from this object.
        files = std::make_shared<device::FileOpener>(device::FileLaunch::Record);
        device::FileOpener::setShared(files);
        root = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(root);
        window->setRootViewController(navigation);
        cache = home.path() / "Documents" / "cache";
        std::filesystem::create_directories(cache);
        settle();
    }
    // Takes down the loading view and the shared opener first, then drops the controllers and the
    // window, and drains the clock last so that work still queued by them runs before the base
    // fixture goes.
    void TearDown() override
    {
        Alert::dismissLoadingView();
        device::FileOpener::setShared(nullptr);
        navigation.reset();
        root.reset();
        window.reset();
        clock->runUntilIdle();
        UiTest::TearDown();
    }
    // Runs what is queued, lets half a second pass for timed work such as transitions, then runs
    // whatever that queued in turn. The layout pass comes last so that frames and drawn pages
    // reflect the final state.
    void settle()
    {
        clock->runUntilIdle();
        clock->runFor(0.5);
        clock->runUntilIdle();
        window->layoutIfNeeded();
    }
    // Writes the bytes unchanged under the cache and returns the full path. The stream is a
    // temporary that closes at the end of its statement, so the file is complete before anyone
    // opens it; storing the same name again replaces the old content.
    std::string store(const std::string& name, const std::string& bytes)
    {
        auto path = cache / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Opens the path under a fixed PDF name, so the viewer is chosen by that name and not by the
    // bytes: a broken file still reports the PDF viewer and counts as opened. The result is null
    // when the top controller is something else, so callers assert it.
    std::shared_ptr<JTPdfViewerVC> openPdf(const std::string& path)
    {
        bool opened = false;
        EXPECT_EQ(attachmentopen::openStoredFile(*root, path, "报告.pdf", cache, nullptr, &opened),
            Viewer::PdfViewer);
        EXPECT_TRUE(opened);
        settle();
        return std::dynamic_pointer_cast<JTPdfViewerVC>(navigation->topViewController());
    }

    testsupport::TempHome home;
    std::filesystem::path cache;
    std::shared_ptr<device::FileOpener> files;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(JTAttachmentOpenerTest, APdfOpensInThePdfViewerWithItsPagesDrawn)
{
    const auto path = cache / "report.pdf";
    ASSERT_TRUE(testpdf::writePdf(path, 4));
    auto viewer = openPdf(path.string());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->state(), JTPdfViewerVC::State::Shown);
    EXPECT_EQ(viewer->path(), path.string());
    EXPECT_FALSE(viewer->spinner()->isAnimating());
    EXPECT_TRUE(viewer->messageLabel()->isHidden());
    ASSERT_TRUE(viewer->pdfView()->document());
    EXPECT_EQ(viewer->pdfView()->document()->pageCount(), 4);
    EXPECT_EQ(viewer->pdfView()->pageLabel()->text(), "1 / 4");
    // Samples one point a quarter across and a sixth down the first page, where the generated PDF
    // is expected to be red. This proves that the page was really drawn, which the page count and
    // label alone would not show.
    auto page = viewer->pdfView()->pageImage(0);
    ASSERT_TRUE(page);
    EXPECT_TRUE(
        ui::testing::colorNear(page->pixelColor(page->pixelWidth() / 4, page->pixelHeight() / 6),
            ui::Color::rgb(255, 0, 0)));
    EXPECT_TRUE(files->openedFiles().empty());
    saveArtifact(*window, "pdf-viewer", "common");
}

TEST_F(JTAttachmentOpenerTest, ABrokenPdfSaysWhyInsteadOfPages)
{
    ASSERT_TRUE(testpdf::writePdf(cache / "good.pdf", 3));
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Each case pairs bytes with the message they must lead to. Only the encrypted file has its
    // own text; a cut file, a file of another kind and one with too many pages share the damaged
    // text.
    const std::vector<Case> cases {
        { "cut short", testpdf::truncated(cache / "good.pdf", 60), JTPdfViewerVC::kDamagedText },
        { "not a pdf", "PK\x03\x04 zip", JTPdfViewerVC::kDamagedText },
        { "encrypted", testpdf::encryptedPdf(), JTPdfViewerVC::kEncryptedText },
        // A few kilobytes whose page tree lists one page 160,000 times: past the page bound.
        { "160,000 pages", testpdf::repeatedPagePdf(160000), JTPdfViewerVC::kDamagedText },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto viewer = openPdf(store("broken.pdf", c.bytes));
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->state(), JTPdfViewerVC::State::Failed);
        EXPECT_FALSE(viewer->messageLabel()->isHidden());
        EXPECT_EQ(viewer->messageLabel()->text(), c.message);
        EXPECT_TRUE(viewer->pdfView()->isHidden());
        EXPECT_FALSE(viewer->spinner()->isAnimating());
        // Pops the failed viewer so the next round starts from the root again. Otherwise the top
        // controller could be the viewer of the round before, and its state would be checked in
        // place of the new one.
        navigation->popViewController(false);
        settle();
    }
}

TEST_F(JTAttachmentOpenerTest, OfficeDocumentsAndArchivesGoToTheDesktop)
{
    const std::string zip("PK\x03\x04", 4);
    const std::string ole("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8);
    // The length is given because the signature ends in a zero byte: built from the literal alone,
    // the string would stop at six bytes instead of seven.
    const std::string rar("Rar!\x1a\x07\x00", 7);
    std::vector<std::string> opened;
    // The pairs point at the three signatures above instead of copying them, so those strings must
    // outlive the loop. Each name is used both as the stored name and as the name shown to the
    // user, which makes the two agree.
    for (const auto& [name, bytes] : { std::pair { "报告.docx", &zip },
             std::pair { "old.doc", &ole }, std::pair { "sheet.xlsx", &zip },
             std::pair { "old.xls", &ole }, std::pair { "slides.pptx", &zip },
             std::pair { "all.zip", &zip }, std::pair { "more.rar", &rar } }) {
        SCOPED_TRACE(name);
        const std::string path = store(name, *bytes);
        bool done = false;
        EXPECT_EQ(attachmentopen::openStoredFile(*root, path, name, cache, nullptr, &done),
            Viewer::Desktop);
        EXPECT_TRUE(done);
        opened.push_back(path);
    }
    // Compares whole lists, so the opener must have received each path exactly once and in the
    // order of the calls. The two checks after it make sure that nothing was pushed on the stack
    // and no toast appeared.
    EXPECT_EQ(files->openedFiles(), opened);
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_FALSE(Alert::isAlertViewShowing());
}

// The stored file must be, by its name and by its bytes, what the name the user sees chose: a
// program sent as "zip", "doc" or a docx says it cannot be opened and reaches no desktop.
TEST_F(JTAttachmentOpenerTest, AProgramUnderADocumentsNameSaysItCannotBeOpened)
{
    // Ten bytes with zeros among them, hence the explicit length: without it the string would end
    // before the first zero, after three bytes.
    const std::string program("MZ\x90\x00\x03\x00\x00\x00\x04\x00", 10);
    struct Case {
        const char* stored;
        const char* shownName;
    };
    // The cases fail for different reasons. Some stored names have no extension to go by, some
    // carry the right extension over the wrong bytes, and the last has a stored extension that
    // differs from the one shown.
    for (const Case& c :
        { Case { "9-zip", "zip" }, Case { "2-doc", "doc" }, Case { "9-zip.zip", "zip" },
            Case { "方案.docx", "方案.docx" }, Case { "tool.exe", "x.doc" } }) {
        SCOPED_TRACE(c.stored);
        // Starts as true so that the check below proves the call wrote false. The returned viewer
        // tells only which way was chosen, so it is still Desktop when the opening fails.
        bool done = true;
        EXPECT_EQ(attachmentopen::openStoredFile(
                      *root, store(c.stored, program), c.shownName, cache, nullptr, &done),
            Viewer::Desktop);
        EXPECT_FALSE(done);
        EXPECT_TRUE(ui::drive::findShownByText(*window, "无法打开，暂不支持该文件。"));
        // Lets the toast run out before the next case, so that the text found there belongs to
        // that case and not to this one.
        clock->runFor(1.1);
        EXPECT_FALSE(Alert::isAlertViewShowing());
    }
    EXPECT_TRUE(files->openedFiles().empty());
    // Each of the five cases reached the opener and was turned down there, so the refusal is
    // recorded by the opener and nothing was launched.
    EXPECT_EQ(files->refusedFiles().size(), 5u);
}

TEST_F(JTAttachmentOpenerTest, WhenTheDesktopCannotOpenItTheToastSaysSo)
{
    const std::string inside = store("report.docx", std::string("PK\x03\x04", 4));
    std::filesystem::create_directories(home.path() / "elsewhere");
    // Lies in the same home but beside the cache folder passed to openStoredFile, so the path
    // falls outside the folder files may be opened from.
    const std::string outside = (home.path() / "elsewhere" / "report.docx").string();
    std::ofstream(outside) << "PK";
    struct Case {
        const char* name;
        device::FileLaunch launch;
        std::string path;
    };
    for (const Case& c : { Case { "outside the cache", device::FileLaunch::Record, outside },
             Case { "no display", device::FileLaunch::Unavailable, inside } }) {
        SCOPED_TRACE(c.name);
        // A new opener for each case replaces the one from SetUp, so its empty list speaks for
        // this case alone. TearDown clears whichever opener is shared at the end.
        auto opener = std::make_shared<device::FileOpener>(c.launch);
        device::FileOpener::setShared(opener);
        bool done = true;
        EXPECT_EQ(
            attachmentopen::openStoredFile(*root, c.path, "report.docx", cache, nullptr, &done),
            Viewer::Desktop);
        EXPECT_FALSE(done);
        EXPECT_TRUE(opener->openedFiles().empty());
        EXPECT_TRUE(ui::drive::findShownByText(*window, "无法打开，暂不支持该文件。"));
        clock->runFor(1.1);
        EXPECT_FALSE(Alert::isAlertViewShowing());
    }
}

TEST_F(JTAttachmentOpenerTest, SoundAndVideoPlayAndOtherFilesGoToThePage)
{
    // The name alone picks the player, since the stored content is a single letter in each case.
    // The upper-case MOV shows that the case of the extension does not matter.
    for (const char* name : { "voice.mp3", "clip.mp4", "clip.MOV", "talk.amr" }) {
        SCOPED_TRACE(name);
        bool done = false;
        EXPECT_EQ(
            attachmentopen::openStoredFile(*root, store(name, "x"), name, cache, nullptr, &done),
            Viewer::MediaPlayer);
        EXPECT_TRUE(done);
        auto player = std::dynamic_pointer_cast<JTMediaPlayerVC>(root->presentedViewController());
        ASSERT_TRUE(player);
        EXPECT_EQ(player->fileName(), name);
        // Dismisses the player so that the next round finds its own player as the presented
        // controller.
        root->dismissViewController(false);
        settle();
    }

    // Counts the calls to the page maker: the page must be made once for one opened file, and the
    // very object it returned must end on top of the stack.
    int made = 0;
    auto page = std::make_shared<ui::ViewController>();
    bool done = false;
    EXPECT_EQ(attachmentopen::openStoredFile(
                  *root, store("notes.txt", "hi"), "notes.txt", cache,
                  [&] {
                      ++made;
                      return page;
                  },
                  &done),
        Viewer::WebPage);
    EXPECT_TRUE(done);
    EXPECT_EQ(made, 1);
    settle();
    EXPECT_EQ(navigation->topViewController(), page);
    // Without a page to make, nothing opens.
    EXPECT_EQ(attachmentopen::openStoredFile(
                  *root, store("a.html", "x"), "a.html", cache, nullptr, &done),
        Viewer::WebPage);
    // The flag was still true from the text file above, so false here was written by this call.
    EXPECT_FALSE(done);
    EXPECT_TRUE(files->openedFiles().empty());
}

}  // namespace
