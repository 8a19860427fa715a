// Video and sound from the cloud disk, from launch: 张伟 logs in against the stand-ins, taps
// "发现", the cloud tile and the folder 产品文档, downloads 演示.avi and 录音.mp3 on their
// download screens and taps "打开": each plays in the app's player (the picture's frames drawn,
// the sound timed), and "关闭" brings the download screen back.
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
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

namespace shelltest {
namespace {

class CloudMediaRoadTest : public CloudRoadTest {
protected:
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
        selectedNav()->popToViewController(folder, false);
        ASSERT_TRUE(settle([&] { return top<JTCloudFileDataViewController>() == folder; }));
        ASSERT_TRUE(tapFile(*folder, c.name));
        if (c.viaPreview) {
            // A sound opens the online preview first; its "下载到本地" the download screen.
            std::shared_ptr<JTCloudFilePreviewController> preview;
            ASSERT_TRUE(settle([&] {
                preview = top<JTCloudFilePreviewController>();
                return preview && !preview->isAskingAddress();
            }));
            ASSERT_TRUE(ui::drive::tap(*preview->downLoadButton()));
        }
        std::shared_ptr<JTCloudFileDownLoadVC> download;
        ASSERT_TRUE(settle([&] {
            download = top<JTCloudFileDownLoadVC>();
            return download && !download->isAskingAddress();
        }));
        ASSERT_TRUE(ui::drive::tap(*download->startButton()));
        ASSERT_TRUE(settle([&] { return download->openButton() != nullptr; }));
        ASSERT_TRUE(settleNetwork());
        auto cache = JTCloudFileCache::current();
        ASSERT_TRUE(cache);
        auto kept = cache->existingCopy(
            download->fileModel()->fileID, download->fileModel()->version, c.name);
        ASSERT_TRUE(kept);

        ASSERT_TRUE(ui::drive::tap(*download->openButton()));
        std::shared_ptr<JTMediaPlayerVC> player;
        ASSERT_TRUE(settle([&] {
            player
                = std::dynamic_pointer_cast<JTMediaPlayerVC>(download->presentedViewController());
            return player != nullptr;
        }));
        // Decoding runs in real time; the virtual clock waits (its open time-out would fire).
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] { return player->state() != JTMediaPlayerVC::State::Loading; }, 30));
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
        ASSERT_TRUE(settle([&] { return !download->presentedViewController(); }));
        EXPECT_EQ(top<JTCloudFileDownLoadVC>(), download);
    }
}

}  // namespace
}  // namespace shelltest
