// The business-card capture against the stand-in platform server: the permission at creation,
// the camera, the photo's upload and recognition from the QR code on it, and what a failed,
// cut or misshapen upload leaves.
#include "app/UI/services/PXPhotoManageView.h"

#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/services/BCardCameraVC.h"
#include "app/UI/services/BCardCapture.h"
#include "tests/app/UI/services/CardsTestSupport.h"
#include "testservers/proxy/FaultProxy.h"

#include <thread>

namespace cardstest {
namespace {

// The adjacent literals join into one JSON text, which makeCardPhoto puts on the photo as its
// code. Some keys end up under other names in the contact model: dept as department, corp_name as
// company, corp_address as address and official_site as website.
const char* kCardCode
    = R"({"name":"孙丽","phone":"13700000001","fix_phone":"010-62345678",)"
      R"("duty":"采购经理","dept":"采购部","corp_name":"远山贸易有限公司",)"
      R"("corp_address":"北京市海淀区","fax":"010-62345679",)"
      R"("email":"sunli@yuanshan.example","official_site":"www.yuanshan.example"})";

class PXPhotoManageViewTest : public CardsUiTest {
protected:
    // Builds a capture whose delegate plays the host page: it presents the camera when asked and
    // closes it when the result comes. The callbacks hold the fixture's this, so the capture must
    // not call them after the fixture is gone.
    std::shared_ptr<PXPhotoManageView> makeCapture()
    {
        PXPhotoManageViewDelegate delegate;
        delegate.showPhotographVC = [this](std::shared_ptr<ui::ViewController> camera) {
            // Kept as a history besides being presented, so a test can tell that no camera was
            // ever asked for, not just that none is up now.
            shown.push_back(camera);
            presenter->presentViewController(camera, false);
        };
        delegate.didFinishCameraPhotoInfo
            = [this](std::shared_ptr<ui::Image> picture, std::shared_ptr<PXContactUIModel> card) {
                  // A counter rather than a flag, so that a result reported twice is noticed.
                  ++finished;
                  finishedPicture = std::move(picture);
                  finishedCard = std::move(card);
                  presenter->dismissViewController(false);
              };
        return PXPhotoManageView::create(std::move(delegate));
    }
    // The presenter has to be on screen before a test starts, because the camera is presented from
    // it.
    void SetUp() override
    {
        CardsUiTest::SetUp();
        presenter = std::make_shared<ui::ViewController>();
        open(presenter);
    }
    // Null when nothing is presented or when the presented page is not the card camera.
    std::shared_ptr<BCardCameraVC> camera() const
    {
        return std::dynamic_pointer_cast<BCardCameraVC>(presenter->presentedViewController());
    }
    // Signs in, opens the camera over `photo` and presses the shutter.
    std::shared_ptr<PXPhotoManageView> shoot(const std::shared_ptr<ui::Image>& photo)
    {
        // Callers sign in before calling this; the steps here start with the picture the camera
        // will give.
        cameraTakes(photo);
        auto capture = makeCapture();
        capture->initPhotograph();
        settle();
        EXPECT_TRUE(camera());
        // The EXPECT above does not end the function, so a missing camera is skipped here instead
        // of being dereferenced.
        if (camera()) {
            EXPECT_TRUE(ui::drive::tap(*camera()->shutterBtn()));
        }
        // The upload may still be running at this point. The caller keeps the returned capture and
        // waits for finished or for an alert.
        return capture;
    }
    std::vector<platformserver::RecordedRequest> uploads() const
    {
        return requests("POST", "/bizCard/10001/upload");
    }

