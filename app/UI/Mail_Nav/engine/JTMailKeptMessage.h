// A draft or a Sent copy that the server has not taken yet, as the account's cache keeps it:
// from the moment the user saves (or the mail went out) until the append succeeded. The engine
// writes and reads these; screens get copies (the drafts list offers kept drafts, the composer
// opens one again).
#pragma once

#include "platform/mail/ImapMessage.h"

#include <cstdint>
#include <optional>
#include <string>

struct JTMailKeptMessage {
    enum class Kind {
        Draft = 0,
        SentCopy = 1,
    };

    std::int64_t id = 0;  // the cache's row id; 0 before it is kept
    Kind kind = Kind::Draft;
    std::string folder;  // the server folder it is appended to
    int flags = 0;  // the flags it is appended with
    std::string data;  // the whole RFC 822 message
    // A draft saved over one on the server: that one goes once this one is stored.
    std::optional<std::string> replacesFolder;
    std::optional<mail::ImapMessage> replaces;
    double keptAt = 0;  // seconds since 1970 on the shared clock
    bool failed = false;  // an append of it ended without the server taking it
};

// What a list row shows of a kept message: its header and MIME structure without the bytes,
// read and parsed off the main thread.
struct JTMailKeptRow {
    std::int64_t id = 0;
    JTMailKeptMessage::Kind kind = JTMailKeptMessage::Kind::Draft;
    std::string folder;
    mail::ImapMessage message;  // header, structure, size and the kept flags
    bool failed = false;
};
