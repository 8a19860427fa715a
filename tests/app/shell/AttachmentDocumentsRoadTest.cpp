// Documents from the cloud disk, from launch: the report's download screen opens it in the PDF
// viewer (the stand-in's bytes are no PDF, so the viewer says the file is damaged), and a
// downloaded Word document goes to the desktop from the cloud cache. The mail's attachment
// rows are walked from launch against Dovecot (MailAttachmentsRoadDovecotTest).
#include "app/shell/RXMainTabBarVC.h"

#include "app/UI/workapps/JTCloudDiscViewController.h"
#include "app/UI/workapps/JTCloudFileDataViewController.h"
#include "app/UI/workapps/JTCloudFileDownLoadVC.h"
#include "app/UI/workapps/JTCloudFilePreviewController.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/common/JTPdfViewerVC.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainTabRoots.h"
#include "app/shell/PlatformServices.h"
#include "app/storage/JTCloudFileCache.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/app/shell/ShellServicesTestSupport.h"

#include "platform/device/Analytics.h"
#include "platform/device/FileOpener.h"
#include "platform/device/PushRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace shelltest {
namespace {

class AttachmentDocumentsCloudRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        if (HasFatalFailure())
            return;
        files = std::make_shared<device::FileOpener>(device::FileLaunch::Record);
        device::FileOpener::setShared(files);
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
        device::FileOpener::setShared(nullptr);
        ShellRoutingTest::TearDown();
    }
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
    bool tapFile(JTCloudFileDataViewController& list, const std::string& name)
    {
        const auto& listed = list.files();
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (listed[i]->fileName != name)
                continue;
            const ui::IndexPath path { 0, static_cast<long>(i) };
            list.tableView()->scrollToRow(path, ui::TableViewScrollPosition::Middle, false);
            window->layoutIfNeeded();
            auto cell = list.tableView()->cellForRowAtIndexPath(path);
            return cell && ui::drive::tap(*cell);
        }
        return false;
    }
    // From launch: 发现, the cloud tile, the folder 2015.Q3.
    std::shared_ptr<JTCloudFileDataViewController> openFolder()
    {
        ShellRoutingTest::launchAndLogIn(app);
        auto tabs = shownTabBar();
        EXPECT_TRUE(tabs);
        if (!tabs)
            return nullptr;
        auto bar = tabs->tabBar();
        const ui::Rect item = bar->itemFrame(kDiscoverTab);
        ui::drive::tapAt(*window, bar->convertPointTo({ item.midX(), item.midY() }, nullptr));
        std::shared_ptr<JTCloudDiscViewController> page;
        EXPECT_TRUE(settle([&] {
            page = top<JTCloudDiscViewController>();
            return page && page->cloudDiscRootList();
        }));
        if (!page || !ui::drive::tap(*page->cloudDiscRootList()->cellForItemAtIndexPath({ 0, 0 })))
            return nullptr;
        std::shared_ptr<JTCloudFileDataViewController> root;
        EXPECT_TRUE(settle([&] {
            root = top<JTCloudFileDataViewController>();
            return root && !root->isLoading() && !root->files().empty();
        }));
        if (!root || !tapFile(*root, "2015.Q3"))
            return nullptr;
        std::shared_ptr<JTCloudFileDataViewController> folder;
        EXPECT_TRUE(settle([&] {
            folder = top<JTCloudFileDataViewController>();
            return folder && folder != root && !folder->isLoading() && !folder->files().empty();
        }));
        return folder;
    }
    // The file's row: its online preview and "下载到本地", or the download screen at once; the
    // download to its end, then "打开".
    std::shared_ptr<JTCloudFileDownLoadVC> downloadAndOpen(
        JTCloudFileDataViewController& folder, const std::string& name)
    {
        if (!tapFile(folder, name))
            return nullptr;
        std::shared_ptr<JTCloudFilePreviewController> preview;
        EXPECT_TRUE(settle([&] {
            preview = top<JTCloudFilePreviewController>();
            if (top<JTCloudFileDownLoadVC>())
                return true;
            return preview && !preview->isAskingAddress();
        }));
        if (preview && !ui::drive::tap(*preview->downLoadButton()))
            return nullptr;
        std::shared_ptr<JTCloudFileDownLoadVC> download;
        EXPECT_TRUE(settle([&] {
            download = top<JTCloudFileDownLoadVC>();
            return download && !download->isAskingAddress();
        }));
        if (!download || !ui::drive::tap(*download->startButton()))
            return nullptr;
        EXPECT_TRUE(settle([&] { return download->openButton() != nullptr; }));
        EXPECT_TRUE(settleNetwork());
        if (!download->openButton() || !ui::drive::tap(*download->openButton()))
            return nullptr;
        return download;
    }

    std::shared_ptr<AppDelegate> app;
    std::shared_ptr<device::FileOpener> files;
};

TEST_F(AttachmentDocumentsCloudRoadTest, ADownloadedPdfOpensInThePdfViewer)
{
    auto folder = openFolder();
    ASSERT_TRUE(folder);
    auto download = downloadAndOpen(*folder, "report.pdf");
    ASSERT_TRUE(download);
    std::shared_ptr<JTPdfViewerVC> pdf;
    ASSERT_TRUE(settle([&] {
        pdf = top<JTPdfViewerVC>();
        return pdf && pdf->state() != JTPdfViewerVC::State::Loading;
    }));
    auto cache = JTCloudFileCache::current();
    ASSERT_TRUE(cache);
    auto kept = cache->existingCopy("3011", download->fileModel()->version, "report.pdf");
    ASSERT_TRUE(kept);
    EXPECT_EQ(pdf->path(), *kept);
    EXPECT_EQ(pdf->title(), "report.pdf");
    // The stand-in's bytes are no PDF: a message, no pages.
    EXPECT_EQ(pdf->state(), JTPdfViewerVC::State::Failed);
    EXPECT_EQ(pdf->messageLabel()->text(), JTPdfViewerVC::kDamagedText);
    EXPECT_TRUE(ui::drive::isShown(*pdf->messageLabel()));
    EXPECT_TRUE(files->openedFiles().empty());
}

TEST_F(AttachmentDocumentsCloudRoadTest, ADownloadedWordDocumentGoesToTheDesktop)
{
    auto folder = openFolder();
    ASSERT_TRUE(folder);
    auto download = downloadAndOpen(*folder, "a.b.docx");
    ASSERT_TRUE(download);
    ASSERT_TRUE(settle([&] { return !files->openedFiles().empty(); }));
    auto cache = JTCloudFileCache::current();
    ASSERT_TRUE(cache);
    auto kept = cache->existingCopy("3013", download->fileModel()->version, "a.b.docx");
    ASSERT_TRUE(kept);
    EXPECT_EQ(files->openedFiles(), std::vector<std::string> { *kept });
    EXPECT_EQ(top<JTCloudFileDownLoadVC>(), download);
    EXPECT_FALSE(ui::drive::findShownByText(*window, "无法打开，暂不支持该文件。"));
}

}  // namespace
}  // namespace shelltest
