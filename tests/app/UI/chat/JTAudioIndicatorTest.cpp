// The recording indicator on the virtual clock: the label through a 60-second recording with
// its warnings in red, the time-out reported once, the layout of the content strip, and the
// playback modes (finish, pause, start again, stop).
#include "app/UI/chat/JTAudioIndicator.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/UI/chat/JTVoiceWaveViewShape.h"
#include "app/account/JTProfile.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestClock.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

const ui::Color kRed = ui::Color::rgb(255, 0, 0);
const ui::Color kGrey = ui::Color::rgb(153, 153, 153);

// The grey the time takes on the indicator's strip: the Part's mid grey where it reads there,
// else the grey or white that does.
ui::Color readableGrey(const JTAudioIndicator& indicator)
{
    return colorex::readableTextColor(kGrey, indicator.contentView()->backgroundColor());
}

class Owner : public AudioIndicatorDelegate {
public:
    std::optional<std::int64_t> voicePowerNow() override
    {
        ++asked;
        return level;
    }
    void audioIndicatorWillOvertime(JTAudioIndicator&, std::int64_t left) override
    {
        warnings.push_back(left);
    }
    void audioIndicatorDidTimeout(JTAudioIndicator&) override { ++timeouts; }

    std::optional<std::int64_t> level = -20;
    int asked = 0;
    int timeouts = 0;
    std::vector<std::int64_t> warnings;
};

class JTAudioIndicatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock);
        JTVoiceWaveShared::reset();
        indicator = JTAudioIndicator::create({ 0, 10, 375, 50 }, 245);
        indicator->setDuration(0.25);
        indicator->setLimitTime(60);
        indicator->setTimeLeft4warn(10);
        indicator->setDelegate(owner);
    }
    void TearDown() override
    {
        indicator.reset();
        JTVoiceWaveShared::reset();
        foundation::Clock::setShared(nullptr);
    }
    [[nodiscard]] std::string label() const { return indicator->timeLb()->text(); }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<JTAudioIndicator> indicator;
};

TEST_F(JTAudioIndicatorTest, LabelThroughASixtySecondRecording)
{
    EXPECT_EQ(label(), "0:00");
    indicator->start();
    EXPECT_EQ(label(), "0:0");
    struct Step {
        double until;  // clock seconds since the start
        std::string text;
        bool red;
    };
    const std::vector<Step> steps = {
        { 0.99, "0:0", false },
        { 7.01, "0:7", false },
        { 49.99, "0:49", false },
        { 50.01, "还能录制10秒", true },
        { 55.01, "还能录制5秒", true },
        { 59.99, "还能录制1秒", true },
    };
    double now = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        clock->runFor(s.until - now);
        now = s.until;
        EXPECT_EQ(label(), s.text);
        EXPECT_EQ(indicator->timeLb()->textColor() == kRed, s.red);
        EXPECT_EQ(owner->timeouts, 0);
    }
    EXPECT_EQ(owner->warnings, (std::vector<std::int64_t> { 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 }));
    // Just past 60 seconds: finished, reported once, the wave stopped.
    clock->runFor(0.02);
    EXPECT_EQ(owner->timeouts, 1);
    EXPECT_FALSE(indicator->voiceIndicator()->isRunning());
    EXPECT_FALSE(indicator->is4Record());
    EXPECT_NEAR(indicator->recordTime(), 60, 1e-6);
    EXPECT_EQ(label(), "1:0");
    EXPECT_EQ(indicator->timeLb()->textColor(), readableGrey(*indicator)) << "grey again";
    clock->runFor(5);
    EXPECT_EQ(owner->timeouts, 1);
    // The owner was asked for a level at every tick before the time-out.
    EXPECT_EQ(owner->asked, 299);
}

TEST_F(JTAudioIndicatorTest, ContentStripFollowsTheBoundary)
{
    indicator->layoutIfNeeded();
    EXPECT_EQ(indicator->contentView()->frame(), (ui::Rect { 0, 0, 245, 50 }));
    EXPECT_EQ(indicator->voiceIndicator()->frame(), (ui::Rect { 0, 0, 245, 50 }));
    EXPECT_EQ(indicator->timeLb()->frame(), (ui::Rect { 145, 0, 100, 50 }));
    EXPECT_EQ(indicator->contentView()->cornerRadius(), 25);
    EXPECT_EQ(indicator->borderWidth(), 1);

    indicator->setXBoundary4Content(235);
    // The wave keeps its width and stays right-aligned in the narrower strip.
    EXPECT_EQ(indicator->contentView()->frame(), (ui::Rect { 0, 0, 235, 50 }));
    EXPECT_EQ(indicator->voiceIndicator()->frame(), (ui::Rect { -10, 0, 245, 50 }));
    EXPECT_EQ(indicator->timeLb()->frame(), (ui::Rect { 135, 0, 100, 50 }));
}

