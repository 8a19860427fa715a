// Video and sound from the cloud disk, from launch: 张伟 logs in against the stand-ins, taps
// "发现", the cloud tile and the folder 产品文档, downloads 演示.avi and 录音.mp3 on their
// download screens and taps "打开": each plays in the app's player (the picture's frames drawn,
// the sound timed), and "关闭" brings the download screen back. After a restart the kept sound
// plays from its row.
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/UI/tasks/internal/TaskDetailLinks.h"
#include "app/UI/workapps/JTCloudDiscViewController.h"
#include "app/UI/workapps/JTCloudFileDataViewController.h"
#include "app/UI/workapps/JTCloudFileDownLoadVC.h"
#include "app/UI/workapps/JTCloudFilePreviewController.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/common/JTContactSelector.h"
#include "app/common/JTMediaPlayerVC.h"
#include "app/common/JTNavigationStyle.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/JTLeftSideBarVC.h"
#include "app/shell/MainTabRoots.h"
#include "app/shell/PlatformServices.h"
#include "app/storage/JTCloudFileCache.h"
#include "tests/app/shell/CloudRoadTestSupport.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/app/shell/ShellServicesTestSupport.h"

#include "platform/device/Analytics.h"
#include "platform/device/PushRegistry.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace shelltest {
namespace {

class CloudMediaRoadTest : public CloudRoadTest {
protected:
    void TearDown() override
    {
        deadWindow_.reset();
        CloudRoadTest::TearDown();
    }

    // From the folder `folder`, `name` downloaded on its download screen (through the online
    // preview's "下载到本地" when `viaPreview`) until its copy is kept; the download screen on top.
    std::shared_ptr<JTCloudFileDownLoadVC> download(
        const std::shared_ptr<JTCloudFileDataViewController>& folder, const std::string& name,
        bool viaPreview)
    {
        selectedNav()->popToViewController(folder, false);
        EXPECT_TRUE(settle([&] { return top<JTCloudFileDataViewController>() == folder; }));
        EXPECT_TRUE(tapFile(*folder, name));
        if (viaPreview) {
            // A sound opens the online preview first; its "下载到本地" the download screen.
            std::shared_ptr<JTCloudFilePreviewController> preview;
            EXPECT_TRUE(settle([&] {
                preview = top<JTCloudFilePreviewController>();
                return preview && !preview->isAskingAddress();
            }));
            if (!preview || !ui::drive::tap(*preview->downLoadButton()))
                return nullptr;
        }
        std::shared_ptr<JTCloudFileDownLoadVC> page;
        EXPECT_TRUE(settle([&] {
            page = top<JTCloudFileDownLoadVC>();
            return page && !page->isAskingAddress();
        }));
        if (!page || !ui::drive::tap(*page->startButton()))
            return nullptr;
        EXPECT_TRUE(settle([&] { return page->openButton() != nullptr; }));
        EXPECT_TRUE(settleNetwork());
        return page;
    }

    // The player over `below`, once it has left its loading state.
    std::shared_ptr<JTMediaPlayerVC> playerOver(ui::ViewController& below)
    {
        std::shared_ptr<JTMediaPlayerVC> player;
        EXPECT_TRUE(settle([&] {
            player = std::dynamic_pointer_cast<JTMediaPlayerVC>(below.presentedViewController());
            return player != nullptr;
        }));
        if (!player)
            return nullptr;
        // Decoding runs in real time; the virtual clock waits (its open time-out would fire).
        EXPECT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return player->state() != JTMediaPlayerVC::State::Loading; }, 30));
        return player;
    }

    // What the end of the process leaves to the next launch on the same home: its window goes
    // with its screens as they are, the conversation list stops, the IM session and the
    // conversation store let go. The user stays signed in; the next launch has a window of its
    // own and goes straight to the main screens.
    void restart()
    {
        if (auto tabs = shownTabBar()) {
            auto list = std::dynamic_pointer_cast<JTSessionListVC>(
                tabs->sessionNavController()->viewControllers().front());
            if (list && list->engine())
                list->engine()->stop();
        }
        app.reset();
        TYDrawerSliderVCTestApi::reset();
        deadWindow_ = std::exchange(window, std::make_shared<ui::Window>());
        window->makeKeyAndVisible();
        NRIMCommon::defaultManager()->goOffLine();
        clock->runFor(5);
        ASSERT_TRUE(wait([&] { return !imServer().isOnline(imNode()); }));
        NRIMCommon::releaseDefaultManager();
        NRIMRoster::releaseDefaultManager();
        NRIMPushNotification::releaseDefaultManager();
        XMPPManager::releaseDefaultManager();
        NRIMPersonal::releaseShareInstance();
        JTIMSessionDataBaseNew::releaseShareInstance();

        app = AppDelegate::create();
        ASSERT_TRUE(app->didFinishLaunching(window));
        ASSERT_TRUE(settle([&] {
            return app->router()->route() == AppRouter::Route::Main && shownTabBar();
        })) << static_cast<int>(app->router()->route());
        // The corp's transition page covers the screens until its countdown ends.
        clock->runFor(JTTransitionalPageView::kCountdownSeconds + 1);
        window->layoutIfNeeded();
    }

    std::shared_ptr<ui::Window> deadWindow_;  // the first run's, as it was when it ended
};

