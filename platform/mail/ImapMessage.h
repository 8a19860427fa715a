// One message as an IMAP listing returns it (request kind 1045: UID, flags, BODYSTRUCTURE,
// the header, RFC822.SIZE). Flags change in place when the engine stores new ones.
#pragma once

#include "platform/mail/MessageHeader.h"
#include "platform/mail/Part.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

enum MessageFlag : int {
    MessageFlagSeen = 1 << 0,
    MessageFlagAnswered = 1 << 1,
    MessageFlagFlagged = 1 << 2,
    MessageFlagDeleted = 1 << 3,
    MessageFlagDraft = 1 << 4,
    MessageFlagMDNSent = 1 << 5,
    MessageFlagForwarded = 1 << 6,
    MessageFlagSubmitPending = 1 << 7,
    MessageFlagSubmitted = 1 << 8,
};

enum class StoreFlagsKind : int { Add = 0, Remove = 1, Set = 2 };

struct ImapMessage {
    std::uint32_t uid = 0;
    std::uint32_t sequenceNumber = 0;
    std::uint32_t uidValidity = 0;  // of the folder when it was fetched
    int flags = 0;
    int originalFlags = 0;
    std::uint32_t size = 0;  // RFC822.SIZE
    MessageHeader header;
    Part mainPart;  // the BODYSTRUCTURE tree

    [[nodiscard]] std::vector<const Part*> attachments() const { return mainPart.attachments(); }
    [[nodiscard]] const Part* partForContentID(std::string_view id) const
    {
        return mainPart.partForContentID(id);
    }
    [[nodiscard]] const Part* partForUniqueID(std::string_view id) const
    {
        return mainPart.partForUniqueID(id);
    }
};

}  // namespace mail
