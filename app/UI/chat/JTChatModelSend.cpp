// The chat model's sends: text, @-text, urgent letter, voice and picture. Each record is shown
// and stored in state 1 at once; the bridge's progress posts "xmppSendProgressNtf", its single
// result sets state 0 or 2, stores the record and then posts "xmppSendCompleteNtf". The result
// blocks hold the records, not the model, so a send settles after the chat is gone. The WAV
// to AMR conversion runs on a global queue; a conversion that fails ends like a failed send.
#include "app/UI/chat/JTChatModel.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/EIM_XMPP/ImHelpers.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatNotifications.h"
#include "app/UI/chat/JTMsgPlaySound.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <cmath>
#include <fstream>
#include <utility>

namespace {

constexpr const char* kTag = "chat";

using MessagePtr = std::shared_ptr<MessageModel>;

void postProgress(const std::string& messageID, double fraction)
{
    foundation::Dictionary info;
    info.set(chatntf::kMessageIdKey, messageID);
    info.set(chatntf::kProgressKey, static_cast<float>(fraction));
    foundation::NotificationCenter::defaultCenter().post(
        chatntf::kSendProgress, {}, std::move(info));
}

void postComplete(const MessagePtr& record)
{
    foundation::Dictionary info;
    info.set(chatntf::kMessageModelKey, foundation::Value(record));
    foundation::NotificationCenter::defaultCenter().post(
        chatntf::kSendComplete, {}, std::move(info));
}

// The final state, stored before anyone hears of it.
void settle(const MessagePtr& record, bool ok, bool silenced)
{
    if (!record)
        return;
    record->msgSendState = ok ? 0 : 2;
    if (ok && !silenced)
        JTMsgPlaySound::playSendMsgSound();
    auto store = JTIMSessionDataBaseNew::shareInstance();
    if (!store || !store->updateMessageTable({ record }))
        foundation::logWarning(kTag, "send result of " + record->messageID + " not stored");
}

JTIM_SDK_Manager::ProgressBlock progressOf(const MessagePtr& record)
{
    return [record](double fraction) {
        record->msgSendState = 1;
        postProgress(record->messageID, fraction);
    };
}

// `shown` is the row's record when the bridge gets another one (voice); it follows the state.
JTIM_SDK_Manager::ResultBlock resultOf(const MessagePtr& sent, const MessagePtr& shown,
    bool silenced, std::function<void()> onSuccess = nullptr)
{
    return [sent, shown, silenced, onSuccess = std::move(onSuccess)](
               bool ok, const MessagePtr& handedBack) {
        MessagePtr record = handedBack ? handedBack : sent;
        settle(record, ok, silenced);
        if (shown && shown != record)
            shown->msgSendState = record->msgSendState;
        if (ok && onSuccess)
            onSuccess();
        postComplete(record);
    };
}

std::string currentUserID()
{
    auto p = JTCurrentUserProvider::current();
    return p ? p->userID() : std::string();
}

std::string currentCorpID()
{
    auto p = JTCurrentUserProvider::current();
    return p ? p->corpID() : std::string();
}

// The first bytes of a recording, where its header lies; empty when it cannot be read.
foundation::Data readHead(const std::string& path)
{
    constexpr std::size_t kHeadBytes = 4096;
    foundation::Data head(kHeadBytes);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    file.read(reinterpret_cast<char*>(head.data()), std::streamsize(kHeadBytes));
    head.resize(std::size_t(std::max<std::streamsize>(0, file.gcount())));
    return head;
}

}  // namespace

JTChatBridge JTChatBridge::standard()
{
    JTChatBridge b;
    b.sendText = &JTIM_SDK_Manager::sendTextMessage;
    b.sendAtUserName = &JTIM_SDK_Manager::sendAtUserNameMessage;
    b.sendVoice = &JTIM_SDK_Manager::sendVoiceMessage;
    b.sendImage = &JTIM_SDK_Manager::sendImageMessage;
    b.sendReceipt = &JTIM_SDK_Manager::sendReceiptTo;
    return b;
}

