// The mailbox row: the texts and marks it shows, the right-hand items in place, previews that
// land only on the row still showing their message (reuse, another folder, a new
// UIDVALIDITY), and flag changes of its own message (stored or refused) redrawn from the store
// while those of another account, folder or UID leave it alone.
#include "app/UI/Mail_Nav/JTMailListCell.h"

#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Fills mailbox rows from hand-made messages and fake sources, then checks their texts, marks and
// layout. A row asks its sources for a contact name, a preview and the latest flags. The fake
// keeps each preview callback until the test calls it, so answers can come late, out of order or
// after the row is gone. Flag notices only tell a row to read the store again, so a test changes
// the stored flags first and posts afterwards.
constexpr const char* kUser = "bob@orbalt.test";

mail::ImapFolder folder(const std::string& path)
{
    mail::ImapFolder f;
    f.path = path;
    f.pathWithDefaultNamespace = path;
    return f;
}

// A plain unread-or-not message from alice. The flags are a bit mask, and the UIDVALIDITY of 7 is
// shared by all messages made here, so a test that needs a renumbered folder changes it.
mail::ImapMessage message(std::uint32_t uid, int flags, const std::string& subject)
{
    mail::ImapMessage m;
    m.uid = uid;
    m.uidValidity = 7;
    m.flags = flags;
    m.size = 2000;
    m.mainPart.mimeType = "text/plain";
    m.header.subject = subject;
    // This is 15:05 UTC, which the row shows as 23:05 in the fixture's zone, eight hours ahead.
    m.header.date = 1798729500;
    mail::Address from;
    from.mailbox = "alice@orbalt.test";
    from.displayName = "Alice";
    m.header.from = from;
    return m;
}

// Turns the single text part into a multipart with the text and a PDF as children. The part's
// isAttachment is set by hand, as nothing here parses a real mail.
void addAttachment(mail::ImapMessage& m)
{
    m.mainPart.kind = mail::PartKind::Multipart;
    m.mainPart.mimeType = "multipart/mixed";
    mail::Part text;
    text.partID = "1";
    text.mimeType = "text/plain";
    m.mainPart.children.push_back(text);
    mail::Part part;
    part.partID = "2";
    part.filename = "a.pdf";
    part.mimeType = "application/pdf";
    part.isAttachment = true;
    m.mainPart.children.push_back(part);
}

// Previews asked for, answered when the test says; flags as the store holds them.
struct FakeSources {
    // Path, UID and callback of each request, in the order asked. The tests answer by index, so a
    // request added earlier in a test shifts the later ones.
    std::vector<std::tuple<std::string, std::uint32_t, MailRowSources::TextCallback>> asked;
    // Keyed by UID alone. A UID that is absent stands for flags the store does not know, which
    // differs from a stored 0 (known, with no flag set).
    std::map<std::uint32_t, int> storedFlags;
    int flagReads = 0;

    // The preview and flags functions capture this object, so it must stay in place for as long as
    // a row may call them.
    MailRowSources make()
    {
        MailRowSources s;
        s.contactName = [](const std::string& mailbox) -> std::optional<std::string> {
            if (mailbox == "alice@orbalt.test")
                return "李爱丽";
            return std::nullopt;
        };
        // Only records the request. Nothing reaches the row until the test calls the callback.
        s.preview = [this](const std::string&, const mail::ImapMessage& m, const std::string& path,
                        MailRowSources::TextCallback cb) { asked.emplace_back(path, m.uid, cb); };
        s.flags = [this](const std::string&, const std::string&,
                      const mail::ImapMessage& m) -> std::optional<int> {
            ++flagReads;
            auto it = storedFlags.find(m.uid);
            if (it == storedFlags.end())
                return std::nullopt;
            return it->second;
        };
        return s;
    }
};

class JTMailListCellTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        (void)foundation::TimeZone::setCurrent("Asia/Shanghai");
    }
    void TearDown() override
    {
        (void)foundation::TimeZone::setCurrent("");
        UiTest::TearDown();
    }
    // Building the row already fills it: one preview request is recorded before this returns. The
    // row is in no window, so the caller holds the only reference the test makes. The width of 375
    // is what the layout checks count from.
    std::shared_ptr<JTMailListCell> makeCell(
        const mail::ImapMessage& m, const std::string& path = "INBOX")
    {
        auto cell = std::make_shared<JTMailListCell>(m, kUser, folder(path), sources.make());
        cell->setFrame({ 0, 0, 375, 90 });
        return cell;
    }
    // The notice carries the flag value 1 whatever the store holds. A row that took its marks from
    // the notice and not from the store would therefore fail the refusal case, where the dot must
    // come back.
    void postFlags(
        const char* name, const std::string& user, const std::string& path, std::uint32_t uid)
    {
        foundation::NotificationCenter::defaultCenter().post(name, foundation::Value(user),
            { { mailntf::kUserInfoKey, foundation::Value(uid) },
                { mailntf::kMailFlagsKey, foundation::Value(1LL) },
                { mailntf::kFolderKey, foundation::Value(path) } });
    }

    FakeSources sources;
};

