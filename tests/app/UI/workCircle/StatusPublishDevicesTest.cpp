// The composer with the desktop's devices as a user meets them: the general pasteboard behind
// the text view's paste key (a long paste is cut to 2000 units once), and the camera stand-in,
// which hands out the pictures of a capture folder in name order.
#include "app/UI/workCircle/StatusPublishViewController.h"

#include "tests/app/UI/workCircle/WorkCircleUiTestSupport.h"

#include "platform/device/Camera.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TextClipboard.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace wcui;

class StatusPublishDevicesTest : public WorkCircleUiTest {
protected:
    void SetUp() override
    {
        WorkCircleUiTest::SetUp();
        device::Pasteboard::resetGeneral();
        device::Pasteboard::serveTextInputs();
        root_ = std::make_shared<ui::ViewController>();
        window->setRootViewController(root_);
        composer_ = StatusPublishViewController::create();
        root_->presentViewController(ui::NavigationController::create(composer_), false);
        settle();
    }
    void TearDown() override
    {
        ui::TextClipboard::setShared(nullptr);
        device::Pasteboard::resetGeneral();
        device::Camera::resetShared();
        WorkCircleUiTest::TearDown();
    }

    // A capture folder of PNG files, one per size, named in the order they are taken.
    std::filesystem::path captureFolder(const std::vector<std::pair<int, int>>& sizes)
    {
        const auto folder = home_.path() / "capture";
        std::filesystem::create_directories(folder);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            auto png = picture(sizes[i].first, sizes[i].second)->encodePNG();
            EXPECT_TRUE(png);
            if (!png)
                continue;
            std::ofstream(
                (folder / ("shot" + std::to_string(i) + ".png")).string(), std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()),
                    static_cast<std::streamsize>(png->size()));
        }
        return folder;
    }

    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<StatusPublishViewController> composer_;
};

TEST_F(StatusPublishDevicesTest, PastingTwentyFiveHundredKeepsTwoThousandWithOneToast)
{
    std::string copied;
    for (int i = 0; i < 2500; ++i)
        copied += "字";
    device::Pasteboard::general()->setString(copied);
    auto& text = *composer_->textView();
    ASSERT_TRUE(text.isFirstResponder());
    window->pressKey(ui::KeyCommand::Paste);
    EXPECT_EQ(foundation::utf16Length(text.text()), 2000u);
    EXPECT_EQ(text.text(), copied.substr(0, 2000 * 3));
    EXPECT_EQ(toastText(), StatusPublishViewController::kTooLongText);
    EXPECT_TRUE(composer_->finishButton()->isEnabled());
    // The cut does not repeat: once the toast is gone nothing shows it again.
    clock->runFor(3);
    settle();
    EXPECT_EQ(toastText(), "");
    EXPECT_EQ(foundation::utf16Length(text.text()), 2000u);

    // The toast ended the editing; back in the text, a second paste at the limit is cut back
    // to the same text.
    EXPECT_FALSE(text.isFirstResponder());
    ASSERT_TRUE(text.becomeFirstResponder());
    window->pressKey(ui::KeyCommand::Paste);
    EXPECT_EQ(text.text(), copied.substr(0, 2000 * 3));
    EXPECT_EQ(toastText(), StatusPublishViewController::kTooLongText);
}

// "拍照" with access granted, or asked for and granted: each shot is the folder's next picture,
// kept as a file in the user's own folder. Refused when asked, nothing is taken, and the next
// "拍照" explains where access is granted.
TEST_F(StatusPublishDevicesTest, TheCameraHandsOverTheFoldersPicturesInOrder)
{
    struct Case {
        const char* name;
        device::AuthorizationStatus status;
        bool grants;
        std::size_t pictures;
    };
    for (const Case& c : {
             Case { "Granted", device::AuthorizationStatus::Authorized, true, 2 },
             Case { "AskedAndGranted", device::AuthorizationStatus::NotDetermined, true, 2 },
             Case { "AskedAndRefused", device::AuthorizationStatus::NotDetermined, false, 0 },
         }) {
        SCOPED_TRACE(c.name);
        device::Camera::resetShared();
        auto camera = device::Camera::shared();
        camera->setCaptureFolder(captureFolder({ { 60, 40 }, { 30, 90 } }));
        camera->setSourceTypeAvailable(device::ImagePickerSourceType::Camera, true);
        camera->setAuthorizationStatus(c.status);
        camera->setAccessAnswer(c.grants);
        composer_ = StatusPublishViewController::create();
        root_->dismissViewController(false);
        root_->presentViewController(ui::NavigationController::create(composer_), false);
        settle();

        composer_->addPictureFrom(0);
        settle();
        EXPECT_FALSE(ui::AlertView::current());
        composer_->addPictureFrom(0);
        settle();
        auto alert = ui::AlertView::current();
        EXPECT_EQ(static_cast<bool>(alert), c.pictures == 0);
        if (alert) {
            EXPECT_EQ(
                alert->message(), "请到\"设置->隐私->相机\"功能中，找到应用程序\"Orbalt\"开启权限");
            alert->dismissWithClickedButtonIndex(0);
            settle();
        }
        ASSERT_EQ(composer_->pictureCount(), c.pictures);
        ASSERT_EQ(composer_->pictureFiles().size(), c.pictures);
        for (std::size_t i = 0; i < c.pictures; ++i) {
            const auto& file = composer_->pictureFiles()[i];
            EXPECT_TRUE(std::filesystem::exists(file));
            EXPECT_EQ(file.parent_path(), StatusPublishViewController::pictureFolder());
            // In the order taken: the wide picture, then the tall one.
            auto shown
                = composer_->pictureSlots()[i]->backgroundImageForState(ui::ControlState::Normal);
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->size().width > shown->size().height, i == 0);
        }
        if (c.pictures > 0) {
            EXPECT_EQ(
                std::filesystem::status(StatusPublishViewController::pictureFolder()).permissions()
                    & std::filesystem::perms::all,
                std::filesystem::perms::owner_all);
        }
    }
}

}  // namespace
