/*
 * Checks the chat bubble for plain text: which side it stands on, whose contact it shows, its
 * frames, its refills and its reaction to send notifications. A message goes in through create or
 * reuseCell and the tests read back the subviews; later changes arrive as notifications matched by
 * message ID, and gestures leave through a delegate. The last fixture runs the resend path with
 * the network off on a simulated clock. Gateway address, network status and notification center
 * are shared by the process, so the fixtures set them up and put the first two back.
 */
#include "app/UI/chat/JTChatMessageTextCell.h"

#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/common/JTAvatarImageView.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTSessionOperations.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/NRIMGroupManager.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "platform/device/UrlOpener.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"

#include <gtest/gtest.h>

#include <cmath>

#include <ostream>
#include <string>
#include <vector>

namespace chattest {
namespace {

// Writes each call as a kind and the value handed over, so one list shows both the order and the
// arguments.
class RecordingTextDelegate : public JTChatMessageTextCellDelegate {
public:
    std::vector<std::string> calls;
    void showContacter(const std::string& id) override { calls.push_back("contact:" + id); }
    void showActionDelegate(const std::shared_ptr<MessageModel>& m) override
    {
        calls.push_back("actions:" + m->messageID);
    }
    void copyMessage(const std::shared_ptr<MessageModel>& m) override
    {
        calls.push_back("copy:" + m->msg);
    }
};

class JTChatMessageTextCellTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        // Characters 15 wide at font 15, lines 18 high: one line holds 13 characters at 200.
        ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
        // The gateway row of the frame test uses this same address as its sender. The setting
        // outlives the test, so TearDown puts the constant back.
        setMessageGatewayAddress("msggw1@public.orbalt.test");
    }
    void TearDown() override
    {
        setMessageGatewayAddress(kMessageGatewaySessionID);
        ChatTest::TearDown();
    }
    std::shared_ptr<RecordingTextDelegate> delegate = std::make_shared<RecordingTextDelegate>();
};

// One message with its session kind, followed by the side, contact and frames expected in a row
// 375 wide.
struct FrameCase {
    const char* name;
    std::string from, to, sendUserName, text;
    bool group, timeRow;
    bool left;
    std::string contact;
    ui::Rect textFrame, bubble, avatar;
    double rowHeight;
};

