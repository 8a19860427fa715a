// Which of an account's folders holds its drafts, its sent mail and its trash. The one choice
// every screen and the engine make: the folder the server flags for the role (RFC 6154
// \Drafts, \Sent, \Trash, as LIST or XLIST give them); only when no folder carries the flag,
// the folder named for it. Pure functions, any thread.
#pragma once

#include "platform/mail/ImapFolder.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mailfolders {

enum class Role { Drafts, Sent, Trash };

// The path of the account's folder for `role`, or nullopt when it has none:
// 1. the first folder, in list order, flagged for the role;
// 2. else a folder whose last path component (by its delimiter) or short path (the engine's
//    pathWithDefaultNamespace) is one of the role's names, case-sensitive
//    (Drafts "&g0l6P3ux-" or "Drafts", Sent "&XfJT0ZAB-" or "Sent Messages", Trash
//    "&XfJSIJZk-" or "Deleted Messages"), the one nearest the top of the tree, then the first
//    in list order: "Drafts" before "Archive/Drafts".
// Folders that cannot be selected are never chosen.
[[nodiscard]] std::optional<std::string> specialFolderPath(
    const std::vector<mail::ImapFolder>& folders, Role role);

// `path` is the account's folder for `role` (as specialFolderPath chooses it).
[[nodiscard]] bool isSpecialFolder(
    std::string_view path, const std::vector<mail::ImapFolder>& folders, Role role);

}  // namespace mailfolders
