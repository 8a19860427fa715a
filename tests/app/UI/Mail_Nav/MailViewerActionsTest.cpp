// The viewer's toolbar decisions: mark entries, where a delete goes, reply kinds, attachment
// viewers and file addresses.
#include "app/UI/Mail_Nav/model/MailViewerActions.h"

#include "platform/mail/ImapMessage.h"

#include <gtest/gtest.h>

namespace {

// Checks the viewer's decisions as plain functions, from inputs to a returned value, with no
// window, engine or server. Most tests walk a table or a range and name the current row through
// SCOPED_TRACE, so a failure tells which input broke. The delete test also depends on the order,
// names and flags of the folder lists it builds with folder().
TEST(MailViewerActionsTest, MarkEntriesFollowTheFlags)
{
    struct Case {
        int flags;
        const char* first;
        int firstKind;
        const char* second;
        int secondKind;
    };
    // Seen decides the first entry and Flagged the second, each on its own; Answered in the last
    // row changes neither.
    for (Case c : { Case { 0, "标记已读", 0, "标星", 0 },
             Case { mail::MessageFlagSeen, "标记未读", 1, "标星", 0 },
             Case { mail::MessageFlagFlagged, "标记已读", 0, "取消标星", 1 },
             Case { mail::MessageFlagSeen | mail::MessageFlagFlagged | mail::MessageFlagAnswered,
                 "标记未读", 1, "取消标星", 1 } }) {
        SCOPED_TRACE(c.flags);
        auto entries = mailviewer::markEntries(c.flags);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].title, c.first);
        // The flag stays the same in both directions and kind tells them apart: 0 offers to set
        // the mark, 1 to take it off. An unread mail gives flag 1 with kind 0, a read one flag 1
        // with kind 1.
        EXPECT_EQ(entries[0].flag, 1);
        EXPECT_EQ(entries[0].kind, c.firstKind);
        EXPECT_EQ(entries[1].title, c.second);
        EXPECT_EQ(entries[1].flag, 4);
        EXPECT_EQ(entries[1].kind, c.secondKind);
    }
}

// Sets no flags, so a folder built here can be recognised by its names alone unless the test adds
// a flag afterwards.
mail::ImapFolder folder(std::string path, std::string shortPath)
{
    mail::ImapFolder f;
    f.path = std::move(path);
    f.pathWithDefaultNamespace = std::move(shortPath);
    return f;
}

