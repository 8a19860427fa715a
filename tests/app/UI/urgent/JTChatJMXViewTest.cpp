// The composer and the introduction driven as a user would on the virtual clock: typing,
// sending, the refusals, the keyboard, the pages, closing, and the voice hand-over through the
// stand-in's file server.
#include "app/UI/urgent/JTChatJMXView.h"

#include "app/UI/urgent/JTChatJMXIntroduction.h"
#include "app/common/Alert.h"
#include "app/storage/UserFolders.h"
#include "tests/app/UI/urgent/UrgentTestSupport.h"

#include "platform/device/AudioSession.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace urgenttest {
namespace {

// One call to the delegate, kept for later checks. Both members are copies, because the callbacks
// receive references that need not outlive the call.
struct Handed {
    foundation::Dictionary content;
    std::string type;
};

// The composer's delegate as the chat would be, without the chat.
struct RecordingDelegate : JTChatJMXViewDelegate, JTChatJMXIntroductionDelegate {
    std::vector<Handed> letters;
    std::vector<Handed> introLetters;
    int closes = 0;
    // The view that holds the composer on the window, set by open(). It stays null in the
    // introduction test, which builds a delegate by itself, so JMXClosed checks it before use.
    std::shared_ptr<ui::View> back;
    void sendJMXMessage(const foundation::Dictionary& c, const std::string& t) override
    {
        letters.push_back({ c, t });
    }
    void JMXClosed() override
    {
        ++closes;
        if (back)
            back->removeFromSuperview();
    }
    void sendJMXText(const foundation::Dictionary& c, const std::string& t) override
    {
        introLetters.push_back({ c, t });
    }
};

// Fixture for a composer whose time, microphone and file server are under the test's control.
// SetUp leaves composer and delegate null; a test must call open() before it touches either. The
// tests of the static helpers work without opening anything.
class JTChatJMXViewTest : public UrgentTest {
protected:
    void SetUp() override
    {
        UrgentTest::SetUp();
        // The reset has to come before the permission is granted, since the grant is made on the
        // shared session and a later reset would discard it. The tone then stands in for a
        // microphone, so a recording has sound in it on any machine.
        device::AudioSession::resetShared();
        device::AudioSession::shared()->setRecordPermission(device::RecordPermission::Granted);
        device::AudioRecorder::setDefaultInput(device::AudioInput::tone(440, 0.3));
        foundation::UserDefaults::standard()->setObject(foundation::Value(kSession), "SessionID");
        auto f = JTChatJMXView::voiceFolder();
        // A fatal failure here leaves SetUp before the empty optional is dereferenced, and
        // GoogleTest then skips the test body.
        ASSERT_TRUE(f);
        folder = *f;
        NSUtil::createFolderIfMissing(folder.string());
    }
    void TearDown() override
    {
        // The fixture's handle on the composer goes first, while the audio session it may have
        // used is still there. The input and the session are process-wide, so they are put back
        // here to keep the tone and the permission from leaking into the next test.
        composer.reset();
        Alert::dismissLoadingView();
        device::AudioRecorder::setDefaultInput({});
        device::AudioSession::resetShared();
        UrgentTest::TearDown();
    }
    // The composer at the bottom of a dimmed backing view on the window, as the chat opens it.
    void open()
    {
        const ui::Rect screen = ui::Screen::bounds();
        // Each call makes a new delegate, so a test that opens twice starts its counts of letters
        // and closes from zero the second time.
        delegate = std::make_shared<RecordingDelegate>();
        delegate->back = std::make_shared<ui::View>(screen);
        const double h = JTChatJMXView::preferredHeight();
        // The composer sits against the bottom edge. On a 667 high screen with a preferred height
        // of 580 its top is at 667 - 580 = 87.
        composer = JTChatJMXView::create({ 0, screen.height() - h, screen.width(), h }, delegate);
        delegate->back->addSubview(composer);
        window->addSubview(delegate->back);
        // Virtual time for the opening to finish, so that tests start with the keyboard up and the
        // button already lifted.
        clock_->runFor(0.5);
    }
    void type(const std::string& text)
    {
        // Typed text goes to whichever view in the window has the focus, so the text view must
        // take it first. The assertion below only returns from this helper when it fails; the
        // calling test carries on.
        composer->textInputView()->becomeFirstResponder();
        ASSERT_TRUE(ui::drive::typeText(*window, text));
    }
    [[nodiscard]] std::string toast() const
    {
        // With no toast on screen this gives an empty string, so a comparison with an expected
        // text fails plainly instead of dereferencing null.
        auto label = Alert::labelView();
        return label ? label->text() : std::string();
    }

