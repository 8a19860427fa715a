// The cloud disk from launch through its one entry: 张伟 logs in against the stand-ins, taps the
// "发现" tab and its cloud tile, and walks the corp's folders as the stand-in keeps them: the
// folder 2015.Q3 opens its list, report.pdf its online preview, whose "下载到本地" downloads the
// file into the cloud cache; a file the preview cannot show (x.apk) opens the download screen.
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
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace shelltest {
namespace {

class DiscoverCloudRoadTest : public ShellRoutingTest {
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

// The window as drawn, under <build>/test-artifacts/discover/.
void save(ui::Window& window, const std::string& name)
{
    auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "discover";
    std::filesystem::create_directories(dir);
    window.layoutIfNeeded();
    EXPECT_TRUE(ui::Renderer::renderPNG(window, dir / (name + ".png")));
}

TEST_F(DiscoverCloudRoadTest, TheDiscoverTabLeadsToAPreviewAndADownload)
{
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
    save(*window, "discover-tab");

    // The cloud tile: the root folder, titled as the root is.
    ASSERT_TRUE(ui::drive::tap(*page->cloudDiscRootList()->cellForItemAtIndexPath({ 0, 0 })));
    auto root = loadedList();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->title(), "云盘文件");
    EXPECT_FALSE(root->directoryID().has_value());
    EXPECT_TRUE(received("GET /rizi_za/v1/corps/1001/files"));

    // A folder: its own list, titled with its name cut at the first ".".
    ASSERT_TRUE(tapFile(*root, "2015.Q3"));
    std::shared_ptr<JTCloudFileDataViewController> folder;
    ASSERT_TRUE(settle([&] {
        folder = top<JTCloudFileDataViewController>();
        return folder && folder != root && !folder->isLoading() && !folder->files().empty();
    }));
    EXPECT_EQ(folder->title(), "2015");
    EXPECT_EQ(folder->directoryID(), std::optional<std::string>("3010"));

    // A document: the online preview asks its page; "下载到本地" opens the download screen.
    ASSERT_TRUE(tapFile(*folder, "report.pdf"));
    std::shared_ptr<JTCloudFilePreviewController> preview;
    ASSERT_TRUE(settle([&] {
        preview = top<JTCloudFilePreviewController>();
        return preview && !preview->isAskingAddress();
    }));
    EXPECT_TRUE(preview->isOnLine);
    EXPECT_NE(preview->request().url.find("/preview/1001/3011"), std::string::npos);
    ASSERT_FALSE(preview->downLoadButton()->isHidden());
    ASSERT_TRUE(ui::drive::tap(*preview->downLoadButton()));
    std::shared_ptr<JTCloudFileDownLoadVC> download;
    ASSERT_TRUE(settle([&] {
        download = top<JTCloudFileDownLoadVC>();
        return download && !download->isAskingAddress();
    }));
    EXPECT_EQ(download->fileModel()->fileID, "3011");
    EXPECT_EQ(download->domainID(), "1001");
    ASSERT_FALSE(download->startButton()->isHidden());

    // The download, to its end: the file in the corp's cloud cache, "打开" offered.
    ASSERT_TRUE(ui::drive::tap(*download->startButton()));
    ASSERT_TRUE(settle([&] { return download->openButton() != nullptr; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(download->model().state(), JTCloudFileDownloadModel::State::Ended);
    auto cache = JTCloudFileCache::current();
    ASSERT_TRUE(cache);
    auto kept = cache->existingCopy("3011", download->fileModel()->version, "report.pdf");
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::filesystem::file_size(*kept), 18302u);

    // Back to the folder: a file no preview shows goes straight to the download screen.
    auto nav = selectedNav();
    nav->popToViewController(folder, false);
    ASSERT_TRUE(settle([&] { return top<JTCloudFileDataViewController>() == folder; }));
    ASSERT_TRUE(tapFile(*folder, "x.apk"));
    std::shared_ptr<JTCloudFileDownLoadVC> apk;
    ASSERT_TRUE(settle([&] {
        apk = top<JTCloudFileDownLoadVC>();
        return apk && !apk->isAskingAddress();
    }));
    EXPECT_EQ(apk->fileModel()->fileID, "3015");
    EXPECT_FALSE(apk->startButton()->isHidden());
}

}  // namespace
}  // namespace shelltest
