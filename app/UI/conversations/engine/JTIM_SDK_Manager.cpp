// The IM bridge: fills in what the app owns (key, login name, password, gateway header) and
// hands the caller's blocks to the library, hopping to the main queue where callers must never
// run inside the library's own call (sends, live messages, offline announcements).
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"

#include "app/Categories/DateHelpers.h"
#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/Model/HistoryMessageRequestModel.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMGroupManager.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/NRIMPushNotification.h"
#include "app/EIM_XMPP/NRIMRoster.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/account/JTUserInfoManager.h"
#include "app/conversations/JTSessionRoomInfo.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/XmlEscape.h"

#include <utility>

namespace {

constexpr const char* kTag = "IMBridge";

// The task is queued even when the caller is already on the main thread, so it runs only after the
// current call has returned. Tasks run in the order they were queued, which keeps messages and
// send reports in the order the library gave them.
void onMain(std::function<void()> task)
{
    foundation::DispatchQueue::main()->async(std::move(task));
}

// Without a current user provider this is an empty string, not an error. Callers build on it
// without checking: loginUserName() would then return just "_".
std::string currentUserID()
{
    auto provider = JTCurrentUserProvider::current();
    return provider ? provider->userID() : std::string();
}

std::string currentCorpID()
{
    auto provider = JTCurrentUserProvider::current();
    return provider ? provider->corpID() : std::string();
}

// The group facade reports 0 for success; every other code is a failure.
NRIMGroupManager::ErrorBlock resultWrapper(
    JTIM_SDK_Manager::VoidBlock success, JTIM_SDK_Manager::ErrorBlock failure)
{
    // At most one of the two blocks runs for an answer. Code 0 with no success block does nothing
    // and does not fall through to `failure`; a code of 5 goes to `failure` with the whole error,
    // or is dropped when that block is empty.
    return [success = std::move(success), failure = std::move(failure)](NRIMError error) {
        if (error.code() == 0) {
            if (success)
                success();
        } else if (failure) {
            failure(error);
        }
    };
}

// An empty block must stay empty. Wrapped in a lambda it would look set to the library, and
// calling it would throw std::bad_function_call.
NRIMCommon::ErrorBlock forward(JTIM_SDK_Manager::ErrorBlock block)
{
    if (!block)
        return nullptr;
    return [block = std::move(block)](NRIMError error) { block(error); };
}

// Answers the conversation store's room look-ups through the group facade.
class BridgeRoomInfoSource : public JTRoomInfoSource {
public:
    // The lambdas built here are never empty, so the null checks in JTIM_SDK_Manager pass every
    // time and `success` or `failure` is called as given. The caller of the look-up therefore has
    // to supply both.
    void getRoomInfo(const std::string& roomJid, RoomSuccess success, Failure failure) override
    {
        JTIM_SDK_Manager::getRoomInfo(
            roomJid, [success](const std::shared_ptr<RoomInfoModel>& room) { success(room); },
            [failure](const NRIMError& error) { failure(error); });
    }
    void getRoomAdmin(const std::string& roomJid, OwnerSuccess success, Failure failure) override
    {
        JTIM_SDK_Manager::getRoomAdmin(
            roomJid,
            [success](const std::shared_ptr<UserModel>& user) {
                // A missing owner is still a successful answer: the store gets nullptr through
                // `success`, which keeps it apart from a request that failed.
                if (!user) {
                    success(nullptr);
                    return;
                }
                // Only the user name and the nickname are carried over into the store's member
                // type; other fields of the user model stop here.
                success(std::make_shared<RoomMemberModel>(user->userName, user->nickName));
            },
            [failure](const NRIMError& error) { failure(error); });
    }
};

}  // namespace

// Set-up and session ----

void JTIM_SDK_Manager::initXmppSDK()
{
    NRIMCommon::defaultManager()->onCreateAppkey(ImServiceSettings::current().appKey);
}

std::string JTIM_SDK_Manager::loginUserName()
{
    // User "12" in corp "34" logs in as "12_34", so the same user has a different IM account name
    // in each corp.
    return currentUserID() + "_" + currentCorpID();
}

void JTIM_SDK_Manager::xmppLogin(VoidBlock success, ErrorBlock failure)
{
    std::string name = loginUserName();
    foundation::logInfo(kTag, "IM login as " + name);
    // The password is read from the settings at each login, so a changed setting takes effect at
    // the next call. `failure` goes through forward() so that an empty one reaches the library as
    // unset.
    NRIMCommon::defaultManager()->loginWithUserName(
        name, ImServiceSettings::current().imPassword, std::move(success), forward(failure));
}

