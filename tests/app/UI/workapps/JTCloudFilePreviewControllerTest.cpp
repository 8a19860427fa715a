// The cloud preview without the web engine, as 10001 in corp 1001 against the stand-in: the
// online request's four parameters, the download button only once an address came, the
// download screen it opens, the toasts and silences of its failures, and which local copies
// and navigations a kept document may load.
#include "app/UI/workapps/JTCloudFilePreviewController.h"

#include "app/UI/chat/JTCloudFileOpening.h"
#include "app/UI/workapps/JTCloudFileDownLoadVC.h"
#include "app/UI/workapps/JTCloudFileRow.h"
#include "app/UI/workapps/WorkAppsScreens.h"
#include "app/api/models/JTWorkRecords.h"
#include "app/common/JTMediaPlayerVC.h"
#include "app/common/JTPdfViewerVC.h"
#include "app/storage/JTCloudFileCache.h"
#include "tests/app/UI/workapps/ConferenceTestSupport.h"

#include "platform/device/FileOpener.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Drive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fixture for the preview tests: each test gets a signed-in session with the work-app screens
// installed, so pages are made through cloudFileScreens() as the app makes them. page_ holds the
// page under test, and a test that loops over cases replaces it on each turn.
class JTCloudFilePreviewTest : public conferencetest::ConferenceUiTest {
protected:
    void SetUp() override
    {
        ConferenceUiTest::SetUp();
        signIn();
        installWorkApps();
    }
    void TearDown() override
    {
        // The log sink and the installed screens outlive a single test, so both are cleared here.
        // The sink matters most: the one set below captures a test's local variables by reference,
        // and a failed ASSERT leaves that test before its own reset.
        foundation::setLogSink(nullptr);
        setCloudFileScreens(nullptr);
        // The page goes before the base fixture takes down what the page was opened in.
        page_.reset();
        ConferenceUiTest::TearDown();
    }

    // The record of `name` in folder 3010 as the folder list gets it.
    std::shared_ptr<JTCloudFileModel> listed(const std::string& name)
    {
        // Stays null when no listed file has this name, which is why callers assert on the result.
        // The callbacks write to these locals by reference, so the function must not return before
        // one of them has run.
        std::shared_ptr<JTCloudFileModel> out;
        bool done = false;
        JTPlatformManager::getCloudFilesListWithDirectoryID(
            std::string("3010"),
            [&](const std::vector<std::shared_ptr<JTCloudFileModel>>& files) {
                for (const auto& f : files)
                    if (f->fileName == name)
                        out = f;
                // Set in the failure callback too, so a refused listing ends the wait at once with
                // its message instead of running into the timeout.
                done = true;
            },
            [&](const JTError& e) {
                ADD_FAILURE() << e.displayText();
                done = true;
            });
        EXPECT_TRUE(wait([&] { return done; }));
        // The listing itself made a request. Forgetting it here lets the tests count just the
        // requests their page makes.
        server_->clearRecordedRequests();
        return out;
    }
    void openOnline(const std::shared_ptr<JTCloudFileModel>& file)
    {
        auto screen = cloudFileScreens()->onlinePreview(file, "1001");
        page_ = std::dynamic_pointer_cast<JTCloudFilePreviewController>(screen);
        // An ASSERT in a helper leaves the helper, not the test that called it, so a wrong screen
        // type shows up as this failure followed by whatever the test does next.
        ASSERT_TRUE(page_);
        open(page_);
    }
    void waitForAddress()
    {
        // The page's own flag ends the wait, whether the address came or was refused. The two
        // settles after it let the answer reach the button and the web view before a test reads
        // them.
        ASSERT_TRUE(wait([&] { return !page_->isAskingAddress(); }));
        settleNetwork();
        settle();
    }

    std::shared_ptr<JTCloudFilePreviewController> page_;
};