    static constexpr const char* kSession = "10002_1001";
    std::filesystem::path folder;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<JTChatJMXView> composer;
};

// The limit is 500 UTF-16 units with white space left out of the count. The spaced case holds 500
// letters and 1 + 4 + 1 = 6 spaces, 506 units in all, and still passes, while one more letter
// without spaces is refused.
TEST_F(JTChatJMXViewTest, TextChecksCountWithoutSpaces)
{
    struct Case {
        const char* name;
        std::string text;
        JTChatJMXView::TextCheck check;
    };
    const std::string five00(500, 'a');
    const Case cases[] = {
        { "Empty", "", JTChatJMXView::TextCheck::Blank },
        { "SpacesAndLines", "  \n \t \n ", JTChatJMXView::TextCheck::Blank },
        { "FiveHundred", five00, JTChatJMXView::TextCheck::Ok },
        { "FiveHundredWithSpaces", " " + five00.substr(0, 250) + "    " + five00.substr(250) + " ",
            JTChatJMXView::TextCheck::Ok },
        { "FiveHundredAndOne", five00 + "b", JTChatJMXView::TextCheck::TooLong },
        { "CountedInUtf16",
            std::string(125, 'a') +
                [] {
                    std::string s;
                    for (int i = 0; i < 188; ++i)
                        s += "😀";  // two units each: 125 + 376 = 501
                    return s;
                }(),
            JTChatJMXView::TextCheck::TooLong },
        { "Chinese", "今晚八点前提交材料[微笑]", JTChatJMXView::TextCheck::Ok },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JTChatJMXView::checkText(c.text), c.check);
    }
}

// The lift is the overlap of button and keyboard plus 10, held between 0 and the keyboard's
// height. For the first case the keyboard's top is at 500 - 216 = 284, the button ends at 465, and
// 465 - 284 + 10 = 191. In the third the sum would be 700 - 400 + 10 = 310, so it is capped at
// 100. A button already clear of the keyboard, or no keyboard at all, gives 0.
TEST_F(JTChatJMXViewTest, TheKeyboardLiftsTheButtonJustClear)
{
    struct Case {
        double keyboard, page, maxY, lift;
    };
    for (const Case& c : { Case { 216, 500, 465, 191 }, Case { 216, 500, 200, 0 },
             Case { 100, 500, 700, 100 }, Case { 0, 500, 465, 0 } }) {
        SCOPED_TRACE(c.keyboard);
        EXPECT_DOUBLE_EQ(JTChatJMXView::keyboardLift(c.keyboard, c.page, c.maxY, 1), c.lift);
    }
}

// The base name becomes a file name in the voice folder, so a link yields one only if its last
// path part is fit for that. The query has to go before the extension: in "v_1-2.amr?l=5.4" the
// last dot belongs to the query. Dots alone, an empty part, a space and a name of 65 characters
// all give nullopt, whereas a name without an extension is accepted as it is.
TEST_F(JTChatJMXViewTest, OnlyASafeLinkNameNamesTheSendersCopy)
{
    struct Case {
        std::string link;
        std::optional<std::string> base;
    };
    const Case cases[] = { { "http://h/pafs/files/ab12/ab12.amr", "ab12" },
        { "http://h/x/v_1-2.amr?l=5.4", "v_1-2" }, { "http://h/x/original", "original" },
        { "http://h/x/..", std::nullopt }, { "http://h/x/", std::nullopt },
        { "http://h/x/a b.amr", std::nullopt },
        { "http://h/x/" + std::string(65, 'a') + ".amr", std::nullopt } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(JTChatJMXView::linkBaseName(c.link), c.base);
    }
}

TEST_F(JTChatJMXViewTest, ItOpensOnTheTextPageWithTheKeyboard)
{
    open();
    EXPECT_DOUBLE_EQ(composer->frame().height(), 580);
    EXPECT_EQ(composer->currentJMXType(), 0);
    EXPECT_TRUE(composer->textInputView()->isFirstResponder());
    EXPECT_TRUE(composer->textSendButton()->isEnabled()) << "grey, but it answers";
    EXPECT_TRUE(composer->isObserving());
}

