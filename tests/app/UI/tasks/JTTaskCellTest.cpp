// The task row: its height from the name's measured lines and the entries, the entry lines it
// shows, the star button's taps and the archived look, and the one contact look-up per creator.
#include "app/UI/tasks/JTTaskCell.h"

#include "app/api/models/JTModels.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the task row in two ways: its static height function against a table of names and entry
// counts, and a live cell in a window. entry() and chars() make the input, and show() fills a cell
// in the order a list might and puts it in the window so that its button can be tapped. A
// recording delegate is shared by the cells of one test, so what it holds must be cleared between
// them.
std::shared_ptr<JTTaskStatusInfo> entry(const std::string& content, const std::string& isRead = "0")
{
    auto s = std::make_shared<JTTaskStatusInfo>();
    s->statusID = "1";
    s->creatorID = "10002";
    s->statusType = "0";
    s->contentType = "text";
    s->content = content;
    s->isRead = isRead;
    return s;
}

// n counts characters, not bytes; each one takes three bytes in UTF-8 and one full advance in the
// measurer.
std::string chars(int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += "事";
    return out;
}

struct HeightCase {
    const char* name;
    double lineRatio;  // of the fixed-advance measurer (advance: one point per point of size)
    std::string taskName;
    int entries;
    long width;
    double height;
};

class JTTaskCellHeightTest : public ui::testing::UiTest,
                             public testing::WithParamInterface<HeightCase> { };

// The measurer is replaced before the height is asked for, as the result depends on it.
TEST_P(JTTaskCellHeightTest, HeightFollowsTheNameAndTheEntries)
{
    const HeightCase& c = GetParam();
    ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, c.lineRatio));
    JTTaskCell::Statuses statuses;
    // The first entry is blank on purpose, so the cases with entries show that one without text
    // still adds height.
    for (int i = 0; i < c.entries; ++i)
        statuses.push_back(entry(i == 0 ? "" : "收到"));
    // Measured names come out as 82 plus the name, cut to whole points: a line of 18 × 1.25 = 22.5
    // counts as 22 and gives 104, and two lines give 82 + 36 = 118. At 0.9 a line is 16.2, and the
    // base of 100 holds. One entry adds 15 and three add 65.
    EXPECT_EQ(JTTaskCell::heightWithTaskName(c.taskName, statuses, c.width), c.height);
}

// At 18 points a line of the fixed measurer is 18 × lineRatio high and 15 characters fit in
// the 275 points of a 375-point cell.
INSTANTIATE_TEST_SUITE_P(, JTTaskCellHeightTest,
    testing::Values(HeightCase { "EmptyNameIsTheBase", 1.0, "", 0, 375, 100 },
        HeightCase { "ALineUnder18IsTheBase", 0.9, "季度总结", 0, 375, 100 },
        HeightCase { "ALineOf18IsMeasured", 1.0, "季度总结", 0, 375, 100 },
        HeightCase { "AFractionalLineIsTruncated", 1.25, "季度总结", 0, 375, 104 },
        HeightCase { "TwoLines", 1.0, chars(20), 0, 375, 118 },
        HeightCase { "ANarrowCellWrapsSooner", 1.0, chars(13), 0, 320, 118 },
        HeightCase { "NoMoreThanTwoLines", 1.0, chars(60), 0, 375, 118 },
        // An entry without content gets no line but still counts.
        HeightCase { "EveryEntryCounts", 1.0, chars(20), 3, 375, 183 },
        HeightCase { "OneEmptyEntryStillCounts", 1.0, "季度总结", 1, 375, 115 }),
    [](const auto& info) { return std::string(info.param.name); });

class JTTaskCellTest : public ui::testing::UiTest {
protected:
    struct Delegate : JTTaskCellDelegate {
        // mark is the state being asked for, not the one the cell shows.
        void taskCell(JTTaskCell&, bool mark, const std::string& id) override
        {
            taps.push_back((mark ? "star " : "unstar ") + id);
        }
        std::vector<std::string> taps;
    };

