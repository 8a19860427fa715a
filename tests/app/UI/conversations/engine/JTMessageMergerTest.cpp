// The merger around the store's transaction: what only a new message may do (the mention mark,
// the voice analytics event) happens once, after the commit, and never for a repeat; a new
// conversation takes its name from the contacts store and its summary from the message.
#include "app/UI/conversations/engine/JTMessageMerger.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTSessionOperations.h"
#include "tests/app/conversations/ConversationsTestSupport.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace conversationstest {
namespace {

class MessageMergerTest : public SignedInTest {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        device::Analytics::resetShared();
    }
    void TearDown() override
    {
        device::Analytics::resetShared();
        SignedInTest::TearDown();
    }
    static long voiceEvents()
    {
        auto events = device::Analytics::shared()->events();
        return std::count_if(
            events.begin(), events.end(), [](const auto& e) { return e.name == "Voice_IM"; });
    }
    static std::shared_ptr<MessageModel> fromKnown(const std::string& id, std::int64_t fileType)
    {
        auto m = std::make_shared<MessageModel>();
        m->messageID = id;
        m->from = kKnown;
        m->to = kMe;
        m->fileType = fileType;
        m->timeStamp = 1700000000;
        if (fileType == MessageModel::kVoice)
            m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
        else
            m->msg = "文字";
        return m;
    }
};

TEST_F(MessageMergerTest, AVoiceMessageIsCountedOnceEvenWhenItComesAgain)
{
    auto voice = fromKnown("v1", MessageModel::kVoice);
    auto first = JTMessageMerger::merge(*store_, voice);
    ASSERT_TRUE(first.isNew);
    EXPECT_TRUE(first.createdSession);
    EXPECT_EQ(first.session->sessionName, "王五");
    EXPECT_EQ(first.session->sessionDetailText, "[语音]");
    EXPECT_EQ(voiceEvents(), 1);

    EXPECT_FALSE(JTMessageMerger::merge(*store_, fromKnown("v1", MessageModel::kVoice)).isNew);
    EXPECT_EQ(voiceEvents(), 1);
    JTMessageMerger::merge(*store_, fromKnown("t1", MessageModel::kText));
    EXPECT_EQ(voiceEvents(), 1);
}

TEST_F(MessageMergerTest, AMentionMarksTheConversationOnlyWhenNew)
{
    auto defaults = foundation::UserDefaults::standard();
    auto mention = [](const std::string& id) {
        auto m = std::make_shared<MessageModel>();
        m->messageID = id;
        m->from = "2001";
        m->to = "2001";
        m->sendUserName = kKnown;
        m->chatType = MessageModel::kChatGroup;
        m->msg = "@我 看一下";
        m->timeStamp = 1700000000;
        m->atUserNameList = foundation::Value(foundation::Array { foundation::Value(kMe) });
        return m;
    };
    ASSERT_TRUE(JTMessageMerger::merge(*store_, mention("a1")).isNew);
    EXPECT_EQ(defaults->stringForKey("2001"), std::optional<std::string>(kAtMentionMarkValue));
    auto group = store_->sessionWithID("2001");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isTmp);
    EXPECT_EQ(group->sessionDetailText, "王五: @我 看一下");

    // The user read it (the chat removes the mark); the same message again marks nothing.
    defaults->removeObjectForKey("2001");
    EXPECT_FALSE(JTMessageMerger::merge(*store_, mention("a1")).isNew);
    EXPECT_FALSE(defaults->stringForKey("2001").has_value());
}

// A conversation made by an own send from the chat is stored as the chat shows it.
TEST_F(MessageMergerTest, AnOwnSendStoresTheChatsConversationWhenThereIsNone)
{
    auto chat = std::make_shared<JTSessionInfo>();
    chat->sessionID = chat->buddyID = kStranger;
    chat->contacterID = "10004";
    chat->sessionName = "刚加的同事";
    auto own = std::make_shared<MessageModel>();
    own->messageID = "o1";
    own->to = kStranger;
    own->msg = "你好";
    own->isRead = true;
    own->msgSendState = 1;
    own->timeStamp = 1700000000;
    auto merged = JTMessageMerger::merge(*store_, own, chat);
    ASSERT_TRUE(merged.isNew);
    ASSERT_NE(merged.session, nullptr);
    EXPECT_EQ(merged.session->sessionName, "刚加的同事");
    EXPECT_EQ(merged.session->unReadCount, 0);
    EXPECT_EQ(merged.session->sessionDetailText, "你好");
    EXPECT_EQ(store_->messageWithID("o1")->msgSendState, 1);
}

}  // namespace
}  // namespace conversationstest
