// The voice wave: the shared 9-level ring and sign, the crest arithmetic (±56 for -20 dB on a
// 50-point wave), the three humps' curves, and the view's 0.2-second ticks on the clock.
#include "app/UI/chat/JTVoiceWaveView.h"

#include "app/UI/chat/JTVoiceWaveViewShape.h"
#include "tests/support/TestClock.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Crests = std::array<std::int64_t, 6>;

// The ring and sign belong to all waves together, so they are reset on both sides of a test to
// keep levels from leaking into the next. The test clock becomes the shared one before a view
// exists, because the views' timers run on it.
class JTVoiceWaveViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock);
        JTVoiceWaveShared::reset();
    }
    void TearDown() override
    {
        JTVoiceWaveShared::reset();
        foundation::Clock::setShared(nullptr);
    }
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
};

// Answers a fixed level and counts the questions.
class Level : public VoiceWaveViewDelegate {
public:
    // An empty optional stands for a delegate with no answer, which the view treats differently
    // from a level.
    explicit Level(std::optional<std::int64_t> answer)
        : answer_(answer)
    {
    }
    // Counts the call even when the answer is empty, so the count equals the number of updates
    // that asked.
    std::optional<std::int64_t> voicePowerNow() override
    {
        ++asked;
        return answer_;
    }
    int asked = 0;

private:
    std::optional<std::int64_t> answer_;
};

TEST_F(JTVoiceWaveViewTest, MinusTwentyDecibelsOnFiftyPointsCrestsAtFiftySix)
{
    auto wave = std::make_shared<JTVoiceWaveView>(ui::Rect { 0, 0, 245, 50 });
    // Nine levels fill the whole ring, so the crests are the same wherever the view's head stands.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(wave->addVoicePower(-20));
    // A = 150; 150 × 60 / 80 = 112; × (0.1, 0.4, 0.5, 0.3, 0.2, 0): neighbours point opposite
    // ways, and the next draw turns the whole wave over.
    EXPECT_EQ(
        JTVoiceWaveShared::nextCrests(wave->head(), 50), (Crests { 11, -44, 56, -33, 22, 0 }));
    EXPECT_EQ(
        JTVoiceWaveShared::nextCrests(wave->head(), 50), (Crests { -11, 44, -56, 33, -22, 0 }));
    // Seven negations a draw: the shared sign ends each draw turned over.
    EXPECT_EQ(JTVoiceWaveShared::sign(), 1);
}

TEST_F(JTVoiceWaveViewTest, CrestPerLevel)
{
    struct Case {
        const char* name;
        std::int64_t level;
        std::int64_t crest;  // factor 0.5, sign +1, 50 points high
    };
    // A crest is 150 × (80 − |level|) / 80, cut to a whole number, then halved and cut again. For
    // −100 that is −37.5, then −37, then −18. The smallest 64-bit integer has no positive
    // counterpart, so its magnitude has to be limited first; the expected number is what the
    // formula gives for a magnitude of 2^40.
    const std::vector<Case> cases = {
        { "Loudest", 0, 75 },
        { "MinusTwenty", -20, 56 },
        { "PlusTwentyCountsAsLoudAsMinusTwenty", 20, 56 },
        { "SilenceIsFlat", -80, 0 },
        { "FlatLevelOfNothingToMeasure", 80, 0 },
        { "BelowSilenceTurnsOver", -100, -18 },
        { "MeterFloorTurnsOverFully", -160, -75 },
        { "WildLevelStaysInRange", std::numeric_limits<std::int64_t>::min(), -1030792150965 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Position 2 carries the largest factor, 0.5, and so shows the level best. Position 5 has
        // factor 0, which keeps the wave's right end on the middle line at any level.
        EXPECT_EQ(JTVoiceWaveShape::crest(c.level, 2, 1, 50), c.crest);
        EXPECT_EQ(JTVoiceWaveShape::crest(c.level, 2, -1, 50), -c.crest);
        EXPECT_EQ(JTVoiceWaveShape::crest(c.level, 5, 1, 50), 0);  // factor 0
    }
}

TEST_F(JTVoiceWaveViewTest, RingIsSharedAndWrapsAtNine)
{
    EXPECT_EQ(JTVoiceWaveShared::ring(), (JTVoiceWaveShared::Ring { 80, 0, 0, 0, 0, 0, 0, 0, 0 }));
    auto a = std::make_shared<JTVoiceWaveView>(ui::Rect { 0, 0, 100, 50 });
    auto b = std::make_shared<JTVoiceWaveView>(ui::Rect { 0, 0, 100, 50 });
    EXPECT_EQ(a->head(), 0);
    EXPECT_EQ(a->tail(), 5);
    // Adding moves head and tail on by one and then writes at the new tail, so the three levels
    // land in slots 6, 7 and 8. The tail stays five slots past the head, giving a window of six
    // levels with the newest last.
    for (std::int64_t level : { -1, -2, -3 })
        a->addVoicePower(level);
    EXPECT_EQ(a->head(), 3);
    EXPECT_EQ(a->tail(), 8);
    a->addVoicePower(-4);
    EXPECT_EQ(a->tail(), 0);  // wrapped
    // b writes the same ring with its own head and tail, over a's first level.
    b->addVoicePower(-9);
    // The reset ring's 80 in slot 0 has been replaced by a's −4, and a's −1 in slot 6 by b's −9.
    EXPECT_EQ(
        JTVoiceWaveShared::ring(), (JTVoiceWaveShared::Ring { -4, 0, 0, 0, 0, 0, -9, -2, -3 }));
    EXPECT_EQ(b->tail(), 6);
    // a's six crests from its head (index 4) read levels 0, 0, -9, -2, -3, -4.
    EXPECT_EQ(JTVoiceWaveShared::nextCrests(a->head(), 50), (Crests { 15, -60, 66, -43, 28, 0 }));
}

TEST_F(JTVoiceWaveViewTest, ThreeHumpsAcrossTheWidth)
{
    auto path = JTVoiceWaveShape::linePath({ 11, -44, 56, -33, 22, 0 }, 100, 50, 1.0);
    using Op = ui::BezierPath::Op;
    const auto& e = path.elements();
    ASSERT_EQ(e.size(), 6U);
    struct Expected {
        Op op;
        std::array<ui::Point, 3> points;
    };
    // The middle line is at 25, half the height, and each curve takes two crests as the offsets of
    // its control points: 25 + 11 = 36 and 25 − 44 = −19 for the first. The humps end at 25, 85
    // and 100 across the width, and each opens with its own move to where the last one ended.
    const std::vector<Expected> expected = {
        { Op::Move, { ui::Point { 0, 25 } } },
        { Op::Curve, { ui::Point { 2.5, 36 }, { 15, -19 }, { 25, 25 } } },
        { Op::Move, { ui::Point { 25, 25 } } },
        { Op::Curve, { ui::Point { 42.5, 81 }, { 72.5, -8 }, { 85, 25 } } },
        { Op::Move, { ui::Point { 85, 25 } } },
        { Op::Curve, { ui::Point { 90, 47 }, { 97.5, 25 }, { 100, 25 } } },
    };
    for (std::size_t i = 0; i < e.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e[i].op, expected[i].op);
        // A move has one meaningful point, a curve two control points and its end.
        int n = e[i].op == Op::Curve ? 3 : 1;
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(e[i].points[k].x, expected[i].points[k].x, 1e-9);
            EXPECT_NEAR(e[i].points[k].y, expected[i].points[k].y, 1e-9);
        }
    }
    // The fainter copies scale the crests: half height bends half as far.
    auto half = JTVoiceWaveShape::linePath({ 11, -44, 56, -33, 22, 0 }, 100, 50, 0.5);
    // Element 3 is the middle hump's curve, whose first crest of 56 shrinks to 28.
    EXPECT_NEAR(half.elements()[3].points[0].y, 25 + 28, 1e-9);
}

