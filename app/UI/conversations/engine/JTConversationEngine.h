// The conversation engine: everything the conversation list does except drawing. It owns the
// signed-in user's IM session (login, receivers, foreground and network, kick-off), turns what
// the IM server sends into conversations (receive path, system messages, team notices, group
// notices), keeps the two sections of the list with their badges, and opens and creates
// conversations. The list screen makes one per signed-in user and corp and draws what the
// delegate hears.
//
// Threads: the arrays, sessionSet, livedTaskSet and cache4JMX live on the main thread only.
// Store work runs on the serial queue "receive.msg.queue": each ordinary message's merge as one
// transaction, queued in the turn the message arrives, every other write of the engine, in
// the engine's order, and the read of the stored list, whose result the arrays take on main. A
// message is stored before anything slower (a new group's room load) enriches its conversation, and
// one group's slow look-up holds no other message.
//
// Life: start() once; stop() (also on logout, corp change and destruction) removes the
// observers and makes every late answer a no-op. Merges already queued still store their
// messages, in the store of the user who received them.
#pragma once

#include "app/UI/conversations/engine/JTConversationEngineDelegate.h"
#include "app/contacts/JTContactNotifications.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class JTContacter;
class JTForwardSender;
class JTIMSessionDataBaseNew;
class JTOpenChat;
class JTSessionInfo;
class MessageModel;
class NRIMError;
class RoomInfoModel;
struct JTMergeResult;

namespace foundation {
class DispatchQueue;
}

// Notification names the engine posts or observes.
inline constexpr const char* kSessionEditNtf = "Session_Edit";
inline constexpr const char* kExitGroupSessionNtf = "EXIT_GROUP_SESSION";
inline constexpr const char* kGroupChangeNameNtf = "groupChangeNameNtf";
inline constexpr const char* kXmppSystemEcircleNotify = "xmppSystemEcircleNotify";

struct JTConversationEngineSettings {
    // Senders (as a received notice's `from` reads) whose system and team notices the
    // engine acts on. Empty: the IM domain learned at connect.
    std::vector<std::string> systemSenders;
    // The host whose reachability decides logout and login. Empty: the platform server's.
    std::string reachabilityHost;
    // Encodes a forwarded picture (a UI object this library cannot open) as JPEG; unset, a
    // forwarded picture fails without being sent.
    std::function<std::optional<std::vector<std::uint8_t>>(const foundation::Value&, double)>
        encodeJPEG;
};

class JTConversationEngine : public std::enable_shared_from_this<JTConversationEngine> {
public:
    using SessionPtr = std::shared_ptr<JTSessionInfo>;
    using Sessions = std::vector<SessionPtr>;
    using MessagePtr = std::shared_ptr<MessageModel>;

    using Settings = JTConversationEngineSettings;

    [[nodiscard]] static std::shared_ptr<JTConversationEngine> create(
        std::weak_ptr<JTConversationEngineDelegate> delegate, Settings settings = {});
    ~JTConversationEngine();
    JTConversationEngine(const JTConversationEngine&) = delete;
    JTConversationEngine& operator=(const JTConversationEngine&) = delete;

    // Life ----
    // The non-view loading steps: IM_Cache, the IM set-up, login, observers, the
    // "phoneForSendNews" hand-over, reachability and the stored conversations.
    void start();
    void stop();
    [[nodiscard]] bool isStopped() const { return stopped_; }

    // State (main thread) ----
    [[nodiscard]] const Sessions& topSessionArray() const { return topSessionArray_; }
    [[nodiscard]] const Sessions& norSessionArray() const { return norSessionArray_; }
    [[nodiscard]] const std::map<std::string, SessionPtr>& sessionSet() const
    {
        return sessionSet_;
    }
    [[nodiscard]] std::int64_t networkStatus() const { return networkStatus_; }
    [[nodiscard]] bool isDisConnect() const { return isDisConnect_; }
    [[nodiscard]] bool isShowAlert() const { return isShowAlert_; }
    [[nodiscard]] bool isDeleted() const { return isDeleted_; }
    [[nodiscard]] const std::string& title() const { return title_; }
    // The last mail login failure's text ("账号密码错误" or "登录失败"); empty before one.
    [[nodiscard]] const std::string& mailLoginFailureText() const { return mailLoginFailureText_; }
    [[nodiscard]] std::shared_ptr<JTOpenChat> chatVC() const { return chatVC_.lock(); }
    [[nodiscard]] const std::shared_ptr<JTConferenceScreen>& teleConferenceVC() const
    {
        return teleConferenceVC_;
    }
    [[nodiscard]] std::int64_t unreadTotal() const;

