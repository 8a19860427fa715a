// The list's page arithmetic: the worked folders of 25, 7 and 0 messages, deletions lowering
// the count, pages that overlap the rows shown, the count running out, sync answers and rows
// put back after a refused deletion.
#include "app/UI/Mail_Nav/model/MailListPaging.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Page = MailListPaging::PageRequest;

// UID and sequence number are the same here, so a UID seen in the rows can be read directly as a
// position in the server's folder.
mail::ImapMessage message(std::uint32_t uid)
{
    mail::ImapMessage m;
    m.uid = uid;
    m.sequenceNumber = uid;
    return m;
}

// The server's answer to a page: sequence numbers start + 1 .. start + count of a folder whose
// message i has UID i, ascending.
std::vector<mail::ImapMessage> answer(const Page& page, std::uint32_t folderSize)
{
    std::vector<mail::ImapMessage> out;
    // start counts the messages skipped from the oldest end: { 15, 10 } begins at number 16 and
    // ends at 25. Zero or less begins at 1, as sequence numbers do.
    const auto first = static_cast<std::uint32_t>(page.start <= 0 ? 1 : page.start + 1);
    for (std::uint32_t seq = first; seq < first + page.count && seq <= folderSize; ++seq)
        out.push_back(message(seq));
    return out;
}

// Lists the UIDs in the order of the rows, which is newest first, although the answers fed in are
// ascending.
std::vector<std::uint32_t> uids(const MailListPaging& paging)
{
    std::vector<std::uint32_t> out;
    for (const mail::ImapMessage& m : paging.rows())
        out.push_back(m.uid);
    return out;
}

struct FirstPageCase {
    const char* name;
    int messageCount;
    Page page;
};

class MailListPagingFirstPageTest : public testing::TestWithParam<FirstPageCase> { };

TEST_P(MailListPagingFirstPageTest, TakesTheNewestTen)
{
    // Up to ten messages fit one page from start 0. Beyond that start is the count less ten: 11
    // messages give { 1, 10 }, numbers 2 to 11, and leave number 1 for the next page.
    EXPECT_EQ(MailListPaging::firstPage(GetParam().messageCount), GetParam().page);
}

