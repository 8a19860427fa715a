// Pictures reach a colleague, driven from the launch as a user goes: the app launched over a
// pictures folder and a camera folder of the test's own (ORBALT_PICTURES, ORBALT_CAMERA_FOLDER),
// the login screen, the messages tab on the IM stand-in, 李娜's page and its 即时消息, the chat's
// "+" pad, then 图片 with a tick in the album picker and 发送, or 拍照. The IM stand-in records
// the message the app sent to 李娜; fetching its link, as her client does, brings back the very
// JPEG the chat made of the picture.
#include "app/shell/AppDelegate.h"

#include "app/EIM_XMPP/ImMediaUploader.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/account/JTGuideBubbleView.h"
#include "app/UI/account/JTLoginVC.h"
#include "app/UI/chat/JTChatActionPad.h"
#include "app/UI/chat/JTChatToolbar.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/contacts/PXContactManager.h"
#include "app/UI/contacts/PXCorpContactDetailVC.h"
#include "app/UI/contacts/PXLocalContactStore.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/JTButton.h"
#include "app/common/JTImagePickerController.h"
#include "app/common/JTImagePickerPhotosVC.h"
#include "app/common/JTTextField.h"
#include "app/common/internal/ImagePickerToolbar.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/shell/JTTransitionalPageView.h"
#include "app/shell/MainNavigationController.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/RXMainTabBarVC.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"

#include "platform/device/Camera.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/device/PushRegistry.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Drive.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace shelltest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLiSession = "10002_1001";

class PictureSendRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        // The launched app routes; the fixture's own router would answer the same events.
        router.reset();
        pictures_ = home_.path() / "Pictures";
        // The album 旅行 holds an older 120 x 90 picture and a newer 90 x 120 one.
        auto now = fs::file_time_type::clock::now();
        writePicture(pictures_ / "旅行" / "beach.png", { 120, 90 }, ui::Color::rgb(230, 120, 40),
            now - std::chrono::hours(2));
        writePicture(pictures_ / "旅行" / "tower.png", { 90, 120 }, ui::Color::rgb(40, 90, 200),
            now - std::chrono::hours(1));
        useStandInHosts({ "ORBALT_PLATFORMTESTAPIHOST" });
        ::setenv("ORBALT_PICTURES", pictures_.c_str(), 1);
        ::unsetenv("ORBALT_PHOTO_ACCESS");
        // The camera's one picture.
        camera_ = home_.path() / "camera";
        writePicture(camera_ / "shot.png", { 64, 48 }, ui::Color::rgb(20, 160, 90),
            now - std::chrono::hours(1));
        ::setenv("ORBALT_CAMERA_FOLDER", camera_.c_str(), 1);
        device::PushRegistry::resetShared();
        // What the shell installs before it launches, of what this road reaches.
        installDeviceStandIns();
        installConversationNeighbours();
        // The IM stand-in's upload service is plain HTTP on loopback.
        ImMediaUploader::settings().scheme = "http";
    }
    void TearDown() override
    {
        app_.reset();
        JTConversationNeighbours::install(nullptr);
        ImMediaUploader::settings() = {};
        // The launch's phone-book reading must not outlive this test's home.
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        PXContactManager::releaseShareManager();
        PXLocalContactStore::releaseShareStore();
        for (const char* name : { "ORBALT_PICTURES", "ORBALT_CAMERA_FOLDER" })
            ::unsetenv(name);
        device::PhotoLibrary::resetShared();
        device::Camera::resetShared();
        device::PushRegistry::resetShared();
        ShellRoutingTest::TearDown();
    }

    static void writePicture(
        const fs::path& file, ui::Size size, ui::Color colour, fs::file_time_type time)
    {
        fs::create_directories(file.parent_path());
        ui::ImageContext ctx(size, 1);
        ctx.context().fillRect({ 0, 0, size.width, size.height }, colour);
        ASSERT_TRUE(ctx.makeImage()->writePNG(file));
        fs::last_write_time(file, time);
    }

    void launchAndLogIn() { ShellRoutingTest::launchAndLogIn(app_, "test"); }

    // What is presented over the main screens (by the tab bar or by the drawer around it).
    [[nodiscard]] std::shared_ptr<ui::ViewController> presented() const
    {
        if (auto shown = tabs_->presentedViewController())
            return shown;
        auto root = window->rootViewController();
        return root ? root->presentedViewController() : nullptr;
    }

    // From the launch to the chat with 李娜, opened from her page's 即时消息 on the contacts tab
    // as the corp list opens it.
    void openChatWithLi()
    {
        ASSERT_NO_FATAL_FAILURE(launchAndLogIn());
        tabs_ = shownTabBar();
        ASSERT_TRUE(tabs_);
        // The messages tab signs the IM library in.
        ASSERT_TRUE(wait([&] { return imServer().isOnline(imNode()); }));
        tabs_->setSelectedIndex(kContactsTab);
        auto store = JTContactsDatabase::create();
        ASSERT_TRUE(store);
        auto li = store->getLocalContacterWithContactID("10002");
        ASSERT_TRUE(li);
        auto page = std::make_shared<PXCorpContactDetailVC>(li);
        tabs_->contactsNavController()->pushViewController(page, false);
        clock->runFor(0.5);
        window->layoutIfNeeded();
        ASSERT_TRUE(ui::drive::tap(*page->sendMesgBtn()));
        ASSERT_TRUE(wait([&] {
            chat_ = std::dynamic_pointer_cast<JTChatVC>(
                tabs_->sessionNavController()->topViewController());
            return chat_ && tabs_->selectedIndex() == kMessagesTab;
        }));
        clock->runFor(1);
        window->layoutIfNeeded();
        ASSERT_TRUE(ui::drive::tap(*chat_->toolbar()->showPadBtn()));
        clock->runFor(0.5);
        window->layoutIfNeeded();
        imServer().clearReceived();
    }

    // The one picture message of the chat with 李娜 once it is sent, after checking that the
    // stand-in got it once for her and that her fetch of its link brings back the JPEG the chat
    // made of `source` (a picture the size of the screen at most), byte for byte.
    void expectPictureSentWhole(const fs::path& source, ui::Size size)
    {
        std::shared_ptr<MessageModel> sent;
        auto session = std::make_shared<JTSessionInfo>();
        session->sessionID = kLiSession;
        ASSERT_TRUE(wait([&] {
            // The picker's closing and the send's steps run on the virtual clock.
            clock->runFor(0.1);
            auto conversation = JTIMSessionDataBaseNew::shareInstance();
            if (!conversation)
                return false;
            auto messages = conversation->messagesWithSession(*session);
            sent = messages.empty() ? nullptr : messages.back();
            return sent && sent->msgSendState == 0;
        }));
        ASSERT_TRUE(settleNetwork());
        clock->runFor(1);
        EXPECT_EQ(
            JTIMSessionDataBaseNew::shareInstance()->messagesWithSession(*session).size(), 1u);
        EXPECT_FALSE(presented());
        ASSERT_TRUE(sent->imageChatData);
        const std::string link = sent->imageChatData->originalLink;
        ASSERT_EQ(link.rfind("http://127.0.0.1:", 0), 0u) << link;
        const std::string path = link.substr(link.find("/pafs/"));

        int forLi = 0;
        for (const auto& r : imServer().received()) {
            if (r.channel == "xmpp" && r.text.find("<message") == 0
                && r.text.find(kLiSession) != std::string::npos
                && r.text.find(sent->messageID) != std::string::npos) {
                ++forLi;
                EXPECT_NE(r.text.find(path), std::string::npos) << r.text;
            }
        }
        EXPECT_EQ(forLi, 1);

        httplib::Client http("127.0.0.1", imServer().httpPort());
        auto fetched = http.Get(path);
        ASSERT_TRUE(fetched);
        ASSERT_EQ(fetched->status, 200);
        auto picture = ui::Image::contentsOfFile(source);
        ASSERT_TRUE(picture);
        auto jpeg = picture->encodeJPEG(1.0);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(fetched->body, std::string(jpeg->begin(), jpeg->end()));
        auto shown
            = ui::Image::decode(foundation::Data(fetched->body.begin(), fetched->body.end()));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->pixelWidth(), size.width);
        EXPECT_EQ(shown->pixelHeight(), size.height);
    }

    fs::path pictures_;
    fs::path camera_;
    std::shared_ptr<AppDelegate> app_;
    std::shared_ptr<RXMainTabBarVC> tabs_;
    std::shared_ptr<JTChatVC> chat_;
};

