/*
 * Drives the chat action pad by taps and checks where each tap ends up. Control runs from a button
 * through the pad to a fake chat screen, its delegate, which records operations and pictures; on
 * the way the pad may log an analytics event, remove a "new" mark, store a flag or post a
 * notification. Album and camera results arrive only after the test clock has run. Camera, photo
 * library, analytics and user defaults are shared, so SetUp clears them and a test prepares them
 * before it taps. The last test needs no pad and checks the image turning alone.
 */
#include "app/UI/chat/JTChatActionPad.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/common/JTImagePickerController.h"
#include "app/common/JTImagePickerPhotosVC.h"
#include "app/common/JTImagePickerSelection.h"
#include "app/common/internal/ImagePickerToolbar.h"
#include "platform/device/Analytics.h"
#include "platform/device/Camera.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "tests/app/UI/chat/ChatTestSupport.h"
#include "tests/app/UI/chat/JTChatToolbarSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace chattest {
namespace {

namespace fs = std::filesystem;

// The user defaults keys behind the four "new" marks. "YES" stored under a key keeps its mark off
// pads made afterwards, so SetUp removes all four to let each test begin with unseen features.
const char* const kFlags[]
    = { kNewFeatureJMX, kNewFeatureHistory, kNewFeatureLocation, kNewFeatureVoiceCall };

class JTChatActionPadTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        device::Analytics::resetShared();
        device::Camera::resetShared();
        device::PhotoLibrary::resetShared();
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        for (const char* key : kFlags)
            foundation::UserDefaults::standard()->removeObjectForKey(key);
    }
    void TearDown() override
    {
        // A test that fails halfway can leave its alert up, and the current alert is shared, so it
        // is closed here before another test looks for one.
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        pad.reset();
        root.reset();
        device::Camera::resetShared();
        device::PhotoLibrary::resetShared();
        ChatTest::TearDown();
    }
    // The chat screen's pad is 125 high and shows one row; a pad with the second row needs 200.
    void makePad(bool isShowJMX = false, std::int64_t sessionType = 0, double width = 375)
    {
        double height = isShowJMX ? 200 : 125;
        // The pad sits on the bottom edge of the current screen, so Screen::setSize has to come
        // before makePad. The root view holds the pad too: a test that makes several must take the
        // old one out first, or its buttons stay on the window.
        pad = JTChatActionPad::create({ 0, ui::Screen::size().height - height, width, height },
            screen, isShowJMX, sessionType);
        root->view()->addSubview(pad);
    }
    // Counts how often `action` posts kJMXTrackPointRemoveNtf. The observer writes to the local
    // `n` by reference, so it has to be removed before this returns. A failed ASSERT inside the
    // action leaves only the action, so the removal still happens.
    int posts(const std::function<void()>& action)
    {
        int n = 0;
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, kJMXTrackPointRemoveNtf, [&n](const foundation::Notification&) { ++n; });
        action();
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        return n;
    }
    std::vector<std::string> events() const
    {
        std::vector<std::string> out;
        for (const auto& e : device::Analytics::shared()->events())
            out.push_back(e.name);
        return out;
    }
    // A picture of `width` x 20 points in `folder`.
    static void writePicture(const fs::path& folder, const std::string& name, int width)
    {
        fs::create_directories(folder);
        // At scale 1 the width in points is also the width in pixels, so a test can tell pictures
        // apart by their width alone.
        ui::ImageContext ctx({ double(width), 20 }, 1);
        ctx.context().fillRect({ 0, 0, double(width), 20 }, ui::Color::rgb(200, 90, 20));
        ASSERT_TRUE(ctx.makeImage()->writePNG(folder / name));
    }

    std::shared_ptr<FakeChatScreen> screen = std::make_shared<FakeChatScreen>();
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<JTChatActionPad> pad;
};

