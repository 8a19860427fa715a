// The cloud disk from launch, as a user reaches it: 张伟 signs in against the stand-ins with the
// shell's own wiring, 李娜 (a raw client) sends him two cloud files in a chat, he opens her row
// on the 消息 tab and taps the picture (the viewer fetches it online and keeps the server's
// bytes), goes back, taps the document (the online preview asks its page) and its "下载到本地"
// (the download screen for the same file and corp).
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatMessageFileCell.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/chat/JTCloudFileOpening.h"
#include "app/UI/chat/model/JTChatModel.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/UI/workapps/JTCloudFileDownLoadVC.h"
#include "app/UI/workapps/JTCloudFilePreviewController.h"
#include "app/UI/workapps/JTCloudPicBrowerVCViewController.h"
#include "app/UI/workapps/WorkAppsScreens.h"
#include "app/api/models/JTWorkRecords.h"
#include "app/shell/JTTransitionalPageView.h"
#include "app/shell/PlatformServices.h"
#include "app/storage/JTCloudFileCache.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/support/RawXmppClient.h"
#include "tests/support/ScopedEnv.h"

#include "platform/foundation/DiskCache.h"
#include "platform/ui/Drive.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace shelltest {
namespace {

using Route = AppRouter::Route;

constexpr const char* kCloudLiNode = "10002_1001#580426vk";

using testsupport::ScopedEnv;

class CloudDiskRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        installImServices();
        installConversationNeighbours();
        installWorkApps();
        loader_ = std::make_shared<ui::ImageLoader>(
            std::make_shared<foundation::DiskCache>(home_.path() / "cloud-pictures"));
        JTCloudPicBrowerVCViewController::setImageLoader(loader_);
    }
    void TearDown() override
    {
        if (li_)
            li_->close();
        JTCloudPicBrowerVCViewController::setImageLoader(nullptr);
        setCloudFileScreens(nullptr);
        JTConversationNeighbours::install(nullptr);
        ShellRoutingTest::TearDown();
    }

    void sendCloudFile(const std::string& id, const std::string& body)
    {
        li_->send("<message type='chat' id='" + id + "' to='" + imNode() + "@orbalt.test'><body>"
            + body + "</body><x xmlns='jabber:x:message:extraData'>cloud_file</x></message>");
    }
    // The shown bubble of the cloud file named `name`; null while there is none.
    std::shared_ptr<JTChatMessageFileCell> bubble(JTChatVC& chat, const std::string& name)
    {
        for (const auto& cell : chat.chatTableView()->visibleCells()) {
            auto file = std::dynamic_pointer_cast<JTChatMessageFileCell>(cell);
            if (file && file->fileModel() && file->fileModel()->fileName == name)
                return file;
        }
        return nullptr;
    }

    ScopedEnv configUrl_ { "ORBALT_IM_CONFIG_URL",
        "http://127.0.0.1:" + std::to_string(imServer().httpPort()) };
    std::shared_ptr<testsupport::RawXmppClient> li_;
    std::shared_ptr<ui::ImageLoader> loader_;
};