// The lambda turns each case's name into the test's name, so the names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, MailListPagingFirstPageTest,
    testing::Values(FirstPageCase { "Empty", 0, { 0, 0 } }, FirstPageCase { "Seven", 7, { 0, 7 } },
        FirstPageCase { "Ten", 10, { 0, 10 } }, FirstPageCase { "Eleven", 11, { 1, 10 } },
        FirstPageCase { "TwentyFive", 25, { 15, 10 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MailListPagingTest, TwentyFiveMessagesPageInThreeStepsThenStop)
{
    MailListPaging paging;
    paging.setMessageCount(25);
    // The return value counts the rows added, here all ten: 16 to 25.
    EXPECT_EQ(paging.appendServerPage(answer(MailListPaging::firstPage(25), 25)), 10u);
    EXPECT_EQ(uids(paging).front(), 25u);
    EXPECT_EQ(uids(paging).back(), 16u);

    std::optional<Page> second = paging.nextServerPage();
    ASSERT_TRUE(second);
    // 25 messages less the 10 rows shown leave 15 older ones; the newest ten of those start after
    // number 5.
    EXPECT_EQ(*second, (Page { 5, 10 }));  // 6 to 15
    paging.appendServerPage(answer(*second, 25));
    EXPECT_EQ(paging.currentMinUid(), 6u);

    std::optional<Page> third = paging.nextServerPage();
    ASSERT_TRUE(third);
    // 25 less 20 rows leaves 5, fewer than a full page, so start stops at 0 and the count shrinks
    // to 5.
    EXPECT_EQ(*third, (Page { 0, 5 }));  // 1 to 5
    paging.appendServerPage(answer(*third, 25));

    // 25 rows against a count of 25 leave nothing to ask for, and that is what ends the paging.
    EXPECT_FALSE(paging.nextServerPage());
    std::vector<std::uint32_t> expected;
    for (std::uint32_t uid = 25; uid >= 1; --uid)
        expected.push_back(uid);
    EXPECT_EQ(uids(paging), expected);
}

TEST(MailListPagingTest, SevenMessagesAreOnePage)
{
    MailListPaging paging;
    paging.setMessageCount(7);
    paging.appendServerPage(answer(MailListPaging::firstPage(7), 7));
    EXPECT_EQ(paging.size(), 7u);
    EXPECT_FALSE(paging.nextServerPage());
}

TEST(MailListPagingTest, NoFolderInformationMeansNoServerPage)
{
    MailListPaging paging;
    EXPECT_FALSE(paging.nextServerPage());
    // Rows taken from the cache offline outnumber a count that never came.
    paging.appendCachedPage({ message(30), message(29) });
    EXPECT_FALSE(paging.nextServerPage());
}

TEST(MailListPagingTest, RowsOutnumberingTheCountAskNothing)
{
    MailListPaging paging;
    paging.appendCachedPage({ message(23), message(22), message(21), message(20) });
    paging.setMessageCount(3);
    // Four rows against a count of three would leave minus one message; that must end the paging
    // and not become a page request.
    EXPECT_FALSE(paging.nextServerPage());
}

TEST(MailListPagingTest, EachDeletionLowersTheCountSoPagesDoNotOverlap)
{
    MailListPaging paging;
    paging.setMessageCount(25);
    paging.appendServerPage(answer(MailListPaging::firstPage(25), 25));
    // remove gives the index the row had. The rows run from 25 down to 16, so UID 20 is at 5. UID
    // 16 was at 9 but has moved up to 8 by the time it is removed.
    ASSERT_EQ(paging.remove(20), 5u);
    ASSERT_EQ(paging.remove(16), 8u);
    EXPECT_EQ(paging.deletedCount(), 2);
    // On the server 23 remain: the eight rows are numbers 16 to 23, the next page 6 to 15.
    std::optional<Page> next = paging.nextServerPage();
    ASSERT_TRUE(next);
    // The count falls from 25 to 23, and 23 less 8 rows leaves 15, hence start 5. Without the
    // lowered count it would be 17 and start 7, asking again for numbers 16 and 17.
    EXPECT_EQ(*next, (Page { 5, 10 }));
    // A deletion of a row not shown changes nothing.
    EXPECT_FALSE(paging.remove(99));
    EXPECT_EQ(paging.deletedCount(), 2);
}

TEST(MailListPagingTest, FreshFolderInformationForgetsTheDeletions)
{
    MailListPaging paging;
    paging.setMessageCount(25);
    paging.appendServerPage(answer(MailListPaging::firstPage(25), 25));
    (void)paging.remove(20);
    // The new count already lacks the deleted message. With 9 rows shown, 24 less 9 leaves 15 and
    // start 5; subtracting the deletion once more would give start 4.
    paging.setMessageCount(24);
    EXPECT_EQ(paging.deletedCount(), 0);
    EXPECT_EQ(*paging.nextServerPage(), (Page { 5, 10 }));
}

TEST(MailListPagingTest, APageNeverAddsAUidShownAlready)
{
    MailListPaging paging;
    paging.setMessageCount(12);
    paging.appendServerPage(answer(MailListPaging::firstPage(12), 12));  // 3 to 12
    // A page that overlaps (a count that is stale by one) adds only what is new.
    EXPECT_EQ(paging.appendServerPage({ message(2), message(3), message(4) }), 1u);
    EXPECT_EQ(paging.size(), 11u);
    EXPECT_EQ(uids(paging).back(), 2u);
    // Cached pages are filtered like server pages: 3 is shown already, so only 1 is added.
    EXPECT_EQ(paging.appendCachedPage({ message(3), message(1) }), 1u);
    EXPECT_EQ(uids(paging).back(), 1u);
}

TEST(MailListPagingTest, OfflineCachePagesMoveTheMinimumUid)
{
    MailListPaging paging;
    std::vector<mail::ImapMessage> cached;
    for (std::uint32_t uid = 23; uid >= 14; --uid)
        cached.push_back(message(uid));
    EXPECT_EQ(paging.appendCachedPage(cached), 10u);
    EXPECT_EQ(paging.currentMinUid(), 14u);
    // A deleted last row leaves the minimum where the cache read stopped.
    (void)paging.remove(14);
    EXPECT_EQ(paging.currentMinUid(), 14u);
    // An empty cache page means there is nothing older, and it must not reset the minimum to 0.
    EXPECT_EQ(paging.appendCachedPage({}), 0u);
    EXPECT_EQ(paging.currentMinUid(), 14u);
}

TEST(MailListPagingTest, SyncReplacesEveryRowUnlessEmpty)
{
    MailListPaging paging;
    paging.setMessageCount(25);
    paging.appendServerPage(answer(MailListPaging::firstPage(25), 25));
    paging.appendServerPage(answer(*paging.nextServerPage(), 25));
    ASSERT_EQ(paging.size(), 20u);

    // An empty answer is refused with false and the 20 rows stay, so a sync that brings nothing
    // does not blank the list.
    EXPECT_FALSE(paging.replaceWithSync({}));
    EXPECT_EQ(paging.size(), 20u);

    // { 16, 10 } of a folder of 26 answers 17 to 26. All 20 old rows go, and the minimum UID rises
    // from 6 to 17 with them.
    EXPECT_TRUE(paging.replaceWithSync(answer({ 16, 10 }, 26)));
    EXPECT_EQ(paging.size(), 10u);
    EXPECT_EQ(uids(paging).front(), 26u);
    EXPECT_EQ(paging.currentMinUid(), 17u);
}

TEST(MailListPagingTest, ARefusedDeletionPutsTheRowBackInUidOrder)
{
    MailListPaging paging;
    paging.setMessageCount(10);
    paging.appendServerPage(answer(MailListPaging::firstPage(10), 10));
    // The rows are 10, 9, 8, 7 and so on, so index 3 is UID 7. It is copied before the removal,
    // because restore needs the whole message back.
    const mail::ImapMessage seven = paging.rows()[3];
    ASSERT_EQ(seven.uid, 7u);
    (void)paging.remove(7);
    (void)paging.remove(10);
    // With 10 gone as well, the row returns at index 2, behind 9 and 8, and not at its old index
    // 3: the place comes from the UID order.
    EXPECT_EQ(paging.restore(seven), 2u);
    EXPECT_EQ(uids(paging), (std::vector<std::uint32_t> { 9, 8, 7, 6, 5, 4, 3, 2, 1 }));
    // Restoring 7 takes back its share of the count; the deletion of 10 still stands.
    EXPECT_EQ(paging.deletedCount(), 1);
    // The row is shown again by now, so a second restore adds nothing and reports no index.
    EXPECT_FALSE(paging.restore(seven));
}

TEST(MailListPagingTest, ClearDropsTheRowsAndTheCacheCursor)
{
    MailListPaging paging;
    paging.appendCachedPage({ message(5), message(4) });
    paging.clear();
    EXPECT_EQ(paging.size(), 0u);
    // 0 is the minimum when no page has been taken, so after a clear the cache is read from the
    // newest message again.
    EXPECT_EQ(paging.currentMinUid(), 0u);
}

}  // namespace
