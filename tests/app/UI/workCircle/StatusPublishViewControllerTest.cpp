/*
 * Drives the moment composer through its own calls and real text input, with the network played by
 * a scripted transport. The main fixture presents a fresh composer in a navigation controller over
 * a plain root; a test then acts on it, calls settle() where a result comes later, and reads back
 * the screen, the requests and the picture files. A publish is judged from three sides: what
 * transport_ received, whether published_ went up, and whether the root still presents something.
 * A second fixture renders the composer at three screen sizes.
 */
#include "app/UI/workCircle/StatusPublishViewController.h"

#include "app/Categories/NSUtilEmotion.h"
#include "tests/app/UI/workCircle/WorkCircleUiTestSupport.h"

#include "platform/device/Camera.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextInputMode.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace wcui;

// Hands pictures over as the album picker would, and remembers the limit it was made with.
class FakeAlbum : public ui::ViewController {
public:
    // Starts at -1, which no count of free places can be, so a limit that was not handed over
    // cannot pass for a real one.
    std::int64_t limit = -1;
    // Kept so that a test can call it in place of the user's choice, which hands the pictures to
    // the composer.
    StatusPublishViewController::PickedBlock picked;
};

class StatusPublishViewControllerTest : public WorkCircleUiTest {
protected:
    void SetUp() override
    {
        // Comes first because the window used below belongs to the base fixture.
        WorkCircleUiTest::SetUp();
        root_ = std::make_shared<ui::ViewController>();
        window->setRootViewController(root_);
        composer_ = StatusPublishViewController::create();
        // Counts instead of setting a flag, so a moment reported twice would show as 2 and fail.
        composer_->onPublished = [this] { ++published_; };
        // Stands in for the real picker and must be set before addPictureFrom(1), the call that
        // makes one. album_ is null until then, so a null album_ also proves that no picker was
        // asked for.
        composer_->makeAlbumPicker
            = [this](std::int64_t limit, StatusPublishViewController::PickedBlock picked) {
                  album_ = std::make_shared<FakeAlbum>();
                  album_->limit = limit;
                  album_->picked = std::move(picked);
                  return album_;
              };
        // Presented, not just created, because isShown() and the keyboard checks need the composer
        // on the window.
        root_->presentViewController(ui::NavigationController::create(composer_), false);
        settle();
    }
    void TearDown() override
    {
        // The input mode, the camera and the photo library are shared by the whole process, so
        // without these resets a status set by one test would reach the next.
        ui::setCurrentTextInputMode({});
        device::Camera::resetShared();
        device::PhotoLibrary::resetShared();
        WorkCircleUiTest::TearDown();
    }
    ui::TextView& text() { return *composer_->textView(); }
    // Counts UTF-16 units, the measure of the 2000 limit: "字" is one unit though three bytes, "😀"
    // is two units though four bytes.
    std::size_t units() { return foundation::utf16Length(text().text()); }
    bool finishEnabled() { return composer_->finishButton()->isEnabled(); }
    // Adds n pictures in one call, so the limit of nine meets a batch. The widths run 40, 41, 42
    // and so on, which keeps the pictures apart.
    void addPictures(std::size_t n)
    {
        std::vector<std::shared_ptr<ui::Image>> images;
        for (std::size_t i = 0; i < n; ++i)
            images.push_back(picture(40 + static_cast<int>(i), 30));
        composer_->addPictures(images);
    }
    // Turns false once root_ presents nothing, which is how the tests see that the composer has
    // closed.
    bool isShown() { return root_->presentedViewController() != nullptr; }

    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<StatusPublishViewController> composer_;
    std::shared_ptr<FakeAlbum> album_;
    int published_ = 0;
};

// With no content there is nothing to finish, and the placeholder shows. The add slot takes the
// first place of the grid because no picture stands before it.
TEST_F(StatusPublishViewControllerTest, StartsEmptyWithFinishOffAndTheKeyboardUp)
{
    EXPECT_EQ(composer_->title(), "动态发布");
    EXPECT_FALSE(finishEnabled());
    EXPECT_FALSE(composer_->placeholder()->isHidden());
    EXPECT_TRUE(text().isFirstResponder());
    ASSERT_TRUE(composer_->addSlot());
    EXPECT_EQ(composer_->addSlot()->frame(), (ui::Rect { 15, 10, 65, 65 }));
}

