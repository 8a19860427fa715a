/*
 * Builds the JSON body of a letter from the inside out. contentJson makes the inner record,
 * cutting a voice length to whole seconds through durationText, and its text is what
 * Letter::content holds. letterJson then wraps that text with the ids and member lists. Both end
 * in dictionaryToJson, so a value JSON can't hold turns the result into an empty string.
 */
#include "app/UI/chat/model/JTJmxWriter.h"

#include "platform/foundation/Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

std::string JTJmxWriter::dictionaryToJson(const foundation::Dictionary& dictionary)
{
    return foundation::Json::write(foundation::Value(dictionary)).value_or(std::string());
}

std::string JTJmxWriter::contentJson(
    std::string_view content, std::string_view type, const std::optional<std::string>& duration)
{
    foundation::Dictionary record;
    record.set("content", foundation::Value(std::string(content)));
    record.set("type", foundation::Value(std::string(type)));
    // With no duration the key is left out altogether, not written as empty.
    if (duration)
        record.set("duration", foundation::Value(durationText(*duration)));
    return dictionaryToJson(record);
}

std::string JTJmxWriter::letterJson(const Letter& letter)
{
    foundation::Array members;
    members.reserve(letter.members.size());
    for (const auto& id : letter.members)
        members.emplace_back(id);
    foundation::Dictionary body;
    body.set("jid", letter.jid);
    body.set("unread_members", foundation::Value(std::move(members)));
    body.set("creator_id", foundation::Value(letter.creatorID));
    body.set("corp_id", foundation::Value(letter.corpID));
    body.set("read_members", foundation::Value(foundation::Array {}));
    body.set("module", foundation::Value(kModule));
    body.set("create_time", letter.createTime);
    // The content goes in as a string, so its quotes are escaped and a reader must parse twice.
    body.set("content", foundation::Value(letter.content));
    return dictionaryToJson(body);
}

std::string JTJmxWriter::durationText(std::string_view length)
{
    // Parsing stops at the first character that doesn't fit: "5.9s" gives "5", while " 5" fails at
    // the blank and gives "0". The range test must come before the cast, since converting a double
    // too large for int64_t is undefined.
    double seconds = 0;
    const char* end = length.data() + length.size();
    auto [ptr, ec] = std::from_chars(length.data(), end, seconds);
    // A length past a billion seconds is no recording; the letter says 0 rather than overflow.
    if (ec != std::errc() || ptr == length.data() || !std::isfinite(seconds)
        || std::fabs(seconds) > 1e9)
        return "0";
    return std::to_string(static_cast<std::int64_t>(std::trunc(seconds)));
}