TEST_F(JTChatJMXViewTest, ATextIsHandedOverAsTypedAndARefusalReenablesTheButton)
{
    open();
    type("  今晚八点前提交材料[微笑] ");
    EXPECT_TRUE(composer->textSendButton()->isEnabled());
    ASSERT_TRUE(ui::drive::tap(*composer->textSendButton()));
    ASSERT_EQ(delegate->letters.size(), 1u);
    EXPECT_EQ(delegate->letters[0].type, "text");
    EXPECT_EQ(delegate->letters[0].content["content"].string(), "  今晚八点前提交材料[微笑] ")
        << "spaces kept";
    // The content is the only key; a text letter carries no duration, unlike a voice letter.
    EXPECT_EQ(delegate->letters[0].content.size(), 1u);
    EXPECT_FALSE(composer->textSendButton()->isEnabled());
    // The button stays disabled from the hand-over until this notice arrives, so a second tap
    // cannot send the same letter twice while the first is pending.
    foundation::NotificationCenter::defaultCenter().post("JMXCreatFailed");
    EXPECT_TRUE(composer->textSendButton()->isEnabled());
}

TEST_F(JTChatJMXViewTest, BlankAndOverlongTextsAreRefused)
{
    open();
    type("   \n  ");
    ASSERT_TRUE(ui::drive::tap(*composer->textSendButton()));
    EXPECT_EQ(toast(), JTChatJMXView::kBlankText);
    EXPECT_TRUE(composer->textSendButton()->isEnabled());
    // Lets the toast run out, so that it is gone before the second refusal, which uses an alert
    // instead.
    clock_->runFor(1.5);

    // Set directly rather than typed, as only the length matters here: 501 is one over the limit.
    composer->textInputView()->setText(std::string(501, 'x'));
    ASSERT_TRUE(ui::drive::tap(*composer->textSendButton()));
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), JTChatJMXView::kTooLongText);
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    alert->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(composer->textInputView()->text().size(), 501u) << "nothing is cut";
    EXPECT_TRUE(composer->textSendButton()->isEnabled());
    EXPECT_TRUE(delegate->letters.empty());
}

TEST_F(JTChatJMXViewTest, TheKeyboardMovesTheButtonAndGivesTheHeightBack)
{
    open();
    const double full = composer->textInputViewHeight();
    const double K = ui::KeyboardView::heightForWidth(375);
    auto send = composer->textSendButton();
    // Worked out from the centre and the bounds, because neither changes with the transform. The
    // frame of a button that is already lifted would give the raised position, and the lift
    // expected below would come out too small.
    const double restingMaxY = send->center().y + send->bounds().height() / 2;
    // The y axis points down, so a rise is a negative translation: the expected value is the lift
    // with its sign turned.
    EXPECT_NEAR(send->transform().ty,
        -JTChatJMXView::keyboardLift(K, composer->contentView()->frame().height(), restingMaxY, 1),
        1e-9);
    EXPECT_LT(send->transform().ty, 0) << "the button rose";
    EXPECT_LT(composer->textInputView()->frame().height(), full);
    // A keyboard that goes without animation.
    foundation::Dictionary info;
    // With a duration of zero the layout must be back as soon as the post returns, which is why
    // the clock is not advanced before the checks.
    info.set(ui::kKeyboardAnimationDurationKey, foundation::Value(0.0));
    foundation::NotificationCenter::defaultCenter().post(
        ui::kKeyboardWillHideNotification, {}, info);
    EXPECT_DOUBLE_EQ(composer->textInputView()->frame().height(), full);
    EXPECT_TRUE(composer->textSendButton()->transform().isIdentity());
    // A read pop-up over the chat takes the keyboard down.
    composer->textInputView()->becomeFirstResponder();
    foundation::NotificationCenter::defaultCenter().post("JMXHiddenKeyBoard");
    EXPECT_FALSE(composer->textInputView()->isFirstResponder());
}

