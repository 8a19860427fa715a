/*
 * Feeds Camera with PNG files from a folder and switches its availability, its permission and the
 * user's answer. The fixture starts with an authorized camera and a folder without pictures, so a
 * test adds files or takes one condition away. A picture's width serves as its identity:
 * writePicture() chooses it and takenWidth() reads it back, which shows which file was taken.
 * Access answers come on another thread, and work handed to main runs when the test turns the main
 * run loop.
 */
#include "platform/device/Camera.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "tests/platform/device/DeviceTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace device {
namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        camera.setAuthorizationStatus(AuthorizationStatus::Authorized);
        camera.setSourceTypeAvailable(ImagePickerSourceType::Camera, true);
        ASSERT_TRUE(foundation::FileManager::defaultManager().createDirectory(folder));
        camera.setCaptureFolder(folder);
    }

    void writePicture(const std::string& name, int width)
    {
        ASSERT_TRUE(ui::Image(width, 1).writePNG(folder / name));
    }

    int takenWidth()
    {
        auto picture = camera.takePicture();
        EXPECT_TRUE(picture) << (picture ? "" : picture.error().message);
        // No picture has a width of -1, so a failed take cannot pass for an expected one.
        return picture ? (*picture)->pixelWidth() : -1;
    }

    testsupport::TempHome home;
    // Members are initialized in the order they are declared, so this must stay below the home it
    // takes its path from.
    std::filesystem::path folder = home.path() / "capture";
    Camera camera;
};

TEST_F(CameraTest, PicturesComeFromTheFolderInNameOrderAndStartOver)
{
    // Written in reverse, so taking the pictures in order of creation would give 2 before 1 and
    // fail.
    writePicture("b.png", 2);
    writePicture("a.png", 1);
    // Neither of these may be taken: one has the right extension but does not hold an image, the
    // other is not named as a picture. Five takes therefore go round the two real ones: 1, 2, 1,
    // 2, 1.
    ASSERT_TRUE(foundation::FileManager::defaultManager().writeAtomically(folder / "c.png", "no"));
    ASSERT_TRUE(foundation::FileManager::defaultManager().writeAtomically(folder / "d.txt", "x"));
    std::vector<int> widths;
    for (int i = 0; i < 5; ++i)
        widths.push_back(takenWidth());
    EXPECT_EQ(widths, (std::vector<int> { 1, 2, 1, 2, 1 }));
}

TEST_F(CameraTest, WithoutACameraOrPicturesOrAccessThereIsNoPicture)
{
    struct Case {
        const char* name;
        bool cameraOn;
        bool picture;
        AuthorizationStatus status;
        DeviceError error;
    };
    // Each row spoils one condition and keeps the others good, so the error can be put down to
    // that condition.
    const std::vector<Case> cases = {
        { "NoCamera", false, true, AuthorizationStatus::Authorized, DeviceError::Unavailable },
        { "EmptyFolder", true, false, AuthorizationStatus::Authorized, DeviceError::Unavailable },
        { "Denied", true, true, AuthorizationStatus::Denied, DeviceError::AccessDenied },
        { "Restricted", true, true, AuthorizationStatus::Restricted,
            DeviceError::AccessRestricted },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.setSourceTypeAvailable(ImagePickerSourceType::Camera, c.cameraOn);
        camera.setAuthorizationStatus(c.status);
        // A picture written for an earlier row stays in the capture folder, so the row without
        // pictures has to point elsewhere, to a folder this test does not create.
        camera.setCaptureFolder(c.picture ? folder : home.path() / "empty");
        if (c.picture)
            writePicture("a.png", 1);
        auto picture = camera.takePicture();
        ASSERT_FALSE(picture);
        EXPECT_EQ(picture.error().code, static_cast<int>(c.error));
    }
}

TEST_F(CameraTest, SourcesAreSwitches)
{
    // The fixture's camera has its camera source switched on, so the defaults can be seen only on
    // a new one.
    Camera fresh;
    EXPECT_TRUE(fresh.isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    EXPECT_TRUE(fresh.isSourceTypeAvailable(ImagePickerSourceType::SavedPhotosAlbum));
    EXPECT_FALSE(fresh.isSourceTypeAvailable(ImagePickerSourceType::Camera));
    fresh.setSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary, false);
    EXPECT_FALSE(fresh.isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
}

TEST_F(CameraTest, AccessAnswerArrivesOnAnotherThread)
{
    camera.setAuthorizationStatus(AuthorizationStatus::NotDetermined);
    camera.setAccessAnswer(false);
    testing::Arrival<bool> answer;
    camera.requestAccess([&](bool granted) { answer.arrive(granted); });
    auto granted = answer.wait();
    // Checks that an answer arrived at all; the next line checks what it was.
    ASSERT_TRUE(granted);
    EXPECT_FALSE(*granted);
    EXPECT_NE(answer.thread(), std::this_thread::get_id());
    // Read as soon as the answer is in, so the new status must be set before the callback is
    // called.
    EXPECT_EQ(camera.authorizationStatus(), AuthorizationStatus::Denied);
}

TEST_F(CameraTest, WhenAuthorizedRunsAtOnceOrOnMainAfterAGrantAndNeverAfterARefusal)
{
    struct Case {
        const char* name;
        AuthorizationStatus status;
        bool answer;  // the user's answer when asked
        bool ranAtOnce;
        bool ranOnMain;
    };
    // In the Authorized and Denied rows the user's answer is the opposite of the outcome, so a
    // camera that asked although the status was decided would fail.
    for (const Case& c :
        { Case { "Authorized", AuthorizationStatus::Authorized, false, true, false },
            Case { "Granted", AuthorizationStatus::NotDetermined, true, false, true },
            Case { "Refused", AuthorizationStatus::NotDetermined, false, false, false },
            Case { "Denied", AuthorizationStatus::Denied, true, false, false } }) {
        SCOPED_TRACE(c.name);
        camera.setAuthorizationStatus(c.status);
        camera.setAccessAnswer(c.answer);
        // The callback holds references to these locals, so its run must be over before the round
        // ends; the wait and the drain below see to that.
        int runs = 0;
        bool onMain = false;
        camera.whenAuthorized([&] {
            ++runs;
            onMain = foundation::RunLoop::isMainThread();
        });
        // The main loop has not turned since the call, so a run counted here happened inside
        // whenAuthorized(). After a grant it must still be 0.
        EXPECT_EQ(runs, c.ranAtOnce ? 1 : 0);
        // Answered once the status is no longer undecided and the camera's queue has handed
        // the run to main (the status is set before that hand-over); the run then waits there.
        ASSERT_TRUE(foundation::RunLoop::main().runUntil(
            [&] {
                return camera.authorizationStatus() != AuthorizationStatus::NotDetermined
                    && foundation::DispatchQueue::backgroundWorkCount() == 0;
            },
            10));
        // Runs what the wait left queued on main. In the refused and denied rows it also gives a
        // wrongly posted run the chance to show up in the count.
        foundation::RunLoop::main().drain();
        // An authorized run must still count 1 here, so it was not posted a second time after
        // running at once.
        EXPECT_EQ(runs, c.ranAtOnce || c.ranOnMain ? 1 : 0);
        if (c.ranOnMain) {
            EXPECT_TRUE(onMain);
        }
    }
}

}  // namespace
}  // namespace device