TEST_F(JTVoiceWaveViewTest, TicksEveryFifthOfASecondWhileRunning)
{
    auto wave = std::make_shared<JTVoiceWaveView>(ui::Rect { 0, 0, 100, 50 });
    auto level = std::make_shared<Level>(-30);
    wave->setDelegate(level);
    wave->start();
    EXPECT_TRUE(wave->isRunning());
    // Ticks fall at 0.2, 0.4, 0.6, 0.8 and 1.0 seconds. The extra 0.01 keeps the last one clear of
    // the rounding edge.
    clock->runFor(1.01);
    EXPECT_EQ(level->asked, 5);
    EXPECT_EQ(JTVoiceWaveShared::ring()[std::size_t(wave->tail())], -30);
    wave->stop();
    clock->runFor(1);
    EXPECT_EQ(level->asked, 5);
    // start() twice runs one timer, not two.
    wave->start();
    wave->start();
    // Two ticks on one timer take the count from 5 to 7; two timers would take it to 9.
    clock->runFor(0.41);
    EXPECT_EQ(level->asked, 7);
}

TEST_F(JTVoiceWaveViewTest, NothingToMeasureDrawsFlatAndNoAnswerAddsNothing)
{
    auto wave = std::make_shared<JTVoiceWaveView>(ui::Rect { 0, 0, 100, 50 });
    // The largest integer is the delegate's way of saying there is nothing to measure. The view
    // stores it as 80, the level whose crest is 0, and still redraws.
    auto nothing = std::make_shared<Level>(std::numeric_limits<std::int64_t>::max());
    wave->setDelegate(nothing);
    unsigned before = wave->displayVersion();
    wave->updateWave();
    EXPECT_EQ(JTVoiceWaveShared::ring()[std::size_t(wave->tail())], 80);
    EXPECT_GT(wave->displayVersion(), before);

    auto silent = std::make_shared<Level>(std::nullopt);
    wave->setDelegate(silent);
    int tail = wave->tail();
    before = wave->displayVersion();
    // With no answer the delegate has been asked, but the ring does not advance and no redraw is
    // requested, so the wave keeps its last shape.
    wave->updateWave();
    EXPECT_EQ(silent->asked, 1);
    EXPECT_EQ(wave->tail(), tail);
    EXPECT_EQ(wave->displayVersion(), before);
}

TEST_F(JTVoiceWaveViewTest, EachDrawTurnsTheSharedSign)
{
    auto wave = std::make_shared<JTVoiceWaveView>(ui::Rect { 0, 0, 100, 50 });
    EXPECT_EQ(JTVoiceWaveShared::sign(), 1);
    (void)ui::Renderer::renderImage(*wave, 2);
    EXPECT_EQ(JTVoiceWaveShared::sign(), -1);
    (void)ui::Renderer::renderImage(*wave, 2);
    EXPECT_EQ(JTVoiceWaveShared::sign(), 1);
}

TEST_F(JTVoiceWaveViewTest, DeadViewStopsTicking)
{
    auto level = std::make_shared<Level>(-10);
    {
        auto wave = std::make_shared<JTVoiceWaveView>(ui::Rect { 0, 0, 100, 50 });
        wave->setDelegate(level);
        wave->start();
        clock->runFor(0.21);
    }
    // The view went out of scope while running, without stop(). Had its timer kept it alive, this
    // second would bring about five more questions.
    clock->runFor(1);
    EXPECT_EQ(level->asked, 1);
}

}  // namespace
