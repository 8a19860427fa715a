// A screen's voice player: a registration with JTVoicePlaybackService that names the
// conversation to search for a requested message and whether the screen listens now. The
// conversation list makes one without a conversation; the chat and history screens one for
// theirs. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

class JTSessionInfo;
class MessageModel;

class JTAudioPlayerManager : public std::enable_shared_from_this<JTAudioPlayerManager> {
public:
    [[nodiscard]] static std::shared_ptr<JTAudioPlayerManager> create();
    [[nodiscard]] static std::shared_ptr<JTAudioPlayerManager> createWithSession(
        std::shared_ptr<JTSessionInfo> session);
    JTAudioPlayerManager() = default;
    // Stops playback it started and stops listening.
    ~JTAudioPlayerManager();
    JTAudioPlayerManager(const JTAudioPlayerManager&) = delete;
    JTAudioPlayerManager& operator=(const JTAudioPlayerManager&) = delete;

    // Points the registration at another conversation; what plays goes on.
    void initSessionInfo(std::shared_ptr<JTSessionInfo> session);
    [[nodiscard]] const std::shared_ptr<JTSessionInfo>& sessionInfo() const { return session_; }
    // Listens from now on (again); calling it twice listens once.
    void beginObserver();
    // Stops listening, and stops the playback when this registration started it.
    void stopAudioPlayer();
    [[nodiscard]] bool isListening() const;

    // Finds requested messages through `lookup` instead of the conversation's messageArray: a
    // screen that keeps its rows elsewhere (the chat's model) names where they are.
    using MessageLookup
        = std::function<std::shared_ptr<MessageModel>(const std::string& messageID)>;
    void setMessageLookup(MessageLookup lookup) { lookup_ = std::move(lookup); }

    // The loaded message of this conversation with `messageID`, or nullptr.
    [[nodiscard]] std::shared_ptr<MessageModel> messageWithID(const std::string& messageID) const;
    // <conversation folder>/<base name>.wav of `message`, or nullopt.
    [[nodiscard]] std::string wavPath(const MessageModel& message) const;

private:
    std::shared_ptr<JTSessionInfo> session_;
    MessageLookup lookup_;
};
