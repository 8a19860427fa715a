// The reading half of a letter sent to three: the sender's bubble counts down as the stand-in's
// reader reports come, the sheet lists who is left, and the 180-second report turns it into
// "已送达". The reports are taken from the stand-in's notice sink and applied to the stored body
// as the conversation engine applies them; the IM leg of the notice is the engine's own tests'.
#include "app/UI/chat/model/JTJmxObject.h"
#include "app/UI/conversations/engine/JTLetterReport.h"
#include "app/UI/urgent/JTChatJmxTextCell.h"
#include "app/UI/urgent/JTJMXSender.h"
#include "app/UI/urgent/JTShowUnreadMemberView.h"
#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "tests/app/UI/urgent/UrgentTestSupport.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace urgenttest {
namespace {

class JTSentToThreeReadingTest : public UrgentTest {
protected:
    void SetUp() override
    {
        UrgentTest::SetUp();
        auto contacts = JTContactsDatabase::create();
        ASSERT_NE(contacts, nullptr);
        auto liu = std::make_shared<JTContacter>();
        liu->contacterID = "10004";
        liu->corpID = 1001;
        liu->name = "刘洋";
        ASSERT_TRUE(contacts->insertItemLocalContactData(liu));
        platform_->setNoticeSink([this](const platformserver::Notice& n) {
            std::lock_guard lock(mutex_);
            if (n.userId == 10001 && n.content.find("im_jimao") != std::string::npos)
                notices_.push_back(n.content);
        });
    }
    // Waits for `count` reports to 张伟 in all, then applies the new ones to the stored letter
    // and refreshes the bubble, as the engine and the chat do.
    void applyReports(std::size_t count)
    {
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard lock(mutex_);
            return notices_.size() >= count;
        }));
        std::vector<std::string> fresh;
        {
            std::lock_guard lock(mutex_);
            ASSERT_EQ(notices_.size(), count);
            fresh.assign(notices_.begin() + static_cast<long>(applied_), notices_.end());
            applied_ = count;
        }
        for (const auto& text : fresh) {
            auto report = foundation::Json::parse(text);
            std::string from = report["from"].isString() ? report["from"].string() : "";
            auto body = letterreport::apply(message_->msg, from, report["res_id"].string());
            ASSERT_TRUE(body) << text;
            message_->msg = *body;
            ASSERT_TRUE(store_->updateMessageTable({ message_ }));
            auto copy = std::make_shared<MessageModel>(*message_);
            ASSERT_TRUE(bubble_->refreshCell(copy));
        }
    }
    platformserver::test::ApiClient reader(const char* phone, const char* password)
    {
        return platformserver::test::signedInClient(platform_->port(), phone, password);
    }

    std::mutex mutex_;
    std::vector<std::string> notices_;
    std::size_t applied_ = 0;
    std::shared_ptr<MessageModel> message_;
    std::shared_ptr<JTChatJmxTextCell> bubble_;
};

TEST_F(JTSentToThreeReadingTest, ReadByTwoThenReachedAfterThreeMinutes)
{
    std::vector<std::string> letters;
    JTJMXSender::Host host;
    host.send = [&](const std::string& letter) { letters.push_back(letter); };
    auto room = group();
    auto sender = JTJMXSender::create(room, host);
    foundation::Dictionary content;
    content.set("content", foundation::Value("今晚八点前提交材料[微笑]"));
    sender->sendJMXMessage(content, "text");
    ASSERT_TRUE(waitUntil([&] { return !letters.empty(); }));
    clock_->runUntilIdle();
    ASSERT_EQ(letters.size(), 1u);
    JTJmxObject sent(letters[0]);
    std::string jid = std::to_string(sent.jid.longLongValue());

    // The own letter as the chat holds it once sent.
    message_ = MessageModel::create();
    message_->messageID = "three";
    message_->from = "10001_1001";
    message_->to = kRoom;
    message_->chatType = 1;
    message_->attribute = "jimao";
    message_->msg = letters[0];
    message_->msgSendState = 0;
    message_->timeStamp = static_cast<std::int64_t>(clock_->now());
    ASSERT_TRUE(store_->updateMessageTable({ message_ }));
    bubble_ = JTChatJmxTextCell::create(message_, room, false, 0, {});
    EXPECT_EQ(bubble_->readCounter().title, "3 人未读");
    EXPECT_TRUE(bubble_->msgUnreadMemberBtn()->isEnabled());

    EXPECT_EQ(
        reader("13800000002", "lina-pass2").get("msgs/jimao/" + jid + "?action=read").status, 200);
    applyReports(1);
    EXPECT_EQ(bubble_->readCounter().title, "2 人未读");
    EXPECT_EQ(
        reader("13800000003", "wangqiang-pass3").get("msgs/jimao/" + jid + "?action=read").status,
        200);
    applyReports(2);
    EXPECT_EQ(bubble_->readCounter().title, "1 人未读");
    EXPECT_TRUE(bubble_->msgUnreadMemberBtn()->isEnabled());

    auto sheet = JTShowUnreadMemberView::create(window->bounds(),
        memberIDs(bubble_->jmxObject().unReadMembers), "10001", [](const std::string&) {});
    ASSERT_EQ(sheet->members().size(), 1u);
    EXPECT_EQ(sheet->members()[0]->name, "刘洋");
    EXPECT_EQ(sheet->headerText(), "未读人（1）");

    platform_->advanceClock(181 * 1000);
    applyReports(3);
    EXPECT_EQ(bubble_->readCounter().title, "已送达");
    EXPECT_FALSE(bubble_->msgUnreadMemberBtn()->isEnabled());
    auto stored = store_->messageWithID("three");
    ASSERT_TRUE(stored);
    auto body = foundation::Json::parse(stored->msg);
    EXPECT_EQ(foundation::Json::write(body["unread_members"]), "[]");
    EXPECT_EQ(foundation::Json::write(body["read_members"]), R"(["10004"])");
    // Built again later (reopening the chat): still "已送达", untappable.
    clock_->runFor(1);
    auto reopened = JTChatJmxTextCell::create(stored, room, false, 0, {});
    EXPECT_EQ(reopened->readCounter().title, "已送达");
    EXPECT_FALSE(reopened->msgUnreadMemberBtn()->isEnabled());
}

}  // namespace
}  // namespace urgenttest
