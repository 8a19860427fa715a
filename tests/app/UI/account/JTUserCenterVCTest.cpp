/*
 * Exercises a signed-in user's own page: renaming, changing the password, logging out and
 * uploading a cropped photo. Text edits go through a pushed JTTextFiledVC, and the tests follow
 * the value from its field into the PUT request, the locally kept copy and the label or toast. The
 * photo test goes through the shared camera and the cropper instead, with a second account page
 * open underneath.
 */
#include "app/UI/account/JTUserCenterVC.h"
#include "app/account/JTAccountNotifications.h"

#include "app/UI/account/PersonalViewController.h"
#include "app/common/JTAvatarImageView.h"
#include "app/common/JTImageCropperVC.h"
#include "app/common/JTTextFiledVC.h"
#include "tests/app/UI/account/ProfileScreensTestSupport.h"

#include "app/Categories/ui/ImageEX.h"

#include "platform/device/Camera.h"

#include <filesystem>

#include <memory>
#include <string>

namespace accountuitest {
namespace {

class JTUserCenterVCTest : public ProfileScreensTest {
protected:
    std::shared_ptr<JTUserCenterVC> openPage()
    {
        page = std::make_shared<JTUserCenterVC>();
        push(page);
        return page;
    }
    // Null when the top screen is not an edit page, so the result also tells whether the editor
    // has opened or is still open.
    std::shared_ptr<JTTextFiledVC> editPage() const
    {
        return std::dynamic_pointer_cast<JTTextFiledVC>(top());
    }

    // Kept by the fixture, so a test can compare it with top() to see that the user is back on
    // this very page.
    std::shared_ptr<JTUserCenterVC> page;
};

TEST_F(JTUserCenterVCTest, SavedNameIsSentStoredAndCentred)
{
    signInZhang();
    openPage();
    ASSERT_TRUE(ui::drive::tap(*page->nameEditIcon()));
    clock->runFor(0.5);
    auto edit = editPage();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->textField()->text(), "张伟");
    edit->textField()->setText("张伟伟");
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    ASSERT_TRUE(wait([&] { return page->nameLabel()->text() == "张伟伟"; }));

    auto puts = requests("PUT", "user");
    ASSERT_EQ(puts.size(), 1u);
    // Compares the complete field list, so a rename that also sent some other profile field would
    // fail.
    EXPECT_EQ(puts[0].formFields, (platformserver::Fields { { "name", "张伟伟" } }));
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getName(), "张伟伟");
    // Centred in the page's width, the icon 5 points right of the label.
    ui::Rect label = page->nameLabel()->frame();
    EXPECT_NEAR(label.midX(), 375.0 / 2, 0.01);
    EXPECT_NEAR(page->nameEditIcon()->frame().minX(), label.maxX() + 5, 0.01);
}

TEST_F(JTUserCenterVCTest, PasswordChangeReplacesTheSavedPassword)
{
    signInZhang();
    // Stores the old password first, so the check at the end proves a replacement and not just a
    // first write.
    JTCredentialStore::setSavedLoginPassword(std::string(kZhangPassword));
    openPage();
    page->passwordpress();
    clock->runFor(0.5);
    ASSERT_TRUE(editPage());
    window->typeText("new-secret-7");
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    ASSERT_TRUE(wait([&] { return toast() == "密码修改成功"; }));
    EXPECT_EQ(top(), page);
    auto puts = requests("PUT", "user");
    ASSERT_EQ(puts.size(), 1u);
    // The re-login after a kick-off must not carry the refused old password.
    EXPECT_EQ(JTCredentialStore::savedLoginPassword(), "new-secret-7");
    EXPECT_TRUE(passwordWorks(kZhangPhone, "new-secret-7"));
}

