// The one-to-one settings over the real IM bridge against the IM stand-in: silence reaches the
// server's friend-silence list, pin moves the sort time on the virtual clock, clear empties the
// stored history, and a group made from the chat is created on the server with everyone.
#include "app/UI/chat/model/JTChatSettingModel.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "tests/app/UI/chat/JTChatGroupSettingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace chatsettingtest {
namespace {

// The name joins the user's own name and the first two picks with 、 and adds 等 from the third pick
// on, so three and five picks give the same name. An empty contact name is not dropped: picks ""
// and "B" give "me、、B" with two separators in a row. With no picks the result is the bare own
// name. The contacts share the id "1", since the cases vary names and nothing else.
TEST(ChatSettingGroupNameTest, OwnNameThenTheFirstTwoThenEtc)
{
    struct Case {
        std::vector<std::string> picked;
        std::string name;
    };
    for (const Case& c :
        { Case { {}, "me" }, Case { { "A" }, "me、A" }, Case { { "A", "B" }, "me、A、B" },
            Case { { "A", "B", "C" }, "me、A、B等" },
            Case { { "A", "B", "C", "D", "E" }, "me、A、B等" }, Case { { "", "B" }, "me、、B" } }) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<JTContacter>> contacts;
        for (const auto& n : c.picked)
            contacts.push_back(contact("1", n));
        EXPECT_EQ(JTChatSettingModel::groupName("me", contacts), c.name);
    }
}

// Each test starts with a one-to-one conversation with kB that is already stored, and a model
// built on that same object. Tests can therefore compare three places after a change: the `chat`
// object in memory, the row `stored(kB)` reads back, and the requests the server got.
class ChatSettingEndToEndTest : public SettingsServerTest {
protected:
    void SetUp() override
    {
        SettingsServerTest::SetUp();
        chat = chattest::ChatTest::session(kB);
        chat->contacterID = "10003";
        chat->buddyID = kB;
        chat->sessionName = "王五";
        // The save comes before any test step because the tests dereference `stored(kB)` without a
        // null check; without a row there they would crash instead of failing.
        ASSERT_TRUE(updateLocalSave(chat));
        model = JTChatSettingModel::create(chat);
        // Messages flagged as loading are dropped, so `toasts` holds final results alone. Tests
        // rely on this when they wait for the first toast as the sign that an operation has ended.
        model->setMessageHandler([this](const std::string& text, bool loading) {
            if (!loading)
                toasts.push_back(text);
        });
    }
    void TearDown() override
    {
        // The handler captures the fixture, so the model is released while the fixture and what
        // its base set up are still there.
        model.reset();
        SettingsServerTest::TearDown();
    }

    // The friend-silence requests the stand-in got from A, as their `silent` values.
    [[nodiscard]] std::vector<std::string> silenceRequests() const
    {
        std::vector<std::string> out;
        for (const auto& text : sentByMe({ "pushsilence" })) {
            auto node = testsupport::parseXml(text);
            const auto* q = node ? node->child("query") : nullptr;
            const auto* item = q ? q->child("item") : nullptr;
            // A request without a query or item is skipped, and so is one about another user. The
            // list thus keeps just the values for 10003_1001, in the order of the requests.
            if (item && chattest::mentions(*item, "10003_1001"))
                out.push_back(item->attr("silent"));
        }
        return out;
    }

    std::shared_ptr<JTSessionInfo> chat;
    std::shared_ptr<JTChatSettingModel> model;
    std::vector<std::string> toasts;
};

