// The cloud picture viewer driven as a user would, as 10001 in corp 1001 against the stand-in:
// an online picture comes through its own ImageLoader and is kept byte for byte where the
// folder list and the chat bubble look; a kept GIF plays without a request; taps before a
// picture do nothing; full screen, zoom and the album save with access granted and refused.
#include "app/UI/workapps/JTCloudPicBrowerVCViewController.h"

#include "app/UI/chat/JTCloudFileOpening.h"
#include "app/UI/workapps/JTCloudPictureGeometry.h"
#include "app/UI/workapps/WorkAppsScreens.h"
#include "app/api/models/JTWorkRecords.h"
#include "app/storage/JTCloudFileCache.h"
#include "tests/app/UI/workapps/ConferenceTestSupport.h"

#include "platform/device/PhotoLibrary.h"
#include "platform/foundation/DiskCache.h"
#include "platform/ui/Drive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Binary mode keeps the bytes untouched for exact comparison. A file that cannot be opened reads
// as an empty string.
std::string picReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string picFixture(const std::string& name)
{
    return picReadAll(std::string(ORBALT_SOURCE_DIR) + "/tests/fixtures/platform/cloud/" + name);
}

// Builds the record by hand, with the size of the fixture of the same name. The folder part is cut
// off for that lookup: "dir/anim.gif" reads "anim.gif", and a name without a slash is used whole,
// because npos + 1 wraps to 0.
std::shared_ptr<JTCloudFileModel> picFile(const std::string& id, const std::string& name)
{
    auto f = std::make_shared<JTCloudFileModel>();
    f->fileID = id;
    f->fileName = name;
    f->version = "1";
    f->fileSize = "1KB";
    f->fileBytes = static_cast<std::int64_t>(picFixture(name.substr(name.rfind('/') + 1)).size());
    return f;
}

// Fixture for the picture viewer: a signed-in session, an image loader of the test's own and a
// fresh photo library that grants access. The loader and the library are shared by the whole
// process, so TearDown resets both.
class JTCloudPicBrowerTest : public conferencetest::ConferenceUiTest {
protected:
    void SetUp() override
    {
        ConferenceUiTest::SetUp();
        signIn();
        // The loader's disk cache lies under this test's home, so a picture fetched by another
        // test cannot stand in for a request.
        loader_ = std::make_shared<ui::ImageLoader>(
            std::make_shared<foundation::DiskCache>(home_.path() / "pictures"));
        JTCloudPicBrowerVCViewController::setImageLoader(loader_);
        device::PhotoLibrary::resetShared();
        device::PhotoLibrary::shared()->setAuthorizationStatus(
            device::AuthorizationStatus::Authorized);
    }
    void TearDown() override
    {
        // The page is released first, while the loader it uses is still in place. The loader goes
        // after the base fixture is down.
        page_.reset();
        ConferenceUiTest::TearDown();
        JTCloudPicBrowerVCViewController::setImageLoader(nullptr);
        loader_.reset();
        device::PhotoLibrary::resetShared();
    }

    void openOnline(const std::shared_ptr<JTCloudFileModel>& file)
    {
        page_ = std::make_shared<JTCloudPicBrowerVCViewController>(std::nullopt, "x", true);
        // Record and corp are set before the page opens, because opening starts the request that
        // needs them.
        page_->fileModel = file;
        page_->domainID = "1001";
        open(page_);
    }
    void openLocal(const std::string& path)
    {
        page_ = std::make_shared<JTCloudPicBrowerVCViewController>(path, "anim", false);
        open(page_);
    }
    // Until the picture shows or fails, then every queue settled.
    void waitForPicture()
    {
        // A failure label ends the wait as well, so tests of failures can use this helper too. The
        // caller checks which of the two happened.
        ASSERT_TRUE(wait([&] { return page_->hasDownloaded() || page_->failureLabel(); }));
        // Lets background work finish, so that a test can read the kept file straight afterwards.
        ASSERT_TRUE(foundation::DispatchQueue::waitForBackgroundIdle(10));
        settleNetwork();
        settle();
    }
    // Where the viewer should keep this file, or an empty string when there is no cache or no
    // valid path. It uses EXPECT because the ASSERT macros cannot be used in a function that
    // returns a value.
    [[nodiscard]] std::string cachePath(const JTCloudFileModel& file) const
    {
        auto cache = JTCloudFileCache::current();
        EXPECT_TRUE(cache);
        return cache ? cache->pathFor(file.fileID, file.version, file.fileName).value_or("") : "";
    }
    // Taps the middle of the picture `taps` times in a row.
    void tapPicture(int taps)
    {
        // Worked out anew on each call and converted to window coordinates, since the picture
        // moves between the fitted, full-screen and zoomed layouts.
        const ui::Rect frame = page_->imageView()->bounds();
        const ui::Point centre = page_->imageView()->convertPointTo(
            { frame.size.width / 2, frame.size.height / 2 }, nullptr);
        for (int i = 0; i < taps; ++i) {
            ui::drive::tapAt(*window, centre);
            // A tenth of a second apart, two taps count as one double tap.
            clock->runFor(0.1);
        }
        settle(1);
    }

