// The IM library's older interface: per-kind senders (text, card, picture, video, location,
// voice; one to one and to groups), SMS-kind text, @-messages, forwarding, file upload with
// blind copies and user search, each reporting plain integer codes through its own blocks.
// Nothing in the app calls it; it is kept for callers written against it.
//
// Main queue only: a call made there works at once and its check reports are synchronous; a
// call from another thread is posted to the main queue. Each send reports to the blocks it was
// given (its result is settled by the hub's outbox under the message's own id); the block
// properties only keep the last stored blocks for callers that read them. Retries are entries
// of the hub's pending-send registry, so a logout ends them with (NO, 6).
#pragma once

#include "app/EIM_XMPP/legacy/LegacyStanzas.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MessageModel;
class UserModel;
namespace xmpp {
class XmlElement;
}

class XMPPManagerLegacy : public std::enable_shared_from_this<XMPPManagerLegacy> {
public:
    // (success, code, message): a result; YES only with 0.
    using StateBlock = std::function<void(bool, std::int32_t, std::shared_ptr<MessageModel>)>;
    // (message, fraction from 0 to 1).
    using ProgressBlock = std::function<void(std::shared_ptr<MessageModel>, double)>;
    using CodeBlock = std::function<void(std::int32_t)>;
    using VoidBlock = std::function<void()>;
    using UsersBlock = std::function<void(std::vector<std::shared_ptr<UserModel>>)>;
    using TextBlock = std::function<void(std::string)>;
    using Names = std::vector<std::string>;

    // Codes of this interface (besides the user-name codes 4, 5, 26, 27).
    static constexpr std::int32_t kDelivered = 0;
    static constexpr std::int32_t kFileWrong = 1;
    static constexpr std::int32_t kNotConnected = 2;
    static constexpr std::int32_t kTextMissing = 3;
    static constexpr std::int32_t kNil = 4;
    static constexpr std::int32_t kEmpty = 5;
    static constexpr std::int32_t kGaveUp = 6;
    static constexpr std::int32_t kInvalid = 27;
    static constexpr std::int32_t kBadBcc = 39;
    static constexpr std::int32_t kReturned = 59;
    static constexpr std::int32_t kNoAnswer = 65;
    static constexpr std::int32_t kNewId = 58;
    // Retries every 10 s; a retry that still finds the stream down after 300 s gives up.
    static constexpr double kRetrySeconds = 10;
    static constexpr double kGiveUpSeconds = 300;
    // Files above this many bytes are refused with 22.
    static constexpr std::int64_t kMaxFileBytes = 10485760;
    static constexpr std::size_t kMaxSmsLength = 1000;

    [[nodiscard]] static std::shared_ptr<XMPPManagerLegacy> defaultManager();
    // Drops the process-wide object (tests).
    static void releaseDefaultManager();
    ~XMPPManagerLegacy();
    XMPPManagerLegacy(const XMPPManagerLegacy&) = delete;
    XMPPManagerLegacy& operator=(const XMPPManagerLegacy&) = delete;

    // Block properties: the last blocks each sender stored ----
    StateBlock textMsgSendStateBlock, textGroupMsgSendStateBlock;
    ProgressBlock textMsgSendScheduleBlock;
    StateBlock cardMsgSendStateBlock, cardGroupMsgSendStateBlock;
    ProgressBlock cardMsgSendScheduleBlock;
    ProgressBlock messagesendschedule;
    VoidBlock uploadSuccessful;
    CodeBlock uploadFileFail;
    VoidBlock didBeginSearch;
    UsersBlock didFinshSearch;
    TextBlock didFailSearch;
    CodeBlock frowarsendmessagestate;
    CodeBlock sendmessagestate;
    StateBlock chatmesssagesendstaic;
    StateBlock imgMsgSendStateBlock, imgGroupMsgSendStateBlock;
    ProgressBlock imgMsgSendScheduleBlock;
    StateBlock videoMsgSendStateBlock, videoGroupMsgSendStateBlock;
    ProgressBlock videoMsgSendScheduleBlock;
    StateBlock locationMsgSendStateBlock, locationGroupMsgSendStateBlock;
    ProgressBlock locationMsgSendScheduleBlock;
    StateBlock voiceMsgSendStateBlock, voiceGroupMsgSendStateBlock;
    ProgressBlock voiceMsgSendScheduleBlock;
    // The id of the last group stanza a group sender built.
    std::string groupChatID;

