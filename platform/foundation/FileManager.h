// File system operations for every layer. Nothing throws: outside failures come back as
// foundation::Error (domain NSPOSIXErrorDomain, code = errno, or Foundation for bad input).
// Thread-safe; the manager keeps no state.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

struct FileAttributes {
    std::uint64_t size = 0;
    Date modificationDate;
    bool isDirectory = false;
    bool isSymbolicLink = false;
    unsigned permissions = 0;  // the mode bits, e.g. 0600
};

class FileManager {
public:
    using Path = std::filesystem::path;

    [[nodiscard]] static FileManager& defaultManager();

    // Existence ----------------------------------------------------------------------------
    // True when something exists at `path` (a dangling symbolic link counts as absent).
    // `isDirectory`, when given, is set to whether it is a folder.
    [[nodiscard]] bool fileExists(const Path& path, bool* isDirectory = nullptr) const;
    [[nodiscard]] bool directoryExists(const Path& path) const;

    // Folders ------------------------------------------------------------------------------
    // Creates `path`; with intermediates, also the missing parents, and an existing folder is
    // success. Without, the parent must exist and an existing item is EEXIST.
    [[nodiscard]] Status createDirectory(
        const Path& path, bool withIntermediates = true, mode_t mode = 0755) const;
    // Names (not paths) of the entries of `path`, sorted, without "." and "..".
    [[nodiscard]] Result<std::vector<std::string>> contentsOfDirectory(const Path& path) const;

    // Reading and writing ------------------------------------------------------------------
    [[nodiscard]] Result<Data> contents(const Path& path) const;
    [[nodiscard]] Result<std::string> readText(const Path& path) const;
    // Writes `bytes` so that readers see either the old file or the whole new one, even across
    // a crash: a temporary file in the same folder (created with O_EXCL and `mode`), fsync,
    // rename over `path`, fsync of the folder. On failure the temporary file is removed and
    // `path` is untouched. The parent folder must exist.
    [[nodiscard]] Status writeAtomically(
        const Path& path, std::string_view bytes, mode_t mode = 0644) const;
    [[nodiscard]] Status writeAtomically(
        const Path& path, const Data& bytes, mode_t mode = 0644) const;

    // Changing the tree --------------------------------------------------------------------
    // Removes a file, a link (not its target) or a folder with everything in it. A missing
    // item is ENOENT.
    [[nodiscard]] Status removeItem(const Path& path) const;
    // Copies a file or a folder tree. The destination must not exist (EEXIST).
    [[nodiscard]] Status copyItem(const Path& from, const Path& to) const;
    // Moves (renames) an item; across file systems it copies and then removes the source.
    // The destination must not exist (EEXIST).
    [[nodiscard]] Status moveItem(const Path& from, const Path& to) const;

    // Attributes ---------------------------------------------------------------------------
    [[nodiscard]] Result<FileAttributes> attributes(const Path& path) const;
    [[nodiscard]] Result<std::uint64_t> fileSize(const Path& path) const;

    // Paths from outside -------------------------------------------------------------------
    // `root` / `relative` when `relative` is a plain relative path that stays under `root`
    // lexically: not empty, not absolute, no "..", no NUL. nullopt otherwise. Use it for every
    // path built from an id or a name that came from a server or a peer.
    [[nodiscard]] static std::optional<Path> childPath(const Path& root, std::string_view relative);
};

}  // namespace foundation