TEST_F(ChatSettingEndToEndTest, SilenceSendsTheFriendSilenceRequestOnThenOff)
{
    // The log has to exist before the first change, since it can only collect posts made while it
    // is listening.
    PostLog edits({ kSessionEditNtf }, "sessionEdit");
    model->setSilence(true);
    // The wait is in two steps: first until the request shows up on the server side, then until
    // the bridge has settled. The stored flag is read after both.
    ASSERT_TRUE(settle([&] { return !silenceRequests().empty(); }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(silenceRequests(), std::vector<std::string> { "1" });
    EXPECT_TRUE(stored(kB)->isSilence);
    model->setSilence(false);
    // The earlier request stays in the list, so the second change is awaited as a size of two and
    // the whole history is compared: "1" for on, then "0" for off.
    ASSERT_TRUE(settle([&] { return silenceRequests().size() >= 2; }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(silenceRequests(), (std::vector<std::string> { "1", "0" }));
    EXPECT_FALSE(stored(kB)->isSilence);
    // Two changes give two posts, one for each call. The first is checked to carry the very same
    // session object, not an equal copy, as the comparison is between pointers.
    ASSERT_EQ(edits.posts.size(), 2u);
    EXPECT_EQ(edits.sessions[0], chat);
}

TEST_F(ChatSettingEndToEndTest, PinAndUnpinBothMoveTheSortTimeToNow)
{
    PostLog edits({ kSessionEditNtf }, "sessionEdit");
    for (bool top : { true, false }) {
        SCOPED_TRACE(top);
        // Time moves before each change, so the unpin pass cannot succeed with the sort time left
        // by the pin pass. The step of 90.6 leaves a fraction, which the cast below cuts off: the
        // sort time is in whole seconds. The clock is virtual, so `now` is still current when the
        // model reads it.
        clock_->runFor(90.6);
        const auto now = static_cast<std::int64_t>(clock_->now());
        model->setTop(top);
        EXPECT_EQ(chat->timeStampSort, now);
        EXPECT_EQ(stored(kB)->timeStampSort, now);
        EXPECT_EQ(stored(kB)->isTop, top);
    }
    EXPECT_EQ(edits.posts.size(), 2u);
}

TEST_F(ChatSettingEndToEndTest, ClearEmptiesTheStoredHistory)
{
    auto m = chattest::ChatTest::text("你好", true);
    add(chat, m);
    // Counting one stored message first makes the later zero meaningful; otherwise a failed insert
    // would look like a successful clear.
    ASSERT_EQ(JTIMSessionDataBaseNew::shareInstance()->messageCountWithSession(kB), 1);
    model->clearHistory();
    // Clearing has to reach the messages in memory, the `isClear` flag and the database, so each
    // is checked on its own.
    EXPECT_TRUE(chat->messageArray.empty());
    EXPECT_TRUE(chat->isClear);
    EXPECT_EQ(JTIMSessionDataBaseNew::shareInstance()->messageCountWithSession(kB), 0);
}

// The peer and two more contacts: the server makes the group of A and the three, and the list
// is told to open it.
TEST_F(ChatSettingEndToEndTest, GroupFromTheChatHasTheUserAndTheThree)
{
    PostLog created({ kCreateSessionWithGroupNtf }, kUserInfoKey);
    model->createGroupSession(
        { contact("10003", "王五"), contact("10005", "赵六"), contact("10007", "孙七") });
    // Any final message ends the wait, also an error text, so a failure shows up as a wrong toast
    // in the next check instead of a timeout.
    ASSERT_TRUE(settle([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts, std::vector<std::string> { "创建群组成功" });
    ASSERT_EQ(created.sessions.size(), 1u);
    auto group = created.sessions[0];
    ASSERT_TRUE(group && group->roomInfoModel);
    EXPECT_TRUE(group->isGroup());
    // This is the naming rule of groupName with real input: own name 我, the first two picks 王五 and
    // 赵六, then 等 for the third pick 孙七.
    EXPECT_EQ(group->roomInfoModel->roomName, "我、王五、赵六等");
    std::vector<std::string> members;
    for (const auto& m : group->roomInfoModel->roomMemberList)
        members.push_back(m->userName);
    // The order of the members in the room is not part of the expectation, so the names are sorted
    // before they are compared with a list written in ascending order.
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::string> { kMe, kB, kC, kD }));
    // The server's own record agrees: every one of the three was asked in.
    auto requests = sentByMe({ "createroom" });
    ASSERT_EQ(requests.size(), 1u);
    for (const char* who : { kB, kC, kD })
        EXPECT_NE(requests[0].find(who), std::string::npos) << who;
}

TEST_F(ChatSettingEndToEndTest, OnePickIsRefusedAndNothingIsCreated)
{
    model->createGroupSession({ contact("10003", "王五") });
    // The refusal is there as soon as the call returns, so nothing is awaited. One pick is below
    // the minimum of two named in the toast, and no room request goes out.
    EXPECT_EQ(toasts, std::vector<std::string> { "创建群聊需要至少2名成员" });
    EXPECT_TRUE(sentByMe({ "createroom" }).empty());
}

}  // namespace
}  // namespace chatsettingtest