// Going to the voice page drops the keyboard, and coming back raises it again except on a screen
// 736 high, where it stays down until the user taps the text. Both sizes run so that the exception
// and the usual case are covered.
TEST_F(JTChatJMXViewTest, SwitchingPagesMovesTheKeyboard)
{
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 } }) {
        SCOPED_TRACE(size.height);
        ui::Screen::setSize(size);
        open();
        ASSERT_TRUE(ui::drive::tap(*composer->segmentButton(1)));
        clock_->runFor(0.5);
        EXPECT_EQ(composer->currentJMXType(), 1);
        EXPECT_FALSE(composer->textInputView()->isFirstResponder());
        // The pages lie side by side, each as wide as the screen, so the second one starts at an
        // offset of one screen width.
        EXPECT_DOUBLE_EQ(composer->contentView()->contentOffset().x, size.width);
        ASSERT_TRUE(ui::drive::tap(*composer->segmentButton(0)));
        clock_->runFor(0.5);
        EXPECT_EQ(composer->currentJMXType(), 0);
        EXPECT_EQ(composer->textInputView()->isFirstResponder(), size.height != 736);
        // Takes this round's composer off the window before the next size is set and another one
        // is opened.
        delegate->back->removeFromSuperview();
    }
    // The screen size is shared by the whole process, so the usual one is restored for the tests
    // that follow.
    ui::Screen::setSize({ 375, 667 });
}

