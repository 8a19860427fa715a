// The cloud cache's one naming rule. A cloud name comes from another user's upload and may be
// empty, ".", "..", carry a path, control characters or thousands of bytes; none of that may
// reach a path, and the copy keeps the extension the screens chose its viewer by, so the
// desktop never reads another type from the stored name. Downloads write a "<name>.download"
// partial file beside the copy, which never counts as one.
#include "app/storage/JTCloudFileCache.h"

#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

constexpr std::string_view kPartialSuffix = ".download";
// A name leaves room for the partial file's suffix within what Linux file systems hold in one
// component (255 bytes).
constexpr std::size_t kMaxNameBytes = 255 - kPartialSuffix.size();

std::string_view lastComponent(std::string_view name)
{
    std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

JTCloudFileCache::JTCloudFileCache(std::string folder)
    : folder_(std::move(folder))
{
}

std::optional<JTCloudFileCache> JTCloudFileCache::current()
{
    auto provider = JTCurrentUserProvider::current();
    if (!provider || provider->userID().empty())
        return std::nullopt;
    auto folder = NSUtil::cloudDiscCacheDir(provider->userID(), provider->corpID());
    if (!folder)
        return std::nullopt;
    return JTCloudFileCache(*folder);
}

std::optional<std::string> JTCloudFileCache::localName(
    std::string_view fileName, std::string_view suggestedName, std::string_view fileID)
{
    if (auto name = NSUtil::storedFileName("", lastComponent(fileName), kMaxNameBytes))
        return name;
    if (auto name = NSUtil::storedFileName("", lastComponent(suggestedName), kMaxNameBytes))
        return name;
    if (NSUtil::isPlainID(fileID))
        return std::string(fileID);
    return std::nullopt;
}

std::optional<std::string> JTCloudFileCache::versionFolder(
    std::string_view fileID, std::string_view version) const
{
    if (folder_.empty() || !NSUtil::isPlainID(fileID) || !NSUtil::isPlainID(version))
        return std::nullopt;
    return (std::filesystem::path(folder_) / std::string(fileID) / std::string(version)).string();
}

std::optional<std::string> JTCloudFileCache::pathFor(std::string_view fileID,
    std::string_view version, std::string_view fileName, std::string_view suggestedName) const
{
    auto dir = versionFolder(fileID, version);
    auto name = localName(fileName, suggestedName, fileID);
    if (!dir || !name)
        return std::nullopt;
    return (std::filesystem::path(*dir) / *name).string();
}

std::optional<std::string> JTCloudFileCache::existingCopy(
    std::string_view fileID, std::string_view version, std::string_view fileName) const
{
    auto dir = versionFolder(fileID, version);
    if (!dir)
        return std::nullopt;
    std::error_code ec;
    if (auto name = NSUtil::storedFileName("", lastComponent(fileName), kMaxNameBytes)) {
        auto path = std::filesystem::path(*dir) / *name;
        if (std::filesystem::is_regular_file(path, ec))
            return path.string();
        return std::nullopt;
    }
    for (const auto& entry : std::filesystem::directory_iterator(*dir, ec)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && !endsWith(name, kPartialSuffix))
            return entry.path().string();
    }
    return std::nullopt;
}