TEST_F(JTChatActionPadTest, ItemsSitOnTheScreensGrid)
{
    struct Case {
        ui::Size screenSize;
        double gap;  // (width - 270) / 5
    };
    const Case cases[] = { { { 375, 667 }, 21 }, { { 414, 736 }, 28.8 }, { { 320, 568 }, 10 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenSize.width);
        ui::Screen::setSize(c.screenSize);
        makePad(true, 0, c.screenSize.width);
        // Four items of 67.5 take 270 points and the rest is split into five gaps. A width of 375
        // gives (375 - 270) / 5 = 21, so the columns start at 21, 109.5, 198 and 286.5. The second
        // row starts at 112.5, which is 15 + 67.5 and 30 points between the rows.
        auto col = [&](int i) { return c.gap + i * (67.5 + c.gap); };
        struct Item {
            std::shared_ptr<ui::Button> button;
            const char* title;
            double x, y;
        };
        const Item items[] = {
            { pad->picBtn(), "图片", col(0), 15 },
            { pad->cameraBtn(), "拍照", col(1), 15 },
            { pad->teleConferenceBtn(), "电话会议", col(2), 15 },
            { pad->secretMsgBtn(), "鸡毛信", col(3), 15 },
            { pad->historyBtn(), "云消息", col(0), 112.5 },
            { pad->voiceBtn(), "语音通话", col(1), 112.5 },
            { pad->locationBtn(), "位置", col(2), 112.5 },
        };
        for (const Item& item : items) {
            SCOPED_TRACE(item.title);
            ASSERT_TRUE(item.button);
            EXPECT_FALSE(item.button->isHidden());
            EXPECT_NEAR(item.button->frame().x(), item.x, 1e-9);
            EXPECT_EQ(item.button->frame().y(), item.y);
            EXPECT_EQ(item.button->frame().size, (ui::Size { 67.5, 67.5 }));
            EXPECT_EQ(item.button->titleForState(ui::ControlState::Normal), item.title);
            // The top inset is larger than the button's height of 67.5, which pushes the title
            // below the button's square.
            EXPECT_EQ(item.button->titleEdgeInsets, (ui::EdgeInsets { 87.5, 0, 0, 0 }));
        }
        // Marks: 45 from the item's left edge, the cloud history's by the layout scale.
        ASSERT_TRUE(pad->newJMXImageView());
        EXPECT_EQ(pad->newJMXImageView()->frame(), (ui::Rect { col(3) + 45, 18, 22, 9 }));
        ASSERT_TRUE(pad->history_Msg_new);
        EXPECT_NEAR(pad->history_Msg_new->frame().x(),
            col(0) + 67.5 - 20 * layout::layoutScaleFactor(), 1e-5);
        EXPECT_EQ(pad->history_Msg_new->frame().y(), 115.5);
        ASSERT_TRUE(pad->newVOIPImageView());
        ASSERT_TRUE(pad->newLocImageView());
        EXPECT_EQ(pad->actionScrollView()->frame(), pad->bounds());
        EXPECT_TRUE(pad->actionScrollView()->pagingEnabled);
        pad->removeFromSuperview();
    }
}

