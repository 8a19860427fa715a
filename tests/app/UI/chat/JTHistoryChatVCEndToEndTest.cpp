// The cloud history screen end to end against the IM stand-in: 45 messages between A and B
// paged back 20, 20, 5 and then nothing, with what the stand-in received for each pull; a group
// page without its change notices and with its sides set; copy, forward and delete from the
// rows, the stored conversation left as it was.
#include "tests/app/UI/chat/JTHistoryChatVCTestSupport.h"

#include "app/EIM_XMPP/Model/MessagePayloads.h"
#include "app/EIM_XMPP/NRIMGroupManager.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"

#include "platform/device/Pasteboard.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/EmoticonLabel.h"

#include <charconv>
#include <fstream>

namespace historytest {
namespace {

std::int64_t number(const std::string& guid)
{
    std::int64_t n = -1;
    std::from_chars(guid.data(), guid.data() + guid.size(), n);
    return n;
}

// Both ends are included and the oldest comes first: expectedBodies(26, 45) gives the 20 bodies
// "m26" to "m45".
Strings expectedBodies(int from, int to)
{
    Strings out;
    for (int i = from; i <= to; ++i)
        out.push_back("m" + std::to_string(i));
    return out;
}

using HistoryEndToEndTest = HistoryServerTest;

TEST_F(HistoryEndToEndTest, PullsGoBackTwentyAtATimeFromTheOldestRow)
{
    ASSERT_NO_FATAL_FAILURE(seedConversation());
    auto stored = chatWithB();
    bridge.server().clearReceived();

    ASSERT_NO_FATAL_FAILURE(open(stored));
    EXPECT_EQ(rows(), expectedBodies(26, 45));
    EXPECT_FALSE(screen->refreshWidget()->isRefreshing());

    struct Step {
        Strings rows;
    };
    // Collects the guid of the top row after the first page and after each pull. Entry i - 1 is
    // therefore the row that request i has to start from; the last entry has no request to match.
    std::vector<std::string> oldestBefore { screen->pager()->messages().front()->guid };
    // Opening showed 26 to 45. The first pull adds 6 to 25, the second the remaining 1 to 5, and
    // the third finds nothing and must leave all 45 rows in place.
    for (const Step& s : { Step { expectedBodies(6, 45) }, Step { expectedBodies(1, 45) },
             Step { expectedBodies(1, 45) } }) {
        ASSERT_NO_FATAL_FAILURE(pull());
        EXPECT_EQ(rows(), s.rows);
        EXPECT_EQ(
            screen->chatTableView()->numberOfRowsInSection(0), static_cast<long>(s.rows.size()));
        EXPECT_FALSE(screen->refreshWidget()->isRefreshing());
        oldestBefore.push_back(screen->pager()->messages().front()->guid);
    }
    EXPECT_EQ(screen->failuresShown(), 0);

    // Rows in time order, each once; both sides as the stand-in stored them.
    std::int64_t last = -1;
    for (const auto& m : screen->pager()->messages()) {
        // Strictly greater catches a repeated row where two pages meet as well as a wrong order. A
        // guid that is not a number reads as -1 and fails here too.
        EXPECT_GT(number(m->guid), last) << m->msg;
        last = number(m->guid);
        // Every third message is from A: "m45" gives 45 % 3 == 0 and is the user's own, while
        // "m44" leaves 2 and is from B.
        const bool mine = number(m->msg.substr(1)) % 3 == 0;
        EXPECT_EQ(m->from, mine ? kMe : kKnown) << m->msg;
    }

    const auto asked = requests();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_TRUE(asked[0]["begin"].isAbsent()) << "the first page starts at the newest";
    for (std::size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            EXPECT_EQ(asked[i]["begin"].string(), oldestBefore[i - 1]);
        }
        // The begin row is already at the top of the screen, so it is asked for without being
        // included; otherwise it would come back a second time.
        EXPECT_EQ(asked[i]["includebegin"].longLongValue(), 0);
        EXPECT_EQ(asked[i]["limit"].longLongValue(), 20);
        EXPECT_EQ(asked[i]["direction"].longLongValue(), 1);
        EXPECT_EQ(asked[i]["to"].string(), node(kKnown));
        EXPECT_EQ(asked[i]["from"].string(), node(kMe));
    }

