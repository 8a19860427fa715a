/*
 * Turns server folder paths into the labels the home screen shows and puts an account's folders in
 * the order it lists them. Both displayName() overloads end in one exact-match table, with
 * modified UTF-7 decoding as the fallback. homeOrder() gives each folder a small integer rank and
 * sorts by it stably, so folders of equal rank keep the order they came in.
 */
#include "app/UI/Mail_Nav/model/MailFolderNames.h"

#include "app/UI/Mail_Nav/engine/MailSpecialFolders.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace mailfolders {

std::string displayName(std::string_view shortPath)
{
    static constexpr std::pair<std::string_view, const char*> kKnown[] = {
        { "INBOX", "收件箱" },
        { "Sent Messages", "发件箱" },
        { "Drafts", "草稿箱" },
        { "Deleted Messages", "已删除" },
        { "Junk", "垃圾箱" },
    };
    for (const auto& [name, shown] : kKnown) {
        if (shortPath == name)
            return shown;
    }
    // A name with no "&" is plain ASCII on the wire; decoding leaves it as it is.
    return mail::decodeModifiedUtf7(shortPath);
}

std::string displayName(const mail::ImapFolder& folder)
{
    return displayName(
        folder.pathWithDefaultNamespace.empty() ? folder.path : folder.pathWithDefaultNamespace);
}

std::vector<mail::ImapFolder> homeOrder(std::vector<mail::ImapFolder> folders)
{
    // Ranks run 0 inbox, 1 sent, 2 drafts, 3 trash, 4 junk, 5 the rest: r steps past each role
    // that did not match, so it is 4 once the loop falls through.
    auto rank = [&](const mail::ImapFolder& folder) {
        if (folder.flags & mail::FolderFlagInbox || folder.path == "INBOX"
            || folder.pathWithDefaultNamespace == "INBOX")
            return 0;
        int r = 1;
        for (Role role : { Role::Sent, Role::Drafts, Role::Trash }) {
            if (isSpecialFolder(folder.path, folders, role))
                return r;
            ++r;
        }
        if (folder.flags & mail::FolderFlagSpam || folder.pathWithDefaultNamespace == "Junk")
            return r;
        return r + 1;
    };
    std::vector<std::pair<int, mail::ImapFolder>> ranked;
    ranked.reserve(folders.size());
    // Folders are copied rather than moved, because rank() hands the complete `folders` list to
    // isSpecialFolder() for each one.
    for (const mail::ImapFolder& folder : folders)
        ranked.emplace_back(rank(folder), folder);
    std::stable_sort(ranked.begin(), ranked.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<mail::ImapFolder> out;
    out.reserve(ranked.size());
    for (auto& entry : ranked)
        out.push_back(std::move(entry.second));
    return out;
}

}  // namespace mailfolders
