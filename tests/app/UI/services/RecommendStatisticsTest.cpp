// The recommendation counts and the two pages that show them, over records made for the case,
// in the UTC+8 zone with the clock on 2026-03-15 12:00 local time: month boundaries, records
// counted nowhere, 64-bit figures, the rows' texts and taps, and the record list's rows after
// reuse.
#include "app/UI/services/RecommendStatistics.h"
#include "app/UI/services/PXCountVC.h"
#include "app/UI/services/PXRecommendQueryVC.h"
#include "tests/app/UI/services/RecommendTestSupport.h"

#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/foundation/Json.h"
#include "platform/ui/TableViewCell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recommendtest {
namespace {

// "yyyy-MM-dd HH:mm" in UTC+8 as the server's millisecond text.
std::string statsMs(const char* local)
{
    // The zone is passed explicitly, so the result does not depend on the machine's own time zone.
    auto date = foundation::parseDate(local, "yyyy-MM-dd HH:mm", "Asia/Shanghai");
    // A helper that returns a value cannot use ASSERT, so a text that does not parse is reported
    // here and the return below falls back to "0" instead of dereferencing an empty date.
    EXPECT_TRUE(date) << local;
    return std::to_string(static_cast<std::int64_t>(date ? date->secondsSince1970 * 1000 : 0));
}

// Leaving out confirmed keeps the model's own confirm_time, which is how the cases build a record
// that was never given a confirmation time.
PXRecommendUserModel statsRecord(const char* invitee, const char* name, int confirm,
    const char* invited, const char* confirmed = nullptr)
{
    PXRecommendUserModel m;
    m.confirm = confirm;
    m.invitee = invitee;
    m.invitee_name = name;
    m.invite_time = statsMs(invited);
    if (confirmed)
        m.confirm_time = statsMs(confirmed);
    return m;
}

// Names come out in list order, so comparing two results checks the order of the records as well
// as which ones are there.
std::vector<std::string> statsNames(const std::vector<PXRecommendUserModel>& list)
{
    std::vector<std::string> out;
    for (const auto& r : list)
        out.push_back(r.invitee_name);
    return out;
}

// Fixes the clock in the middle of March 2026, local time, so "this month" means the same on every
// run. The base SetUp has to run first, since the clock is set right after it.
class RecommendStatisticsTest : public RecommendUiTest {
protected:
    void SetUp() override
    {
        RecommendUiTest::SetUp();
        clock->setNow(foundation::parseDate("2026-03-15 12:00", "yyyy-MM-dd HH:mm", "Asia/Shanghai")
                          ->secondsSince1970);
    }
    [[nodiscard]] double now() const { return clock->now(); }
};

// Runs each record set through the count and compares three lists: all successes, this month's
// successes and this month's pending invitations. A success is placed by its confirm_time and a
// pending record by its invite_time, both read as local time.
TEST_F(RecommendStatisticsTest, CountsFollowTheLocalMonth)
{
    struct Case {
        const char* name;
        std::vector<PXRecommendUserModel> records;
        std::vector<std::string> all, month, pending;
    };
    // In ThreeThisMonthTwoLast, "d" is confirmed at 23:59 on 28 February, one minute before the
    // month starts, so it is in the total but not in the month. "c" is confirmed one minute before
    // the clock's noon and is in both.
    const std::vector<Case> cases = {
        { "Empty", {}, {}, {}, {} },
        { "ThreeThisMonthTwoLast",
            { statsRecord("1", "a", 1, "2026-03-01 09:00", "2026-03-02 10:00"),
                statsRecord("2", "b", 1, "2026-02-01 09:00", "2026-02-20 10:00"),
                statsRecord("3", "c", 1, "2026-03-10 09:00", "2026-03-15 11:59"),
                statsRecord("4", "d", 1, "2026-01-01 09:00", "2026-02-28 23:59"),
                statsRecord("5", "e", 1, "2026-03-14 09:00", "2026-03-14 10:00") },
            { "a", "b", "c", "d", "e" }, { "a", "c", "e" }, {} },
        { "ConfirmTwoCountsNowhere",
            { statsRecord("1", "a", 2, "2026-03-01 09:00", "2026-03-02 10:00") }, {}, {}, {} },
        { "SuccessWithoutConfirmTimeInTotalsOnly", { statsRecord("1", "a", 1, "2026-03-03 09:00") },
            { "a" }, {}, {} },
        { "PendingLastMonthNowhere",
            { statsRecord("1", "a", 0, "2026-02-27 09:00"),
                statsRecord("2", "b", 0, "2026-03-03 09:00") },
            {}, {}, { "b" } },
        // 00:30 on the 1st is this month here, though still February in UTC.
        { "FirstOfTheMonthAtHalfPastMidnight",
            { statsRecord("1", "a", 1, "2026-02-27 09:00", "2026-03-01 00:30"),
                statsRecord("2", "b", 1, "2026-02-27 09:00", "2026-02-28 23:30"),
                statsRecord("3", "c", 0, "2026-03-01 00:30") },
            { "a", "b" }, { "a" }, { "c" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = RecommendStatistics::count(c.records, now());
        // The total keeps the order of the input and does not sort by time: "d" stays after "c"
        // though it was confirmed earlier.
        EXPECT_EQ(statsNames(s.confirmCountArr), c.all);
        EXPECT_EQ(statsNames(s.currentMonthConfirmCountArr), c.month);
        EXPECT_EQ(statsNames(s.currentMonthNotConfirmCountArr), c.pending);
    }
}

TEST_F(RecommendStatisticsTest, TimeTextsReadAsMillisecondsOrZero)
{
    // The text is in milliseconds and the result in seconds: 1767225600000 / 1000 is a whole
    // number, so exact comparison of doubles is fine here.
    EXPECT_EQ(RecommendStatistics::seconds("1767225600000"), 1767225600.0);
    // The whole text has to be a plain integer. "12x" is not read as 12, the leading space of "
    // 12" is not skipped, "1e3" is not 1000, and the last value does not fit in 64 bits; each
    // gives zero.
    for (const char* bad : { "", "abc", "12x", " 12", "1e3", "99999999999999999999999" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(RecommendStatistics::seconds(bad), 0.0);
    }
    EXPECT_EQ(
        RecommendStatistics::formattedTime(statsMs("2026-03-01 00:30")), "2026-03-01 00:30:00");
    // Zero is a time like any other when formatted: the epoch, which reads 08:00 in UTC+8.
    EXPECT_EQ(PXCountVC::getFormatedTime("0"), "1970-01-01 08:00:00");
    PXRecommendUserModel r = statsRecord("1", "a", 1, "2026-03-01 09:00");
    EXPECT_EQ(RecommendStatistics::rowTime(r), "2026-03-01 09:00:00")
        << "no confirm_time: invite_time";
    // Once a confirm_time is present it takes the place of the invite_time in the row.
    r.confirm_time = statsMs("2026-03-02 10:05");
    EXPECT_EQ(RecommendStatistics::rowTime(r), "2026-03-02 10:05:00");
}

TEST_F(RecommendStatisticsTest, IdsJoinWithoutATrailingComma)
{
    auto person = [](const char* id) {
        auto c = std::make_shared<JTContacter>();
        c->contacterID = id;
        return c;
    };
    EXPECT_EQ(recommendtext::joinedIds({}), "");
    EXPECT_EQ(recommendtext::joinedIds({ { "11", person("11") } }), "11");
    // The entries are given as 13, 11, 12 and the text comes out ascending, so the joined ids do
    // not depend on the order in which people were added.
    EXPECT_EQ(recommendtext::joinedIds(
                  { { "13", person("13") }, { "11", person("11") }, { "12", person("12") } }),
        "11,12,13");
    for (const char* id : { "1001", "0", "20001" })
        EXPECT_TRUE(recommendtext::isDigitsId(id)) << id;
    // Only ASCII digits pass: the full-width "１２" is refused along with signs, spaces and path
    // characters. The empty text is refused too, while a lone "0" above is accepted.
    for (const char* id : { "", "-1", "10 01", "1001/../x", "１２", "abc" })
        EXPECT_FALSE(recommendtext::isDigitsId(id)) << id;
    // Figures are 64-bit.
    EXPECT_EQ(recommendtext::people(5000000000LL), "5000000000人");
    // Each success is worth 4 yuan, so 5,000,000,000 successes make 20,000,000,000. The LL suffix
    // keeps the product in 64 bits; neither figure fits in 32.
    EXPECT_EQ(
        recommendtext::yuan(5000000000LL * RecommendStatistics::kYuanPerSuccess), "20000000000元");
}

// Opens the query page over seven records, checks its five rows, then follows the taps: rows 0, 2
// and 4 push a list of the records they count, and the back button returns.
TEST_F(RecommendStatisticsTest, QueryPageRowsAndTheirLists)
{
    signIn();
    std::vector<PXRecommendUserModel> records
        = { statsRecord("10002", "李娜", 1, "2026-03-01 09:00", "2026-03-02 10:00"),
              statsRecord("10003", "王强", 1, "2026-03-01 09:00", "2026-03-03 10:00"),
              statsRecord("10004", "刘洋", 1, "2026-03-01 09:00", "2026-03-04 10:00"),
              statsRecord("10005", "陈静", 1, "2026-02-01 09:00", "2026-02-02 10:00"),
              statsRecord("10006", "赵磊", 1, "2026-02-01 09:00", "2026-02-03 10:00"),
              statsRecord("10007", "孙悦", 0, "2026-03-05 09:00"),
              statsRecord("10008", "周敏", 2, "2026-03-05 09:00") };
    auto query = std::make_shared<PXRecommendQueryVC>(records);
    open(query);
    auto table = query->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 5);
    // Three March successes at 4 yuan give 3 and 12; the two from February raise the totals to 5
    // and 20. One invitation is pending, and the record with confirm 2 adds to no row.
    const char* values[] = { "3人", "12元", "5人", "20元", "1人" };
    for (long row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        auto cell = table->cellForRowAtIndexPath({ 0, row });
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel().text(), PXRecommendQueryVC::rowTitle(row));
        EXPECT_EQ(cell->detailTextLabel().text(), values[row]);
        EXPECT_EQ(cell->frame().size.height, 50);
        // Comparing the two booleans checks both directions: the people rows 0, 2 and 4 have this
        // colour and the money rows 1 and 3 must not.
        EXPECT_EQ(cell->textLabel().textColor() == ui::Color::rgb(0, 168, 200), row % 2 == 0);
    }
    EXPECT_EQ(query->title(), "查询");

    struct Tap {
        long row;
        const char* title;
        std::vector<std::string> names;
    };
    for (const Tap& t : { Tap { 0, "本月成功邀请列表", { "李娜", "王强", "刘洋" } },
             Tap { 2, "累计成功邀请列表", { "李娜", "王强", "刘洋", "陈静", "赵磊" } },
             Tap { 4, "本月未成功邀请列表", { "孙悦" } } }) {
        SCOPED_TRACE(t.title);
        // The selection handler is called directly; settling afterwards lets the push finish
        // before the top page is read.
        query->didSelectRow(*table, { 0, t.row });
        settle();
        auto list = std::dynamic_pointer_cast<PXCountVC>(top());
        ASSERT_TRUE(list);
        EXPECT_EQ(list->title(), t.title);
        EXPECT_EQ(statsNames(list->records()), t.names);
        // Going back to the query page makes each tap start from the same stack, so the next list
        // is not pushed on top of this one.
        nav->popViewController(false);
        settle();
    }
    // The money rows open nothing.
    query->didSelectRow(*table, { 0, 1 });
    query->didSelectRow(*table, { 0, 3 });
    settle();
    EXPECT_EQ(top(), query);
    // The bar's back image pops the page.
    auto again = std::make_shared<PXRecommendQueryVC>(records);
    // A second query page goes above the first, so that the pop has a page to uncover and the
    // check can tell the two objects apart.
    nav->pushViewController(again, false);
    settle();
    ASSERT_TRUE(again->leftBarButton());
    ASSERT_TRUE(ui::drive::tap(*again->leftBarButton()));
    settle();
    EXPECT_EQ(top(), query);
}

// With no records the figures are zeros that keep their units, and a people row still opens its
// list, which then has no rows.
TEST_F(RecommendStatisticsTest, EmptyListShowsZerosAndOpensEmptyLists)
{
    auto query = std::make_shared<PXRecommendQueryVC>(std::vector<PXRecommendUserModel> {});
    open(query);
    const char* values[] = { "0人", "0元", "0人", "0元", "0人" };
    for (long row = 0; row < 5; ++row)
        EXPECT_EQ(query->rowValue(row), values[row]) << row;
    query->didSelectRow(*query->tableView(), { 0, 2 });
    settle();
    auto list = std::dynamic_pointer_cast<PXCountVC>(top());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
}

// Jumps around a list too long for the screen and checks that each cell carries its own record's
// name, phone and time, with nothing left over from a row it showed before.
TEST_F(RecommendStatisticsTest, RecordRowsShowTheirOwnRecordAfterScrolling)
{
    signIn();
    std::vector<PXRecommendUserModel> records;
    for (int i = 0; i < 30; ++i) {
        // Every third invitee is in the store (10002 and 10003), the others are not.
        const std::string id = i % 3 == 0 ? "10002"
            : i % 3 == 1                  ? "10003"
                                          : "9" + std::to_string(i);
        auto r = statsRecord("0", "", 1, "2026-03-01 09:00");
        r.invitee = id;
        r.invitee_name = "第" + std::to_string(i) + "位";
        // Even rows get their own confirm_time, one minute per index apart; odd rows have none and
        // fall back to the shared invite_time. Neighbouring rows therefore differ in where their
        // time comes from.
        if (i % 2 == 0)
            r.confirm_time = std::to_string(1772000000000LL + i * 60000LL);
        records.push_back(r);
    }
    auto list = std::make_shared<PXCountVC>(records);
    list->setTitle("累计成功邀请列表");
    open(list);
    auto table = list->tableView();
    // That is 603 points. At 64 points a row fewer than ten whole rows fit, so the thirty records
    // need scrolling.
    EXPECT_EQ(table->frame().size.height, 667 - 64);
    // The order matters: after the far end is reached, row 3 is shown again near the top, where a
    // cell that kept old contents would show it.
    for (long row : { 0L, 1L, 2L, 15L, 28L, 29L, 3L }) {
        SCOPED_TRACE(row);
        // Layout is forced before the cell is asked for, so that the table has caught up with the
        // new scroll position.
        table->scrollToRow({ 0, row }, ui::TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        auto cell
            = std::dynamic_pointer_cast<PXCountCell>(table->cellForRowAtIndexPath({ 0, row }));
        ASSERT_TRUE(cell);
        const auto& r = records[static_cast<std::size_t>(row)];
        EXPECT_EQ(cell->nameLabel()->text(), r.invitee_name);
        // The phone is looked up by invitee id in the contact store. Row 29 has id "929", which is
        // not there, so its label must be empty and not keep another person's number.
        EXPECT_EQ(cell->phoneLabel()->text(),
            r.invitee == "10002"       ? "13800000002"
                : r.invitee == "10003" ? "13800000003"
                                       : "");
        EXPECT_EQ(cell->timeLabel()->text(), RecommendStatistics::rowTime(r));
        // Only the last row hides its separator. Visiting row 3 after row 29 checks that the line
        // is visible there again.
        EXPECT_EQ(cell->line()->isHidden(), row == 29);
        EXPECT_EQ(cell->frame().size.height, 64);
    }
}

// Names that are very long or that change the text direction must be kept whole in the label's
// text while the label's frame and single line stay as they are.
TEST_F(RecommendStatisticsTest, LongAndRightToLeftNamesStayInTheirLabels)
{
    std::string longName;
    for (int i = 0; i < 1000; ++i)
        longName += "名";  // 3,000 bytes
    std::vector<PXRecommendUserModel> records = { statsRecord("1", "", 1, "2026-03-01 09:00"),
        statsRecord("2", "", 1, "2026-03-01 09:00") };
    records[0].invitee_name = longName;
    // U+202E forces right-to-left order until U+202C ends it, and Hebrew follows. The label must
    // hold the same string, control characters included.
    records[1].invitee_name = "\u202Eمحمد\u202C עברית";
    auto list = std::make_shared<PXCountVC>(records);
    open(list);
    for (long row = 0; row < 2; ++row) {
        auto cell = std::dynamic_pointer_cast<PXCountCell>(
            list->tableView()->cellForRowAtIndexPath({ 0, row }));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->nameLabel()->text(), records[static_cast<std::size_t>(row)].invitee_name);
        // The frame is the same fixed 120 by 32 for both rows, so the text does not stretch the
        // label over its neighbours.
        EXPECT_EQ(cell->nameLabel()->frame(), (ui::Rect { 10, 0, 120, 32 }));
        EXPECT_EQ(cell->nameLabel()->numberOfLines(), 1);
    }
    saveArtifact(*window, "recommend-list-hostile-names", "services");
}

}  // namespace
}  // namespace recommendtest