    // The list ----
    // Reads the stored conversations on the writer queue; the lists change on main when the
    // read is back (loadsInFlight() counts reads not back yet).
    void reLoadLocalData();
    [[nodiscard]] int loadsInFlight() const { return *loadsInFlight_; }
    void updateBadgeValue();
    // Saves what a list row fills in (a missing name, the group avatar times) on the writer
    // queue, after the engine's earlier writes; a conversation not stored yet is stored whole.
    // Nothing after stop().
    void saveSession(const SessionPtr& session);
    [[nodiscard]] SessionPtr isSessionExistWithID(const std::string& sessionID) const;
    [[nodiscard]] SessionPtr isSessionExistWithContacter(const JTContacter& contact) const;
    [[nodiscard]] SessionPtr isSessionExistWithRoomInfoModel(const RoomInfoModel& room) const;
    // A tap on the row; section 0 and rows past the end do nothing.
    void selectRowAt(int section, int row);
    // The swipe buttons: mail 0 pin; others 0 delete, 1 read or unread, 2 pin.
    void buttonClicked(int buttonIndex, int section, int row);
    // An urgent-letter pop-up closed (its conversation's unread count drops by one).
    void JMXReadPopupViewClosedWith(const SessionPtr& session);
    void alertAnswered(JTEngineAlert alert, int buttonIndex);

    // IM session ----
    void xmppLogin();
    void xmppConnectState();
    void kickOffAlert();
    void updateWithReachability(foundation::NetworkStatus status);
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void receiveOfflineMsg(const MessagePtr& announcement);
    // After every login: the own messages a kill, a cut or a logout left sending (state 1 in
    // the store, no send of them on its way) are sent again under their ids while they are
    // younger than the settler's window; older ones fail with the retry mark.
    void resendStale();

    // Receive path ----
    void receiveMessage(const MessagePtr& message);
    // A message the IM library handed over: acknowledged to the server once it is stored (or at
    // once, when it is not one to store).
    void receiveFromServer(const MessagePtr& message);
    void processNewMsg(const MessagePtr& message);
    void refreshDataWithSession(const SessionPtr& session);
    void popUpJMXMessage(const MessagePtr& message);

    // System messages ----
    void dealWithSystemMessage(const MessagePtr& message, const foundation::Dictionary& json);
    // `ack`: the stanza to acknowledge to the server once the notice's message is stored.
    void packageTeamMessage(const MessagePtr& message, const foundation::Dictionary& json,
        std::optional<std::string> ack = std::nullopt);
    void receiveReceipt(const std::string& fromUser, const std::string& guid);
    void JMXReadedFrom(const std::string& reader, const std::string& letterID,
        const std::string& action, const SessionPtr& session);
    void startConferenceInfoVC(const foundation::Dictionary& json);

    // Opening and creating ----
    void createSessionWithContacter(const std::shared_ptr<JTContacter>& contact);
    void createSessionWithGroup(const SessionPtr& session);
    void openPhoneForSendNews();
    // The "+" menu's new chat.
    void createSession();
    void createGroupSession(const std::vector<std::shared_ptr<JTContacter>>& contacts);
    void teleconference();
    void willUpdateChatSession(const SessionPtr& copy);
    void sessionEdited(const SessionPtr& session);
    void deleteSessionInfo(const SessionPtr& session);

    // Group changes ----
    void receiveGroupChange(const std::shared_ptr<RoomInfoModel>& event);
    void loadMessageModelFromGroupSessionChanges(const std::shared_ptr<RoomInfoModel>& event);

private:
    friend class JTConversationEngineTestApi;
    friend class JTEngineForwardHost;
    JTConversationEngine(std::weak_ptr<JTConversationEngineDelegate> delegate, Settings settings);

