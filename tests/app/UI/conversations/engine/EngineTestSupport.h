// The engine tests' set-up: a signed-in user (10001 in corp 1001) on a throw-away home with the
// virtual clock, a contacts store that knows 10003 "王五" and 10005 "赵六", a recording
// delegate, a recording open chat, and a room source the test answers by hand.
#pragma once

#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "app/UI/conversations/engine/JTMessageMerger.h"
#include "app/UI/conversations/engine/JTOpenChat.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionRoomInfo.h"
#include "tests/app/conversations/ConversationsTestSupport.h"

#include "platform/foundation/DispatchQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

// Holds the engine under test between recording doubles. EngineTest builds a signed-in home,
// installs the held room source and creates the engine with a recording delegate. The engine's
// calls on the delegate, an open chat or a conference screen then append to public fields that a
// test compares. Room look-ups wait in the source until the test runs one of their callbacks. Work
// runs through the queues of the virtual clock, so a test settles them before it reads what was
// recorded. The test API below reaches the engine's own fields, for states that are awkward to
// produce by messages alone.
class JTConversationEngineTestApi {
public:
    // Merges queued and not back on the main thread yet: 0 once everything received is merged
    // and shown (with the clock's queues settled).
    static int mergesInFlight(const JTConversationEngine& e) { return *e.mergesInFlight_; }
    // Entries left in the engine's livedTaskSet_. receiveSettled in EngineSessionSupport.h waits
    // for this and mergesInFlight to be 0 before it trusts counts and rows.
    static std::size_t livedTasks(const JTConversationEngine& e) { return e.livedTaskSet_.size(); }
    // Replaces both lists directly, so the delegate hears nothing of it. The index sessionSet_ is
    // rebuilt from the same shared objects and must stay in step with the lists. An ID found in
    // both lists ends up pointing at the normal one, because that list is walked second.
    static void setTop(JTConversationEngine& e, JTConversationEngine::Sessions top,
        JTConversationEngine::Sessions normal)
    {
        e.topSessionArray_ = std::move(top);
        e.norSessionArray_ = std::move(normal);
        e.sessionSet_.clear();
        for (auto* list : { &e.topSessionArray_, &e.norSessionArray_ })
            for (auto& s : *list)
                e.sessionSet_[s->sessionID] = s;
    }
    // Sets the open chat without engineOpenChat being called, so nothing is added to openedChats.
    static void setChat(JTConversationEngine& e, const std::shared_ptr<JTOpenChat>& chat)
    {
        e.chatVC_ = chat;
    }
    // Holds the writer queue until `release` is ready, so that writes queue up behind it.
    static void holdWriter(JTConversationEngine& e, std::shared_future<void> release)
    {
        // The block keeps its own copy of the future, so the caller's may go away. The test must
        // make it ready before it waits for this queue to empty.
        e.receiveMsgQueue_->async([release] { release.wait(); });
    }
};

namespace enginetest {

using conversationstest::kCorp;
using conversationstest::kMe;
using conversationstest::kUser;

struct Alert {
    JTEngineAlert kind;
    std::string text;
};

// A call-in screen as the engine holds it: records what the engine tells it.
class RecordingConference : public JTConferenceScreen {
public:
    void setMemberIn(bool memberIn) override { calls.push_back(memberIn ? "in" : "out"); }
    void setConferenceID(const std::string& id) override { calls.push_back("id " + id); }
    // Only records the call: open stays true until the test clears it, so the test decides when
    // the screen counts as closed.
    void endConference() override { calls.push_back("end"); }
    [[nodiscard]] bool isOpen() const override { return open; }
    std::vector<std::string> calls;
    bool open = true;
};

// Each callback stores its arguments or raises a counter and nothing more, so the test plays the
// user's part itself, for example by calling a stored picker block. Vectors keep the order of
// calls within one kind, not between kinds.
class RecordingDelegate : public JTConversationEngineDelegate {
public:
    std::vector<std::string> titles;
    std::vector<Alert> alerts;
    std::vector<std::string> toasts;
    std::optional<std::string> tabBadge;
    // Stays -1 until the first badge update, which tells "not updated yet" from an update that
    // carried no tab badge; tabBadge is empty in both cases.
    std::int64_t icon = -1;
    int sounds = 0;
    int reloads = 0;
    // Filled together with letterSessions, so the same index in both belongs to one pop-up.
    std::vector<std::pair<std::string, int>> letters;  // message id, slot
    std::vector<std::shared_ptr<JTSessionInfo>> letterSessions;  // what each pop-up was given
    std::vector<std::shared_ptr<JTSessionInfo>> openedChats;
    std::shared_ptr<JTOpenChat> chatToReturn;

