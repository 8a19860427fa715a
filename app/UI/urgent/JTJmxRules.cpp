#include "app/UI/urgent/JTJmxRules.h"

#include "app/UI/chat/model/JTJmxObject.h"

#include <algorithm>
#include <charconv>

namespace JTJmxRules {

namespace {

constexpr std::int64_t kLongestVoiceSeconds = 3600;
constexpr std::int64_t kLongestDrawnSeconds = 60;

ReadCounter titleFor(const JTJmxObject& letter)
{
    std::int64_t n = memberCount(letter, true) - memberCount(letter, false);
    ReadCounter c;
    if (n > 0) {
        c.title = std::to_string(n) + " 人未读";
        c.tappable = true;
    } else {
        c.title = "已读";
    }
    if (memberCount(letter, false) > 0) {
        c.title = "已送达";
        c.tappable = false;
    }
    return c;
}

}  // namespace

std::int64_t memberCount(const JTJmxObject& letter, bool unread)
{
    const foundation::Value& list = unread ? letter.unReadMembers : letter.readMembers;
    return list.isArray() ? static_cast<std::int64_t>(list.array().size()) : 0;
}

ReadCounter builtCounter(const JTJmxObject& letter, std::int64_t nowSeconds,
    std::int64_t timeDifference, std::int64_t messageTimeStamp)
{
    ReadCounter c = titleFor(letter);
    if (timeDifference == kNoCounterMarker) {
        c.hidden = true;
        return c;
    }
    std::int64_t age = 0;
    bool overflow = __builtin_sub_overflow(nowSeconds, timeDifference, &age)
        || __builtin_sub_overflow(age, messageTimeStamp, &age);
    // A stamp so far off that the age cannot be told is judged as old: the counter stops
    // asking the user to chase members who were reached long ago.
    if ((overflow || age >= kReachedAfterSeconds) && memberCount(letter, true) > 0) {
        c.title = "已送达";
        c.tappable = false;
    }
    return c;
}

ReadCounter refreshedCounter(const ReadCounter& before, const JTJmxObject& letter)
{
    ReadCounter c = titleFor(letter);
    c.hidden = before.hidden;
    c.tappable = c.tappable && before.tappable;
    return c;
}

double textLabelHeight(double measuredHeight)
{
    return std::max(15.0, measuredHeight);
}

LetterKind kindOf(const JTJmxObject& letter)
{
    if (!letter.type.isString())
        return LetterKind::None;
    const std::string& type = letter.type.string();
    if (type == "audio")
        return LetterKind::Voice;
    if (type == "text")
        return LetterKind::Text;
    return LetterKind::None;
}

double baseRowHeight(LetterKind kind, double measuredTextHeight, bool isGroup)
{
    double base = 0;
    switch (kind) {
    case LetterKind::Text:
        base = measuredTextHeight > 15 ? measuredTextHeight + 55 : 70;
        break;
    case LetterKind::Voice:
        base = 68;
        break;
    case LetterKind::None:
        return 0;
    }
    return isGroup ? base + 12 : base;
}

double rowHeight(double baseHeight, bool showTimeStamp)
{
    if (baseHeight <= 0)
        return 0;
    return showTimeStamp ? baseHeight + 20 : baseHeight;
}

std::int64_t durationSeconds(const JTJmxObject& letter)
{
    const foundation::Value& d = letter.duration;
    std::int64_t seconds = 0;
    if (d.isIntegral()) {
        seconds = d.longLongValue();
    } else if (d.isString()) {
        const std::string& text = d.string();
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (ec == std::errc::result_out_of_range)
            seconds = text.starts_with('-') ? 0 : kLongestVoiceSeconds;
        else if (ec != std::errc() || end != text.data() + text.size())
            return -1;
    } else {
        return -1;
    }
    return std::clamp<std::int64_t>(seconds, 0, kLongestVoiceSeconds);
}

double voiceBubbleWidth(std::int64_t seconds)
{
    return 2.0 * static_cast<double>(std::clamp<std::int64_t>(seconds, 0, kLongestDrawnSeconds))
        + 88;
}

double popupVoiceButtonWidth(std::int64_t seconds, double cardWidth)
{
    double w = seconds < 0 ? 100 : 80 + 4.0 * static_cast<double>(seconds);
    return std::min(w, 0.75 * (cardWidth - 60));
}

bool isSafeVoiceName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-';
    });
}

std::string letterIDText(const JTJmxObject& letter)
{
    const foundation::Value& jid = letter.jid;
    std::string text;
    if (jid.isString())
        text = jid.string();
    else if (jid.kind() == foundation::ValueKind::UInt64)
        text = std::to_string(jid.unsignedLongLongValue());
    else if (jid.isIntegral() && !jid.isBool())
        text = std::to_string(jid.longLongValue());
    return isSafeVoiceName(text) ? text : std::string();
}

std::int64_t createTimeMs(const JTJmxObject& letter)
{
    const foundation::Value& t = letter.createTime;
    if (t.isIntegral() && !t.isBool())
        return t.kind() == foundation::ValueKind::UInt64 ? 0 : t.longLongValue();
    if (t.isNumber()) {
        double d = t.doubleValue();
        return d > -9.2e18 && d < 9.2e18 ? static_cast<std::int64_t>(d) : 0;
    }
    if (t.isString()) {
        std::int64_t ms = 0;
        const std::string& s = t.string();
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), ms);
        return ec == std::errc() && end == s.data() + s.size() ? ms : 0;
    }
    return 0;
}

}  // namespace JTJmxRules