void JTIM_SDK_Manager::xmppLogout()
{
    NRIMCommon::defaultManager()->goOffLine();
}

void JTIM_SDK_Manager::endSession()
{
    // xmppLogout() only goes offline, while this lets go of the library's shared objects. The
    // methods here ask for defaultManager() or shareInstance() anew on each call and keep no
    // pointer, so nothing in the bridge holds on to a released object.
    NRIMChatManager::releaseDefaultManager();
    NRIMGroupManager::releaseDefaultManager();
    NRIMCommon::releaseDefaultManager();
    NRIMRoster::releaseDefaultManager();
    NRIMPushNotification::releaseDefaultManager();
    XMPPManager::releaseDefaultManager();
    NRIMPersonal::releaseShareInstance();
}

void JTIM_SDK_Manager::xmppConnectState(
    ErrorBlock connected, ErrorBlock disConnected, ErrorBlock kickOff, ErrorBlock deleteUser)
{
    // The library takes the blocks in another order than this method: kick-off first, then
    // connected, disconnected and deleted. All four have the same type, so swapping two would
    // compile without a warning. They run directly in the library's call, with no hop to the main
    // queue.
    NRIMCommon::defaultManager()->repeatLoginblock(
        forward(kickOff), forward(connected), forward(disConnected), forward(deleteUser));
}

// Push ----

void JTIM_SDK_Manager::configWithDeviceToken(std::vector<std::uint8_t> token)
{
    NRIMPushNotification::defaultManager()->configWithDeviceToken(std::move(token));
}

void JTIM_SDK_Manager::subscribePushNotification(const std::string& certificateKind)
{
    // Both answers are ignored, so the caller does not learn whether the subscription worked.
    NRIMPushNotification::defaultManager()->subscribePushNotification(
        certificateKind, [] {}, [](const std::string&) {});
}

void JTIM_SDK_Manager::cancelPushNotification()
{
    NRIMPushNotification::defaultManager()->cancelPushNotification();
}

void JTIM_SDK_Manager::setUnReadMessageCount(std::int64_t count)
{
    NRIMPushNotification::defaultManager()->setUnReadMessageCount(count);
}

// Groups ----

void JTIM_SDK_Manager::createGroupName(const std::string& name,
    const std::vector<std::shared_ptr<UserModel>>& members, RoomBlock success, ErrorBlock failure)
{
    // The library sends the creator's nickname with the new room.
    NRIMPersonal::shareInstance()->nickName = JTUserInfoManager::shareInstance()->getName();
    // The nickname above has to be set before this call, since it travels with the request. Either
    // block may be empty: the wrappers check it when the answer comes. The answer is not moved to
    // the main queue.
    NRIMGroupManager::defaultManager()->createGroupWithName(
        name, std::nullopt, members,
        [success = std::move(success)](std::shared_ptr<RoomInfoModel> room) {
            if (success)
                success(room);
        },
        [failure = std::move(failure)](NRIMError error) {
            if (failure)
                failure(error);
        });
}

void JTIM_SDK_Manager::moniterGroupChangeInfo(RoomBlock block)
{
    // An empty block is passed on as nullptr to clear the registration. The wrapper below does not
    // check its block, so it may only be built around one that is set.
    if (!block) {
        (void)NRIMGroupManager::defaultManager()->moniterGroupChangeInfo(nullptr);
        return;
    }
    (void)NRIMGroupManager::defaultManager()->moniterGroupChangeInfo(
        [block = std::move(block)](std::shared_ptr<RoomInfoModel> room) { block(room); });
}

// `success` and `failure` run wherever the library answers, without a hop to the main queue.
// BridgeRoomInfoSource passes its look-ups through here, so the conversation store is answered in
// that same context.
void JTIM_SDK_Manager::getRoomInfo(const std::string& jid, RoomBlock success, ErrorBlock failure)
{
    NRIMGroupManager::defaultManager()->requestGroupDetailViaGroupId(
        jid,
        [success = std::move(success)](std::shared_ptr<RoomInfoModel> room) {
            if (success)
                success(room);
        },
        [failure = std::move(failure)](NRIMError error) {
            if (failure)
                failure(error);
        });
}