// The bar with the emoticon key rides on the keyboard, and on the pad while the pad is up.
TEST_F(StatusPublishViewControllerTest, TheToolbarFollowsTheKeyboardAndThePad)
{
    // Each state is measured as a distance from the view's bottom: the keyboard's height, then
    // nothing, then the pad's 200 points.
    const double bottom = composer_->view()->bounds().height();
    const double keyboard = ui::KeyboardView::heightForWidth(375);
    ASSERT_TRUE(text().isFirstResponder());
    EXPECT_DOUBLE_EQ(composer_->toolbar()->frame().maxY(), bottom - keyboard);

    text().resignFirstResponder();
    settle();
    EXPECT_DOUBLE_EQ(composer_->toolbar()->frame().maxY(), bottom);

    composer_->showEmotionPad(true);
    settle();
    EXPECT_TRUE(composer_->emotionButton()->isSelected());
    EXPECT_DOUBLE_EQ(composer_->toolbar()->frame().maxY(), bottom - 200);
    // Hiding the pad brings the keyboard back instead of leaving neither, so the bar returns to
    // where it was at the start.
    composer_->showEmotionPad(false);
    settle();
    EXPECT_TRUE(composer_->emotionPad()->isHidden());
    EXPECT_TRUE(text().isFirstResponder());
    EXPECT_DOUBLE_EQ(composer_->toolbar()->frame().maxY(), bottom - keyboard);
}

// Spaces and line breaks count as text for the placeholder but not as content. Finish therefore
// stays off, and cancel closes without the question that CancelWithContentAsksFirst expects.
TEST_F(StatusPublishViewControllerTest, BlankTextKeepsFinishOffAndCancelClosesAtOnce)
{
    text().insertText(" \n  ");
    EXPECT_FALSE(finishEnabled());
    EXPECT_TRUE(composer_->placeholder()->isHidden());
    composer_->cancelBtnClick();
    settle();
    EXPECT_FALSE(ui::AlertView::current());
    EXPECT_FALSE(isShown());
}

// Pasting 2500 cuts to 2000 with the toast; every later character is cut back too.
TEST_F(StatusPublishViewControllerTest, PasteAndTypingStayAtTwoThousandUnits)
{
    std::string pasted;
    for (int i = 0; i < 2500; ++i)
        pasted += "字";
    // A single insert carries 500 units too many, so a limit that only refused further keys would
    // not hold here.
    text().insertText(pasted);
    EXPECT_EQ(units(), 2000u);
    EXPECT_EQ(toastText(), StatusPublishViewController::kTooLongText);
    EXPECT_TRUE(finishEnabled());
    clock->runFor(2);

    text().insertText("a");
    EXPECT_EQ(units(), 2000u);
    EXPECT_EQ(toastText(), StatusPublishViewController::kTooLongText);
    // The last three bytes are one whole "字", so it was the typed "a" that was cut from the end,
    // and no earlier character was lost to make room.
    EXPECT_EQ(text().text().substr(text().text().size() - 3), "字");
    text().insertText("b");
    EXPECT_EQ(units(), 2000u);
    EXPECT_TRUE(finishEnabled());
}

// 1999 letters and two emoji make 1999 + 2 + 2 = 2003 units. A cut at exactly 2000 would keep half
// of the first pair, so the cut falls back to 1999 and both emoji go.
TEST_F(StatusPublishViewControllerTest, ACutNeverSplitsACharacterAboveTheBasicPlane)
{
    std::string pasted(1999, 'a');
    pasted += "😀😀";
    text().insertText(pasted);
    EXPECT_EQ(units(), 1999u);
    EXPECT_EQ(text().text(), std::string(1999, 'a'));
}

