// The chat screen with the letter bubbles installed: a letter row gets its bubble and height, a
// reader report refreshes the shown bubble in place (no rebuild, no age rule), a letter of no
// known type gets an empty row, and the counter's tap opens the sheet over the window.
#include "app/UI/chat/JTChatUrgentBubbles.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/urgent/JTChatJmxAudioCell.h"
#include "app/UI/urgent/JTChatJmxTextCell.h"
#include "app/UI/urgent/JTShowUnreadMemberView.h"
#include "app/UI/urgent/internal/ReadingParts.h"
#include "tests/app/UI/chat/JTChatVCTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace chatmodeltest {
namespace {

class JTChatVCLettersTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        ChatScreenTest::SetUp();
        JTChatUrgentBubbles::install(urgentparts::readingBubbles());
    }
    void TearDown() override
    {
        ChatScreenTest::TearDown();
        JTChatUrgentBubbles::install({});
    }
    static std::string body(const std::string& type, const std::string& unread)
    {
        std::string content = type == "audio"
            ? R"({\"content\":\"http://127.0.0.1:9/v/a1.amr\",\"type\":\"audio\",\"duration\":\"4\"})"
            : R"({\"content\":\"今晚八点前提交材料\",\"type\":\")" + type + R"(\"})";
        return R"({"jid":77,"creator_id":"10001","unread_members":)" + unread
            + R"(,"read_members":[],"content":")" + content + "\"}";
    }
    std::shared_ptr<MessageModel> own(const std::string& id, const std::string& msg, int n)
    {
        auto m = text(msg, false);
        m->messageID = id;
        m->attribute = "jimao";
        m->msgSendState = 0;
        m->isRead = true;
        m->timeStamp = static_cast<std::int64_t>(clock_->now()) - 100 + n;
        return m;
    }
};

TEST_F(JTChatVCLettersTest, ReportRefreshesTheShownBubbleInPlace)
{
    auto s = single();
    ASSERT_TRUE(
        store_->updateMessageTable({ own("L1", body("text", R"(["10002","10003","10004"])"), 0),
            own("L2", body("audio", R"(["10003"])"), 1), own("L3", body("video", "[]"), 2) }));
    openScreen(s);
    ASSERT_EQ(rows(), 3);
    auto table = chat->chatTableView();
    auto text
        = std::dynamic_pointer_cast<JTChatJmxTextCell>(table->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->readCounter().title, "3 人未读");
    EXPECT_TRUE(
        std::dynamic_pointer_cast<JTChatJmxAudioCell>(table->cellForRowAtIndexPath({ 0, 1 })));
    EXPECT_DOUBLE_EQ(table->rectForRow({ 0, 2 }).height(), 0) << "a letter of no known type";

    // 200 s later a report names a reader: the same bubble shows the new count, still tappable.
    clock_->setNow(clock_->now() + 200);
    auto reported = std::make_shared<MessageModel>(*chat->model()->messages()[0]);
    reported->msg = body("text", R"(["10003","10004"])");
    chat->model()->refreshChatListView(5, reported);  // the stored index is only a hint
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 0 }), text) << "refreshed, not rebuilt";
    EXPECT_EQ(text->readCounter().title, "2 人未读");
    EXPECT_TRUE(text->msgUnreadMemberBtn()->isEnabled());
    EXPECT_EQ(chat->model()->messages()[1]->messageID, "L2") << "no other row replaced";

    text->checkUnreadMember();
    std::shared_ptr<JTShowUnreadMemberView> sheet;
    for (const auto& v : window->subviews())
        if (auto found = std::dynamic_pointer_cast<JTShowUnreadMemberView>(v))
            sheet = found;
    ASSERT_TRUE(sheet) << "the sheet over the chat's window";
    ASSERT_EQ(sheet->members().size(), 1u) << "only 10003 is in the contacts store";
    EXPECT_EQ(sheet->headerText(), "未读人（1）");
    sheet->didSelectItem(*sheet->collectionView(), { 0, 0 });
    EXPECT_EQ(sheet->superviewPtr(), nullptr);
    clock_->runFor(0.5);
    EXPECT_NE(nav->topViewController(), chat) << "the member's contact page opened";
}

}  // namespace
}  // namespace chatmodeltest
