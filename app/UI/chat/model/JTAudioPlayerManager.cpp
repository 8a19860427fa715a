/*
 * Ties one screen's conversation to the shared voice playback service. The screen registers itself
 * as a listener, answers which message an id stands for, and names the wav file that belongs to
 * it. Playback state lives in the service, so giving up the registration stops the sound only if
 * this object is its current owner.
 */
#include "app/UI/chat/model/JTAudioPlayerManager.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/model/ChatBubbleRules.h"
#include "app/UI/chat/model/JTJmxObject.h"
#include "app/UI/chat/model/JTVoicePlaybackService.h"
#include "app/UI/chat/model/VoiceFetch.h"
#include "app/api/models/JTSessionInfo.h"

std::shared_ptr<JTAudioPlayerManager> JTAudioPlayerManager::create()
{
    return std::make_shared<JTAudioPlayerManager>();
}

std::shared_ptr<JTAudioPlayerManager> JTAudioPlayerManager::createWithSession(
    std::shared_ptr<JTSessionInfo> session)
{
    auto manager = std::make_shared<JTAudioPlayerManager>();
    manager->session_ = std::move(session);
    return manager;
}

JTAudioPlayerManager::~JTAudioPlayerManager()
{
    // Asks for an existing service, so that tearing down a screen does not bring one up. Ownership
    // is compared by address, as shared_from_this() no longer works in a destructor.
    auto service = JTVoicePlaybackService::existing();
    if (!service)
        return;  // nothing plays, nobody listens
    if (service->currentOwner() == this)
        service->stop();
    service->endListening(this);
}

void JTAudioPlayerManager::initSessionInfo(std::shared_ptr<JTSessionInfo> session)
{
    session_ = std::move(session);
}

void JTAudioPlayerManager::beginObserver()
{
    // Needs an object held by a shared_ptr, as the create functions return; otherwise
    // shared_from_this() throws.
    JTVoicePlaybackService::shared()->beginListening(shared_from_this());
}

void JTAudioPlayerManager::stopAudioPlayer()
{
    auto service = JTVoicePlaybackService::existing();
    if (!service)
        return;  // nothing plays, nobody listens
    if (service->currentOwner() == this)
        service->stop();
    service->endListening(this);
}

bool JTAudioPlayerManager::isListening() const
{
    return JTVoicePlaybackService::shared()->isListening(this);
}

std::shared_ptr<MessageModel> JTAudioPlayerManager::messageWithID(
    const std::string& messageID) const
{
    // A lookup replaces the search of messageArray entirely: when it finds nothing, the session is
    // not tried.
    if (lookup_)
        return lookup_(messageID);
    if (!session_)
        return nullptr;
    for (const auto& m : session_->messageArray) {
        if (m && m->messageID == messageID)
            return m;
    }
    return nullptr;
}

// An empty string means there is no path: no conversation, no folder or no usable name.
std::string JTAudioPlayerManager::wavPath(const MessageModel& message) const
{
    if (!session_)
        return {};
    std::string name;
    if (message.attribute == "jimao") {
        // The same file the letter's fetch wrote, named as the fetch named it.
        auto files = chatbubble::letterVoiceFilesFor(
            JTJmxObject(message.msg).voiceName, message.messageID, session_->sessionID);
        return files ? files->wavPath : std::string();
    }
    if (message.chatVoiceData)
        name = message.chatVoiceData->voiceName;
    auto folder = chatbubble::conversationFolder(session_->sessionID);
    auto file = chatbubble::localFileName(chatbubble::baseName(name) + ".wav", {}, {});
    // The base name is tested by itself because the name built above would be just ".wav" without
    // it.
    if (!folder || !file || chatbubble::baseName(name).empty())
        return {};
    return *folder + "/" + *file;
}
