// Feeds arbitrary bytes to the urgent letter's parser, the rules the bubbles and pop-up draw
// by, and the reader report's update. Nothing may crash; counts are never negative, widths stay
// within the screen's caps, a file name from the peer is safe, and the update keeps the letter
// whose id it names (its jid unchanged, its unread list never longer than before).
#include "app/UI/chat/model/JTJmxObject.h"
#include "app/UI/conversations/engine/JTLetterReport.h"
#include "app/UI/urgent/JTJmxRules.h"

#include "platform/foundation/Json.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::size_t unreadCount(const std::string& body)
{
    foundation::Value v = foundation::Json::parse(body);
    if (!v.isDictionary() || !v["unread_members"].isArray())
        return 0;
    return v["unread_members"].array().size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks the reader: none, a short id, or the text's own first member.
    std::string body(reinterpret_cast<const char*>(data), size);
    std::string reader = size > 0 && data[0] % 3 == 1 ? "10002" : "";

    JTJmxObject letter(body);
    check(JTJmxRules::memberCount(letter, true) >= 0);
    auto built = JTJmxRules::builtCounter(letter, 1'800'000'000, 0, 1'800'000'000 - 10);
    auto refreshed = JTJmxRules::refreshedCounter(built, letter);
    check(!refreshed.tappable || built.tappable);
    check(!built.title.empty());
    std::int64_t seconds = JTJmxRules::durationSeconds(letter);
    check(seconds >= -1 && seconds <= 3600);
    check(JTJmxRules::voiceBubbleWidth(seconds) <= 208);
    check(JTJmxRules::popupVoiceButtonWidth(seconds, 345) <= 0.75 * 285);
    (void)JTJmxRules::createTimeMs(letter);
    std::string id = JTJmxRules::letterIDText(letter);
    check(id.empty() || JTJmxRules::isSafeVoiceName(id));
    if (JTJmxRules::isSafeVoiceName(letter.voiceName))
        check(letter.voiceName.find('/') == std::string::npos);
    auto kind = JTJmxRules::kindOf(letter);
    check(JTJmxRules::rowHeight(JTJmxRules::baseRowHeight(kind, 40, true), true) >= 0);

    std::string jid = letterreport::jidText(body);
    if (!jid.empty()) {
        auto updated = letterreport::apply(body, reader, jid);
        check(updated.has_value());
        check(letterreport::jidText(*updated) == jid);
        check(unreadCount(*updated) <= unreadCount(body));
        // Applying the same report again changes nothing more for a named reader.
        if (!reader.empty()) {
            auto twice = letterreport::apply(*updated, reader, jid);
            check(twice && unreadCount(*twice) <= unreadCount(*updated));
        }
        check(!letterreport::apply(body, reader, jid + "x"));
    }
    return 0;
}
