// What came of the user's recommendations, counted from the records the server returned: the
// three lists behind the statistics page (successes in all, this month's successes, this month's
// recommendations still unconfirmed) and the texts their rows show. Months are compared in the
// current time zone. Pure functions of their arguments; any thread.
#pragma once

#include "app/api/models/JTWorkRecords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class JTContacter;

struct RecommendStatistics {
    // Phone credit a successful recommendation earns, yuan.
    static constexpr std::int64_t kYuanPerSuccess = 4;

    std::vector<PXRecommendUserModel> confirmCountArr;
    std::vector<PXRecommendUserModel> currentMonthConfirmCountArr;
    std::vector<PXRecommendUserModel> currentMonthNotConfirmCountArr;

    // `now` in seconds since 1970. A record is successful when `confirm` is 1 (this month's when
    // its `confirm_time` falls in the month of `now`), pending when 0 (counted when its
    // `invite_time` does); any other value counts nowhere.
    [[nodiscard]] static RecommendStatistics count(
        const std::vector<PXRecommendUserModel>& records, double now);

    [[nodiscard]] std::int64_t monthSuccesses() const
    {
        return static_cast<std::int64_t>(currentMonthConfirmCountArr.size());
    }
    [[nodiscard]] std::int64_t totalSuccesses() const
    {
        return static_cast<std::int64_t>(confirmCountArr.size());
    }
    [[nodiscard]] std::int64_t monthPending() const
    {
        return static_cast<std::int64_t>(currentMonthNotConfirmCountArr.size());
    }

    // A record's time text (milliseconds since 1970 in decimal) as seconds; 0 for a missing or
    // non-numeric text.
    [[nodiscard]] static double seconds(std::string_view millisText);
    // "yyyy-MM" of `seconds` in the current time zone.
    [[nodiscard]] static std::string month(double seconds);
    // "yyyy-MM-dd HH:mm:ss" of a record's time text in the current time zone.
    [[nodiscard]] static std::string formattedTime(std::string_view millisText);
    // The time a record row shows: `confirm_time` when the record has one, else `invite_time`.
    [[nodiscard]] static std::string rowTime(const PXRecommendUserModel& record);
};

namespace recommendtext {

// The picked people's ids joined by ",", without a comma at the end ("11,12,13"); "" for none.
[[nodiscard]] std::string joinedIds(
    const std::map<std::string, std::shared_ptr<JTContacter>>& picked);
// A non-empty run of ASCII digits: an id that may be put into a REST path.
[[nodiscard]] bool isDigitsId(std::string_view id);
// "%lld人" and "%lld元".
[[nodiscard]] std::string people(std::int64_t n);
[[nodiscard]] std::string yuan(std::int64_t n);

}  // namespace recommendtext
