// One player for the process: several screens listen at once (the conversation list's and an
// open chat's), and a letter both conversations hold must play once, not once per screen. So
// the request is observed here alone and handed to the newest listening registration that
// holds the message.
#include "app/UI/chat/model/JTVoicePlaybackService.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/model/JTAudioPlayerManager.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/account/JTProfile.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "platform/device/AudioSession.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace {

constexpr const char* kTag = "voice";

std::shared_ptr<JTVoicePlaybackService>& sharedSlot()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* service = new std::shared_ptr<JTVoicePlaybackService>();
    return *service;
}

void postEnd(const std::string* messageID)
{
    foundation::Dictionary info;
    if (messageID)
        info.set(chatntf::kMessageIdKey, *messageID);
    foundation::NotificationCenter::defaultCenter().post(chatntf::kAudioDidEnd, {}, info);
}

}  // namespace

std::shared_ptr<JTVoicePlaybackService> JTVoicePlaybackService::shared()
{
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_shared<JTVoicePlaybackService>();
        slot->startObserving();
    }
    return slot;
}

std::shared_ptr<JTVoicePlaybackService> JTVoicePlaybackService::existing()
{
    return sharedSlot();
}

void JTVoicePlaybackService::resetShared()
{
    sharedSlot().reset();
}

JTVoicePlaybackService::~JTVoicePlaybackService()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (player_)
        player_->stop();
}

void JTVoicePlaybackService::startObserving()
{
    if (observing_)
        return;
    observing_ = true;
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<JTVoicePlaybackService> weak = weak_from_this();
    center.addObserver(this, chatntf::kAudioPlay, [weak](const foundation::Notification& n) {
        if (auto self = weak.lock())
            self->playRequest(n.userInfo.get(chatntf::kMessageIdKey).string());
    });
    // "稍后再听" stops the playback; every registration keeps listening.
    center.addObserver(this, chatntf::kUrgentAudioDidEnd, [weak](const foundation::Notification&) {
        if (auto self = weak.lock())
            self->stop();
    });
}

// Registrations -----------------------------------------------------------------------------------

void JTVoicePlaybackService::beginListening(const std::shared_ptr<JTAudioPlayerManager>& manager)
{
    endListening(manager.get());
    listeners_.push_back(manager);
}

void JTVoicePlaybackService::endListening(const JTAudioPlayerManager* manager)
{
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                         [manager](const std::weak_ptr<JTAudioPlayerManager>& w) {
                             auto m = w.lock();
                             return !m || m.get() == manager;
                         }),
        listeners_.end());
}

bool JTVoicePlaybackService::isListening(const JTAudioPlayerManager* manager) const
{
    return std::any_of(listeners_.begin(), listeners_.end(),
        [manager](
            const std::weak_ptr<JTAudioPlayerManager>& w) { return w.lock().get() == manager; });
}

// Playback ----------------------------------------------------------------------------------------

void JTVoicePlaybackService::stop()
{
    postEnd(nullptr);
    if (player_)
        player_->stop();
    player_.reset();
    current_.reset();
    owner_ = nullptr;
}

void JTVoicePlaybackService::playRequest(const std::string& messageID)
{
    bool wasPlaying = current_ && current_->messageID == messageID;
    stop();
    if (wasPlaying || messageID.empty())
        return;
    auto listeners = listeners_;
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
        auto owner = it->lock();
        if (!owner)
            continue;
        if (auto message = owner->messageWithID(messageID)) {
            play(*owner, message);
            return;
        }
    }
}

void JTVoicePlaybackService::play(
    JTAudioPlayerManager& owner, const std::shared_ptr<MessageModel>& message)
{
    current_ = message;
    owner_ = &owner;
    foundation::Dictionary info;
    info.set(chatntf::kMessageIdKey, message->messageID);
    foundation::NotificationCenter::defaultCenter().post(chatntf::kAudioDidStart, {}, info);

    auto profile = JTProfile::shareInstance();
    bool handset = profile && profile->getHandsetSwitchStatus();
    // A category error leaves the route as it was; the message still plays.
    (void)device::AudioSession::shared()->setCategory(handset
            ? device::AudioSessionCategory::PlayAndRecord
            : device::AudioSessionCategory::Playback);

    std::string path = owner.wavPath(*message);
    std::shared_ptr<device::AudioPlayer> made;
    if (!path.empty()) {
        if (auto opened = device::AudioPlayer::createWithContentsOfFile(path))
            made = *opened;
    }
    if (!made) {
        foundation::logInfo(kTag, "no playable voice for " + message->messageID);
        current_.reset();
        owner_ = nullptr;
        postEnd(&message->messageID);
        return;
    }
    player_ = made;
    player_->setDelegate(std::static_pointer_cast<device::AudioPlayerDelegate>(shared_from_this()));
    player_->setNumberOfLoops(0);
    player_->play();
    message->isRead = true;
    // The message's own read mark; the conversation's row is the list's and the chat's.
    if (auto store = JTIMSessionDataBaseNew::shareInstance())
        (void)store->markMessagesRead({ message->messageID });
}

void JTVoicePlaybackService::audioPlayerDidFinishPlaying(device::AudioPlayer&, bool)
{
    auto finished = current_;
    postEnd(nullptr);
    if (finished && finished->attribute == "jimao") {
        foundation::Dictionary info;
        info.set(chatntf::kMessageIdKey, finished->messageID);
        foundation::NotificationCenter::defaultCenter().post(
            chatntf::kUrgentAudioHasRead, {}, info);
    }
    current_.reset();
    owner_ = nullptr;
    player_.reset();
}
