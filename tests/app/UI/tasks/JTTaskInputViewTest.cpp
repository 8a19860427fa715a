// The task input bar driven by touches, typing and the keyboard: its five modes, the moves it
// reports, return and the emoticon pad's keys, growing with the text, and hold-to-talk
// recordings that are too short or sent with their whole seconds.
#include "tests/app/UI/tasks/TaskChatTestSupport.h"

#include "app/Categories/NSUtilEmotion.h"
#include "app/UI/tasks/JTTaskChatInputView.h"

#include "platform/device/Camera.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Keyboard.h"

#include <cmath>

namespace taskchattest {
namespace {

// Drives the task input bar with touches, typing and a clock the tests move by hand, then checks
// its mode and frames and what it reports. RecordingHost files the reports by kind in the order
// they come, so tests can ask for counts, positions and the latest entry. The fixture sets the bar
// at kTop in the inherited window, with recording permitted and a tone as microphone input. The
// tap and hold helpers run the clock on after the touch, so the checks that follow see a bar that
// has finished moving.
struct Move {
    ui::Rect frame;
    double duration;
    // In these tests 1 comes with a bar that has risen or grown, and 0 with one back at rest.
    unsigned status;
};

class RecordingHost : public TaskChatInputViewDelegate {
public:
    void chatInputViewComeIntoAText(JTTaskChatInputView&, const std::string& text) override
    {
        texts.push_back(text);
    }
    void chatInputViewComeIntoAPicture(
        JTTaskChatInputView&, const std::shared_ptr<ui::Image>& image) override
    {
        pictures.push_back(image);
    }
    void chatInputViewComeIntoAnAudio(
        JTTaskChatInputView&, const foundation::Data& wav, const std::string& length) override
    {
        audios.push_back({ wav, length });
    }
    void chatInputBarWillChangeFrame(ui::Rect frame, double duration, unsigned status) override
    {
        moves.push_back({ frame, duration, status });
    }
    std::vector<std::string> texts;
    std::vector<std::shared_ptr<ui::Image>> pictures;
    // The recorded bytes, paired with their length as a text of whole seconds such as "5".
    std::vector<std::pair<foundation::Data, std::string>> audios;
    std::vector<Move> moves;
};

class JTTaskInputViewTest : public TaskChatTest {
protected:
    void SetUp() override
    {
        TaskChatTest::SetUp();
        device::AudioSession::resetShared();
        // Set after the reset, so that the permission belongs to the session this test will use.
        device::AudioSession::shared()->setRecordPermission(device::RecordPermission::Granted);
        device::AudioRecorder::setDefaultInput(device::AudioInput::tone(440, 0.5));
        // The frame is 260 high: 60 for the bar and 200 for the tallest pad below it. A pad at
        // rest sits at y 260, just past that frame.
        bar = JTTaskChatInputView::create({ 0, kTop, 375, 260 }, host);
        window->addSubview(bar);
        clock_->runUntilIdle();
    }
    void TearDown() override
    {
        bar.reset();
        device::AudioRecorder::setDefaultInput({});
        device::AudioSession::resetShared();
        device::Camera::resetShared();
        TaskChatTest::TearDown();
    }
    [[nodiscard]] ui::Point centerOf(const ui::View& view) const
    {
        // The null target yields window coordinates, which the touch calls take, so the point is
        // right wherever the bar has moved.
        return view.convertPointTo(
            { view.bounds().width() / 2, view.bounds().height() / 2 }, nullptr);
    }
    void tap(const ui::View& view)
    {
        ui::drive::tapAt(*window, centerOf(view));
        // Half a second outlasts the 0.25 s move the bar reports, so frames read afterwards are
        // final.
        clock_->runFor(0.5);
    }
    // Holds the microphone for `seconds`, then lets go.
    void hold(double seconds)
    {
        // Worked out once before the press, so finger down and finger up share a point even if the
        // layout changes while recording.
        const ui::Point mike = centerOf(*bar->audioTrigger()->mikeBtn());
        window->touchDown(1, mike);
        clock_->runFor(seconds);
        window->touchUp(1, mike);
        clock_->runFor(0.5);
    }