// While the Chinese keyboard composes, nothing is cut and "完成" is left as it was.
TEST_F(StatusPublishViewControllerTest, MarkedTextIsNotCutUntilCommitted)
{
    text().insertText(std::string(1999, 'a'));
    ASSERT_TRUE(finishEnabled());
    // The eight composing letters are not part of text(), which is why units() still reads 1999
    // and not 2007.
    text().setMarkedText("zhongwen");
    EXPECT_EQ(units(), 1999u);
    EXPECT_TRUE(finishEnabled());
    EXPECT_TRUE(composer_->placeholder()->isHidden());
    // Committing replaces the marked letters with two characters, 1999 + 2 = 2001. Now the limit
    // applies, and only the first of the two stays.
    text().insertText("中文");
    EXPECT_EQ(units(), 2000u);
    EXPECT_EQ(toastText(), StatusPublishViewController::kTooLongText);

    // Another keyboard's marked text is no reason to wait.
    ui::setCurrentTextInputMode({ "en-US" });
    // Starts again from 1999 units, so the two letters below reach 2001 and one of them has to go.
    text().setText(std::string(1999, 'a'));
    text().setMarkedText("xy");
    text().insertText("xy");
    EXPECT_EQ(units(), 2000u);
}

// The keyboard's backspace treats a known code as one character. A closing bracket alone is not
// enough: "好abc]" loses just the bracket, and of two codes in a row only the last one goes.
TEST_F(StatusPublishViewControllerTest, BackspaceAfterAnEmoticonCodeTakesTheWholeCode)
{
    // Taken from the loaded emoticon list instead of written out, so the test holds whichever code
    // comes first there.
    const std::string code = NSUtil::loadEmotionArray().array().front().string();
    ASSERT_FALSE(code.empty());
    struct Case {
        std::string typed;
        std::string left;
    };
    for (const Case& c :
        { Case { "好" + code, "好" }, Case { "好abc]", "好abc" }, Case { code + code, code } }) {
        SCOPED_TRACE(c.typed);
        // Each case starts from nothing, so the deletion sees only this case's text.
        text().setText("");
        text().insertText(c.typed);
        text().deleteBackward();
        EXPECT_EQ(text().text(), c.left);
    }
}

// The pad changes the text through calls of its own and not through the keyboard, yet finish must
// follow: on once a code is in, off again when it is deleted.
TEST_F(StatusPublishViewControllerTest, PadInsertsAndDeletesCodesWithinTheLimit)
{
    const std::string code = NSUtil::loadEmotionArray().array().front().string();
    composer_->inputEmotion(code);
    EXPECT_EQ(text().text(), code);
    EXPECT_TRUE(finishEnabled());
    composer_->deleteWithEmotionPad();
    EXPECT_EQ(text().text(), "");
    EXPECT_FALSE(finishEnabled());

    // A bracketed text that is no code loses one character; so does a pair above the plane.
    text().insertText("好[abc]");
    composer_->deleteWithEmotionPad();
    EXPECT_EQ(text().text(), "好[abc");
    text().setText("好😀");
    composer_->deleteWithEmotionPad();
    EXPECT_EQ(text().text(), "好");

    // A code that would pass 2000 units is refused whole.
    text().setText(std::string(1999, 'a'));
    // Unlike a paste, which is cut to fit, a code goes in whole or not at all. One unit is free
    // here, and filling it would leave a stray piece of the code in the text.
    composer_->inputEmotion(code);
    EXPECT_EQ(units(), 1999u);
    EXPECT_EQ(toastText(), StatusPublishViewController::kTooLongText);
}

// Send on the pad passes the same two gates as the finish button: there must be content, and no
// other publish may be running.
TEST_F(StatusPublishViewControllerTest, PadSendObeysFinishAndARunningPublish)
{
    composer_->sendMessageWithEmotionPad();
    settle();
    EXPECT_TRUE(transport_->requests().empty()) << "finish is off: nothing is sent";

    // Holding leaves the first request unanswered, so the two calls after it arrive while the
    // publish is still running.
    transport_->setHolding(true);
    text().insertText("周会");
    composer_->sendMessageWithEmotionPad();
    composer_->sendMessageWithEmotionPad();
    composer_->publishBtnClick();
    settle();
    // Two calls from the pad and one from the bar make one request. Both buttons stay off until
    // the answer comes, so the user cannot cancel in the middle of a publish.
    EXPECT_EQ(transport_->requestsNamed("create_moment.json").size(), 1u);
    EXPECT_FALSE(finishEnabled());
    EXPECT_FALSE(composer_->cancelButton()->isEnabled());
    // Set while the request is still held, so that releaseHeld() has an answer to deliver.
    transport_->setStandingAnswer("create_moment.json", body(R"({"result":1})"));
    transport_->releaseHeld();
    settle();
    EXPECT_EQ(published_, 1);
    EXPECT_FALSE(isShown());
}