TEST_F(PictureSendRoadTest, APickedPictureReachesThePeerWhole)
{
    ASSERT_NO_FATAL_FAILURE(openChatWithLi());
    // 图片: the picker asks for the library, lists 相机胶卷 and 旅行 and opens the larger (the
    // first of equal counts).
    ASSERT_TRUE(ui::drive::tap(*chat_->actionPad()->picBtn()));
    std::shared_ptr<JTImagePickerPhotosVC> grid;
    ASSERT_TRUE(wait([&] {
        clock->runUntilIdle();
        auto picker = std::dynamic_pointer_cast<JTImagePickerController>(presented());
        grid = picker
            ? std::dynamic_pointer_cast<JTImagePickerPhotosVC>(picker->topViewController())
            : nullptr;
        return grid && grid->collectionView();
    }));
    EXPECT_EQ(device::PhotoLibrary::shared()->authorizationStatus(),
        device::AuthorizationStatus::Authorized);
    EXPECT_EQ(grid->title(), "相机胶卷 (2)");
    ASSERT_EQ(grid->assetArray().size(), 2u);
    EXPECT_EQ(grid->assetArray()[0].file, pictures_ / "旅行" / "beach.png");
    window->layoutIfNeeded();
    clock->runUntilIdle();
    window->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<JTPhotoCollectionViewCell>(
        grid->collectionView()->cellForItemAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(ui::drive::tap(*cell->selectedBtn()));
    clock->runFor(0.2);
    ASSERT_TRUE(ui::drive::tap(*grid->toolbar().sendBtn()));

    expectPictureSentWhole(pictures_ / "旅行" / "beach.png", { 120, 90 });
}

TEST_F(PictureSendRoadTest, ACameraShotReachesThePeerWhole)
{
    ASSERT_NO_FATAL_FAILURE(openChatWithLi());
    // 拍照: the camera asks for access once, then takes the folder's picture.
    ASSERT_TRUE(ui::drive::tap(*chat_->actionPad()->cameraBtn()));
    EXPECT_FALSE(ui::AlertView::current());

    expectPictureSentWhole(camera_ / "shot.png", { 64, 48 });
    EXPECT_EQ(
        device::Camera::shared()->authorizationStatus(), device::AuthorizationStatus::Authorized);
}

}  // namespace
}  // namespace shelltest
