// The one choice of an account's drafts, sent and trash folders: the server's special-use
// flags first, the names only without them, never a substring of another folder's path.
#include "app/UI/Mail_Nav/engine/MailSpecialFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mailfolders {
namespace {

// Builds folder lists in memory and checks which path specialFolderPath picks from them for one
// role, so no mail server is involved. The parameterized test compares the pick with the expected
// path, or with no pick at all, and then requires isSpecialFolder to agree on the same list. A
// separate test puts the folders that lost the choice to isSpecialFolder, which must reject them.
// List order is part of the input, since ties go to the earlier folder.
mail::ImapFolder folder(
    std::string path, int flags = 0, char delimiter = '/', std::string shortPath = {})
{
    mail::ImapFolder f;
    f.path = std::move(path);
    f.flags = flags;
    f.delimiter = delimiter;
    // Set by a single case: "INBOX.&XfJSIJZk-" with delimiter '/' has no separator to split at, so
    // the name is found through the short path "&XfJSIJZk-", yet the expected answer is still the
    // full path.
    f.pathWithDefaultNamespace = std::move(shortPath);
    return f;
}

struct Case {
    const char* name;
    std::vector<mail::ImapFolder> folders;
    Role role;
    const char* chosen;  // null: none
};

class SpecialFolderPathTest : public testing::TestWithParam<Case> { };

TEST_P(SpecialFolderPathTest, ChoosesTheFolderForTheRole)
{
    const Case& c = GetParam();
    auto chosen = specialFolderPath(c.folders, c.role);
    // Must return before the lines below, because building a std::string from a null pointer is
    // undefined behaviour.
    if (!c.chosen) {
        EXPECT_EQ(chosen, std::nullopt);
        return;
    }
    EXPECT_EQ(chosen, std::optional<std::string>(c.chosen));
    EXPECT_TRUE(isSpecialFolder(c.chosen, c.folders, c.role));
}

using mail::FolderFlagDrafts;
using mail::FolderFlagNoSelect;
using mail::FolderFlagSentMail;
using mail::FolderFlagTrash;

// The lambda turns each case's name into the test's suffix, so names must be unique and hold only
// letters, digits and underscores. As an example of the fallback, "Papierkorb" has the trash flag
// but also NoSelect, so it is passed over and "Deleted Messages" wins by name.
INSTANTIATE_TEST_SUITE_P(, SpecialFolderPathTest,
    testing::Values(
        // Flags.
        Case { "FlagBeatsTheName", { folder("Drafts"), folder("Brouillons", FolderFlagDrafts) },
            Role::Drafts, "Brouillons" },
        Case { "FirstFlaggedInListOrder",
            { folder("INBOX"), folder("Gesendet", FolderFlagSentMail),
                folder("Sent", FolderFlagSentMail) },
            Role::Sent, "Gesendet" },
        Case { "FlagOfAnotherRoleIsNotTaken",
            { folder("Corbeille", FolderFlagTrash), folder("Envoyes", FolderFlagSentMail) },
            Role::Drafts, nullptr },
        Case { "FlaggedButNotSelectableIsSkipped",
            { folder("Papierkorb", FolderFlagTrash | FolderFlagNoSelect),
                folder("Deleted Messages") },
            Role::Trash, "Deleted Messages" },
        Case { "FlaggedDeepFolder",
            { folder("Deleted Messages"), folder("[Mail]/Bin", FolderFlagTrash) }, Role::Trash,
            "[Mail]/Bin" },
        // Names, without any flag for the role.
        Case { "TopLevelNameBeforeANestedOne", { folder("Archive/Drafts"), folder("Drafts") },
            Role::Drafts, "Drafts" },
        Case { "NestedNameWhenItIsTheOnlyOne", { folder("INBOX"), folder("Archive/Drafts") },
            Role::Drafts, "Archive/Drafts" },
        Case { "SameDepthFirstInListOrder", { folder("&g0l6P3ux-"), folder("Drafts") },
            Role::Drafts, "&g0l6P3ux-" },
        Case { "ChineseSent", { folder("INBOX"), folder("&XfJT0ZAB-") }, Role::Sent, "&XfJT0ZAB-" },
        Case { "EnglishTrash", { folder("INBOX"), folder("Deleted Messages") }, Role::Trash,
            "Deleted Messages" },
        Case { "DotDelimitedUnderInbox",
            { folder("INBOX", 0, '.'), folder("INBOX.Drafts", 0, '.') }, Role::Drafts,
            "INBOX.Drafts" },
        Case { "ShortPathUnderTheNamespace", { folder("INBOX.&XfJSIJZk-", 0, '/', "&XfJSIJZk-") },
            Role::Trash, "INBOX.&XfJSIJZk-" },
        Case { "NoSubstringOfAnotherName",
            { folder("MyDrafts"), folder("Drafts old"), folder("Old Sent Messages") }, Role::Drafts,
            nullptr },
        Case { "NoSubstringForSentEither", { folder("Old Sent Messages") }, Role::Sent, nullptr },
        Case { "NamesAreCaseSensitive", { folder("sent messages"), folder("drafts") }, Role::Sent,
            nullptr },
        Case { "UnselectableNamedFolderIsSkipped",
            { folder("Drafts", FolderFlagNoSelect), folder("Work/Drafts") }, Role::Drafts,
            "Work/Drafts" },
        Case { "NoFolders", {}, Role::Drafts, nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MailSpecialFoldersTest, IsSpecialFolderOnlyForTheChosenOne)
{
    // Drafts has two folders matching by name at different depths, and Trash has a flagged folder
    // beside one that matches only by name, so each role has exactly one winner and one loser.
    const std::vector<mail::ImapFolder> folders { folder("Archive/Drafts"), folder("Drafts"),
        folder("Trash", FolderFlagTrash), folder("Deleted Messages") };
    EXPECT_TRUE(isSpecialFolder("Drafts", folders, Role::Drafts));
    EXPECT_FALSE(isSpecialFolder("Archive/Drafts", folders, Role::Drafts));
    EXPECT_TRUE(isSpecialFolder("Trash", folders, Role::Trash));
    EXPECT_FALSE(isSpecialFolder("Deleted Messages", folders, Role::Trash));
    // Being chosen for one role does not carry over: nothing in this list fits Sent.
    EXPECT_FALSE(isSpecialFolder("Drafts", folders, Role::Sent));
}

}  // namespace
}  // namespace mailfolders