TEST_F(JTMailListCellTest, ShowsTheHeaderTexts)
{
    auto cell = makeCell(message(3, 0, "周报"));
    // The contact's name wins over the "Alice" in the message's header.
    EXPECT_EQ(cell->displayNameLabel()->text(), "李爱丽");
    EXPECT_EQ(cell->subjectLabel()->text(), "周报");
    EXPECT_EQ(cell->timeDateLabel()->text(), "12-31 23:05");
    EXPECT_EQ(cell->plainTextBodyLabel()->text(), "");
    auto untitled = makeCell(message(4, 0, ""));
    EXPECT_EQ(untitled->subjectLabel()->text(), "无主题");
}

TEST_F(JTMailListCellTest, MarksAndTheirPlacesFollowTheFlags)
{
    struct Case {
        const char* name;
        int flags;
        bool attachment;
        mailrow::Marks marks;
    };
    // The marks read in order: unread first, answered and forwarded in the middle, then flagged,
    // then attachment. Bit 1 is seen, 2 answered, 4 flagged and 64 forwarded. The row is unread
    // whenever bit 1 is missing, so a flags value of 4 gives both the dot and the flag.
    for (const Case& c : { Case { "Unseen", 0, false, { true, false, false, false, false } },
             Case { "Seen", 1, false, { false, false, false, false, false } },
             Case { "AnsweredForwarded", 1 | 2 | 64, false, { false, true, true, false, false } },
             Case { "FlaggedAlone", 4, false, { true, false, false, true, false } },
             Case { "FlaggedWithAttachment", 4, true, { true, false, false, true, true } } }) {
        SCOPED_TRACE(c.name);
        mail::ImapMessage m = message(5, c.flags, "x");
        if (c.attachment)
            addAttachment(m);
        auto cell = makeCell(m);
        EXPECT_EQ(cell->shownMarks(), c.marks);
        const ui::Rect date = cell->timeDateLabel()->frame();
        // The right-hand items are placed from the right edge inwards: the date ends at 370, and
        // the others are measured from its left side.
        EXPECT_DOUBLE_EQ(date.maxX(), 375 - 5);
        const ui::Rect mark = cell->markImageView()->frame();
        if (c.attachment) {
            const ui::Rect attachment = cell->attachmentLabel()->frame();
            EXPECT_EQ(cell->attachmentLabel()->text(), "含附件");
            EXPECT_DOUBLE_EQ(attachment.maxX(), date.minX() - 5);
            // The mark's left edge is 24 to the left of its neighbour. That neighbour is the
            // attachment label when there is one and otherwise the date, so the mark moves right
            // to close the gap.
            EXPECT_DOUBLE_EQ(mark.minX(), attachment.minX() - 22 - 2);
        } else {
            EXPECT_DOUBLE_EQ(mark.minX(), date.minX() - 22 - 2);
        }
    }
}

TEST_F(JTMailListCellTest, APreviewLandsOnTheRowThatAskedForIt)
{
    auto cell = makeCell(message(10, 0, "a"));
    // Stops here if nothing was asked, since the next line indexes the first request.
    ASSERT_EQ(sources.asked.size(), 1u);
    std::get<2>(sources.asked[0])(std::string("第一封的正文"));
    EXPECT_EQ(cell->plainTextBodyLabel()->attributedText()->string(), "第一封的正文");
    EXPECT_EQ(cell->plainTextBodyLabel()->attributedText()->lineSpacing(), 4);
    // None (a failed load) leaves the preview as it is.
    cell->setPlainText(std::nullopt);
    EXPECT_EQ(cell->plainTextBodyLabel()->attributedText()->string(), "第一封的正文");
}

