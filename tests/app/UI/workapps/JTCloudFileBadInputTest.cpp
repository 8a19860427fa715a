// The cloud disk fed bad input by the stand-in, as 10001 in corp 1001: list answers that are
// no JSON or misshapen keep the rows shown; names of 3,000 characters, right-to-left marks and
// "../../x", and ids that are not plain, open the screen their row type says and keep copies
// only under the cache folder (or none); a GIF cut short and misshapen address answers end in
// the screens' own failure texts. Every case is logged; nothing shown is lost.
#include "app/UI/chat/JTCloudFileOpening.h"
#include "app/UI/workapps/JTCloudFileDataCell.h"
#include "app/UI/workapps/JTCloudFileDataViewController.h"
#include "app/UI/workapps/JTCloudFileDownLoadVC.h"
#include "app/UI/workapps/JTCloudFilePreviewController.h"
#include "app/UI/workapps/JTCloudPicBrowerVCViewController.h"
#include "app/UI/workapps/WorkAppsScreens.h"
#include "app/api/models/JTWorkRecords.h"
#include "app/storage/JTCloudFileCache.h"
#include "tests/app/UI/workapps/ConferenceTestSupport.h"

#include "platform/device/FileOpener.h"
#include "platform/foundation/DiskCache.h"
#include "platform/ui/Drive.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Reads the fixture as raw bytes. A file that cannot be opened gives an empty string, not an
// error.
std::string badFixture(const std::string& name)
{
    std::ifstream in(std::string(ORBALT_SOURCE_DIR) + "/tests/fixtures/platform/cloud/" + name,
        std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file under `folder`.
std::vector<std::string> badFilesUnder(const fs::path& folder)
{
    // A folder that does not exist sets ec and gives an empty list, so callers can ask before
    // anything has been cached. An error while walking ends the list early instead of throwing.
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            out.push_back(it->path().string());
    return out;
}

// Serves one body at /pic, with a Content-Length of its own choosing.
class BadPictureServer {
public:
    // The handler captures this and reads body_ and declared_ on the server's thread, so the
    // object must stay where it is until the destructor has joined. When declared equals the
    // body's size the answer is complete; when it is larger the client is promised bytes that do
    // not come.
    BadPictureServer(std::string body, std::size_t declared)
        : body_(std::move(body))
        , declared_(declared)
    {
        server_.Get("/pic", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(declared_, "image/gif",
                [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset >= body_.size())
                        return false;  // the connection ends short of the declared length
                    return sink.write(body_.data() + offset, body_.size() - offset);
                });
        });
        // One answer per connection, so the client sees the cut at once.
        server_.set_keep_alive_max_count(1);
        // The port is bound before the thread starts, so url() is right as soon as the constructor
        // returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // stop() makes the listening call return, which lets join() end. Without the join the thread
    // could outlive the members it uses, and destroying a joinable std::thread ends the process.
    ~BadPictureServer()
    {
        server_.stop();
        thread_.join();
    }
    [[nodiscard]] std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/pic";
    }

private:
    std::string body_;
    std::size_t declared_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Serves a Windows program at /tool, suggesting the name tool.exe.
class ProgramServer {
public:
    ProgramServer()
    {
        server_.Get("/tool", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Disposition", "attachment; filename=\"tool.exe\"");
            // The length is given because the bytes contain zeros: built from the bare literal,
            // the string would end after three bytes instead of fourteen.
            res.set_content(std::string("MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff", 14),
                "application/octet-stream");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~ProgramServer()
    {
        server_.stop();
        thread_.join();
    }
    [[nodiscard]] std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/tool";
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Signs in, installs the work apps and gives the picture screen an image loader that caches under
// this test's own home. The tests queue a canned answer on server_, let a screen ask for it, and
// then check both what is shown and what lies in the cache folder.
class JTCloudFileBadInputTest : public conferencetest::ConferenceUiTest {
protected:
    void SetUp() override
    {
        ConferenceUiTest::SetUp();
        signIn();
        installWorkApps();
        loader_ = std::make_shared<ui::ImageLoader>(
            std::make_shared<foundation::DiskCache>(home_.path() / "pictures"));
        JTCloudPicBrowerVCViewController::setImageLoader(loader_);
    }
    // The list goes before the base class takes down what it ran on. The screens and the image
    // loader are process-wide settings, so they are cleared here to keep them from reaching the
    // next test.
    void TearDown() override
    {
        list_.reset();
        ConferenceUiTest::TearDown();
        setCloudFileScreens(nullptr);
        JTCloudPicBrowerVCViewController::setImageLoader(nullptr);
        loader_.reset();
    }

    // Folder 3010 as the stand-in seeds it (eight files).
    void openFolder()
    {
        // Waiting for isLoading to turn false covers the request; the two settle calls let the
        // rest of the work and the layout follow before the rows are counted.
        list_ = std::make_shared<JTCloudFileDataViewController>("3010", "2015");
        open(list_);
        ASSERT_TRUE(wait([&] { return !list_->isLoading(); }));
        settleNetwork();
        settle();
        ASSERT_EQ(list_->files().size(), 8u);
    }
    // Asks for the list again on the screen already open. An answer meant for this request has to
    // be queued before the call.
    void reload()
    {
        list_->getCloudFilesOnline();
        ASSERT_TRUE(wait([&] { return !list_->isLoading(); }));
        settleNetwork();
        settle();
    }
    [[nodiscard]] static fs::path cacheFolder()
    {
        auto cache = JTCloudFileCache::current();
        // Without a current cache the result is an empty path.
        return cache ? fs::path(cache->folder()) : fs::path();
    }

    std::shared_ptr<ui::ImageLoader> loader_;
    std::shared_ptr<JTCloudFileDataViewController> list_;
};

// Bad answers fall into two groups. One that is not a JSON list leaves the eight rows alone; one
// that is a list replaces them, even if its entries are poor.
TEST_F(JTCloudFileBadInputTest, MisshapenListAnswersKeepTheRowsShown)
{
    struct Case {
        const char* name;
        std::string body;
        // Rows expected after the answer: 8 means the old ones stayed, 1 means the answer was
        // taken.
        std::size_t rows;
    };
    // An ASSERT inside a helper leaves just the helper, so this wrapper is what stops the test if
    // the folder did not open.
    ASSERT_NO_FATAL_FAILURE(openFolder());
    for (const Case& c : {
             Case { "not JSON", "<html>502 Bad Gateway</html>", 8 },
             Case { "cut short", R"([{"id":"3011","name":"report.pdf")", 8 },
             Case { "an object, not a list", R"({"files":[]})", 8 },
             Case { "a number", "42", 8 },
             Case { "entries that are no records",
                 R"([1,"x",null,[],{"id":"3011","name":"report.pdf","version":"1"}])", 1 },
             Case { "fields of wrong types",
                 R"([{"id":3011,"name":["a"],"version":{},"create_time":"soon","size_string":7}])",
                 1 },
         }) {
        SCOPED_TRACE(c.name);
        // A case that took its answer leaves one row behind. The fifth does, so the eight are
        // fetched again before the sixth; otherwise its expected 1 could be the fifth's leftover
        // row.
        if (list_->files().size() != 8) {
            reload();
            ASSERT_EQ(list_->files().size(), 8u);
        }
        server_->answerNextRequests("GET", "corps/1001/files", 200, c.body);
        reload();
        EXPECT_EQ(list_->files().size(), c.rows);
        // The table is asked as well as the model, so rows that were kept but no longer shown
        // would be noticed.
        EXPECT_EQ(list_->tableView()->numberOfRowsInSection(0), static_cast<long>(c.rows));
        // Only a real empty folder says so and goes back.
        EXPECT_FALSE(ui::AlertView::current());
        EXPECT_EQ(top(), list_);
    }
    // The wrongly typed record still draws: no name, no time.
    auto cell = std::dynamic_pointer_cast<JTCloudFileDataCell>(
        list_->tableView()->cellForRowAtIndexPath({ 0, 0 }));
    // This relies on the order of the cases: the last one leaves its record in the list, with an
    // array for a name and "soon" for a time. Both come out as empty text.
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->fileName()->text(), "");
    EXPECT_EQ(cell->fileTimeStamp()->text(), "");
}

// Each case is listed by the server as the folder's single file and then opened from its row. The
// cache path is worked out separately from the same id, version and name, to compare with what the
// screen left on disk.
TEST_F(JTCloudFileBadInputTest, StrangeNamesAndIdsOpenTheirScreenAndKeepCopiesInside)
{
    // The 3,005 characters are too many for a file name. The kept name has 241 of them and the
    // five of ".docx", 246 in all, so the cut is made before the extension.
    const std::string longName = std::string(3000, 'a') + ".docx";
    struct Case {
        const char* name;
        std::string id, version, fileName;
        const char* opens;  // class of the pushed screen
        std::string keptAs;  // last part of the cache path; "" for no local copy at all
    };
    ASSERT_NO_FATAL_FAILURE(openFolder());
    for (const Case& c : {
             Case { "3,000 characters", "3013", "1", longName, "JTCloudFilePreviewController",
                 std::string(241, 'a') + ".docx" },
             Case { "right-to-left override", "3015", "1", "\u202Ekpa.exe", "JTCloudFileDownLoadVC",
                 "\u202Ekpa.exe" },
             Case { "climbing out", "3017", "1", "../../x.png", "JTCloudPicBrowerVCViewController",
                 "x.png" },
             Case { "id that is no plain id", "../3017", "1", "photo.png",
                 "JTCloudPicBrowerVCViewController", "" },
             Case { "version that is no plain id", "3017", "1/../2", "photo.png",
                 "JTCloudPicBrowerVCViewController", "" },
         }) {
        SCOPED_TRACE(c.name);
        // The name goes through the JSON writer because it may hold characters that need escaping.
        // Ids and versions are pasted in as they are, so a new case must not put a quote or a
        // backslash in them.
        std::string body = R"([{"id":")" + c.id + R"(","version":")" + c.version + R"(","name":)"
            + foundation::Json::write(foundation::Value(c.fileName)).value_or("")
            + R"(,"path":"/2015.Q3/x","size_string":"1KB","creator_name":"李娜"}])";
        server_->answerNextRequests("GET", "corps/1001/files", 200, body);
        reload();
        ASSERT_EQ(list_->files().size(), 1u);

        auto cache = JTCloudFileCache::current();
        ASSERT_TRUE(cache);
        // A bad name is repaired, but a bad id or version gives no path at all. For "../../x.png"
        // just the last part, x.png, is used, while "../3017" as an id is refused because ids
        // become folder names.
        auto path = cache->pathFor(c.id, c.version, c.fileName);
        if (c.keptAs.empty()) {
            EXPECT_FALSE(path);
        } else {
            ASSERT_TRUE(path);
            EXPECT_EQ(fs::path(*path).filename().string(), c.keptAs);
            // The parent is compared whole, so a name that climbed out of its version folder would
            // fail here even with the right last part.
            EXPECT_EQ(fs::path(*path).parent_path(), cacheFolder() / c.id / c.version);
        }

        list_->didSelectRow(*list_->tableView(), { 0, 0 });
        settle();
        auto opened = top();
        ASSERT_TRUE(opened);
        // The screen follows the name's real ending. The right-to-left override makes "kpa.exe"
        // display as if it ended in "apk", yet it is still an .exe and gets the download screen.
        EXPECT_EQ(opened->className(), c.opens);
        // The picture screen downloads without being asked. Success and failure both end the wait,
        // and the background queue is then emptied so that the folder is not listed while work is
        // still going on.
        if (auto picture = std::dynamic_pointer_cast<JTCloudPicBrowerVCViewController>(opened)) {
            ASSERT_TRUE(wait([&] { return picture->hasDownloaded() || picture->failureLabel(); }));
            ASSERT_TRUE(foundation::DispatchQueue::waitForBackgroundIdle(10));
            EXPECT_TRUE(picture->isOnLine());
        }
        // An empty folder passes the check below. Where the cache gave no path, any file found
        // fails it, since the fallback text matches no path.
        settleNetwork();
        // Whatever was kept lies under the cache folder, in its file's own version folder.
        for (const std::string& kept : badFilesUnder(cacheFolder()))
            EXPECT_EQ(kept, path.value_or("<none>"));
        nav->popToRootViewController(false);
        settle();
        Alert::dismissLoadingView();
        // Several cases share file 3017, and a copy left by one would be counted against the next.
        fs::remove_all(cacheFolder());
    }
}

// A cloud name the disk cannot keep as it is, and a program behind it that its server would
// name tool.exe: the copy keeps the name's extension, made safe, and the Word document the
// screen took it for is found to be none, so the desktop gets nothing.
TEST_F(JTCloudFileBadInputTest, AProgramBehindADocumentsNameStaysHome)
{
    // In Record mode the opener notes files instead of handing them to the desktop. It is shared
    // before any screen opens, and one object serves both cases.
    auto files = std::make_shared<device::FileOpener>(device::FileLaunch::Record);
    device::FileOpener::setShared(files);
    ProgramServer program;
    struct Case {
        const char* label;
        std::string fileName;
        std::string keptAs;
    };
    // The control character turns into an underscore. The 300 letters are cut to 242, which with
    // ".doc" makes 246 bytes, the same total as for a longer extension.
    for (const Case& c : {
             Case { "control character", "x\x01.doc", "x_.doc" },
             Case {
                 "past 255 bytes", std::string(300, 'a') + ".doc", std::string(242, 'a') + ".doc" },
         }) {
        SCOPED_TRACE(c.label);
        auto file = std::make_shared<JTCloudFileModel>();
        file->fileID = "3013";
        file->version = "1";
        file->fileName = c.fileName;
        // The address the cloud gives for file 3013 leads to the program server, so the listed
        // name and the content disagree.
        server_->answerNextRequests(
            "GET", "corps/1001/files/3013", 200, R"({"location":")" + program.url() + R"("})");
        auto download = std::make_shared<JTCloudFileDownLoadVC>(file, "1001");
        open(download);
        // The address is asked for when the screen opens; the start button is tapped after that
        // request has ended.
        ASSERT_TRUE(wait([&] { return !download->isAskingAddress(); }));
        settle();
        ASSERT_TRUE(ui::drive::tap(*download->startButton()));
        ASSERT_TRUE(wait([&] { return download->openButton() != nullptr; }));
        settleNetwork();
        settle();
        const std::string kept = download->model().localPath();
        // The name comes from the cloud's listing. The tool.exe in the server's
        // Content-Disposition header has no part in it.
        EXPECT_EQ(fs::path(kept).filename().string(), c.keptAs);
        EXPECT_EQ(fs::path(kept).parent_path(), cacheFolder() / "3013" / "1");

        ASSERT_TRUE(ui::drive::tap(*download->openButton()));
        settle(0.2);
        EXPECT_EQ(toast(), "无法打开，暂不支持该文件。");
        EXPECT_EQ(top(), download);
        // The opener's record grows over both cases, so the last refusal is the one belonging to
        // this file, while the list of opened files has to stay empty throughout.
        EXPECT_EQ(files->refusedFiles().back(), kept);
        EXPECT_TRUE(files->openedFiles().empty());
        nav->popToRootViewController(false);
        settle(2);
        fs::remove_all(cacheFolder());
    }
    device::FileOpener::setShared(nullptr);
}

// A cut picture can be noticed in two places. If the whole length was declared, the transfer
// itself ends short; if the cut length was declared, the transfer is complete and the fault lies
// in the picture data.
TEST_F(JTCloudFileBadInputTest, GifCutShortEndsInTheFailureBox)
{
    const std::string gif = badFixture("anim.gif");
    const std::string half = gif.substr(0, gif.size() / 2);
    struct Case {
        const char* name;
        std::size_t declared;
    };
    for (const Case& c : { Case { "the server declares the whole length", gif.size() },
             Case { "the server declares the cut length", half.size() } }) {
        SCOPED_TRACE(c.name);
        BadPictureServer pictures(half, c.declared);
        server_->answerNextRequests(
            "GET", "corps/1001/files/3016", 200, R"({"location":")" + pictures.url() + R"("})");
        auto file = std::make_shared<JTCloudFileModel>();
        file->fileID = "3016";
        file->version = "1";
        file->fileName = "anim.gif";
        auto page = std::dynamic_pointer_cast<JTCloudPicBrowerVCViewController>(
            cloudFileScreens()->pictureViewer("", file, "1001"));
        ASSERT_TRUE(page);
        open(page);
        ASSERT_TRUE(wait([&] { return page->hasDownloaded() || page->failureLabel(); }));
        // The cache folder is checked for leftovers further down, so background work has to end
        // first.
        ASSERT_TRUE(foundation::DispatchQueue::waitForBackgroundIdle(10));
        settle();
        ASSERT_TRUE(page->failureLabel());
        EXPECT_EQ(page->failureLabel()->text(), "图片加载失败...");
        EXPECT_TRUE(page->saveButton()->isHidden());
        EXPECT_TRUE(badFilesUnder(cacheFolder()).empty());
    }

    // A kept copy cut short shows the failure box too, and the screen stays usable.
    auto cache = JTCloudFileCache::current();
    // The same half picture is now put where the cache would keep it, and opened from disk without
    // any server.
    ASSERT_TRUE(cache);
    const std::string path = cache->pathFor("3016", "1", "anim.gif").value_or("");
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the screen reads the file.
    std::ofstream(path, std::ios::binary) << half;
    auto page = std::make_shared<JTCloudPicBrowerVCViewController>(path, "anim", false);
    open(page);
    // There is no wait here: the failure box is expected as soon as the screen has opened.
    ASSERT_TRUE(page->failureLabel());
    EXPECT_FALSE(page->hasDownloaded());
    EXPECT_TRUE(page->saveButton()->isHidden());
}

TEST_F(JTCloudFileBadInputTest, MisshapenAddressAnswersEndInTheScreensFailureTexts)
{
    // One body is fed to two screens through two different addresses. The last literal uses the
    // delimiter x because its text contains a parenthesis followed by a quote, which would end a
    // plain raw string.
    for (const char* body : { "<html>", R"({"location":5})", R"({"location":""})", "[]",
             R"x({"location":"javascript:alert(1)"})x" }) {
        SCOPED_TRACE(body);
        auto file = std::make_shared<JTCloudFileModel>();
        file->fileID = "3013";
        file->version = "1";
        file->fileName = "a.b.docx";
        file->filePath = "/2015.Q3/a.b.docx";

        server_->answerNextRequests("GET", "corps/1001/preview_files", 200, body);
        auto preview = std::dynamic_pointer_cast<JTCloudFilePreviewController>(
            cloudFileScreens()->onlinePreview(file, "1001"));
        ASSERT_TRUE(preview);
        open(preview);
        ASSERT_TRUE(wait([&] { return !preview->isAskingAddress(); }));
        settle();
        EXPECT_FALSE(loadingShown());
        EXPECT_TRUE(preview->downLoadButton()->isHidden());
        // An empty request shows that nothing from the answer was loaded, including the
        // javascript: address, which is a well-formed string but no web address.
        EXPECT_TRUE(preview->request().url.empty());

        server_->answerNextRequests("GET", "corps/1001/files/3013", 200, body);
        auto download = std::make_shared<JTCloudFileDownLoadVC>(file, "1001");
        open(download);
        ASSERT_TRUE(wait([&] { return !download->isAskingAddress(); }));
        settle(0.2);
        EXPECT_EQ(toast(), "网络不给力，加载失败");
        EXPECT_TRUE(download->startButton()->isHidden());
        // Takes down what this case left showing before the next body is tried.
        Alert::dismissLoadingView();
    }
}

}  // namespace