TEST_F(JTUserCenterVCTest, ShortPasswordIsNeverSent)
{
    signInZhang();
    JTCredentialStore::setSavedLoginPassword(std::string(kZhangPassword));
    openPage();
    page->passwordpress();
    clock->runFor(0.5);
    window->typeText("abc");
    // Confirms with the return key instead of the save button; the length rule has to hold on this
    // way as well.
    window->pressReturnKey();
    EXPECT_EQ(toast(), "输入内容不能少于6位");
    // Leaves time for a late request or a late closing of the editor before checking that neither
    // happened.
    clock->runFor(1.5);
    EXPECT_TRUE(editPage());
    EXPECT_TRUE(requests("PUT", "user").empty());
    EXPECT_EQ(JTCredentialStore::savedLoginPassword(), kZhangPassword);
}

TEST_F(JTUserCenterVCTest, LogoutPostsOnceAfterTheToast)
{
    signInZhang();
    int posts = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kJTTokenExpiredNotification, [&](const foundation::Notification&) { ++posts; });
    openPage();
    ASSERT_TRUE(ui::drive::tap(*page->logoutView()));
    EXPECT_EQ(toast(), "正在退出");
    // The post is delayed: it has not come after 0.5 seconds, and after 1.5 seconds it has come
    // exactly once.
    clock->runFor(0.5);
    EXPECT_EQ(posts, 0);
    clock->runFor(1);
    EXPECT_EQ(posts, 1);
}

// Each page uploads only what was cropped on it, however many pages are open.
TEST_F(JTUserCenterVCTest, OnlyTheCroppingPageUploads)
{
    signInZhang();
    auto folder = home_.path() / "capture";
    std::filesystem::create_directories(folder);
    // This 800 × 600 picture in the capture folder serves as the photo that the camera delivers.
    ASSERT_TRUE(imageex::constuctImageWithColor(ui::Color::rgb(40, 120, 200), { 800, 600 })
                    ->writePNG(folder / "1.png"));
    auto camera = device::Camera::shared();
    // The camera source must be available and authorized for "拍照" to lead to a picture.
    camera->setSourceTypeAvailable(device::ImagePickerSourceType::Camera, true);
    camera->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    camera->setCaptureFolder(folder);

    open(std::make_shared<RXBaseViewController>());
    // Stays alive beneath the user page. If it reacted to the crop as well, two uploads would be
    // recorded instead of one.
    auto personal = std::make_shared<PersonalViewController>();
    nav->pushViewController(personal, false);
    page = std::make_shared<JTUserCenterVC>();
    nav->pushViewController(page, false);
    clock->runFor(0.5);
    window->layoutIfNeeded();
    // Drops what the two pages requested while opening.
    server_->clearRecordedRequests();

    ASSERT_TRUE(ui::drive::tap(*page->avatarView()));
    clock->runFor(0.5);
    ASSERT_TRUE(ui::drive::tapButton(*window, "拍照"));
    clock->runFor(1);
    auto cropper = std::dynamic_pointer_cast<JTImageCropperVC>(top());
    ASSERT_TRUE(cropper);
    // 800 × 600 is wider than 640: its shorter side is brought to 640.
    EXPECT_NEAR(cropper->showImgView()->image()->size().height, 640, 1);
    ASSERT_TRUE(ui::drive::tapButton(*window, "使用"));
    ASSERT_TRUE(wait([&] { return !requests("POST", "user/avatar").empty(); }));
    ASSERT_TRUE(wait([&] { return !Alert::isAlertViewShowing(); }));
    // The waits end with the first upload and the closing of the loading box; one more second lets
    // a second upload appear before the count is taken.
    clock->runFor(1);
    auto uploads = requests("POST", "user/avatar");
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(uploads[0].files.size(), 1u);
    EXPECT_EQ(uploads[0].files[0].contentType, "image/png");
    EXPECT_EQ(top(), page);
    // The source, permission and folder set above belong to the shared camera and would otherwise
    // carry over into later tests.
    camera->resetShared();
}

}  // namespace
}  // namespace accountuitest