    std::shared_ptr<ui::ViewController> presenter;
    // Every camera the capture asked to show, in order.
    std::vector<std::shared_ptr<ui::ViewController>> shown;
    int finished = 0;
    // Both stay null when the capture gives up after a failed upload, even though finished is
    // counted.
    std::shared_ptr<ui::Image> finishedPicture;
    std::shared_ptr<PXContactUIModel> finishedCard;
};

TEST_F(PXPhotoManageViewTest, RefusedCameraShowsThePermissionAlertAtCreation)
{
    for (auto status :
        { device::AuthorizationStatus::Denied, device::AuthorizationStatus::Restricted }) {
        SCOPED_TRACE(static_cast<int>(status));
        cameraTakes(makeCardPhoto(800, 600, ""));
        device::Camera::shared()->setAuthorizationStatus(status);
        // The alert comes from creating the capture; initPhotograph has not been called yet.
        auto capture = makeCapture();
        auto shownAlert = alert();
        ASSERT_TRUE(shownAlert);
        EXPECT_EQ(shownAlert, capture->alertView());
        EXPECT_EQ(shownAlert->title(), "");
        EXPECT_EQ(shownAlert->message(),
            "请到\"设置->隐私->相机\"功能中，找到应用程序\"Orbalt\"开启权限");
        EXPECT_EQ(shownAlert->numberOfButtons(), 1);
        EXPECT_EQ(shownAlert->buttonTitleAtIndex(0), "确定");
        EXPECT_FALSE(capture->haveAVAuthorization());
        // With the permission refused this does nothing: no camera is requested, and the alert
        // from creation stays the answer.
        capture->initPhotograph();
        settle();
        EXPECT_TRUE(shown.empty());
        EXPECT_FALSE(camera());
        // Closing the permission alert does not report a result, unlike closing the alert after a
        // failed upload. It also clears the screen for the second status.
        shownAlert->dismissWithClickedButtonIndex(0);
        settle();
        EXPECT_EQ(finished, 0);
    }
}

TEST_F(PXPhotoManageViewTest, UndecidedCameraOpensAtOnceWhileTheUserIsAsked)
{
    cameraTakes(makeCardPhoto(800, 600, ""));
    auto device = device::Camera::shared();
    device->setAuthorizationStatus(device::AuthorizationStatus::NotDetermined);
    // Set before the capture is created, so the answer is in place whenever the user is asked.
    device->setAccessAnswer(true);
    auto capture = makeCapture();
    EXPECT_FALSE(alert());
    // An undecided permission counts as usable: the camera is not held back until the user
    // answers.
    EXPECT_TRUE(capture->haveAVAuthorization());
    capture->initPhotograph();
    settle();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), camera());
    EXPECT_EQ(capture->imagePickerController(), camera());
    // The answer comes in later than the opening of the camera, so the new status is waited for.
    ASSERT_TRUE(wait(
        [&] { return device->authorizationStatus() == device::AuthorizationStatus::Authorized; }));
}

TEST_F(PXPhotoManageViewTest, NoCameraOnTheDeviceToastsInsteadOfOpening)
{
    // No cameraTakes call before this, so the device has no camera. The capture is still created,
    // and the toast comes from initPhotograph.
    auto capture = makeCapture();
    capture->initPhotograph();
    settle(0.2);
    EXPECT_EQ(toast(), "相机不可用");
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(camera());
}

TEST_F(PXPhotoManageViewTest, CancelClosesTheCameraAndReportsNothing)
{
    cameraTakes(makeCardPhoto(800, 600, ""));
    auto capture = makeCapture();
    capture->initPhotograph();
    settle();
    ASSERT_TRUE(camera());
    ASSERT_TRUE(ui::drive::tap(*camera()->cancelBtn()));
    settle(1);
    EXPECT_FALSE(presenter->presentedViewController());
    // Cancelling is not a result: the delegate hears nothing, while a failed upload ends in one
    // call with nulls.
    EXPECT_EQ(finished, 0);
    // This test does not sign in, so the whole request log can be required to be empty, not just
    // the uploads.
    EXPECT_TRUE(server_->recordedRequests().empty());
}

TEST_F(PXPhotoManageViewTest, PhotoWithACodeBecomesACardWithItsFields)
{
    signIn();
    auto photo = makeCardPhoto(3264, 2448, kCardCode);
    auto capture = shoot(photo);
    ASSERT_TRUE(wait([&] { return finished >= 1; }));
    // The wait ends at the first report; letting the network finish before the exact count below
    // gives a second report the chance to show.
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(finished, 1);
    ASSERT_TRUE(finishedCard);
    EXPECT_EQ(finishedCard->name, "孙丽");
    EXPECT_EQ(finishedCard->phone, "13700000001");
    EXPECT_EQ(finishedCard->fixPhone, "010-62345678");
    EXPECT_EQ(finishedCard->duty, "采购经理");
    EXPECT_EQ(finishedCard->department, "采购部");
    EXPECT_EQ(finishedCard->company, "远山贸易有限公司");
    EXPECT_EQ(finishedCard->address, "北京市海淀区");
    EXPECT_EQ(finishedCard->fax, "010-62345679");
    EXPECT_EQ(finishedCard->email, "sunli@yuanshan.example");
    EXPECT_EQ(finishedCard->website, "www.yuanshan.example");
    // The delegate gets the picture as the camera took it, not the scaled one.
    ASSERT_TRUE(finishedPicture);
    EXPECT_EQ(finishedPicture->pixelWidth(), 3264);
    EXPECT_EQ(finishedPicture->pixelHeight(), 2448);
    EXPECT_FALSE(Alert::isAlertViewShowing()) << "the loading box is gone";

    auto sent = uploads();
    // Exactly one POST with one file part: the picture is not sent twice.
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent.front().files.size(), 1u);
    EXPECT_EQ(sent.front().files.front().name, "file");
    EXPECT_EQ(sent.front().files.front().filename, "card.jpg");
    EXPECT_EQ(sent.front().files.front().contentType, "image/jpeg");
    // The stored photo is exactly the reduced JPEG of the picture taken.
    auto expected = bcardcapture::uploadBytes(finishedPicture);
    // The reduced JPEG is computed again from the returned picture. This works because the
    // delegate gets the full picture and the same input reduces to the same bytes.
    ASSERT_TRUE(expected);
    EXPECT_EQ(sent.front().files.front().size, expected->size());
    // Fetches the big image through the link in the card, so the link and the stored bytes are
    // checked together.
    EXPECT_EQ(fetch(finishedCard->imgBigLink), std::string(expected->begin(), expected->end()));
    EXPECT_FALSE(finishedCard->imgSmallLink.empty());
}