    [[nodiscard]] std::shared_ptr<JTConversationEngineDelegate> delegate() const
    {
        return delegate_.lock();
    }
    void setTitle(const std::string& title, bool connecting);
    void observe(const std::string& name, foundation::NotificationCenter::Handler handler,
        foundation::Value object = {});
    // Queues a store write on the engine's one writer queue.
    void write(std::function<void()> task);
    // Applies `change` on the writer queue to the conversation as stored when the write runs,
    // so that a message merged in between keeps its summary, times and count; a conversation
    // not stored yet is saved as `session` now is, with the change. With `followListed`, a
    // listed entry that replaced `session` meanwhile (that merge's) takes the change as well.
    void saveChange(const SessionPtr& session, std::function<void(JTSessionInfo&)> change,
        bool followListed = true);
    void openChat(const SessionPtr& session);
    // Takes the stored lists read by reLoadLocalData.
    void showLoaded(Sessions top, Sessions normal);
    // The section (1 pinned, 2 others) and row of the listed `session`.
    [[nodiscard]] std::optional<JTListIndexPath> indexOf(const SessionPtr& session) const;
    [[nodiscard]] SessionPtr sessionAt(int section, int row) const;
    [[nodiscard]] bool isSystemSender(const std::string& from) const;

    // Receive path ----
    void receive(const MessagePtr& message, std::optional<std::string> ack);
    // Queues the merge of `message` on the writer queue; `ack` is acknowledged once it is
    // stored.
    void queueMerge(const MessagePtr& message, std::optional<std::string> ack);
    void finishMerge(const MessagePtr& message, const JTMergeResult& result);
    // Loads the room of a group conversation merged before its room was known; the answer
    // writes the room's columns and lists the conversation. `silenced`: no sound then.
    void loadRoom(const SessionPtr& session, bool silenced);
    void refreshAfterMerge(const SessionPtr& session, bool silenced);

    // Group notices ----
    void sendGroupNotice(const std::shared_ptr<RoomInfoModel>& event, const std::string& text);
    [[nodiscard]] std::optional<std::string> memberName(const std::string& userName) const;
    [[nodiscard]] bool isMe(const std::string& userName) const;

    std::weak_ptr<JTConversationEngineDelegate> delegate_;
    Settings settings_;
    std::shared_ptr<foundation::DispatchQueue> receiveMsgQueue_;
    std::atomic<bool> stopped_ { false };
    bool started_ = false;

    // Main-thread state ----
    Sessions topSessionArray_;
    Sessions norSessionArray_;
    std::map<std::string, SessionPtr> sessionSet_;
    std::map<std::string, SessionPtr> livedTaskSet_;
    std::map<std::string, std::vector<MessagePtr>> cache4JMX_;
    std::weak_ptr<JTOpenChat> chatVC_;
    std::shared_ptr<JTConferenceScreen> teleConferenceVC_;
    std::int64_t networkStatus_ = 2;
    bool isDisConnect_ = false;
    bool isShowAlert_ = false;
    bool isDeleted_ = false;
    std::string title_;
    int JMXNum_ = 0;
    std::vector<foundation::ObservationID> observations_;
    std::string mailLoginFailureText_;
    std::shared_ptr<foundation::Reachability> hostReach_;
    std::shared_ptr<JTForwardSender> forwardSender_;
    std::shared_ptr<class JTEngineForwardHost> forwardHost_;

    // Merges queued and not yet back on the main thread (tests wait on it).
    std::shared_ptr<int> mergesInFlight_ = std::make_shared<int>(0);
    // Reads of the stored lists not yet back on the main thread.
    std::shared_ptr<int> loadsInFlight_ = std::make_shared<int>(0);
    // Messages received and not yet taken by the writer queue, with the store each goes to;
    // the writer takes them all at once. Outlives the engine, so a stop loses none.
    struct Incoming {
        struct Item {
            MessagePtr message;
            std::shared_ptr<JTIMSessionDataBaseNew> store;
            std::optional<std::string> ack;  // the stanza to acknowledge once it is stored
        };
        std::mutex mutex;
        std::vector<Item> messages;
        bool scheduled = false;
    };
    std::shared_ptr<Incoming> incoming_ = std::make_shared<Incoming>();
};