    std::shared_ptr<ui::ImageLoader> loader_;
    std::shared_ptr<JTCloudPicBrowerVCViewController> page_;
};

// The viewer, the folder list and the chat bubble must agree on one path. The picture is fetched
// once, then the file is looked up in the three ways and has to be the same each time.
TEST_F(JTCloudPicBrowerTest, OnlineGifIsKeptAsSentWhereTheBubbleLooks)
{
    auto file = picFile("3016", "dir/anim.gif");
    openOnline(file);
    waitForPicture();

    auto asked = requests("GET", "corps/1001/files/3016");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(field(asked[0], "version"), "1");
    EXPECT_EQ(page_->navigationItem().title, "anim.gif");
    EXPECT_TRUE(page_->hasDownloaded());
    EXPECT_FALSE(page_->progressView());
    EXPECT_FALSE(page_->failureLabel());
    EXPECT_FALSE(page_->saveButton()->isHidden());

    // The bytes the server sent, not a re-encoding.
    const std::string kept = cachePath(*file);
    EXPECT_EQ(picReadAll(kept), picFixture("anim.gif"));
    auto cache = JTCloudFileCache::current();
    ASSERT_TRUE(cache);
    // The chat side decides from the record and the cache folder alone, so finding the copy proves
    // that the viewer stored it under the expected name.
    JTCloudFileDecision bubble = decideCloudFileOpening(file.get(), cache->folder());
    EXPECT_EQ(bubble.opening, JTCloudFileOpening::PictureViewer);
    EXPECT_TRUE(bubble.localExists);
    EXPECT_EQ(bubble.localPath, kept);
    EXPECT_EQ(cache->existingCopy(file->fileID, file->version, file->fileName), kept);
}

// The copy is written by the test itself, so a viewer that still asked the server would show up in
// the request list.
TEST_F(JTCloudPicBrowerTest, KeptGifPlaysAtOnceWithoutARequest)
{
    auto file = picFile("3016", "anim.gif");
    const std::string path = cachePath(*file);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << picFixture("anim.gif");

    installWorkApps();
    auto screen = cloudFileScreens()->pictureViewer(path, file, "1001");
    // The screen has been made by now and the factory is no longer needed. This fixture's TearDown
    // does not clear it, so it is done here.
    setCloudFileScreens(nullptr);
    page_ = std::dynamic_pointer_cast<JTCloudPicBrowerVCViewController>(screen);
    ASSERT_TRUE(page_);
    open(page_);

    EXPECT_FALSE(page_->isOnLine());
    // Checked without any wait: a kept picture is ready as soon as the page is open.
    EXPECT_TRUE(page_->hasDownloaded());
    EXPECT_GT(page_->imageView()->animationImages().size(), 1u);
    EXPECT_TRUE(page_->imageView()->isAnimating());
    EXPECT_FALSE(page_->saveButton()->isHidden());
    EXPECT_FALSE(page_->progressView());
    EXPECT_TRUE(requests("GET", "corps/1001/files").empty());
}

// Holding the answer keeps the page in its loading state for as long as the test needs. A single
// tap would otherwise change to full screen and a double tap would zoom.
TEST_F(JTCloudPicBrowerTest, TapsBeforeThePictureDoNothing)
{
    server_->holdNextRequests("GET", "corps/1001/files/3017");
    openOnline(picFile("3017", "photo.png"));
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    ASSERT_TRUE(page_->progressView());

    tapPicture(1);
    tapPicture(2);
    EXPECT_FALSE(page_->isFullScreen());
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_DOUBLE_EQ(page_->zoomView()->zoomScale(), 1);
    EXPECT_TRUE(page_->saveButton()->isHidden());

    server_->releaseHeldRequests();
    waitForPicture();
    EXPECT_TRUE(page_->hasDownloaded());
    // The early taps must not be remembered and acted on once the picture arrives.
    EXPECT_FALSE(page_->isFullScreen());
}

// A tap turns full screen on, with both bars and the save button hidden, and a second tap restores
// the very frame the picture had before.
TEST_F(JTCloudPicBrowerTest, FitsThenFullScreenAndBack)
{
    openOnline(picFile("3017", "photo.png"));  // 640 x 400
    waitForPicture();
    // 375 wide above the save button: 375 x 234.375, centred in the 539-point area.
    const ui::Rect fitted = page_->currentImageRect();
    // The width is the limit: 375 / 640 of the 400-point height is 234.375. The height left is 667
    // - 64 - 64 = 539, so the top lies at (539 - 234.375) / 2 = 152.3125.
    EXPECT_DOUBLE_EQ(fitted.size.width, 375);
    EXPECT_DOUBLE_EQ(fitted.size.height, 234.375);
    EXPECT_DOUBLE_EQ(fitted.origin.x, 0);
    EXPECT_DOUBLE_EQ(fitted.origin.y, (667 - 64 - 64 - 234.375) / 2);
    EXPECT_EQ(page_->imageView()->frame(), fitted);

    tapPicture(1);
    EXPECT_TRUE(page_->isFullScreen());
    EXPECT_TRUE(page_->prefersStatusBarHidden());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(page_->saveButton()->isHidden());
    const ui::Rect full = cloudpicture::fullScreenFrame(fitted.size, { 375, 667 });
    // The view's own frame is relative to its parent, so just the size is compared here. The
    // position is compared after conversion to window coordinates.
    EXPECT_EQ(page_->imageView()->frame().size, full.size);
    EXPECT_EQ(page_->imageView()->convertRectTo(page_->imageView()->bounds(), nullptr), full);

    tapPicture(1);
    EXPECT_FALSE(page_->isFullScreen());
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_FALSE(page_->saveButton()->isHidden());
    EXPECT_EQ(page_->imageView()->frame(), fitted);
}

