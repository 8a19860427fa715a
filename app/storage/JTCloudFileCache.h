// Where downloaded cloud-disk files live on this device: one folder per file version,
// <cloudDiscCacheDir>/<fileID>/<version>/<name>, so two files that share a display name (or
// one file's two versions) never overwrite each other, and every path stays under the cache
// folder. Every screen that stores or looks up a cloud file (folder list, download, picture
// viewer, the chat's bubble) goes through here. Plain values; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class JTCloudFileCache {
public:
    // `folder` is cloudDiscCacheDir(user, corp).
    explicit JTCloudFileCache(std::string folder);
    // The signed-in user's cache (through the installed JTCurrentUserProvider); nullopt when
    // nobody is signed in or the ids cannot name a folder.
    [[nodiscard]] static std::optional<JTCloudFileCache> current();

    [[nodiscard]] const std::string& folder() const { return folder_; }

    // The name a copy is stored under: the last "/" component of `fileName` made safe
    // (NSUtil::storedFileName: control characters turned into "_", cut to 246 bytes, so that
    // the partial "<name>.download" fits too, before the extension the screens chose its
    // viewer by), else, when nothing of it is left ("",
    // "." or ".."), `suggestedName` under the same rule, else `fileID`. nullopt when none of
    // them qualifies.
    [[nodiscard]] static std::optional<std::string> localName(
        std::string_view fileName, std::string_view suggestedName, std::string_view fileID);

    // <folder>/<fileID>/<version>; nullopt when either id is not plain (NSUtil::isPlainID):
    // such a file is shown online and never kept.
    [[nodiscard]] std::optional<std::string> versionFolder(
        std::string_view fileID, std::string_view version) const;
    // Where a copy of the file is (or will be) stored; nullopt as for versionFolder().
    [[nodiscard]] std::optional<std::string> pathFor(std::string_view fileID,
        std::string_view version, std::string_view fileName,
        std::string_view suggestedName = {}) const;
    // The stored copy, when one exists: pathFor() with no suggested name, or, when nothing of
    // the cloud name was left, the one finished file in the version's folder (stored under the
    // suggested name or the id).
    [[nodiscard]] std::optional<std::string> existingCopy(
        std::string_view fileID, std::string_view version, std::string_view fileName) const;

private:
    std::string folder_;
};