void JTChatModel::appendOwn(const MessagePtr& record)
{
    if (record->to.empty())
        record->to = session_->buddyID;
    record->chatType = isGroup_ ? MessageModel::kChatGroup : MessageModel::kChatSingle;
    record->msgSendState = 1;
    // The conversation, the message and the conversation again: one commit instead of three,
    // each of which syncs the disk on the turn that shows the row.
    auto store = JTIMSessionDataBaseNew::shareInstance();
    auto add = [&] {
        addMessage(session_, record);
        return true;
    };
    if (!store || !store->performInTransaction(add))
        foundation::logWarning(kTag, "sent message " + record->messageID + " not stored");
    messages_.push_back(record);
    auto insert = JTChatChange::of(JTChatChange::Kind::InsertRow, messages_.size() - 1);
    insert.animated = true;
    insert.fromSend = true;
    report(insert);
}

// Text -------------------------------------------------------------------------------------

bool JTChatModel::sendText(const std::string& text, bool urgent)
{
    return sendTextCommon(text, urgent, false);
}

bool JTChatModel::sendTextFromPad(const std::string& text)
{
    return sendTextCommon(text, false, true);
}

bool JTChatModel::sendTextCommon(const std::string& text, bool urgent, bool fromPad)
{
    if (text.empty())
        return false;  // Return in an empty bar sends nothing and says nothing
    std::vector<std::string> mentions;
    if (!urgent) {
        // Only this text's tokens: ids of an earlier failed send must not ride along.
        mentions = JTChatRules::extractMentions(text, atUserDict_);
        switch (JTChatRules::checkText(text)) {
        case JTChatRules::TextCheck::Empty:
            toast(JTChatRules::kEmptyToast);
            return false;
        case JTChatRules::TextCheck::TooLong:
            toast(JTChatRules::kTooLongToast);
            return false;
        case JTChatRules::TextCheck::Ok:
            break;
        }
    }
    auto record = MessageModel::create();
    record->fileType = MessageModel::kText;
    // The mention marks are the input's own; the pad sends a text without mentions as typed.
    record->msg = fromPad && mentions.empty() ? text : JTChatRules::withoutEndMarks(text);
    if (urgent)
        record->attribute = "jimao";
    bool withMentions = !mentions.empty();
    if (withMentions) {
        foundation::Array ids;
        for (const auto& id : mentions)
            ids.emplace_back(id);
        record->atUserNameList = std::move(ids);
    }
    if (session_->contacterID == kMessageGatewayContacterID) {
        // The gateway gets the text exactly as typed; it is sending until its real result.
        record->to = JTIM_SDK_Manager::kGatewayAccount;
        record->msg = text;
    }
    appendOwn(record);
    sendTextRecord(record, withMentions);
    return true;
}

void JTChatModel::sendTextRecord(const MessagePtr& record, bool mentions)
{
    const bool silenced = session_->isSilence;
    if (!mentions) {
        if (bridge_.sendText)
            bridge_.sendText(record, progressOf(record), resultOf(record, record, silenced));
        return;
    }
    std::weak_ptr<JTChatModel> weak = weak_from_this();
    auto clearMentions = [weak] {
        if (auto self = weak.lock())
            self->atUserDict_.clear();
    };
    if (bridge_.sendAtUserName)
        bridge_.sendAtUserName(
            record, progressOf(record), resultOf(record, record, silenced, clearMentions));
}

// Voice ------------------------------------------------------------------------------------