    // Text ----
    void sendmessages(
        std::shared_ptr<MessageModel> message, ProgressBlock sendschedule, StateBlock messageblock);
    void sendGroupMessage(std::shared_ptr<MessageModel> message, ProgressBlock messageschedule,
        StateBlock messageblock);
    // The message's blind copies without the recipient and without repeats (both compared
    // without case); nothing, after (NO, 39) to `block` when given, for a bad entry.
    [[nodiscard]] std::optional<Names> generateBccWithModel(
        const std::shared_ptr<MessageModel>& message, const StateBlock& block) const;
    static void addBccForMessage(xmpp::XmlElement& stanza, const Names& list)
    {
        legacy::addBccForMessage(stanza, list);
    }

    // Cards ----
    void sendCard(
        std::shared_ptr<MessageModel> message, ProgressBlock sendschedule, StateBlock messageblock);
    void sendGroupCard(std::shared_ptr<MessageModel> message, ProgressBlock messageschedule,
        StateBlock messageblock);

    // SMS kind and @-messages ----
    // Handed over with 0 (the SMS kind waits for no receipt).
    void sendmessagesUserName(std::shared_ptr<MessageModel> message, ProgressBlock messageschedule,
        CodeBlock sendMessagestate);
    void sendAtMessages(std::shared_ptr<MessageModel> message, ProgressBlock messageschedule,
        StateBlock messageblock);

    // Forwarding: chat type 0 to a user, 1 to a group. Reports 58 when the record has its new
    // id, then a refusal, or 0 / 59 / 65 from the settlement (0 at once for the SMS kind).
    void sendmessageChatType(std::int64_t chatType, std::optional<std::string> To,
        std::shared_ptr<MessageModel> messageBody, CodeBlock sendMessageStateCode);

    // File upload ----
    void uploadFilesPath(std::optional<std::string> path, std::optional<std::string> senduserName,
        std::optional<std::string> attribute, Names bcc, ProgressBlock sendschedule,
        VoidBlock uploadSuccess, CodeBlock uploadFail);
    void uploadFilesPath(std::optional<std::string> path, std::optional<std::string> senduRoomJid,
        std::optional<std::string> attribute, ProgressBlock sendschedule, VoidBlock uploadSuccess,
        CodeBlock uploadFail);

    // Media ----
    void sendImage(std::shared_ptr<MessageModel> message, ProgressBlock messageschedule,
        StateBlock messageblock);
    void sendGroupImage(std::shared_ptr<MessageModel> message, ProgressBlock messageschedule,
        StateBlock messageblock);
    void sendVideo(std::shared_ptr<MessageModel> message, ProgressBlock messageschedule,
        StateBlock messageblock);
    void sendGroupVideo(std::shared_ptr<MessageModel> message, ProgressBlock messageschedule,
        StateBlock messageblock);
    void sendLocation(std::shared_ptr<MessageModel> message, ProgressBlock messageschedule,
        StateBlock messageblock);
    void sendGroupLocation(std::shared_ptr<MessageModel> message, ProgressBlock messageschedule,
        StateBlock messageblock);
    void sendVoice(std::shared_ptr<MessageModel> message, ProgressBlock messageschedule,
        StateBlock messageblock);
    void sendGroupVoice(std::shared_ptr<MessageModel> message, ProgressBlock messageschedule,
        StateBlock messageblock);

    // Search ----
    // Failure texts: "空指针异常", "用户名不能为空", "用户名长度不能超过50", "用户名不合法",
    // "未登录", and "搜索好友失败" for an error reply or no reply in 30 s.
    void searchUser(std::optional<std::string> name, VoidBlock searchBegin, UsersBlock searchFinsh,
        TextBlock seachError);

    // Helpers ----
    // Copies the fields the older interface copied (payload records shared); attribute, bcc,
    // fileModel, the card fields and isForward are left as they are.
    static void newMessageModel(MessageModel& newModel, const MessageModel& oldModel);
    // An HTTP answer as a dictionary: a dictionary as it is, a text or bytes read as JSON;
    // absent for an absent answer or one that is no JSON dictionary.
    [[nodiscard]] static foundation::Value dataToDict(const foundation::Value& answer);

    // Retries registered now (tests).
    [[nodiscard]] std::size_t retryCount() const;

private:
    // The start of every message sender: called off the main queue it posts `again` there and
    // answers false; on main it keeps the blocks where callers read them, reports a missing
    // record as nil, and answers whether the send goes on.
    bool enterSend(std::function<void()> again, ProgressBlock& progressSlot, StateBlock& stateSlot,
        const std::shared_ptr<MessageModel>& message, const ProgressBlock& progress,
        const StateBlock& state);
    XMPPManagerLegacy() = default;
};
