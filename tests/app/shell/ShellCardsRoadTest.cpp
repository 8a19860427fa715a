// A paper business card kept from the launch as a user goes, against the platform stand-in:
// the login screen, the contacts tab's card list, its scan button, the camera's shutter over a
// photo with the card's QR code, the recognised card opened new, "完成", and the card back in
// the card list in the cards' own row.
#include "app/shell/AppDelegate.h"

#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactVC.h"
#include "app/UI/contacts/PXContactsScreens.h"
#include "app/UI/services/BCardCameraVC.h"
#include "app/UI/services/PXbCardContactCell.h"
#include "app/UI/services/PXbCardDetailVC.h"
#include "app/UI/services/ServicesScreens.h"
#include "app/shell/MainNavigationController.h"
#include "app/shell/RXMainTabBarVC.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/support/CardPhoto.h"

#include "platform/device/Camera.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace shelltest {
namespace {

class ShellCardsRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        router.reset();
        useStandInHosts({ "ORBALT_PLATFORMTESTAPIHOST" });
        installServices();
        // The camera takes one photo: a card whose QR code holds its fields.
        device::Camera::resetShared();
        auto photo = testsupport::makeCardPhoto(2448, 3264,
            R"({"name":"孙丽","phone":"13700000001","duty":"采购经理","corp_name":"远山贸易"})");
        auto bytes = photo->encodeJPEG(0.9);
        ASSERT_TRUE(bytes);
        const auto folder = home_.path() / "camera";
        std::filesystem::create_directories(folder);
        std::FILE* f = std::fopen((folder / "card.jpg").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes->data(), 1, bytes->size(), f);
        std::fclose(f);
        auto camera = device::Camera::shared();
        camera->setSourceTypeAvailable(device::ImagePickerSourceType::Camera, true);
        camera->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
        camera->setCaptureFolder(folder);
    }
    void TearDown() override
    {
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        app_.reset();
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        window->setRootViewController(nullptr);
        PXContactsScreens::install({});
        device::Camera::resetShared();
        ShellRoutingTest::TearDown();
    }
    void step(double seconds = 0.5)
    {
        clock->runFor(seconds);
        window->layoutIfNeeded();
    }

    std::shared_ptr<AppDelegate> app_;
};

TEST_F(ShellCardsRoadTest, FromLaunchACardIsPhotographedConfirmedAndListed)
{
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_, "test"));
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    tabs->setSelectedIndex(kContactsTab);
    step();
    auto contacts = tabs->contactsNavController();
    auto root = std::dynamic_pointer_cast<PXContactRootVC>(contacts->viewControllers().front());
    ASSERT_TRUE(root);
    ASSERT_TRUE(ui::drive::tap(*root->switcherButton(PXContactRootVC::Tab::Card)));
    step(1.2);
    auto list = root->bCardContactVC();
    ASSERT_TRUE(list);
    ASSERT_TRUE(settleNetwork());
    step();
    EXPECT_EQ(list->listModel().numberOfRows(0), 0);

    // The bar's scan button opens the card camera.
    auto scan = root->rightBarButton();
    ASSERT_TRUE(scan);
    ASSERT_TRUE(ui::drive::tap(*scan));
    step(1);
    auto camera = std::dynamic_pointer_cast<BCardCameraVC>(root->presentedViewController());
    ASSERT_TRUE(camera);
    ASSERT_TRUE(ui::drive::tap(*camera->shutterBtn()));

    // The recognised card opens new, with the fields of the code on the photo.
    std::shared_ptr<PXbCardDetailVC> detail;
    ASSERT_TRUE(wait([&] {
        clock->runFor(0.1);
        detail = std::dynamic_pointer_cast<PXbCardDetailVC>(contacts->topViewController());
        return detail != nullptr;
    }));
    step();
    EXPECT_FALSE(root->presentedViewController()) << "the camera is closed";
    EXPECT_EQ(detail->type(), PXbCardDetailVCType::New);
    EXPECT_EQ(detail->contentDetailArray()[0], "孙丽");
    EXPECT_EQ(detail->contentDetailArray()[1], "13700000001");
    EXPECT_EQ(detail->contentDetailArray()[5], "远山贸易");

    ASSERT_TRUE(ui::drive::tap(*detail->rightBarButton()));
    ASSERT_TRUE(wait([&] {
        clock->runFor(0.1);
        return contacts->topViewController() == root && list->listModel().numberOfRows(0) == 1;
    }));
    ASSERT_TRUE(settleNetwork());
    step();
    EXPECT_EQ(list->listModel().numberOfRows(0), 1);
    auto row = std::dynamic_pointer_cast<PXbCardContactCell>(
        list->mainTableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel().text(), "孙丽");
    EXPECT_EQ(row->dutyLabel().text(), "采购经理");
    EXPECT_EQ(row->companyLabel().text(), "远山贸易");
    EXPECT_TRUE(ui::drive::isShown(*row));
}

}  // namespace
}  // namespace shelltest