    std::shared_ptr<JTTaskCell> show(
        const JTTaskCell::Statuses& statuses, bool starred, bool archived)
    {
        auto cell = JTTaskCell::create();
        // Uses the same name and entries that are set below, so the content fits the frame.
        cell->setFrame({ 0, 0, 375, JTTaskCell::heightWithTaskName("季度总结", statuses, 375) });
        cell->layoutIfNeeded();
        cell->setDelegate(delegate);
        cell->setTaskID("4001");
        cell->setTaskName("季度总结");
        cell->setTopMessages(statuses);
        cell->setIsArchive(archived);
        cell->setMsgNum(12);
        // The first creator set on a new cell costs one contact look-up, which the look-up test
        // counts from.
        cell->setCreatorID("10001");
        cell->setIsStar(starred);
        // The cell joins the window before the last layout, so the button has its final place when
        // a test taps it.
        window->addSubview(cell);
        cell->layoutIfNeeded();
        return cell;
    }

    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST_F(JTTaskCellTest, TheStarAsksForTheOppositeAndLeavesTheRowToTheList)
{
    for (bool starred : { false, true }) {
        SCOPED_TRACE(starred);
        // The delegate outlives both rounds, so the first round's tap would otherwise still be in
        // the list.
        delegate->taps.clear();
        auto cell = show({}, starred, false);
        ASSERT_TRUE(ui::drive::isShown(*cell->starBtn()));
        ASSERT_TRUE(ui::drive::tap(*cell->starBtn()));
        EXPECT_EQ(
            delegate->taps, (std::vector<std::string> { starred ? "unstar 4001" : "star 4001" }));
        EXPECT_EQ(cell->isStar(), starred) << "the cell keeps its star until the list redraws it";
        // The next round's cell gets the same origin; leaving this one in the window would put two
        // rows on top of each other.
        cell->removeFromSuperview();
    }
}

TEST_F(JTTaskCellTest, AnArchivedRowHasNoStar)
{
    auto cell = show({}, false, true);
    EXPECT_TRUE(cell->starBtn()->isHidden());
    // tap() reports false for the hidden button, and the empty list below confirms that nothing
    // reached the delegate.
    EXPECT_FALSE(ui::drive::tap(*cell->starBtn()));
    EXPECT_TRUE(delegate->taps.empty());
}

TEST_F(JTTaskCellTest, EntriesWithContentGetALineEachNewestFirst)
{
    // The middle entry has no content and gets no line, while the other two keep their order.
    // Their creator has no contact here, so the lines begin with the text for an unknown member.
    auto cell = show({ entry("好的", "0"), entry(""), entry("收到", "1") }, false, false);
    EXPECT_EQ(
        cell->statusLineTexts(), (std::vector<std::string> { "未知成员:好的", "未知成员:收到" }));
    // The number is the 12 set in show(), not the count of entries.
    EXPECT_EQ(ui::drive::textOf(*cell->msgNumLabel()), "12");
    EXPECT_EQ(ui::drive::textOf(*cell->taskNameLabel()), "季度总结");
    // A reused row drops the previous task's lines.
    cell->setTopMessages({});
    EXPECT_TRUE(cell->statusLineTexts().empty());
}

TEST_F(JTTaskCellTest, TheSameCreatorIsLookedUpOnce)
{
    auto cell = show({}, false, false);
    EXPECT_EQ(cell->contactLookups(), 1);
    // Setting the same id again must leave the count at 1; only the change to another id raises it
    // to 2. A row redrawn for the same task therefore costs no further look-up.
    cell->setCreatorID("10001");
    EXPECT_EQ(cell->contactLookups(), 1);
    cell->setCreatorID("10002");
    EXPECT_EQ(cell->contactLookups(), 2);
}

}  // namespace
