// The row's texts and marks and the list's folder rules: the mark table, the name line in
// sent, draft and other folders ("Undisclosed", "、", "(无收件人)", colleagues, "我"), the
// subject, the date in a pinned zone, the right-hand places, the preview's route by size,
// the titles and where a swipe delete goes.
#include "app/UI/Mail_Nav/model/MailRowText.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Without a display name the row has only the mailbox to show, which the bare-address cases rely
// on.
mail::Address address(const std::string& mailbox, const std::string& displayName = {})
{
    mail::Address a;
    a.mailbox = mailbox;
    a.displayName = displayName;
    return a;
}

mail::Part attachmentPart()
{
    mail::Part part;
    part.partID = "2";
    part.filename = "report.pdf";
    part.mimeType = "application/pdf";
    return part;
}

// Colleagues of the corp address book, by e-mail.
mailrow::ContactName colleagues()
{
    return [](const std::string& mailbox) -> std::optional<std::string> {
        // Built on the first call and shared by later ones. The lookup is exact, letter case
        // included.
        static const std::map<std::string, std::string> book {
            { "carol@orbalt.test", "王小丽" },
            { "undisclosed-recipients@orbalt.test", "" },
        };
        auto it = book.find(mailbox);
        // Not being in the book and being there with an empty name are different answers: the
        // first gives nullopt, the second an empty string.
        if (it == book.end())
            return std::nullopt;
        return it->second;
    };
}

// `marks` lists, in order, the unseen dot, answered, forwarded, flagged and attachment. The dot is
// the inverse of flag bit 1, so flags of 0 show it.
struct MarkCase {
    const char* name;
    int flags;
    bool withAttachment;
    mailrow::Marks marks;
};

class MailRowMarksTest : public testing::TestWithParam<MarkCase> { };

TEST_P(MailRowMarksTest, FlagsGiveTheMarks)
{
    const MarkCase& c = GetParam();
    mail::ImapMessage m;
    m.flags = c.flags;
    m.mainPart.mimeType = "text/plain";
    // The attachment is a second child beside the text in a multipart/mixed message, so the mark
    // has to be found among the children rather than on the main part.
    if (c.withAttachment) {
        m.mainPart.kind = mail::PartKind::Multipart;
        m.mainPart.mimeType = "multipart/mixed";
        mail::Part text;
        text.partID = "1";
        text.mimeType = "text/plain";
        m.mainPart.children.push_back(text);
        m.mainPart.children.push_back(attachmentPart());
    }
    EXPECT_EQ(mailrow::marksFor(m), c.marks);
}

