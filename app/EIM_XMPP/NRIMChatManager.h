// The IM library's message facade: the app sends messages of every kind through it, and it
// reports each message's outcome, the messages that arrive, receipts, and history and offline
// messages. Main thread only.
#pragma once

#include "app/EIM_XMPP/NRIMError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class MessageModel;

class NRIMChatManager : public std::enable_shared_from_this<NRIMChatManager> {
public:
    // (success, error, record): every report about one message.
    using NRIMMessageStateBlock
        = std::function<void(bool, NRIMError, std::shared_ptr<MessageModel>)>;
    // (record, fraction 0 to 1).
    using NRIMMessageProgressBlock = std::function<void(std::shared_ptr<MessageModel>, double)>;

    [[nodiscard]] static std::shared_ptr<NRIMChatManager> defaultManager();
    // Drops the process-wide facade. Tests and logout.
    static void releaseDefaultManager();
    NRIMChatManager(const NRIMChatManager&) = delete;
    NRIMChatManager& operator=(const NRIMChatManager&) = delete;

    // Sending ---- (NRIMChatManager.cpp, NRIMChatManagerMedia.cpp)
    // Every send takes the record, a progress callback and a state callback, and both belong to
    // that send alone. Both are required: a missing one is logged and ends the send. The record
    // is stamped (a new messageID when it has none, times, sendState "发送中") and progress gets
    // 0. A failed check reports NO with its code at once and ends the send. Once handed to the
    // stream the record reports exactly once: YES with 0 (arrive receipt or group echo), NO with
    // 1028 (error echo), or NO with 65 (no answer within 300 s, a disconnect or a logout);
    // nothing is resent by itself. Network down: text, card, SMS and @ report 18 and retry
    // every 10 s until logged in, giving up with 6 after 300 s; the media kinds and the file
    // report 18 and end. A failed media upload retries every 10 s (6 after 300 s); a failed
    // file upload reports 2. A failure other than the network's ends a retry. Main thread;
    // later reports come on the main queue.
    void sendText(std::shared_ptr<MessageModel> model, NRIMMessageProgressBlock messageProgress,
        NRIMMessageStateBlock messageBlock);
    void sendImage(std::shared_ptr<MessageModel> model, NRIMMessageProgressBlock messageProgress,
        NRIMMessageStateBlock messageBlock);
    void sendVideo(std::shared_ptr<MessageModel> model, NRIMMessageProgressBlock messageProgress,
        NRIMMessageStateBlock messageBlock);
    // The map picture is uploaded as it is stored.
    void sendLocation(std::shared_ptr<MessageModel> model, NRIMMessageProgressBlock messageProgress,
        NRIMMessageStateBlock messageBlock);
    void sendVoice(std::shared_ptr<MessageModel> model, NRIMMessageProgressBlock messageProgress,
        NRIMMessageStateBlock messageBlock);
    void sendCard(std::shared_ptr<MessageModel> model, NRIMMessageProgressBlock messageProgress,
        NRIMMessageStateBlock messageBlock);
    void sendFile(std::shared_ptr<MessageModel> model, NRIMMessageProgressBlock messageProgress,
        NRIMMessageStateBlock messageBlock);
    // The messageID gets the prefix "ma176-10" once.
    void sendSMS(std::shared_ptr<MessageModel> model, NRIMMessageProgressBlock messageProgress,
        NRIMMessageStateBlock messageBlock);
    // A group text naming the members of atUserNameList.
    void sendAtUserName(std::shared_ptr<MessageModel> model,
        NRIMMessageProgressBlock messageProgress, NRIMMessageStateBlock messageBlock);
    // Sends the record again, links and all, to `to` (a user name or group id) under a new
    // messageID with isForward 1; no upload, no progress, no retry. Outcomes as above.
    void forwardMessageModel(std::shared_ptr<MessageModel> model, std::string to,
        std::int64_t chatType, NRIMMessageStateBlock messageBlock);
    // The recipient's address: a full user address for chatType 0, the group address for 1,
    // "" otherwise.
    [[nodiscard]] std::string createNewjid(const MessageModel& model) const;
    // 0 when `to` is a valid user name (chatType 0) or group id (1), else the check's code.
    [[nodiscard]] std::int32_t judgeToInMessageModel(const MessageModel& model) const;

    static constexpr double kRetryPeriodSeconds = 10;
    static constexpr double kRetryLimitSeconds = 300;
    static constexpr std::int64_t kMaxFileBytes = 10485760;
    static constexpr std::size_t kMaxSmsLength = 1000;

    // Receiving ---- (NRIMChatManagerReceive.cpp)

private:
    NRIMChatManager();

    // Sending state ----

    // Receiving state ----
};