TEST_F(JTChatActionPadTest, ItemSetFollowsTheKindOfPad)
{
    struct Case {
        const char* name;
        bool isShowJMX;
        std::int64_t sessionType;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        { "ChatScreensOneToOne", false, 0, { "图片", "拍照" } },
        { "ChatScreensGroup", false, 1, { "图片", "拍照" } },
        { "FullOneToOne", true, 0,
            { "图片", "拍照", "电话会议", "鸡毛信", "云消息", "语音通话", "位置" } },
        { "FullGroup", true, 1, { "图片", "拍照", "电话会议", "鸡毛信", "云消息", "位置" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makePad(c.isShowJMX, c.sessionType);
        std::vector<std::string> shown;
        for (const auto& v : ui::drive::findAll(*pad, "Button"))
            if (ui::drive::isShown(*v))
                shown.push_back(std::static_pointer_cast<ui::Button>(v)->titleForState(
                    ui::ControlState::Normal));
        std::vector<std::string> expected = c.shown;
        // Which items show is what counts here, not their order in the view tree, so both lists
        // are sorted before they are compared.
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        int marks = 0;
        for (const auto& mark : { pad->newJMXImageView(), pad->history_Msg_new,
                 pad->newVOIPImageView(), pad->newLocImageView() })
            marks += mark && ui::drive::isShown(*mark);
        // The picture, camera and conference items have no mark, the other items have one each.
        // Seven items therefore give 4 marks; a full group pad lacks the voice call, so its six
        // items give 3.
        EXPECT_EQ(marks, c.isShowJMX ? int(c.shown.size()) - 3 : 0);
        if (c.isShowJMX && c.sessionType == 1) {
            EXPECT_FALSE(pad->voiceBtn());
            EXPECT_EQ(pad->locationBtn()->frame(), JTChatActionPad::itemFrame(2, 1));
        }
        pad->removeFromSuperview();
    }
}

TEST_F(JTChatActionPadTest, SeenFlagsHideMarksOfLaterPads)
{
    // The flags have to be stored before the pad is made, since they decide whether a mark is
    // created at all: a seen feature has a null mark, not a hidden one.
    for (const char* key : kFlags)
        foundation::UserDefaults::standard()->setObject(foundation::Value("YES"), key);
    makePad(true, 0);
    EXPECT_FALSE(pad->newJMXImageView());
    EXPECT_FALSE(pad->history_Msg_new);
    EXPECT_FALSE(pad->newVOIPImageView());
    EXPECT_FALSE(pad->newLocImageView());
}

TEST_F(JTChatActionPadTest, FirstTapOfVoiceCallAndLocationStoresTheirFlag)
{
    makePad(true, 0);
    struct Tap {
        const char* name;
        std::shared_ptr<ui::Button> button;
        // Holds on to the mark, because the pad gives up its own pointer once the mark is gone and
        // the test still has to ask it for its superview.
        std::shared_ptr<ui::ImageView> mark;
        const char* key;
        const char* call;
        std::vector<std::string> events;
    };
    const Tap taps[] = {
        { "VoiceCall", pad->voiceBtn(), pad->newVOIPImageView(), kNewFeatureVoiceCall, "startVoice",
            {} },
        { "Location", pad->locationBtn(), pad->newLocImageView(), kNewFeatureLocation,
            "sendLocation", { "send_location" } },
    };
    for (const Tap& t : taps) {
        SCOPED_TRACE(t.name);
        device::Analytics::resetShared();
        screen->calls.clear();
        ASSERT_TRUE(t.mark && t.mark->superview());
        // The first tap stores the flag, removes the mark and posts once; the second finds the
        // feature already seen and posts nothing. The operation runs on both taps, and so does its
        // event where there is one.
        EXPECT_EQ(posts([&] { ASSERT_TRUE(ui::drive::tap(*t.button)); }), 1);
        EXPECT_EQ(foundation::UserDefaults::standard()->objectForKey(t.key).string(), "YES");
        EXPECT_FALSE(t.mark->superview());
        EXPECT_EQ(posts([&] { ASSERT_TRUE(ui::drive::tap(*t.button)); }), 0);
        EXPECT_EQ(screen->calls, (std::vector<std::string> { t.call, t.call }));
        std::vector<std::string> twice;
        for (const auto& e : t.events)
            twice.insert(twice.end(), { e, e });
        EXPECT_EQ(events(), twice);
    }
    EXPECT_FALSE(pad->newVOIPImageView());
    EXPECT_FALSE(pad->newLocImageView());
}

TEST_F(JTChatActionPadTest, UrgentLetterPostsOnEveryTapAndStoresNothing)
{
    makePad(true, 0);
    ASSERT_TRUE(pad->newJMXImageView());
    // This mark also goes on a tap, but no flag is stored, so a pad made later would show it
    // again. Unlike the voice call and the location, the post comes with both taps, mark or no
    // mark.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(posts([&] { ASSERT_TRUE(ui::drive::tap(*pad->secretMsgBtn())); }), 1);
    EXPECT_FALSE(pad->newJMXImageView());
    EXPECT_TRUE(foundation::UserDefaults::standard()->objectForKey(kNewFeatureJMX).isAbsent());
    EXPECT_EQ(screen->calls, (std::vector<std::string> { "sendSecret", "sendSecret" }));
    EXPECT_EQ(events(), (std::vector<std::string> { "Send_JMX", "Send_JMX" }));
}

TEST_F(JTChatActionPadTest, HistoryAndConferenceOnlyCallTheirOperation)
{
    makePad(true, 0);
    auto mark = pad->history_Msg_new;
    ASSERT_TRUE(ui::drive::tap(*pad->historyBtn()));
    ASSERT_TRUE(ui::drive::tap(*pad->teleConferenceBtn()));
    EXPECT_EQ(screen->calls, (std::vector<std::string> { "showHistory", "startTeleConference" }));
    EXPECT_EQ(
        events(), (std::vector<std::string> { "msg_showHistory", "Start_Conference_ChatVC" }));
    EXPECT_EQ(pad->history_Msg_new, mark);  // the delegate removes it
    EXPECT_TRUE(foundation::UserDefaults::standard()->objectForKey(kNewFeatureHistory).isAbsent());
}

TEST_F(JTChatActionPadTest, AlbumPicturesGoOneByOneInPickOrder)
{
    device::PhotoLibrary::shared()->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    fs::path album = device::PhotoLibrary::defaultRoot() / "Trip";
    auto start = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Twelve pictures with widths from 10 to 21, so a width names its picture. The write times are
    // set one second apart to fix the grid's order; files written in quick succession could end up
    // with equal times.
    for (int i = 0; i < 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img%02d.png", i);
        writePicture(album, name, 10 + i);
        fs::last_write_time(album / name, start + std::chrono::seconds(i));
    }
    makePad();
    ASSERT_TRUE(ui::drive::tap(*pad->picBtn()));
    clock_->runUntilIdle();
    clock_->runFor(1);
    window->layoutIfNeeded();
    auto picker
        = std::dynamic_pointer_cast<JTImagePickerController>(root->presentedViewController());
    ASSERT_TRUE(picker);
    auto grid = std::dynamic_pointer_cast<JTImagePickerPhotosVC>(picker->topViewController());
    ASSERT_TRUE(grid);
    // The rows neither rise nor fall, so pictures sent in grid order would fail. Expected widths
    // are 10 plus the row: 15, 12, 19, 10, 21, 17, 13, 20, 11.
    const std::vector<long> order = { 5, 2, 9, 0, 11, 7, 3, 10, 1 };
    for (long row : order) {
        // The row is scrolled into view and laid out first, so that the grid has a cell for it to
        // hand out.
        grid->collectionView()->scrollToItem({ 0, row }, ui::CollectionViewScrollPosition::Top);
        window->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<JTPhotoCollectionViewCell>(
            grid->collectionView()->cellForItemAtIndexPath({ 0, row }));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(ui::drive::tap(*cell->selectedBtn()));
        clock_->runFor(0.2);
    }
    ASSERT_TRUE(ui::drive::tap(*grid->toolbar().sendBtn()));
    clock_->runFor(1);
    ASSERT_EQ(screen->images.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(screen->images[i]->size().width, 10 + order[i]);
        EXPECT_EQ(screen->qualities[i], 1.0);
    }
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(JTChatActionPadTest, CameraShotIsHandedOnUpright)
{
    auto camera = device::Camera::shared();
    fs::path folder = home_.path() / "capture";
    writePicture(folder, "shot.png", 40);
    camera->setCaptureFolder(folder);
    camera->setSourceTypeAvailable(device::ImagePickerSourceType::Camera, true);
    struct Case {
        const char* name;
        device::AuthorizationStatus status;
        bool answer;
        std::size_t sent;
    };
    // The answer matters only while the status is NotDetermined, when the tap leads to a question.
    // A refusal given right then sends nothing and shows no alert, unlike a status that is Denied
    // before the tap, which the next test covers.
    const Case cases[] = {
        { "Authorized", device::AuthorizationStatus::Authorized, true, 1 },
        { "AskedAndGranted", device::AuthorizationStatus::NotDetermined, true, 1 },
        { "AskedAndRefused", device::AuthorizationStatus::NotDetermined, false, 0 },
    };
    makePad();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->images.clear();
        screen->qualities.clear();
        camera->setAuthorizationStatus(c.status);
        camera->setAccessAnswer(c.answer);
        ASSERT_TRUE(ui::drive::tap(*pad->cameraBtn()));
        clock_->runUntilIdle();
        ASSERT_EQ(screen->images.size(), c.sent);
        if (c.sent) {
            EXPECT_EQ(screen->images[0]->size(), (ui::Size { 40, 20 }));
            EXPECT_EQ(screen->images[0]->orientation(), ui::ImageOrientation::Up);
            EXPECT_EQ(screen->qualities[0], 1.0);
        }
        EXPECT_FALSE(ui::AlertView::current());
    }
}

TEST_F(JTChatActionPadTest, RefusedCameraShowsTheAlertAndItsSettingsButton)
{
    auto camera = device::Camera::shared();
    camera->setSourceTypeAvailable(device::ImagePickerSourceType::Camera, true);
    int settings = 0;
    struct Case {
        const char* name;
        device::AuthorizationStatus status;
        const char* button;
        int settingsOpened;
    };
    const Case cases[] = {
        { "DeniedThenSettings", device::AuthorizationStatus::Denied, "马上设置", 1 },
        { "DeniedThenOk", device::AuthorizationStatus::Denied, "确定", 0 },
        { "RestrictedThenSettings", device::AuthorizationStatus::Restricted, "马上设置", 1 },
    };
    makePad();
    // Takes the place of opening the settings, so the calls can be counted: one for the settings
    // button, none for the plain confirmation.
    pad->openAppSettings = [&settings] { ++settings; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings = 0;
        camera->setAuthorizationStatus(c.status);
        ASSERT_TRUE(ui::drive::tap(*pad->cameraBtn()));
        // A refusal already on record is known at the tap, so the alert is up without running the
        // clock first.
        auto alert = ui::AlertView::current();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "无权打开摄像头");
        EXPECT_EQ(alert->message(), "请在'app设置页->相机'设为打开状态.");
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "确定");
        ASSERT_TRUE(ui::drive::tapButton(*window, c.button));
        // Lets the alert finish closing, so the next case cannot mistake it for its own.
        clock_->runFor(1);
        EXPECT_EQ(settings, c.settingsOpened);
        EXPECT_FALSE(ui::AlertView::current());
        EXPECT_TRUE(screen->images.empty());
    }
}

