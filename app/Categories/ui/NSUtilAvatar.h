// Avatars: the drawn placeholder of a name (a coloured disc with the name's last characters),
// the three-picture group composite, and a contact's picture through the signed-in user's
// avatar cache with a download when the cached one is missing or stale.
//
// Categories never call up: the contact record implements AvatarContact, and the app installs
// AvatarServices (the avatar address and the user's avatar cache) at start-up. Answers come
// on the calling thread (cached pictures, no contact) or on one of the download queues
// labelled "NSUtil.Avatar.Download"; callers that touch views move to the main queue.
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace foundation {
class DiskCache;
}  // namespace foundation

// What the avatar helpers read of a contact record. Called from download queues too, so an
// implementation must be safe to read from another thread.
class AvatarContact {
public:
    virtual ~AvatarContact() = default;
    [[nodiscard]] virtual std::string contacterID() const = 0;
    // nullopt for a contact without a name.
    [[nodiscard]] virtual std::optional<std::string> name() const = 0;
    // The server's time of the contact's last avatar change; below 1 when never uploaded.
    [[nodiscard]] virtual double avatarUpdateTime() const = 0;
    // The update time of the picture last stored for this contact.
    [[nodiscard]] virtual std::int64_t avatarLastTime() const = 0;
    // Records that the picture of the current server time has been stored.
    virtual void updateAvatarTime() = 0;
};

// Installed by the app at start-up; either part may be missing (no address: downloads fail;
// no cache: nothing is kept).
struct AvatarServices {
    // The absolute address of a contact's avatar.
    std::function<std::string(const std::string& contacterID)> avatarUrl;
    // The signed-in user's avatar cache.
    std::function<std::shared_ptr<foundation::DiskCache>()> avatarCache;
};

namespace NSUtil {

using AvatarImage = std::shared_ptr<ui::Image>;
using AvatarContactPtr = std::shared_ptr<AvatarContact>;

// Every avatar entry is kept 7 days.
inline constexpr double kAvatarExpirySeconds = 604800;
inline constexpr const char* kUnknownContacterAvatarKey = "contacter.unknown";

// Thread-safe; replaces what was installed.
void setAvatarServices(AvatarServices services);

// The placeholder of `name` (nullopt or empty: "未知"): 72 by 72 points at scale 2. Names
// drawn alike (the same characters on the same colour) share one picture while it is among
// the last ones drawn; callers must not draw into it.
[[nodiscard]] AvatarImage makeDefaultAvatarImage(
    const std::optional<std::string>& name, bool isGroup);
// An 80 by 80 pixel composite of the first three pictures in three circles (one at the top,
// two at the bottom), scale 1; nullptr with fewer than three pictures or a null one.
[[nodiscard]] AvatarImage drawGroupAvatarWithIMGs(const std::vector<AvatarImage>& images);

// Answers through `complete` exactly once: at once on the calling thread for no contact or a
// current cached picture, else after a download on the download queue. A failed download
// answers (and caches under the avatar key) the placeholder of the contact's name.
void getAvatarDataWithContacter(
    const AvatarContactPtr& contact, std::function<void(AvatarImage, AvatarContactPtr)> complete);
// The same with a placeholder step: a non-contact is answered at once on the calling thread
// with the packaged "public_avatar_s" and YES; otherwise on the download queue. Before a
// download, `placeholder` gets the drawn placeholder; a failed download answers it with NO
// and caches nothing, so the next request tries again. Either block may be null.
void getAvatarDataWithContacter(const AvatarContactPtr& contact,
    std::function<void(AvatarImage, AvatarContactPtr)> placeholder,
    std::function<void(AvatarImage, AvatarContactPtr, bool)> complete);
// A value that may hold a contact record: anything else counts as no contact.
void getAvatarDataWithContacter(const foundation::Value& contact,
    std::function<void(AvatarImage, AvatarContactPtr)> placeholder,
    std::function<void(AvatarImage, AvatarContactPtr, bool)> complete);

// The cached placeholder of the contact's name (of no name for no contact), drawn and cached
// for 7 days when missing.
[[nodiscard]] AvatarImage defaultAvatarWithContacter(const AvatarContactPtr& contact);

// "<avatar address>/timestamp=<avatarUpdateTime>".
[[nodiscard]] std::string avatarKey4Contacter(const AvatarContact& contact);
// "key4DefaultAvatar.<name>" ("(null)" for no name).
[[nodiscard]] std::string key4DefaultAvatarWithContacter(const AvatarContact& contact);

}  // namespace NSUtil

// For tests: the parts of the placeholder drawing.
struct NSUtilAvatarTestApi {
    // The characters drawn for `name`.
    [[nodiscard]] static std::string initials(const std::optional<std::string>& name, bool isGroup);
    // The colour slot (0 to 6) of `name`.
    [[nodiscard]] static int colorIndex(const std::optional<std::string>& name);
    // Placeholders drawn, and PNG encodings of drawn placeholders made for the cache, since the
    // process started.
    [[nodiscard]] static std::size_t placeholdersDrawn();
    [[nodiscard]] static std::size_t placeholdersEncoded();
};
