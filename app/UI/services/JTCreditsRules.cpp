/*
 * Turns sign record and exchange record fields into the Chinese texts the credits pages show, and
 * prices a tier row for the check against the credits left. Each function works from its arguments
 * alone, so the calls need no order.
 */
#include "app/UI/services/JTCreditsRules.h"

#include "platform/foundation/Locale.h"

#include <cmath>

namespace credits {

Figures figuresOf(const std::optional<PXSignRecordModel>& record)
{
    const PXSignRecordModel r = record.value_or(PXSignRecordModel {});
    // C++ division truncates toward zero, as the page must: -15 credits show as -1 yuan.
    return Figures { "可兑换话费:" + std::to_string(r.leftCredit / 10),
        "剩余积分:" + std::to_string(r.leftCredit), std::to_string(r.creditForFee / 10),
        "总获得话费:" + std::to_string(r.feeGot), "总积分:" + std::to_string(r.totalCredit) };
}

std::int64_t creditsOfTier(int row)
{
    // The row is widened before multiplying, so the product is 64-bit.
    return static_cast<std::int64_t>(row) * 100 + 100;
}

bool canExchange(const std::optional<PXSignRecordModel>& record, int row)
{
    return record && record->leftCredit >= creditsOfTier(row);
}

std::string exchangeTimeLine(double secondsSince1970)
{
    return "兑换时间:"
        + foundation::formatDate(
            foundation::Date { std::floor(secondsSince1970) }, "yy-MM-dd HH:mm:ss");
}

std::string exchangeRuleLine(std::int64_t creditCost)
{
    // A cost of 250 gives index 1 and reads as 200 credits for 20 yuan; 99 gives -1 and 600 gives
    // 5, both outside the table.
    const std::int64_t index = creditCost / 100 - 1;
    if (index < 0 || index >= kTierCount)
        return "兑换规则:0积分兑换0元话费";
    const std::int64_t credits = (index + 1) * 100;
    return "兑换规则:" + std::to_string(credits) + "积分兑换" + std::to_string(credits / 10)
        + "元话费";
}

std::string exchangePhoneLine(const std::string& phone)
{
    return "充值号码:" + phone;
}

}  // namespace credits
