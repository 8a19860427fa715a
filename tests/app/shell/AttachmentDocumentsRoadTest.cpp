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
#include "tests/app/service/StandInPlatform.h"
#include "tests/app/shell/CloudRoadTestSupport.h"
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

class AttachmentDocumentsCloudRoadTest : public CloudRoadTest {
protected:
    void beforeServices() override
    {
        files = std::make_shared<device::FileOpener>(device::FileLaunch::Record);
        device::FileOpener::setShared(files);
    }
    void TearDown() override
    {
        ShellServicesRoadTest::TearDown();
        device::FileOpener::setShared(nullptr);
    }
    // From launch: 发现, the cloud tile, the folder 2015.Q3.
    std::shared_ptr<JTCloudFileDataViewController> openFolder()
    {
        launchAndLogIn(app);
        auto page = openDiscoverPage();
        auto root = page ? openCloudRoot(*page) : nullptr;
        return root ? openSubfolder(*root, "2015.Q3") : nullptr;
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
