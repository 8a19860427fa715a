// The cloud history tests against the IM stand-in: A (the signed-in 10001) through the IM
// bridge, B (10003 "王五") a raw client, the history screen pushed in a navigation controller
// on the test's window. Every time-out runs on the virtual clock; waits for loopback I/O end on
// what arrived.
#pragma once

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTHistoryChatVC.h"
#include "app/UI/chat/model/HistoryPager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTSessionOperations.h"
#include "tests/app/UI/chat/ChatServerSupport.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace historytest {

using chattest::kKnown;
using chattest::kMe;
using chattest::waitUntil;
using Strings = std::vector<std::string>;

class HistoryServerTest : public chattest::ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        // Forwarding needs the user's own contact record.
        auto contacts = JTContactsDatabase::create(chattest::kUser, chattest::kCorp);
        ASSERT_NE(contacts, nullptr);
        auto me = std::make_shared<JTContacter>();
        me->contacterID = chattest::kUser;
        me->corpID = 1001;
        me->name = "我";
        ASSERT_TRUE(contacts->insertItemLocalContactData(me));
        ASSERT_NO_FATAL_FAILURE(bridge.signIn(clock_));
    }
    void TearDown() override
    {
        screen.reset();
        window->setRootViewController(nullptr);
        bridge.signOut(clock_);
        ChatTest::TearDown();
    }

    [[nodiscard]] static std::string node(const std::string& user)
    {
        return chattest::ChatBridge::node(user);
    }

    // Runs the main queue and the clock's due work until `done` holds (loopback I/O).
    bool settle(const std::function<bool()>& done)
    {
        return waitUntil([&] {
            clock_->runUntilIdle();
            return done();
        });
    }

    // The one-to-one conversation with B as the store holds it.
    std::shared_ptr<JTSessionInfo> chatWithB()
    {
        auto s = session(kKnown);
        s->buddyID = kKnown;
        s->contacterID = "10003";
        s->sessionName = "王五";
        s->sessionDetailText = "本地";
        EXPECT_TRUE(updateLocalSave(s));
        return s;
    }

    // B sends `body` to A as a chat message (extra children after the body).
    static void fromB(testsupport::RawXmppClient& b, const std::string& id, const std::string& body,
        const std::string& extra = {})
    {
        b.send("<message type=\"chat\" id=\"" + id + "\" to=\"" + node(kMe)
            + "@orbalt.test/Smack\"><body>" + body + "</body>" + extra + "</message>");
    }

    // A sends `body` through the IM library and waits for the stand-in's receipt.
    void fromA(const std::string& to, const std::string& body, bool group = false)
    {
        auto m = MessageModel::create();
        m->to = to;
        m->chatType = group ? MessageModel::kChatGroup : MessageModel::kChatSingle;
        m->fileType = MessageModel::kText;
        m->msg = body;
        std::optional<bool> ok;
        NRIMChatManager::defaultManager()->sendText(
            m, [](auto, double) {},
            [&ok](bool done, NRIMError, std::shared_ptr<MessageModel>) { ok = done; });
        ASSERT_TRUE(settle([&] { return ok.has_value(); }));
        ASSERT_TRUE(*ok) << body;
    }

    // 45 messages "m1" … "m45" between A and B, every third from A, stored by the stand-in
    // in that order.
    void seedConversation(int count = 45)
    {
        auto b = bridge.peer();
        ASSERT_NE(b, nullptr);
        for (int i = 1; i <= count; ++i) {
            const std::string body = "m" + std::to_string(i);
            if (i % 3 == 0) {
                ASSERT_NO_FATAL_FAILURE(fromA(kKnown, body));
            } else {
                fromB(*b, "b" + std::to_string(i), body);
                ASSERT_TRUE(b->roundTrip());
            }
        }
    }

    // Pushes the history screen of `session`; its first page has come when this returns.
    void open(const std::shared_ptr<JTSessionInfo>& session)
    {
        screen = std::make_shared<JTHistoryChatVC>(*session);
        auto nav = std::make_shared<ui::NavigationController>(screen);
        window->setRootViewController(nav);
        window->layoutIfNeeded();
        ASSERT_TRUE(settle([&] { return !screen->pager()->isLoading(); }));
        clock_->runFor(1);
    }

    // A pull as the user makes it: the list dragged down and let go.
    void pull()
    {
        auto table = screen->chatTableView();
        table->setContentOffset({ 0, -table->contentInset.top });
        ui::drive::drag(*window, { 180, 150 }, { 180, 600 }, 0.6);
        ASSERT_TRUE(screen->refreshWidget()->isRefreshing());
        ASSERT_TRUE(settle([&] { return !screen->pager()->isLoading(); }));
        clock_->runFor(1);
    }

    // The history requests the stand-in received on `path`, as JSON.
    [[nodiscard]] std::vector<foundation::Value> requests(
        const std::string& path = "/hms/manage/selectchat") const
    {
        std::vector<foundation::Value> out;
        for (const auto& r : bridge.server().received())
            if (r.channel == "http" && r.user == "POST " + path)
                out.push_back(foundation::Json::parse(r.text));
        return out;
    }

    [[nodiscard]] Strings rows() const
    {
        Strings out;
        for (const auto& m : screen->pager()->messages())
            out.push_back(m->msg);
        return out;
    }

    chattest::ChatBridge bridge;
    std::shared_ptr<JTHistoryChatVC> screen;
};

// Every post of the forwarding notifications, with the content it carries.
class ForwardLog {
public:
    ForwardLog()
    {
        for (const char* n : { "SendXmppTextWithContacterNtf", "SendXmppImageWithContacterNtf",
                 "SendXmppAudioWithContacterNtf", "SendXmppRichTextWithContacterNtf" })
            foundation::NotificationCenter::defaultCenter().addObserver(
                this, n, [this](const foundation::Notification& note) {
                    posts.push_back(note.name);
                    contents.push_back(note.userInfo.get("messageContentKey"));
                    people.push_back(note.userInfo.get("userInfoKey").array().size());
                });
    }
    ~ForwardLog() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
    ForwardLog(const ForwardLog&) = delete;
    ForwardLog& operator=(const ForwardLog&) = delete;

    Strings posts;
    std::vector<foundation::Value> contents;
    std::vector<std::size_t> people;
};

}  // namespace historytest
