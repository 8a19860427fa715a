/*
 * Drives a conversation list row through the two ways it gets its content, built anew with row()
 * or refilled with reuse(), and checks marks, texts, frames, buttons and avatars after each.
 * Several tests run the same session down both paths, since a refilled row can carry over views,
 * pictures or a delegate from its previous session. Picture requests wait in the fixture's pending
 * list until a test completes them, and saves reach the store only once the virtual clock has run,
 * so those checks come after settle() or answerAll(). Screen size is global and is set before the
 * row is built, because the expected frames are worked out from it.
 */
#include "app/UI/conversations/JTSessionListCell.h"

#include "tests/app/UI/conversations/JTSessionListCellTestSupport.h"

#include "app/Categories/NSUtil.h"
#include "app/common/JTBadgeValueLabel.h"
#include "platform/foundation/TextUnits.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Drive.h"
#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using rowtest::RowTest;

// Counts copies, not text units: repeat("消息", 15) is 30 UTF-16 units long, and an emoji adds two
// units per copy. Zero or fewer times gives an empty string.
std::string repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Compares with a tolerance of 1e-3 because some frames come from fractional arithmetic. The
// checks are non-fatal, so one bad frame reports each side that is off; callers add a SCOPED_TRACE
// to tell which case it was.
void expectRect(const ui::Rect& got, const ui::Rect& want)
{
    EXPECT_NEAR(got.origin.x, want.origin.x, 1e-3);
    EXPECT_NEAR(got.origin.y, want.origin.y, 1e-3);
    EXPECT_NEAR(got.size.width, want.size.width, 1e-3);
    EXPECT_NEAR(got.size.height, want.size.height, 1e-3);
}

// Unread marks ---------------------------------------------------------------------------------

struct MarkCase {
    // Becomes the test's name suffix, so it has to be unique in the list and made of letters,
    // digits or underscores.
    const char* name;
    JTSessionType type;
    std::int64_t unread;
    const char* badge;  // nullptr: no badge
    bool dot;
};

class RowUnreadMarkTest : public RowTest, public testing::WithParamInterface<MarkCase> { };

// Each case runs three times: in a new row, in one that showed a mail's dot, and in one that
// showed a badge of 42. The last two prove that the old mark goes away as well as that the right
// one appears.
TEST_P(RowUnreadMarkTest, BadgeOrDotInNewAndReusedRows)
{
    const MarkCase& c = GetParam();
    auto make = [&](const std::string& id) {
        auto s = ofType(c.type, id);
        s->sessionName = "会话";
        s->unReadCount = c.unread;
        return s;
    };
    // An ASSERT inside this lambda leaves only the lambda, not the test, so the later blocks still
    // run after a failure here.
    auto check = [&](JTSessionListCell& cell) {
        if (c.badge) {
            ASSERT_TRUE(cell.badgeValueLabel());
            EXPECT_EQ(cell.badgeValueLabel()->text(), c.badge);
            EXPECT_EQ(cell.badgeValueLabel()->superview().get(), &cell.contentView());
        } else {
            EXPECT_FALSE(cell.badgeValueLabel());
        }
        // A missing dot view and a hidden one both count as no dot, which lets a reused row keep
        // its view and merely hide it.
        bool dotShown = cell.littleRedPoint() && !cell.littleRedPoint()->isHidden();
        EXPECT_EQ(dotShown, c.dot);
    };
    {
        SCOPED_TRACE("new row");
        auto cell = row(make("a"));
        check(*cell);
    }
    // A reused row first showed a mail with a dot, then a conversation with a large badge.
    for (auto before : { JTSessionType::Mail, JTSessionType::Single }) {
        SCOPED_TRACE(before == JTSessionType::Mail ? "reused after a dot" : "reused after a badge");
        auto previous = ofType(before, before == JTSessionType::Mail ? kMailSessionID : "p_1001");
        previous->sessionName = "之前";
        previous->unReadCount = 42;
        auto cell = row(previous);
        reuse(*cell, make("b"));
        check(*cell);
        // badgeValueLabel() can name only one label, so a stale one left behind in the content
        // view would go unnoticed. Counting the subviews by class name catches it.
        int badges = 0;
        for (const auto& v : cell->contentView().subviews())
            badges += v->className() == "JTBadgeValueLabel";
        EXPECT_EQ(badges, c.badge ? 1 : 0);
    }
}

