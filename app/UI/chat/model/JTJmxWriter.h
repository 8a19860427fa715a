// The writing side of JTJmxObject: the letter body a sender puts into its message, and the
// content record inside it. Pure functions, any thread. The server's "jid" and "create_time"
// go in with the JSON kind the create answer gave them (number or text), never reformatted.
#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class JTJmxWriter {
public:
    JTJmxWriter() = delete;

    static constexpr const char* kModule = "im_jimao";

    // What a registered letter is made of.
    struct Letter {
        foundation::Value jid;  // as the create answer gave it
        foundation::Value createTime;  // milliseconds since 1970, as the create answer gave it
        std::string corpID;
        std::string creatorID;
        std::vector<std::string> members;  // the recipients' user ids, in order
        std::string content;  // the content JSON text (contentJson)
    };

    // The compact JSON text of `dictionary`; empty when it holds what JSON cannot (absent,
    // data, objects, non-finite numbers).
    [[nodiscard]] static std::string dictionaryToJson(const foundation::Dictionary& dictionary);
    // {"content","type"} and, for a voice letter, "duration" as whole seconds (durationText).
    [[nodiscard]] static std::string contentJson(std::string_view content, std::string_view type,
        const std::optional<std::string>& duration = std::nullopt);
    // The eight keys: "jid", "create_time", "corp_id", "creator_id", "module" ("im_jimao"),
    // "unread_members" (the members), "read_members" ([]) and "content" (the content JSON as a
    // string value).
    [[nodiscard]] static std::string letterJson(const Letter& letter);
    // A recording's length text ("5.400000") as whole seconds cut toward zero ("5"). Text that
    // is no number, or one beyond ±10^9, gives "0".
    [[nodiscard]] static std::string durationText(std::string_view length);
};
