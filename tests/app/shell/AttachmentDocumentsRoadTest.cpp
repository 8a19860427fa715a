// Documents opened where a user opens them. Mail: the main tab bar, 邮箱, the inbox, the report
// from Alice, and "打开" on its PDF (the PDF viewer draws its pages) and on its sheet once stored
// (handed to the desktop through the recording file opener, from the mail cache only). Cloud
// disk, from launch: the report's download screen opens it in the PDF viewer (the stand-in's
// bytes are no PDF, so the viewer says the file is damaged), and a downloaded Word document goes
// to the desktop from the cloud cache.
#include "app/shell/RXMainTabBarVC.h"

#include "app/UI/Mail_Nav/JTAttachmentCell.h"
#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/UI/Mail_Nav/internal/MailViewerFixture.h"
#include "app/UI/workapps/JTCloudDiscViewController.h"
#include "app/UI/workapps/JTCloudFileDataViewController.h"
#include "app/UI/workapps/JTCloudFileDownLoadVC.h"
#include "app/UI/workapps/JTCloudFilePreviewController.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/common/Alert.h"
#include "app/common/JTPdfViewerVC.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainTabRoots.h"
#include "app/shell/PlatformServices.h"
#include "app/storage/JTCloudFileCache.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/app/shell/CloudRoadTestSupport.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/app/shell/ShellServicesTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestPdf.h"

#include "platform/device/Analytics.h"
#include "platform/device/FileOpener.h"
#include "platform/device/PushRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/pdf/PdfDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class AttachmentDocumentsMailRoadTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY" })
            if (const char* value = std::getenv(name)) {
                saved.emplace_back(name, value);
                unsetenv(name);
            }
        UiTest::SetUp();
        files = std::make_shared<device::FileOpener>(device::FileLaunch::Record);
        device::FileOpener::setShared(files);
        servicetest::startSignedOut();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        auto user = std::make_shared<JTUserInfo>();
        user->userID = mailfixture::kUserID;
        JTUserInfoManager::shareInstance()->setUserInfo(user);
        shelltest::stubPageRoots();
        setMainTabRootMaker(kMailTab, nullptr);
        setMainTabRootMaker(kMessagesTab, [] { return std::make_shared<ui::ViewController>(); });
        setMainTabRootMaker(kContactsTab, [] { return std::make_shared<ui::ViewController>(); });
        ASSERT_TRUE(mailfixture::prepare(mailfixture::Server::Cache));
        ASSERT_TRUE(mailviewerfixture::store());
    }
    void TearDown() override
    {
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        Alert::dismissLoadingView();
        clock->runFor(1);
        settle();
        window->setRootViewController(nullptr);
        tabs.reset();
        JTMailCore2Manager::releaseShareInstance();
        settle();
        JTMailClientFactory::install({});
        for (int tab = kHomeTab; tab < kMainTabCount; ++tab)
            setMainTabRootMaker(static_cast<MainTabIndex>(tab), nullptr);
        foundation::Reachability::setStatusOverride(std::nullopt);
        servicetest::endSignedOut();
        device::FileOpener::setShared(nullptr);
        UiTest::TearDown();
        for (const auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
    }
    void settle()
    {
        foundation::RunLoop::main().drain();
        clock->runUntilIdle();
        foundation::RunLoop::main().drain();
        window->layoutIfNeeded();
    }
    bool settleUntil(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(
            [&] {
                clock->runUntilIdle();
                window->layoutIfNeeded();
                if (done())
                    return true;
                clock->runFor(0.2);
                return false;
            },
            30);
    }
    std::shared_ptr<ui::ViewController> top() const
    {
        return tabs->mailNavController()->topViewController();
    }
    // The tab bar, 邮箱, the inbox, and the report's row.
    std::shared_ptr<JTMessageVC> openReport()
    {
        tabs = std::make_shared<RXMainTabBarVC>();
        window->setRootViewController(tabs);
        window->layoutIfNeeded();
        settle();
        auto bar = tabs->tabBar();
        ui::Rect item = bar->itemFrame(kMailTab);
        ui::Rect frame = bar->convertRectTo(bar->bounds(), nullptr);
        ui::drive::tapAt(*window, { frame.x() + item.midX(), frame.y() + item.midY() });
        clock->runFor(0.5);
        settle();
        auto nav = tabs->mailNavController();
        EXPECT_TRUE(nav);
        if (!nav)
            return nullptr;
        std::shared_ptr<ui::View> folder;
        EXPECT_TRUE(settleUntil([&] {
            folder = ui::drive::findShownByText(*nav->view(), "收件箱");
            return folder != nullptr;
        }));
        if (!folder || !ui::drive::tap(*folder))
            return nullptr;
        std::shared_ptr<ui::View> row;
        EXPECT_TRUE(settleUntil([&] {
            auto list = std::dynamic_pointer_cast<JTMailListVC>(top());
            row = list ? ui::drive::findShownByText(*list->view(), "季度报告") : nullptr;
            return row != nullptr;
        }));
        if (!row || !ui::drive::tap(*row))
            return nullptr;
        std::shared_ptr<JTMessageVC> viewer;
        EXPECT_TRUE(settleUntil([&] {
            viewer = std::dynamic_pointer_cast<JTMessageVC>(top());
            return viewer && viewer->isBodyShown();
        }));
        return viewer;
    }
    // The attachment row `row`, scrolled on screen.
    std::shared_ptr<JTAttachmentCell> attachmentRow(JTMessageVC& viewer, long row)
    {
        auto cell = std::dynamic_pointer_cast<JTAttachmentCell>(
            viewer.attachmentTable()->cellForRowAtIndexPath({ 0, row }));
        auto& body = *viewer.messageWebView();
        body.setContentOffset({ 0, body.footerView()->frame().origin.y });
        window->layoutIfNeeded();
        return cell;
    }

    std::vector<std::pair<std::string, std::string>> saved;
    testsupport::TempHome home_;
    std::shared_ptr<device::FileOpener> files;
    std::shared_ptr<RXMainTabBarVC> tabs;
};

