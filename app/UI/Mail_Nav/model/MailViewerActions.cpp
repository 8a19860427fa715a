/*
 * Maps message flags, folders, sheet titles and file types to what the viewer's toolbar offers or
 * opens. The functions share no state and do not call each other. Sheet entries are recognised by
 * their displayed text, so composeKindFor() depends on the same constants being used as titles.
 */
#include "app/UI/Mail_Nav/model/MailViewerActions.h"

#include "app/UI/Mail_Nav/engine/MailSpecialFolders.h"

#include "platform/mail/ImapMessage.h"

#include <cctype>
#include <cstdio>

namespace mailviewer {

std::vector<MarkEntry> markEntries(int flags)
{
    // The title names the change, not the current state: a seen message offers "标记未读" with kind 1,
    // which removes the flag.
    const bool seen = flags & mail::MessageFlagSeen;
    const bool flagged = flags & mail::MessageFlagFlagged;
    return {
        { seen ? "标记未读" : "标记已读", mail::MessageFlagSeen, seen ? 1 : 0 },
        { flagged ? "取消标星" : "标星", mail::MessageFlagFlagged, flagged ? 1 : 0 },
    };
}

std::optional<std::string> trashFolderFor(
    const std::string& folderPath, const std::vector<mail::ImapFolder>& folders)
{
    using mailfolders::Role;
    // Stays the full path when the folder is not in the list or has no short path.
    std::string shortPath = folderPath;
    for (const mail::ImapFolder& folder : folders) {
        if (folder.path == folderPath && !folder.pathWithDefaultNamespace.empty())
            shortPath = folder.pathWithDefaultNamespace;
    }
    const std::string shown = mail::decodeModifiedUtf7(shortPath);
    // Decoding does not translate, so both the Chinese and the English names are listed.
    for (const char* forGood :
        { "已删除", "Deleted Messages", "垃圾箱", "Junk", "草稿箱", "Drafts" }) {
        if (shown == forGood)
            return std::nullopt;
    }
    // Catches trash and drafts folders whose names are not in the list above; junk is recognised
    // by name alone.
    if (mailfolders::isSpecialFolder(folderPath, folders, Role::Trash)
        || mailfolders::isSpecialFolder(folderPath, folders, Role::Drafts))
        return std::nullopt;
    return mailfolders::specialFolderPath(folders, Role::Trash);
}

std::optional<MailComposeRequest::Kind> composeKindFor(std::string_view title)
{
    if (title == kReply)
        return MailComposeRequest::Kind::Reply;
    if (title == kReplyAll)
        return MailComposeRequest::Kind::ReplyAll;
    if (title == kForward)
        return MailComposeRequest::Kind::Forward;
    return std::nullopt;
}

AttachmentViewer viewerForFileType(std::uint32_t fileType)
{
    // mp3 (10) is sound like wma and wav: the web page cannot play it.
    return fileType >= 10 && fileType <= 21 ? AttachmentViewer::MediaPlayer
                                            : AttachmentViewer::WebPage;
}

std::string fileURL(std::string_view path)
{
    std::string url = "file://";
    // Works on UTF-8 bytes: a space becomes "%20" and "é" becomes "%C3%A9". The unsigned type
    // keeps std::isalnum defined and the escape at two digits, which with "%" and the terminator
    // fill the four chars.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

}  // namespace mailviewer
