// The sharing pages' servers, on the stand-in's port: the short-link service
// (/newShort/shorturl/long2short.json and the /s/<code> redirects), the card page
// (/zoz_uz/sharecard/shareCard.html), the download pages (/ravo/<uid>) and the shared picture
// (/upload/appravo/orbalt_ravo.png). Plain GETs without the REST client's headers.
#pragma once

#include "testservers/platform/internal/State.h"

#include <optional>
#include <string>

namespace platformserver::internal {

// The answer for a sharing page, or nothing when the path is none of them. Takes state.mutex.
[[nodiscard]] std::optional<Reply> handleSharePages(State& state, const Request& r);
// Whether `r` reads an avatar below the API root (GET users/<uid>/avatar): picture loaders send
// no Accept or User-Agent of the REST client.
[[nodiscard]] bool isPlainAvatarRead(const Request& r);
// Gives `userId` the avatar `bytes` of `type`; false when no such user. Takes state.mutex.
bool storeAvatar(State& state, int64_t userId, const std::string& bytes, const std::string& type);

}  // namespace platformserver::internal
