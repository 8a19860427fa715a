// The chat message record shared by the IM library, the stores and the screens. A shared
// reference type: the library changes ids, times, links and states of the records it is
// handed, and the holder sees those changes.
#pragma once

#include "app/EIM_XMPP/Model/IMDataObject.h"
#include "app/EIM_XMPP/Model/MessagePayloads.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xmpp {
class XmlElement;
}

class RoomDetailModel;

class MessageModel : public IMDataObject {
public:
    // Kinds of conversation (`chatType`).
    static constexpr std::int64_t kChatSingle = 0;
    static constexpr std::int64_t kChatGroup = 1;
    static constexpr std::int64_t kChatNotice = 3;

    // Kinds of content (`fileType`); the app adds kinds of its own that pass through.
    static constexpr std::int64_t kText = 0;
    static constexpr std::int64_t kPicture = 1;
    static constexpr std::int64_t kGif = -1;
    static constexpr std::int64_t kVoice = 2;
    static constexpr std::int64_t kVideo = 4;
    static constexpr std::int64_t kFile = 6;
    static constexpr std::int64_t kSms = 8;
    static constexpr std::int64_t kLocation = 10;
    static constexpr std::int64_t kNotice = 12;
    static constexpr std::int64_t kCard = 13;

    // A blank record, as decoding starts from: no id, time 0, not read. Outgoing and parsed
    // messages are made by create().
    MessageModel() = default;

    // A new message: a fresh UUID as messageID, the current clock time in whole seconds
    // (fraction cut off), isRead true.
    [[nodiscard]] static std::shared_ptr<MessageModel> create();

    // A new record holding fields isShowTime to fromFullJID of this one: texts and the
    // @-list copied, the bcc list and the payload records shared. isTurnTask and the card
    // fields (website, title, summary, iconUrl) are left blank.
    [[nodiscard]] std::shared_ptr<MessageModel> copy() const;

    // The text before the first "#" (the whole text without one).
    [[nodiscard]] static std::string deleteOpenFireName(std::string_view text);

    // Builds a record from an incoming message stanza; nullptr for receipts and room notices.
    // `error` marks a stanza that failed to send (msgSendState 2).
    [[nodiscard]] static std::shared_ptr<MessageModel> parsedByMessageStr(
        const xmpp::XmlElement& message, bool error = false);
    // As parsedByMessageStr, but never nullptr: a refused stanza still yields a record with
    // from, guid, offlineCount and chatType.
    [[nodiscard]] static std::shared_ptr<MessageModel> parseOfflineMessage(
        const xmpp::XmlElement& message);

    // Older helpers kept for the interface ----
    // The text before the first blank.
    [[nodiscard]] static std::string deleteOpenNamesendkongge(std::string_view text);
    // The current time in whole seconds as decimal text.
    [[nodiscard]] static std::string timeStampText();
    [[nodiscard]] bool isFromSomeOneWithID(std::string_view id) const;

    // Lists as plain vectors.
    [[nodiscard]] std::vector<std::string> bccList() const { return texts(bcc); }
    [[nodiscard]] std::vector<std::string> atUserNames() const { return texts(atUserNameList); }

    bool isShowTime = false;
    std::int64_t chatType = 0;
    std::int64_t fileType = 0;
    std::int64_t isForward = 0;
    std::string attribute;
    std::string timestatic;
    std::string msg;
    std::string from;
    std::string to;
    foundation::Value bcc;  // array of user names
    std::string receivedTime;
    std::int64_t timeStamp = 0;
    std::int64_t msgSendState = 0;
    std::string messageID;
    std::string thread;
    std::string roomInfo;
    bool isRead = false;
    std::string nameListStr;
    std::string prompt;
    std::string hint;
    std::string sendNickName;
    std::string sendUserName;
    std::string guid;
    std::int32_t offlineCount = 0;
    bool didMyMessageWasRead = false;
    std::shared_ptr<ChatImageDataModel> imageChatData;
    std::shared_ptr<ChatVoiceDataModel> chatVoiceData;
    std::shared_ptr<ChatVideoModel> chatVideoModel;
    std::shared_ptr<FileModel> fileModel;
    std::shared_ptr<RoomDetailModel> roomdetailmodel;
    std::shared_ptr<LocationDataModel> locationDataModel;
    std::shared_ptr<SystemMessageModel> systemMessageModel;
    std::string sendState;
    foundation::Value atUserNameList;  // array of user names
    bool bIsVideoCall = false;
    std::string pfForward;
    std::string fromFullJID;
    bool isTurnTask = false;
    std::string website;
    std::string title;
    std::string summary;
    std::string iconUrl;
};

// The texts the library writes into `sendState`.
namespace MessageSendState {
inline constexpr const char* kSending = "发送中";
inline constexpr const char* kSucceeded = "发送成功";
inline constexpr const char* kFailed = "发送失败";
}  // namespace MessageSendState
