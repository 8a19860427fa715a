// The per-user, per-corp folders of the app and the small path helpers around them. Every id
// that goes into a path (user, corp, conversation, file name) is checked as one path component
// (see isSafePathComponent), so a path built here always stays under its root; a bad id gives
// nullopt. Nothing here creates a folder except createFolderIfMissing().
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace NSUtil {

// True for a non-empty name that holds no "/" and no NUL and is not "." or "..".
[[nodiscard]] bool isSafePathComponent(std::string_view name);
// The stricter pattern for ids that name files and keys: 1 to 64 of [A-Za-z0-9_-].
[[nodiscard]] bool isPlainID(std::string_view id);

// The name a file from outside (a mail attachment, a cloud file) is stored under: `prefix`
// then `name`, as one path component of at most `maxBytes` bytes (cut on a UTF-8 boundary),
// with "/", "\", NUL and control characters each turned into "_". It ends in the extension
// the file's viewer is chosen by (getFileTypeWithFileName: the text after the last ".", the
// whole name when it has none), so that what the desktop reads from the stored name is what
// the screen read: a long name is cut before its extension, and a name that is a type's
// extension on its own gets it added ("zip" with the prefix "9-" is kept as "9-zip.zip").
// nullopt when nothing usable is left ("", "." or "..").
[[nodiscard]] std::optional<std::string> storedFileName(
    std::string_view prefix, std::string_view name, std::size_t maxBytes = 255);

// <Caches>/orbalt/<user>/<corp>: holds UserCache.db, taskDB.db and temporary voice files.
[[nodiscard]] std::optional<std::string> cacheDir4User(
    std::string_view userID, std::string_view corpID);
// The current user's and corp's cache folder joined with "UserCache.db" (through the installed
// JTCurrentUserProvider); nullopt when nobody is signed in.
[[nodiscard]] std::optional<std::string> dbPath();

// <Documents>/usersCache/<user>/<corp>, and the folders inside it.
[[nodiscard]] std::optional<std::string> userDocumentsDir(
    std::string_view userID, std::string_view corpID);
[[nodiscard]] std::optional<std::string> imCacheDir(
    std::string_view userID, std::string_view corpID);
// <IM cache>/<conversation id>: one conversation's pictures, voice files and group avatar.
[[nodiscard]] std::optional<std::string> sessionCacheDir(
    std::string_view userID, std::string_view corpID, std::string_view sessionID);
[[nodiscard]] std::optional<std::string> contactsCacheDir(
    std::string_view userID, std::string_view corpID);
[[nodiscard]] std::optional<std::string> mailCacheDir(
    std::string_view userID, std::string_view corpID);
// <Documents>/cloudDiscCache/<user>/<corp>.
[[nodiscard]] std::optional<std::string> cloudDiscCacheDir(
    std::string_view userID, std::string_view corpID);
// How message records name their files: "/usersCache/<user>/<corp>/IM_Cache/<session>/<file>",
// relative to Documents; and the full path (Documents followed by that text).
[[nodiscard]] std::optional<std::string> messageFileRelativePath(std::string_view userID,
    std::string_view corpID, std::string_view sessionID, std::string_view fileName);
[[nodiscard]] std::optional<std::string> messageFileFullPath(std::string_view userID,
    std::string_view corpID, std::string_view sessionID, std::string_view fileName);

// `relative` appended to Documents, Caches, Library or tmp; nullopt unless it is a relative
// path that stays under that folder (no "..", not absolute, no NUL).
[[nodiscard]] std::optional<std::string> filePathOfDocuments(std::string_view relative);
[[nodiscard]] std::optional<std::string> filePathOfCaches(std::string_view relative);
[[nodiscard]] std::optional<std::string> filePathOfLibrary(std::string_view relative);
[[nodiscard]] std::optional<std::string> filePathOfTmp(std::string_view relative);

// The part of an IM address before its first "@" (all of it when there is none).
[[nodiscard]] std::string deleteOpenFireName(std::string_view address);

// Creates `path` with its parents when it does not exist yet; errors are ignored (the later
// file operation reports its own failure).
void createFolderIfMissing(const std::string& path);

}  // namespace NSUtil
