// The send settler: one registry of the sends on their way (by message id), the library's
// reports turned into the row's state, and the window timer of an interrupted send. Main
// thread only; the bridge's blocks and the timer hold the settler, the registry only weakly.
#include "app/UI/conversations/engine/JTSendSettler.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/DataHelpers.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <cassert>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>

namespace {

constexpr const char* kTag = "send";
constexpr const char* kProgressNtf = "xmppSendProgressNtf";
constexpr const char* kCompleteNtf = "xmppSendCompleteNtf";

std::map<std::string, std::weak_ptr<JTSendSettler>>& registry()
{
    static std::map<std::string, std::weak_ptr<JTSendSettler>> sends;
    return sends;
}

std::int64_t nowSeconds()
{
    return static_cast<std::int64_t>(std::floor(foundation::Clock::shared()->now()));
}

}  // namespace

JTSendProbe JTSendProbe::library()
{
    return { [](const std::string& id) { return JTIM_SDK_Manager::isSending(id); },
        [] { return JTIM_SDK_Manager::isLoggedIn(); },
        [](const std::string& id) { JTIM_SDK_Manager::cancelSend(id); },
        [](const std::string& id) { return JTIM_SDK_Manager::isAwaitingAnswer(id); } };
}

std::shared_ptr<JTSendSettler> JTSendSettler::begin(Send send)
{
    assert(send.record && !send.record->messageID.empty() && "a send settles one stored message");
    const std::string id = send.record->messageID;
    auto& sends = registry();
    if (auto it = sends.find(id); it != sends.end()) {
        auto running = it->second.lock();
        if (running && running->state_ == State::InLibrary) {
            foundation::logInfo(kTag, "a send of " + id + " is on its way already");
            return nullptr;
        }
        // Cancelling cannot take back a try that has gone out: sending again would give the
        // peer a second copy, and of two copies under one id the first answer settles the
        // older. The resend waits for that try's answer instead.
        if (running && running->state_ == State::Retrying) {
            const JTSendProbe& probe = running->send_.probe;
            if (probe.isAwaitingAnswer && probe.isAwaitingAnswer(id) && running->join(*send.record))
                return nullptr;
        }
        sends.erase(it);
        // An interrupted send, or one that failed while the library still tries it, is taken
        // over by this one: one copy goes.
        if (running) {
            const State was = running->state_;
            running->state_ = State::Superseded;
            if (running->windowTimer_) {
                foundation::Clock::shared()->cancel(*running->windowTimer_);
                running->windowTimer_.reset();
            }
            if (was == State::Retrying && running->send_.probe.cancel)
                running->send_.probe.cancel(id);
        }
    }
    if (send.record->msgSendState != 1 && send.store) {
        // A resend: a kill from here on leaves the row sending, for the next login to end.
        auto stored = send.store->updateSendState(id, 1);
        if (stored && *stored == 0) {
            foundation::logInfo(kTag, id + " is sent already; not sent again");
            send.record->msgSendState = 0;
            foundation::Dictionary info;
            info.set("messageModel", foundation::Value(send.record));
            foundation::NotificationCenter::defaultCenter().post(kCompleteNtf, {}, std::move(info));
            return nullptr;
        }
    }
    send.record->msgSendState = 1;
    const bool loggedIn = !send.probe.isLoggedIn || send.probe.isLoggedIn();
    auto settler = std::make_shared<JTSendSettler>(Passkey {}, std::move(send));
    settler->beganLoggedIn_ = loggedIn;
    sends[id] = settler;
    return settler;
}

bool JTSendSettler::isOnItsWay(const std::string& messageID)
{
    auto& sends = registry();
    auto it = sends.find(messageID);
    return it != sends.end() && !it->second.expired();
}

bool JTSendSettler::isInterrupted(const std::string& messageID)
{
    auto& sends = registry();
    auto it = sends.find(messageID);
    auto settler = it == sends.end() ? nullptr : it->second.lock();
    return settler && settler->state_ == State::Interrupted;
}

bool JTSendSettler::isRetrying(const std::string& messageID)
{
    auto& sends = registry();
    auto it = sends.find(messageID);
    auto settler = it == sends.end() ? nullptr : it->second.lock();
    return settler && settler->state_ == State::Retrying;
}

JTSendSettler::JTSendSettler(Passkey, Send send)
    : send_(std::move(send))
    , messageTime_(send_.record->timeStamp)
{
}