    // Pages are never written to the conversation store.
    auto store = JTIMSessionDataBaseNew::shareInstance();
    EXPECT_TRUE(store->messagesWithSession(*stored).empty());
    // The conversation row keeps its local text instead of taking on that of a history message.
    EXPECT_EQ(store->sessionWithID(kKnown)->sessionDetailText, "本地");
}

TEST_F(HistoryEndToEndTest, AGroupPageDropsChangeNoticesAndSetsTheSides)
{
    const std::string key = ImServiceSettings::current().appKey;
    ASSERT_TRUE(bridge.server().addGroup({ "2001", key, "晚饭", node(kMe), { node(kKnown) }, {} }));
    auto b = bridge.peer();
    ASSERT_NE(b, nullptr);
    auto groupMessage = [&](const std::string& id, const std::string& body) {
        b->send("<message type=\"groupchat\" id=\"" + id + "\" to=\"2001#" + key
            + "@group.orbalt.test\"><body>" + body + "</body></message>");
        // The round trip is made before the next sender speaks, so the three messages keep their
        // order although they come from two connections.
        ASSERT_TRUE(b->roundTrip());
    };
    ASSERT_NO_FATAL_FAILURE(groupMessage("g1", "B first"));
    ASSERT_NO_FATAL_FAILURE(fromA("2001", "A second", true));
    // Empty means that no answer has come yet, which a plain int could not tell from the success
    // code 0.
    std::optional<int> renamed;
    // Renaming the group between the second and third message puts a change notice in the middle
    // of the history, which the page then has to leave out.
    NRIMGroupManager::defaultManager()->modifyToNewGroupName(
        "午饭", "2001", [&](const NRIMError& e) { renamed = e.code(); });
    ASSERT_TRUE(settle([&] { return renamed.has_value(); }));
    ASSERT_EQ(*renamed, 0);
    ASSERT_NO_FATAL_FAILURE(groupMessage("g3", "B third"));

    auto group = session("2001", true);
    group->buddyID = "2001";
    ASSERT_TRUE(updateLocalSave(group));
    bridge.server().clearReceived();
    ASSERT_NO_FATAL_FAILURE(open(group));

    EXPECT_EQ(rows(), (Strings { "B first", "A second", "B third" }));
    const auto& m = screen->pager()->messages();
    ASSERT_EQ(m.size(), 3u);
    // The sides show in which end is the user: rows from B are addressed to him, and his own row
    // is from him and also carries him as the sending user.
    EXPECT_EQ(m[0]->to, kMe);
    EXPECT_EQ(m[1]->from, kMe);
    EXPECT_EQ(m[1]->sendUserName, kMe);
    EXPECT_EQ(m[2]->to, kMe);
    for (const auto& row : m)
        EXPECT_TRUE(row->hint.empty());

    const auto asked = requests("/hms/manage/selectgroup");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["group"].string(), "2001#" + key);
    EXPECT_EQ(asked[0]["includebegin"].longLongValue(), 0);
    // Called without a path, requests gives the one-to-one pulls, and a group page must not make
    // any.
    EXPECT_TRUE(requests().empty());
}

// A picture B sent, stored both in the local chat (with its file) and in the history.
class HistoryActionsTest : public HistoryServerTest {
protected:
    void SetUp() override
    {
        HistoryServerTest::SetUp();
        auto b = bridge.peer();
        ASSERT_NE(b, nullptr);
        // The tests address these three by position: row 0 is the first text, row 1 the picture
        // and row 2 the last text.
        fromB(*b, "t1", "第一条");
        b->send("<message type=\"chat\" id=\"p2\" to=\"" + node(kMe)
            + "@orbalt.test/Smack\"><body>[图片]</body><x "
              "xmlns=\"jabber:x:fileMessageExtention\"><fileType>1"
              "</fileType><fileName>shared.jpg</fileName><width>40</width><height>30</height>"
              "</x></message>");
        fromB(*b, "t3", "第三条");
        // All three went out on the same connection, so one round trip after the last is enough.
        ASSERT_TRUE(b->roundTrip());

        stored = chatWithB();
        local = MessageModel::create();
        local->from = kKnown;
        local->to = kMe;
        local->fileType = MessageModel::kPicture;
        local->imageChatData = std::make_shared<ChatImageDataModel>();
        local->imageChatData->imageName = "shared.jpg";
        add(stored, local);
        clock_->runUntilIdle();
        auto folder = sessionCacheFolder(kKnown);
        ASSERT_TRUE(folder);
        std::filesystem::create_directories(*folder);
        // The history row and the local message both name "shared.jpg", so they share this one
        // file. A history delete that removed it would take the picture away from the local chat.
        picture = *folder / "shared.jpg";
        std::ofstream(picture, std::ios::binary) << "\xFF\xD8\xFF\xE0 jpeg bytes";
        ASSERT_NO_FATAL_FAILURE(open(stored));
        ASSERT_EQ(rows().size(), 3u);
        ASSERT_EQ(screen->pager()->messages()[1]->fileType, MessageModel::kPicture);
        ASSERT_EQ(screen->pager()->messages()[1]->imageChatData->imageName, "shared.jpg");
    }

