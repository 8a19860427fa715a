// The collection rule, the avatar time and the stored file of a row's group composite. The
// rule runs on the row's background queue with a lookup over a contacts store opened there;
// the file helpers run on the main thread. The session id comes from peers (room addresses),
// so every path goes through the conversation model's checked folder join.
#include "app/UI/conversations/internal/SessionListCellComposite.h"

#include "app/api/models/JTModels.h"
#include "app/common/JTSaveImage.h"
#include "app/conversations/JTSessionOperations.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"

#include <algorithm>

namespace sessionrow {

namespace {

constexpr std::size_t kCompositeEntries = 3;

}  // namespace

std::string contacterIDOfUserName(const std::string& userName)
{
    return userName.substr(0, userName.find('_'));
}

std::vector<std::shared_ptr<JTContacter>> collectAvatarEntries(
    const RoomMemberList& members, const ContactLookup& lookup)
{
    std::vector<std::shared_ptr<JTContacter>> entries;
    std::size_t places = std::max(members.size(), kCompositeEntries);
    for (std::size_t j = 0; j < places && entries.size() < kCompositeEntries; ++j) {
        if (j >= members.size()) {
            entries.insert(entries.begin(), nullptr);
            continue;
        }
        const auto& member = members[j];
        if (!member) {
            entries.push_back(nullptr);
            continue;
        }
        std::string id = contacterIDOfUserName(member->userName);
        if (auto contact = id.empty() || !lookup ? nullptr : lookup(id))
            entries.push_back(std::move(contact));
    }
    return entries;
}

std::int64_t maxAvatarTime(const std::vector<std::shared_ptr<JTContacter>>& entries)
{
    std::int64_t most = 0;
    for (const auto& entry : entries) {
        if (entry)
            most = std::max(most, entry->avatarUpdateTime);
    }
    return most;
}

std::optional<std::filesystem::path> compositeFilePath(const std::string& sessionID)
{
    auto folder = sessionCacheFolder(sessionID);
    if (!folder)
        return std::nullopt;
    return *folder / (sessionID + ".jpg");
}

std::shared_ptr<ui::Image> storedComposite(const std::string& sessionID)
{
    auto path = compositeFilePath(sessionID);
    if (!path)
        return nullptr;
    auto& files = foundation::FileManager::defaultManager();
    if (!files.fileExists(*path))
        return nullptr;
    auto bytes = files.contents(*path);
    if (!bytes)
        return nullptr;
    // The decoder pads a JPEG cut short with grey rows instead of failing: a whole file ends
    // with the end-of-image marker.
    const foundation::Data& data = *bytes;
    if (data.size() < 4 || data[data.size() - 2] != 0xFF || data[data.size() - 1] != 0xD9)
        return nullptr;
    return ui::Image::decode(data, 2.0);
}

bool saveComposite(const std::shared_ptr<ui::Image>& picture, const std::string& sessionID)
{
    // The checked join first: JTSaveImage alone lets "\\" and hidden names through.
    if (!picture || !compositeFilePath(sessionID))
        return false;
    return JTSaveImage::saveImage(picture, sessionID);
}

}  // namespace sessionrow