    std::vector<bool> networkRows;
    std::vector<std::string> loadings;
    int dismissals = 0;
    // Row changes as "insert 2,0", "move 2,1>2,0", "delete 1,0", "reload 2,1".
    std::vector<std::string> rows;
    std::vector<bool> tabSwitches;  // popToList of each switch to the messages tab
    int backToChat = 0;
    int conferenceLists = 0;
    struct Picker {
        JTContacterMap disabled;
        int limit;
        JTPeoplePickedBlock picked;
    };
    std::vector<Picker> pickers;

    static std::string at(JTListIndexPath p)
    {
        return std::to_string(p.section) + "," + std::to_string(p.row);
    }
    void engineDidInsertRow(JTListIndexPath p) override { rows.push_back("insert " + at(p)); }
    void engineDidMoveRow(JTListIndexPath from, JTListIndexPath to) override
    {
        rows.push_back("move " + at(from) + ">" + at(to));
    }
    void engineDidDeleteRow(JTListIndexPath p) override { rows.push_back("delete " + at(p)); }
    void engineDidReloadRow(JTListIndexPath p) override { rows.push_back("reload " + at(p)); }
    void engineSwitchToMessagesTab(bool popToList) override { tabSwitches.push_back(popToList); }
    void engineBackToOpenChat() override { ++backToChat; }
    void engineOpenConferenceList() override { ++conferenceLists; }
    std::shared_ptr<JTConferenceScreen> engineOpenConference(const std::string& id) override
    {
        // Each call makes a new screen whose first record is "opened " and the ID. The test shares
        // it with the engine, so it can read later calls or clear open while the engine still
        // holds it.
        auto screen = std::make_shared<RecordingConference>();
        screen->calls.push_back("opened " + id);
        conferenceScreens.push_back(screen);
        return screen;
    }
    std::vector<std::shared_ptr<RecordingConference>> conferenceScreens;
    void engineOpenPeoplePicker(
        const JTContacterMap& disabled, int limit, JTPeoplePickedBlock picked) override
    {
        pickers.push_back({ disabled, limit, std::move(picked) });
    }
    void engineShowLoading(const std::string& text) override { loadings.push_back(text); }
    void engineDismissLoading() override { ++dismissals; }
    void engineDidReloadAll() override { ++reloads; }
    void engineDidChangeNetworkRow(bool shown) override { networkRows.push_back(shown); }
    void engineDidUpdateBadge(const std::optional<std::string>& tab, std::int64_t n) override
    {
        tabBadge = tab;
        icon = n;
    }
    void engineDidChangeTitle(const std::string& title, bool) override { titles.push_back(title); }
    void engineShowAlert(JTEngineAlert kind, const std::string& text) override
    {
        alerts.push_back({ kind, text });
    }
    void engineShowToast(const std::string& text) override { toasts.push_back(text); }
    void enginePlayIncomingSound() override { ++sounds; }
    void enginePopUpUrgentLetter(const std::shared_ptr<MessageModel>& letter,
        const std::shared_ptr<JTSessionInfo>& session, int slot) override
    {
        letters.emplace_back(letter->messageID, slot);
        letterSessions.push_back(session);
    }
    std::shared_ptr<JTOpenChat> engineOpenChat(const std::shared_ptr<JTSessionInfo>& copy) override
    {
        openedChats.push_back(copy);
        // Null unless the test has set chatToReturn beforehand; the session is recorded either
        // way.
        return chatToReturn;
    }
};

// An open chat with a fixed session ID. It keeps the message objects themselves, so a change made
// to a message after delivery shows up in the record too.
class RecordingChat : public JTOpenChat {
public:
    explicit RecordingChat(std::string id)
        : id_(std::move(id))
    {
    }
    [[nodiscard]] std::string sessionID() const override { return id_; }
    void receiveMessage(const std::shared_ptr<MessageModel>& m) override { received.push_back(m); }
    void refreshChatListView(std::int64_t index, const std::shared_ptr<MessageModel>& m) override
    {
        refreshed.emplace_back(index, m);
    }
    std::vector<std::shared_ptr<MessageModel>> received;
    std::vector<std::pair<std::int64_t, std::shared_ptr<MessageModel>>> refreshed;

private:
    std::string id_;
};

// Room look-ups the test answers (or never answers) by hand.
class HeldRoomSource : public JTRoomInfoSource {
public:
    struct Call {
        std::string jid;
        RoomSuccess success;
        Failure failure;
    };
    std::vector<Call> calls;
    void getRoomInfo(const std::string& jid, RoomSuccess success, Failure failure) override
    {
        // Look-ups are kept in call order and are not merged: two for one room give two entries.
        // An answer that leads to another look-up grows this vector, which can invalidate
        // references into it.
        calls.push_back({ jid, std::move(success), std::move(failure) });
    }
    static std::shared_ptr<RoomInfoModel> room(const std::string& jid, const std::string& name)
    {
        auto r = std::make_shared<RoomInfoModel>();
        r->roomJid = jid;
        r->roomName = name;
        // The owner is not repeated in the member list, which holds the signed-in user alone.
        r->roomOwner = std::make_shared<RoomMemberModel>("10003_1001", "王五");
        r->roomMemberList.push_back(std::make_shared<RoomMemberModel>("10001_1001", "我"));
        return r;
    }
};

class EngineTest : public conversationstest::SignedInTest {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        auto contacts = JTContactsDatabase::create(kUser, kCorp);
        auto zhao = std::make_shared<JTContacter>();
        zhao->contacterID = "10005";
        zhao->corpID = 1001;
        zhao->name = "赵六";
        zhao->phone = "13800000005";
        ASSERT_TRUE(contacts->insertItemLocalContactData(zhao));
        // The domain and the room source are process-wide. They are set before the engine is
        // created, and TearDown clears them again for the next test.
        ImAddress::setDomain("orbalt.test");
        JTRoomInfoSource::install(rooms);
        engine = JTConversationEngine::create(delegate);
    }
    void TearDown() override
    {
        engine->stop();
        // Queued work is drained while the engine, the room source and the domain are still in
        // place, so blocks left by the test do not run against a half-removed set-up. The engine
        // goes next, then the globals.
        clock_->runUntilIdle();
        engine.reset();
        JTRoomInfoSource::install(nullptr);
        ImAddress::setDomain({});
        SignedInTest::TearDown();
    }

