// The sender against the stand-in platform server: who a letter is registered for, what the
// server is asked, what letter the chat is handed afterwards, and the refusals.
#include "app/UI/urgent/JTJMXSender.h"

#include "app/UI/chat/model/JTJmxObject.h"
#include "tests/app/UI/urgent/UrgentTestSupport.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace urgenttest {
namespace {

// What the sender asked of its screen, in order.
struct HostLog {
    std::vector<std::string> calls;  // "closed", "send", "toast:<text>"
    std::vector<std::string> letters;

    JTJMXSender::Host host()
    {
        JTJMXSender::Host h;
        h.closed = [this] { calls.push_back("closed"); };
        h.send = [this](const std::string& letter) {
            calls.push_back("send");
            letters.push_back(letter);
        };
        h.toast = [this](const std::string& text) { calls.push_back("toast:" + text); };
        return h;
    }
};

class JTJMXSenderTest : public UrgentTest {
protected:
    // Hands `content` over and waits for the server's answer and the turn after it.
    void send(const std::shared_ptr<JTJMXSender>& sender, const foundation::Dictionary& content,
        const std::string& type)
    {
        sender->sendJMXMessage(content, type);
        ASSERT_EQ(sender->pendingCount(), 1);
        ASSERT_TRUE(waitUntil([&] { return sender->pendingCount() == 0; }));
        ASSERT_TRUE(testsupport::settleNetwork());
        clock_->runUntilIdle();
    }
    static foundation::Dictionary content(const std::string& text)
    {
        foundation::Dictionary d;
        d.set("content", foundation::Value(text));
        return d;
    }