TEST_F(AttachmentDocumentsMailRoadTest, TheReportsPdfOpensInThePdfViewer)
{
    auto viewer = openReport();
    ASSERT_TRUE(viewer);
    auto cell = attachmentRow(*viewer, 0);
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->part().filename, "季度报告.pdf");
    // The stored attachment replaced by a real three-page report.
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    auto stored = engine->getAttachment(
        mailfixture::kUserName, "INBOX", mailviewerfixture::kReportUid, cell->part());
    ASSERT_TRUE(stored);
    ASSERT_TRUE(testpdf::writePdf(*stored, 3));

    ASSERT_TRUE(ui::drive::tap(*cell->openButton()));
    std::shared_ptr<JTPdfViewerVC> pdf;
    ASSERT_TRUE(settleUntil([&] {
        pdf = std::dynamic_pointer_cast<JTPdfViewerVC>(top());
        return pdf && pdf->state() != JTPdfViewerVC::State::Loading && pdf->pdfView()->pageImage(0);
    }));
    EXPECT_EQ(pdf->state(), JTPdfViewerVC::State::Shown);
    EXPECT_EQ(pdf->title(), "季度报告.pdf");
    EXPECT_EQ(pdf->pdfView()->document()->pageCount(), 3);
    EXPECT_EQ(pdf->pdfView()->pageLabel()->text(), "1 / 3");
    auto page = pdf->pdfView()->pageImage(0);
    EXPECT_TRUE(
        ui::testing::colorNear(page->pixelColor(page->pixelWidth() / 4, page->pixelHeight() / 6),
            ui::Color::rgb(255, 0, 0)));
    EXPECT_TRUE(files->openedFiles().empty());
}

TEST_F(AttachmentDocumentsMailRoadTest, TheStoredSheetGoesToTheDesktopFromTheMailCache)
{
    auto viewer = openReport();
    ASSERT_TRUE(viewer);
    auto sheet = attachmentRow(*viewer, 2);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->part().filename, "数据.xlsx");
    ASSERT_TRUE(sheet->openButton()->isHidden());
    // Stored as a finished download stores it; a row made now offers "打开".
    auto store = mailfixture::openStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(
        store->saveAttachment("INBOX", mailfixture::kUidValidity, mailviewerfixture::kReportUid,
            sheet->part().partID, sheet->part().filename, std::string("PK\x03\x04", 4)));
    viewer->attachmentTable()->reloadData();
    auto cell = attachmentRow(*viewer, 2);
    ASSERT_TRUE(cell);
    ASSERT_FALSE(cell->openButton()->isHidden());

    ASSERT_TRUE(ui::drive::tap(*cell->openButton()));
    settle();
    const auto path = JTMailCore2Manager::shareDefaultInstance()->getAttachment(
        mailfixture::kUserName, "INBOX", mailviewerfixture::kReportUid, cell->part());
    ASSERT_TRUE(path);
    EXPECT_EQ(files->openedFiles(), std::vector<std::string> { *path });
    EXPECT_EQ(top(), viewer);
    EXPECT_FALSE(ui::drive::findShownByText(*window, "无法打开，暂不支持该文件。"));

    // With no desktop to show it, the viewer says it cannot be opened.
    auto none = std::make_shared<device::FileOpener>(device::FileLaunch::Unavailable);
    device::FileOpener::setShared(none);
    ASSERT_TRUE(ui::drive::tap(*cell->openButton()));
    EXPECT_TRUE(ui::drive::findShownByText(*window, "无法打开，暂不支持该文件。"));
    EXPECT_EQ(files->openedFiles().size(), 1u);
}

}  // namespace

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