TEST_F(CloudMediaRoadTest, AVideoAndASoundFromTheCloudDiskPlayInThePlayer)
{
    media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
    launchAndLogIn(app);
    auto page = openDiscoverPage();
    ASSERT_TRUE(page);
    auto root = openCloudRoot(*page);
    ASSERT_TRUE(root);
    auto folder = openSubfolder(*root, "产品文档");
    ASSERT_TRUE(folder);

    struct Case {
        const char* name;
        bool video;
        bool viaPreview;
    };
    for (const Case& c : { Case { "演示.avi", true, false }, Case { "录音.mp3", false, true } }) {
        SCOPED_TRACE(c.name);
        auto screen = download(folder, c.name, c.viaPreview);
        ASSERT_TRUE(screen);
        auto cache = JTCloudFileCache::current();
        ASSERT_TRUE(cache);
        auto kept = cache->existingCopy(
            screen->fileModel()->fileID, screen->fileModel()->version, c.name);
        ASSERT_TRUE(kept);

        ASSERT_TRUE(ui::drive::tap(*screen->openButton()));
        auto player = playerOver(*screen);
        ASSERT_TRUE(player);
        EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Playing);
        EXPECT_EQ(player->playedPath(), *kept);
        EXPECT_EQ(player->fileName(), c.name);
        ASSERT_TRUE(player->mediaPlayer());
        EXPECT_EQ(player->mediaPlayer()->hasVideo(), c.video);
        EXPECT_EQ(player->pictureView()->isHidden(), !c.video);
        EXPECT_TRUE(player->messageLabel()->isHidden());
        if (c.video) {
            ASSERT_TRUE(foundation::RunLoop::main().runUntil(
                [&] { return player->pictureView()->image() != nullptr; }, 30));
            EXPECT_EQ(player->pictureView()->image()->pixelWidth(), 160);
        }
        ASSERT_TRUE(ui::drive::tap(*player->closeButton()));
        ASSERT_TRUE(settle([&] { return !screen->presentedViewController(); }));
        EXPECT_EQ(top<JTCloudFileDownLoadVC>(), screen);
    }
}

// The sound downloaded and played, the app ended and launched again on the same home: its row
// in the same folder opens the kept copy in the player, as its download's "打开" did, and
// nothing is asked of the server for it.
TEST_F(CloudMediaRoadTest, ASoundDownloadedBeforeARestartPlaysFromItsFolder)
{
    media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
    launchAndLogIn(app);
    auto page = openDiscoverPage();
    ASSERT_TRUE(page);
    auto root = openCloudRoot(*page);
    ASSERT_TRUE(root);
    auto folder = openSubfolder(*root, "产品文档");
    ASSERT_TRUE(folder);
    auto downloaded = download(folder, "录音.mp3", true);
    ASSERT_TRUE(downloaded);
    const auto file = downloaded->fileModel();
    ASSERT_TRUE(ui::drive::tap(*downloaded->openButton()));
    auto first = playerOver(*downloaded);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->state(), JTMediaPlayerVC::State::Playing);
    const std::string kept = first->playedPath();
    ASSERT_TRUE(ui::drive::tap(*first->closeButton()));
    ASSERT_TRUE(settle([&] { return !downloaded->presentedViewController(); }));
    first.reset();
    downloaded.reset();
    folder.reset();
    root.reset();
    page.reset();

    ASSERT_NO_FATAL_FAILURE(restart());
    page = openDiscoverPage();
    ASSERT_TRUE(page);
    root = openCloudRoot(*page);
    ASSERT_TRUE(root);
    folder = openSubfolder(*root, "产品文档");
    ASSERT_TRUE(folder);
    ASSERT_TRUE(settleNetwork());
    server_->clearRecordedRequests();
    ASSERT_TRUE(tapFile(*folder, "录音.mp3"));
    auto player = playerOver(*folder);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Playing);
    EXPECT_EQ(player->playedPath(), kept);
    EXPECT_EQ(player->fileName(), "录音.mp3");
    ASSERT_TRUE(player->mediaPlayer());
    EXPECT_FALSE(player->mediaPlayer()->hasVideo());
    EXPECT_TRUE(player->messageLabel()->isHidden());
    // No preview page, no download screen, no request for the file.
    EXPECT_EQ(top<JTCloudFileDataViewController>(), folder);
    EXPECT_FALSE(received("preview_files"));
    EXPECT_FALSE(received("files/" + file->fileID));
    ASSERT_TRUE(ui::drive::tap(*player->closeButton()));
    ASSERT_TRUE(settle([&] { return !folder->presentedViewController(); }));
    EXPECT_EQ(top<JTCloudFileDataViewController>(), folder);
}

}  // namespace
}  // namespace shelltest