// Slots stand four to a row, 75 points apart both ways, starting at 15, 10. Slot i has column i %
// 4 and row i / 4, so after six pictures the add slot, i = 6, is at x = 15 + 2 * 75 = 165 and y =
// 10 + 75 = 85.
TEST_F(StatusPublishViewControllerTest, SlotsFlowBackWhenAPictureGoes)
{
    addPictures(6);
    ASSERT_EQ(composer_->pictureSlots().size(), 6u);
    EXPECT_EQ(composer_->addSlot()->frame(), (ui::Rect { 165, 85, 65, 65 }));
    // Remembers the image at index 4. Once index 3 is deleted, the same image must stand there, at
    // the end of the first row, which shows that pictures move up and keep their order.
    auto fifth = composer_->pictureSlots()[4]->backgroundImageForState(ui::ControlState::Normal);
    composer_->deletePicture(3);
    ASSERT_EQ(composer_->pictureSlots().size(), 5u);
    EXPECT_EQ(composer_->pictureSlots()[3]->frame(), (ui::Rect { 240, 10, 65, 65 }));
    EXPECT_EQ(
        composer_->pictureSlots()[3]->backgroundImageForState(ui::ControlState::Normal), fifth);
    EXPECT_EQ(composer_->pictureSlots()[4]->frame(), (ui::Rect { 15, 85, 65, 65 }));
    EXPECT_EQ(composer_->addSlot()->frame(), (ui::Rect { 90, 85, 65, 65 }));
    // The path list has to shrink with the slots, since a path left behind would stand for a
    // picture that is no longer shown.
    EXPECT_EQ(composer_->imagePaths()->size(), 5u);
    EXPECT_TRUE(finishEnabled());

    addPictures(5);  // one too many: nine are kept
    EXPECT_EQ(composer_->pictureCount(), 9u);
    // A full grid has no add slot at all. Deleting one picture leaves eight and brings it back at
    // index 8, the start of the third row.
    EXPECT_FALSE(composer_->addSlot());
    composer_->deletePicture(0);
    ASSERT_TRUE(composer_->addSlot());
    EXPECT_EQ(composer_->addSlot()->frame(), (ui::Rect { 15, 160, 65, 65 }));
}

