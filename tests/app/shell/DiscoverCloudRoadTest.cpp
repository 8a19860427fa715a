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
#include "tests/app/shell/CloudRoadTestSupport.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/app/shell/ShellServicesTestSupport.h"

#include "platform/device/Analytics.h"
#include "platform/device/PushRegistry.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace shelltest {
namespace {

class DiscoverCloudRoadTest : public CloudRoadTest {
protected:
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
    launchAndLogIn(app);
    auto page = openDiscoverPage();
    ASSERT_TRUE(page);
    save(*window, "discover-tab");

    // The cloud tile: the root folder, titled as the root is.
    auto root = openCloudRoot(*page);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->title(), "云盘文件");
    EXPECT_FALSE(root->directoryID().has_value());
    EXPECT_TRUE(received("GET /rizi_za/v1/corps/1001/files"));

    // A folder: its own list, titled with its name cut at the first ".".
    auto folder = openSubfolder(*root, "2015.Q3");
    ASSERT_TRUE(folder);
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

// A finished download at each screen size, from the launch: "已下载100%" and the full bar under
// it, the bar clear of the text. The bar keeps its thin height, so a frame asked for as 20 points
// high and placed by its top had put the line through the middle of the text.
class DiscoverCloudRoadSizeTest : public DiscoverCloudRoadTest,
                                  public testing::WithParamInterface<ui::Size> {
protected:
    void SetUp() override
    {
        DiscoverCloudRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        ui::Screen::setSize(GetParam());
        window->setFrame(ui::Screen::bounds());
    }
    [[nodiscard]] std::string sizeName() const
    {
        return std::to_string(static_cast<int>(GetParam().width)) + "x"
            + std::to_string(static_cast<int>(GetParam().height));
    }
};

TEST_P(DiscoverCloudRoadSizeTest, TheFinishedDownloadShowsItsBarUnderTheText)
{
    launchAndLogIn(app);
    auto page = openDiscoverPage();
    ASSERT_TRUE(page);
    auto root = openCloudRoot(*page);
    ASSERT_TRUE(root);
    auto folder = openSubfolder(*root, "2015.Q3");
    ASSERT_TRUE(folder);
    ASSERT_TRUE(tapFile(*folder, "x.apk"));
    std::shared_ptr<JTCloudFileDownLoadVC> download;
    ASSERT_TRUE(settle([&] {
        download = top<JTCloudFileDownLoadVC>();
        return download && !download->isAskingAddress();
    }));
    ASSERT_TRUE(ui::drive::tap(*download->startButton()));
    ASSERT_TRUE(settle([&] { return download->openButton() != nullptr; }));
    ASSERT_TRUE(settleNetwork());
    window->layoutIfNeeded();
    ASSERT_EQ(download->progressLabel()->text(), "已下载100%");
    ASSERT_DOUBLE_EQ(download->progressView()->progress(), 1.0);

    // Rows, in window pixels at scale 2, of the label's grey text and of the bar's blue.
    constexpr double kScale = 2;
    auto shot = ui::Renderer::renderImage(*window, kScale);
    auto rowsOf = [&](const ui::View& view, const std::function<bool(const ui::Color&)>& ink) {
        const ui::Rect r = view.convertRectTo(view.bounds(), nullptr).insetBy(0, -6);
        std::pair<int, int> rows { -1, -1 };
        for (int y = std::max(0, int(r.minY() * kScale)); y < int(r.maxY() * kScale); ++y)
            for (int x = int(r.minX() * kScale); x < int(r.maxX() * kScale); ++x)
                if (ink(shot->pixelColor(x, y))) {
                    rows = { rows.first < 0 ? y : rows.first, y };
                    break;
                }
        return rows;
    };
    const auto text = rowsOf(*download->progressLabel(),
        [](const ui::Color& c) { return c.red < 0.75 && std::abs(c.red - c.blue) < 0.05; });
    const auto bar = rowsOf(*download->progressView(),
        [](const ui::Color& c) { return c.red < 0.1 && c.blue > 0.9 && c.green > 0.3; });
    ASSERT_GE(text.first, 0) << "no text drawn";
    ASSERT_GE(bar.first, 0) << "no bar drawn";
    EXPECT_LT(text.second, bar.first) << "the bar crosses the text";
    const auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "discover";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(
        ui::Renderer::renderPNG(*window, dir / ("cloud-downloaded-" + sizeName() + ".png")));
}

INSTANTIATE_TEST_SUITE_P(Screens, DiscoverCloudRoadSizeTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const testing::TestParamInfo<ui::Size>& info) {
        return std::to_string(static_cast<int>(info.param.width)) + "x"
            + std::to_string(static_cast<int>(info.param.height));
    });

}  // namespace
}  // namespace shelltest