    Recorder failures { { JTJMXSender::kCreateFailedNotification } };
};

TEST_F(JTJMXSenderTest, RecipientsAreThePeerOrTheOtherRoomMembers)
{
    auto single = session("10003_1001");
    single->buddyID = "10003_1001";
    auto unloaded = group();
    unloaded->roomInfoModel.reset();
    auto system = session("10009_1001");
    system->sessionType = 3;
    struct Case {
        const char* name;
        std::shared_ptr<JTSessionInfo> session;
        std::vector<std::string> members;
    };
    const Case cases[] = {
        { "OneToOne", single, { "10003" } },
        { "GroupWithoutTheSender", group(), { "10002", "10003", "10004" } },
        { "RoomNotLoaded", unloaded, {} },
        { "SystemConversation", system, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JTJMXSender::members(*c.session, kUser), c.members);
    }
    // "10001" is compared whole: "100011" is somebody else.
    auto room = group();
    room->roomInfoModel->roomMemberList.push_back(
        std::make_shared<RoomMemberModel>("100011_1001", ""));
    EXPECT_EQ(JTJMXSender::members(*room, kUser).back(), "100011");
}

TEST_F(JTJMXSenderTest, ATextLetterIsRegisteredThenClosedAndHandedOver)
{
    HostLog log;
    auto sender = JTJMXSender::create(group(), log.host());
    send(sender, content("今晚八点前提交材料[微笑]"), "text");

    auto posts = requests("POST", "corps/1001/msgs/jimao");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(field(posts[0], "members"), "[\"10002\",\"10003\",\"10004\"]");
    EXPECT_EQ(
        field(posts[0], "content"), "{\"content\":\"今晚八点前提交材料[微笑]\",\"type\":\"text\"}");
    EXPECT_EQ(field(posts[0], "module"), "im_jimao");

    ASSERT_EQ(log.calls, (std::vector<std::string> { "closed", "send" }));
    EXPECT_TRUE(failures.posts.empty());
    auto body = foundation::Json::parse(log.letters[0]);
    ASSERT_TRUE(body.isDictionary()) << log.letters[0];
    EXPECT_EQ(body.dictionary().size(), 8u);
    EXPECT_TRUE(body["jid"].isIntegral()) << "the server's number, unchanged";
    EXPECT_GT(body["jid"].longLongValue(), 100000);
    EXPECT_TRUE(body["create_time"].isIntegral());
    EXPECT_EQ(body["creator_id"].string(), kUser);
    EXPECT_EQ(body["corp_id"].string(), kCorp);
    EXPECT_EQ(body["content"].string(), field(posts[0], "content"))
        << "a text letter carries what was registered";
    JTJmxObject letter(log.letters[0]);
    EXPECT_EQ(letter.unReadMembers,
        foundation::Value(foundation::Array {
            foundation::Value("10002"), foundation::Value("10003"), foundation::Value("10004") }));
    EXPECT_EQ(letter.readMembers, foundation::Value(foundation::Array {}));
}

TEST_F(JTJMXSenderTest, AVoiceLetterIsRegisteredWithoutItsLength)
{
    HostLog log;
    auto single = session("10003_1001");
    single->buddyID = "10003_1001";
    auto sender = JTJMXSender::create(single, log.host());
    auto voice = content("http://127.0.0.1:1/pafs/files/ab/ab.amr?l=5.400000");
    voice.set("duration", foundation::Value("5.400000"));
    send(sender, voice, "audio");

    auto posts = requests("POST", "corps/1001/msgs/jimao");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(field(posts[0], "members"), "[\"10003\"]");
    EXPECT_EQ(field(posts[0], "content"),
        "{\"content\":\"http://127.0.0.1:1/pafs/files/ab/ab.amr?l=5.400000\",\"type\":\"audio\"}");
    ASSERT_EQ(log.letters.size(), 1u);
    JTJmxObject letter(log.letters[0]);
    EXPECT_EQ(letter.duration, foundation::Value("5"));
    EXPECT_EQ(letter.voiceName, "ab");
    EXPECT_TRUE(letter.isVoice());
}

TEST_F(JTJMXSenderTest, RefusalsAreToldAndSendNothing)
{
    struct Case {
        const char* name;
        int lettersPerDay;
        bool refuse;  // the create answered 503
        bool unloadedRoom;
        const char* toast;
    };
    const Case cases[] = {
        { "DailyLimit", 0, false, false, JTJMXSender::kLimitText },
        { "ServerRefuses", 20, true, false, JTJMXSender::kCreateFailedText },
        { "NoRecipients", 20, false, true, JTJMXSender::kCreateFailedText },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platformserver::ServerOptions options;
        options.urgentLettersPerDay = c.lettersPerDay;
        startPlatform(options);
        if (c.refuse)
            platform_->refuseNextRequests("POST", "corps/1001/msgs/jimao");
        failures.posts.clear();
        HostLog log;
        auto room = group();
        if (c.unloadedRoom)
            room->roomInfoModel->roomMemberList.clear();
        auto sender = JTJMXSender::create(room, log.host());
        send(sender, content("急"), "text");
        EXPECT_EQ(log.calls, std::vector<std::string> { std::string("toast:") + c.toast });
        EXPECT_EQ(failures.posts, std::vector<std::string> { "JMXCreatFailed:" });
        EXPECT_TRUE(log.letters.empty());
    }
}

TEST_F(JTJMXSenderTest, ARegistrationUnderWayOutlivesItsOpener)
{
    HostLog log;
    platform_->holdNextRequests("POST", "corps/1001/msgs/jimao");
    auto sender = JTJMXSender::create(group(), log.host());
    sender->sendJMXText(content("急"), "text");
    std::weak_ptr<JTJMXSender> weak = sender;
    sender.reset();  // the introduction that opened the composer is gone
    ASSERT_TRUE(waitUntil([&] { return platform_->heldRequestCount() == 1; }));
    ASSERT_FALSE(weak.expired());
    platform_->releaseHeldRequests();
    ASSERT_TRUE(waitUntil([&] { return !log.letters.empty(); }));
    ASSERT_TRUE(testsupport::settleNetwork());
    clock_->runUntilIdle();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "closed", "send" }));
    EXPECT_TRUE(weak.expired()) << "nothing keeps it once the letter is handed over";
}

}  // namespace
}  // namespace urgenttest
