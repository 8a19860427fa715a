// Playing a voice message or tapping a voice-call record on the chat screen stores only its
// read mark: the row may have changed in the store since the bubble was filled (its send state
// settled, its body rewritten), and that change stays.
#include "app/UI/chat/JTChatMessageAudioCell.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/chat/JTVoiceTableViewCell.h"

#include "tests/app/UI/chat/JTChatVCTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace chatmodeltest {
namespace {

// Rows are written to the store, the chat is opened so that bubbles are filled from them, and each
// stored row is then changed behind the screen before its bubble is played or tapped. voiceRow has
// to run before openScreen, and rowOf finds where each message landed in the chat's model. Two
// copies of a message are compared at the end: the model's, which must be marked read, and the
// store's, which must be read and still carry the change.
class JTChatVCVoicePlayedTest : public ChatScreenTest {
protected:
    std::shared_ptr<MessageModel> voiceRow(
        const std::string& id, std::int64_t fileType, bool incoming, std::int64_t sendState)
    {
        auto m = MessageModel::create();
        m->messageID = id;
        m->from = incoming ? kKnown : kMe;
        m->to = incoming ? kMe : kKnown;
        m->fileType = fileType;
        m->msg = "语音";
        m->isRead = false;
        m->msgSendState = sendState;
        // made_ goes up by one per call, so rows made one after another are a second apart and no
        // two share a time.
        m->timeStamp = 1'600'000'000 + static_cast<std::int64_t>(++made_);
        // Call records (type 15) get no voice data; only a real voice message has a file name and
        // a duration.
        if (fileType == MessageModel::kVoice) {
            m->chatVoiceData = std::make_shared<ChatVoiceDataModel>();
            m->chatVoiceData->voiceName = id + ".amr";
            m->chatVoiceData->duration = "3";
        }
        EXPECT_TRUE(store_->updateMessageTable({ m }));
        return m;
    }

    [[nodiscard]] long rowOf(const std::string& id) const
    {
        const auto& messages = chat->model()->messages();
        for (std::size_t i = 0; i < messages.size(); ++i)
            if (messages[i]->messageID == id)
                return static_cast<long>(i);
        // The caller must check for -1 before it turns the result into an index.
        return -1;
    }
};

TEST_F(JTChatVCVoicePlayedTest, PlayingStoresOnlyTheReadMarkOverAChangedRow)
{
    struct Case {
        const char* name;
        std::int64_t fileType;
        bool incoming;
        std::int64_t sendState;
        // The change the store takes after the bubble was filled.
        std::function<void(JTIMSessionDataBaseNew&, const std::string& id)> change;
        // What must be left of it.
        std::function<void(const MessageModel&)> check;
    };
    const Case cases[] = {
        { "ReceivedVoiceRecalled", MessageModel::kVoice, true, 0,
            [](JTIMSessionDataBaseNew& s, const std::string& id) {
                ASSERT_TRUE(s.updateMessageBody(id, "对方撤回了一条消息"));
            },
            [](const MessageModel& m) { EXPECT_EQ(m.msg, "对方撤回了一条消息"); } },
        { "OwnCallRecordSent", 15, false, 1,
            [](JTIMSessionDataBaseNew& s, const std::string& id) {
                // The row was stored with send state 1, so a tap that wrote back the values the
                // bubble was filled with would undo this 0.
                ASSERT_EQ(s.updateSendState(id, 0), 0);
            },
            [](const MessageModel& m) { EXPECT_EQ(m.msgSendState, 0); } },
        { "ReceivedCallRecordRecalled", 15, true, 0,
            [](JTIMSessionDataBaseNew& s, const std::string& id) {
                ASSERT_TRUE(s.updateMessageBody(id, "通话已撤回"));
            },
            [](const MessageModel& m) { EXPECT_EQ(m.msg, "通话已撤回"); } },
    };
    auto s = single();
    for (const Case& c : cases)
        voiceRow(c.name, c.fileType, c.incoming, c.sendState);
    openScreen(s);
    window->layoutIfNeeded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long row = rowOf(c.name);
        ASSERT_GE(row, 0);
        auto cell = chat->chatTableView()->cellForRowAtIndexPath({ 0, row });
        ASSERT_TRUE(cell);
        // The change has to come after the cell is fetched and before the tap, or the bubble would
        // not be out of date. A failed ASSERT inside the lambda leaves only the lambda, so the
        // wrapper is what ends the test.
        ASSERT_NO_FATAL_FAILURE(c.change(*store_, c.name));

        if (auto audio = std::dynamic_pointer_cast<JTChatMessageAudioCell>(cell)) {
            audio->playAudioAction();
        } else {
            auto call = std::dynamic_pointer_cast<JTVoiceTableViewCell>(cell);
            ASSERT_TRUE(call) << cell->className();
            call->voiceMessageTap();
        }
        // Read before the clock runs: the model's mark is set by the tap itself, while the store
        // is looked at only after pending work is done.
        EXPECT_TRUE(chat->model()->messages()[static_cast<std::size_t>(row)]->isRead);
        clock_->runUntilIdle();

        auto stored = store_->messageWithID(c.name);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->isRead);
        c.check(*stored);
    }
}

}  // namespace
}  // namespace chatmodeltest
