// Forwarding: one job per picked contact. The main thread picks the conversation, builds the
// record (state 1) and encodes a picture; the writer queue writes the files and merges the
// record into its conversation; the main thread lists it, hands the record over and sends it
// through a send settler. Jobs keep the sender alive until they are handed over, so a record
// never stays in state 1 because the engine went.
#include "app/UI/conversations/engine/JTForwardSender.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/Categories/StringConversions.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/engine/JTMessageMerger.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/UserFolders.h"

#include "platform/device/AudioPlayer.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <cassert>
#include <cmath>
#include <utility>

namespace {

constexpr const char* kTag = "conversations";
constexpr double kPictureQuality = 0.8;
constexpr double kLocationPictureQuality = 1.0;

enum class Kind { Text, Picture, Voice, Location, RichText };

// The store of the signed-in user and corp: the kept one when it is theirs.
std::shared_ptr<JTIMSessionDataBaseNew> currentStore(
    const std::string& user, const std::string& corp)
{
    auto kept = JTIMSessionDataBaseNew::currentInstance();
    if (kept && kept->userID() == user && kept->corpID() == corp)
        return kept;
    return JTIMSessionDataBaseNew::shareInstance();
}

JTForwardSender::Contacts contactsOf(const foundation::Notification& n)
{
    JTForwardSender::Contacts contacts;
    for (const foundation::Value& item : n.userInfo.get("userInfoKey").array()) {
        if (auto contact = item.objectAs<JTContacter>())
            contacts.push_back(std::move(contact));
        else
            foundation::logWarning(kTag, "forwarding: a picked entry is no contact, skipped");
    }
    return contacts;
}

}  // namespace

struct JTForwardSender::Job {
    Kind kind = Kind::Text;
    std::shared_ptr<JTIMSessionDataBaseNew> store;
    std::shared_ptr<JTSessionInfo> session;  // a copy of the listed one, or a new one
    std::optional<std::string> folder;  // nullopt: the id cannot name a folder
    std::shared_ptr<MessageModel> record;  // stored and shown
    std::shared_ptr<MessageModel> sendRecord;  // handed to the bridge (voice: the AMR copy)
    std::vector<std::pair<std::string, foundation::Data>> files;  // names in `folder`
    std::optional<foundation::Data> wav;  // voice: converted on the writer queue
    std::string amrName;
    bool failed = false;  // nothing to send: ends in state 2
};

std::shared_ptr<JTForwardSender> JTForwardSender::create(std::weak_ptr<JTForwardSenderHost> host,
    JTForwardBridge bridge, std::shared_ptr<foundation::DispatchQueue> writeQueue)
{
    assert(writeQueue && "forwarding writes on the engine's writer queue");
    return std::make_shared<JTForwardSender>(
        Passkey {}, std::move(host), std::move(bridge), std::move(writeQueue));
}

JTForwardSender::JTForwardSender(Passkey, std::weak_ptr<JTForwardSenderHost> host,
    JTForwardBridge bridge, std::shared_ptr<foundation::DispatchQueue> writeQueue)
    : host_(std::move(host))
    , bridge_(std::move(bridge))
    , writeQueue_(std::move(writeQueue))
{
}

JTForwardSender::~JTForwardSender() = default;

void JTForwardSender::stop()
{
    stopped_ = true;
}

// Notification handlers ----------------------------------------------------------------------

void JTForwardSender::sendXmppTextWithContacter(const foundation::Notification& n)
{
    const foundation::Value& content = n.userInfo.get("messageContentKey");
    if (!content.isString()) {
        foundation::logWarning(kTag, "forwarding: a text without text, nothing sent");
        return;
    }
    forwardText(contactsOf(n), content.string());
}

void JTForwardSender::sendXmppImageWithContacter(const foundation::Notification& n)
{
    forwardImage(contactsOf(n), n.userInfo.get("messageContentKey"));
}

void JTForwardSender::sendXmppAudioWithContacter(const foundation::Notification& n)
{
    const foundation::Value& content = n.userInfo.get("messageContentKey");
    if (!content.isData()) {
        foundation::logWarning(kTag, "forwarding: a voice message without bytes, nothing sent");
        return;
    }
    forwardAudio(contactsOf(n), content.data());
}

void JTForwardSender::sendXmppLocationWithContacter(const foundation::Notification& n)
{
    const foundation::Value& content = n.userInfo.get("messageContentKey");
    if (!content.isString()) {
        foundation::logWarning(kTag, "forwarding: a location without text, nothing sent");
        return;
    }
    forwardLocation(contactsOf(n), content.string(), n.userInfo.get("messageObject"));
}