TEST_F(JTCloudFilePreviewTest, OnlineAsksFourParametersThenOffersTheDownload)
{
    auto file = listed("report.pdf");
    ASSERT_TRUE(file);
    // A precondition of the test: with an empty path the page would make no request, as the "no
    // path" case below shows, and the wait for a held request would fail for a misleading reason.
    ASSERT_FALSE(file->filePath.empty());
    // The address's answer waits, so the screen is read while it asks, as a user sees it.
    server_->holdNextRequests("GET", "corps/1001/preview_files");
    openOnline(file);
    // One held request proves the page has already asked, so the checks up to the release see the
    // state between question and answer: loading shown, button hidden.
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    EXPECT_TRUE(page_->isOnLine);
    EXPECT_EQ(page_->title(), "report");
    EXPECT_TRUE(loadingShown());
    EXPECT_TRUE(page_->downLoadButton()->isHidden());
    server_->releaseHeldRequests();
    waitForAddress();

    auto asked = requests("GET", "corps/1001/preview_files");
    ASSERT_EQ(asked.size(), 1u);
    // The whole set of fields is compared, so an additional parameter fails the test just as a
    // missing one does. The path is the record's own, and the type is "doc" although the file is a
    // PDF.
    const platformserver::Fields expected { { "path", file->filePath },
        { "follow_redirect", "false" }, { "type", "doc" }, { "version", "1" } };
    EXPECT_EQ(asked[0].queryFields, expected);
    EXPECT_FALSE(loadingShown());
    EXPECT_FALSE(page_->downLoadButton()->isHidden());
    // The corp and file id are looked for inside the address, which leaves its host and port free.
    EXPECT_NE(page_->request().url.find("/preview/1001/3011?type=doc"), std::string::npos);
    // The page stops above the button.
    EXPECT_DOUBLE_EQ(page_->webView()->frame().size.height, 667 - 64 - 64);

    ASSERT_TRUE(ui::drive::tap(*page_->downLoadButton()));
    settle();
    auto download = std::dynamic_pointer_cast<JTCloudFileDownLoadVC>(top());
    ASSERT_TRUE(download);
    // Compares pointers: the download screen must get the very record the preview was opened with,
    // not an equal one.
    EXPECT_EQ(download->fileModel(), file);
    EXPECT_EQ(download->domainID(), "1001");
}

// Four ways to end without an address. A record lacking its path or version is turned down before
// any request and tells the user so. A request that fails leaves no toast. In each case the page
// stays on top, empty and without a download button.
TEST_F(JTCloudFilePreviewTest, OnlineFailuresLeaveAnEmptyPage)
{
    struct Case {
        const char* name;
        // Applied to the listed record before the page opens, to spoil one field at a time.
        std::function<void(JTCloudFileModel&)> change;
        bool refuse;
        const char* toast;
        std::size_t requestsMade;
    };
    for (const Case& c : {
             Case { "no path", [](JTCloudFileModel& f) { f.filePath.clear(); }, false,
                 "该文件无法预览", 0 },
             Case { "no version", [](JTCloudFileModel& f) { f.version.clear(); }, false,
                 "该文件无法预览", 0 },
             Case { "address refused", [](JTCloudFileModel&) {}, true, "", 1 },
             Case { "no such file", [](JTCloudFileModel& f) { f.filePath = "/nowhere.doc"; }, false,
                 "", 1 },
         }) {
        SCOPED_TRACE(c.name);
        server_->clearRecordedRequests();
        // Listed again on each turn, because the previous case may have changed the record it was
        // given.
        auto file = listed("a.b.docx");
        ASSERT_TRUE(file);
        c.change(*file);
        if (c.refuse)
            server_->refuseNextRequests("GET", "corps/1001/preview_files");
        openOnline(file);
        // The toast lasts one second on the clock.
        EXPECT_EQ(toast(), c.toast);
        // Comes after the toast check on purpose: settling moves the clock on, and the toast could
        // be gone by then. Where no request was made the page is not asking, so the wait ends at
        // once.
        waitForAddress();
        EXPECT_EQ(requests("GET", "preview_files").size(), c.requestsMade);
        // An empty string marks the silent cases, and the loading view is checked for those alone.
        if (*c.toast == '\0') {
            EXPECT_FALSE(loadingShown());
        }
        EXPECT_TRUE(page_->downLoadButton()->isHidden());
        EXPECT_TRUE(page_->request().url.empty());
        EXPECT_EQ(top(), page_);
        // Clears what is left on the screen, so that the next case's toast check does not read
        // this one's.
        Alert::dismissLoadingView();
    }
}

