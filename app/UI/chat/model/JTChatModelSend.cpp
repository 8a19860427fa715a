// The chat model's sends: text, @-text, urgent letter, voice and picture. Each record is merged
// into its conversation in state 1 and shown at once; the send settler turns the bridge's
// reports into its stored state and "xmppSendCompleteNtf". The settler holds the record, not
// the model, so a send settles after the chat is gone. The WAV to AMR conversion runs on a
// global queue; a conversion that fails ends like a failed send.
#include "app/UI/chat/model/JTChatModel.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/EIM_XMPP/ImHelpers.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/model/JTMsgPlaySound.h"
#include "app/UI/conversations/engine/JTMessageMerger.h"
#include "app/UI/conversations/engine/JTSendSettler.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <cmath>
#include <fstream>
#include <utility>

namespace {

constexpr const char* kTag = "chat";

using MessagePtr = std::shared_ptr<MessageModel>;

// The settler of one send of `record`; `onSent` runs after its success is stored.
std::shared_ptr<JTSendSettler> settlerFor(const MessagePtr& record, const JTChatBridge& bridge,
    bool silenced, std::function<void()> onSent = nullptr)
{
    JTSendSettler::Send send;
    send.store = JTIMSessionDataBaseNew::shareInstance();
    send.record = record;
    send.probe = bridge.probe;
    send.onSent = [silenced, onSent = std::move(onSent)] {
        if (!silenced)
            JTMsgPlaySound::playSendMsgSound();
        if (onSent)
            onSent();
    };
    return JTSendSettler::begin(std::move(send));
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
    b.probe = JTSendProbe::library();
    return b;
}

JTChatBridge JTChatBridge::instant()
{
    JTChatBridge b;
    auto delivered = [](const std::shared_ptr<MessageModel>& m, JTIM_SDK_Manager::ProgressBlock,
                         JTIM_SDK_Manager::ResultBlock done) { done(true, m); };
    b.sendText = delivered;
    b.sendAtUserName = delivered;
    b.sendVoice = delivered;
    b.sendImage = [](const std::shared_ptr<MessageModel>& m, JTIM_SDK_Manager::ImageProgressBlock,
                      JTIM_SDK_Manager::ImageResultBlock done) { done(m, true); };
    b.sendReceipt = [](const std::string&, const std::string&) {};
    return b;
}

void JTChatModel::appendOwn(const MessagePtr& record)
{
    if (record->to.empty())
        record->to = session_->buddyID;
    record->chatType = isGroup_ ? MessageModel::kChatGroup : MessageModel::kChatSingle;
    record->msgSendState = 1;
    // Stored before it is sent: the row is the outbox. A conversation not stored yet is
    // stored as the chat shows it.
    auto store = JTIMSessionDataBaseNew::shareInstance();
    JTMergeResult merged;
    if (store)
        merged
            = JTMessageMerger::merge(*store, record, JTSessionInfo::createWithSession(*session_));
    if (!merged.stored)
        foundation::logWarning(kTag, "sent message " + record->messageID + " not stored");
    if (merged.isNewest) {
        session_->sessionDetailText
            = merged.session ? merged.session->sessionDetailText : session_->sessionDetailText;
        session_->timeStampShow = session_->timeStampSort = record->timeStamp;
    }
    if (hasNewer_) {
        // Read around a found message: the user's own message takes him to the newest page,
        // which holds it now.
        loadNewest();
        // The row shows the record the send goes on with, as an appended one would.
        for (auto& m : messages_)
            if (m && m->messageID == record->messageID)
                m = record;
        report(JTChatChange::of(JTChatChange::Kind::ReloadAll));
        auto scroll = JTChatChange::of(JTChatChange::Kind::ScrollToRow, messages_.size() - 1);
        scroll.fromSend = true;
        if (!messages_.empty())
            report(scroll);
        return;
    }
    std::size_t row = insertByTime(record);
    auto insert = JTChatChange::of(JTChatChange::Kind::InsertRow, row);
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
    std::function<void()> onSent;
    if (mentions) {
        std::weak_ptr<JTChatModel> weak = weak_from_this();
        onSent = [weak] {
            if (auto self = weak.lock())
                self->atUserDict_.clear();
        };
    }
    auto settler = settlerFor(record, bridge_, silenced, std::move(onSent));
    if (!settler)
        return;
    const auto& send = mentions ? bridge_.sendAtUserName : bridge_.sendText;
    if (send)
        send(record, settler->progressBlock(), settler->resultBlock());
    else
        settler->fail();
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
    // On its way from now: a login meanwhile must not send it again before its AMR file is made.
    auto settler = settlerFor(shown, bridge_, session_->isSilence);
    if (!settler)
        return true;
    auto path = *amrPath;
    // Encoding a minute of speech takes longer than a frame: off the main queue.
    foundation::DispatchQueue::global()->async([bridge, settler, shown, wavPath, path, amrName] {
        auto wav = foundation::FileManager::defaultManager().contents(wavPath);
        auto amr = wav ? NSUtil::convertWav2Amr(wav.value()) : std::nullopt;
        bool written
            = amr && foundation::FileManager::defaultManager().writeAtomically(path, *amr).ok();
        foundation::DispatchQueue::main()->async([bridge, settler, shown, written, path, amrName] {
            if (!written) {
                foundation::logWarning(kTag, "voice not converted, not sent");
                settler->fail();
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
            settler->setSentRecord(sent);
            if (bridge.sendVoice)
                bridge.sendVoice(sent, settler->progressBlock(), settler->resultBlock());
            else
                settler->fail();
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

    auto settler = settlerFor(record, bridge_, session_->isSilence);
    if (!settler)
        return true;
    if (bridge_.sendImage)
        bridge_.sendImage(record, settler->imageProgressBlock(), settler->imageResultBlock());
    else
        settler->fail();
    return true;
}
