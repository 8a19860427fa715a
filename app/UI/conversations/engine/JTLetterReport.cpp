#include "app/UI/conversations/engine/JTLetterReport.h"

#include "platform/foundation/Json.h"

#include <algorithm>

namespace letterreport {

namespace {

std::string textOf(const foundation::Value& v)
{
    if (v.isString())
        return v.string();
    if (v.kind() == foundation::ValueKind::UInt64)
        return std::to_string(v.unsignedLongLongValue());
    if (v.isIntegral() && !v.isBool())
        return std::to_string(v.longLongValue());
    return {};
}

}  // namespace

std::string jidText(std::string_view body)
{
    foundation::Value parsed = foundation::Json::parse(body);
    return parsed.isDictionary() ? textOf(parsed["jid"]) : std::string();
}

std::optional<std::string> apply(
    std::string_view body, const std::string& reader, const std::string& letterID)
{
    if (body.empty() || letterID.empty())
        return std::nullopt;
    // Bodies are written compact, an id of plain characters as it is: a body that does not hold
    // such an id's text is another letter's, and is not parsed (a conversation holds many). An
    // id a writer may escape (quotes, slashes, control or non-ASCII characters) is looked for in
    // the parsed body only.
    const bool plain = std::all_of(letterID.begin(), letterID.end(),
        [](unsigned char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '/'; });
    if (plain && body.find(letterID) == std::string_view::npos)
        return std::nullopt;
    foundation::Value parsed = foundation::Json::parse(body);
    if (!parsed.isDictionary() || textOf(parsed["jid"]) != letterID)
        return std::nullopt;
    foundation::Dictionary letter = parsed.dictionary();
    foundation::Array unread;
    if (letter["unread_members"].isArray())
        unread = letter["unread_members"].array();
    if (!reader.empty() && !unread.empty()) {
        std::erase_if(unread, [&](const foundation::Value& v) { return textOf(v) == reader; });
    } else {
        letter.set("read_members", foundation::Value(unread));
        unread.clear();
    }
    letter.set("unread_members", foundation::Value(std::move(unread)));
    return foundation::Json::write(foundation::Value(std::move(letter)));
}

}  // namespace letterreport
