// The pieces of a conversation row's group avatar that need no view: which members the
// composite shows, the newest avatar time among them, and the stored picture file, whose name
// comes from a session id that peers chose and is therefore checked before it touches a path.
#pragma once

#include "app/EIM_XMPP/Model/RoomInfoModel.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTContacter;

namespace ui {
class Image;
}

namespace sessionrow {

// A contact by its id, or null when the store has none.
using ContactLookup = std::function<std::shared_ptr<JTContacter>(const std::string& contacterID)>;

// The contact id of a member's user name: the part before the first "_".
[[nodiscard]] std::string contacterIDOfUserName(const std::string& userName);

// Up to three entries for the composite, a null entry standing for a placeholder circle.
// Walks at least three places: a place past the end of `members` puts a placeholder in front,
// a null member appends one, a member found by `lookup` is appended, one not found is skipped.
// Empty when members exist but none is found.
[[nodiscard]] std::vector<std::shared_ptr<JTContacter>> collectAvatarEntries(
    const RoomMemberList& members, const ContactLookup& lookup);

// The largest avatarUpdateTime of the contacts among `entries` (null entries skipped); 0 for
// none.
[[nodiscard]] std::int64_t maxAvatarTime(const std::vector<std::shared_ptr<JTContacter>>& entries);

// <IM cache>/<sid>/<sid>.jpg of the signed-in user; nullopt without a user or for a session id
// that is not a safe folder name or would lead outside the IM cache.
[[nodiscard]] std::optional<std::filesystem::path> compositeFilePath(const std::string& sessionID);

// The stored composite when its file is whole: present, ending in the JPEG end marker and
// decoding to a picture. A missing, cut-short or damaged file gives null.
[[nodiscard]] std::shared_ptr<ui::Image> storedComposite(const std::string& sessionID);

// Stores `picture` as the composite of `sessionID` (JPEG, written atomically); false for an
// unsafe session id, without a signed-in user, or when the write failed.
[[nodiscard]] bool saveComposite(
    const std::shared_ptr<ui::Image>& picture, const std::string& sessionID);

}  // namespace sessionrow