TEST_F(JTChatJMXViewTest, ClosingAsksOnlyWhenSomethingWouldBeLost)
{
    open();
    ASSERT_TRUE(ui::drive::tap(*composer->closeButton()));
    EXPECT_EQ(delegate->closes, 1) << "nothing written: closed at once";
    EXPECT_FALSE(composer->isObserving());

    // A fresh composer and delegate: the close count is zero again, which the checks below rely
    // on.
    open();
    type("草稿");
    ASSERT_TRUE(ui::drive::tap(*composer->closeButton()));
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), JTChatJMXView::kAbandonText);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "放弃");
    // Button 0 cancels the closing. The delegate hears nothing and the text view has the focus
    // again, so the user can go on writing.
    alert->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(delegate->closes, 0);
    EXPECT_TRUE(composer->textInputView()->isFirstResponder());

    // A recording on the voice page asks too, and "放弃" removes it.
    composer->textInputView()->setText("");
    // The text was emptied first, so the question that follows can only come from the recording.
    composer->JMXSegmentDidChange(1);
    composer->audioView()->AudioRecordClick();
    clock_->runFor(2.01);
    // The path is read while the recording exists, because it is needed after the closing to prove
    // that the file was deleted.
    std::string path = composer->audioView()->audioPath();
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(ui::drive::tap(*composer->closeButton()));
    alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    // Button 1 abandons. The recording is still running at this point, so it has to be stopped as
    // well as removed; the status of 0 and the absent file show both.
    alert->dismissWithClickedButtonIndex(1);
    EXPECT_EQ(delegate->closes, 1);
    EXPECT_EQ(composer->audioView()->audioStaus(), 0) << "the recording stopped";
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(JTChatJMXViewTest, AVoiceLetterIsUploadedAndHandedOverWithItsLink)
{
    open();
    composer->JMXSegmentDidChange(1);
    auto panel = composer->audioView();
    // The same button steps through the states: the first press records, the second stops, the
    // third plays and the fourth pauses. Sending is therefore tried from a paused playback. The
    // clock runs 5.41 s, just past the last tenth, and the length comes out as 5.400000.
    panel->AudioRecordClick();
    clock_->runFor(5.41);
    panel->AudioRecordClick();
    panel->AudioRecordClick();  // played back
    clock_->runFor(1);
    panel->AudioRecordClick();  // and paused
    // Name and path are taken before sending, since the WAV is renamed once the link is known.
    const std::string name = panel->audioName();
    const std::string wav = panel->audioPath();
    ASSERT_TRUE(ui::drive::tap(*panel->sendButton()));
    EXPECT_FALSE(panel->sendButton()->isEnabled());
    // The upload goes over a real connection, which the virtual clock does not drive, so the test
    // waits for the letter itself.
    ASSERT_TRUE(waitUntil([&] { return !delegate->letters.empty(); }));
    clock_->runUntilIdle();

    auto uploads = requests("POST", "pafs/rest/uploadservices/upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(field(uploads[0], "fileName"), name + ".amr");
    EXPECT_EQ(field(uploads[0], "newimagetype"), "5");
    ASSERT_EQ(uploads[0].files.size(), 1u);
    EXPECT_EQ(uploads[0].files[0].filename, name + ".amr");

    ASSERT_EQ(delegate->letters.size(), 1u);
    EXPECT_EQ(delegate->letters[0].type, "audio");
    std::string content = delegate->letters[0].content["content"].string();
    EXPECT_TRUE(content.ends_with(".amr?l=5.400000")) << content;
    EXPECT_EQ(delegate->letters[0].content["duration"].string(), "5.400000");
    auto base = JTChatJMXView::linkBaseName(content);
    ASSERT_TRUE(base);
    EXPECT_FALSE(std::filesystem::exists(wav)) << "renamed";
    // After the hand-over the WAV bears the link's base name, while the AMR keeps the name of the
    // recording.
    EXPECT_TRUE(std::filesystem::exists(folder / (*base + ".wav")));
    EXPECT_TRUE(std::filesystem::exists(folder / (name + ".amr")));
    // The file server hands the AMR back under the link, as it was written beside the WAV.
    std::string served = fetch(content.substr(0, content.find('?')));
    // rfind with position 0 is a test for a prefix; "#!AMR" and a line feed open every narrow-band
    // AMR file.
    EXPECT_EQ(served.rfind("#!AMR\n", 0), 0u);
    EXPECT_EQ(served.size(), std::filesystem::file_size(folder / (name + ".amr")));

    // A refused letter lets the voice page send again.
    foundation::NotificationCenter::defaultCenter().post("JMXCreatFailed");
    EXPECT_TRUE(panel->sendButton()->isEnabled());
}

TEST_F(JTChatJMXViewTest, AFailedUploadSaysSoAndClosingDropsOneUnderWay)
{
    open();
    composer->JMXSegmentDidChange(1);
    auto panel = composer->audioView();
    panel->AudioRecordClick();
    clock_->runFor(2.01);
    panel->AudioRecordClick();
    stopPlatform();  // nobody answers uploads
    ASSERT_TRUE(ui::drive::tap(*panel->sendButton()));
    // The button is enabled again only when the upload has failed, which makes it the signal to
    // wait for.
    ASSERT_TRUE(waitUntil([&] { return panel->sendButton()->isEnabled(); }));
    EXPECT_EQ(toast(), JTChatJMXView::kUploadFailedText);
    EXPECT_TRUE(delegate->letters.empty());
    EXPECT_TRUE(std::filesystem::exists(panel->audioPath())) << "the recording stays";

    startPlatform({});
    clock_->runFor(1.1);  // the toast goes
    // The server is back and the upload starts, but the composer is closed before the clock or the
    // network gets a turn to finish it.
    ASSERT_TRUE(ui::drive::tap(*panel->sendButton()));
    composer->JMXEditClosed();
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    alert->dismissWithClickedButtonIndex(1);
    // Network and clock are drained twice, because work released by the clock may start or finish
    // another request. Only then does an empty list of letters prove that the upload was dropped.
    ASSERT_TRUE(testsupport::settleNetwork());
    clock_->runUntilIdle();
    ASSERT_TRUE(testsupport::settleNetwork());
    clock_->runUntilIdle();
    EXPECT_TRUE(delegate->letters.empty()) << "nothing goes out after the user closed";
    EXPECT_FALSE(composer->isUploading());
}

TEST_F(JTChatJMXViewTest, TheIntroductionOpensTheComposerAndStepsAsideForIt)
{
    auto d = std::make_shared<RecordingDelegate>();
    auto intro = JTChatJMXIntroduction::create(ui::Screen::bounds(), d);
    window->addSubview(intro);
    EXPECT_EQ(ui::drive::textOf(*intro->introductionLabel()), JTChatJMXIntroduction::kText);
    EXPECT_DOUBLE_EQ(intro->introductionView()->frame().width(), 220);
    EXPECT_DOUBLE_EQ(intro->introductionView()->frame().height(), 188);
    ASSERT_TRUE(ui::drive::tap(*intro->knowButton()));
    ASSERT_TRUE(intro->composer());
    EXPECT_FALSE(intro->introductionView()->superview()) << "the card gives way";
    // The introduction is the composer's parent, so removing the introduction later takes the
    // composer with it.
    EXPECT_EQ(intro->composer()->superview().get(), intro.get());
    EXPECT_DOUBLE_EQ(intro->composer()->frame().maxY(), 667);

    intro->composer()->textInputView()->setText("急");
    ASSERT_TRUE(ui::drive::tap(*intro->composer()->textSendButton()));
    EXPECT_FALSE(intro->superview()) << "gone before the letter is handed on";
    // The letter arrives through sendJMXText, not sendJMXMessage: the introduction stands between
    // the composer and its own delegate.
    ASSERT_EQ(d->introLetters.size(), 1u);
    EXPECT_EQ(d->introLetters[0].content["content"].string(), "急");
}

}  // namespace
}  // namespace urgenttest