// The cap starts above 99: 99 is shown as it is, while 120 and a billion both read "99+". Zero and
// negative counts show no mark at all, and a mail swaps the badge for the dot whatever its count,
// so 3 unread mails give a dot without a number.
INSTANTIATE_TEST_SUITE_P(, RowUnreadMarkTest,
    testing::Values(MarkCase { "NoneForZero", JTSessionType::Single, 0, nullptr, false },
        MarkCase { "Five", JTSessionType::Single, 5, "5", false },
        MarkCase { "NinetyNine", JTSessionType::Group, 99, "99", false },
        MarkCase { "HundredTwentyReadsCapped", JTSessionType::Single, 120, "99+", false },
        MarkCase { "BillionReadsCapped", JTSessionType::System, 1000000000, "99+", false },
        MarkCase { "NegativeFromAStoreShowsNothing", JTSessionType::Single, -3, nullptr, false },
        MarkCase { "MailShowsOnlyTheDot", JTSessionType::Mail, 3, nullptr, true },
        MarkCase { "MailWithoutUnreadShowsNothing", JTSessionType::Mail, 0, nullptr, false }),
    [](const auto& info) { return std::string(info.param.name); });

// Width stays at 375 while the height changes, so the side can only follow the height: 7 at 667, 7
// × 1.104 = 7.728 at 736, and 7 × 0.8533 = 5.973 at 568. The centre stays at (54, 18), so the
// origin has to move as the dot grows: x is 50.5 for side 7 and 50.136 for side 7.728. A radius of
// half the side keeps it round.
TEST_F(RowTest, MailDotFollowsTheHeightRule)
{
    struct Case {
        double height;
        double side;
    };
    for (auto c : { Case { 667, 7 }, Case { 736, 7.728 }, Case { 568, 5.973 } }) {
        SCOPED_TRACE(c.height);
        ui::Screen::setSize({ 375, c.height });
        auto mail = ofType(JTSessionType::Mail, kMailSessionID);
        mail->unReadCount = 1;
        auto cell = row(mail);
        ASSERT_TRUE(cell->littleRedPoint());
        ui::Rect f = cell->littleRedPoint()->frame();
        EXPECT_NEAR(f.size.width, c.side, 1e-3);
        EXPECT_NEAR(f.size.height, c.side, 1e-3);
        EXPECT_NEAR(f.midX(), 54, 1e-3);
        EXPECT_NEAR(f.midY(), 18, 1e-3);
        EXPECT_NEAR(cell->littleRedPoint()->cornerRadius(), c.side / 2, 1e-3);
    }
}

// Summary, mention mark and time -------------------------------------------------------------