// A kept document may load from the cache folder and from nowhere else, with scripts and remote
// content off. Three paths are tried: a real kept copy, a file outside the cache, and a path that
// starts in the cache but climbs out of it.
TEST_F(JTCloudFilePreviewTest, KeptCopyOpensOnlyFromTheCacheWithoutScripts)
{
    auto cache = JTCloudFileCache::current();
    ASSERT_TRUE(cache);
    auto inCache = cache->pathFor("3013", "1", "a.b.docx");
    ASSERT_TRUE(inCache);
    // Opening an ofstream creates no directories, so without this the copy would silently not be
    // written.
    std::filesystem::create_directories(std::filesystem::path(*inCache).parent_path());
    std::ofstream(*inCache) << "doc";
    const std::string outside = (foundation::AppHome::documents() / "other.html").string();
    // The file really exists, so its refusal below comes from where it lies and not from its
    // absence.
    std::ofstream(outside) << "<html></html>";

    struct Case {
        std::string path;
        bool loads;
    };
    std::vector<std::string> lines;
    foundation::setLogSink([&](foundation::LogLevel, std::string_view tag, std::string_view text) {
        if (tag == "CloudPreview" && text.find("refused") != std::string_view::npos)
            lines.emplace_back(text);
    });
    // Reads and empties the collected lines in one go, so each case counts its own refusals and
    // the expected value stays 0 or 1.
    auto refusals = [&] {
        const std::size_t n = lines.size();
        lines.clear();
        return static_cast<int>(n);
    };
    // The third path begins with the kept copy's full path, so a plain prefix comparison would
    // accept it. The first ".." cancels the file name and the rest climb out of its folders.
    for (const Case& c : { Case { *inCache, true }, Case { outside, false },
             Case { *inCache + "/../../../../../other.html", false } }) {
        SCOPED_TRACE(c.path);
        auto screen = cloudFileScreens()->localPreview(c.path, "a", "1001");
        page_ = std::dynamic_pointer_cast<JTCloudFilePreviewController>(screen);
        ASSERT_TRUE(page_);
        open(page_);
        EXPECT_FALSE(page_->isOnLine);
        EXPECT_FALSE(page_->webView()->javaScriptEnabled());
        EXPECT_FALSE(page_->webView()->allowsRemoteContent());
        EXPECT_TRUE(page_->downLoadButton()->isHidden());
        EXPECT_TRUE(requests("GET", "corps/1001").empty());
        // Without an engine an attempted load fails as the engine's would; a refused one never
        // reaches the engine and says why in the log. Either way the user sees the notice.
        EXPECT_EQ(refusals(), c.loads ? 0 : 1);
        EXPECT_FALSE(page_->noticeLabel()->isHidden());
        EXPECT_EQ(page_->noticeLabel()->text(), "无法打开，暂不支持该文件。");
    }
    // The sink holds a reference to the local lines, so it is taken off before they go out of
    // scope.
    foundation::setLogSink(nullptr);
}

// Asks shouldStartLoad directly, without opening a page. A kept document may go to its own file
// but not to the web, another file or about:blank. An online preview may follow http and https but
// neither a file nor a javascript address.
TEST_F(JTCloudFilePreviewTest, NavigationsAKeptDocumentAndAPreviewMayFollow)
{
    auto cache = JTCloudFileCache::current();
    ASSERT_TRUE(cache);
    const std::string copy = cache->pathFor("3013", "1", "a.b.docx").value_or("");
    const std::string copyURL = "file://" + copy;
    auto local
        = std::make_shared<JTCloudFilePreviewController>(ui::WebRequest { copyURL }, "a", false);
    // This constructor takes no request, and the test sets the online flag by hand in place of the
    // screen factory.
    auto online = std::make_shared<JTCloudFilePreviewController>("a", false);
    online->isOnLine = true;
    // Just the argument the method requires: nothing is loaded in it.
    ui::WebView web;
    struct Case {
        std::shared_ptr<JTCloudFilePreviewController> page;
        std::string url;
        bool follows;
    };
    for (const Case& c : {
             Case { local, copyURL, true },
             Case { local, "https://evil.test/", false },
             Case { local, "file:///etc/passwd", false },
             Case { local, "about:blank", false },
             Case { online, "http://127.0.0.1:9/preview/1001/3011?type=doc", true },
             Case { online, "https://docs.test/page2", true },
             Case { online, copyURL, false },
             Case { online, "javascript:alert(1)", false },
         }) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.page->shouldStartLoad(
                      web, ui::WebRequest { c.url }, ui::WebNavigationType::LinkClicked),
            c.follows);
    }
}

// Takes a file from the download screen to the viewer. The extension is compared with its case, so
// "report.pdf" opens and "report.PDF" ends in a toast although both download equally well.
TEST_F(JTCloudFilePreviewTest, ADownloadedPdfOpensInThePdfViewer)
{
    struct Case {
        const char* name;
        bool opens;  // else the toast
    };
    for (const Case& c : { Case { "report.pdf", true }, Case { "report.PDF", false } }) {
        SCOPED_TRACE(c.name);
        auto file = listed(c.name);
        ASSERT_TRUE(file);
        auto download = std::make_shared<JTCloudFileDownLoadVC>(file, "1001");
        open(download);
        ASSERT_TRUE(wait([&] { return !download->isAskingAddress(); }));
        settle();
        ASSERT_TRUE(ui::drive::tap(*download->startButton()));
        // The open button does not exist until the download has finished, so its appearance is the
        // signal to wait for.
        ASSERT_TRUE(wait([&] { return download->openButton() != nullptr; }));
        settleNetwork();
        settle();
        auto cache = JTCloudFileCache::current();
        ASSERT_TRUE(cache);
        // Looks the copy up by id, version and name, as a later visit would. This is the path the
        // viewer must have been given.
        auto kept = cache->existingCopy(file->fileID, file->version, file->fileName);
        ASSERT_TRUE(kept);

        ASSERT_TRUE(ui::drive::tap(*download->openButton()));
        settle();
        auto viewer = std::dynamic_pointer_cast<JTPdfViewerVC>(top());
        if (!c.opens) {
            EXPECT_FALSE(viewer);
            EXPECT_EQ(toast(), "手机不支持查看此文件...");
            continue;
        }
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->path(), *kept);
        EXPECT_EQ(viewer->fileName(), "report.pdf");
    }
}

