/*
 * Reads JSON nested in JSON: the outer object gives the letter's fields, and its "content" string
 * is parsed again for type and body.
 */
#include "app/UI/chat/JTJmxObject.h"

#include "platform/foundation/Json.h"

JTJmxObject::JTJmxObject(std::string_view jmxMsg)
{
    foundation::Value letter = foundation::Json::parse(jmxMsg);
    if (!letter.isDictionary())
        return;
    foundation::Value inner;
    if (const auto& text = letter["content"]; text.isString())
        inner = foundation::Json::parse(text.string());
    if (inner.isDictionary()) {
        type = inner["type"];
        content = inner["content"];
    }
    corpID = letter["corp_id"];
    createTime = letter["create_time"];
    creatorID = letter["creator_id"];
    jid = letter["jid"];
    module = letter["module"];
    readMembers = letter["read_members"];
    unReadMembers = letter["unread_members"];
    if (isVoice()) {
        std::string link = content.isString() ? content.string() : std::string();
        // The voice name is the link's last path part up to its first dot: "a/b/rec.1.amr" gives
        // "rec", and a link without a slash is read from its start.
        std::string last
            = link.substr(link.rfind('/') == std::string::npos ? 0 : link.rfind('/') + 1);
        voiceName = last.substr(0, last.find('.'));
        duration = inner["duration"];
        readState = false;
    } else {
        readState = true;
    }
}
