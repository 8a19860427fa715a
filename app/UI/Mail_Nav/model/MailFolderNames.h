// The name the mail home screen shows for a folder: the five well-known short paths in
// Chinese, any other short path as itself (modified UTF-7 decoded for the eye).
#pragma once

#include "platform/mail/ImapFolder.h"

#include <string>
#include <string_view>
#include <vector>

namespace mailfolders {

// "INBOX" 收件箱, "Sent Messages" 发件箱, "Drafts" 草稿箱, "Deleted Messages" 已删除,
// "Junk" 垃圾箱, compared whole; anything else decoded from modified UTF-7.
[[nodiscard]] std::string displayName(std::string_view shortPath);
// The folder's short path, or its path when the engine has set none.
[[nodiscard]] std::string displayName(const mail::ImapFolder& folder);

// The order the mail home screen lists an account's folders in: the well-known ones first, in
// the order the screen's name table has them (inbox, sent, drafts, trash, each as
// specialFolderPath chooses it, then junk by its \Junk flag or the short path "Junk"), then
// every other folder in the server's order.
[[nodiscard]] std::vector<mail::ImapFolder> homeOrder(std::vector<mail::ImapFolder> folders);

}  // namespace mailfolders