// A bubble is the text plus 43 wide and 23 high, and the row adds 12: "hi" is 30 by 18, so the
// bubble is 73 by 41 and the row 53. Sixteen characters need 240, over the 200 limit, so they wrap
// at 13, giving 195 by 36 and a row of 71. Empty text counts as 15 high, and its bubble is held at
// 57 wide. A time row moves everything down by 20, and a group adds 12 below for the name.
TEST_F(JTChatMessageTextCellTest, FrameFollowsSideContactAndTimeRow)
{
    for (const FrameCase& c : std::vector<FrameCase> {
             { "IncomingShort", kKnown, kMe, "", "hi", false, false, true, "10003",
                 { 70, 17.5, 30, 18 }, { 37, 6, 73, 41 }, { 15, 11, 40, 40 }, 53 },
             { "IncomingWithTimeRow", kKnown, kMe, "", "hi", false, true, true, "10003",
                 { 70, 37.5, 30, 18 }, { 37, 26, 73, 41 }, { 15, 31, 40, 40 }, 73 },
             { "OwnIsRight", kMe, kKnown, "", "hi", false, false, false, kUser,
                 { 275, 17.5, 30, 18 }, { 265, 6, 73, 41 }, { 320, 11, 40, 40 }, 53 },
             { "ToSelfIsRight", kMe, kMe, "", "hi", false, false, false, kUser,
                 { 275, 17.5, 30, 18 }, { 265, 6, 73, 41 }, { 320, 11, 40, 40 }, 53 },
             { "EmptyFromIsRight", "", kMe, "", "hi", false, false, false, kUser,
                 { 275, 17.5, 30, 18 }, { 265, 6, 73, 41 }, { 320, 11, 40, 40 }, 53 },
             { "GroupSenderFromSendUserName", "2001@group.orbalt.test", kMe, "10005_1001", "hi",
                 true, false, true, "10005", { 70, 17.5, 30, 18 }, { 37, 6, 73, 41 },
                 { 15, 11, 40, 40 }, 65 },
             { "GatewayShowsItsContact", "msggw1@public.orbalt.test", kMe, "", "hi", false, false,
                 true, "80716", { 70, 17.5, 30, 18 }, { 37, 6, 73, 41 }, { 15, 11, 40, 40 }, 53 },
             { "OneCharacterKeepsTheSmallestBubble", kKnown, kMe, "", "a", false, false, true,
                 "10003", { 70, 17.5, 15, 18 }, { 37, 6, 58, 41 }, { 15, 11, 40, 40 }, 53 },
             { "EmptyTextIs15High", kKnown, kMe, "", "", false, false, true, "10003",
                 { 70, 17.5, 0, 15 }, { 37, 6, 57, 38 }, { 15, 11, 40, 40 }, 50 },
             { "TwoLines", kKnown, kMe, "", "abcdefghijklmnop", false, false, true, "10003",
                 { 70, 17.5, 195, 36 }, { 37, 6, 238, 59 }, { 15, 11, 40, 40 }, 71 },
         }) {
        SCOPED_TRACE(c.name);
        auto m = MessageModel::create();
        m->from = c.from;
        m->to = c.to;
        m->sendUserName = c.sendUserName;
        m->msg = c.text;
        m->timeStamp = 1'500'000'000;
        auto cell = JTChatMessageTextCell::create(
            JTChatMessageTextCell::kIdentifier, m, session("s1", c.group), c.timeRow, delegate);
        // A bubble stands left when its sender is known and is not the current user. An empty
        // sender and a message to oneself both go right.
        EXPECT_EQ(cell->isLeft(), c.left);
        // In a group, from names the room, so the contact comes from sendUserName: 10005_1001
        // gives 10005. The gateway address leads to a contact of its own, 80716.
        EXPECT_EQ(cell->contacterID(), c.contact);
        EXPECT_EQ(cell->textLabelView()->frame(), c.textFrame);
        EXPECT_EQ(cell->backMaskImageView()->frame(), c.bubble);
        EXPECT_EQ(cell->avatarView()->frame(), c.avatar);
        EXPECT_EQ(static_cast<bool>(cell->timeStampLabel()), c.timeRow);
        // Outside a group the name label may be missing or merely hidden; both count as not shown.
        EXPECT_EQ(cell->nameLabel() && !cell->nameLabel()->isHidden(), c.group);
        if (c.group) {
            // The sender's name stands wholly under the avatar (drawn over the row), as tall
            // as its glyphs.
            ui::Rect name = cell->nameLabel()->frame();
            EXPECT_EQ(name.y(), c.avatar.maxY());
            EXPECT_GE(name.height(), std::ceil(cell->nameLabel()->font().lineHeight()));
        }
        // The static layout is asked with the same side, group flag and time row as the cell. The
        // two must agree, or the row height would not fit the bubble.
        auto g = JTChatMessageTextCell::measure(*m, c.left, c.group, c.timeRow ? 20 : 0, 375);
        EXPECT_DOUBLE_EQ(g.rowHeight, c.rowHeight);
        EXPECT_EQ(g.bubble, c.bubble);
    }
}

// The refill reverses as much as it can: own to incoming, failed to normal, single to group, time
// row to none. Anything the cell failed to reset would show up as a difference from the fresh one.
TEST_F(JTChatMessageTextCellTest, RefillEqualsAFreshBuildWithoutNewObservers)
{
    auto own = text("a failed one", false);
    own->msgSendState = 2;
    auto cell = JTChatMessageTextCell::create(
        JTChatMessageTextCell::kIdentifier, own, session("s1"), true, delegate);
    // Counted after the first cell exists, so its observers are in the baseline. If a refill
    // registered again, the total would grow by more than the fresh cell's two, and one
    // notification would be handled several times.
    std::size_t observers = foundation::NotificationCenter::defaultCenter().observationCount();

    auto other = text("hello there", true);
    cell->reuseCell(other, session("s1", true), false, delegate);
    auto fresh = JTChatMessageTextCell::create(
        JTChatMessageTextCell::kIdentifier, other, session("s1", true), false, delegate);

    EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observationCount(),
        observers + 2);  // only the fresh bubble's two
    EXPECT_EQ(cell->timeStampLabel(), nullptr);
    EXPECT_EQ(cell->textLabelView()->frame(), fresh->textLabelView()->frame());
    EXPECT_EQ(cell->backMaskImageView()->frame(), fresh->backMaskImageView()->frame());
    EXPECT_EQ(cell->avatarView()->frame(), fresh->avatarView()->frame());
    EXPECT_EQ(cell->nameLabel()->frame(), fresh->nameLabel()->frame());
    // The first message had failed and showed this button. The refill hides it and keeps the view
    // for later use.
    EXPECT_TRUE(cell->msgRetryBtn()->isHidden());
    EXPECT_TRUE(cell->activityIndicatorView()->isHidden());
}

