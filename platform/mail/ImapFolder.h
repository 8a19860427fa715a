// A folder as the server lists it, and what SELECT tells of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mail {

// Folder flags in the numbering the screens use.
enum ImapFolderFlag : int {
    FolderFlagMarked = 1 << 0,
    FolderFlagUnmarked = 1 << 1,
    FolderFlagNoSelect = 1 << 2,
    FolderFlagNoInferiors = 1 << 3,
    FolderFlagInbox = 1 << 4,
    FolderFlagSentMail = 1 << 5,
    FolderFlagStarred = 1 << 6,
    FolderFlagAllMail = 1 << 7,
    FolderFlagTrash = 1 << 8,
    FolderFlagDrafts = 1 << 9,
    FolderFlagSpam = 1 << 10,
    FolderFlagImportant = 1 << 11,
    FolderFlagArchive = 1 << 12,
};

struct ImapFolder {
    std::string path;  // as on the wire (modified UTF-7), e.g. "INBOX.&XfJT0ZAB-"
    char delimiter = '/';  // 0 when the server has none
    int flags = 0;
    // `path` without the default namespace's prefix; the engine sets it.
    std::string pathWithDefaultNamespace;

    bool operator==(const ImapFolder&) const = default;
};

struct ImapFolderInfo {
    std::uint32_t uidNext = 0;
    std::uint32_t uidValidity = 0;
    std::uint64_t modSequenceValue = 0;
    int messageCount = 0;  // EXISTS
    int firstUnseenUid = 0;
};

// Modified UTF-7 (RFC 3501 5.1.3) both ways. decode() gives U+FFFD for bad sequences.
[[nodiscard]] std::string encodeModifiedUtf7(std::string_view utf8);
[[nodiscard]] std::string decodeModifiedUtf7(std::string_view mutf7);

}  // namespace mail
