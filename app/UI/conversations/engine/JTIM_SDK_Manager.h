// The app's one door into the IM library: every caller that needs the IM server goes through
// these static members, and only this class names the library's facades. It keeps no state of
// its own beyond the deployment settings it reads (application key and IM password from
// ImServiceSettings). Main thread only.
//
// Results: sends, live messages and offline announcements come back on a later turn of the
// main queue (never inside the library's own call); every other block runs where the library
// calls it, which is the main queue.
#pragma once

#include "app/EIM_XMPP/NRIMError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HistoryMessageRequestModel;
class MessageModel;
class RoomInfoModel;
class UserModel;

class JTIM_SDK_Manager {
public:
    JTIM_SDK_Manager() = delete;

    using VoidBlock = std::function<void()>;
    using ErrorBlock = std::function<void(const NRIMError& error)>;
    using MessageBlock = std::function<void(const std::shared_ptr<MessageModel>& message)>;
    using RoomBlock = std::function<void(const std::shared_ptr<RoomInfoModel>& room)>;
    using UserBlock = std::function<void(const std::shared_ptr<UserModel>& user)>;
    using ReceiptBlock = std::function<void(const std::string& fromUser, const std::string& guid)>;
    using MessagesBlock
        = std::function<void(const std::vector<std::shared_ptr<MessageModel>>& messages)>;
    // Sends of text, @-text and voice.
    using ProgressBlock = std::function<void(double fraction)>;
    using ResultBlock = std::function<void(bool ok, const std::shared_ptr<MessageModel>& message)>;
    // Sends of pictures: the record comes first.
    using ImageProgressBlock
        = std::function<void(const std::shared_ptr<MessageModel>& message, double fraction)>;
    using ImageResultBlock
        = std::function<void(const std::shared_ptr<MessageModel>& message, bool ok)>;

    // The IM account of the message gateway, whose texts carry the gateway header.
    static constexpr const char* kGatewayAccount = "msggw1";
    // The exit answer that still counts as having left.
    static constexpr std::int32_t kExitGroupFailedCode = 37;

    // Set-up and session ----
    // Hands the application key of the IM settings to the library.
    static void initXmppSDK();
    // Logs in as "<uid>_<corp>" with the IM settings' password; both blocks go to the library.
    static void xmppLogin(VoidBlock success, ErrorBlock failure);
    static void xmppLogout();
    // The end of a run, not a logout (the account stays signed in for the next start): the
    // library lets go of its stream, whose close goes out after what was already sent. Main
    // thread; the caller waits for the connection's end (xmpp::Stream::connectionCount()).
    static void endSession();
    // Connected 0, disconnected 56, kicked off 66, user deleted 67.
    static void xmppConnectState(
        ErrorBlock connected, ErrorBlock disConnected, ErrorBlock kickOff, ErrorBlock deleteUser);
    // The login user name of the signed-in user: "<uid>_<corp>".
    [[nodiscard]] static std::string loginUserName();

    // Push ----
    static void configWithDeviceToken(std::vector<std::uint8_t> token);
    static void subscribePushNotification(const std::string& certificateKind);
    static void cancelPushNotification();
    static void setUnReadMessageCount(std::int64_t count);

    // Groups (the group id is the room address, which is also the conversation id) ----
    static void createGroupName(const std::string& name,
        const std::vector<std::shared_ptr<UserModel>>& members, RoomBlock success,
        ErrorBlock failure);
    static void moniterGroupChangeInfo(RoomBlock block);
    static void getRoomInfo(const std::string& jid, RoomBlock success, ErrorBlock failure);
    static void getRoomAdmin(const std::string& jid, UserBlock success, ErrorBlock failure);
    // Code 0 calls success, any other code failure with the error.
    static void addGroupMembers(const std::vector<std::shared_ptr<UserModel>>& members,
        const std::string& jid, VoidBlock success, ErrorBlock failure);
    static void modifyGroupName(
        const std::string& name, const std::string& jid, VoidBlock success, ErrorBlock failure);
    static void removeGroupMember(
        const std::string& userName, const std::string& jid, VoidBlock success, ErrorBlock failure);
    // Codes 0 and 37 call `callback`; every other code calls `failure` with the error, so the
    // caller can keep the conversation and tell the user.
    static void exitGroup(const std::string& jid, VoidBlock callback, ErrorBlock failure);

    // Receiving (each registration replaces the previous one of its kind) ----
    static void receiveMessage(MessageBlock block);
    static void receiveLatestOfflineMessage(MessageBlock block);
    static void receiveReceipt(ReceiptBlock block);
    // Received messages and announcements of offline pages are acknowledged to the server only
    // through acknowledgeStored, once the app has stored them (see NRIMChatManager).
    static void acknowledgeAfterStoring();
    static void acknowledgeStored(const std::string& messageID);
    // The messages an offline announcement names: chat type 0 and 1 only; a null message
    // fails with 8 at once.
    static void requestOfflineMessage(const std::shared_ptr<MessageModel>& announcement,
        MessagesBlock success, ErrorBlock failure);
    // One page of a conversation's cloud history, as `request` describes it.
    static void requestHistoryMessage(std::shared_ptr<HistoryMessageRequestModel> request,
        MessagesBlock success, ErrorBlock failure);

    // Sends (the record is prepared by the caller) ----
    // A text to the gateway without a title gets the gateway header as its title.
    static void sendTextMessage(
        const std::shared_ptr<MessageModel>& message, ProgressBlock progress, ResultBlock result);
    static void sendAtUserNameMessage(
        const std::shared_ptr<MessageModel>& message, ProgressBlock progress, ResultBlock result);
    static void sendImageMessage(const std::shared_ptr<MessageModel>& message,
        ImageProgressBlock progress, ImageResultBlock result);
    static void sendVoiceMessage(
        const std::shared_ptr<MessageModel>& message, ProgressBlock progress, ResultBlock result);

    // Whether the library still holds the message: a retry that will send it, or a sent record
    // waiting for the server. A failure reported while it does is not the send's end.
    [[nodiscard]] static bool isSending(const std::string& messageID);
    // Whether a copy of the message has gone out and waits for the server's answer; its result
    // block hears of that answer.
    [[nodiscard]] static bool isAwaitingAnswer(const std::string& messageID);
    // Whether the IM session is logged in now.
    [[nodiscard]] static bool isLoggedIn();
    // Gives up what the library would still try of the message (an offline or upload retry);
    // the send's result block hears of it as a failure.
    static void cancelSend(const std::string& messageID);

    // Receipts and silence ----
    static void sendReceiptTo(const std::string& userName, const std::string& guid);
    static void setGroupSessionSilence(bool silent, const std::string& groupID);
    static void setBuddySessionSilence(bool silent, const std::string& userName);

    // The gateway header of `text`, each field XML-escaped (& < >) so that a text holding tags
    // cannot add or end fields. `createTime` is "yyyy-MM-dd HH:mm:ss" local time.
    [[nodiscard]] static std::string gatewayHeader(std::string_view userID, std::string_view phone,
        std::string_view text, std::string_view corpID, std::string_view createTime);

    // Installs the bridge as the room-information source of the conversation store.
    static void installRoomInfoSource();
};