JTSendSettler::~JTSendSettler()
{
    if (windowTimer_)
        foundation::Clock::shared()->cancel(*windowTimer_);
}

// Bridge blocks ----

JTIM_SDK_Manager::ProgressBlock JTSendSettler::progressBlock()
{
    return [self = shared_from_this()](double fraction) { self->progress(fraction); };
}

JTIM_SDK_Manager::ResultBlock JTSendSettler::resultBlock()
{
    return [self = shared_from_this()](bool ok, const MessagePtr&) { self->report(ok); };
}

JTIM_SDK_Manager::ImageProgressBlock JTSendSettler::imageProgressBlock()
{
    return [self = shared_from_this()](
               const MessagePtr&, double fraction) { self->progress(fraction); };
}

JTIM_SDK_Manager::ImageResultBlock JTSendSettler::imageResultBlock()
{
    return [self = shared_from_this()](const MessagePtr&, bool ok) { self->report(ok); };
}

// Reports ----

void JTSendSettler::progress(double fraction)
{
    if (state_ != State::InLibrary && state_ != State::Interrupted)
        return;
    send_.record->msgSendState = 1;
    foundation::Dictionary info;
    info.set("messageIdKey", send_.record->messageID);
    info.set("progressKey", foundation::Value(static_cast<float>(fraction)));
    foundation::NotificationCenter::defaultCenter().post(kProgressNtf, {}, std::move(info));
}

void JTSendSettler::report(bool ok)
{
    if (state_ == State::Superseded || state_ == State::Sent)
        return;
    if (ok) {
        settleSent();
        return;
    }
    if (state_ != State::InLibrary)
        return;  // shown failed, or waiting for the next login: a late failure changes nothing
    const std::string& id = send_.record->messageID;
    const JTSendProbe& probe = send_.probe;
    if (probe.isSending && probe.isSending(id)) {
        // The library tries it again (a text sent offline): failed as the user sees it now,
        // sent if a try goes out.
        settleFailed(State::Retrying);
        return;
    }
    bool inWindow = nowSeconds() - messageTime_ < static_cast<std::int64_t>(kRetryWindowSeconds);
    bool loggedIn = !probe.isLoggedIn || probe.isLoggedIn();
    if (beganLoggedIn_ && !loggedIn && inWindow) {
        interrupt();
        return;
    }
    settleFailed();
}

void JTSendSettler::fail()
{
    if (state_ == State::InLibrary || state_ == State::Interrupted)
        settleFailed();
}

bool JTSendSettler::join(MessageModel& resend)
{
    const std::string& id = send_.record->messageID;
    if (send_.store) {
        auto stored = send_.store->updateSendState(id, 1);
        if (stored && *stored == 0)
            return false;
        if (!stored)
            foundation::logWarning(kTag, "sending state of " + id + " not stored");
    }
    foundation::logInfo(
        kTag, "the library's try of " + id + " waits for its answer; resend joins it");
    state_ = State::InLibrary;
    // As a send begun now: a cut from here on is an interruption when the session is up.
    beganLoggedIn_ = !send_.probe.isLoggedIn || send_.probe.isLoggedIn();
    resend.msgSendState = 1;
    if (send_.sent)
        send_.sent->msgSendState = 1;
    progress(0);
    return true;
}

void JTSendSettler::settleSent()
{
    state_ = State::Sent;
    leaveRegistry();
    send_.record->msgSendState = 0;
    if (send_.store) {
        // What the send uploaded (a picture's or a voice message's links) is the row's now.
        const MessageModel& carried = send_.sent ? *send_.sent : *send_.record;
        if (carried.imageChatData || carried.chatVoiceData || carried.chatVideoModel
            || carried.fileModel)
            (void)send_.store->updateMessagePayloads(carried);
        if (!send_.store->updateSendState(send_.record->messageID, 0))
            foundation::logWarning(
                kTag, "sent state of " + send_.record->messageID + " not stored");
    }
    if (send_.sent)
        send_.sent->msgSendState = 0;
    post();
    if (send_.onSent)
        send_.onSent();
}

void JTSendSettler::settleFailed(State next)
{
    state_ = next;
    // A send the library still tries stays registered: a resend takes it over.
    if (next != State::Retrying)
        leaveRegistry();
    std::int64_t state = 2;
    if (send_.store) {
        // The row decides: sent by an earlier attempt stays sent.
        if (auto stored = send_.store->updateSendState(send_.record->messageID, 2))
            state = *stored;
        else
            foundation::logWarning(
                kTag, "failed state of " + send_.record->messageID + " not stored");
    }
    if (state == 0) {
        state_ = State::Sent;
        leaveRegistry();
    }
    send_.record->msgSendState = state;
    if (send_.sent)
        send_.sent->msgSendState = state;
    post();
}

