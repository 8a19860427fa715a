// The exchange records against the stand-in: real exchanges in the server's order, the rule
// line of each cost, the time in UTC+8 to the second, records without a numeric time left out,
// answers without a list or not JSON, and a failed read that leaves the page empty.
#include "app/UI/services/JTExchangeRecordVC.h"
#include "app/UI/services/JTExchangeRecordCell.h"

#include "tests/app/UI/services/CreditsTestSupport.h"
#include "tests/support/ApiClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace creditsuitest {
namespace {

// The path as answerNextRequests takes it, without the /rizi_za/v1/ that awaitRequests is given;
// both spellings name one endpoint and have to change together. 10001 is the id that setCredits
// also gets.
constexpr const char* kRecordsPath = "activity/10001/signin/exchange";

class JTExchangeRecordVCTest : public CreditsScreensTest {
protected:
    // A test queues its canned answer before calling this, because opening the page is what sends
    // the read.
    std::shared_ptr<JTExchangeRecordVC> openRecords()
    {
        auto page = std::make_shared<JTExchangeRecordVC>();
        open(page);
        // EXPECT rather than ASSERT: a failing ASSERT returns without a value, which does not
        // compile in a function that returns the page.
        EXPECT_TRUE(awaitRequests("GET /rizi_za/v1/activity/10001/signin/exchange", 1));
        settle();
        return page;
    }
    // The three lines of every row, scrolled into view one by one.
    std::vector<std::vector<std::string>> rows(JTExchangeRecordVC& page)
    {
        std::vector<std::vector<std::string>> out;
        auto table = page.exchangeTable();
        for (long r = 0; r < table->numberOfRowsInSection(0); ++r) {
            // Scrolling and laying out come before the cell is asked for, so the row is on screen
            // when its labels are read, even in a list longer than the screen.
            table->scrollToRow({ 0, r }, ui::TableViewScrollPosition::Bottom, false);
            table->layoutIfNeeded();
            auto cell = std::dynamic_pointer_cast<JTExchangeRecordCell>(
                table->cellForRowAtIndexPath({ 0, r }));
            // A row without a cell of this class leaves a one-element entry, so the later rows
            // keep their index and the comparison fails at the right place.
            if (!cell) {
                out.push_back({ "?" });
                continue;
            }
            // The tests rely on this order: index 1 is the rule line, index 2 the phone line.
            out.push_back({ cell->timeLabel()->text(), cell->ruleLabel()->text(),
                cell->phoneLabel()->text() });
        }
        return out;
    }
};

TEST_F(JTExchangeRecordVCTest, CostsTiersAndTimesOfEachRecord)
{
    // Five records go out and four rows are expected: the third has its time as text and is
    // dropped. A time of 0 is a number, so the last record stays.
    server_->answerNextRequests("GET", kRecordsPath, 200, R"({"exchange_list":[
        {"approve":0,"creditCost":100,"exchangeTime":1470000000000,"phone":"13800000001"},
        {"approve":1,"creditCost":250,"exchangeTime":1470000000999,"phone":"13900000009"},
        {"creditCost":500,"exchangeTime":"1470000000000","phone":"no time"},
        {"creditCost":500,"exchangeTime":1472688000000,"phone":"13800000001"},
        {"creditCost":600,"exchangeTime":0,"phone":""}]})");
    auto page = openRecords();
    EXPECT_EQ(page->title(), "兑换记录");
    using Lines = std::vector<std::string>;
    // 1470000000 seconds is 2016-07-31 21:20:00 UTC, so 05:20:00 the next day in UTC+8; the extra
    // 999 ms of the second record are cut, not rounded up. A cost of 250 shows as the 200 tier,
    // but 600 shows as 0, so the rule is not a plain rounding down to hundreds.
    EXPECT_EQ(rows(*page),
        (std::vector<Lines> {
            Lines { "兑换时间:16-08-01 05:20:00", "兑换规则:100积分兑换10元话费",
                "充值号码:13800000001" },
            Lines { "兑换时间:16-08-01 05:20:00", "兑换规则:200积分兑换20元话费",
                "充值号码:13900000009" },
            Lines { "兑换时间:16-09-01 08:00:00", "兑换规则:500积分兑换50元话费",
                "充值号码:13800000001" },
            Lines { "兑换时间:70-01-01 08:00:00", "兑换规则:0积分兑换0元话费", "充值号码:" },
        }));
}