TEST_F(PXPhotoManageViewTest, PhotoWithoutACodeGivesABlankCard)
{
    signIn();
    auto capture = shoot(makeCardPhoto(1024, 800, ""));
    ASSERT_TRUE(wait([&] { return finished >= 1; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(finished, 1);
    // No code on the photo still counts as success: the card exists and its fields are empty. A
    // null card is kept for a failed upload.
    ASSERT_TRUE(finishedCard);
    for (const std::string* field :
        { &finishedCard->name, &finishedCard->phone, &finishedCard->fixPhone, &finishedCard->duty,
            &finishedCard->company, &finishedCard->email })
        EXPECT_EQ(*field, "");
    EXPECT_FALSE(finishedCard->imgBigLink.empty()) << "the photo is stored all the same";
}

TEST_F(PXPhotoManageViewTest, PictureThatCannotBeReadAsksForAnotherAndUploadsNothing)
{
    signIn();
    cameraTakes(makeCardPhoto(800, 600, ""));
    // cameraTakes has set up the camera with a good photo; swapping the file afterwards keeps the
    // camera available while the picture itself cannot be read.
    std::filesystem::remove(photos_ / "photo.jpg");
    writeFile(photos_ / "photo.jpg", std::string("\xff\xd8\xff\xe0 not a picture"));
    auto capture = makeCapture();
    capture->initPhotograph();
    settle();
    ASSERT_TRUE(camera());
    ASSERT_TRUE(ui::drive::tap(*camera()->shutterBtn()));
    settle(0.2);
    EXPECT_EQ(toast(), BCardCameraVC::kTakeFailedText);
    ASSERT_TRUE(settleNetwork());
    EXPECT_TRUE(uploads().empty());
    // This failure happens before any upload, so there is no retake alert and no report; the user
    // can press the shutter again at once.
    EXPECT_TRUE(camera()) << "the camera stays for another try";
    EXPECT_EQ(finished, 0);
}

TEST_F(PXPhotoManageViewTest, FailedUploadAsksForAnotherPhotoThenReportsNothing)
{
    signIn();
    cameraTakes(makeCardPhoto(800, 600, kCardCode));
    auto capture = makeCapture();
    capture->initPhotograph();
    settle();
    ASSERT_TRUE(camera());
    // Stopped only now, so signing in and opening the camera still work and the upload is the
    // first request to fail.
    server_->stop();
    ASSERT_TRUE(ui::drive::tap(*camera()->shutterBtn()));
    ASSERT_TRUE(wait([&] { return alert() != nullptr; }));
    settle();
    EXPECT_EQ(alert()->title(), "请重新拍摄名片");
    EXPECT_EQ(alert()->message(), "");
    EXPECT_EQ(alert()->tag(), PXPhotoManageView::kRetakeAlertTag);
    // Alert is the app's loading box and alert() the system alert, so one can be gone while the
    // other is showing.
    EXPECT_FALSE(Alert::isAlertViewShowing()) << "the loading box went with the failure";
    // The failure is not reported yet: the delegate is called when the user closes the alert, and
    // then with neither picture nor card.
    EXPECT_EQ(finished, 0);
    alert()->dismissWithClickedButtonIndex(0);
    settle();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(finishedPicture);
    EXPECT_FALSE(finishedCard);
    EXPECT_FALSE(presenter->presentedViewController()) << "the camera is closed";
}

TEST_F(PXPhotoManageViewTest, LinkCutDuringTheUploadAsksForAnotherPhoto)
{
    signIn();
    faultproxy::FaultProxy proxy("127.0.0.1", static_cast<std::uint16_t>(server_->port()));
    ASSERT_TRUE(proxy.start());
    // Signing in went straight to the server; from here on the app's requests pass through the
    // proxy.
    routeThrough(proxy.port());
    // The connection is accepted but nothing comes back, which keeps the upload hanging long
    // enough to look at the loading box.
    proxy.setMode(faultproxy::Mode::BlackHole);
    cameraTakes(makeCardPhoto(800, 600, kCardCode));
    auto capture = makeCapture();
    capture->initPhotograph();
    settle();
    ASSERT_TRUE(camera());
    ASSERT_TRUE(ui::drive::tap(*camera()->shutterBtn()));
    ASSERT_TRUE(wait([&] { return proxy.connectionCount() >= 1; }));
    settle(0.2);
    // The loading box lies over the camera while the upload hangs.
    ASSERT_TRUE(Alert::labelView());
    EXPECT_EQ(Alert::labelView()->text(), "正在上传名片");
    EXPECT_TRUE(capture->isUploading());
    // The cut is repeated on each check, so a connection opened after an earlier cut is cut as
    // well and the upload cannot get through by a new one.
    ASSERT_TRUE(wait([&] {
        proxy.cutAll();
        return alert() != nullptr;
    }));
    settle();
    EXPECT_EQ(alert()->title(), "请重新拍摄名片");
    EXPECT_FALSE(capture->isUploading());
    alert()->dismissWithClickedButtonIndex(0);
    settle();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(finishedCard);
    proxy.stop();
}

// Answers every upload with one fixed body, as a misbehaving recognition server would.
class CardAnswerServer {
public:
    explicit CardAnswerServer(std::string body)
        : body_(std::move(body))
    {
        // Runs on the server's own thread. It only reads body_, which is set before that thread
        // starts and not changed afterwards.
        server_.Post(".*", [this](const httplib::Request&, httplib::Response& res) {
            res.status = 200;
            res.set_content(body_, "application/json");
        });
        // The app keeps its connection open; a short keep-alive lets stop() end soon.
        server_.set_keep_alive_timeout(1);
        // The system picks a free port. Binding happens here and not on the thread, so the port is
        // known before the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Returns once the server is running, so the first request finds it listening and the
        // destructor's stop() does not come before the listening has begun.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~CardAnswerServer()
    {
        // stop() makes listen_after_bind return; joining first would wait for a thread that has no
        // reason to end.
        server_.stop();
        thread_.join();
    }
    // The request handler and the thread hold this, so a copy would leave them pointing at the
    // other object.
    CardAnswerServer(const CardAnswerServer&) = delete;
    CardAnswerServer& operator=(const CardAnswerServer&) = delete;
    [[nodiscard]] std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }

private:
    std::string body_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(PXPhotoManageViewTest, MisshapenAnswersGiveABlankCardOrAskForAnotherPhoto)
{
    // Signing in happens before the route is changed, because the answer server knows nothing but
    // its fixed body.
    signIn();
    struct AnswerCase {
        const char* body;
        bool blankCard;  // false: the answer counts as a failed upload
    };
    // Only text that is not JSON counts as a failed upload. An empty body, a missing "info" or
    // fields of the wrong type give a card whose unusable fields are blank.
    for (const AnswerCase& c : { AnswerCase { R"({"status":"ok"})", true },
             AnswerCase { R"({"info":"孙丽"})", true }, AnswerCase { R"({"info":[1,2]})", true },
             AnswerCase { R"({"info":{"phone":["1"],"email":null,"img_big_link":true}})", true },
             AnswerCase { "not json", false }, AnswerCase { "", true } }) {
        SCOPED_TRACE(c.body);
        CardAnswerServer answers(c.body);
        // Each pass has its own answer server on its own port, so the route is set again every
        // time.
        routeThrough(answers.port());
        // Left over from the pass before, a count of 1 would end the wait below before this pass
        // has a result.
        finished = 0;
        finishedCard.reset();
        // The photo carries a full code, yet the phone below is expected to be blank: the fields
        // come from the server's answer and are not read from the picture by the app.
        auto capture = shoot(makeCardPhoto(800, 600, kCardCode));
        // Either outcome ends the wait, so a wrong one fails in the checks below and not by
        // running out of time.
        ASSERT_TRUE(wait([&] { return finished >= 1 || alert() != nullptr; }));
        settle();
        if (c.blankCard) {
            EXPECT_EQ(finished, 1);
            ASSERT_TRUE(finishedCard) << "the detail screen opens with blank fields";
            EXPECT_EQ(finishedCard->phone, "");
            EXPECT_EQ(finishedCard->email, "");
            EXPECT_EQ(finishedCard->imgBigLink, "");
            EXPECT_FALSE(alert());
        } else {
            ASSERT_TRUE(alert());
            EXPECT_EQ(alert()->title(), "请重新拍摄名片");
            // The report with the null card comes only after this, and the delegate then closes
            // the camera, which frees the presenter for the next pass.
            alert()->dismissWithClickedButtonIndex(0);
            settle();
            EXPECT_EQ(finished, 1);
            EXPECT_FALSE(finishedCard);
        }
        EXPECT_FALSE(Alert::isAlertViewShowing()) << "no loading box is left";
    }
}

}  // namespace
}  // namespace cardstest