TEST_F(JTChatActionPadTest, NoUsableCameraSaysSoAndSendsNothing)
{
    auto camera = device::Camera::shared();
    camera->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    fs::path empty = home_.path() / "no-pictures";
    fs::create_directories(empty);
    struct Case {
        const char* name;
        bool hasCamera;
        fs::path folder;  // where its pictures come from
    };
    // Two causes lead to the same alert: no camera at all, and a camera whose folder holds no
    // picture to take. The status is Authorized in both, so the permission alert cannot be the one
    // that shows.
    const Case cases[] = {
        { "NoCamera", false, {} },
        { "CameraWithNothingToTake", true, empty },
    };
    makePad();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera->setSourceTypeAvailable(device::ImagePickerSourceType::Camera, c.hasCamera);
        camera->setCaptureFolder(c.folder);
        ASSERT_TRUE(ui::drive::tap(*pad->cameraBtn()));
        clock_->runUntilIdle();
        auto alert = ui::AlertView::current();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "提示");
        EXPECT_EQ(alert->message(), "你没有摄像头");
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
        ASSERT_TRUE(ui::drive::tapButton(*window, "确定"));
        clock_->runFor(1);
        EXPECT_FALSE(ui::AlertView::current());
        EXPECT_TRUE(screen->images.empty());
    }
}