TEST_F(JTExchangeRecordVCTest, RealExchangesInTheServersOrderEachShownOnce)
{
    // The twelve exchanges below cost 3300 together (twice 1500, then 100 and 200), so 5000
    // credits cover them and none is turned down for lack of credit.
    ASSERT_TRUE(server_->setCredits(10001, 5000, 5000));
    auto zhang = platformserver::test::signedInClient(server_->port(), kZhangPhone, kZhangPassword);
    const int kCount = 12;  // more than one screen of 105-unit rows
    for (int i = 0; i < kCount; ++i) {
        // The cost cycles through the five tiers while the phone number stays unique: i = 7 gives
        // 300 credits and 13900001007, expected as 300 for 30 in the rule line.
        const std::string credit = std::to_string(100 * (i % 5 + 1));
        ASSERT_EQ(
            zhang
                .post("activity/10001/signin/exchange",
                    { { "credit", credit }, { "phone", "1390000" + std::to_string(1000 + i) } })
                .status,
            200);
    }
    auto page = openRecords();
    auto lines = rows(*page);
    // Stops here on a wrong count, because the loop below indexes lines by i.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        const std::string credit = std::to_string(100 * (i % 5 + 1));
        EXPECT_EQ(lines[static_cast<std::size_t>(i)][1],
            "兑换规则:" + credit + "积分兑换" + std::to_string(10 * (i % 5 + 1)) + "元话费");
        // The unique number ties row i to the i-th exchange posted, so this is what checks the
        // order, oldest first.
        EXPECT_EQ(
            lines[static_cast<std::size_t>(i)][2], "充值号码:1390000" + std::to_string(1000 + i));
    }
}

TEST_F(JTExchangeRecordVCTest, MissingListOrFailedReadLeavesThePageEmpty)
{
    struct Case {
        const char* name;
        int status;
        const char* body;
    };
    // Answers without a usable list, broken JSON and a 503 must all look the same as a truly empty
    // list: no rows and no toast.
    const Case cases[] = {
        { "NoList", 200, R"({"records":[]})" },
        { "EmptyList", 200, R"({"exchange_list":[]})" },
        { "ListNotAList", 200, R"({"exchange_list":{"creditCost":100}})" },
        { "NotJson", 200, "exchange_list" },
        { "Refused", 503, R"({"error":"unavailable"})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->answerNextRequests("GET", kRecordsPath, c.status, c.body);
        auto page = openRecords();
        EXPECT_EQ(page->exchangeTable()->numberOfRowsInSection(0), 0);
        EXPECT_EQ(toast(), "") << "no message on this page";
        // The request count is cumulative, so without this the next pass would find its one GET
        // already there and not wait for its own.
        server_->clearRecordedRequests();
    }
}

TEST_F(JTExchangeRecordVCTest, LongAndRightToLeftNumbersAreShownWhole)
{
    const std::string longPhone(3000, '9');
    const std::string rtl = "\u0645\u0631\u062d\u0628\u0627 0501234567";
    server_->answerNextRequests("GET", kRecordsPath, 200,
        R"({"exchange_list":[{"creditCost":100,"exchangeTime":1470000000000,"phone":")" + longPhone
            + R"("},{"creditCost":200,"exchangeTime":1470000000000,"phone":")" + rtl + R"("}]})");
    auto page = openRecords();
    auto lines = rows(*page);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][2], "充值号码:" + longPhone);
    EXPECT_EQ(lines[1][2], "充值号码:" + rtl);
    EXPECT_EQ(lines[1][1], "兑换规则:200积分兑换20元话费");
    auto cell = std::dynamic_pointer_cast<JTExchangeRecordCell>(
        page->exchangeTable()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    // The text check above holds even for a label wider than the screen, so the frame is checked
    // separately.
    EXPECT_LE(cell->phoneLabel()->frame().maxX(), ui::Screen::size().width)
        << "a long number stays on the screen";
    saveArtifact(*window, "exchange-records-hostile", "services");
}

}  // namespace
}  // namespace creditsuitest