TEST(MailViewerActionsTest, DeleteGoesToTheTrashOrForGood)
{
    // Here the full path has an "INBOX." prefix that the short path lacks. The expected trash is
    // the full path, so returning the short one would fail.
    const std::vector<mail::ImapFolder> chinese { folder("INBOX", "INBOX"),
        folder("INBOX.&XfJSIJZk-", "&XfJSIJZk-"), folder("INBOX.&V4NXPnux-", "&V4NXPnux-"),
        folder("INBOX.&g0l6P3ux-", "&g0l6P3ux-") };
    const std::vector<mail::ImapFolder> english { folder("INBOX", "INBOX"),
        folder("Deleted Messages", "Deleted Messages"), folder("Junk", "Junk"),
        folder("Drafts", "Drafts"), folder("Sent Messages", "Sent Messages") };
    const std::vector<mail::ImapFolder> noTrash { folder("INBOX", "INBOX"),
        folder("Archive", "Archive") };
    // The server flags its own folders; a folder that is only named "Deleted Messages" deeper
    // down is not the trash.
    std::vector<mail::ImapFolder> flagged { folder("INBOX", "INBOX"),
        folder("Archive/Deleted Messages", "Archive/Deleted Messages"),
        folder("Corbeille", "Corbeille"), folder("Brouillons", "Brouillons") };
    // Neither of these two names is known as trash or drafts, so only the flags can identify them.
    flagged[2].flags = mail::FolderFlagTrash;
    flagged[3].flags = mail::FolderFlagDrafts;
    // The nested folder is listed before the top-level one, so a search that took the first path
    // ending in the right name would pick the wrong folder.
    const std::vector<mail::ImapFolder> nested { folder("INBOX", "INBOX"),
        folder("Archive/Deleted Messages", "Archive/Deleted Messages"),
        folder("Deleted Messages", "Deleted Messages") };
    struct Case {
        const char* name;
        const std::vector<mail::ImapFolder>* folders;
        const char* from;
        const char* trash;  // null: for good
    };
    // Null covers two situations: the mail already lies in trash, junk or drafts, or the account
    // has no trash folder. A mail in "Archive/Deleted Messages" still moves to "Corbeille",
    // because its own folder is not taken for the trash.
    for (Case c : { Case { "inbox, Chinese trash", &chinese, "INBOX", "INBOX.&XfJSIJZk-" },
             Case { "in the trash", &chinese, "INBOX.&XfJSIJZk-", nullptr },
             Case { "in junk", &chinese, "INBOX.&V4NXPnux-", nullptr },
             Case { "in drafts", &chinese, "INBOX.&g0l6P3ux-", nullptr },
             Case { "inbox, English trash", &english, "INBOX", "Deleted Messages" },
             Case { "sent, English trash", &english, "Sent Messages", "Deleted Messages" },
             Case { "English trash itself", &english, "Deleted Messages", nullptr },
             Case { "English junk", &english, "Junk", nullptr },
             Case { "no trash at all", &noTrash, "INBOX", nullptr },
             Case { "inbox, flagged trash", &flagged, "INBOX", "Corbeille" },
             Case { "flagged trash itself", &flagged, "Corbeille", nullptr },
             Case { "flagged drafts", &flagged, "Brouillons", nullptr },
             Case { "named trash deeper down", &flagged, "Archive/Deleted Messages", "Corbeille" },
             Case {
                 "top-level trash before a nested one", &nested, "INBOX", "Deleted Messages" } }) {
        SCOPED_TRACE(c.name);
        auto trash = mailviewer::trashFolderFor(c.from, *c.folders);
        if (!c.trash)
            EXPECT_EQ(trash, std::nullopt);
        else
            EXPECT_EQ(trash, std::optional<std::string>(c.trash));
    }
}

TEST(MailViewerActionsTest, ReplyEntriesOpenTheirComposer)
{
    using Kind = MailComposeRequest::Kind;
    EXPECT_EQ(mailviewer::composeKindFor("回复"), Kind::Reply);
    EXPECT_EQ(mailviewer::composeKindFor("回复全部"), Kind::ReplyAll);
    EXPECT_EQ(mailviewer::composeKindFor("转发"), Kind::Forward);
    // Cancel maps to no kind, so a caller has to handle the empty result before opening a
    // composer.
    EXPECT_EQ(mailviewer::composeKindFor("取消"), std::nullopt);
}

TEST(MailViewerActionsTest, AudioAndVideoPlayEverythingElseOpensAsAPage)
{
    // The range runs past both ends of the playable codes 10 to 21, so 9 and 22 pin the boundaries
    // as web pages.
    for (std::uint32_t code = 0; code <= 22; ++code) {
        SCOPED_TRACE(code);
        const bool plays = code >= 10 && code <= 21;
        EXPECT_EQ(mailviewer::viewerForFileType(code),
            plays ? mailviewer::AttachmentViewer::MediaPlayer
                  : mailviewer::AttachmentViewer::WebPage);
    }
}

TEST(MailViewerActionsTest, FileAddressesEscapeThePath)
{
    // A raw # would begin a fragment and a raw ? a query, cutting the path short. Slashes stay as
    // separators.
    EXPECT_EQ(mailviewer::fileURL("/home/u/Documents/a b#c?.pdf"),
        "file:///home/u/Documents/a%20b%23c%3F.pdf");
    // Non-ASCII text is escaped byte by byte in UTF-8, so each of these two characters becomes
    // three escapes.
    EXPECT_EQ(mailviewer::fileURL("/d/报告.html"), "file:///d/%E6%8A%A5%E5%91%8A.html");
}

}  // namespace
