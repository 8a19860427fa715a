// The recording indicator on the virtual clock: the label through a 60-second recording with
// its warnings in red, the time-out reported once, the layout of the content strip, and the
// playback modes (finish, pause, start again, stop).
#include "app/UI/chat/JTAudioIndicator.h"

#include "app/UI/chat/JTVoiceWaveViewShape.h"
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
    EXPECT_EQ(indicator->timeLb()->textColor(), kGrey);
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

}  // namespace