// Pictures are written to disk when they are added, not when they are published, in a folder named
// after the user's id. removeWaitingPictures() takes away the folder itself and not just the files
// in it.
TEST_F(StatusPublishViewControllerTest, PicturesWaitInTheUsersOwnFolder)
{
    addPictures(2);
    ASSERT_EQ(composer_->pictureFiles().size(), 2u);
    const auto folder = StatusPublishViewController::pictureFolder();
    EXPECT_EQ(folder, foundation::AppHome::caches() / "file" / "img" / "10001");
    auto perms = std::filesystem::status(folder).permissions();
    // The mask leaves the read, write and execute bits, and these must be the owner's alone, with
    // nothing for group or others.
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    for (const auto& f : composer_->pictureFiles())
        EXPECT_TRUE(std::filesystem::exists(f));
    // rfind with position 0 can match only at the very start, so this is a prefix check. After the
    // "1#" mark the path continues from the caches folder.
    EXPECT_EQ((*composer_->imagePaths())[0].rfind("1#/file/img/10001/", 0), 0u);

    StatusPublishViewController::removeWaitingPictures();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Nine places less the seven taken give a limit of 2, so the picker knows how many pictures can
// still be kept.
TEST_F(StatusPublishViewControllerTest, AlbumIsAskedForWhatRoomIsLeft)
{
    addPictures(7);
    // Index 1 is the album and index 0 the camera.
    composer_->addPictureFrom(1);
    ASSERT_TRUE(album_);
    EXPECT_EQ(album_->limit, 2);
    album_->picked({ picture(10, 10), picture(20, 10) });
    EXPECT_EQ(composer_->pictureCount(), 9u);
}

// Denied for the camera and Restricted for the album both count as refused. Each alert names its
// own settings page, and closing it gives the keyboard back.
TEST_F(StatusPublishViewControllerTest, RefusedCameraAndAlbumExplainWhereToGrantAccess)
{
    struct Case {
        long sheet;
        const char* message;
    };
    device::Camera::shared()->setAuthorizationStatus(device::AuthorizationStatus::Denied);
    device::PhotoLibrary::shared()->setAuthorizationStatus(device::AuthorizationStatus::Restricted);
    for (const Case& c :
        { Case { 0, "请到\"设置->隐私->相机\"功能中，找到应用程序\"Orbalt\"开启权限" },
            Case { 1, "请到\"设置->隐私->照片\"功能中，找到应用程序\"Orbalt\"开启权限" } }) {
        SCOPED_TRACE(c.sheet);
        composer_->addPictureFrom(c.sheet);
        auto alert = ui::AlertView::current();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "提示");
        EXPECT_EQ(alert->message(), c.message);
        // Closed before the next round, so that current() cannot still be the camera's alert when
        // the album's is expected.
        alert->dismissWithClickedButtonIndex(0);
        settle();
        EXPECT_TRUE(text().isFirstResponder());
    }
    // The refusal comes before a picker is made, so the block set in SetUp() has not run.
    EXPECT_FALSE(album_);
    EXPECT_EQ(composer_->pictureCount(), 0u);
}

TEST_F(StatusPublishViewControllerTest, NoCameraSaysSo)
{
    // Access is granted first, so that the missing camera and not the permission is what stops the
    // call.
    device::Camera::shared()->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    device::Camera::shared()->setSourceTypeAvailable(device::ImagePickerSourceType::Camera, false);
    composer_->addPictureFrom(0);
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "你没有摄像头");
}

// A picture without text is enough content for the question. Button 0 leaves the composer and its
// file as they were; button 1 closes the composer and deletes the file, with nothing sent.
TEST_F(StatusPublishViewControllerTest, CancelWithContentAsksFirst)
{
    addPictures(1);
    // A copy, because the path is still checked after the composer has closed.
    const auto file = composer_->pictureFiles().front();
    composer_->cancelBtnClick();
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), StatusPublishViewController::kCancelQuestion);
    alert->dismissWithClickedButtonIndex(0);  // 取消: back to the text
    settle();
    EXPECT_TRUE(isShown());
    EXPECT_TRUE(std::filesystem::exists(file));

    composer_->cancelBtnClick();
    ui::AlertView::current()->dismissWithClickedButtonIndex(1);  // 确定
    settle();
    EXPECT_FALSE(isShown());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(published_, 0);
    EXPECT_TRUE(transport_->requests().empty());
}

// Without pictures there is no upload, so the creating request is the only one. The text goes out
// without its outer spaces, and img is sent as an empty list instead of being left out.
TEST_F(StatusPublishViewControllerTest, PublishWithoutPicturesSendsAnEmptyList)
{
    transport_->setStandingAnswer("create_moment.json", body(R"({"result":1})"));
    text().insertText("  周会改到三点  ");
    composer_->publishBtnClick();
    settle();
    ASSERT_EQ(transport_->requests().size(), 1u);
    auto field
        = [&](const std::string& name) { return formField(transport_->requests()[0].body, name); };
    EXPECT_EQ(field("content"), "周会改到三点");
    EXPECT_EQ(field("img"), "[]");
    EXPECT_EQ(field("gid"), "1001");
    EXPECT_EQ(field("uid"), "10001");
    EXPECT_EQ(published_, 1);
    EXPECT_FALSE(isShown());
}