void JTIM_SDK_Manager::getRoomAdmin(const std::string& jid, UserBlock success, ErrorBlock failure)
{
    NRIMGroupManager::defaultManager()->requestGroupMasterViaGroupId(
        jid,
        [success = std::move(success)](std::shared_ptr<UserModel> user) {
            // `user` can be null here and is passed on unchecked; a block given to this method has
            // to handle that, as BridgeRoomInfoSource does.
            if (success)
                success(user);
        },
        [failure = std::move(failure)](NRIMError error) {
            if (failure)
                failure(error);
        });
}

void JTIM_SDK_Manager::addGroupMembers(const std::vector<std::shared_ptr<UserModel>>& members,
    const std::string& jid, VoidBlock success, ErrorBlock failure)
{
    NRIMGroupManager::defaultManager()->addGroupMembers(
        members, jid, resultWrapper(std::move(success), std::move(failure)));
}

void JTIM_SDK_Manager::modifyGroupName(
    const std::string& name, const std::string& jid, VoidBlock success, ErrorBlock failure)
{
    NRIMGroupManager::defaultManager()->modifyToNewGroupName(
        name, jid, resultWrapper(std::move(success), std::move(failure)));
}

void JTIM_SDK_Manager::removeGroupMember(
    const std::string& userName, const std::string& jid, VoidBlock success, ErrorBlock failure)
{
    NRIMGroupManager::defaultManager()->removeGroupMemberUsername(
        userName, jid, resultWrapper(std::move(success), std::move(failure)));
}

void JTIM_SDK_Manager::exitGroup(const std::string& jid, VoidBlock callback, ErrorBlock failure)
{
    NRIMGroupManager::defaultManager()->ExitGroupViaGroupId(
        jid, [callback = std::move(callback), failure = std::move(failure)](NRIMError error) {
            // Two codes count as having left the group: 0 and kExitGroupFailedCode. That is why
            // resultWrapper(), which accepts only 0, is not used here. Every other code goes to
            // `failure`.
            if (error.code() == 0 || error.code() == kExitGroupFailedCode) {
                if (callback)
                    callback();
            } else if (failure) {
                failure(error);
            }
        });
}

// Receiving ----

void JTIM_SDK_Manager::receiveMessage(MessageBlock block)
{
    // Passing an empty block unregisters the receiver. It needs its own branch because the lambda
    // below is never empty and would call an empty function on the main queue.
    if (!block) {
        NRIMChatManager::defaultManager()->receiveMessageBlock(nullptr);
        return;
    }
    NRIMChatManager::defaultManager()->receiveMessageBlock(
        [block = std::move(block)](std::shared_ptr<MessageModel> message) {
            // Each queued task holds its own copy of the block and of the message pointer. A
            // message queued before the block was replaced or cleared is therefore still delivered
            // to the old block.
            onMain([block, message] { block(message); });
        });
}

void JTIM_SDK_Manager::receiveLatestOfflineMessage(MessageBlock block)
{
    if (!block) {
        NRIMChatManager::defaultManager()->receiveLatestOfflineMessageWithCount(nullptr);
        return;
    }
    NRIMChatManager::defaultManager()->receiveLatestOfflineMessageWithCount(
        [block = std::move(block)](std::shared_ptr<MessageModel> message) {
            // This hop also lets the block call requestOfflineMessage() with the announcement
            // without re-entering the library from inside its own callback.
            onMain([block, message] { block(message); });
        });
}

void JTIM_SDK_Manager::receiveReceipt(ReceiptBlock block)
{
    if (!block) {
        NRIMChatManager::defaultManager()->didreceiveMessageReadReceipt(nullptr);
        return;
    }
    // Unlike messages, receipts are not moved to the main queue: the block runs inside the
    // library's call and must do any change of thread itself.
    NRIMChatManager::defaultManager()->didreceiveMessageReadReceipt(
        [block = std::move(block)](std::string from, std::string guid) { block(from, guid); });
}

void JTIM_SDK_Manager::acknowledgeAfterStoring()
{
    // Goes together with acknowledgeStored(), which names each message by its id. The setting is
    // made on the chat manager that is current at the time of the call, and nothing in the bridge
    // switches it back.
    NRIMChatManager::defaultManager()->setAcknowledgesAfterStoring(true);
}

void JTIM_SDK_Manager::acknowledgeStored(const std::string& messageID)
{
    NRIMChatManager::defaultManager()->acknowledgeStored(messageID);
}