TEST_F(RowTest, LongSummariesAreCutOnlyInNewRows)
{
    // Two numbers are at work: a summary is cut only when it is longer than 30 units, and then
    // down to 22. Lengths are UTF-16 units, so a cut can fall inside an emoji.
    struct Case {
        const char* name;
        std::string summary;
        std::string newRow;  // what a newly built row shows
    };
    // Two units fifteen times is exactly 30, the longest text that stays whole; the added "尾"
    // makes 31 and triggers the cut.
    std::string thirty = repeat("消息", 15);
    std::string thirtyOne = thirty + "尾";
    // An emoji (two units) across unit 22: the cut drops it whole.
    std::string emojiAtCut = repeat("a", 21) + "😀" + repeat("b", 10);
    // In the emoji cases, 21 letters plus a two-unit emoji would end at unit 23, so only the 21
    // letters are kept. With the emoji first, it takes units 0 and 1 and leaves room for 20
    // letters.
    std::vector<Case> cases {
        { "ThirtyStaysWhole", thirty, thirty },
        { "ThirtyOneIsCutTo22", thirtyOne, foundation::substringToIndex(thirtyOne, 22) },
        { "EmojiAcrossTheCutIsDropped", emojiAtCut, repeat("a", 21) },
        { "EmojiBeforeTheCutStays", "😀" + repeat("c", 30), "😀" + repeat("c", 20) },
        { "Empty", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = single("10003_1001", "王五");
        s->sessionDetailText = c.summary;
        auto cell = row(s);
        EXPECT_EQ(cell->summaryLabel()->emoticonText(), c.newRow);
        EXPECT_TRUE(foundation::isValidUtf8(cell->summaryLabel()->emoticonText()));

        // The refilled row is expected to hold the full text and leave the shortening to the
        // label, which is why its single line and tail truncation are checked as well.
        auto other = row(single("10005_1001", "赵六"));
        reuse(*other, s);
        EXPECT_EQ(other->summaryLabel()->emoticonText(), c.summary);
        EXPECT_EQ(other->summaryLabel()->lineBreakMode(), ui::LineBreakMode::TruncateTail);
        EXPECT_EQ(other->summaryLabel()->numberOfLines(), 1);
    }
}

// The mark depends on a "Yes" stored in the user defaults under the session's own ID. It has to be
// there before the row is filled, in both the new and the reused pass.
TEST_F(RowTest, MentionMarkLeadsTheWholeSummaryInRed)
{
    // Without the mark a new row would cut these 40 units to 22, so finding the whole text after
    // the mark shows that a mention skips the cut.
    std::string longText = repeat("很长的消息", 8);  // 40 units: past the cut
    for (bool reused : { false, true }) {
        SCOPED_TRACE(reused ? "reused" : "new");
        auto s = single("10003_1001", "王五");
        s->sessionDetailText = longText;
        ASSERT_TRUE(foundation::UserDefaults::standard()->setObject(
            foundation::Value("Yes"), s->sessionID));
        auto cell = row(reused ? single("10005_1001", "赵六") : s);
        if (reused)
            reuse(*cell, s);
        auto& label = *cell->summaryLabel();
        ASSERT_TRUE(label.attributedText());
        const auto& shown = *label.attributedText();
        EXPECT_EQ(shown.string(), "[有人@我]" + longText);
        // "[有人@我]" is six units long, so indexes 0 to 5 must be red and index 6, the first unit of
        // the summary, must not be.
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(shown.colorAt(i), ui::Color::red_()) << i;
        EXPECT_NE(shown.colorAt(6), ui::Color::red_());
        ASSERT_TRUE(shown.fontAt(0));
        EXPECT_EQ(shown.fontAt(0)->pointSize(), 12);
        EXPECT_EQ(label.textColor(), ui::Color::rgb(128, 128, 128));
    }
    // Another conversation in the same row loses the mark.
    auto cell = row(single("10003_1001", "王五"));
    // Nothing is stored under 10006_1001, so neither the mark's text nor its red may survive the
    // refill.
    auto plain = single("10006_1001", "孙七");
    plain->sessionDetailText = "你好";
    reuse(*cell, plain);
    EXPECT_EQ(cell->summaryLabel()->attributedText()->string(), "你好");
    EXPECT_NE(cell->summaryLabel()->attributedText()->colorAt(0), ui::Color::red_());
}

// One row goes from a time to none and back to a time, which covers both removing the label and
// making it again.
TEST_F(RowTest, TimeShownOnlyWithATimeAndRemovedOnReuse)
{
    auto timed = single("10003_1001", "王五");
    timed->timeStampShow = 1700000000;
    auto untimed = single("10005_1001", "赵六");

    auto cell = row(timed);
    ASSERT_TRUE(cell->timeLabel());
    // The expected text comes from the formatter itself, so this checks which timestamp the row
    // used and not how a time is written.
    EXPECT_EQ(cell->timeLabel()->text(), NSUtil::timeStampLabel(1700000000));
    EXPECT_EQ(cell->timeLabel()->textAlignment(), ui::TextAlignment::Right);

    reuse(*cell, untimed);
    EXPECT_FALSE(cell->timeLabel());
    // A null timeLabel() does not prove that the view has left the row. The search looks for a
    // plain label at y = 22, the time's place, to find one that was only forgotten.
    for (const auto& v : cell->contentView().subviews())
        EXPECT_FALSE(v->className() == "Label" && v->frame().origin.y == 22) << "a time stayed";

    EXPECT_FALSE(row(untimed)->timeLabel());

    auto later = single("10006_1001", "孙七");
    later->timeStampShow = 1600000000;
    reuse(*cell, later);
    ASSERT_TRUE(cell->timeLabel());
    EXPECT_EQ(cell->timeLabel()->text(), NSUtil::timeStampLabel(1600000000));
}

// Layout ---------------------------------------------------------------------------------------

TEST_F(RowTest, FixedPointLayoutAtEveryScreen)
{
    // Only widths and the time's x follow the screen: the name and summary start at 65 and are w −
    // 145 wide, 230 at 375 and 175 at 320. The time ends 15 from the right edge, since w − 95 + 80
    // = w − 15.
    for (auto size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        ui::Screen::setSize(size);
        double w = size.width;
        auto s = single("10003_1001", "王五");
        s->timeStampShow = 1700000000;
        auto cell = row(s);
        expectRect(cell->avatarImageView()->frame(), { 15, 15, 40, 40 });
        EXPECT_NEAR(cell->avatarImageView()->cornerRadius(), 20, 1e-3);
        expectRect(cell->nameLabel()->frame(), { 65, 17, w - 145, 20 });
        expectRect(cell->summaryLabel()->frame(), { 65, 44, w - 145, 14 });
        expectRect(cell->timeLabel()->frame(), { w - 95, 22, 80, 10 });
        EXPECT_EQ(cell->nameLabel()->font().pointSize(), 18);
        EXPECT_EQ(cell->nameLabel()->textColor(), ui::Color::rgb(51, 51, 51));
        EXPECT_EQ(cell->summaryLabel()->font().pointSize(), 12);
        EXPECT_EQ(cell->timeLabel()->font().pointSize(), 10);
        EXPECT_EQ(cell->selectionStyle, ui::TableViewCellSelectionStyle::None);
        // The separator is recognised by its height of 0.5, so a second view of that height would
        // be held to the same frame. It starts at 69.5 and so ends exactly at the row's height of
        // 70.
        bool separator = false;
        for (const auto& v : cell->contentView().subviews()) {
            if (std::abs(v->frame().size.height - 0.5) < 1e-6) {
                separator = true;
                expectRect(v->frame(), { 15, 69.5, w - 30, 0.5 });
                EXPECT_EQ(v->backgroundColor(), ui::Color::rgb(220, 220, 220));
            }
        }
        EXPECT_TRUE(separator);
    }
}

// A line may be taller than its fixed frame, and its text rectangle must then stick out equally
// above and below. A 24-point line in the 20-point name frame, for example, would begin 2 points
// above it. Clipping the rectangle to the frame would fail the height check, and aligning it to
// the top would fail the midY check.
TEST_F(RowTest, LinesTallerThanTheirFramesAreCentredNotCut)
{
    auto s = single("10003_1001", "王五");
    s->sessionDetailText = "[微笑]好的";
    s->timeStampShow = 1700000000;
    auto cell = row(s);
    std::vector<std::shared_ptr<ui::Label>> labels { cell->nameLabel(), cell->summaryLabel(),
        cell->timeLabel() };
    for (const auto& label : labels) {
        SCOPED_TRACE(label->text());
        ui::Rect bounds = label->bounds();
        ui::Rect text = label->textRectForBounds(bounds, 1);
        double line = ui::TextMeasurer::shared().lineHeight(label->font());
        EXPECT_GT(line, bounds.height()) << "the fonts' lines are taller than the fixed frames";
        EXPECT_NEAR(text.height(), line, 1.0);
        EXPECT_NEAR(text.midY(), bounds.midY(), 1e-6);
        EXPECT_EQ(text.width(), bounds.width());
    }
}

// Going pinned, plain, pinned in one row shows that the background is set on every refill, in both
// directions, and not only when the row is built.
TEST_F(RowTest, PinnedBackgroundAndBackToWhiteOnReuse)
{
    auto pinned = single("10003_1001", "王五");
    pinned->isTop = true;
    auto cell = row(pinned);
    EXPECT_EQ(cell->contentView().backgroundColor(), ui::Color::rgb(245, 245, 245));
    reuse(*cell, single("10005_1001", "赵六"));
    EXPECT_EQ(cell->contentView().backgroundColor(), ui::Color::white());
    reuse(*cell, pinned);
    EXPECT_EQ(cell->contentView().backgroundColor(), ui::Color::rgb(245, 245, 245));
}

// Swipe buttons --------------------------------------------------------------------------------

class RecordingRowDelegate : public RXTableViewCellDelegate {
public:
    // Clicks and close requests share one list, so a test can check their order as well as their
    // number.
    std::vector<std::string> events;
    void buttonClicked(long index, ui::IndexPath at) override
    {
        events.push_back("clicked " + std::to_string(index) + " at " + std::to_string(at.section)
            + "," + std::to_string(at.row));
    }
    void closeOtherCellLeftSwipe() override { events.push_back("close others"); }
};

// Button indexes follow the order of the titles given in row() and reuse(): 0 is "删除", 1 is
// "标为已读", 2 is "置顶". The index path tells the two fillings apart, as row() passes 1,0 and reuse()
// passes 1,1.
TEST_F(RowTest, ButtonsHiddenWhileClosedAndReachTheListOnceASwipeOpensTheRow)
{
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    // The row is handed only a weak pointer, so these locals keep the delegates alive. A temporary
    // passed straight to row() would be gone before the first swipe.
    auto first = std::make_shared<RecordingRowDelegate>();
    auto second = std::make_shared<RecordingRowDelegate>();
    auto cell = row(single("10003_1001", "王五"), first);
    cell->setFrame({ 0, 0, 375, 70 });
    window->addSubview(cell);
    ASSERT_TRUE(cell->buttonContentView());
    EXPECT_TRUE(cell->buttonContentView()->isHidden());

    // A drag 150 points to the left at mid-height opens the row. The clock then has to run before
    // the open state is read, since time in these tests moves only when told to.
    ui::drive::swipe(*window, { 300, 35 }, { 150, 35 });
    clock_->runFor(1);
    ASSERT_TRUE(cell->swipeLeft());
    EXPECT_FALSE(cell->buttonContentView()->isHidden());
    ASSERT_TRUE(ui::drive::tapButton(*window, "删除"));
    ASSERT_TRUE(ui::drive::tapButton(*window, "置顶"));
    // Both taps follow a single swipe, so "close others" is expected once, ahead of the clicks.
    EXPECT_EQ(first->events,
        (std::vector<std::string> { "close others", "clicked 0 at 1,0", "clicked 2 at 1,0" }));

    // Reused for another row: closed, hidden again, and answering the new delegate only.
    reuse(*cell, single("10005_1001", "赵六"), second);
    EXPECT_FALSE(cell->swipeLeft());
    EXPECT_TRUE(cell->buttonContentView()->isHidden());
    ui::drive::swipe(*window, { 300, 35 }, { 150, 35 });
    clock_->runFor(1);
    ASSERT_TRUE(ui::drive::tapButton(*window, "标为已读"));
    EXPECT_EQ(second->events, (std::vector<std::string> { "close others", "clicked 1 at 1,1" }));
    // The first delegate is still alive here, so a count that stays at three shows that the row
    // let go of it, not that it had expired.
    EXPECT_EQ(first->events.size(), 3u);

    // Without a delegate the row still opens; nothing is called.
    reuse(*cell, single("10006_1001", "孙七"));
    ui::drive::swipe(*window, { 300, 35 }, { 150, 35 });
    clock_->runFor(1);
    EXPECT_TRUE(cell->swipeLeft());
    EXPECT_FALSE(cell->buttonContentView()->isHidden());
    EXPECT_TRUE(ui::drive::tapButton(*window, "删除"));
    EXPECT_EQ(second->events.size(), 2u);
}

// Names and the kinds' avatars ----------------------------------------------------------------

TEST_F(RowTest, UnknownContactShowsUnknownAndSavesTheName)
{
    for (bool reused : { false, true }) {
        SCOPED_TRACE(reused ? "reused" : "new");
        // Each pass uses its own ID, because the first pass saves its session and the second would
        // otherwise find that record in the store.
        std::string id = reused ? "20002_1001" : "20001_1001";
        auto stranger = single(id, "");
        auto cell = row(reused ? single("10003_1001", "王五") : stranger);
        // The earlier contact's picture must really have arrived before the refill; otherwise the
        // check against red below could not notice a leftover picture.
        if (reused) {
            settle();
            answerAll(red);
            reuse(*cell, stranger);
        }
        EXPECT_EQ(cell->nameLabel()->text(), "未知");
        EXPECT_EQ(stranger->sessionName, "未知");
        ASSERT_TRUE(cell->avatarImageView()->image());
        EXPECT_NE(cell->avatarImageView()->image(), red) << "the previous contact's picture stayed";
        EXPECT_TRUE(pending.empty()) << "nobody to load a picture for";
        // The save finishes on the virtual clock, so the store is read only after it has run dry.
        settle();
        auto stored = store_->sessionWithID(id);
        ASSERT_TRUE(stored) << "the filled-in name goes through the engine's save";
        EXPECT_EQ(stored->sessionName, "未知");
    }
}

// A contact is looked up by the session's contacterID, or failing that by the part of the session
// ID before the underscore: "10006_1001" gives 10006. "x_1001" names nobody, so that case can pass
// only through the contacterID. The gateway session gets its contacterID filled in by the row.
TEST_F(RowTest, ContactAvatarAndNameByContactOrSessionID)
{
    struct Case {
        const char* name;
        std::string sessionID;
        std::string contacterID;
        std::string sessionName;
        std::string wantContact;
        std::string wantName;
        // True where the row had to fill in the name. A session that already has one, such as
        // "老赵", keeps it even though the contact is called "赵六", and is not written to the store.
        bool saved;
    };
    for (const auto& c : std::vector<Case> {
             { "ByContactID", "x_1001", "10005", "", "10005", "赵六", true },
             { "BySessionIDBeforeUnderscore", "10006_1001", "", "", "10006", "孙七", true },
             { "GatewayShowsItsContact", kMessageGatewaySessionID, "", "", "80716", "短信网关",
                 true },
             { "NameKept", "10005_1001", "", "老赵", "10005", "老赵", false },
         }) {
        SCOPED_TRACE(c.name);
        pending.clear();
        auto s = single(c.sessionID, c.sessionName, c.contacterID);
        auto cell = row(s);
        ASSERT_EQ(pending.size(), 1u);
        ASSERT_TRUE(pending[0].contact);
        EXPECT_EQ(pending[0].contact->contacterID, c.wantContact);
        EXPECT_EQ(cell->nameLabel()->text(), c.wantName);
        if (c.sessionID == kMessageGatewaySessionID) {
            EXPECT_EQ(s->contacterID, kMessageGatewayContacterID);
        }
        answerAll(red);
        EXPECT_EQ(cell->avatarImageView()->image(), red);
        auto stored = store_->sessionWithID(c.sessionID);
        EXPECT_EQ(bool(stored), c.saved);
        if (stored) {
            EXPECT_EQ(stored->sessionName, c.wantName);
        }
    }
}

TEST_F(RowTest, RowsReadAChangedContactAfterTheStoreWrites)
{
    auto before = single("10005_1001", "");
    EXPECT_EQ(row(before)->nameLabel()->text(), "赵六");
    addContact("10005", "赵六六", 600);
    // A fresh session is needed because the row wrote "赵六" into the first one, and a name once
    // filled in is kept.
    auto after = single("x_1001", "", "10005");
    auto cell = row(after);
    EXPECT_EQ(cell->nameLabel()->text(), "赵六六");
    ASSERT_FALSE(pending.empty());
    // The first row's request is still waiting with the old time of 500, so the newest entry is
    // the one to look at.
    EXPECT_EQ(pending.back().contact->avatarUpdateTime, 600);

    // A person added later is found too, not remembered as missing.
    auto missing = single("30001_1001", "");
    EXPECT_EQ(row(missing)->nameLabel()->text(), "未知");
    addContact("30001", "新同事", 0);
    // The earlier session object now carries the name "未知", so only a new one with an empty name
    // can show that the contact is looked up again.
    auto found = single("30001_1001", "");
    EXPECT_EQ(row(found)->nameLabel()->text(), "新同事");
}

// The answers arrive in reverse: the current contact's blue first, then the previous contact's
// red. A row that took whichever picture came last would end up red.
TEST_F(RowTest, ReusedRowIgnoresThePreviousContactsLatePicture)
{
    auto cell = row(single("10005_1001", "赵六"));
    reuse(*cell, single("10006_1001", "孙七"));
    ASSERT_EQ(pending.size(), 2u);
    // Copies, since clearing the list destroys its entries together with their completions.
    auto first = pending[0], second = pending[1];
    pending.clear();
    second.complete(blue, nullptr, true);
    settle();
    first.complete(red, nullptr, true);
    settle();
    EXPECT_EQ(cell->avatarImageView()->image(), blue);
}

// Room look-ups are recorded but never answered here, so the group must show its default picture
// while the request is still open. Each case fills two rows, one new and one reused, hence twice
// the requests: 2 for the group, 0 for system and mail.
TEST_F(RowTest, KindPicturesForSystemMailAndAGroupWithoutMembers)
{
    struct Case {
        const char* name;
        std::shared_ptr<JTSessionInfo> session;
        const char* picture;
        std::size_t roomRequests;
    };
    auto noMembers = group("room9@conference.orbalt.test", {});
    for (const auto& c : std::vector<Case> {
             { "System", ofType(JTSessionType::System, "orbalt.test"), "system_msg", 0 },
             { "Mail", ofType(JTSessionType::Mail, kMailSessionID), "msg_email", 0 },
             { "GroupWithoutMembers", noMembers, "head_default", 1 },
         }) {
        SCOPED_TRACE(c.name);
        rooms->calls.clear();
        for (bool reused : { false, true }) {
            auto cell = row(reused ? single("10005_1001", "赵六") : c.session);
            if (reused)
                reuse(*cell, c.session);
            settle();
            ASSERT_TRUE(cell->avatarImageView()->image());
            EXPECT_EQ(cell->avatarImageView()->image()->name(), c.picture);
            EXPECT_FALSE(cell->avatarImageView()->image()->isPlaceholder());
        }
        EXPECT_EQ(rooms->calls.size(), 2 * c.roomRequests);
    }
}

// Bad input ------------------------------------------------------------------------------------

TEST_F(RowTest, HostileTextsKeepTheLayout)
{
    struct Case {
        const char* name;
        std::string sessionName;
        std::string summary;
        // Unknown or unbalanced brackets stay plain text and count 0; "[微笑]你好[微笑]" holds two known
        // tokens and counts 2.
        std::size_t pictures;  // emoticons drawn as pictures in a reused row
    };
    std::string huge = repeat("长", 3000);
    for (const auto& c : std::vector<Case> {
             { "ThreeThousandCharacters", huge, huge, 0 },
             { "Emoji", "👩‍👩‍👧‍👦团队🎉", repeat("😀", 40), 0 },
             { "RightToLeft", "مرحبا بالعالم", "שלום עולם مرحبا" + repeat("ب", 40), 0 },
             { "UnknownTokens", "[未知]", "[不存在][abc][]]][[x" + repeat("[", 30), 0 },
             { "KnownToken", "王五", "[微笑]你好[微笑]", 2 },
         }) {
        SCOPED_TRACE(c.name);
        for (auto size : { ui::Size { 375, 667 }, ui::Size { 320, 568 } }) {
            ui::Screen::setSize(size);
            auto s = single("10003_1001", c.sessionName);
            s->sessionDetailText = c.summary;
            s->unReadCount = 7;
            s->timeStampShow = 1700000000;
            auto cell = row(single("10005_1001", "赵六"));
            reuse(*cell, s);
            cell->setFrame({ 0, 0, size.width, 70 });
            cell->layoutIfNeeded();
            expectRect(cell->nameLabel()->frame(), { 65, 17, size.width - 145, 20 });
            expectRect(cell->summaryLabel()->frame(), { 65, 44, size.width - 145, 14 });
            expectRect(cell->timeLabel()->frame(), { size.width - 95, 22, 80, 10 });
            EXPECT_EQ(cell->summaryLabel()->pictureCount(), c.pictures);
            auto image = ui::Renderer::renderImage(*cell, 2.0);
            ASSERT_TRUE(image);
            // Rendered at scale 2, so a 375-point row is 750 pixels wide.
            EXPECT_EQ(image->pixelWidth(), int(size.width * 2));

            auto fresh = row(s);
            EXPECT_LE(foundation::utf16Length(fresh->summaryLabel()->emoticonText()),
                JTSessionListCell::kSummaryLimit);
        }
    }
}

}  // namespace