    // A text from `from` (an IM user name or room) to the user.
    static std::shared_ptr<MessageModel> text(
        const std::string& from, const std::string& body, std::int64_t chatType = 0)
    {
        auto m = MessageModel::create();
        m->from = from;
        m->to = kMe;
        m->chatType = chatType;
        m->msg = body;
        m->isRead = false;
        // In a group message both ends are the room and the author moves to sendUserName:
        // text("room1", "hi", kChatGroup) has from and to "room1" and author "10003_1001".
        if (chatType == MessageModel::kChatGroup) {
            m->sendUserName = "10003_1001";
            m->to = from;
            m->from = from;
        }
        return m;
    }
    // A notice of the server (or of `from`) whose content is `content`.
    static std::shared_ptr<MessageModel> notice(
        const std::string& content, const std::string& from = "orbalt.test")
    {
        auto m = MessageModel::create();
        m->from = from;
        m->to = kMe;
        m->chatType = MessageModel::kChatNotice;
        m->fileType = MessageModel::kNotice;
        // The content goes into the system message model; msg is not set here. The default sender
        // equals the domain that SetUp installs.
        m->systemMessageModel = std::make_shared<SystemMessageModel>();
        m->systemMessageModel->content = content;
        return m;
    }

    // A failed ASSERT here marks the test as failed but returns only from this helper, so the
    // calling test runs on.
    void settle() { ASSERT_TRUE(clock_->runUntilIdle()); }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<HeldRoomSource> rooms = std::make_shared<HeldRoomSource>();
    std::shared_ptr<JTConversationEngine> engine;
};

}  // namespace enginetest