void JTSendSettler::interrupt()
{
    state_ = State::Interrupted;
    foundation::logInfo(kTag, send_.record->messageID + " interrupted; sent again after a login");
    double left = static_cast<double>(messageTime_) + kRetryWindowSeconds
        - foundation::Clock::shared()->now();
    // The timer holds the settler: the bridge has let go of it by now.
    windowTimer_ = foundation::Clock::shared()->after(
        std::max(0.0, left),
        [self = shared_from_this()] {
            self->windowTimer_.reset();
            if (self->state_ == State::Interrupted)
                self->settleFailed();
        },
        foundation::DispatchQueue::main());
}

void JTSendSettler::post() const
{
    // The record the peer got (a voice message's AMR copy) is the one announced, as the row
    // keeps its payload; bubbles take its state by id.
    foundation::Dictionary info;
    info.set("messageModel", foundation::Value(send_.sent ? send_.sent : send_.record));
    foundation::NotificationCenter::defaultCenter().post(kCompleteNtf, {}, std::move(info));
}

void JTSendSettler::leaveRegistry()
{
    auto& sends = registry();
    auto it = sends.find(send_.record->messageID);
    if (it != sends.end() && it->second.lock().get() == this)
        sends.erase(it);
}

// Sending again ----

std::shared_ptr<JTSendSettler> JTSendSettler::sendAgain(
    Store store, const MessagePtr& record, const std::string& filePath)
{
    if (!record || record->messageID.empty())
        return nullptr;
    auto settler = begin({ store, record, nullptr, nullptr });
    if (!settler)
        return nullptr;
    auto fileIn = [&](const std::string& name) -> std::string {
        if (!filePath.empty())
            return filePath;
        auto session = store
            ? NSUtil::getSessionIDFromMessageModel(*record, store->userID() + "_" + store->corpID())
            : std::nullopt;
        if (!session || !isSafeSessionFolderName(name))
            return {};
        auto folder = sessionCacheFolder(*session);
        return folder ? (*folder / name).string() : std::string();
    };
    auto exists = [](const std::string& path) {
        std::error_code ec;
        return !path.empty() && std::filesystem::is_regular_file(path, ec);
    };
    switch (record->fileType) {
    case MessageModel::kText:
        if (record->chatType == MessageModel::kChatGroup && !record->atUserNames().empty())
            JTIM_SDK_Manager::sendAtUserNameMessage(
                record, settler->progressBlock(), settler->resultBlock());
        else
            JTIM_SDK_Manager::sendTextMessage(
                record, settler->progressBlock(), settler->resultBlock());
        return settler;
    case MessageModel::kPicture:
    case MessageModel::kGif: {
        std::string path = record->imageChatData ? fileIn(record->imageChatData->imageName) : "";
        if (!exists(path))
            break;
        record->imageChatData->imagePath = path;
        JTIM_SDK_Manager::sendImageMessage(
            record, settler->imageProgressBlock(), settler->imageResultBlock());
        return settler;
    }
    case MessageModel::kVoice: {
        if (!record->chatVoiceData)
            break;
        const std::string& name = record->chatVoiceData->voiceName;
        std::string path = fileIn(name.substr(0, name.find('.')) + ".amr");
        if (!exists(path))
            break;
        // The library sends the AMR file; the row keeps what it uploaded.
        auto sent = std::make_shared<MessageModel>();
        sent->to = record->to;
        sent->chatType = record->chatType;
        sent->messageID = record->messageID;
        sent->timeStamp = record->timeStamp;
        sent->fileType = MessageModel::kVoice;
        sent->msgSendState = 1;
        sent->chatVoiceData = std::make_shared<ChatVoiceDataModel>(*record->chatVoiceData);
        sent->chatVoiceData->voicePath = path;
        settler->send_.sent = sent;
        JTIM_SDK_Manager::sendVoiceMessage(sent, settler->progressBlock(), settler->resultBlock());
        return settler;
    }
    default:
        break;
    }
    foundation::logWarning(kTag, "nothing to send again for " + record->messageID);
    settler->fail();
    return settler;
}