// Refills of a conversation keep the people they read until the contacts store writes; what
// changed between two refills decides the name the group bubble shows.
enum class ContactsChange { None, Renamed, AddedAfterAMiss, OtherCorp };

// The sender, the change made to the contacts between two refills, and the name expected before
// and after it.
struct NameCase {
    const char* name;
    const char* from;
    ContactsChange change;
    std::string before, after;
    // googletest finds this through the argument type and prints the case name; without it a
    // failure would show the raw bytes of the struct.
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class GroupNameTest : public JTChatMessageTextCellTest,
                      public testing::WithParamInterface<NameCase> { };

// The same user ID under another corp, so a lookup that ignored the corp would find the wrong
// person.
class OtherCorpUser : public JTCurrentUserProvider {
public:
    [[nodiscard]] std::string userID() const override { return kUser; }
    [[nodiscard]] std::string corpID() const override { return "1002"; }
};

// The name is read once by create and again by a refill, so a remembered answer is in use before
// the store changes. The refill after the change must drop that answer and show the new record.
TEST_P(GroupNameTest, RefillsShowTheStoresLatestRecord)
{
    const NameCase& c = GetParam();
    auto m = text("hi all", true);
    m->from = c.from;
    auto cell = JTChatMessageTextCell::create(
        JTChatMessageTextCell::kIdentifier, m, session("room1", true), false, delegate);
    cell->reuseCell(m, session("room1", true), false, delegate);
    EXPECT_EQ(cell->nameLabel()->text(), c.before);

    auto person = [](const std::string& id, std::int64_t corp, const std::string& name) {
        auto p = std::make_shared<JTContacter>();
        p->contacterID = id;
        p->corpID = corp;
        p->name = name;
        return p;
    };
    switch (c.change) {
    case ContactsChange::None:
        break;
    case ContactsChange::Renamed:
        ASSERT_TRUE(JTContactsDatabase::create(kUser, kCorp)
                        ->updateLocalContactData({ person("10003", 1001, "王五一") }));
        break;
    // The stranger has no record at first, so the name is empty. That miss must not be remembered
    // past the insert.
    case ContactsChange::AddedAfterAMiss:
        ASSERT_TRUE(JTContactsDatabase::create(kUser, kCorp)
                        ->insertItemLocalContactData(person("10004", 1001, "赵六")));
        break;
    // Person 10003 now exists in two corps under different names. The record is written to the
    // 1002 store, the current user moves to that corp, and the message addresses get its suffix.
    // The refill must then show 王五二, not the 王五 of the first corp.
    case ContactsChange::OtherCorp:
        ASSERT_TRUE(JTContactsDatabase::create(kUser, "1002")
                        ->insertItemLocalContactData(person("10003", 1002, "王五二")));
        JTCurrentUserProvider::install(std::make_shared<OtherCorpUser>());
        m->from = "10003_1002";
        m->to = "10001_1002";
        break;
    }
    cell->reuseCell(m, session("room1", true), false, delegate);
    EXPECT_EQ(cell->nameLabel()->text(), c.after);
}

// The last argument turns the case name into the test name, so the names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, GroupNameTest,
    testing::Values(NameCase { "Unchanged", kKnown, ContactsChange::None, "王五", "王五" },
        NameCase { "Renamed", kKnown, ContactsChange::Renamed, "王五", "王五一" },
        NameCase { "AddedAfterAMiss", kStranger, ContactsChange::AddedAfterAMiss, "", "赵六" },
        NameCase { "OtherCorp", kKnown, ContactsChange::OtherCorp, "王五", "王五二" }),
    [](const auto& info) { return std::string(info.param.name); });