void JTForwardSender::sendXmppRichTextWithContacter(const foundation::Notification& n)
{
    const foundation::Value& content = n.userInfo.get("messageContentKey");
    if (!content.isString()) {
        foundation::logWarning(kTag, "forwarding: a link card without text, nothing sent");
        return;
    }
    forwardRichText(contactsOf(n), content.string());
}

// Building the records ----------------------------------------------------------------------

void JTForwardSender::forwardText(const Contacts& contacts, const std::string& text)
{
    forward(contacts, [&](Job& job) {
        job.kind = Kind::Text;
        job.record->fileType = MessageModel::kText;
        job.record->msg = text;
    });
}

void JTForwardSender::forwardRichText(const Contacts& contacts, const std::string& json)
{
    forward(contacts, [&](Job& job) {
        job.kind = Kind::RichText;
        job.record->fileType = MessageModel::kText;
        job.record->msg = json;
        job.record->attribute = "richText";
    });
}

void JTForwardSender::forwardLocation(
    const Contacts& contacts, const std::string& json, const foundation::Value& picture)
{
    // The optional map picture is copied under a fresh name; the JSON keeps naming the
    // source's picture, and nothing reads the copy, so one that does not encode is only logged.
    std::optional<foundation::Data> jpeg;
    if (!picture.isNil()) {
        jpeg = bridge_.encodeJPEG ? bridge_.encodeJPEG(picture, kLocationPictureQuality)
                                  : std::nullopt;
        if (!jpeg)
            foundation::logWarning(kTag, "forwarding: the location's picture does not encode");
    }
    forward(contacts, [&](Job& job) {
        job.kind = Kind::Location;
        job.record->fileType = MessageModel::kText;
        job.record->msg = json;
        job.record->attribute = "location";
        if (jpeg)
            job.files.emplace_back(UUID() + ".jpg", *jpeg);
    });
}

void JTForwardSender::forwardImage(const Contacts& contacts, const foundation::Value& picture)
{
    // Encoded once: every contact gets the same bytes under a name of its own.
    std::optional<foundation::Data> jpeg
        = bridge_.encodeJPEG ? bridge_.encodeJPEG(picture, kPictureQuality) : std::nullopt;
    if (!jpeg)
        foundation::logWarning(kTag, "forwarding: the picture does not encode, nothing sent");
    forward(contacts, [&](Job& job) {
        job.kind = Kind::Picture;
        job.record->fileType = MessageModel::kPicture;
        auto image = std::make_shared<ChatImageDataModel>();
        job.record->imageChatData = image;
        if (!jpeg || !job.folder) {
            job.failed = true;
            return;
        }
        image->imageName = UUID() + ".jpg";
        image->imagePath = *job.folder + "/" + image->imageName;
        image->imageRelativePath = NSUtil::messageFileRelativePath(
            job.store->userID(), job.store->corpID(), job.session->sessionID, image->imageName)
                                       .value_or(std::string());
        job.files.emplace_back(image->imageName, *jpeg);
    });
}

void JTForwardSender::forwardAudio(const Contacts& contacts, const foundation::Data& wav)
{
    // Playing time in whole seconds; a WAV the player cannot read counts 0 and fails below
    // when it does not convert either.
    int seconds = 0;
    if (auto player = device::AudioPlayer::createWithData(wav); player.ok())
        seconds = static_cast<int>(std::floor((*player)->duration()));
    forward(contacts, [&](Job& job) {
        job.kind = Kind::Voice;
        job.record->fileType = MessageModel::kVoice;
        auto voice = std::make_shared<ChatVoiceDataModel>();
        job.record->chatVoiceData = voice;
        voice->duration = std::to_string(seconds);
        if (!job.folder) {
            job.failed = true;
            return;
        }
        std::string name = UUID();
        voice->voiceName = name;
        voice->voicePath = *job.folder + "/" + name + ".wav";
        voice->voiceRelativePath = NSUtil::messageFileRelativePath(
            job.store->userID(), job.store->corpID(), job.session->sessionID, name + ".wav")
                                       .value_or(std::string());
        job.files.emplace_back(name + ".wav", wav);
        job.wav = wav;
        job.amrName = name + ".amr";

        // The record sent: the same fields and id, the AMR file.
        job.sendRecord = job.record->copy();
        auto amr = std::make_shared<ChatVoiceDataModel>(*voice);
        amr->voicePath = *job.folder + "/" + job.amrName;
        job.sendRecord->chatVoiceData = amr;
    });
}

