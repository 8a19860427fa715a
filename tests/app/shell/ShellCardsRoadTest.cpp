// A paper business card kept from the launch as a user goes, against the platform stand-in:
// the login screen, the contacts tab's card list, its scan button, the camera's shutter over a
// photo with the card's QR code, the recognised card opened new, "完成", and the card back in
// the card list in the cards' own row.
#include "app/shell/AppDelegate.h"

#include "app/UI/contacts/PXContactDetailCells.h"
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
#include "platform/foundation/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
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
        device::Camera::resetShared();
        auto camera = device::Camera::shared();
        camera->setSourceTypeAvailable(device::ImagePickerSourceType::Camera, true);
        camera->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    }
    // The camera takes one photo: a card whose QR code holds `code` ("": no code at all).
    void cameraHolds(const std::string& code)
    {
        auto photo = testsupport::makeCardPhoto(2448, 3264, code);
        auto bytes = photo->encodeJPEG(0.9);
        ASSERT_TRUE(bytes);
        const auto folder = home_.path() / "camera";
        std::filesystem::create_directories(folder);
        std::FILE* f = std::fopen((folder / "card.jpg").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes->data(), 1, bytes->size(), f);
        std::fclose(f);
        device::Camera::shared()->setCaptureFolder(folder);
    }
    // From the launch to the card tab of the contacts, the camera opened by the scan button
    // and the shutter pressed: the card detail screen it opens, or null.
    std::shared_ptr<PXbCardDetailVC> photographACard()
    {
        launchAndLogIn(app_, "test");
        auto tabs = shownTabBar();
        EXPECT_TRUE(tabs);
        if (!tabs)
            return nullptr;
        tabs->setSelectedIndex(kContactsTab);
        step();
        cardsNav = tabs->contactsNavController();
        cardsRoot = std::dynamic_pointer_cast<PXContactRootVC>(cardsNav->viewControllers().front());
        EXPECT_TRUE(cardsRoot);
        if (!cardsRoot)
            return nullptr;
        EXPECT_TRUE(ui::drive::tap(*cardsRoot->switcherButton(PXContactRootVC::Tab::Card)));
        step(1.2);
        cardList = cardsRoot->bCardContactVC();
        EXPECT_TRUE(cardList);
        EXPECT_TRUE(settleNetwork());
        step();
        auto scan = cardsRoot->rightBarButton();
        EXPECT_TRUE(scan && ui::drive::tap(*scan));
        step(1);
        auto camera
            = std::dynamic_pointer_cast<BCardCameraVC>(cardsRoot->presentedViewController());
        EXPECT_TRUE(camera && ui::drive::tap(*camera->shutterBtn()));
        std::shared_ptr<PXbCardDetailVC> detail;
        EXPECT_TRUE(wait([&] {
            tickWhileNoRequest();
            detail = std::dynamic_pointer_cast<PXbCardDetailVC>(cardsNav->topViewController());
            return detail != nullptr;
        }));
        return detail;
    }
    // The first shown toast text within a second of clock time, or "".
    std::string nextToast()
    {
        for (int i = 0; i < 10; ++i) {
            if (std::string text = toast(); !text.empty())
                return text;
            step(0.1);
        }
        return "";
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
    // A tenth of a second of clock time, only while no request is on its way: on a busy
    // machine a slow answer would otherwise meet its time-out on the virtual clock first.
    void tickWhileNoRequest()
    {
        if (foundation::HttpClient::shared().inFlightCount() == 0)
            clock->runFor(0.1);
    }
    void step(double seconds = 0.5)
    {
        clock->runFor(seconds);
        window->layoutIfNeeded();
    }

    std::shared_ptr<AppDelegate> app_;
    std::shared_ptr<ui::NavigationController> cardsNav;
    std::shared_ptr<PXContactRootVC> cardsRoot;
    std::shared_ptr<PXContactVC> cardList;
};

TEST_F(ShellCardsRoadTest, FromLaunchACardIsPhotographedConfirmedAndListed)
{
    ASSERT_NO_FATAL_FAILURE(cameraHolds(
        R"({"name":"孙丽","phone":"13700000001","duty":"采购经理","corp_name":"远山贸易"})"));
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
        tickWhileNoRequest();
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
        tickWhileNoRequest();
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

// A photo that gives less than a card needs: the screen says which of the name and the number
// it lacks when it opens, and a save without them names the field the server wants; the number
// typed in, the card is kept.
struct MissingCase {
    const char* name;
    const char* code;  // on the photo
    const char* opening;  // what the screen says when it opens
    const char* refusal;  // the alert of "完成" as the photo left it
};

void PrintTo(const MissingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShellCardsMissingRoadTest : public ShellCardsRoadTest,
                                  public testing::WithParamInterface<MissingCase> { };

TEST_P(ShellCardsMissingRoadTest, TheScreenSaysWhatTheCardLacks)
{
    const MissingCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(cameraHolds(c.code));
    auto detail = photographACard();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->type(), PXbCardDetailVCType::New);
    EXPECT_EQ(nextToast(), c.opening);
    step(3);

    ASSERT_TRUE(ui::drive::tap(*detail->rightBarButton()));
    ASSERT_TRUE(wait([&] {
        tickWhileNoRequest();
        return ui::AlertView::current() != nullptr;
    }));
    auto alert = ui::AlertView::current();
    EXPECT_EQ(alert->message(), c.refusal);
    EXPECT_EQ(cardsNav->topViewController(), detail) << "the form stays with what it holds";
    alert->dismissWithClickedButtonIndex(0);
    step();

    // The user fills in what was missing and saves again.
    for (long row : { 0L, 1L }) {
        auto cell = std::dynamic_pointer_cast<PXContactPhoneMessageCell>(
            detail->tableView()->cellForRowAtIndexPath({ 0, row }));
        ASSERT_TRUE(cell);
        if (!detail->contentDetailArray()[static_cast<std::size_t>(row)].empty())
            continue;
        ASSERT_TRUE(ui::drive::tap(cell->contentDetailTextField()));
        ASSERT_TRUE(ui::drive::typeText(*window, row == 0 ? "周敏" : "13700000009"));
    }
    ASSERT_TRUE(ui::drive::tap(*detail->rightBarButton()));
    ASSERT_TRUE(wait([&] {
        tickWhileNoRequest();
        return cardsNav->topViewController() == cardsRoot
            && cardList->listModel().numberOfRows(0) == 1;
    }));
    EXPECT_FALSE(ui::AlertView::current());
}

INSTANTIATE_TEST_SUITE_P(, ShellCardsMissingRoadTest,
    testing::Values(MissingCase { "NoCodeOnThePhoto", "", "未能识别名片，请填写姓名和手机号",
                        "设置名片失败\n请填写姓名和手机号" },
        MissingCase { "OnlyAName", R"({"name":"孙丽","duty":"采购经理"})", "未识别出手机号，请填写",
            "设置名片失败\n请填写手机号" },
        MissingCase { "OnlyANumber", R"({"phone":"13700000001"})", "未识别出姓名，请填写",
            "设置名片失败\n请填写姓名" }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shelltest
