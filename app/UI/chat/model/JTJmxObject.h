// An urgent letter as its message body carries it: the letter JSON with its member lists and
// the content JSON inside it. A record only: parsing never fails, and what cannot be read stays
// absent (Value absent) or empty.
#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <string_view>

class JTJmxObject {
public:
    // Parses a letter body. Not JSON: every field absent and readState false.
    explicit JTJmxObject(std::string_view jmxMsg);
    // The same, shared: a chat reads each letter's body for its row height, for its bubble's
    // kind and for the bubble, and the body's text is the whole key (a reader report writes a
    // new body). Kept per thread, the newest few bodies.
    [[nodiscard]] static std::shared_ptr<const JTJmxObject> parsed(const std::string& jmxMsg);

    bool readState = false;  // false for a voice letter ("audio"), true otherwise
    foundation::Value type;
    foundation::Value content;
    std::string voiceName;  // voice letters: last path component of content, up to its first "."
    foundation::Value duration;
    foundation::Value corpID;
    foundation::Value createTime;
    foundation::Value creatorID;
    foundation::Value jid;
    foundation::Value module;
    foundation::Value readMembers;
    foundation::Value unReadMembers;

    [[nodiscard]] bool isVoice() const { return type.isString() && type.string() == "audio"; }
};
