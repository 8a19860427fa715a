// A picture from the user's pictures folder reaches a colleague, driven from the launch as a
// user goes: the app launched over a pictures folder of the test's own (ORBALT_PICTURES), the
// login screen, the messages tab on the IM stand-in, 李娜's page and its 即时消息, the chat's "+"
// pad and 图片, a tick in the album picker, 发送. The IM stand-in records the message the app
// sent to 李娜; fetching its link, as her client does, brings back the very JPEG the chat made
// of the picked picture.
#include "app/shell/AppDelegate.h"

#include "app/EIM_XMPP/ImMediaUploader.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatActionPad.h"
#include "app/UI/chat/JTChatToolbar.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/contacts/PXContactManager.h"
#include "app/UI/contacts/PXCorpContactDetailVC.h"
#include "app/UI/contacts/PXLocalContactStore.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/account/ui/JTGuideBubbleView.h"
#include "app/account/ui/JTLoginVC.h"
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
        std::string base = server_->baseUrl();  // http://127.0.0.1:<port>/
        ::setenv("ORBALT_PLATFORMTESTAPIHOST", base.substr(7, base.size() - 8).c_str(), 1);
        ::setenv("ORBALT_PICTURES", pictures_.c_str(), 1);
        ::unsetenv("ORBALT_PHOTO_ACCESS");
        ::unsetenv("ORBALT_CAMERA_FOLDER");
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
        for (const char* name : { "ORBALT_PLATFORMTESTAPIHOST", "ORBALT_PICTURES" })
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

    // The launch of a version whose guide was seen, then the login screen as the user fills it.
    void launchAndLogIn()
    {
        JTProfile::shareInstance()->setGuideVersion(foundation::AppInfo::shortVersion());
        app_ = AppDelegate::create("test");
        ASSERT_TRUE(app_->didFinishLaunching(window));
        auto nav
            = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
        ASSERT_TRUE(nav);
        auto login = std::dynamic_pointer_cast<JTLoginVC>(nav->topViewController());
        ASSERT_TRUE(login);
        clock->runFor(0.5);
        window->layoutIfNeeded();
        while (auto bubble = login->guideBubbleView())
            bubble->removeFromSuperview();
        ASSERT_TRUE(ui::drive::tap(*login->phoneTextField()));
        window->typeText(kZhangPhone);
        ASSERT_TRUE(ui::drive::tap(*login->pswTextField()));
        window->typeText(kZhangPassword);
        ASSERT_TRUE(ui::drive::tap(*login->loginbutton()));
        ASSERT_TRUE(wait(
            [&] { return static_cast<bool>(ui::drive::find(*window, "JTTransitionalPageView")); }));
        clock->runFor(JTTransitionalPageView::kCountdownSeconds + 0.5);
        ASSERT_EQ(app_->router()->route(), AppRouter::Route::Main);
    }

    fs::path pictures_;
    std::shared_ptr<AppDelegate> app_;
};

TEST_F(PictureSendRoadTest, APickedPictureReachesThePeerWhole)
{
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn());
    auto tabs = std::dynamic_pointer_cast<RXMainTabBarVC>(window->rootViewController());
    ASSERT_TRUE(tabs);
    // The messages tab signs the IM library in.
    ASSERT_TRUE(wait([&] { return imServer().isOnline(imNode()); }));

    // 李娜's page, as the corp list opens it, and its 即时消息.
    tabs->setSelectedIndex(kContactsTab);
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    auto li = store->getLocalContacterWithContactID("10002");
    ASSERT_TRUE(li);
    auto page = std::make_shared<PXCorpContactDetailVC>(li);
    tabs->contactsNavController()->pushViewController(page, false);
    clock->runFor(0.5);
    window->layoutIfNeeded();
    ASSERT_TRUE(ui::drive::tap(*page->sendMesgBtn()));
    std::shared_ptr<JTChatVC> chat;
    ASSERT_TRUE(wait([&] {
        chat = std::dynamic_pointer_cast<JTChatVC>(
            tabs->sessionNavController()->topViewController());
        return chat && tabs->selectedIndex() == kMessagesTab;
    }));
    clock->runFor(1);
    window->layoutIfNeeded();

    // "+", then 图片: the picker asks for the library, lists 相机胶卷 and 旅行 and opens the
    // larger (the first of equal counts).
    ASSERT_TRUE(ui::drive::tap(*chat->toolbar()->showPadBtn()));
    clock->runFor(0.5);
    window->layoutIfNeeded();
    ASSERT_TRUE(ui::drive::tap(*chat->actionPad()->picBtn()));
    std::shared_ptr<JTImagePickerPhotosVC> grid;
    ASSERT_TRUE(wait([&] {
        clock->runUntilIdle();
        auto picker
            = std::dynamic_pointer_cast<JTImagePickerController>(tabs->presentedViewController());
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
    imServer().clearReceived();
    ASSERT_TRUE(ui::drive::tap(*grid->toolbar().sendBtn()));

    // The sender's record settles as sent, with the link of its upload.
    std::shared_ptr<MessageModel> sent;
    ASSERT_TRUE(wait([&] {
        // The picker's closing and the send's steps run on the virtual clock.
        clock->runFor(0.1);
        auto conversation = JTIMSessionDataBaseNew::shareInstance();
        if (!conversation)
            return false;
        auto session = std::make_shared<JTSessionInfo>();
        session->sessionID = kLiSession;
        auto messages = conversation->messagesWithSession(*session);
        sent = messages.empty() ? nullptr : messages.back();
        return sent && sent->msgSendState == 0;
    }));
    ASSERT_TRUE(settleNetwork());
    clock->runFor(1);
    auto session = std::make_shared<JTSessionInfo>();
    session->sessionID = kLiSession;
    EXPECT_EQ(JTIMSessionDataBaseNew::shareInstance()->messagesWithSession(*session).size(), 1u);
    EXPECT_FALSE(tabs->presentedViewController()) << "the picker closes after 发送";
    ASSERT_TRUE(sent->imageChatData);
    const std::string link = sent->imageChatData->originalLink;
    ASSERT_EQ(link.rfind("http://127.0.0.1:", 0), 0u) << link;

    // The stand-in got one message for 李娜 naming that link.
    int forLi = 0;
    for (const auto& r : imServer().received()) {
        if (r.channel == "xmpp" && r.text.find("<message") == 0
            && r.text.find("10002_1001") != std::string::npos
            && r.text.find(sent->messageID) != std::string::npos) {
            ++forLi;
            EXPECT_NE(r.text.find(link.substr(link.find("/pafs/"))), std::string::npos) << r.text;
        }
    }
    EXPECT_EQ(forLi, 1);

    // Her fetch of the link: the JPEG the chat made of beach.png, byte for byte.
    httplib::Client http("127.0.0.1", imServer().httpPort());
    auto fetched = http.Get(link.substr(link.find("/pafs/")));
    ASSERT_TRUE(fetched);
    ASSERT_EQ(fetched->status, 200);
    auto picked = ui::Image::contentsOfFile(pictures_ / "旅行" / "beach.png");
    ASSERT_TRUE(picked);
    auto jpeg = picked->encodeJPEG(1.0);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(fetched->body, std::string(jpeg->begin(), jpeg->end()));
    auto shown = ui::Image::decode(foundation::Data(fetched->body.begin(), fetched->body.end()));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelWidth(), 120);
    EXPECT_EQ(shown->pixelHeight(), 90);
}

}  // namespace
}  // namespace shelltest