TEST_F(CloudDiskRoadTest, ChatFilesOpenThePictureViewerThePreviewAndTheDownload)
{
    ASSERT_NO_FATAL_FAILURE(signInAndRoute());
    ASSERT_NO_FATAL_FAILURE(openMessagesTab());
    ASSERT_NO_FATAL_FAILURE(connectImPeer(li_, kCloudLiNode));
    sendCloudFile("li-photo",
        R"({"id":"3017","version":"1","name":"photo.png","size_string":"5.3KB","bytes":5455,)"
        R"("is_dir":false,"thumb_exist":true})");
    sendCloudFile("li-report",
        R"({"id":"3011","version":"1","name":"report.pdf","size_string":"17.9KB","bytes":18302,)"
        R"("is_dir":false,"thumb_exist":true,"path":"/2015.Q3/report.pdf"})");

    auto nav = selectedNav();
    ASSERT_TRUE(nav);
    auto list = std::dynamic_pointer_cast<JTSessionListVC>(nav->topViewController());
    ASSERT_TRUE(list);
    auto& table = *list->sessionTableView();
    ASSERT_TRUE(
        settle([&] { return table.numberOfRowsInSection(JTSessionListVC::kNormalSection) >= 1; }));
    auto row = table.cellForRowAtIndexPath({ JTSessionListVC::kNormalSection, 0 });
    ASSERT_TRUE(row);
    ASSERT_TRUE(ui::drive::tap(*row));
    ASSERT_TRUE(settle([&] {
        return static_cast<bool>(std::dynamic_pointer_cast<JTChatVC>(nav->topViewController()));
    }));
    auto chat = std::dynamic_pointer_cast<JTChatVC>(nav->topViewController());
    ASSERT_TRUE(settle([&] {
        window->layoutIfNeeded();
        return bubble(*chat, "photo.png") && bubble(*chat, "report.pdf");
    }));

    // The picture: fetched online, its bytes kept where the bubble looks next time.
    ASSERT_TRUE(ui::drive::tap(*bubble(*chat, "photo.png")));
    ASSERT_TRUE(settle([&] {
        return static_cast<bool>(
            std::dynamic_pointer_cast<JTCloudPicBrowerVCViewController>(nav->topViewController()));
    }));
    auto picture
        = std::dynamic_pointer_cast<JTCloudPicBrowerVCViewController>(nav->topViewController());
    EXPECT_TRUE(picture->isOnLine());
    ASSERT_TRUE(settleNetwork());
    EXPECT_TRUE(picture->hasDownloaded());
    EXPECT_FALSE(picture->failureLabel());
    EXPECT_FALSE(picture->saveButton()->isHidden());
    ASSERT_TRUE(foundation::DispatchQueue::waitForBackgroundIdle(10));
    auto cache = JTCloudFileCache::current();
    ASSERT_TRUE(cache);
    auto kept = cache->existingCopy("3017", "1", "photo.png");
    ASSERT_TRUE(kept);
    std::ifstream fixture(
        std::string(ORBALT_SOURCE_DIR) + "/tests/fixtures/platform/cloud/photo.png",
        std::ios::binary);
    std::ifstream copy(*kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}),
        std::string(std::istreambuf_iterator<char>(fixture), {}));
    nav->popViewController(false);
    ASSERT_TRUE(settle([&] { return nav->topViewController() == chat; }));

    // The document: its online preview, then the download screen for the same file.
    window->layoutIfNeeded();
    ASSERT_TRUE(ui::drive::tap(*bubble(*chat, "report.pdf")));
    ASSERT_TRUE(settle([&] {
        return static_cast<bool>(
            std::dynamic_pointer_cast<JTCloudFilePreviewController>(nav->topViewController()));
    }));
    auto preview
        = std::dynamic_pointer_cast<JTCloudFilePreviewController>(nav->topViewController());
    EXPECT_TRUE(preview->isOnLine);
    // A barrier, not clock turns: 0.2 s of virtual time per short real wait would end the
    // request's time-out while a busy stand-in is still answering.
    ASSERT_TRUE(settleNetwork());
    EXPECT_FALSE(preview->isAskingAddress());
    EXPECT_NE(preview->request().url.find("/preview/1001/3011"), std::string::npos);
    ASSERT_FALSE(preview->downLoadButton()->isHidden());
    ASSERT_TRUE(ui::drive::tap(*preview->downLoadButton()));
    ASSERT_TRUE(settle([&] {
        return static_cast<bool>(
            std::dynamic_pointer_cast<JTCloudFileDownLoadVC>(nav->topViewController()));
    }));
    auto download = std::dynamic_pointer_cast<JTCloudFileDownLoadVC>(nav->topViewController());
    EXPECT_EQ(download->fileModel()->fileID, "3011");
    EXPECT_EQ(download->domainID(), "1001");
    ASSERT_TRUE(settleNetwork());
    EXPECT_FALSE(download->isAskingAddress());
    EXPECT_FALSE(download->startButton()->isHidden());
}

}  // namespace
}  // namespace shelltest