// Both pictures travel in one upload, one form part each. The links in its answer go into img of
// the creating request, so the upload has to be answered first.
TEST_F(StatusPublishViewControllerTest, PublishWithPicturesUploadsOnceThenCreates)
{
    transport_->setStandingAnswer("batchUpload",
        body(R"({"list":[{"small_link":"http://f/s1","real_link":"http://f/r1"},)"
             R"({"small_link":"http://f/s2","real_link":"http://f/r2"}]})"));
    transport_->setStandingAnswer("create_moment.json", body(R"({"result":1})"));
    // The sizes are chosen for their ratio of height to width, 30 / 40 = 0.75 and 60 / 30 = 2,
    // which img carries with six decimals.
    composer_->addPictures({ picture(40, 30), picture(30, 60) });
    // Copied before publishing, because a successful publish deletes the files and the paths are
    // needed to check that.
    const auto files = composer_->pictureFiles();
    composer_->publishBtnClick();
    settle();
    ASSERT_EQ(transport_->requestsNamed("batchUpload").size(), 1u);
    EXPECT_EQ(transport_->requestsNamed("batchUpload")[0].form.size(), 2u);
    auto created = transport_->requestsNamed("create_moment.json");
    ASSERT_EQ(created.size(), 1u);
    const std::string img = formField(created[0].body, "img");
    EXPECT_NE(img.find("http://f/r1"), std::string::npos);
    EXPECT_NE(img.find("imageSize0.750000"), std::string::npos);
    EXPECT_NE(img.find("imageSize2.000000"), std::string::npos);
    EXPECT_EQ(published_, 1);
    for (const auto& f : files)
        EXPECT_FALSE(std::filesystem::exists(f));
}

// A failed upload keeps text, pictures and files, gives the buttons back and sends nothing
// more; the next "完成" makes exactly one moment.
TEST_F(StatusPublishViewControllerTest, FailedUploadKeepsEverythingForTheNextTry)
{
    // Queued and not standing, so it serves the first upload only and the retry gets the good
    // answer set further down.
    transport_->queueAnswer("batchUpload", body("<html>502</html>", 502));
    text().insertText("周会");
    composer_->addPictures({ picture(40, 30) });
    composer_->publishBtnClick();
    settle();
    // Adds the message on screen, if there is one, to those in toasts_, so exactly one is counted
    // wherever it landed.
    EXPECT_EQ(toasts_.size() + (toastText().empty() ? 0 : 1), 1u);
    EXPECT_TRUE(finishEnabled());
    EXPECT_TRUE(composer_->cancelButton()->isEnabled());
    EXPECT_EQ(text().text(), "周会");
    EXPECT_EQ(composer_->pictureCount(), 1u);
    EXPECT_TRUE(std::filesystem::exists(composer_->pictureFiles().front()));
    EXPECT_TRUE(transport_->requestsNamed("create_moment.json").empty());

    transport_->setStandingAnswer("batchUpload",
        body(R"({"list":[{"small_link":"http://f/s1","real_link":"http://f/r1"}]})"));
    transport_->setStandingAnswer("create_moment.json", body(R"({"result":1})"));
    // Nothing is entered again: the retry works from the text, the picture and the file that were
    // kept.
    composer_->publishBtnClick();
    settle();
    EXPECT_EQ(transport_->requestsNamed("create_moment.json").size(), 1u);
    EXPECT_EQ(published_, 1);
}

// The network is checked before the first request. Finish stays on and the composer stays open, so
// the user can try again.
TEST_F(StatusPublishViewControllerTest, WithoutANetworkNothingIsSent)
{
    text().insertText("周会");
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    composer_->publishBtnClick();
    settle();
    EXPECT_TRUE(transport_->requests().empty());
    EXPECT_TRUE(finishEnabled());
    EXPECT_TRUE(isShown());
}

// The network goes while the pictures upload: the client's toast is all that is said, and
// the composer keeps the moment with its buttons back; a later "完成" makes exactly one moment.
TEST_F(StatusPublishViewControllerTest, NetworkGoneAfterTheUploadKeepsTheMomentWithOneToast)
{
    transport_->setStandingAnswer("batchUpload",
        body(R"({"list":[{"small_link":"http://f/s1","real_link":"http://f/r1"}]})"));
    transport_->setStandingAnswer("create_moment.json", body(R"({"result":1})"));
    text().insertText("周会");
    composer_->addPictures({ picture(40, 30) });
    transport_->setHolding(true);
    composer_->publishBtnClick();
    settle();
    // The one held request is the upload, which lets the network go between the two steps of a
    // single publish.
    ASSERT_EQ(transport_->heldCount(), 1u);
    EXPECT_FALSE(finishEnabled());
    EXPECT_TRUE(Alert::animationView()) << "the loading box";

    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    // Holding ends before the release, so a creating request set off by the upload's answer would
    // be recorded and answered, not held back.
    transport_->setHolding(false);
    transport_->releaseHeld();
    settle();
    // Compares the whole list, so a second toast fails the test as surely as a wrong one.
    EXPECT_EQ(toasts_, std::vector<std::string> { "当前网络异常" });
    EXPECT_EQ(toastText(), "") << "no second message from the composer";
    EXPECT_FALSE(Alert::animationView());
    EXPECT_TRUE(finishEnabled());
    EXPECT_TRUE(composer_->cancelButton()->isEnabled());
    EXPECT_EQ(text().text(), "周会");
    EXPECT_EQ(composer_->pictureCount(), 1u);
    EXPECT_TRUE(transport_->requestsNamed("create_moment.json").empty());
    EXPECT_TRUE(isShown());
    EXPECT_EQ(published_, 0);

    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    composer_->publishBtnClick();
    settle();
    EXPECT_EQ(transport_->requestsNamed("create_moment.json").size(), 1u);
    EXPECT_EQ(published_, 1);
}

}  // namespace

namespace {

using namespace wcui;

// Has no setup of its own, because each size needs a composer made after the screen size is set.
class StatusPublishViewControllerShotTest : public WorkCircleUiTest { };

// The composer empty, typed, with nine pictures and with the pad, at the three sizes, for a
// look; each state also holds what it shows.
TEST_F(StatusPublishViewControllerShotTest, StatesRenderAtThreeSizes)
{
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        // Set before the composer is made, so that it lays itself out for this size; the window is
        // resized to match.
        ui::Screen::setSize(size);
        window->setFrame({ 0, 0, size.width, size.height });
        auto root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        auto composer = StatusPublishViewController::create();
        root->presentViewController(ui::NavigationController::create(composer), false);
        settle();
        const std::string suffix
            = "-" + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
        saveArtifact(*window, "composer-empty" + suffix, "workcircle");

        composer->textView()->insertText("周会改到三点[微笑] www.example.com");
        settle();
        EXPECT_TRUE(composer->finishButton()->isEnabled());
        saveArtifact(*window, "composer-typed" + suffix, "workcircle");

        // Widths run from 60 to 140 at a height of 60, so the slots are filled from pictures
        // between square and wide.
        std::vector<std::shared_ptr<ui::Image>> nine;
        for (int i = 0; i < 9; ++i)
            nine.push_back(picture(60 + 10 * i, 60));
        composer->addPictures(nine);
        settle();
        EXPECT_FALSE(composer->addSlot());
        saveArtifact(*window, "composer-nine" + suffix, "workcircle");

        composer->showEmotionPad(true);
        settle();
        EXPECT_FALSE(composer->emotionPad()->isHidden());
        // Compares the bar with the pad's own top edge, so the check holds whatever the height of
        // the screen.
        EXPECT_DOUBLE_EQ(composer->toolbar()->frame().maxY(), composer->emotionPad()->frame().y());
        saveArtifact(*window, "composer-pad" + suffix, "workcircle");
        composer->showEmotionPad(false);
        settle();
        EXPECT_TRUE(composer->textView()->isFirstResponder());
        saveArtifact(*window, "composer-keyboard" + suffix, "workcircle");
        // Nine files are on disk by now. They go before the next size, so that its composer starts
        // without them.
        StatusPublishViewController::removeWaitingPictures();
    }
}

}  // namespace
