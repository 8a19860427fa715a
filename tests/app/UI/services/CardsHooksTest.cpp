// The card hooks as the contacts tab uses them: its scan button starts a capture through the
// installed factory, a refused camera stops at the permission alert, a failed upload closes
// the camera and opens no card, and a second scan replaces the first capture.
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/services/BCardCameraVC.h"
#include "app/UI/services/PXbCardDetailVC.h"
#include "app/UI/services/internal/ServicesParts.h"
#include "tests/app/UI/services/CardsTestSupport.h"

namespace cardstest {
namespace {

// Drives a card scan from the contacts tab through camera, upload and detail page. SetUp installs
// the card hooks before the root page exists; openRoot then signs in and shows the card tab, and
// scan taps its bar button. Each test first gives the camera a photo. Outcomes are read from the
// presented controller, the alert, the navigation stack and the requests the server received.
class CardsHooksTest : public CardsUiTest {
protected:
    void SetUp() override
    {
        CardsUiTest::SetUp();
        servicesparts::installCards();
    }
    void openRoot()
    {
        signIn();
        root = PXContactRootVC::create();
        open(root);
        ASSERT_TRUE(ui::drive::tap(*root->switcherButton(PXContactRootVC::Tab::Card)));
        settle(1.2);
        ASSERT_TRUE(root->rightBarButton()) << "the card tab's scan button";
    }
    void scan()
    {
        ASSERT_TRUE(ui::drive::tap(*root->rightBarButton()));
        settle(1);
    }
    std::shared_ptr<BCardCameraVC> camera() const
    {
        // The result is null both when nothing is presented and when something other than the
        // camera is.
        return std::dynamic_pointer_cast<BCardCameraVC>(root->presentedViewController());
    }

    std::shared_ptr<PXContactRootVC> root;
};

TEST_F(CardsHooksTest, RefusedCameraStopsAtThePermissionAlert)
{
    // A photo is ready even here, so the refused permission alone explains why no camera opens.
    cameraTakes(makeCardPhoto(800, 600, ""));
    device::Camera::shared()->setAuthorizationStatus(device::AuthorizationStatus::Denied);
    ASSERT_NO_FATAL_FAILURE(openRoot());
    scan();
    ASSERT_TRUE(alert());
    EXPECT_NE(alert()->message().find("设置->隐私->相机"), std::string::npos);
    EXPECT_FALSE(root->presentedViewController());
    // The tap is logged although the camera was refused.
    EXPECT_EQ(device::Analytics::shared()->events().back().name, "icon_card_scan");
}

TEST_F(CardsHooksTest, FailedUploadClosesTheCameraAndOpensNoCard)
{
    cameraTakes(makeCardPhoto(800, 600, R"({"name":"孙丽","phone":"13700000001"})"));
    ASSERT_NO_FATAL_FAILURE(openRoot());
    scan();
    ASSERT_TRUE(camera());
    // The server stops only once sign-in is done and the camera is open, so the upload is what
    // fails.
    server_->stop();
    ASSERT_TRUE(ui::drive::tap(*camera()->shutterBtn()));
    ASSERT_TRUE(wait([&] { return alert() != nullptr; }));
    settle();
    EXPECT_EQ(alert()->title(), "请重新拍摄名片");
    EXPECT_TRUE(camera()) << "the camera stays until the alert is answered";
    alert()->dismissWithClickedButtonIndex(0);
    settle();
    EXPECT_FALSE(root->presentedViewController());
    // The root page is still on top, so no detail page was pushed.
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(CardsHooksTest, ASecondScanAfterACancelOpensAFreshCameraAndItsCard)
{
    cameraTakes(makeCardPhoto(1200, 800, R"({"name":"钱峰","phone":"13700000002"})"));
    ASSERT_NO_FATAL_FAILURE(openRoot());
    scan();
    auto first = camera();
    ASSERT_TRUE(first);
    ASSERT_TRUE(ui::drive::tap(*first->cancelBtn()));
    settle(1);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(nav->topViewController(), root);

    scan();
    auto second = camera();
    ASSERT_TRUE(second);
    // The first camera is still held here, so its address cannot be reused and the comparison is
    // meaningful.
    EXPECT_NE(second, first);
    ASSERT_TRUE(ui::drive::tap(*second->shutterBtn()));
    std::shared_ptr<PXbCardDetailVC> detail;
    ASSERT_TRUE(wait([&] {
        // The page is kept from inside the wait, since it appears only after the upload is
        // answered.
        detail = std::dynamic_pointer_cast<PXbCardDetailVC>(nav->topViewController());
        return detail != nullptr;
    }));
    settle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(detail->type(), PXbCardDetailVCType::New);
    EXPECT_EQ(detail->contentDetailArray()[0], "钱峰");
    ASSERT_TRUE(settleNetwork());
    // One upload in total shows that the cancelled scan sent nothing.
    EXPECT_EQ(requests("POST", "/bizCard/10001/upload").size(), 1u);
}

}  // namespace
}  // namespace cardstest
