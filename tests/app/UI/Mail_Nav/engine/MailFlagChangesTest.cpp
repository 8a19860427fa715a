// What a header page takes of the flag changes made while it was on its way, and how long a
// change is kept.
#include "app/UI/Mail_Nav/engine/internal/MailFlagChanges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mail::StoreFlagsKind;
using mailflags::MailFlagChanges;

mail::ImapMessage message(std::uint32_t uid, int flags, std::uint32_t validity = 7)
{
    mail::ImapMessage m;
    m.uid = uid;
    m.uidValidity = validity;
    m.flags = flags;
    return m;
}

// Steps in order: 'p' a page starts, 'c' the change (answered on UID 1) is made, 'k' the server
// confirms it, 'r' it refuses it, 'e' the page ends with UID 1 unanswered.
struct Case {
    const char* name;
    std::string steps;
    bool pageCarriesTheChange;
    std::size_t keptAfter;
};

class MailFlagChangesTest : public testing::TestWithParam<Case> { };

TEST_P(MailFlagChangesTest, APageTakesTheChangesTheServerMayNotHaveMade)
{
    const Case& c = GetParam();
    MailFlagChanges changes;
    const MailFlagChanges::Key key { "alice@orbalt.test", "INBOX" };
    std::uint64_t page = 0;
    std::uint64_t change = 0;
    std::vector<mail::ImapMessage> answered;
    for (char step : c.steps) {
        switch (step) {
        case 'p':
            page = changes.pageStarted(key);
            break;
        case 'c':
            change = changes.changed(key, message(1, 0), StoreFlagsKind::Add, 2);
            break;
        case 'k':
            changes.confirmed(key, change);
            break;
        case 'r':
            changes.refused(key, change);
            break;
        case 'e':
            answered = { message(1, 1), message(2, 0) };
            changes.pageEnded(key, page, &answered);
            break;
        }
    }
    ASSERT_EQ(answered.size(), 2u);
    EXPECT_EQ(answered[0].flags, c.pageCarriesTheChange ? 1 | 2 : 1);
    EXPECT_EQ(answered[1].flags, 0);
    EXPECT_EQ(changes.keptCount(key), c.keptAfter);
}

INSTANTIATE_TEST_SUITE_P(, MailFlagChangesTest,
    testing::Values(Case { "ChangeWhileThePageIsOnItsWay", "pcek", true, 0 },
        Case { "ConfirmedWhileThePageIsOnItsWay", "pcke", true, 0 },
        Case { "MadeBeforeThePageStartedNotYetConfirmed", "cpek", true, 0 },
        Case { "ConfirmedBeforeThePageStarted", "ckpe", false, 0 },
        Case { "RefusedBeforeThePageEnded", "pcre", false, 0 },
        Case { "StillUnconfirmedAfterThePage", "pce", true, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

// A change of another folder, or of the same UID under another UIDVALIDITY, is no change of
// the page's messages.
TEST(MailFlagChangesOtherTest, OtherFoldersAndValiditiesAreLeftAlone)
{
    MailFlagChanges changes;
    const MailFlagChanges::Key inbox { "alice@orbalt.test", "INBOX" };
    const MailFlagChanges::Key sent { "alice@orbalt.test", "Sent" };
    const std::uint64_t page = changes.pageStarted(inbox);
    (void)changes.changed(sent, message(1, 0), StoreFlagsKind::Add, 2);
    (void)changes.changed(inbox, message(2, 0, 8), StoreFlagsKind::Add, 4);
    (void)changes.changed(inbox, message(3, 1), StoreFlagsKind::Remove, 1);
    std::vector<mail::ImapMessage> answered = { message(1, 0), message(2, 0), message(3, 1 | 4) };
    changes.pageEnded(inbox, page, &answered);
    EXPECT_EQ(answered[0].flags, 0);
    EXPECT_EQ(answered[1].flags, 0);
    EXPECT_EQ(answered[2].flags, 4);
    // A closed account's pages never end; a change not yet answered stays until it is.
    const std::uint64_t pending = changes.changed(sent, message(4, 0), StoreFlagsKind::Add, 2);
    (void)changes.pageStarted(sent);
    changes.pagesCancelled("alice@orbalt.test");
    EXPECT_EQ(changes.keptCount(sent), 2u);
    changes.confirmed(sent, pending);
    EXPECT_EQ(changes.keptCount(sent), 1u);
}

}  // namespace