    // The long press a user makes on row `row`'s bubble.
    void longPressRow(long row)
    {
        auto cell = screen->chatTableView()->cellForRowAtIndexPath({ 0, row });
        ASSERT_NE(cell, nullptr);
        // Works for text rows only, 0 and 2 here; the picture row has another kind of cell and
        // fails the check below.
        auto text = std::dynamic_pointer_cast<JTChatMessageTextCell>(cell);
        ASSERT_NE(text, nullptr);
        auto label = text->textLabelView();
        // The press is made on the window, so the centre has to be converted out of the label's
        // own coordinates first.
        ui::Point centre = label->convertPointTo(
            { label->bounds().width() / 2, label->bounds().height() / 2 }, nullptr);
        ui::drive::longPress(*window, centre, 1.0);
    }

    void press(const std::string& title)
    {
        auto sheet = screen->actionSheet();
        ASSERT_NE(sheet, nullptr);
        // The button is looked up by its title, so a test does not depend on the order of the
        // sheet's buttons, and a missing one fails with its name.
        for (long i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(i) == title) {
                sheet->dismissWithClickedButtonIndex(i);
                return;
            }
        FAIL() << "no button " << title;
    }

    // The picker "转发" opened: B picked and confirmed.
    void pickB()
    {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(
            screen->presentedViewController());
        ASSERT_NE(nav, nullptr);
        auto picker = std::dynamic_pointer_cast<JTContactSelectorVC>(nav->topViewController());
        ASSERT_NE(picker, nullptr);
        // B is put straight into the picker's selection under his contact id, without touching a
        // row; the right button then confirms as it would for a user.
        auto contacts = JTContactsDatabase::create();
        auto b = contacts->getLocalContacterWithContactID("10003");
        ASSERT_NE(b, nullptr);
        (*picker->model().selectedDic())["10003"] = b;
        picker->rightBtnPressed();
        // Gives the picker time to close, which the forward test checks afterwards.
        clock_->runFor(1);
    }

    std::shared_ptr<JTSessionInfo> stored;
    std::shared_ptr<MessageModel> local;
    std::filesystem::path picture;
};

TEST_F(HistoryActionsTest, ALongPressOffersTheSheetAndCopyPutsTheText)
{
    // Row 2 is the last text sent, so its body is what must end up on the pasteboard.
    ASSERT_NO_FATAL_FAILURE(longPressRow(2));
    ASSERT_NE(screen->actionSheet(), nullptr);
    ASSERT_NO_FATAL_FAILURE(press("拷贝"));
    EXPECT_EQ(device::Pasteboard::general()->string(), "第三条");
}

TEST_F(HistoryActionsTest, ForwardPostsTheTextOrThePictureForThePickedPeople)
{
    struct Case {
        long row;
        const char* post;
    };
    for (const Case& c : { Case { 0, "SendXmppTextWithContacterNtf" },
             Case { 1, "SendXmppImageWithContacterNtf" } }) {
        SCOPED_TRACE(c.post);
        // A new log for each case, so the exact comparison below means one post for this forward
        // and nothing left from the one before.
        ForwardLog log;
        // The sheet is opened directly because longPressRow cannot press the picture in row 1.
        screen->showActionSheetDelegate(screen->pager()->messages()[c.row]);
        ASSERT_NO_FATAL_FAILURE(press("转发"));
        // The picker must be up before pickB looks for the presented controller.
        clock_->runFor(1);
        ASSERT_NO_FATAL_FAILURE(pickB());
        ASSERT_EQ(log.posts, Strings { c.post });
        // One post for one picked person; a list with two entries or a count other than 1 fails.
        EXPECT_EQ(log.people, std::vector<std::size_t> { 1 });
        if (c.row == 0) {
            EXPECT_EQ(log.contents[0].string(), "第一条");
        }
        EXPECT_EQ(screen->presentedViewController(), nullptr) << "the picker went";
    }
}

TEST_F(HistoryActionsTest, DeletingTakesOnlyTheHistoryRow)
{
    auto store = JTIMSessionDataBaseNew::shareInstance();
    // Taken before the delete as the state to return to: the one local message is the picture from
    // SetUp.
    const auto before = store->messagesWithSession(*stored);
    ASSERT_EQ(before.size(), 1u);

    // The middle row is removed, so the two texts around it must close up in the same order in the
    // pager, its session and the table.
    screen->removeMessage(screen->pager()->messages()[1]);
    clock_->runUntilIdle();

    EXPECT_EQ(rows(), (Strings { "第一条", "第三条" }));
    EXPECT_EQ(screen->pager()->session()->messageArray.size(), 2u);
    EXPECT_EQ(screen->chatTableView()->numberOfRowsInSection(0), 2);
    // The local chat still shows its picture: file, message and conversation row stay.
    EXPECT_TRUE(std::filesystem::exists(picture));
    const auto after = store->messagesWithSession(*stored);
    ASSERT_EQ(after.size(), 1u);
    // A count of 1 would also fit a message that was replaced, so the id shows that it is the same
    // one.
    EXPECT_EQ(after[0]->messageID, local->messageID);
    EXPECT_EQ(store->sessionWithID(kKnown)->sessionDetailText, stored->sessionDetailText);
}

}  // namespace
}  // namespace historytest