TEST_F(JTMailListCellTest, AReusedRowNeverShowsTheFormerMessagesPreview)
{
    auto cell = makeCell(message(10, 0, "a"));
    cell->reusedWith(message(11, 0, "b"), kUser, folder("INBOX"));
    ASSERT_EQ(sources.asked.size(), 2u);
    // The reuse clears the old preview at once, without waiting for the new one.
    EXPECT_FALSE(cell->plainTextBodyLabel()->attributedText());

    // Request 0 belongs to message 10, which the row no longer shows, so its answer must be
    // dropped.
    std::get<2>(sources.asked[0])(std::string("former"));
    EXPECT_FALSE(cell->plainTextBodyLabel()->attributedText());
    std::get<2>(sources.asked[1])(std::string("current"));
    EXPECT_EQ(cell->plainTextBodyLabel()->attributedText()->string(), "current");

    // The same UID in another folder, or under another UIDVALIDITY, is another message.
    cell->reusedWith(message(11, 0, "b"), kUser, folder("Junk"));
    // Request 1 was for UID 11 in INBOX. The row now shows UID 11 of Junk, so the UID alone would
    // match and the folder must decide.
    std::get<2>(sources.asked[1])(std::string("current again"));
    EXPECT_FALSE(cell->plainTextBodyLabel()->attributedText());
    mail::ImapMessage renumbered = message(11, 0, "b");
    renumbered.uidValidity = 8;
    cell->reusedWith(renumbered, kUser, folder("Junk"));
    // Request 2 was for Junk under validity 7, while the row now shows validity 8. Account, folder
    // and UID all agree, and only the validity differs.
    std::get<2>(sources.asked[2])(std::string("junk, old validity"));
    EXPECT_FALSE(cell->plainTextBodyLabel()->attributedText());
    // Request 3 matches in every respect, which shows that the row still accepts its own answer
    // after the refusals.
    std::get<2>(sources.asked[3])(std::string("junk"));
    EXPECT_EQ(cell->plainTextBodyLabel()->attributedText()->string(), "junk");
}

TEST_F(JTMailListCellTest, ALatePreviewOfAGoneRowIsDropped)
{
    auto cell = makeCell(message(10, 0, "a"));
    // Copied out first, so that the callback outlives the row destroyed on the next line.
    MailRowSources::TextCallback late = std::get<2>(sources.asked[0]);
    cell.reset();
    late(std::string("nobody"));  // must not touch the freed row
    SUCCEED();
}

TEST_F(JTMailListCellTest, FlagChangesOfItsMessageRedrawTheMarks)
{
    auto cell = makeCell(message(10, 0, "a"));
    ASSERT_TRUE(cell->shownMarks().unread);
    // Changed after the fill. The row keeps its old marks until a notice makes it read the store.
    sources.storedFlags[10] = mail::MessageFlagSeen;
    // Taken as a baseline, so the test does not depend on how many reads a fill makes.
    const int readsAtFill = sources.flagReads;

    // Another account, another folder, another UID: nothing read, nothing changed.
    postFlags(mailntf::kStoreFlagsSuccess, "carol@orbalt.test", "INBOX", 10);
    postFlags(mailntf::kStoreFlagsSuccess, kUser, "Junk", 10);
    postFlags(mailntf::kStoreFlagsSuccess, kUser, "INBOX", 11);
    // The row has to compare account, folder and UID before it reads, so foreign notices cost no
    // store access.
    EXPECT_EQ(sources.flagReads, readsAtFill);
    EXPECT_TRUE(cell->shownMarks().unread);

    postFlags(mailntf::kStoreFlagsSuccess, kUser, "INBOX", 10);
    EXPECT_EQ(sources.flagReads, readsAtFill + 1);
    EXPECT_FALSE(cell->shownMarks().unread);

    // The server refused: the store holds the old flags again and the dot comes back.
    sources.storedFlags[10] = 0;
    // A refused change is handled like a stored one: the row reads the store again and shows what
    // it finds.
    postFlags(mailntf::kStoreFlagsFail, kUser, "INBOX", 10);
    EXPECT_TRUE(cell->shownMarks().unread);
}

TEST_F(JTMailListCellTest, AFillShowsTheLatestFlagsNotTheListsCopy)
{
    // The list's copy says unread; the engine knows it was read since.
    sources.storedFlags[10] = mail::MessageFlagSeen;
    auto cell = makeCell(message(10, 0, "a"));
    EXPECT_FALSE(cell->shownMarks().unread);
    // And the other way: marked unread after the list took its copy.
    sources.storedFlags[11] = mail::MessageFlagFlagged;
    // The copy says seen and the store says only flagged. The store's value replaces the copy's
    // and is not merged with it, or the seen bit would hide the dot.
    cell->reusedWith(message(11, mail::MessageFlagSeen, "b"), kUser, folder("INBOX"));
    EXPECT_TRUE(cell->shownMarks().unread);
    EXPECT_TRUE(cell->shownMarks().flagged);
    // Flags the engine does not know: the copy's.
    cell->reusedWith(message(12, mail::MessageFlagSeen, "c"), kUser, folder("INBOX"));
    // UID 12 has no stored flags, so the copy's seen bit counts. The flagged mark of the message
    // shown before must not stay behind.
    EXPECT_FALSE(cell->shownMarks().unread);
    EXPECT_FALSE(cell->shownMarks().flagged);
}

}  // namespace