TEST_F(JTCloudPicBrowerTest, DoubleTapZoomsInAroundTheTapAndBack)
{
    openOnline(picFile("3017", "photo.png"));
    waitForPicture();

    tapPicture(2);
    // The rectangle of a wide picture is W·H/S by H·H/S, far smaller than the view: the
    // zoom stops at its maximum.
    EXPECT_DOUBLE_EQ(page_->zoomView()->zoomScale(), 2);
    // The first of the two taps must not count as a single tap, which would have switched to full
    // screen.
    EXPECT_FALSE(page_->isFullScreen());

    tapPicture(2);
    EXPECT_DOUBLE_EQ(page_->zoomView()->zoomScale(), 1);
    EXPECT_EQ(page_->imageView()->frame(), page_->currentImageRect());
}

// Saves once with access granted and once denied. The toast and the contents of the album must
// tell the same story.
TEST_F(JTCloudPicBrowerTest, SaveTellsWhetherTheAlbumTookIt)
{
    struct Case {
        device::AuthorizationStatus access;
        const char* toast;
    };
    for (const Case& c : { Case { device::AuthorizationStatus::Authorized, "保存成功" },
             Case { device::AuthorizationStatus::Denied, "保存失败" } }) {
        SCOPED_TRACE(c.toast);
        // A new library on each turn, so a picture saved by the first case cannot be found by the
        // second.
        device::PhotoLibrary::resetShared();
        device::PhotoLibrary::shared()->setAuthorizationStatus(c.access);
        auto file = picFile("3017", "photo.png");
        openOnline(file);
        waitForPicture();
        // Removes the copy kept by the download, so that the file found after the tap must have
        // been written by the save.
        std::filesystem::remove(cachePath(*file));

        ASSERT_TRUE(ui::drive::tap(*page_->saveButton()));
        ASSERT_TRUE(wait([&] { return !toast().empty(); }));
        EXPECT_EQ(toast(), c.toast);
        // The copy is made before the album is asked, either way.
        EXPECT_EQ(picReadAll(cachePath(*file)), picFixture("photo.png"));
        auto library = device::PhotoLibrary::shared();
        auto album = library->albumWithTitle("Orbalt相册");
        bool saved = false;
        // Two questions in one: whether the library answered, and whether it has such an album.
        // Either can fail when access is denied, and then nothing counts as saved.
        if (album && *album) {
            auto assets = library->assets((*album)->localIdentifier);
            saved = assets && !assets->empty();
        }
        EXPECT_EQ(saved, c.access == device::AuthorizationStatus::Authorized);
        Alert::dismissLoadingView();
        // Closes alerts until none is left, since one may lie beneath another and would cover the
        // next case's page.
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
    }
}

// One case fails at the request, the other gets an answer whose bytes do not decode. Both must end
// with the failure text, no progress view, no save button and no file in the cache, since a kept
// copy would be taken for a good picture next time.
TEST_F(JTCloudPicBrowerTest, FailuresShowTheFailureBoxAndKeepNothing)
{
    struct Case {
        const char* name;
        std::function<void(platformserver::PlatformServer&)> prepare;
        std::string fileID;
    };
    for (const Case& c : {
             Case { "address refused",
                 [](platformserver::PlatformServer& s) {
                     s.refuseNextRequests("GET", "corps/1001/files/3017");
                 },
                 "3017" },
             // The stand-in serves deterministic bytes for a file without a fixture.
             Case { "bytes that are no picture", [](platformserver::PlatformServer&) {}, "3014" },
         }) {
        SCOPED_TRACE(c.name);
        // Arranged before the page opens, because the refusal applies to the next matching
        // request.
        c.prepare(*server_);
        auto file = picFile(c.fileID, "photo.png");
        openOnline(file);
        waitForPicture();
        ASSERT_TRUE(page_->failureLabel());
        EXPECT_EQ(page_->failureLabel()->text(), "图片加载失败...");
        EXPECT_FALSE(page_->progressView());
        EXPECT_FALSE(page_->hasDownloaded());
        EXPECT_TRUE(page_->saveButton()->isHidden());
        EXPECT_FALSE(std::filesystem::exists(cachePath(*file)));
        // A failed page has no picture to enlarge, so a tap is ignored just as it is during
        // loading.
        tapPicture(1);
        EXPECT_FALSE(page_->isFullScreen());
    }
}

}  // namespace