TEST_F(JTChatActionPadTest, GoneDelegateGetsNothingButMarksStillGo)
{
    makePad(true, 0);
    // The pad does not keep its delegate alive, so after this its operations reach no one. The
    // pad's own part, the post and the stored flag, must go on as before.
    screen.reset();
    EXPECT_EQ(posts([&] { ASSERT_TRUE(ui::drive::tap(*pad->voiceBtn())); }), 1);
    ASSERT_TRUE(ui::drive::tap(*pad->historyBtn()));
    EXPECT_EQ(
        foundation::UserDefaults::standard()->objectForKey(kNewFeatureVoiceCall).string(), "YES");
    screen = std::make_shared<FakeChatScreen>();
}

// The turn a camera shot gets before it is handed on, for each of the eight orientations a
// camera tags: a stored 3 x 2 picture with red at (0, 0) and green at (2, 0) comes out
// upright, its sides swapped for the left and right ones, the two marks where the tag puts
// them.
TEST(JTChatActionPadUprightTest, EveryOrientationComesOutUpright)
{
    // Two marks on one edge of a blue ground show both where a corner went and which way the edge
    // runs, which tells a turn from its mirrored form.
    ui::ImageContext stored({ 3, 2 }, 1.0, true);
    stored.context().fillRect({ 0, 0, 3, 2 }, ui::Color { 0, 0, 1, 1 });
    stored.context().fillRect({ 0, 0, 1, 1 }, ui::Color { 1, 0, 0, 1 });
    stored.context().fillRect({ 2, 0, 1, 1 }, ui::Color { 0, 1, 0, 1 });
    auto picture = stored.makeImage();
    struct Case {
        const char* name;
        ui::ImageOrientation orientation;
        int width, height;
        int redX, redY, greenX, greenY;
    };
    // Traced for Right: a stored (x, y) goes to (1 - y, x), so red at (0, 0) lands on (1, 0) and
    // green at (2, 0) on (1, 2). Left takes (x, y) to (y, 2 - x), which gives (0, 2) and (0, 0).
    // LeftMirrored simply swaps the axes, so red stays at (0, 0) and green goes to (0, 2).
    for (const Case& c : {
             Case { "Up", ui::ImageOrientation::Up, 3, 2, 0, 0, 2, 0 },
             Case { "Down", ui::ImageOrientation::Down, 3, 2, 2, 1, 0, 1 },
             Case { "UpMirrored", ui::ImageOrientation::UpMirrored, 3, 2, 2, 0, 0, 0 },
             Case { "DownMirrored", ui::ImageOrientation::DownMirrored, 3, 2, 0, 1, 2, 1 },
             Case { "Left", ui::ImageOrientation::Left, 2, 3, 0, 2, 0, 0 },
             Case { "Right", ui::ImageOrientation::Right, 2, 3, 1, 0, 1, 2 },
             Case { "LeftMirrored", ui::ImageOrientation::LeftMirrored, 2, 3, 0, 0, 0, 2 },
             Case { "RightMirrored", ui::ImageOrientation::RightMirrored, 2, 3, 1, 2, 1, 0 },
         }) {
        SCOPED_TRACE(c.name);
        auto tagged = picture->withOrientation(c.orientation);
        // The tag alone already swaps the reported sides for the four sideways orientations,
        // before upright() is called.
        EXPECT_EQ(tagged->size(), (ui::Size { double(c.width), double(c.height) }));
        auto upright = tagged->upright();
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->orientation(), ui::ImageOrientation::Up);
        ASSERT_EQ(upright->pixelWidth(), c.width);
        ASSERT_EQ(upright->pixelHeight(), c.height);
        auto red = upright->pixelColor(c.redX, c.redY);
        auto green = upright->pixelColor(c.greenX, c.greenY);
        // The limit leaves room for small colour differences from drawing. The ground is pure
        // blue, with no red or green in it, so a mark in the wrong place fails clearly.
        EXPECT_GT(red.red, 0.9) << "red is not at " << c.redX << "," << c.redY;
        EXPECT_GT(green.green, 0.9) << "green is not at " << c.greenX << "," << c.greenY;
    }
}

}  // namespace
}  // namespace chattest
