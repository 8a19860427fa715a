#include "app/UI/chat/model/JTJmxObject.h"

#include "platform/foundation/Json.h"

#include <array>
#include <utility>

JTJmxObject::JTJmxObject(std::string_view jmxMsg)
{
    // Straight into the fields: a chat reads a thousand letters as it opens.
    foundation::Value contentText;
    if (!foundation::Json::parseFields(jmxMsg,
            { { "content", &contentText }, { "corp_id", &corpID }, { "create_time", &createTime },
                { "creator_id", &creatorID }, { "jid", &jid }, { "module", &module },
                { "read_members", &readMembers }, { "unread_members", &unReadMembers } }))
        return;
    foundation::Value innerDuration;
    if (contentText.isString()) {
        (void)foundation::Json::parseFields(contentText.string(),
            { { "type", &type }, { "content", &content }, { "duration", &innerDuration } });
    }
    if (isVoice()) {
        std::string link = content.isString() ? content.string() : std::string();
        std::string last
            = link.substr(link.rfind('/') == std::string::npos ? 0 : link.rfind('/') + 1);
        voiceName = last.substr(0, last.find('.'));
        duration = std::move(innerDuration);
        readState = false;
    } else {
        readState = true;
    }
}

std::shared_ptr<const JTJmxObject> JTJmxObject::parsed(const std::string& jmxMsg)
{
    // A row's height, its bubble's kind and its bubble are read one after the other: the last
    // few bodies are enough, and a longer list only keeps letters alive.
    constexpr std::size_t kKept = 4;
    struct Kept {
        std::array<std::pair<std::string, std::shared_ptr<const JTJmxObject>>, kKept> entries;
        std::size_t next = 0;
    };
    thread_local Kept kept;
    for (const auto& [body, letter] : kept.entries)
        if (letter && body == jmxMsg)
            return letter;
    auto letter = std::make_shared<const JTJmxObject>(jmxMsg);
    kept.entries[kept.next] = { jmxMsg, letter };
    kept.next = (kept.next + 1) % kKept;
    return letter;
}