TEST_F(JTAudioIndicatorTest, PlaybackModes)
{
    indicator->start();
    clock->runFor(3.41);
    indicator->finish();
    EXPECT_EQ(label(), "0:3");
    EXPECT_NEAR(indicator->recordTime(), 3.4, 1e-9);
    // Playback: the clock runs from 0 again without warnings.
    indicator->start();
    // Ten additions of 0.2 make 1.9999999999999998: the label turns with the eleventh tick.
    clock->runFor(2.01);
    EXPECT_EQ(label(), "0:1");
    clock->runFor(0.2);
    EXPECT_EQ(label(), "0:2");
    indicator->pause();
    EXPECT_EQ(label(), "0:3");  // the recording's length while paused
    EXPECT_FALSE(indicator->voiceIndicator()->isRunning());
    clock->runFor(10);
    indicator->start();
    EXPECT_EQ(label(), "0:2");  // goes on where it paused
    clock->runFor(1.01);
    EXPECT_EQ(label(), "0:3");
    indicator->stop();
    EXPECT_EQ(label(), "0:0");
    EXPECT_TRUE(indicator->is4Record());
    EXPECT_EQ(indicator->recordTime(), 0);
}

TEST_F(JTAudioIndicatorTest, WithoutAnAnswerTheWaveIsFlat)
{
    owner->level = std::nullopt;
    EXPECT_EQ(indicator->voicePowerNow(), std::numeric_limits<std::int64_t>::max());
    indicator->setDelegate(std::weak_ptr<AudioIndicatorDelegate> {});
    EXPECT_EQ(indicator->voicePowerNow(), std::numeric_limits<std::int64_t>::max());
    EXPECT_NEAR(indicator->performTime(), 0.4, 1e-9);
}

// The strip takes the skin's colour, and every skin the app ships has one of a mid grey's
// lightness: the time in that grey could not be read (grey on green). It reads on each, at rest,
// while it runs, after a recording and back at zero; the warning keeps its red.
class JTAudioIndicatorSkinTest : public JTAudioIndicatorTest {
protected:
    void SetUp() override
    {
        JTProfile::releaseShareInstance();
        JTAudioIndicatorTest::SetUp();
    }
    void TearDown() override
    {
        JTAudioIndicatorTest::TearDown();
        JTProfile::releaseShareInstance();
    }
    testsupport::TempHome home_;
};

TEST_F(JTAudioIndicatorSkinTest, TheTimeReadsOnTheStripOfEverySkin)
{
    constexpr int kSkins = 10;  // the standard skin and the nine of the skin page
    for (int skin = 0; skin < kSkins; ++skin) {
        SCOPED_TRACE("skin " + std::to_string(skin));
        JTProfile::shareInstance()->setSkinType(skin);
        const JTSkinColor c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
        auto shown = JTAudioIndicator::create({ 0, 10, 375, 50 }, 245);
        shown->setLimitTime(60);
        shown->setTimeLeft4warn(10);
        shown->setDelegate(owner);
        const ui::Color strip = shown->contentView()->backgroundColor();
        ASSERT_EQ(strip, (ui::Color { c.red, c.green, c.blue, c.alpha }));
        auto reads = [&] { return colorex::contrastRatio(shown->timeLb()->textColor(), strip); };
        EXPECT_GE(reads(), 4.5) << "at rest";
        shown->start();
        clock->runFor(3.01);
        EXPECT_EQ(shown->timeLb()->text(), "0:3");
        EXPECT_GE(reads(), 4.5) << "running";
        ui::testing::saveArtifact(*shown, "audio-indicator-skin" + std::to_string(skin), "chat");
        clock->runFor(47);
        EXPECT_EQ(shown->timeLb()->text(), "还能录制10秒");
        EXPECT_EQ(shown->timeLb()->textColor(), kRed);
        shown->finish();
        EXPECT_GE(reads(), 4.5) << "finished";
        shown->stop();
        EXPECT_EQ(shown->timeLb()->text(), "0:0");
        EXPECT_GE(reads(), 4.5) << "stopped";
    }
}

}  // namespace
