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

class CloudMediaRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        if (HasFatalFailure())
            return;
        router.reset();
        device::PushRegistry::resetShared();
        device::Analytics::resetShared();
        installShellServices();
        ASSERT_TRUE(JTPlatformUrlObject::saveAsCurrent(JTPlatformAPI::getPlatformUrl()));
    }
    void TearDown() override
    {
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        app.reset();
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        window->setRootViewController(nullptr);
        resetShellServices();
        ShellRoutingTest::TearDown();
    }

    // Runs the loop and the virtual clock until `done` holds; false after 30 s of real time.
    bool settle(const std::function<bool()>& done)
    {
        return wait([&] {
            clock->runUntilIdle();
            window->layoutIfNeeded();
            if (done())
                return true;
            clock->runFor(0.2);
            return false;
        });
    }
    [[nodiscard]] std::shared_ptr<ui::NavigationController> selectedNav() const
    {
        auto tabs = shownTabBar();
        return tabs
            ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController())
            : nullptr;
    }
    template <class T> [[nodiscard]] std::shared_ptr<T> top() const
    {
        auto nav = selectedNav();
        return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
    }
    // A tap on the row of `list` that shows the file `name`.
    bool tapFile(JTCloudFileDataViewController& list, const std::string& name)
    {
        const auto& files = list.files();
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (files[i]->fileName != name)
                continue;
            const ui::IndexPath path { 0, static_cast<long>(i) };
            list.tableView()->scrollToRow(path, ui::TableViewScrollPosition::Middle, false);
            window->layoutIfNeeded();
            auto cell = list.tableView()->cellForRowAtIndexPath(path);
            return cell && ui::drive::tap(*cell);
        }
        return false;
    }
    // The folder list on top once its load has ended.
    std::shared_ptr<JTCloudFileDataViewController> loadedList()
    {
        std::shared_ptr<JTCloudFileDataViewController> list;
        EXPECT_TRUE(settle([&] {
            list = top<JTCloudFileDataViewController>();
            return list && !list->isLoading() && !list->files().empty();
        }));
        return list;
    }

    std::shared_ptr<AppDelegate> app;
};

TEST_F(CloudMediaRoadTest, AVideoAndASoundFromTheCloudDiskPlayInThePlayer)
{
    media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
    ShellRoutingTest::launchAndLogIn(app);
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    auto bar = tabs->tabBar();
    const ui::Rect item = bar->itemFrame(kDiscoverTab);
    ui::drive::tapAt(*window, bar->convertPointTo({ item.midX(), item.midY() }, nullptr));
    auto page = std::shared_ptr<JTCloudDiscViewController>();
    ASSERT_TRUE(settle([&] {
        page = top<JTCloudDiscViewController>();
        return page && page->cloudDiscRootList();
    }));
    ASSERT_TRUE(ui::drive::tap(*page->cloudDiscRootList()->cellForItemAtIndexPath({ 0, 0 })));
    auto root = loadedList();
    ASSERT_TRUE(root);
    ASSERT_TRUE(tapFile(*root, "产品文档"));
    std::shared_ptr<JTCloudFileDataViewController> folder;
    ASSERT_TRUE(settle([&] {
        folder = top<JTCloudFileDataViewController>();
        return folder && folder != root && !folder->isLoading() && !folder->files().empty();
    }));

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