// A copy already on the disk opens where the download screen's "打开" opens the same file:
// sound and video in the player over the screen, a PDF in the PDF viewer, an Office document
// at the desktop (when its bytes are one), any other file in the kept-copy preview.
TEST_F(JTCloudFilePreviewTest, KeptCopiesOpenWhereTheirDownloadOpenedThem)
{
    // Put in place before any file is opened, so that requests to open a document at the desktop
    // land in this object, whose lists are read at the end.
    auto files = std::make_shared<device::FileOpener>(device::FileLaunch::Record);
    device::FileOpener::setShared(files);
    auto cache = JTCloudFileCache::current();
    ASSERT_TRUE(cache);
    enum class Opens { Player, PdfViewer, Preview, Nothing };
    struct Case {
        std::string fileName;
        Opens opens;
        const char* toast;
    };
    // "take.MOV" plays despite its capitals. The first name carries a folder, which the player
    // must drop from its title: "产品文档/录音.mp3" becomes "录音.mp3".
    for (const Case& c : {
             Case { "产品文档/录音.mp3", Opens::Player, "" },
             Case { "clip.mp4", Opens::Player, "" },
             Case { "take.MOV", Opens::Player, "" },
             Case { "report.pdf", Opens::PdfViewer, "" },
             Case { "main.c", Opens::Preview, "" },
             // Not a Word document by its bytes: the desktop is not asked.
             Case { "plan.docx", Opens::Nothing, "无法打开，暂不支持该文件。" },
         }) {
        SCOPED_TRACE(c.fileName);
        auto path = cache->pathFor("3020", "1", c.fileName);
        ASSERT_TRUE(path);
        std::filesystem::create_directories(std::filesystem::path(*path).parent_path());
        // Every case gets the same four bytes, so the names decide the screen. For plan.docx the
        // bytes decide as well, and "kept" is no Word document.
        std::ofstream(*path) << "kept";
        // A fresh list screen on each turn keeps the screen opened by the previous case from being
        // taken for this one's.
        auto list = std::make_shared<ui::ViewController>();
        open(list);
        const bool opened
            = cloudFileScreens()->openLocalCopy(*list, *path, c.fileName, "title", "1001");
        settle();
        EXPECT_EQ(opened, c.opens != Opens::Nothing);
        // The player is presented over the list, while the PDF viewer and the preview become the
        // top screen, so they are looked for in different places.
        auto player = std::dynamic_pointer_cast<JTMediaPlayerVC>(list->presentedViewController());
        EXPECT_EQ(static_cast<bool>(player), c.opens == Opens::Player);
        if (player) {
            EXPECT_EQ(player->fileName(), std::filesystem::path(c.fileName).filename().string());
            list->dismissViewController(false);
        }
        auto pdf = std::dynamic_pointer_cast<JTPdfViewerVC>(top());
        EXPECT_EQ(static_cast<bool>(pdf), c.opens == Opens::PdfViewer);
        if (pdf)
            EXPECT_EQ(pdf->path(), *path);
        auto preview = std::dynamic_pointer_cast<JTCloudFilePreviewController>(top());
        EXPECT_EQ(static_cast<bool>(preview), c.opens == Opens::Preview);
        if (preview) {
            EXPECT_FALSE(preview->isOnLine);
            EXPECT_EQ(preview->request().url, cloudrow::fileURL(*path));
        }
        EXPECT_EQ(toast(), c.toast);
        EXPECT_TRUE(files->openedFiles().empty());
        // Long enough for a toast to run out before the next case reads it.
        settle(2);
    }
    // Counted over the whole loop: plan.docx is the one file that got as far as the opener, and
    // the opener turned it down.
    EXPECT_EQ(files->refusedFiles().size(), 1u);
    device::FileOpener::setShared(nullptr);
}

}  // namespace