void JTIM_SDK_Manager::requestOfflineMessage(
    const std::shared_ptr<MessageModel>& announcement, MessagesBlock success, ErrorBlock failure)
{
    // Without an announcement `failure` runs at once, before this method returns, whereas other
    // answers come through the library. Callers must be ready for both.
    if (!announcement) {
        if (failure)
            failure(NRIMError(8));
        return;
    }
    // Stays null when the chat type is neither single nor group; the library is then handed the
    // null request.
    std::shared_ptr<HistoryMessageRequestModel> request;
    // The announcement's own count becomes the limit of the request: one that counts 30 offline
    // messages asks with a limit of 30.
    auto limit = announcement->offlineCount;
    if (announcement->chatType == MessageModel::kChatSingle) {
        request = std::make_shared<HistoryMessageRequestModel>(
            announcement->from, announcement->guid, std::string(), limit, true);
    } else if (announcement->chatType == MessageModel::kChatGroup) {
        // The group form comes from a factory that returns the request by value, so it is moved
        // into a shared object here. The other arguments match the single form, with `from` naming
        // the group instead of the buddy.
        request = std::make_shared<HistoryMessageRequestModel>(
            HistoryMessageRequestModel::initWithGourpName(
                announcement->from, announcement->guid, std::string(), limit, true));
    }
    NRIMChatManager::defaultManager()->requestOfflineMessage(
        request,
        [success = std::move(success)](std::vector<std::shared_ptr<MessageModel>> messages) {
            if (success)
                success(messages);
        },
        [failure = std::move(failure)](NRIMError error) {
            if (failure)
                failure(error);
        });
}

void JTIM_SDK_Manager::requestHistoryMessage(
    std::shared_ptr<HistoryMessageRequestModel> request, MessagesBlock success, ErrorBlock failure)
{
    // The request goes through unchanged, and the answer is not moved to the main queue.
    NRIMChatManager::defaultManager()->requestHistoryMessage(
        std::move(request),
        [success = std::move(success)](std::vector<std::shared_ptr<MessageModel>> messages) {
            if (success)
                success(messages);
        },
        [failure = std::move(failure)](NRIMError error) {
            if (failure)
                failure(error);
        });
}

// Sends ----

namespace {

// Drops the message and keeps only the fraction, which is the shape callers' progress blocks have.
// With an empty block nothing is queued. Progress and result share the main queue, so a result
// reported after a progress step also arrives after it.
NRIMChatManager::NRIMMessageProgressBlock progressHop(JTIM_SDK_Manager::ProgressBlock progress)
{
    return [progress = std::move(progress)](std::shared_ptr<MessageModel>, double fraction) {
        if (progress)
            onMain([progress, fraction] { progress(fraction); });
    };
}

// The library's error is dropped: the caller learns whether the send worked and gets the message,
// but not the code. The task holds the message pointer, so the message lives until the block has
// run.
NRIMChatManager::NRIMMessageStateBlock resultHop(JTIM_SDK_Manager::ResultBlock result)
{
    return [result = std::move(result)](bool ok, NRIMError, std::shared_ptr<MessageModel> message) {
        if (result)
            onMain([result, ok, message] { result(ok, message); });
    };
}

}  // namespace

// Builds a run of sibling elements with no root around them. Each value is escaped, so a text such
// as "a<b" is written as "a&lt;b" and cannot open or close an element of the header.
std::string JTIM_SDK_Manager::gatewayHeader(std::string_view userID, std::string_view phone,
    std::string_view text, std::string_view corpID, std::string_view createTime)
{
    std::string out = "<user_id>";
    foundation::appendXmlEscaped(out, userID);
    out += "</user_id><sender>";
    foundation::appendXmlEscaped(out, phone);
    out += "</sender><reply_type>1</reply_type><reply_summary>";
    foundation::appendXmlEscaped(out, text);
    out += "</reply_summary><groupcode>";
    foundation::appendXmlEscaped(out, corpID);
    out += "</groupcode><create_time>";
    foundation::appendXmlEscaped(out, createTime);
    out += "</create_time>";
    return out;
}

void JTIM_SDK_Manager::sendTextMessage(
    const std::shared_ptr<MessageModel>& message, ProgressBlock progress, ResultBlock result)
{
    // The header is added only for the gateway account and only while the title is empty. It is
    // written into the caller's own message, so sending the same object again keeps the first
    // header, including its creation time. A null message skips this step and goes to the library
    // as it is.
    if (message && message->to == kGatewayAccount && message->title.empty()) {
        std::string phone
            = foundation::UserDefaults::standard()->stringForKey(kJTSaveLoginPhoneKey).value_or("");
        // HH is the 24-hour clock, and capital MM is the month while small mm is the minutes: five
        // past two in the afternoon ends in "14:05:00".
        std::string now = stringWithFormat(
            foundation::Date { foundation::Clock::shared()->now() }, "yyyy-MM-dd HH:mm:ss");
        message->title = gatewayHeader(currentUserID(), phone, message->msg, currentCorpID(), now);
    }
    NRIMChatManager::defaultManager()->sendText(
        message, progressHop(std::move(progress)), resultHop(std::move(result)));
}

