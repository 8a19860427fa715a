// Per-user folders. Ids come from servers and peers, so each is checked as one path component
// before it is joined; the base folders come from foundation::AppHome.
#include "app/storage/UserFolders.h"

#include "app/storage/DataHelpers.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"

#include <cassert>
#include <mutex>

namespace {

// An extension longer than this is no type's and is not kept apart from the rest of the name.
constexpr std::size_t kMaxKeptExtensionBytes = 16;

// Held by install() while it swaps gProvider and by current() while it copies it, since a
// shared_ptr object may not be written on one thread and read on another without a lock.
std::mutex gProviderMutex;
std::shared_ptr<JTCurrentUserProvider> gProvider;

// Checks each component before appending it, because appending an absolute path replaces what came
// before: "/x" would drop `root`. An empty one is refused too, as it would add no level and the
// next component would land one folder too high. The first refusal gives nullopt for the whole
// path.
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

// `text` with path separators, NUL and control characters (C0, DEL, and C1 in UTF-8) each
// turned into "_".
std::string withoutControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed the bytes of non-ASCII text are negative and
        // would all pass the `< 0x20` test below.
        const auto c = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F are the byte pairs C2 80 to C2 9F in UTF-8. Such a pair becomes a
        // single "_", so its second byte is skipped as well; C2 A9 and the like fall through and
        // are kept.
        if (c == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                out += '_';
                ++i;
                continue;
            }
        }
        out += (c < 0x20 || c == 0x7f || c == '/' || c == '\\') ? '_' : static_cast<char>(c);
    }
    return out;
}

// At most `limit` bytes of `text`, without splitting a UTF-8 sequence.
std::string cutUtf8(std::string text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    // text[end] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the
    // cut would fall inside a sequence, so it moves back to the lead byte. With bytes 61 C3 A9 and
    // limit 2, end goes from 2 to 1 and only "a" is left.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// Unlike join(), this takes a whole relative path, which may have several components, and leaves
// the check to childPath().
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
    // The caller gets its own reference, so the provider stays alive for it even if install()
    // replaces it right afterwards.
    std::lock_guard lock(gProviderMutex);
    return gProvider;
}

namespace NSUtil {

bool isSafePathComponent(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> storedFileName(
    std::string_view prefix, std::string_view name, std::size_t maxBytes)
{
    // An extension taken after a dot has at most 16 bytes, so with maxBytes of 18 or more the
    // unsigned subtraction below leaves at least one byte for the stem and can't wrap.
    assert(maxBytes > kMaxKeptExtensionBytes + 1 && "room for a name before its extension");
    std::string stem = std::string(prefix) + std::string(name);
    std::string extension;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        // The whole name chose the viewer: it is kept as the extension too.
        if (getFileTypeWithFileName(name) != 0)
            extension = name;
    } else if (dot + 1 < name.size() && name.size() - dot - 1 <= kMaxKeptExtensionBytes) {
        // "a.b.pdf" with the prefix "9-" splits into "9-a.b" and "pdf". A name ending in a dot, or
        // with more than 16 bytes after it, skips this branch and stays whole in the stem.
        stem = std::string(prefix) + std::string(name.substr(0, dot));
        extension = name.substr(dot + 1);
    }
    // The extension is measured before it is cleaned, which is sound because cleaning can shorten
    // a text but not lengthen it. With 255 bytes and "pdf", the stem gets 251, then come the dot
    // and 3 bytes.
    std::string stored = extension.empty()
        ? cutUtf8(withoutControls(stem), maxBytes)
        : cutUtf8(withoutControls(stem), maxBytes - 1 - extension.size()) + "."
            + withoutControls(extension);
    // Separators and NUL are "_" by now, so these three are the only results isSafePathComponent()
    // would still refuse.
    if (stored.empty() || stored == "." || stored == "..")
        return std::nullopt;
    return stored;
}

bool isPlainID(std::string_view id)
{
    if (id.empty() || id.size() > 64)
        return false;
    // The ranges are spelled out so that the locale has no say, as it would with isalnum. A dot is
    // outside them, so "." and ".." fail here too.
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
    // Fetched once, so both ids are asked of the same provider even if another is installed
    // meanwhile. An empty id from it ends in nullopt through join().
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

// The folder names here are repeated in messageFileRelativePath(); change them together, or
// message records will name files in a folder other than this one.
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
    // The root "/" gives the result its leading slash, as in
    // "/usersCache/u1/c1/IM_Cache/s1/a.png", which messageFileFullPath() relies on.
    auto path = join("/", { "usersCache", userID, corpID, "IM_Cache", sessionID, fileName });
    return path;
}

std::optional<std::string> messageFileFullPath(std::string_view userID, std::string_view corpID,
    std::string_view sessionID, std::string_view fileName)
{
    auto relative = messageFileRelativePath(userID, corpID, sessionID, fileName);
    if (!relative)
        return std::nullopt;
    // Joined as text on purpose: the relative part starts with "/", so the path operator would
    // take it as absolute and discard the Documents folder.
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
    // Without an "@", find() gives npos and substr() then returns the whole address; "@host" gives
    // an empty string.
    return std::string(address.substr(0, address.find('@')));
}

void createFolderIfMissing(const std::string& path)
{
    auto& files = foundation::FileManager::defaultManager();
    if (!files.fileExists(path))
        (void)files.createDirectory(path);
}

}  // namespace NSUtil
