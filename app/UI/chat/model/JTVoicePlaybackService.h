// The one voice player of the process. It owns the platform player, chooses the audio
// session's category by the handset switch, and is the only observer of the play request;
// each JTAudioPlayerManager is a registration with it (a conversation to search and a
// listening flag). A request always ends what plays (end notice without key); a request for
// the playing message only stops; any other id is looked up in the listening registrations,
// newest beginObserver first, and the first that holds it plays it once. Main thread only.
#pragma once

#include "platform/device/AudioPlayer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JTAudioPlayerManager;
class MessageModel;

class JTVoicePlaybackService : public device::AudioPlayerDelegate,
                               public std::enable_shared_from_this<JTVoicePlaybackService> {
public:
    [[nodiscard]] static std::shared_ptr<JTVoicePlaybackService> shared();
    // The process-wide service when there is one; never makes it (a registration ending after
    // the run's end let go of it).
    [[nodiscard]] static std::shared_ptr<JTVoicePlaybackService> existing();
    // Drops the process-wide service (tests).
    static void resetShared();

    JTVoicePlaybackService() = default;
    ~JTVoicePlaybackService() override;
    JTVoicePlaybackService(const JTVoicePlaybackService&) = delete;
    JTVoicePlaybackService& operator=(const JTVoicePlaybackService&) = delete;

    // Registrations ----
    // Starts (or renews) listening for `manager`; the newest listener is asked first.
    void beginListening(const std::shared_ptr<JTAudioPlayerManager>& manager);
    void endListening(const JTAudioPlayerManager* manager);
    [[nodiscard]] bool isListening(const JTAudioPlayerManager* manager) const;

    // Playback ----
    void playRequest(const std::string& messageID);
    // Posts the end notice without key and stops the player.
    void stop();
    [[nodiscard]] const std::shared_ptr<MessageModel>& currentMessage() const { return current_; }
    [[nodiscard]] const JTAudioPlayerManager* currentOwner() const { return owner_; }
    [[nodiscard]] const std::shared_ptr<device::AudioPlayer>& player() const { return player_; }

    // The animation step shared by every voice bubble.
    std::int32_t animationCounter = 0;

    // Overrides of AudioPlayerDelegate:
    void audioPlayerDidFinishPlaying(device::AudioPlayer& player, bool successfully) override;

private:
    void startObserving();
    void play(JTAudioPlayerManager& owner, const std::shared_ptr<MessageModel>& message);

    std::vector<std::weak_ptr<JTAudioPlayerManager>> listeners_;  // oldest first
    std::shared_ptr<MessageModel> current_;
    const JTAudioPlayerManager* owner_ = nullptr;  // compared only, never dereferenced
    std::shared_ptr<device::AudioPlayer> player_;
    bool observing_ = false;
};
