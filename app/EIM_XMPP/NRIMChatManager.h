// The IM library's message facade: the app sends messages of every kind through it, and it
// reports each message's outcome, the messages that arrive, receipts, and history and offline
// messages. Main thread only.
#pragma once

#include "app/EIM_XMPP/NRIMError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HistoryMessageRequestModel;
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
    // Whether the library still holds the message `messageID`: an offline or upload retry that
    // will send it, or a sent record waiting for the server's answer. A failure reported while
    // it does is not the send's end.
    [[nodiscard]] bool isSending(std::string_view messageID) const;
    // Whether a record of `messageID` has been handed to the stream and waits for the server's
    // answer (which cancelSend leaves alone).
    [[nodiscard]] bool isAwaitingAnswer(std::string_view messageID) const;
    // Gives up the tries of `messageID` that have not gone out yet (an offline or upload
    // retry): each ends with its report of 6 at once. A record already sent and waiting for
    // the server keeps waiting.
    void cancelSend(std::string_view messageID);
    // 0 when `to` is a valid user name (chatType 0) or group id (1), else the check's code.
    [[nodiscard]] std::int32_t judgeToInMessageModel(const MessageModel& model) const;

    static constexpr double kRetryPeriodSeconds = 10;
    static constexpr double kRetryLimitSeconds = 300;
    static constexpr std::int64_t kMaxFileBytes = 10485760;
    static constexpr std::size_t kMaxSmsLength = 1000;

    // Receiving ---- (NRIMChatManagerReceive.cpp)
    // Every callback runs on the main queue. A message, receipt or group event reaches its
    // callback once, however often it arrives (live, offline, in pages, resent).
    using NRIMReceiveMessageBlock = std::function<void(std::shared_ptr<MessageModel>)>;
    // (reader's user name, guid of the message read).
    using NRIMReadReceiptBlock = std::function<void(std::string, std::string)>;
    // (user part of the receipt's `to`, id of the own message, its server guid).
    using NRIMArriveReceiptBlock = std::function<void(std::string, std::string, std::string)>;
    using HistorySuccessBlock = std::function<void(std::vector<std::shared_ptr<MessageModel>>)>;
    using HistoryFailBlock = std::function<void(NRIMError)>;

    // Acknowledging what arrives. By default every stanza is acknowledged to the server as it
    // comes. With `afterStoring`, a message handed to the receive callback, and an announcement
    // of more than one waiting message handed to its callback, are acknowledged only when the
    // app calls acknowledgeStored with the stanza's id (the record's messageID), once it has
    // stored it (or fetched and stored the announced page): the server delivers again what
    // was never acknowledged, so a kill between arrival and storing loses nothing.
    void setAcknowledgesAfterStoring(bool afterStoring);
    void acknowledgeStored(std::string_view messageID);

    // Each stores its callback in its slot; an empty one clears it.
    void receiveMessageBlock(NRIMReceiveMessageBlock block);
    void receiveLatestOfflineMessageWithCount(NRIMReceiveMessageBlock block);
    void didreceiveMessageReadReceipt(NRIMReadReceiptBlock block);
    void didreceiveMessageArriveReceipt(NRIMArriveReceiptBlock block);
    [[nodiscard]] const NRIMReceiveMessageBlock& receiveMessageSuccess() const
    {
        return receiveMessageSuccess_;
    }
    [[nodiscard]] const NRIMReceiveMessageBlock& receiveLatestOfflineMessage() const
    {
        return receiveLatestOfflineMessage_;
    }
    [[nodiscard]] const NRIMReadReceiptBlock& receiveMessageReadReceipt() const
    {
        return receiveMessageReadReceipt_;
    }
    [[nodiscard]] const NRIMArriveReceiptBlock& receiveMessageArriveReceipt() const
    {
        return receiveMessageArriveReceipt_;
    }

    // Tells `userName` that the user read its message `guid`. The refusal, or nothing when the
    // receipt went out: 18 no network, 57 not logged in, 21 a guid not made of A-Z, a-z and
    // 0-9, or the user-name check's code.
    [[nodiscard]] std::optional<NRIMError> sendMessageReadReceiptWithUserName(
        std::string_view userName, std::string_view guid);

    // A page of stored messages. `fail` gets 8 without a request, the request's own code when
    // it refuses its fields, 19 for a failed request and 21 for an illegal guid; `success`
    // the page's records in reply order (group changes as notice messages). One of them runs
    // once, on the main queue.
    void requestHistoryMessage(std::shared_ptr<HistoryMessageRequestModel> request,
        HistorySuccessBlock success, HistoryFailBlock fail);
    // As requestHistoryMessage, for the messages the server announced as waiting: each
    // reaches the receive callback (group events the group monitor) first, newest first, and
    // `success` then gets those that had not been handed on before.
    void requestOfflineMessage(std::shared_ptr<HistoryMessageRequestModel> request,
        HistorySuccessBlock success, HistoryFailBlock fail);
    void requestMessages(std::shared_ptr<HistoryMessageRequestModel> request,
        HistorySuccessBlock success, HistoryFailBlock fail, bool isOfflineMessage);

private:
    NRIMChatManager();

    // Sending state ----

    // Receiving state ----
    NRIMReceiveMessageBlock receiveMessageSuccess_;
    NRIMReceiveMessageBlock receiveLatestOfflineMessage_;
    NRIMReadReceiptBlock receiveMessageReadReceipt_;
    NRIMArriveReceiptBlock receiveMessageArriveReceipt_;
};
