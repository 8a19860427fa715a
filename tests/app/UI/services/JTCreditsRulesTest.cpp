// The credits pages' arithmetic: figures divide toward zero and print every digit of 64 bits,
// the tier check at its edges and without a record, and the lines of an exchange record.
#include "app/UI/services/JTCreditsRules.h"

#include "platform/foundation/Locale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Sets only the two amounts most rules read; a test that needs the fee or the total adds them
// itself.
PXSignRecordModel creditsRecord(std::int64_t left, std::int64_t forFee = 0)
{
    PXSignRecordModel r;
    r.leftCredit = left;
    r.creditForFee = forFee;
    return r;
}

TEST(JTCreditsRulesTest, FiguresDivideTowardZero)
{
    struct Case {
        std::int64_t left, forFee, feeGot, total;
        const char *canExchange, *rest, *hasFee, *achieve, *totle;
    };
    // Two figures are a tenth of a credit amount: 155 gives 15, and -15 gives -1, not -2, because
    // the fraction is dropped. The fee got and the total print unchanged. The last case goes
    // beyond 32 bits, so a narrower type anywhere on the way would show.
    const Case cases[] = {
        { 155, 99, 9, 300, "可兑换话费:15", "剩余积分:155", "9", "总获得话费:9", "总积分:300" },
        { -15, -15, 0, 0, "可兑换话费:-1", "剩余积分:-15", "-1", "总获得话费:0", "总积分:0" },
        { 9, 0, 0, 9, "可兑换话费:0", "剩余积分:9", "0", "总获得话费:0", "总积分:9" },
        { 50000000000LL, 30000000000LL, 3000000000LL, 80000000000LL, "可兑换话费:5000000000",
            "剩余积分:50000000000", "3000000000", "总获得话费:3000000000", "总积分:80000000000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        PXSignRecordModel r = creditsRecord(c.left, c.forFee);
        r.feeGot = c.feeGot;
        r.totalCredit = c.total;
        const credits::Figures f = credits::figuresOf(r);
        EXPECT_EQ(f.canExchange, c.canExchange);
        EXPECT_EQ(f.restExchange, c.rest);
        EXPECT_EQ(f.hasExchangeFee, c.hasFee);
        EXPECT_EQ(f.totleAchieve, c.achieve);
        EXPECT_EQ(f.totleCredits, c.totle);
    }
    // A missing record reads like one full of zeros, so the pages have figures to show before the
    // first answer.
    const credits::Figures none = credits::figuresOf(std::nullopt);
    EXPECT_EQ(none.canExchange, "可兑换话费:0");
    EXPECT_EQ(none.totleCredits, "总积分:0");
}

TEST(JTCreditsRulesTest, TierCheckAgainstTheCreditsLeft)
{
    struct Case {
        std::int64_t left;
        int row;
        bool passes;
    };
    // A tier passes when the credits left are at least its cost: row 2 costs 300, so 300 passes
    // and 299 does not. Zero and negative credits fail even the cheapest tier.
    const Case cases[] = {
        { 250, 0, true },
        { 250, 1, true },
        { 250, 2, false },
        { 300, 2, true },
        { 299, 2, false },
        { 500, 4, true },
        { 499, 4, false },
        { 0, 0, false },
        { -100, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " row " + std::to_string(c.row));
        EXPECT_EQ(credits::canExchange(creditsRecord(c.left), c.row), c.passes);
    }
    // The costs run from 100 to 500 in steps of 100; the pages' rows rely on this order.
    for (int row = 0; row < credits::kTierCount; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(credits::creditsOfTier(row), row * 100 + 100);
        EXPECT_FALSE(credits::canExchange(std::nullopt, row)) << "no record covers nothing";
    }
}

TEST(JTCreditsRulesTest, RuleLineOfACost)
{
    struct Case {
        std::int64_t cost;
        const char* line;
    };
    // The cost is cut down to whole hundreds, so 250 reads as the 200 tier and 599 as the 500
    // tier. Below 100 or from 600 up there is no tier, and the line shows zeros.
    const Case cases[] = {
        { 100, "兑换规则:100积分兑换10元话费" },
        { 150, "兑换规则:100积分兑换10元话费" },
        { 250, "兑换规则:200积分兑换20元话费" },
        { 500, "兑换规则:500积分兑换50元话费" },
        { 599, "兑换规则:500积分兑换50元话费" },
        { 600, "兑换规则:0积分兑换0元话费" },
        { 99, "兑换规则:0积分兑换0元话费" },
        { 0, "兑换规则:0积分兑换0元话费" },
        { -100, "兑换规则:0积分兑换0元话费" },
        { 10000000000LL, "兑换规则:0积分兑换0元话费" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cost);
        EXPECT_EQ(credits::exchangeRuleLine(c.cost), c.line);
    }
}

TEST(JTCreditsRulesTest, TimeLineInTheDeviceZoneToTheSecond)
{
    // The zone is shared by the whole process, so it is saved here and put back at the end for the
    // tests that follow.
    const std::string before = foundation::TimeZone::current();
    ASSERT_TRUE(foundation::TimeZone::setCurrent("Asia/Shanghai"));
    // 2016-07-31 21:20:00 UTC, and half a second later: the second is cut, never rounded up.
    EXPECT_EQ(credits::exchangeTimeLine(1470000000.0), "兑换时间:16-08-01 05:20:00");
    EXPECT_EQ(credits::exchangeTimeLine(1470000000.9), "兑换时间:16-08-01 05:20:00");
    ASSERT_TRUE(foundation::TimeZone::setCurrent("UTC"));
    // The same instant as above, eight hours earlier on the clock and therefore still on the day
    // before: the line follows the current zone, not a fixed one.
    EXPECT_EQ(credits::exchangeTimeLine(1470000000.0), "兑换时间:16-07-31 21:20:00");
    EXPECT_TRUE(foundation::TimeZone::setCurrent(before));
    EXPECT_EQ(credits::exchangePhoneLine("13800000001"), "充值号码:13800000001");
}

}  // namespace
