// The cache's encoding of a listed message (UID, flags, size, UIDVALIDITY, header and MIME
// tree, no bodies): a keyed archive of plain dictionaries, so it needs no registered class.
#pragma once

#include "platform/foundation/Value.h"
#include "platform/mail/ImapMessage.h"

#include <optional>

namespace mailcache {

[[nodiscard]] std::optional<foundation::Data> encodeMessage(const mail::ImapMessage& message);
// nullopt for bytes that are not such an archive.
[[nodiscard]] std::optional<mail::ImapMessage> decodeMessage(const foundation::Data& bytes);

}  // namespace mailcache
