// The refresh header's state machine: the ring and texts at 15, 40, 64.9 and 65 points of pull,
// the trigger, pulling back, the loading inset and a pull while the owner loads.
#include "app/UI/Mail_Nav/model/MailRefreshState.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using State = MailRefreshState::State;

// One pull and its outcome. `whileDragging` and `triggers` are kept apart because they disagree at
// exactly 65 points: the state is still Normal there, yet letting go starts a refresh.
struct PullCase {
    const char* name;
    double pulled;
    float progress;
    State whileDragging;
    bool triggers;
};

class MailRefreshStatePullTest : public testing::TestWithParam<PullCase> { };

// `pulled` is a positive distance, while the machine takes content offsets, which turn negative as
// the list is pulled down; hence the minus signs.
TEST_P(MailRefreshStatePullTest, RingTextAndTriggerFollowThePull)
{
    const PullCase& c = GetParam();
    MailRefreshState machine;
    (void)machine.willBeginDragging(false);
    // The drag passes every point on the way down, as a finger does.
    for (double y = -1; y >= -c.pulled; y -= 1)
        (void)machine.didScroll(y, true, false, 0);
    (void)machine.didScroll(-c.pulled, true, false, 0);
    // The ring fills from 15 to 65 points, so progress is (pulled - 15) / 50 held between 0 and 1:
    // 40 gives 25 / 50 = 0.5, 64.9 gives 0.998, and 80 would give 1.3 but stays at 1.
    EXPECT_FLOAT_EQ(machine.progress(), c.progress);
    EXPECT_EQ(machine.state(), c.whileDragging);
    EXPECT_EQ(MailRefreshState::statusText(machine.state()),
        c.whileDragging == State::Pulling ? "释放 刷新" : "下拉 刷新");

    // The second argument says whether the owner is already loading; with false, the distance
    // alone decides.
    MailRefreshState::Effects end = machine.didEndDragging(-c.pulled, false);
    EXPECT_EQ(end.triggerRefresh, c.triggers);
    if (c.triggers) {
        EXPECT_EQ(machine.state(), State::Loading);
        EXPECT_EQ(MailRefreshState::statusText(machine.state()), "加载中...");
        EXPECT_FLOAT_EQ(machine.progress(), 1.0f);
        // Stops the test before the next line reads an empty optional.
        ASSERT_TRUE(end.inset);
        EXPECT_EQ(*end.inset, 60);
    } else {
        EXPECT_EQ(machine.state(), c.whileDragging);
        // An empty inset asks for no change, which is not the same as asking for 0.
        EXPECT_FALSE(end.inset);
    }
}

INSTANTIATE_TEST_SUITE_P(, MailRefreshStatePullTest,
    testing::Values(PullCase { "Ten", 10, 0.0f, State::Normal, false },
        PullCase { "Fifteen", 15, 0.0f, State::Normal, false },
        PullCase { "Forty", 40, 0.5f, State::Normal, false },
        PullCase { "SixtyFourNine", 64.9, 0.998f, State::Normal, false },
        PullCase { "SixtyFive", 65, 1.0f, State::Normal, true },
        PullCase { "Eighty", 80, 1.0f, State::Pulling, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MailRefreshStateTest, PullingBackBeforeLettingGoStartsNothing)
{
    MailRefreshState machine;
    (void)machine.willBeginDragging(false);
    (void)machine.didScroll(-70, true, false, 0);
    EXPECT_EQ(machine.state(), State::Pulling);
    // 30 points is under the 65 mark, so the state falls back while the finger is still down, and
    // letting go there has nothing to trigger.
    MailRefreshState::Effects back = machine.didScroll(-30, true, false, 0);
    EXPECT_TRUE(back.stateChanged);
    EXPECT_EQ(machine.state(), State::Normal);
    // Leaving pulling for normal keeps the ring (it is emptied only from normal or loading).
    EXPECT_FALSE(back.ringReset);
    EXPECT_FALSE(machine.didEndDragging(-30, false).triggerRefresh);
}

TEST(MailRefreshStateTest, ScrollsWithoutADragChangeNothing)
{
    MailRefreshState machine;
    // The offset is far past the mark, but the second argument says no finger is dragging, so the
    // pull must not count.
    MailRefreshState::Effects e = machine.didScroll(-80, false, false, 0);
    EXPECT_FALSE(e.stateChanged);
    EXPECT_FALSE(e.progressChanged);
    EXPECT_EQ(machine.state(), State::Normal);
}

TEST(MailRefreshStateTest, LoadingKeepsTheHeaderInSightUpToSixtyPoints)
{
    MailRefreshState machine;
    (void)machine.willBeginDragging(false);
    (void)machine.didScroll(-70, true, false, 0);
    ASSERT_TRUE(machine.didEndDragging(-70, false).triggerRefresh);

    // `inset` is the table's current top inset, handed in with the scroll; `wanted` is the inset
    // asked for, empty when the current one already fits.
    struct Step {
        double y;
        double inset;
        std::optional<double> wanted;
    };
    // While loading, the wanted inset is the pulled distance held between 0 and 60: -40 asks for
    // 40, -90 is capped at 60, and 12, scrolled past the top, asks for 0. At -70 the cap equals
    // the current 60, so nothing is asked.
    for (const Step& s : { Step { -70, 60, std::nullopt }, Step { -40, 60, 40.0 },
             Step { -90, 40, 60.0 }, Step { 12, 60, 0.0 } }) {
        SCOPED_TRACE(s.y);
        EXPECT_EQ(machine.didScroll(s.y, true, true, s.inset).inset, s.wanted);
    }
}

TEST(MailRefreshStateTest, WhileTheOwnerLoadsPullsStartNothing)
{
    MailRefreshState machine;
    (void)machine.willBeginDragging(false);
    (void)machine.didScroll(-70, true, false, 0);
    (void)machine.didEndDragging(-70, false);
    ASSERT_EQ(machine.state(), State::Loading);

    // A new drag while loading keeps the state and its text.
    EXPECT_FALSE(machine.willBeginDragging(true).stateChanged);
    (void)machine.didScroll(-90, true, true, 60);
    EXPECT_FALSE(machine.didEndDragging(-90, true).triggerRefresh);
    EXPECT_EQ(machine.state(), State::Loading);
}

TEST(MailRefreshStateTest, TheNextDragAfterLoadingReturnsToNormalWithAnEmptyRing)
{
    MailRefreshState machine;
    (void)machine.willBeginDragging(false);
    (void)machine.didScroll(-70, true, false, 0);
    (void)machine.didEndDragging(-70, false);
    // Nothing told the machine that loading ended; it learns this from the false passed when the
    // next drag begins.
    MailRefreshState::Effects begin = machine.willBeginDragging(false);
    EXPECT_TRUE(begin.stateChanged);
    EXPECT_TRUE(begin.ringReset);
    EXPECT_EQ(machine.state(), State::Normal);
    EXPECT_FLOAT_EQ(machine.progress(), 0.0f);
}

TEST(MailRefreshStateTest, ADragInNormalResetsALeftOverInset)
{
    MailRefreshState machine;
    (void)machine.willBeginDragging(false);
    // In Normal the header needs no room, so an inset of 60 is taken back to 0; once it is 0 no
    // further change is asked for.
    EXPECT_EQ(machine.didScroll(-5, true, false, 60).inset, std::optional<double>(0.0));
    EXPECT_FALSE(machine.didScroll(-5, true, false, 0).inset);
}

}  // namespace
