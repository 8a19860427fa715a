/*
 * Sorts recommendation records into the statistics lists and formats their times, ids and amounts.
 * Time texts pass through seconds(), and month() turns the result into a "yyyy-MM" key, so two
 * times belong to the same month when their keys are equal.
 */
#include "app/UI/services/RecommendStatistics.h"

#include "app/api/models/JTModels.h"

#include "platform/foundation/Locale.h"

#include <algorithm>
#include <charconv>

RecommendStatistics RecommendStatistics::count(
    const std::vector<PXRecommendUserModel>& records, double now)
{
    RecommendStatistics s;
    const std::string thisMonth = month(now);
    for (const auto& record : records) {
        if (record.confirm == 1) {
            s.confirmCountArr.push_back(record);
            // A success without a confirmation time counts in the totals only.
            if (!record.confirm_time.empty() && month(seconds(record.confirm_time)) == thisMonth)
                s.currentMonthConfirmCountArr.push_back(record);
        } else if (record.confirm == 0) {
            // An empty or unreadable invite time becomes 0, the start of 1970, and so does not
            // match a present-day month.
            if (month(seconds(record.invite_time)) == thisMonth)
                s.currentMonthNotConfirmCountArr.push_back(record);
        }
    }
    return s;
}

double RecommendStatistics::seconds(std::string_view millisText)
{
    std::int64_t millis = 0;
    auto [end, ec]
        = std::from_chars(millisText.data(), millisText.data() + millisText.size(), millis);
    // The whole text has to be a number that fits 64 bits: "1500" gives 1.5, while "", "12a" and
    // an overflowing number give 0.
    if (ec != std::errc() || end != millisText.data() + millisText.size())
        return 0;
    return static_cast<double>(millis) / 1000.0;
}

std::string RecommendStatistics::month(double seconds)
{
    return foundation::formatDate(foundation::Date { seconds }, "yyyy-MM");
}

std::string RecommendStatistics::formattedTime(std::string_view millisText)
{
    return foundation::formatDate(foundation::Date { seconds(millisText) }, "yyyy-MM-dd HH:mm:ss");
}

std::string RecommendStatistics::rowTime(const PXRecommendUserModel& record)
{
    return formattedTime(record.confirm_time.empty() ? record.invite_time : record.confirm_time);
}

namespace recommendtext {

std::string joinedIds(const std::map<std::string, std::shared_ptr<JTContacter>>& picked)
{
    std::string text;
    // The map is walked in key order, which for strings is by character: "11" comes before "2".
    for (const auto& [id, person] : picked) {
        (void)person;
        if (!text.empty())
            text += ',';
        text += id;
    }
    return text;
}

bool isDigitsId(std::string_view id)
{
    return !id.empty()
        && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string people(std::int64_t n)
{
    return std::to_string(n) + "人";
}

std::string yuan(std::int64_t n)
{
    return std::to_string(n) + "元";
}

}  // namespace recommendtext
