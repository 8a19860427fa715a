// The cloud cache's one naming rule. A cloud name comes from another user's upload and may be
// empty, ".", "..", carry a path, control characters or thousands of bytes; none of that may
// reach a path. Downloads write a "<name>.download" partial file beside the copy, which never
// counts as one.
#include "app/storage/JTCloudFileCache.h"

#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

constexpr std::size_t kMaxNameBytes = 255;  // what Linux file systems hold in one component
constexpr std::string_view kPartialSuffix = ".download";

bool hasControlCharacters(std::string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f)
            return true;
        // U+0080 to U+009F, the C1 controls, in UTF-8.
        if (c == 0xc2 && i + 1 < name.size()) {
            auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9f)
                return true;
        }
    }
    return false;
}

bool isStorableName(std::string_view name)
{
    return name.size() <= kMaxNameBytes && NSUtil::isSafePathComponent(name)
        && !hasControlCharacters(name) && name.find('\\') == std::string_view::npos;
}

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
    if (std::string_view last = lastComponent(fileName); isStorableName(last))
        return std::string(last);
    if (std::string_view last = lastComponent(suggestedName); isStorableName(last))
        return std::string(last);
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
    if (isStorableName(lastComponent(fileName))) {
        auto path = std::filesystem::path(*dir) / std::string(lastComponent(fileName));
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