// The cell starts failed, with its retry button showing. Progress swaps the button for the
// spinner, a completion with state 2 swaps them back, and state 0 hides the button. The checks
// follow each post directly, without running the clock, so the handlers have to work inside the
// post.
TEST_F(JTChatMessageTextCellTest, SendNotificationsMoveOnlyTheirMessage)
{
    auto own = text("x", false);
    own->msgSendState = 2;
    auto cell = JTChatMessageTextCell::create(
        JTChatMessageTextCell::kIdentifier, own, session("s1"), false, delegate);
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto progress = [&](const std::string& id) {
        center.post(chatntf::kSendProgress, {},
            foundation::Dictionary {
                { chatntf::kMessageIdKey, id }, { chatntf::kProgressKey, 0.5 } });
    };
    // Posts a separate model that shares just the ID and state, so the cell must match by
    // messageID and copy the state into its own message.
    auto complete = [&](const std::string& id, std::int64_t state) {
        auto done = std::make_shared<MessageModel>();
        done->messageID = id;
        done->msgSendState = state;
        center.post(chatntf::kSendComplete, {},
            foundation::Dictionary { { chatntf::kMessageModelKey, foundation::Value(done) } });
    };
    // A notification for another message must leave this bubble alone, although every bubble on
    // screen hears it.
    progress("another");
    EXPECT_FALSE(cell->msgRetryBtn()->isHidden());
    progress(own->messageID);
    EXPECT_TRUE(cell->msgRetryBtn()->isHidden());
    EXPECT_TRUE(cell->activityIndicatorView()->isAnimating());
    complete(own->messageID, 1);  // state copied, display unchanged
    EXPECT_EQ(own->msgSendState, 1);
    EXPECT_TRUE(cell->activityIndicatorView()->isAnimating());
    complete(own->messageID, 2);
    EXPECT_FALSE(cell->msgRetryBtn()->isHidden());
    EXPECT_FALSE(cell->activityIndicatorView()->isAnimating());
    complete(own->messageID, 0);
    EXPECT_TRUE(cell->msgRetryBtn()->isHidden());
}

// The press at (100, 25) falls inside the bubble, which for "hi" spans 37 to 110 across and 6 to
// 47 down. The avatar tap hands over the contact ID, the press the message, and copy its text.
TEST_F(JTChatMessageTextCellTest, GesturesReachALiveDelegateOnly)
{
    auto m = text("hi", true);
    auto cell = JTChatMessageTextCell::create(
        JTChatMessageTextCell::kIdentifier, m, session("s1"), false, delegate);
    cell->setFrame({ 0, 0, 375, 53 });
    window->addSubview(cell);
    ASSERT_TRUE(ui::drive::tap(*cell->avatarView()));
    ui::drive::longPress(*window, { 100, 25 }, 0.8);
    cell->copy();
    EXPECT_EQ(delegate->calls,
        (std::vector<std::string> { "contact:10003", "actions:" + m->messageID, "copy:hi" }));
    // Drops the last owner the test has. The cell must find its delegate gone and do nothing;
    // there is no log left to compare, so the checks are that the tap lands and nothing crashes.
    delegate.reset();
    ASSERT_TRUE(ui::drive::tap(*cell->avatarView()));  // no delegate: nothing, no crash
    cell->copy();
}

TEST_F(JTChatMessageTextCellTest, TappedLinksOpenOnlyWebAndDialledAddresses)
{
    struct Case {
        const char* link;
        ui::EmoticonLinkType type;
        std::vector<std::string> opened;
    };
    for (const Case& c : std::vector<Case> {
             { "www.example.com", ui::EmoticonLinkType::WebAddress, { "http://www.example.com" } },
             { "https://example.com/a", ui::EmoticonLinkType::WebAddress,
                 { "https://example.com/a" } },
             { "httpbin.example.com", ui::EmoticonLinkType::WebAddress, {} },
             { "138-1234 5678", ui::EmoticonLinkType::PhoneNumber, { "tel:13812345678" } },
             { "--", ui::EmoticonLinkType::PhoneNumber, {} },
             { "a@example.com", ui::EmoticonLinkType::EmailAddress, {} },
         }) {
        SCOPED_TRACE(c.link);
        // Gives each case an empty record, as the comparison below covers the full list of opened
        // addresses.
        device::UrlOpener::resetShared();
        (void)openBubbleLink(c.link, c.type);
        EXPECT_EQ(device::UrlOpener::shared()->openedURLs(), c.opened);
    }
}

