// Per-user folders. Ids come from servers and peers, so each is checked as one path component
// before it is joined; the base folders come from foundation::AppHome.
#include "app/storage/UserFolders.h"

#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"

#include <mutex>

namespace {

std::mutex gProviderMutex;
std::shared_ptr<JTCurrentUserProvider> gProvider;

std::optional<std::string> join(
    const std::filesystem::path& root, std::initializer_list<std::string_view> components)
{
    std::filesystem::path path = root;
    for (std::string_view component : components) {
        if (!NSUtil::isSafePathComponent(component))
            return std::nullopt;
        path /= std::string(component);
    }
    return path.string();
}

std::optional<std::string> under(const std::filesystem::path& root, std::string_view relative)
{
    auto path = foundation::FileManager::childPath(root, relative);
    if (!path)
        return std::nullopt;
    return path->string();
}

}  // namespace

void JTCurrentUserProvider::install(std::shared_ptr<JTCurrentUserProvider> provider)
{
    std::lock_guard lock(gProviderMutex);
    gProvider = std::move(provider);
}

std::shared_ptr<JTCurrentUserProvider> JTCurrentUserProvider::current()
{
    std::lock_guard lock(gProviderMutex);
    return gProvider;
}

namespace NSUtil {

bool isSafePathComponent(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

bool isPlainID(std::string_view id)
{
    if (id.empty() || id.size() > 64)
        return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<std::string> cacheDir4User(std::string_view userID, std::string_view corpID)
{
    return join(foundation::AppHome::caches(), { "orbalt", userID, corpID });
}

std::optional<std::string> dbPath()
{
    auto provider = JTCurrentUserProvider::current();
    if (!provider)
        return std::nullopt;
    auto folder = cacheDir4User(provider->userID(), provider->corpID());
    if (!folder)
        return std::nullopt;
    return *folder + "/UserCache.db";
}

std::optional<std::string> userDocumentsDir(std::string_view userID, std::string_view corpID)
{
    return join(foundation::AppHome::documents(), { "usersCache", userID, corpID });
}

std::optional<std::string> imCacheDir(std::string_view userID, std::string_view corpID)
{
    return join(foundation::AppHome::documents(), { "usersCache", userID, corpID, "IM_Cache" });
}

std::optional<std::string> sessionCacheDir(
    std::string_view userID, std::string_view corpID, std::string_view sessionID)
{
    return join(
        foundation::AppHome::documents(), { "usersCache", userID, corpID, "IM_Cache", sessionID });
}

std::optional<std::string> contactsCacheDir(std::string_view userID, std::string_view corpID)
{
    return join(
        foundation::AppHome::documents(), { "usersCache", userID, corpID, "ContactsCache" });
}

std::optional<std::string> mailCacheDir(std::string_view userID, std::string_view corpID)
{
    return join(
        foundation::AppHome::documents(), { "usersCache", userID, corpID, "MailCore2Cache" });
}

std::optional<std::string> cloudDiscCacheDir(std::string_view userID, std::string_view corpID)
{
    return join(foundation::AppHome::documents(), { "cloudDiscCache", userID, corpID });
}

std::optional<std::string> messageFileRelativePath(std::string_view userID, std::string_view corpID,
    std::string_view sessionID, std::string_view fileName)
{
    auto path = join("/", { "usersCache", userID, corpID, "IM_Cache", sessionID, fileName });
    return path;
}

std::optional<std::string> messageFileFullPath(std::string_view userID, std::string_view corpID,
    std::string_view sessionID, std::string_view fileName)
{
    auto relative = messageFileRelativePath(userID, corpID, sessionID, fileName);
    if (!relative)
        return std::nullopt;
    return foundation::AppHome::documents().string() + *relative;
}

std::optional<std::string> filePathOfDocuments(std::string_view relative)
{
    return under(foundation::AppHome::documents(), relative);
}

std::optional<std::string> filePathOfCaches(std::string_view relative)
{
    return under(foundation::AppHome::caches(), relative);
}

std::optional<std::string> filePathOfLibrary(std::string_view relative)
{
    return under(foundation::AppHome::library(), relative);
}

std::optional<std::string> filePathOfTmp(std::string_view relative)
{
    return under(foundation::AppHome::tmp(), relative);
}

std::string deleteOpenFireName(std::string_view address)
{
    return std::string(address.substr(0, address.find('@')));
}

void createFolderIfMissing(const std::string& path)
{
    auto& files = foundation::FileManager::defaultManager();
    if (!files.fileExists(path))
        (void)files.createDirectory(path);
}

}  // namespace NSUtil