    // 667 - 64 - 60 = 543, where the last 60 is the bar's own height.
    static constexpr double kTop = 667 - 64 - 60;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<JTTaskChatInputView> bar;
};

TEST_F(JTTaskInputViewTest, ThePadsRiseByTheirHeightAndATouchOutsideBringsTheBarToRest)
{
    struct Case {
        const char* name;
        unsigned mode;
        double lift;
    };
    // The emoticon pad takes the bar's top from 543 to 343, the other one from 543 to 426.
    for (const Case& c : { Case { "emoticons", 2, 200 }, Case { "more", 3, 117 } }) {
        SCOPED_TRACE(c.name);
        host->moves.clear();
        tap(c.mode == 2 ? *bar->emotionBtn() : *bar->addBtn());
        EXPECT_EQ(bar->mode(), c.mode);
        EXPECT_TRUE(bar->isSpread());
        EXPECT_EQ(bar->frame().y(), kTop - c.lift);
        auto pad = c.mode == 2 ? std::static_pointer_cast<ui::View>(bar->emotionPad())
                               : bar->additionPad();
        EXPECT_EQ(pad->frame().y(), 60) << "directly under the bar";
        // One tap must report one move. It is an ASSERT because moves[0] is read next.
        ASSERT_EQ(host->moves.size(), 1u);
        // The reported frame covers only the 60 high bar, not the pad under it.
        EXPECT_EQ(host->moves[0].frame, (ui::Rect { 0, kTop - c.lift, 375, 60 }));
        EXPECT_EQ(host->moves[0].duration, 0.25);
        EXPECT_EQ(host->moves[0].status, 1u);

        // A tap on the list above puts it back.
        ui::drive::tapAt(*window, { 180, 200 });
        clock_->runFor(0.5);
        EXPECT_EQ(bar->mode(), 0u);
        EXPECT_FALSE(bar->isSpread());
        EXPECT_EQ(bar->frame().y(), kTop);
        EXPECT_EQ(pad->frame().y(), 260);
        ASSERT_EQ(host->moves.size(), 2u);
        EXPECT_EQ(host->moves[1].status, 0u);
        EXPECT_EQ(host->moves[1].frame, (ui::Rect { 0, kTop, 375, 60 }));
    }
}

TEST_F(JTTaskInputViewTest, TheKeyboardLiftsTheBarAndTheEmoticonPadReplacesIt)
{
    tap(*bar->textInputBar());
    ASSERT_TRUE(bar->textInputBar()->isFirstResponder());
    EXPECT_EQ(bar->mode(), 1u);
    // Asked of the keyboard for this width rather than written as a number, so the test follows
    // the keyboard's own layout.
    const double keyboard = ui::KeyboardView::heightForWidth(375);
    EXPECT_EQ(bar->frame().y(), kTop - keyboard);
    ASSERT_FALSE(host->moves.empty());
    EXPECT_EQ(host->moves.back().status, 1u);

    tap(*bar->emotionBtn());
    EXPECT_EQ(bar->mode(), 2u);
    EXPECT_FALSE(bar->textInputBar()->isFirstResponder()) << "the keyboard went";
    // The lifts replace each other and do not add up: the bar stands 200 above rest, not the
    // keyboard's height plus 200.
    EXPECT_EQ(bar->frame().y(), kTop - 200);
}

TEST_F(JTTaskInputViewTest, ReturnSendsATypedTextAsItIsAndNothingForAnEmptyOne)
{
    tap(*bar->textInputBar());
    ASSERT_TRUE(window->pressReturnKey());
    EXPECT_TRUE(host->texts.empty());
    EXPECT_EQ(bar->textInputBar()->text(), "") << "no line break typed";

    // The outer spaces, the percent sequence and the emoticon code are there to catch trimming,
    // unescaping or translation on the way out.
    ASSERT_TRUE(window->typeText("  %41 明天见[微笑] "));
    ASSERT_TRUE(window->pressReturnKey());
    ASSERT_EQ(host->texts.size(), 1u);
    EXPECT_EQ(host->texts[0], "  %41 明天见[微笑] ");
    EXPECT_EQ(bar->textInputBar()->text(), "");
}

TEST_F(JTTaskInputViewTest, TheBarGrowsUpwardsWithItsTextAndShrinksBack)
{
    tap(*bar->textInputBar());
    // Read with the keyboard already up, so the later difference comes from the text alone.
    const double restY = bar->orgFrame().y();
    ASSERT_TRUE(
        window->typeText("第一行的文字写得比较长，一直写到第二行，然后继续写到第三行为止。"));
    clock_->runFor(0.5);
    const double grown = bar->textInputBar()->frame().height();
    EXPECT_GT(grown, 20);
    // The text box is 20 high with one line. Grown to 60, say, it would move the top up by 40 and
    // make the bar 60 + 60 - 20 = 100 high, leaving the lower edge where it was.
    EXPECT_EQ(bar->orgFrame().y(), restY - (grown - 20));
    EXPECT_EQ(bar->headView()->frame().height(), 60 + grown - 20);
    ASSERT_FALSE(host->moves.empty());
    EXPECT_EQ(host->moves.back().status, 1u);
    EXPECT_EQ(host->moves.back().frame.height(), 60 + grown - 20);

    bar->sendText();
    clock_->runFor(0.5);
    EXPECT_EQ(bar->textInputBar()->frame().height(), 20);
    EXPECT_EQ(bar->orgFrame().y(), restY);
}

TEST_F(JTTaskInputViewTest, TheEmoticonPadDeletesAWholeKnownCodeOrOneCharacter)
{
    foundation::Value table = NSUtil::loadEmotionDic();
    // The cases below depend on this entry: a code in the table goes as a whole, while an unknown
    // one loses just its closing bracket.
    ASSERT_FALSE(table["[微笑]"].isAbsent()) << "the table names [微笑]";
    struct Case {
        const char* text;
        const char* after;
    };
    // The last case guards against cutting bytes: the emoji takes four bytes in UTF-8 and must go
    // as one character. Empty text stays empty.
    for (const Case& c : { Case { "好的[微笑]", "好的" }, Case { "好的[不存在]", "好的[不存在" },
             Case { "好", "" }, Case { "", "" }, Case { "a😀", "a" } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JTTaskChatInputView::deleteBackward(c.text), c.after);
    }
    bar->inputEmotion("[微笑]");
    bar->inputEmotion("[微笑]");
    EXPECT_EQ(bar->textInputBar()->text(), "[微笑][微笑]");
    bar->deleteWithEmotionPad();
    EXPECT_EQ(bar->textInputBar()->text(), "[微笑]");
    bar->sendMessageWithEmotionPad();
    ASSERT_EQ(host->texts.size(), 1u);
    EXPECT_EQ(host->texts[0], "[微笑]");
}

TEST_F(JTTaskInputViewTest, WithoutACameraTakingAPhotoShowsTheAlertAndSendsNothing)
{
    // The camera button sits on the pad this opens, so the pad has to come up first.
    tap(*bar->addBtn());
    tap(*bar->cameraBtn());
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "无法开启摄像头");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    EXPECT_TRUE(host->pictures.empty());
}

TEST_F(JTTaskInputViewTest, HoldToTalkDropsAShortRecordingAndSendsALongOneWithItsWholeSeconds)
{
    // The panel starts recording 0.6 s into the press: 0.8 s of recording is too short.
    hold(0.6 + 0.8);
    EXPECT_EQ(toast(), "录音时间太短");
    EXPECT_EQ(bar->mode(), 0u);
    EXPECT_TRUE(host->audios.empty());
    clock_->runFor(1.5);

    // Pressed and released by hand instead of through hold(), because the checks need to look at
    // the bar in the middle of the recording.
    window->touchDown(1, centerOf(*bar->audioTrigger()->mikeBtn()));
    clock_->runFor(0.6);
    EXPECT_EQ(bar->mode(), 4u);
    ASSERT_TRUE(bar->audioIndicator());
    // Every touch goes to the panel meanwhile.
    EXPECT_EQ(bar->hitTest({ 10, 30 }) != nullptr, true);
    // Recording began at 0.6 s, so about 5.6 s are taped by the release. The length expected is
    // "5": the fraction is cut off, where rounding would give "6".
    clock_->runFor(5.6);
    window->touchUp(1, centerOf(*bar->audioTrigger()->mikeBtn()));
    clock_->runFor(0.5);
    // Letting go ends the recording but does not send it; that takes this tap.
    tap(*bar->audioTrigger()->sendBtn());
    ASSERT_EQ(host->audios.size(), 1u);
    EXPECT_EQ(host->audios[0].second, "5");
    // A plain WAV header is 44 bytes long, so anything larger carries sound as well.
    EXPECT_GT(host->audios[0].first.size(), 44u);
    EXPECT_EQ(
        std::string(host->audios[0].first.begin(), host->audios[0].first.begin() + 4), "RIFF");
    EXPECT_EQ(bar->mode(), 0u);
}

}  // namespace
}  // namespace taskchattest