void JTIM_SDK_Manager::sendAtUserNameMessage(
    const std::shared_ptr<MessageModel>& message, ProgressBlock progress, ResultBlock result)
{
    // No gateway header is made on this path; only sendTextMessage() fills in the title.
    NRIMChatManager::defaultManager()->sendAtUserName(
        message, progressHop(std::move(progress)), resultHop(std::move(result)));
}

void JTIM_SDK_Manager::sendImageMessage(const std::shared_ptr<MessageModel>& message,
    ImageProgressBlock progress, ImageResultBlock result)
{
    // The image blocks also take the message, so progressHop() and resultHop() do not fit and the
    // hop is written out here.
    NRIMChatManager::defaultManager()->sendImage(
        message,
        [progress = std::move(progress)](std::shared_ptr<MessageModel> m, double fraction) {
            if (progress)
                onMain([progress, m, fraction] { progress(m, fraction); });
        },
        [result = std::move(result)](bool ok, NRIMError, std::shared_ptr<MessageModel> m) {
            // The message comes first and the flag second, the reverse of what resultHop() passes.
            // Code that wires this send to a result block of the (sent, record) form has to swap
            // them.
            if (result)
                onMain([result, ok, m] { result(m, ok); });
        });
}

void JTIM_SDK_Manager::sendVoiceMessage(
    const std::shared_ptr<MessageModel>& message, ProgressBlock progress, ResultBlock result)
{
    // The message is passed on as given, with no conversion: forwarding, for instance, prepares a
    // separate record that points at the AMR file before its voice send.
    NRIMChatManager::defaultManager()->sendVoice(
        message, progressHop(std::move(progress)), resultHop(std::move(result)));
}

bool JTIM_SDK_Manager::isSending(const std::string& messageID)
{
    return NRIMChatManager::defaultManager()->isSending(messageID);
}

bool JTIM_SDK_Manager::isAwaitingAnswer(const std::string& messageID)
{
    return NRIMChatManager::defaultManager()->isAwaitingAnswer(messageID);
}

bool JTIM_SDK_Manager::isLoggedIn()
{
    // The login state is asked of XMPPManager, not of the chat manager that answers the two
    // questions about sends above.
    return XMPPManager::defaultManager()->isLogined();
}

void JTIM_SDK_Manager::cancelSend(const std::string& messageID)
{
    // Nothing is returned, so the caller cannot tell from this call whether a send with that id
    // was under way.
    NRIMChatManager::defaultManager()->cancelSend(messageID);
}

// Receipts and silence ----

void JTIM_SDK_Manager::sendReceiptTo(const std::string& userName, const std::string& guid)
{
    (void)NRIMChatManager::defaultManager()->sendMessageReadReceiptWithUserName(userName, guid);
}

void JTIM_SDK_Manager::setGroupSessionSilence(bool silent, const std::string& groupID)
{
    // The caller is not told the outcome: a failure is only logged, and whatever the caller has
    // already stored or shown as silent stays so.
    NRIMGroupManager::defaultManager()->setGroupMsgToBeSilent(silent, groupID, [](NRIMError e) {
        if (e.code() != 0)
            foundation::logWarning(kTag, "group silence failed: " + std::to_string(e.code()));
    });
}

void JTIM_SDK_Manager::setBuddySessionSilence(bool silent, const std::string& userName)
{
    // The library takes the name first and the flag second here, the other way round from the
    // group call above. A failure is likewise only logged.
    NRIMRoster::defaultManager()->setUserName(userName, silent, [](NRIMError e) {
        if (e.code() != 0)
            foundation::logWarning(kTag, "friend silence failed: " + std::to_string(e.code()));
    });
}

void JTIM_SDK_Manager::installRoomInfoSource()
{
    // The source has no state and reaches the group manager through the static methods at each
    // look-up, so it can stay installed across endSession() and a later login.
    JTRoomInfoSource::install(std::make_shared<BridgeRoomInfoSource>());
}
