// The process's audio session, in the shape of the platform's: a category that says what the
// app does with sound, an override that sends play-and-record output to the loudspeaker, an
// active flag, and the microphone permission. No real routing happens on this machine; the
// recorder and player read the session, and tests drive the permission prompt and inject
// failures through the "test switches" below. A desktop asks nobody before a program records,
// so the shared session starts decided (see shared()). Thread-safe.
#pragma once

#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace device {

inline constexpr const char* kAudioSessionErrorDomain = "AudioSession";

enum class AudioSessionCategory {
    SoloAmbient,  // the platform's default: playback, silenced by the ring switch
    Playback,  // playback to the loudspeaker
    Record,  // recording only
    PlayAndRecord,  // both; output goes to the earpiece unless overridden to the speaker
};

enum class AudioSessionPortOverride { None, Speaker };

enum class RecordPermission { Undetermined, Denied, Granted };

// Where output goes for the current category and override.
enum class AudioOutputRoute { Speaker, Receiver, None };

class AudioSession : public std::enable_shared_from_this<AudioSession> {
public:
    using PermissionBlock = std::function<void(bool granted)>;

    // The process's session. Its permission comes from the setting
    // ORBALT_MICROPHONE_PERMISSION: "granted" (also when unset or unknown), "denied", or "ask"
    // (undecided: the first request shows the prompt stand-in).
    [[nodiscard]] static std::shared_ptr<AudioSession> shared();
    // Forgets the shared session (tests).
    static void resetShared();

    // Held in a std::shared_ptr (the prompt answers through a weak pointer).
    AudioSession() = default;
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    // Category and route --------------------------------------------------------------------
    // Sets the category; an injected failure leaves it unchanged. A new category drops a
    // speaker override, as the platform does.
    [[nodiscard]] foundation::Status setCategory(AudioSessionCategory category);
    [[nodiscard]] AudioSessionCategory category() const;
    // The override only takes effect in PlayAndRecord; other categories keep it unused.
    [[nodiscard]] foundation::Status overrideOutputAudioPort(AudioSessionPortOverride port);
    [[nodiscard]] AudioSessionPortOverride outputOverride() const;
    [[nodiscard]] AudioOutputRoute outputRoute() const;
    [[nodiscard]] foundation::Status setActive(bool active);
    [[nodiscard]] bool isActive() const;

    // Microphone permission ------------------------------------------------------------------
    [[nodiscard]] RecordPermission recordPermission() const;
    // Once the user has decided, `block` runs at once, before this returns. While undecided,
    // the first request shows the prompt and every request waits for the user's answer, which
    // arrives later on the main queue (never before this returns).
    void requestRecordPermission(PermissionBlock block);

    // Test switches ----------------------------------------------------------------------------
    // Sets the user's decision without a prompt (Undetermined forgets it).
    void setRecordPermission(RecordPermission permission);
    // How a prompt answers: with a value, the user answers it on the main queue right after it
    // shows; nullopt leaves it open until answerPrompt(). Default: granted.
    void setPromptAutoAnswer(std::optional<bool> granted);
    // The user answers an open prompt: the decision is stored and every waiting block runs on
    // the main queue. Without an open prompt nothing happens.
    void answerPrompt(bool granted);
    [[nodiscard]] int promptCount() const;
    [[nodiscard]] bool isPromptShowing() const;
    // The next calls of setCategory / overrideOutputAudioPort / setActive fail with `error`
    // (nullopt: succeed again).
    void setFailure(std::optional<foundation::Error> error);
    // Every category set successfully, in order (to see whether a caller touched the session).
    [[nodiscard]] std::vector<AudioSessionCategory> categoryHistory() const;

private:
    mutable std::mutex mutex_;
    AudioSessionCategory category_ = AudioSessionCategory::SoloAmbient;
    AudioSessionPortOverride override_ = AudioSessionPortOverride::None;
    bool active_ = false;
    RecordPermission permission_ = RecordPermission::Undetermined;
    std::optional<bool> autoAnswer_ = true;
    bool promptShowing_ = false;
    int promptCount_ = 0;
    std::vector<PermissionBlock> waiting_;
    std::optional<foundation::Error> failure_;
    std::vector<AudioSessionCategory> history_;
};

}  // namespace device