bool JTChatModel::sendAudio(const std::string& name, const std::string& wavPath)
{
    // The length comes from the header and the file's size; a minute of recording is read
    // whole only off the main queue, with its conversion.
    auto size = foundation::FileManager::defaultManager().fileSize(wavPath);
    double seconds
        = std::floor(JTChatRules::wavDurationSeconds(readHead(wavPath), size ? size.value() : 0));
    auto amrName = name + ".amr";
    auto amrPath = fileInFolder(amrName);
    if (seconds < 1 || !amrPath) {
        // A damaged or cut header reads as no length at all.
        toast(kTooShortToast);
        return false;
    }
    auto shown = MessageModel::create();
    shown->fileType = MessageModel::kVoice;
    auto voice = std::make_shared<ChatVoiceDataModel>();
    voice->voiceName = name;
    voice->voicePath = wavPath;
    voice->voiceRelativePath = NSUtil::messageFileRelativePath(
        currentUserID(), currentCorpID(), session_->sessionID, name + ".wav")
                                   .value_or("");
    voice->duration = std::to_string(static_cast<long long>(seconds));
    shown->chatVoiceData = voice;
    appendOwn(shown);

    auto bridge = bridge_;
    const bool silenced = session_->isSilence;
    auto path = *amrPath;
    // Encoding a minute of speech takes longer than a frame: off the main queue.
    foundation::DispatchQueue::global()->async([bridge, silenced, shown, wavPath, path, amrName] {
        auto wav = foundation::FileManager::defaultManager().contents(wavPath);
        auto amr = wav ? NSUtil::convertWav2Amr(wav.value()) : std::nullopt;
        bool written
            = amr && foundation::FileManager::defaultManager().writeAtomically(path, *amr).ok();
        foundation::DispatchQueue::main()->async([bridge, silenced, shown, written, path, amrName] {
            if (!written) {
                foundation::logWarning(kTag, "voice not converted, not sent");
                settle(shown, false, silenced);
                postComplete(shown);
                return;
            }
            auto sent = MessageModel::create();
            sent->messageID = shown->messageID;
            sent->timeStamp = shown->timeStamp;
            sent->to = shown->to;
            sent->chatType = shown->chatType;
            sent->fileType = MessageModel::kVoice;
            sent->msgSendState = 1;
            auto payload = std::make_shared<ChatVoiceDataModel>();
            payload->voiceName = amrName;
            payload->voicePath = path.string();
            payload->duration = shown->chatVoiceData->duration;
            sent->chatVoiceData = payload;
            if (bridge.sendVoice)
                bridge.sendVoice(sent, progressOf(sent), resultOf(sent, shown, silenced));
        });
    });
    return true;
}

// Picture ----------------------------------------------------------------------------------

bool JTChatModel::sendImage(const foundation::Data& jpeg, double width, double height)
{
    std::string name = RandomId() + ".jpg";
    auto path = fileInFolder(name);
    if (!path) {
        foundation::logWarning(kTag, "conversation id names no folder, picture not sent");
        return false;
    }
    // A file that cannot be written shows up as a failed upload.
    if (auto written = foundation::FileManager::defaultManager().writeAtomically(*path, jpeg);
        !written)
        foundation::logWarning(kTag, "picture not written: " + written.error().message);
    auto record = MessageModel::create();
    record->fileType = MessageModel::kPicture;
    auto image = std::make_shared<ChatImageDataModel>();
    image->imageName = name;
    image->imagePath = path->string();
    image->width = std::to_string(width);
    image->height = std::to_string(height);
    image->imageRelativePath = NSUtil::messageFileRelativePath(
        currentUserID(), currentCorpID(), session_->sessionID, name)
                                   .value_or("");
    record->imageChatData = image;
    appendOwn(record);

    const bool silenced = session_->isSilence;
    if (!bridge_.sendImage)
        return true;
    bridge_.sendImage(
        record,
        [](const MessagePtr& m, double fraction) {
            if (!m)
                return;
            std::string id = m->messageID;
            foundation::DispatchQueue::main()->async(
                [id, fraction] { postProgress(id, fraction); });
        },
        [record, silenced](const MessagePtr& handedBack, bool ok) {
            MessagePtr m = handedBack ? handedBack : record;
            settle(m, ok, silenced);
            if (record != m)
                record->msgSendState = m->msgSendState;
            foundation::DispatchQueue::main()->async([m] { postComplete(m); });
        });
    return true;
}
