// The IM hub: one process-wide object that fetches the IM configuration, sets the XMPP stream
// up, logs in within a 60-second countdown, keeps the connection (reconnect module), routes
// the replies of fixed-id requests, sends presence, receipts and push requests, and keeps the
// friend list. It reports through the facades' callbacks.
//
// Main thread only: the stream, roster and reconnect modules report on the main queue, the
// HTTP answer arrives there, and the countdown and reply time-outs run on foundation::Clock
// with the main queue. Each login attempt ends in exactly one report (success, or 56, 58, 64).
#pragma once

#include "app/EIM_XMPP/ImReceiveClassifier.h"
#include "app/EIM_XMPP/NRIMError.h"
#include "app/EIM_XMPP/ReplyRouter.h"
#include "app/EIM_XMPP/internal/DuplicateFilter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/HttpClient.h"
#include "platform/xmpp/Roster.h"
#include "platform/xmpp/Stream.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CImServerConfigModel;
class FriendRequestModel;
class ImOutbox;
class MessageModel;
class NRIMPersonal;
class RoomInfoModel;
class UserModel;
namespace xmpp {
class Reconnect;
}

class XMPPManager : public xmpp::StreamDelegate,
                    public xmpp::RosterDelegate,
                    public std::enable_shared_from_this<XMPPManager> {
public:
    // Error code of the disconnects the hub causes itself; their events are ignored.
    static constexpr int kOwnDisconnectCode = 1886710;
    static constexpr int kLoginTicks = 60;
    static constexpr double kConnectTimeoutSeconds = 10;
    // How long a fixed-id request waits for its reply before it reports 65.
    static constexpr double kReplyTimeoutSeconds = 30;

    [[nodiscard]] static std::shared_ptr<XMPPManager> defaultManager();
    // Drops the process-wide hub (its stream is closed). Tests and logout.
    static void releaseDefaultManager();
    ~XMPPManager() override;
    XMPPManager(const XMPPManager&) = delete;
    XMPPManager& operator=(const XMPPManager&) = delete;

    // Set-up and login ----
    // Stores "#" + key as the signed-in user's application key.
    void onCreateAppkey(std::string_view key);
    // Starts the login countdown unless one runs; the first tick is at once, the 60th reports
    // 64 to the login failure callback.
    void setLoginTimer();
    // Stops the countdown; no report.
    void invalidateLoginTimer();
    [[nodiscard]] bool isCountingDown() const { return loginTimer_.has_value(); }
    // Fetches the configuration for the bare key, sets the stream up and connects as
    // `userName`, authenticating with the signed-in user's password.
    void loginConnectWithAppkey(std::string bareAppKey, std::string userName);
    // Why the stream connects: 0 to log in, 1 to register with a phone number, 2 without.
    enum class Purpose { Login = 0, Register = 1, RegisterNoPhone = 2 };
    // Fetches the configuration and connects without authenticating, then sends the
    // registration of the signed-in user's record. `done` gets 0, 68 name taken, 69 phone
    // taken, another non-zero code for any other refusal, 56 when no connection came up and 65
    // without an answer; exactly once.
    void registerConnectWithAppkey(std::string bareAppKey, std::string userName, bool withPhone,
        std::function<void(std::int32_t)> done);
    // Sends the registration's phone code on the connected (not authenticated) stream: 0, 71
    // refused, 65 no answer or no connection.
    void sendRegisterCaptchaXmlWithCaptcha(
        std::string_view captcha, std::function<void(std::int32_t)> done);
    // The configuration's "version" number through `done`; a failed fetch reports 56 to the
    // login failure callback instead (and ends a running login attempt).
    void getVersionNumWithAppkey(std::string bareAppKey, std::function<void(std::int64_t)> done);
    // Stops reconnecting and the countdown, sends unavailable presence and disconnects.
    void offLine();
    [[nodiscard]] bool isLogined() const;
    // The server domain from the stream header; empty before the first connect.
    [[nodiscard]] const std::string& getOpenFireName() const { return openFireNameStr_; }
    [[nodiscard]] std::string jidWithUsername(std::string_view userName) const;
    [[nodiscard]] std::string ownBareJid() const;

    // Sending ----
    // Sends a stanza on the current stream; false when there is none.
    bool send(xmpp::XmlElement stanza);
    // Sends a fixed-id request and waits for its reply (nullptr after kReplyTimeoutSeconds or
    // when it cannot be sent). Needs an authenticated stream.
    void sendIQ(xmpp::XmlElement iq, ReplyRouter::Handler handler);

    // Own record: asked for after each login; fills the user's phone and nickname.
    void requestSelfInfo(std::function<void(std::shared_ptr<UserModel>)> done);

    // Push ----
    void configToken(std::vector<std::uint8_t> token);
    // Each byte as two upper-case hex digits.
    [[nodiscard]] static std::string stringWithDeviceToken(const std::vector<std::uint8_t>& token);
    void subscribePushNotification(std::string certificateType, std::function<void()> success,
        std::function<void(std::string)> failure);
    void cancelPushNotification();
    void setUnReadMessageCount(std::int64_t count);

    // Messages: sending ---- (XMPPManagerSend.cpp)
    // The send primitives, the waiting records with their deadlines and the retry registry.
    // (success, error, record): the outcome of one sent message, to that send's own callback.
    using MessageStateBlock = std::function<void(bool, NRIMError, std::shared_ptr<MessageModel>)>;
    // The stanza kinds of the primitives (the record's fileType does not pick the builder: a
    // forward names its kind).
    enum class MessageKind { Text, Picture, Video, Location, Voice, Card, File, SMS };
    // Sent messages wait this long for their receipt or echo, then fail with 65.
    static constexpr double kSendDeadlineSeconds = 300;
    // Has the stanza of `kind` built for `newjid` with the blind copies (chats only), sends it
    // and keeps the record waiting: `done` then gets YES with 0 (arrive receipt or group echo),
    // or NO with 1028 (error echo) or 65 (deadline, disconnect, logout), exactly once. False,
    // with nothing sent, kept or reported, when the stream is not authenticated.
    [[nodiscard]] bool sendMessageXml(MessageKind kind, const std::shared_ptr<MessageModel>& model,
        std::string_view newjid, const std::vector<std::string>& bccArray, MessageStateBlock done);
    // The @-message: `userName` is the names text ("a" or "a;b;").
    [[nodiscard]] bool sendAtUserNameXml(const std::shared_ptr<MessageModel>& model,
        std::string_view newjid, std::string_view userName, MessageStateBlock done);
    // Sends a stanza built elsewhere and keeps `model` waiting as sendMessageXml does; the
    // stanza's id must be the record's messageID. Its echo or error also counts from the
    // stanza's own bare `to`. False, with nothing sent, kept or reported, when the stream is
    // not authenticated.
    [[nodiscard]] bool sendStanzaWaiting(xmpp::XmlElement stanza,
        const std::shared_ptr<MessageModel>& model, MessageStateBlock done);
    // Ends the wait of the record sent under `messageID` (receipt, group echo or error echo):
    // reports it once to its own send's callback. An unknown id does nothing.
    void handleSendStateWithMessageID(std::string_view messageID, bool bSuccess);
    // Whether a record sent under `messageID` still waits for the server.
    [[nodiscard]] bool isReceiveSelfMessageReceipts(std::string_view messageID) const;
    // Sent records still waiting.
    [[nodiscard]] std::size_t waitingSendCount() const;

    // Sends not handed over yet (an upload, an offline retry) register here, so that a logout
    // ends them. `onCancel` runs once when cancelAllPendingSends() ends the send.
    [[nodiscard]] std::uint64_t addPendingSend(
        std::function<void()> onCancel, std::string messageID = {});
    // Whether the message `messageID` is still on its way here: a send not handed over yet
    // (an offline or upload retry) or a record waiting for the server.
    [[nodiscard]] bool isSendingMessage(std::string_view messageID) const;
    // Runs `fire` after `seconds` on the main queue unless the send ended first.
    void schedulePendingSend(std::uint64_t id, double seconds, std::function<void()> fire);
    // The send was handed over or gave up: forget it without a report.
    void removePendingSend(std::uint64_t id);
    // Ends the sends of `messageID` not handed over yet as cancelAllPendingSends() ends them
    // (each with its own report); a record of that id waiting for the server keeps waiting.
    void cancelPendingSends(std::string_view messageID);
    [[nodiscard]] bool isPendingSend(std::uint64_t id) const;
    [[nodiscard]] std::size_t pendingSendCount() const;
    // Logout, another user's login, corp change: every pending send ends (its own report) and
    // every waiting record fails with 65, so nothing is sent on the next user's connection.
    void cancelAllPendingSends();

    // Messages: receiving ---- (XMPPManagerReceive.cpp)
    // Message stanzas, receipts and offline announcements, routed to the facades as
    // ImReceiveClassifier tells. Every stanza but an instruction is acknowledged first; what
    // was handed on before is not handed on again.
    void streamDidReceiveMessage(xmpp::Stream&, const xmpp::XmlElement& message) override;
    // A message stanza, live or from the offline pages (`isHistroyMessage`): group events go
    // to reportGroupEvent, messages to the chat facade's receive callback. True when it handed
    // something on that it had not handed on before.
    bool handleReceivedMessage(const xmpp::XmlElement& message, bool isHistroyMessage);
    // Whether a stanza of a page is the user's own message (or the group's copy of it).
    [[nodiscard]] bool isOwnMessage(const xmpp::XmlElement& message) const;
    // What handling a received stanza handed on: nothing new, a group event, a message the
    // receive callback took, or a new message no callback was there to take.
    enum class Handed { Nothing, GroupEvent, Message, Unclaimed };
    Handed deliverReceived(const xmpp::XmlElement& message, bool isHistroyMessage);
    // Acknowledges `messageID` to the server.
    void sendMessageReceipt(std::string_view messageID);
    // With `afterStoring`, a message handed to the chat facade's receive callback, and an
    // offline announcement of more than one message handed to its callback, are acknowledged
    // only when the app calls acknowledgeStored with the stanza's id, once it has stored what it
    // got: the server keeps what was never acknowledged and delivers it again. Off by default:
    // every stanza is acknowledged as it comes.
    void setAcknowledgesAfterStoring(bool afterStoring)
    {
        acknowledgesAfterStoring_ = afterStoring;
    }
    [[nodiscard]] bool acknowledgesAfterStoring() const { return acknowledgesAfterStoring_; }
    // Acknowledges a stanza whose acknowledgement was withheld; nothing without a logged-in
    // stream (the server then delivers it again, and the app's store keeps it once).
    void acknowledgeStored(std::string_view messageID);
    // Sends the read receipt of the peer's message `guid`; no checks.
    void sendMessageReadReceiptXmlWithUserName(std::string_view userName, std::string_view guid);
    // Fetches the read receipts that came while the user was offline (after each login); each
    // reaches the read-receipt callback once. A failed request reports nothing.
    void requestOfflineReceipt();
    // Appends the records a history stanza makes (at most one; one per matching item of a
    // room-user stanza) to `messages`.
    void parseHistoryMessageFromMessage(
        const xmpp::XmlElement& message, std::vector<std::shared_ptr<MessageModel>>& messages);
    // The local time "yyyy-MM-dd HH:mm:ss" of a server guid (a text that is no number reads
    // as 0).
    [[nodiscard]] static std::string dateStrFromGuid(std::string_view guid);

    // Groups ---- (XMPPManagerGroups.cpp and XMPPManagerRouting.cpp)
    // The group requests. Each sends one IQ under its fixed id and reports once, on the main
    // queue: the reply's operation state (0 success, the server's code, 88/89, 1028), or 65
    // when no reply came in kReplyTimeoutSeconds or the connection dropped. The facade checks
    // network, login and arguments first; these check nothing.
    using GroupStateBlock = std::function<void(NRIMError)>;
    using RoomBlock = std::function<void(std::shared_ptr<RoomInfoModel>)>;
    using RoomListBlock = std::function<void(std::vector<std::shared_ptr<RoomInfoModel>>)>;
    using GroupMembers = std::vector<std::shared_ptr<UserModel>>;

    // A group event the receive path made of a stanza (from the group service only): kept in
    // the room list where its kind says so, then reported to the group facade's monitor.
    void reportGroupEvent(std::shared_ptr<RoomInfoModel> group);
    // The server's answer to the user's own rename request: 0, or 28 refused. It settles the
    // oldest rename of `groupId` that has no answer yet; nothing when none waits (as when the
    // IQ reply settled it first) or when the answer names no group.
    void reportOwnRenameResult(NRIMError error, std::string_view groupId);
    // Whether `address` is the group service or one of its groups ("<id>#<key>@group.<domain>",
    // with or without a resource): the only senders whose group events count.
    [[nodiscard]] bool isGroupServiceAddress(std::string_view address) const;
    // "<id>#<key>@group.<domain>" and "<user>#<key>@<domain>" with the signed-in user's key.
    [[nodiscard]] std::string createGroupJidViaId(std::string_view groupId) const;
    [[nodiscard]] std::string createUserJidViaId(std::string_view userName) const;
    // The known groups: the last group list, kept current by creations, renames and leaving.
    // Copies: later changes of the hub's list or of these records do not touch each other.
    [[nodiscard]] std::vector<std::shared_ptr<RoomInfoModel>> roomArray() const;

    // The user's groups (also the new room list); any reply counts, an error one is usually
    // empty. `failure` gets 65 only.
    void sendRequestGroupListXml(RoomListBlock success, GroupStateBlock failure);
    // One group's detail; each call gets the answer for its own group.
    void requestGroupDetail(std::string_view groupId,
        std::function<void(std::shared_ptr<RoomInfoModel>)> success,
        std::function<void(NRIMError)> failure);
    // The owner; a refusal or an answer naming nobody is 42, no answer 65.
    void sendRequestGroupMasterXmlWithGroupId(std::string_view groupId,
        std::function<void(std::shared_ptr<UserModel>)> success, GroupStateBlock failure);
    // The members; a refusal gives its state, no answer 65.
    void sendRequestGroupMembersXmlWithGroupId(std::string_view groupId,
        std::function<void(GroupMembers)> success, GroupStateBlock failure);
    // The group's name and creation date (roomJid, roomName, roomCreationDate); a refusal 87.
    void requestGroupName(std::string_view groupId, RoomBlock success, GroupStateBlock failure);
    void sendXmlRemoveGroupMember(
        std::string_view userName, std::string_view groupId, GroupStateBlock done);
    void sendXmlAddGroupMemberArray(
        const GroupMembers& members, std::string_view groupId, GroupStateBlock done);
    void sendXmlAcceptInvitedByGroupMember(
        std::string_view inviter, std::string_view groupId, GroupStateBlock done);
    void sendXmlRefuseInvitedByGroupMember(
        std::string_view inviter, std::string_view groupId, GroupStateBlock done);
    void sendXmlHandoverNewMaster(
        std::string_view newOwner, std::string_view groupId, GroupStateBlock done);
    void sendXmlDestroyGroupViaGroupid(std::string_view groupId, GroupStateBlock done);
    // Settled by the IQ reply or by the server's rename answer message, whichever comes first.
    void sendXmlModifyToNewGroupName(
        std::string_view name, std::string_view groupId, GroupStateBlock done);
    void sendElementWithSetGroupMemberNickName(
        std::string_view nickName, std::string_view groupId, GroupStateBlock done);
    void sendXmlSetGroupSilent(bool silent, std::string_view groupId, GroupStateBlock done);
    void sendExitGroup(std::string_view groupId, GroupStateBlock done);
    void sendXmlAboutGroupAdmin(
        const GroupMembers& members, std::string_view groupId, bool isSet, GroupStateBlock done);
    void sendRequestJoinGroupXmlWithGroupId(std::string_view groupId,
        std::optional<std::string_view> reason, std::string_view nickName, bool needAgree,
        GroupStateBlock done);
    void sendAgreeJoinGroupXmlWithGroupId(
        std::string_view groupId, std::string_view requestor, GroupStateBlock done);
    void sendDisagreeJoinGroupXmlWithGroupId(std::string_view groupId, std::string_view requestor,
        std::optional<std::string_view> reason, GroupStateBlock done);
    // Creates a group through a room module for the group service: `success` gets the new
    // group's id and name; `failure` gets the server's code (31 when it gives none, or when
    // the result names no group), 65 after the room module's 60 s, 56 when the connection
    // drops first. Exactly one report.
    void createRoomWithGroupName(std::string_view name, const GroupMembers& members,
        std::string_view description, RoomBlock success, GroupStateBlock failure);

    // Friends ----
    // Empties the friend list and asks the server for the roster.
    void startFetchRoster();
    // Whether some record of the friend list has this user name.
    [[nodiscard]] bool isInRosterForUsername(std::string_view userName) const;
    // Asks the roster module to remove the user; true when it refused (nothing was sent).
    [[nodiscard]] bool isRemovedFromRosterForUsername(std::string_view userName);
    // Guid of the last friend request reported to the monitor callback.
    [[nodiscard]] const std::string& friendGuid() const { return friendGuid_; }
    [[nodiscard]] const std::vector<std::shared_ptr<UserModel>>& rostersArray() const
    {
        return rostersArray_;
    }

    // Older interface ----
    // Forms kept for callers written against an older interface; nothing in the app calls
    // them. Each is a thin layer over the facade operation of the same purpose: it reaches the
    // server the same way and reports through its own shape (a text, or the older interface's
    // own codes), once per call. Where the facade keeps a callback across calls (login, the
    // connection-state callbacks) the older form stores into the same slot, so the later call
    // of either form wins. Main thread only; a missing callback is logged and ends the call.
    using VoidBlock = std::function<void()>;
    using TextBlock = std::function<void(std::string)>;
    using CodeBlock = std::function<void(std::int32_t)>;
    using UserBlock = std::function<void(std::shared_ptr<UserModel>)>;
    using FriendRequestBlock = std::function<void(std::shared_ptr<FriendRequestModel>)>;
    using RosterBlock = std::function<void(std::vector<std::shared_ptr<UserModel>>)>;
    using SilentListBlock
        = std::function<void(std::int32_t, std::optional<std::vector<std::string>>)>;

    // A new empty user record.
    [[nodiscard]] static std::shared_ptr<UserModel> currentUser();
    // Login with text reports: "空指针异常", "用户名不能为空", "密码不能为空", the set-up text,
    // then "连接失败", "用户名或密码错误" or "连接超时" for the attempt.
    void loginWithUserName(std::optional<std::string> userName, std::optional<std::string> password,
        VoidBlock loginblockSucessful, TextBlock loginFail);
    // The four connection-state callbacks with their texts ("账号在其他设备重复登录",
    // "服务器连接成功", "服务器连接失败", "用户已被删除").
    void repeatLoginblock(TextBlock repeatLogin, TextBlock contectSuccessful, TextBlock contectFail,
        TextBlock platformDeleteUser);
    void goOffLine();
    // Adds <field>value</field> to `parent`.
    static void xmlAddChild(
        xmpp::XmlElement& parent, std::string_view field, std::string_view fieldValue);
    // Receives the own record fetched after every login.
    void returnOwernInfoModel(UserBlock block);
    // Asks for the own record now; nullptr when it cannot be had.
    void returnUserInfoModel(UserBlock block);
    // Asks for `user`'s record ("9R4Fq-240"); nullptr when refused or unanswered.
    void getUserinfo(std::string_view user, UserBlock returnUserInfoModel);
    // Receives each friend record the hub fetches for a friend listed without a name.
    void returnOtherUserinfoModel(UserBlock block);

    // Registration with a confirmation password and text reports: "确认密码与密码不符合",
    // "注册的账号信息不合法", "注册的昵称不合法", or the text of the server's refusal.
    void registerWithUserName(std::optional<std::string> userName,
        std::optional<std::string> userPassword, std::optional<std::string> affirmPassword,
        std::optional<std::string> nikeName, std::optional<std::string> phoneNumber,
        VoidBlock registerSuccessful, TextBlock registerfail);
    void registerWithNoPhoneUserName(std::optional<std::string> userName,
        std::optional<std::string> userPassword, std::optional<std::string> affirmPassword,
        std::optional<std::string> nikeName, VoidBlock registerSuccessful, TextBlock registerfail);
    // The registration's phone code.
    void sendVerificationcode(
        std::optional<std::string> code, VoidBlock registercode, TextBlock registerfail);
    // Account changes with the older codes for their checks (the server's answer keeps the
    // facade's code): nickname 3 not connected, 4 empty, 5 too long or illegal; phone 7, 8, 9;
    // phone code 3, 4, 5, 2 no number asked for; password 2, 4, 5, 43. "Not connected" comes
    // on the main queue.
    void alterNickname(std::optional<std::string> nickname, CodeBlock alternickblock);
    void alterPhonenumber(std::optional<std::string> phoneNumber, CodeBlock alterphoneblock);
    void alterPhoneByCaptcha(std::optional<std::string> captcha, CodeBlock alterphoneblock);
    void alterPasswordOldPassword(std::optional<std::string> oldPassword,
        std::optional<std::string> newPassword, CodeBlock alterPasswordBlock);
    // Free of control characters; at most 50 long once white space is trimmed.
    [[nodiscard]] static bool isRestrict(std::string_view text);
    [[nodiscard]] static bool isRestrictlength(std::string_view text);
    // The user-name check, except that a text of the right length failing the pattern is 27.
    [[nodiscard]] static std::int32_t judgeUser(std::optional<std::string_view> text);

    // Friend operations with text reports.
    void XMPPAddFriendSubscribe(
        std::optional<std::string> userName, VoidBlock addSucess, TextBlock addFail);
    void removeFriend(
        std::optional<std::string> userName, VoidBlock deleteSucess, TextBlock deletefail);
    void acceptPresenceSubscriptionRequestFrom(
        std::optional<std::string> userName, VoidBlock addSucess, TextBlock addFail);
    void rejectPresenceSubscriptionRequestFrom(
        std::optional<std::string> userName, VoidBlock rejectSucess, TextBlock rejectfail);
    // Friend silence: the facade's code, or 2 (on the main queue) when not connected.
    void setUserSilent(std::optional<std::string> userName, bool to, CodeBlock setUserSilentBlock);
    // (0, names), (the facade's code, nothing), or (2, nothing) when not connected.
    void userSilentList(SilentListBlock block);
    // Receives every friend request and answer, ahead of the facade's monitor.
    void returnPresenceFromUser(FriendRequestBlock block);
    void returnPresenceFromUserListern(FriendRequestBlock block);
    // Receives the whole friend list after each change, ahead of the facade's callback; while
    // set, every login fetches the roster. (Not the roster module's notice of the same name,
    // which the hub leaves at its default.)
    void rosterDidEndPopulating(RosterBlock block);
    using xmpp::RosterDelegate::rosterDidEndPopulating;

    // Operation state of a reply: 0 for a result; for an error its code, 88/89 for decided join
    // requests, and 1028 when the code is missing, zero or not a number; 1028 for get and set.
    [[nodiscard]] static std::int32_t getOperationStateFromIQ(const xmpp::XmlElement& iq);

    // Overrides of xmpp::StreamDelegate:
    void streamDidConnect(xmpp::Stream&) override;
    void streamDidAuthenticate(xmpp::Stream&) override;
    void streamDidNotAuthenticate(xmpp::Stream&, const xmpp::XmlElement& failure) override;
    bool streamDidReceiveIQ(xmpp::Stream&, const xmpp::XmlElement& iq) override;
    void streamDidReceivePresence(xmpp::Stream&, const xmpp::XmlElement& presence) override;
    void streamDidReceiveError(xmpp::Stream&, const xmpp::XmlElement& error) override;
    void streamDidDisconnect(xmpp::Stream&, const std::optional<foundation::Error>& error) override;

    // Overrides of xmpp::RosterDelegate:
    void rosterDidReceiveItem(xmpp::Roster&, const xmpp::RosterItem& item) override;
    void rosterDidReceiveSubscriptionRequest(
        xmpp::Roster&, const xmpp::XmlElement& presence) override;

private:
    friend class XMPPManagerTestApi;
    XMPPManager();

    // Login ----
    void queryConfigAndConnect(std::string bareAppKey, std::string userName);
    void configDidArrive(std::uint64_t generation, const foundation::HttpResult& result,
        const std::string& bareAppKey, const std::string& userName);
    // A configuration or connection failure: ends the login attempt or the registration.
    void connectDidFail(std::int32_t code);
    void configXmppSteam(const std::string& host, std::uint16_t port, const std::string& user);
    void connectToServer(const std::string& bareAppKey, const std::string& userName);
    void timeFire();
    // Ends the running login attempt with `code` (nothing when no countdown runs). `clear`
    // drops the failure callback after the report.
    void failLoginAttempt(std::int32_t code, bool clear);
    void ownDisconnect();
    void cancelConfigRequest();
    void startAutoConnect();
    void afterLogin();
    // Registration ----
    void sendRegisterInfoWithOrNoPhone(bool withPhone);
    // Sends `iq` on a connected stream, authenticated or not.
    void sendIQOnOpenStream(xmpp::XmlElement iq, ReplyRouter::Handler handler);
    // Sends a user-information request under `id` (`who` as its text, none for the own
    // record); `done` gets the record, or nullptr for a refusal or no answer.
    void requestUserInfo(std::string_view id, std::string_view who, UserBlock done);
    // Friends ----
    // Hands a friend-request record to the older listener, then to the facade's monitor.
    void reportFriendRequest(const std::shared_ptr<FriendRequestModel>& record);
    // The friend list to the older listener, then to the facade.
    void reportRoster();
    [[nodiscard]] bool isWatchingRoster() const;
    [[nodiscard]] std::shared_ptr<FriendRequestModel> friendRequestFrom(
        const xmpp::XmlElement& presence, std::string status, std::int32_t handleStatus) const;

    std::shared_ptr<foundation::Clock> clock_;
    std::shared_ptr<NRIMPersonal> personal_;
    std::shared_ptr<CImServerConfigModel> serverModel_;
    std::shared_ptr<xmpp::Stream> stream_;
    std::shared_ptr<xmpp::Roster> rosterModule_;
    std::shared_ptr<xmpp::Reconnect> reconnectModule_;
    std::string host_;
    std::string openFireNameStr_;
    bool everConnectToServer_ = false;
    // Set from a started connect until the hub has seen that connection's disconnect event, so
    // a late event of an old connection cannot end a new attempt.
    bool connectionLive_ = false;
    // Whether the running attempt has connected yet: a drop before that is an older
    // connection's and does not end it.
    bool attemptConnected_ = false;
    Purpose purpose_ = Purpose::Login;
    std::function<void(std::int32_t)> registrationDone_;
    std::optional<foundation::TimerID> loginTimer_;
    int secondsCountDown_ = 0;
    std::string lastLoginName_;
    std::optional<foundation::HttpRequestID> configRequest_;
    // (bare key, user) of a connect that waits for the hub's own disconnect to finish.
    std::optional<std::pair<std::string, std::string>> connectAfterOwnDisconnect_;
    std::uint64_t configGeneration_ = 0;
    ReplyRouter router_;

    std::vector<std::shared_ptr<UserModel>> rostersArray_;
    std::vector<std::shared_ptr<RoomInfoModel>> roomArray_;

    // Groups state ----
    struct GroupCreation;
    struct PendingRename;
    void sendGroupRequest(xmpp::XmlElement iq, GroupStateBlock done);
    void creationDidEnd(
        const GroupCreation* creation, std::optional<std::string> groupId, std::int32_t code);
    // Ends every running creation with `code` (the connection dropped).
    void failGroupCreations(std::int32_t code);
    void settleRename(const std::shared_ptr<PendingRename>& rename, NRIMError error);
    // Creations waiting for their room module's answer; each owns its module.
    std::vector<std::shared_ptr<GroupCreation>> groupCreations_;
    // Renames without an answer yet, oldest first.
    std::deque<std::shared_ptr<PendingRename>> pendingRenames_;

    // Messages: sending state ----
    [[nodiscard]] ImOutbox& outbox();
    // Made on first use; shared_ptr so the hub's other files need not see its type.
    std::shared_ptr<ImOutbox> outbox_;

    // Messages: receiving state ----
    // The classifier for the stanza at hand, over the session as it is now.
    [[nodiscard]] ImReceiveClassifier receiveClassifier() const;
    // Hands a read receipt (live or from the offline receipt page) on once.
    void reportReadReceipt(const ImReceiveClassifier::ReadReceipt& receipt);
    // What was handed on, forgotten when another user signs in.
    [[nodiscard]] im::internal::DuplicateFilter& seen();
    im::internal::DuplicateFilter seen_;
    std::string seenOwner_;
    bool acknowledgesAfterStoring_ = false;
    std::vector<std::uint8_t> deviceToken_;
    std::string pushRequestId_;
    std::function<void()> subscribeSucessfulBlock_;
    std::function<void(std::string)> subscribeFailBlock_;
    std::string friendGuid_;
    // Listeners of the older interface.
    UserBlock returnowerinfomodel_;
    UserBlock returnuserInfo_;
    FriendRequestBlock returnPresenceFromUser_;
    RosterBlock rosterDidEndPopulating_;
};