TEST_F(JTChatMessageTextCellTest, OwnMentionsLoseTheirEscapes)
{
    // The hex escape ends at the h because h is not a hex digit. A word starting with a to f or a
    // digit would be read as part of the escape.
    auto own = text("@王五 \x1Bhi", false);
    own->atUserNameList = foundation::Value(foundation::Array { foundation::Value("10003_1001") });
    auto in = text("@王五 \x1Bhi", true);
    // Both messages carry the same mention list, so the side alone decides: the own text drops the
    // escape character and the incoming text keeps it.
    in->atUserNameList = own->atUserNameList;
    EXPECT_EQ(JTChatMessageTextCell::shownText(*own, false), "@王五 hi");
    EXPECT_EQ(JTChatMessageTextCell::shownText(*in, true), "@王五 \x1Bhi");
}

// The IM library is offline: every send fails.
class JTChatMessageTextCellResendTest : public JTChatMessageTextCellTest {
protected:
    // The network is declared unreachable before the library's singleton is first asked for here,
    // so it meets that status from the start. The idle run then lets its opening work finish
    // before a test begins.
    void SetUp() override
    {
        JTChatMessageTextCellTest::SetUp();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
        (void)NRIMNetwork::sharedInstance();
        clock_->runUntilIdle();
    }
    // Running 400 s takes the clock past the library's 300 s retry limit, so its pending tries end
    // while the managers still exist. Then the managers are released, the network override is
    // lifted and the base fixture cleans up.
    void TearDown() override
    {
        clock_->runFor(400);
        clock_->runUntilIdle();
        NRIMChatManager::releaseDefaultManager();
        NRIMGroupManager::releaseDefaultManager();
        foundation::Reachability::setStatusOverride(std::nullopt);
        JTChatMessageTextCellTest::TearDown();
    }
};

// A known contact and the gateway constant must end alike: one failure notice, state 2 and the
// retry button back.
TEST_F(JTChatMessageTextCellResendTest, FailedResendEndsFailedForEveryPeer)
{
    for (const char* to : { kKnown, kMessageGatewaySessionID }) {
        SCOPED_TRACE(to);
        auto own = text("again", false);
        own->to = to;
        own->msgSendState = 2;
        auto cell = JTChatMessageTextCell::create(
            JTChatMessageTextCell::kIdentifier, own, session("s1"), false, delegate);
        cell->setFrame({ 0, 0, 375, 53 });
        window->addSubview(cell);
        // A second bubble for the same message, never put in the window. It can learn of the
        // outcome through the shared message and the notification alone.
        auto second = JTChatMessageTextCell::create(
            JTChatMessageTextCell::kIdentifier, own, session("s1"), false, delegate);
        // Created after both bubbles and before the first retry, so it counts completions from the
        // resend onwards.
        Recorder completes({ chatntf::kSendComplete });

        cell->msgRetryBtnAction();
        auto alert = ui::AlertView::current();
        ASSERT_TRUE(alert);
        alert->dismissWithClickedButtonIndex(0);  // "取消": nothing
        clock_->runUntilIdle();
        EXPECT_TRUE(completes.posts.empty());

        // Asking again opens a new alert. Button 1 confirms and starts the resend, where button 0
        // above left the message untouched.
        cell->msgRetryBtnAction();
        ASSERT_TRUE(ui::AlertView::current());
        ui::AlertView::current()->dismissWithClickedButtonIndex(1);
        clock_->runUntilIdle();
        // Offline: failed at once, on every bubble, while the library still tries it.
        ASSERT_EQ(completes.posts.size(), 1u);
        EXPECT_EQ(own->msgSendState, 2);
        EXPECT_FALSE(cell->msgRetryBtn()->isHidden());
        EXPECT_FALSE(second->msgRetryBtn()->isHidden());
        // Its tries give up after 300 s without another word.
        clock_->runFor(NRIMChatManager::kRetryLimitSeconds + 11);
        clock_->runUntilIdle();
        // The count is still 1: the library giving up must not post a second failure for a message
        // already reported as failed.
        EXPECT_EQ(completes.posts.size(), 1u);
        EXPECT_EQ(own->msgSendState, 2);
        EXPECT_FALSE(cell->msgRetryBtn()->isHidden());
        // Nothing more comes of it.
        clock_->runFor(400);
        clock_->runUntilIdle();
        EXPECT_EQ(completes.posts.size(), 1u);
        EXPECT_EQ(own->msgSendState, 2);
        // Takes the bubble out before the next peer's bubble is laid over the same frame in the
        // shared window.
        cell->removeFromSuperview();
    }
}

}  // namespace
}  // namespace chattest