INSTANTIATE_TEST_SUITE_P(, MailRowMarksTest,
    testing::Values(
        MarkCase { "UnseenShowsTheDot", 0, false, { true, false, false, false, false } },
        MarkCase { "SeenHidesTheDot", 1, false, { false, false, false, false, false } },
        MarkCase { "AnsweredAndForwarded", 1 | 2 | 64, false, { false, true, true, false, false } },
        MarkCase { "FlaggedUnseen", 4, false, { true, false, false, true, false } },
        MarkCase { "FlaggedWithAttachment", 4, true, { true, false, false, true, true } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MailRowTextTest, RightHandItemsArePlacedRightToLeft)
{
    // Without the attachment mark the flag sits 22 + 2 left of the date.
    mailrow::RightItems plain = mailrow::placeRightItems(375, 60, std::nullopt, 1);
    // The date ends 5 points from the right edge: 375 - 5 - 60 = 310. The flag then starts at 310
    // - 2 - 22 = 286.
    EXPECT_DOUBLE_EQ(plain.dateX, 310);
    EXPECT_FALSE(plain.attachmentX);
    EXPECT_DOUBLE_EQ(plain.flaggedX, 286);
    // With it, the mark is 5 left of the date and the flag 22 + 2 left of the mark.
    mailrow::RightItems with = mailrow::placeRightItems(375, 60, 33, 1);
    EXPECT_DOUBLE_EQ(with.dateX, 310);
    ASSERT_TRUE(with.attachmentX);
    // 33 is the mark's width: 310 - 5 - 33 = 272. The flag now counts from the mark instead of the
    // date: 272 - 2 - 22 = 248.
    EXPECT_DOUBLE_EQ(*with.attachmentX, 272);
    EXPECT_DOUBLE_EQ(with.flaggedX, 248);
    // The flag's width scales, its 2-point gap does not.
    EXPECT_DOUBLE_EQ(mailrow::placeRightItems(414, 60, std::nullopt, 1.104).flaggedX,
        414 - 5 - 60 - 22 * 1.104 - 2);
}

// `to` and `from` are both given so a case can show which one the folder picks: sent and draft
// folders name the recipients, others the sender.
struct NameCase {
    const char* name;
    std::string folderPath;
    std::vector<mail::Address> to;
    std::optional<mail::Address> from;
    std::string line;
};

class MailRowNameTest : public testing::TestWithParam<NameCase> { };

TEST_P(MailRowNameTest, NameLine)
{
    const NameCase& c = GetParam();
    mail::ImapMessage m;
    m.header.to = c.to;
    m.header.from = c.from;
    // The third argument is the user's own address, the one shown as "我".
    EXPECT_EQ(mailrow::nameLine(m, c.folderPath, "bob@orbalt.test", colleagues()), c.line);
}

const mail::Address kAlice = address("alice@orbalt.test", "Alice");
const mail::Address kDave = address("dave@orbalt.test");
// The capital U differs from the lower-case key in the colleagues' book, whose lookup is exact.
const mail::Address kHidden = address("Undisclosed-recipients@orbalt.test");

// The separator follows a shown name unless that name is last in the list, and an undisclosed
// address adds nothing. So Alice, hidden, Dave reads well, while Alice, hidden keeps a trailing
// "、". A draft with only undisclosed recipients counts as having none. A colleague's name from the
// book wins over the message's display name, and the own address is compared whole and without
// regard to case, so jbob is not taken for bob.
INSTANTIATE_TEST_SUITE_P(, MailRowNameTest,
    testing::Values(NameCase { "SentSkipsAnUndisclosedMiddle", "Sent Messages",
                        { kAlice, kHidden, kDave }, std::nullopt, "Alice、dave@orbalt.test" },
        NameCase { "SentEndsWithTheSeparatorWhenTheLastIsUndisclosed", "Sent Messages",
            { kAlice, kHidden }, std::nullopt, "Alice、" },
        NameCase { "EncodedSentFolder", "&XfJT0ZAB-", { kDave }, std::nullopt, "dave@orbalt.test" },
        NameCase { "DraftWithoutRecipients", "Drafts", {}, kAlice, "(无收件人)" },
        NameCase {
            "EncodedDraftOnlyUndisclosed", "&g0l6P3ux-", { kHidden }, std::nullopt, "(无收件人)" },
        NameCase { "SentToAColleague", "Sent Messages", { address("carol@orbalt.test", "Carol W") },
            std::nullopt, "王小丽" },
        NameCase { "InboxColleagueByName", "INBOX", {}, address("carol@orbalt.test", "Carol W"),
            "王小丽" },
        NameCase { "InboxDisplayName", "INBOX", {}, kAlice, "Alice" },
        NameCase { "InboxBareAddress", "INBOX", {}, kDave, "dave@orbalt.test" },
        NameCase { "InboxWithoutSender", "INBOX", {}, std::nullopt, "" },
        NameCase { "OwnAddressIsMe", "INBOX", {}, address("bob@orbalt.test", "Bob"), "我" },
        NameCase { "OwnAddressInAnyCase", "INBOX", {}, address("Bob@Orbalt.TEST", "Bob"), "我" },
        NameCase {
            "ALongerAddressIsNotMe", "INBOX", {}, address("jbob@orbalt.test", "J Bob"), "J Bob" },
        NameCase { "SentToMyself", "Sent Messages", { address("BOB@orbalt.test"), kDave },
            std::nullopt, "我、dave@orbalt.test" },
        // A folder merely named like the sent one in another letter case names the sender.
        NameCase { "SentMatchIsExact", "sent messages", { kDave }, kAlice, "Alice" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MailRowTextTest, SubjectFallsBackToNoSubject)
{
    mail::ImapMessage m;
    EXPECT_EQ(mailrow::subjectLine(m), "无主题");
    m.header.subject = "周报";
    EXPECT_EQ(mailrow::subjectLine(m), "周报");
}

TEST(MailRowTextTest, DateIsMonthDayAndTimeInTheGivenZoneWhateverTheYear)
{
    // 2026-12-31 23:05 in Shanghai is 15:05 UTC.
    EXPECT_EQ(mailrow::dateText(1798729500, "Asia/Shanghai"), "12-31 23:05");
    EXPECT_EQ(mailrow::dateText(1798729500, "UTC"), "12-31 15:05");
    // 1999-12-31 23:05 in Shanghai.
    EXPECT_EQ(mailrow::dateText(946652700, "Asia/Shanghai"), "12-31 23:05");
}

TEST(MailRowTextTest, PreviewRouteSplitsAt51200Bytes)
{
    EXPECT_FALSE(mailrow::previewsPlainText(51199));
    // The limit itself belongs to the plain-text side; one byte less does not.
    EXPECT_TRUE(mailrow::previewsPlainText(51200));
}

// `drafts` and `forGood` are separate because a drafts folder has both, while deleted and junk
// folders only delete for good.
struct TitleCase {
    const char* name;
    std::string path;
    std::string shortPath;
    std::string title;
    bool drafts;
    bool forGood;
};

class MailRowTitleTest : public testing::TestWithParam<TitleCase> { };

TEST_P(MailRowTitleTest, TitleAndBehaviour)
{
    const TitleCase& c = GetParam();
    mail::ImapFolder folder;
    folder.path = c.path;
    folder.pathWithDefaultNamespace = c.shortPath;
    // The title is worked out first and then handed to both questions below, so a folder's
    // behaviour hangs on its title and not on its raw path.
    const std::string title = mailrow::folderTitle(folder);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(mailrow::isDraftsTitle(title), c.drafts);
    EXPECT_EQ(mailrow::deletesForGood(title), c.forGood);
}

// A name that is not recognised becomes its own title and gets no special behaviour. Matching
// minds letter case: "Junk" is translated and deletes for good, "junk" is neither.
INSTANTIATE_TEST_SUITE_P(, MailRowTitleTest,
    testing::Values(TitleCase { "Inbox", "INBOX", "INBOX", "收件箱", false, false },
        TitleCase { "Sent", "Sent Messages", "Sent Messages", "发件箱", false, false },
        TitleCase { "Drafts", "INBOX.Drafts", "Drafts", "草稿箱", true, true },
        TitleCase { "Deleted", "Deleted Messages", "Deleted Messages", "已删除", false, true },
        TitleCase { "Junk", "Junk", "Junk", "垃圾箱", false, true },
        TitleCase { "Archive", "Archive", "Archive", "Archive", false, false },
        TitleCase { "CaseMatters", "junk", "junk", "junk", false, false },
        // A folder already named in Chinese behaves as the English one.
        TitleCase { "ChineseTrash", "&XfJSIJZk-", "&XfJSIJZk-", "已删除", false, true },
        TitleCase { "ChineseDrafts", "INBOX.&g0l6P3ux-", "&g0l6P3ux-", "草稿箱", true, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MailRowTextTest, DraftsFolderByTitleOrByTheServersFlag)
{
    struct Case {
        const char* path;
        int flags;
        bool drafts;
    };
    // Either sign is enough: "Brouillons" is no known name but carries the drafts flag. The trash
    // flag does not count, and "Archive/Drafts" shows that a path merely ending in the name is not
    // a match.
    for (const Case& c : { Case { "Drafts", 0, true }, Case { "&g0l6P3ux-", 0, true },
             Case { "Brouillons", mail::FolderFlagDrafts, true },
             Case { "Corbeille", mail::FolderFlagTrash, false },
             Case { "Archive/Drafts", 0, false }, Case { "INBOX", 0, false } }) {
        SCOPED_TRACE(c.path);
        mail::ImapFolder folder;
        folder.path = c.path;
        folder.flags = c.flags;
        EXPECT_EQ(mailrow::isDraftsFolder(folder), c.drafts);
    }
}

}  // namespace
