// The credits pages' own arithmetic and texts: the figures shown for a sign record (credits
// turn into yuan at 10 to 1, dividing toward zero), the five exchange tiers with the check that
// the credits left cover one, and the lines of an exchange record. Pure functions; any thread.
#pragma once

#include "app/api/models/JTWorkRecords.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace credits {

// The five label texts of the figures head, for a record (none reads as every figure 0).
struct Figures {
    std::string canExchange;  // "可兑换话费:" and the credits left in yuan
    std::string restExchange;  // "剩余积分:" and the credits left
    std::string hasExchangeFee;  // the exchanged credits in yuan, bare
    std::string totleAchieve;  // "总获得话费:" and the phone credit got
    std::string totleCredits;  // "总积分:" and the credits earned
};
[[nodiscard]] Figures figuresOf(const std::optional<PXSignRecordModel>& record);

inline constexpr int kTierCount = 5;
inline constexpr std::array<const char*, kTierCount> kTierFees
    = { "10元话费", "20元话费", "30元话费", "40元话费", "50元话费" };
inline constexpr std::array<const char*, kTierCount> kTierCredits
    = { "100积分", "200积分", "300积分", "400积分", "500积分" };
// Credits a tier row costs: 100 for row 0, up to 500 for row 4.
[[nodiscard]] std::int64_t creditsOfTier(int row);

// Whether the credits left cover the tier; no record covers nothing.
[[nodiscard]] bool canExchange(const std::optional<PXSignRecordModel>& record, int row);

// The lines of an exchange record row, the time in the device's time zone.
[[nodiscard]] std::string exchangeTimeLine(double secondsSince1970);
// The tier rule a cost falls in (whole hundreds, rounding down); costs under 100 or from 600
// up name no tier and give the 0-credit line.
[[nodiscard]] std::string exchangeRuleLine(std::int64_t creditCost);
[[nodiscard]] std::string exchangePhoneLine(const std::string& phone);

}  // namespace credits
