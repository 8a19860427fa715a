// Registry of the shared per-user, per-corp helpers. The file-existence test runs inside the
// registry's mutex so that two threads never make two helpers (two locks) for one file.
#include "app/storage/JTDBSource.h"

#include "app/storage/UserFolders.h"
#include "platform/foundation/FileManager.h"

#include <mutex>
#include <unordered_map>

namespace {

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<std::string, std::shared_ptr<JTDBHelper>>& registry()
{
    static std::unordered_map<std::string, std::shared_ptr<JTDBHelper>> helpers;
    return helpers;
}

// Entries are kept under "<user>/<corp>" rather than the "DBSet.<user>-<corp>" text: ids cannot
// hold "/", while "a-b"/"c" and "a"/"b-c" would share one text and so one user's file.
std::string registryKey(std::string_view userID, std::string_view corpID)
{
    return std::string(userID) + "/" + std::string(corpID);
}

}  // namespace

std::optional<std::string> JTDBSource::key4DBHelperWithUserID(
    std::string_view userID, std::string_view corpID)
{
    if (userID.empty() || corpID.empty())
        return std::nullopt;
    return "DBSet." + std::string(userID) + "-" + std::string(corpID);
}

std::shared_ptr<JTDBHelper> JTDBSource::dbHelperWithUserID(
    std::string_view userID, std::string_view corpID)
{
    if (!key4DBHelperWithUserID(userID, corpID))
        return nullptr;
    std::lock_guard lock(registryMutex());
    auto folder = NSUtil::cacheDir4User(userID, corpID);
    if (!folder)
        return nullptr;
    std::string key = registryKey(userID, corpID);
    std::string path = *folder + "/UserCache.db";
    auto& helpers = registry();
    if (!foundation::FileManager::defaultManager().fileExists(path))
        helpers.erase(key);
    auto it = helpers.find(key);
    if (it != helpers.end())
        return it->second;
    foundation::Dictionary tag { { "tag",
        foundation::Value(
            "user(" + std::string(userID) + ") & corp(" + std::string(corpID) + ")") } };
    auto helper = JTDBHelper::create(path, std::move(tag));
    if (helper)
        helpers.emplace(key, helper);
    return helper;
}

bool JTDBSource::removeHelperWithUserID(std::string_view userID, std::string_view corpID)
{
    if (!key4DBHelperWithUserID(userID, corpID))
        return true;
    std::lock_guard lock(registryMutex());
    registry().erase(registryKey(userID, corpID));
    return true;
}
