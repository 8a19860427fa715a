// The viewer's toolbar decisions without views: the mark sheet's entries from the message's
// flags, where "删除" sends a message, which composer a reply entry opens, and the address of a
// stored attachment. Pure functions.
#pragma once

#include "app/UI/Mail_Nav/internal/MailRoutes.h"

#include "platform/mail/ImapFolder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mailviewer {

struct MarkEntry {
    std::string title;
    int flag = 0;  // 1 seen, 4 flagged
    int kind = 0;  // 0 add, 1 remove
};
// "标记已读"/"标记未读", then "标星"/"取消标星".
[[nodiscard]] std::vector<MarkEntry> markEntries(int flags);

inline constexpr const char* kDeleteForGood = "永久删除";
inline constexpr const char* kDelete = "删除";
// The trash folder "删除" copies the message to (mailfolders::specialFolderPath); nullopt
// deletes for good: in the trash, junk and drafts folders themselves (by the short path the
// list shows, or as the account's trash or drafts folder), and when the account has no trash.
[[nodiscard]] std::optional<std::string> trashFolderFor(
    const std::string& folderPath, const std::vector<mail::ImapFolder>& folders);

inline constexpr const char* kReply = "回复";
inline constexpr const char* kReplyAll = "回复全部";
inline constexpr const char* kForward = "转发";
// The composer kind of a reply sheet entry; nullopt for others (cancel).
[[nodiscard]] std::optional<MailComposeRequest::Kind> composeKindFor(std::string_view title);

// "file://" and the path with everything but unreserved characters and "/" percent-escaped.
[[nodiscard]] std::string fileURL(std::string_view path);

}  // namespace mailviewer
