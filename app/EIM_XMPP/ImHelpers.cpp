// Text splitting, folder paths, date texts and random ids for the IM library.
#include "app/EIM_XMPP/ImHelpers.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Cuts texts, builds paths in the app's folders, converts between times and texts, and makes
// random ids. The splitter returns views into the caller's text, and splitString() copies out the
// one piece asked for. Dates written as text all go through stringWithFormatter(), which keeps its
// last result per thread, and the current time comes from foundation::Clock. The random engine is
// per thread too, so neither needs a lock.
std::vector<std::string_view> split(std::string_view text, std::string_view symbol)
{
    std::vector<std::string_view> pieces;
    // An empty symbol is found at every position without moving `start` on, so the loop below
    // would never end.
    if (symbol.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(symbol, start);
        // The rest is added even when it is empty, so there is one piece more than there are
        // separators: "a_b_" gives "a", "b" and "".
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + symbol.size();
    }
}

std::string inFolder(const std::filesystem::path& folder, std::string_view name)
{
    // The name has to be relative: joining an absolute path with "/" replaces the folder instead
    // of extending it.
    return (folder / std::string(name)).string();
}

}  // namespace

namespace StringSplit {

std::string splitString(std::string_view text, std::string_view symbol, std::int32_t index)
{
    auto pieces = split(text, symbol);
    if (index < 0 || static_cast<std::size_t>(index) >= pieces.size())
        return {};
    return std::string(pieces[static_cast<std::size_t>(index)]);
}

std::string splitStringGetImageHeight(std::string_view text)
{
    // "img_200_100|x" gives "100|x" as its third piece and then "100". With fewer than three
    // pieces the inner call gives "", and so does the outer one.
    return splitString(splitString(text, "_", 2), "|", 0);
}

}  // namespace StringSplit

namespace FilePath {

std::string filePathOfDocuments(std::string_view name)
{
    return inFolder(foundation::AppHome::documents(), name);
}

std::string filePathOfCaches(std::string_view name)
{
    return inFolder(foundation::AppHome::caches(), name);
}

std::string filePathOfLibrary(std::string_view name)
{
    return inFolder(foundation::AppHome::library(), name);
}

std::string filePathOfTmp(std::string_view name)
{
    return inFolder(foundation::AppHome::tmp(), name);
}

std::string deleteOpenFireName(std::string_view text)
{
    // Without an "@", find() gives npos, which substr() takes as "up to the end".
    return std::string(text.substr(0, text.find('@')));
}

std::optional<std::string> getFromWithRoomMessageFrom(std::string_view text)
{
    std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    // Only the first slash cuts, so "room/a/b" gives "a/b".
    return std::string(text.substr(slash + 1));
}

std::string timeWithSecondAndFormat(std::string_view millis, std::optional<std::string_view> format)
{
    double value = foundation::Value(millis).doubleValue();
    foundation::Date date { value / 1000.0 };
    // Dividing by 1000.0 kept the fraction, so "1500" is 1.5 seconds. The fallback pattern is
    // passed on explicitly because it differs from kDefaultFormat, which an empty format would
    // select.
    std::string text = DateText::stringWithFormatter(date, format.value_or("yyyy-MM-dd hh:mm:ss"));
    foundation::logDebug("IM", "showtimeNew:" + text);
    return text;
}

std::optional<std::string> secondWithTimeAndFormat(
    std::string_view text, std::optional<std::string_view> format)
{
    auto date = foundation::parseDate(text, format.value_or(DateText::kDefaultFormat));
    if (!date)
        return std::nullopt;
    // Rounds down, also before 1970: -0.5 becomes -1, where a plain cast would give 0.
    return std::to_string(static_cast<long long>(std::floor(date->secondsSince1970)));
}

}  // namespace FilePath

namespace DateText {

std::string stringWithFormatter(foundation::Date date, std::optional<std::string_view> format)
{
    const std::string_view pattern = format.value_or(kDefaultFormat);
    // Every message sent or received writes its time, and a burst of them shares its second:
    // the last text is kept per thread and given again for the same second, pattern, zone and
    // locale. Patterns with fractions of a second ('S', 'A') are written every time.
    if (pattern.find_first_of("SA") != std::string_view::npos)
        return foundation::formatDate(date, pattern);
    struct Last {
        double second = 0;
        std::string pattern, zone, locale, text;
    };
    // Holds a single entry, so callers that alternate between two patterns on one thread displace
    // each other's text.
    thread_local std::optional<Last> last;
    // 10.2 and 10.9 both give 10 and share a text. That is correct only because patterns showing
    // fractions have already left above.
    const double second = std::floor(date.secondsSince1970);
    // Zone and locale are read at every call, so a change of either while the app runs makes the
    // kept text unusable at once.
    std::string zone = foundation::TimeZone::current();
    std::string locale = foundation::Locale::current();
    if (last && last->second == second && last->pattern == pattern && last->zone == zone
        && last->locale == locale)
        return last->text;
    std::string text = foundation::formatDate(date, pattern);
    last = Last { second, std::string(pattern), std::move(zone), std::move(locale), text };
    return text;
}

std::string nowDateStringWithFormatter(std::optional<std::string_view> format)
{
    return stringWithFormatter(foundation::Date { foundation::Clock::shared()->now() }, format);
}

std::optional<std::int64_t> secondsOfTimeStamp(std::string_view stamp)
{
    if (stamp.size() < 10)
        return std::nullopt;
    std::string_view head = stamp.substr(0, 10);
    std::int64_t seconds = 0;
    // "1700000000123" is cut to 1700000000. Parsing stops at the first character that is no digit,
    // so "12345abcde" gives 12345, and ten characters cannot overflow 64 bits.
    auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), seconds);
    if (ec != std::errc() || end == head.data())
        return std::nullopt;
    return seconds;
}

std::string nowDateStringWithFormatter(
    std::optional<std::string_view> format, std::string_view time)
{
    auto seconds = secondsOfTimeStamp(time);
    // An unusable stamp falls back to the current time, so callers cannot tell from the text that
    // the stamp was bad.
    if (!seconds)
        return nowDateStringWithFormatter(format);
    return stringWithFormatter(foundation::Date { static_cast<double>(*seconds) }, format);
}

std::int64_t nowSeconds()
{
    return static_cast<std::int64_t>(std::floor(foundation::Clock::shared()->now()));
}

}  // namespace DateText

std::string RandomId()
{
    thread_local std::mt19937_64 engine { std::random_device {}() };
    std::uint64_t high = engine();
    std::uint64_t low = engine();
    // Version 4, variant 10.
    high = (high & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
    // The version digit sits in bits 12 to 15 of `high` and opens the third group with "4". Here
    // the top two bits of `low` become 10, so the fourth group starts with 8, 9, A or B.
    low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    // 32 hex digits, 4 hyphens and the closing zero.
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX",
        static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
        static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
        static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}
