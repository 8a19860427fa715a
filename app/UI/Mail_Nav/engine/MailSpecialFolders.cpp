/*
 * Searches the folder list in up to two passes, driven by one rule per role. The flag pass returns
 * at its first hit. The name pass has to see the whole list, since a later folder may lie nearer
 * the top. isSpecialFolder() runs the same search and compares paths, so both give one answer for
 * the same list; nothing is kept between calls.
 */
#include "app/UI/Mail_Nav/engine/MailSpecialFolders.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace mailfolders {

namespace {

struct RoleRule {
    int flag;
    std::array<std::string_view, 2> names;  // the modified UTF-7 Chinese name, the English one
};

RoleRule ruleFor(Role role)
{
    switch (role) {
    case Role::Drafts:
        return { mail::FolderFlagDrafts, { "&g0l6P3ux-", "Drafts" } };
    case Role::Sent:
        return { mail::FolderFlagSentMail, { "&XfJT0ZAB-", "Sent Messages" } };
    case Role::Trash:
        return { mail::FolderFlagTrash, { "&XfJSIJZk-", "Deleted Messages" } };
    }
    // Reached only by a value outside the enum; flag 0 matches no folder in the flag pass.
    return { 0, {} };
}

// The last component of the path and how deep it lies, by the folder's own delimiter.
std::pair<std::string_view, std::size_t> leafAndDepth(const mail::ImapFolder& folder)
{
    std::string_view path = folder.path;
    // Without a delimiter the path has no levels, so all of it is the leaf.
    if (folder.delimiter == 0)
        return { path, 0 };
    const std::size_t depth
        = static_cast<std::size_t>(std::count(path.begin(), path.end(), folder.delimiter));
    // With '/' as delimiter, "Archive/Drafts" gives leaf "Drafts" and depth 1, "Drafts" gives
    // itself and depth 0.
    const std::size_t last = path.rfind(folder.delimiter);
    return { last == std::string_view::npos ? path : path.substr(last + 1), depth };
}

}  // namespace

std::optional<std::string> specialFolderPath(
    const std::vector<mail::ImapFolder>& folders, Role role)
{
    const RoleRule rule = ruleFor(role);
    for (const mail::ImapFolder& folder : folders) {
        if (!(folder.flags & mail::FolderFlagNoSelect) && (folder.flags & rule.flag))
            return folder.path;
    }
    // Points into the caller's vector, so the path is copied out on return.
    const mail::ImapFolder* best = nullptr;
    std::size_t bestDepth = 0;
    for (const mail::ImapFolder& folder : folders) {
        if (folder.flags & mail::FolderFlagNoSelect)
            continue;
        const auto [leaf, depth] = leafAndDepth(folder);
        auto named = [&](std::string_view name) {
            return std::find(rule.names.begin(), rule.names.end(), name) != rule.names.end();
        };
        if (!named(leaf) && !named(folder.pathWithDefaultNamespace))
            continue;
        // Strictly less, so the earlier of two equally deep folders stays: of depths 1, 0, 0 the
        // second folder wins.
        if (!best || depth < bestDepth) {
            best = &folder;
            bestDepth = depth;
        }
    }
    if (!best)
        return std::nullopt;
    return best->path;
}

bool isSpecialFolder(std::string_view path, const std::vector<mail::ImapFolder>& folders, Role role)
{
    const auto chosen = specialFolderPath(folders, role);
    return chosen && *chosen == path;
}

}  // namespace mailfolders
