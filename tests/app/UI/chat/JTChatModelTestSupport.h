// The chat model tests' set-up over ChatTest: a bridge whose sends wait for the test to answer
// them, a recorder of the model's changes and of every notification that matters here, and
// messages from the contact 10003 as the store would hold them.
#pragma once

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/model/JTChatModel.h"
#include "app/UI/conversations/engine/JTMessageMerger.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace chatmodeltest {

using chattest::kCorp;
using chattest::kKnown;
using chattest::kMe;
using chattest::kUser;

// Sends that the test answers by hand; receipts are recorded.
struct HeldBridge {
    struct Send {
        std::string kind;  // "text", "at", "voice", "image"
        std::shared_ptr<MessageModel> record;
        JTIM_SDK_Manager::ProgressBlock progress;
        JTIM_SDK_Manager::ResultBlock result;
    };
    std::vector<Send> sends;
    std::vector<std::pair<std::string, std::string>> receipts;  // user, guid

    JTChatBridge bridge()
    {
        JTChatBridge b;
        auto hold = [this](const char* kind) {
            return [this, kind](const std::shared_ptr<MessageModel>& m,
                       JTIM_SDK_Manager::ProgressBlock p, JTIM_SDK_Manager::ResultBlock r) {
                sends.push_back({ kind, m, std::move(p), std::move(r) });
            };
        };
        b.sendText = hold("text");
        b.sendAtUserName = hold("at");
        b.sendVoice = hold("voice");
        b.sendImage
            = [this](const std::shared_ptr<MessageModel>& m, JTIM_SDK_Manager::ImageProgressBlock p,
                  JTIM_SDK_Manager::ImageResultBlock r) {
                  sends.push_back({ "image", m, [p, m](double f) { p(m, f); },
                      [r](bool ok, const std::shared_ptr<MessageModel>& back) { r(back, ok); } });
              };
        b.sendReceipt = [this](const std::string& user, const std::string& guid) {
            receipts.emplace_back(user, guid);
        };
        return b;
    }
};

// The progress and completion notifications, and the forwarding ones, in order of posting.
struct SendLog {
    struct Entry {
        std::string name;
        std::string messageID;
        foundation::Value progress;
        std::shared_ptr<MessageModel> model;
        std::int64_t storedState = -1;  // the record's stored state when the post went out
        foundation::Dictionary info;
    };
    std::vector<Entry> entries;

    SendLog()
    {
        for (const char* name :
            { "xmppSendProgressNtf", "xmppSendCompleteNtf", "SendXmppTextWithContacterNtf",
                "SendXmppImageWithContacterNtf", "SendXmppAudioWithContacterNtf",
                "SendXmppLocationWithContacterNtf", "SendXmppRichTextWithContacterNtf" }) {
            foundation::NotificationCenter::defaultCenter().addObserver(
                this, name, [this](const foundation::Notification& n) {
                    Entry e { n.name, n.userInfo.get("messageIdKey").string(),
                        n.userInfo.get("progressKey"),
                        n.userInfo.get("messageModel").objectAs<MessageModel>(), -1, n.userInfo };
                    if (e.model)
                        e.storedState = storedState(e.model->messageID);
                    entries.push_back(std::move(e));
                });
        }
    }
    ~SendLog() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
    SendLog(const SendLog&) = delete;
    SendLog& operator=(const SendLog&) = delete;

    [[nodiscard]] std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.name);
        return out;
    }

    [[nodiscard]] long completions() const
    {
        return std::count_if(entries.begin(), entries.end(),
            [](const Entry& e) { return e.name == "xmppSendCompleteNtf"; });
    }

    static std::int64_t storedState(const std::string& messageID)
    {
        auto store = JTIMSessionDataBaseNew::shareInstance();
        if (!store)
            return -1;
        for (const auto& session : { kKnown, "room@group.orbalt.test", "msggw1" }) {
            auto s = std::make_shared<JTSessionInfo>();
            s->sessionID = session;
            for (const auto& m : store->messagesWithSession(*s))
                if (m->messageID == messageID)
                    return m->msgSendState;
        }
        return -1;
    }
};

class ChatModelTest : public chattest::ChatTest {
protected:
    void TearDown() override
    {
        model.reset();
        clock_->runUntilIdle();
        chattest::ChatTest::TearDown();
    }

    // The one-to-one conversation with 10003, stored.
    std::shared_ptr<JTSessionInfo> single(const std::string& contacterID = "10003")
    {
        auto s = std::make_shared<JTSessionInfo>();
        s->sessionID = contacterID == "80716" ? "msggw1" : contacterID + "_" + kCorp;
        s->buddyID = s->sessionID;
        s->contacterID = contacterID;
        s->sessionName = "王五";
        s->sessionType = 0;
        EXPECT_TRUE(updateLocalSave(s));
        return s;
    }

    // A text from 10003 stored unread, as the receive path leaves it.
    std::shared_ptr<MessageModel> stored(const std::string& body, const std::string& guid,
        std::int64_t fileType = MessageModel::kText)
    {
        auto m = MessageModel::create();
        m->from = kKnown;
        m->to = kMe;
        m->msg = body;
        m->guid = guid;
        m->fileType = fileType;
        m->isRead = false;
        m->timeStamp = 1'600'000'000 + static_cast<std::int64_t>(++made_);
        EXPECT_TRUE(store_->updateMessageTable({ m }));
        return m;
    }

    // What the conversation engine does with a message for the open chat: merged into the
    // store, then handed to the chat.
    void deliver(const std::shared_ptr<MessageModel>& m)
    {
        (void)JTMessageMerger::merge(*store_, m);
        model->receiveMessage(m);
    }

    // Opens the model on a copy of `session`, recording its changes.
    void open(const std::shared_ptr<JTSessionInfo>& session)
    {
        model = JTChatModel::create(JTSessionInfo::createWithSession(*session), held.bridge());
        model->setChangeHandler([this](const JTChatChange& c) { changes.push_back(c); });
        model->load();
    }

    [[nodiscard]] std::vector<std::shared_ptr<MessageModel>> storedMessages(
        const std::string& sessionID) const
    {
        auto s = std::make_shared<JTSessionInfo>();
        s->sessionID = sessionID;
        return store_->messagesWithSession(*s);
    }

    [[nodiscard]] int count(JTChatChange::Kind kind) const
    {
        int n = 0;
        for (const auto& c : changes)
            n += c.kind == kind;
        return n;
    }

    // The counts of the Read changes, in order.
    [[nodiscard]] std::vector<std::size_t> reads() const
    {
        std::vector<std::size_t> out;
        for (const auto& c : changes)
            if (c.kind == JTChatChange::Kind::Read)
                out.push_back(c.count);
        return out;
    }

    [[nodiscard]] std::vector<std::string> toasts() const
    {
        std::vector<std::string> out;
        for (const auto& c : changes)
            if (c.kind == JTChatChange::Kind::Toast)
                out.push_back(c.text);
        return out;
    }

    HeldBridge held;
    std::shared_ptr<JTChatModel> model;
    std::vector<JTChatChange> changes;
    int made_ = 0;
};

}  // namespace chatmodeltest