void JTForwardSender::forward(const Contacts& contacts, const std::function<void(Job&)>& build)
{
    if (stopped_)
        return;
    auto host = host_.lock();
    auto provider = JTCurrentUserProvider::current();
    if (!host || !provider)
        return;
    auto store = currentStore(provider->userID(), provider->corpID());
    if (!store) {
        foundation::logWarning(kTag, "forwarding: nobody is signed in, nothing sent");
        return;
    }
    for (const auto& contact : contacts) {
        if (!contact)
            continue;
        auto job = std::make_shared<Job>();
        job->store = store;
        // The writer queue works on its own objects: a copy of the listed conversation.
        if (auto listed = host->isSessionExistWithContacter(*contact))
            job->session = JTSessionInfo::createWithSession(*listed);
        else
            job->session = sessionWithContacter(*contact);
        job->folder
            = NSUtil::sessionCacheDir(store->userID(), store->corpID(), job->session->sessionID);
        if (!job->folder)
            foundation::logWarning(kTag, "forwarding: conversation id names no folder");

        auto record = MessageModel::create();
        record->to = job->session->buddyID;
        record->chatType = job->session->sessionType;
        record->isRead = true;
        record->msgSendState = 1;  // sending until the result
        job->record = record;
        job->sendRecord = record;
        build(*job);

        writeQueue_->async([self = shared_from_this(), job] { self->store(job); });
    }
}

// Writer queue --------------------------------------------------------------------------------

void JTForwardSender::store(std::shared_ptr<Job> job)
{
    auto& files = foundation::FileManager::defaultManager();
    if (!job->failed && job->folder) {
        // Converted first, so a voice message that cannot be sent leaves no file behind.
        if (job->wav) {
            auto amr = NSUtil::convertWav2Amr(job->wav);
            if (amr)
                job->files.emplace_back(job->amrName, std::move(*amr));
            else
                foundation::logWarning(kTag, "forwarding: the voice does not convert to AMR");
            job->failed = !amr;
        }
        bool written = !job->failed && files.createDirectory(*job->folder).ok();
        for (const auto& [name, bytes] : job->files) {
            if (!written)
                break;
            written = files.writeAtomically(*job->folder + "/" + name, bytes).ok();
        }
        if (!written && !job->failed) {
            foundation::logWarning(kTag, "forwarding: files not written");
            // The location's picture is a copy nothing reads; the others are the message.
            job->failed = job->kind == Kind::Picture || job->kind == Kind::Voice;
        }
    }
    job->wav.reset();
    job->files.clear();

    // A conversation not stored yet is stored as the job made it.
    JTMergeResult merged = JTMessageMerger::merge(*job->store, job->record, job->session);
    if (!merged.stored)
        foundation::logWarning(kTag, "forwarding: the record was not stored");
    auto session = merged.session ? merged.session : job->session;
    foundation::DispatchQueue::main()->async(
        [self = shared_from_this(), job, session] { self->deliver(job, session); });
}

// Main thread ---------------------------------------------------------------------------------

void JTForwardSender::deliver(std::shared_ptr<Job> job, std::shared_ptr<JTSessionInfo> fresh)
{
    auto host = host_.lock();
    if (stopped_ || !host) {
        failUnsent(job);
        return;
    }
    host->refreshDataWithSession(fresh);
    // A forwarded voice message is neither shown in an open chat nor alerted.
    if (job->kind != Kind::Voice && !host->deliverToOpenChat(fresh->sessionID, job->record)
        && !fresh->isSilence && job->record->fileType != 7)
        host->playInMsgSound();
    if (job->failed) {
        failUnsent(job);
        return;
    }
    send(job);
}

void JTForwardSender::send(std::shared_ptr<Job> job)
{
    const JTForwardBridge::Send* send = &bridge_.sendTextMessage;
    if (job->kind == Kind::Picture)
        send = &bridge_.sendImageMessage;
    else if (job->kind == Kind::Voice)
        send = &bridge_.sendVoiceMessage;
    JTSendSettler::Send settle;
    settle.store = job->store;
    settle.record = job->record;
    // The voice's settler names the shown WAV record; the AMR one is what the library gets.
    if (job->sendRecord != job->record)
        settle.sent = job->sendRecord;
    settle.probe = bridge_.probe;
    auto settler = JTSendSettler::begin(std::move(settle));
    if (!settler)
        return;
    if (!*send) {
        foundation::logError(kTag, "forwarding: no bridge send wired, nothing sent");
        settler->fail();
        return;
    }
    (*send)(
        job->sendRecord, [settler](double fraction) { settler->progress(fraction); },
        [settler](bool sent, std::shared_ptr<MessageModel>) { settler->report(sent); });
}

void JTForwardSender::failUnsent(const std::shared_ptr<Job>& job)
{
    JTSendSettler::Send settle;
    settle.store = job->store;
    settle.record = job->record;
    if (auto settler = JTSendSettler::begin(std::move(settle)))
        settler->fail();
}
