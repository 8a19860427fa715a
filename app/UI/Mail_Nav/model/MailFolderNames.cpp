#include "app/UI/Mail_Nav/model/MailFolderNames.h"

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

}  // namespace mailfolders
