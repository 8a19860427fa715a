// The input bar's voice side: answers the hold-to-talk panel and the recording indicator,
// records a WAV into the conversation's cache folder through the recorder, plays it back,
// keeps recordings between 1 and 60 seconds, and hands a finished one to the host to send.
// The bar owns one controller and implements JTVoiceRecordingHost for the view work around
// it (the indicator in place of the text box, the hint, the toast). Main thread only.
//
// Call order: create(), attachPanel(), setSessionID(); the bar routes its touches through
// routeTouch(). Leaving the foreground while recording ends the recording as a release of
// the finger would; the file stays for review and sending.
#pragma once

#include "app/UI/chat/JTAudioIndicator.h"
#include "app/UI/chat/JTAudioMessagePanel.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "platform/device/AudioPlayer.h"
#include "platform/device/AudioRecorder.h"

#include <memory>
#include <optional>
#include <string>

// What the bar does for its controller.
class JTVoiceRecordingHost {
public:
    virtual ~JTVoiceRecordingHost() = default;
    // Mode 0 puts the indicator in place of the text box and starts it, making it at the first
    // call (just below the panel, content boundary = bar width − the panel's xAreaSize); mode 1
    // stops it and shows the text box again.
    virtual void changeViewWithMode(unsigned mode) = 0;
    // The indicator once made; null before the first recording.
    [[nodiscard]] virtual std::shared_ptr<JTAudioIndicator> audioIndicator() const = 0;
    // The bar's width, which the indicator's content boundary is measured from.
    [[nodiscard]] virtual double barWidth() const = 0;
    // A toast over the bar's superview.
    virtual void showToast(const std::string& message) = 0;
    // Swaps the text box and the hint "轻按住来录音和发送音频" and toggles the microphone.
    virtual void inputTypeBtnAction() = 0;
    // The swap back, 0.8 s after a too-short press's swap. A host whose text box came back
    // in between may skip it.
    virtual void inputTypeBtnActionAfterHint() { inputTypeBtnAction(); }
    // A recording of at least one second: its name (no extension) and WAV path.
    virtual void sendAudio(const std::string& name, const std::string& path) = 0;
    // The conversation whose folder takes the next recording, read at each start; nullopt
    // keeps the controller's own (setSessionID()).
    [[nodiscard]] virtual std::optional<std::string> recordingSessionID() const
    {
        return std::nullopt;
    }
};

// The older name of chatntf::kAudioMsgEndPlay.
inline constexpr const char* kAudioMsgEndPlayNtf = chatntf::kAudioMsgEndPlay;

class JTVoiceRecordingController : public AudioPanelDelegate,
                                   public AudioIndicatorDelegate,
                                   public device::AudioPlayerDelegate,
                                   public std::enable_shared_from_this<JTVoiceRecordingController> {
public:
    static constexpr double kHintSeconds = 0.8;
    static constexpr double kShortestSeconds = 1;
    static constexpr const char* kTooShortText = "录音时间太短";
    static constexpr const char* kLimitText = "最长录制60s";
    static constexpr const char* kHintText = "轻按住来录音和发送音频";

    [[nodiscard]] static std::shared_ptr<JTVoiceRecordingController> create(
        std::weak_ptr<JTVoiceRecordingHost> host);
    // Use create(): the controller observes the application's state through a weak pointer.
    explicit JTVoiceRecordingController(std::weak_ptr<JTVoiceRecordingHost> host);
    // Stops what records or plays and stops observing.
    ~JTVoiceRecordingController() override;
    JTVoiceRecordingController(const JTVoiceRecordingController&) = delete;
    JTVoiceRecordingController& operator=(const JTVoiceRecordingController&) = delete;

    // Becomes the panel's delegate (held weakly both ways).
    void attachPanel(const std::shared_ptr<JTAudioMessagePanel>& panel);
    // The conversation whose cache folder takes the recordings.
    void setSessionID(std::string sessionID) { sessionID_ = std::move(sessionID); }
    [[nodiscard]] const std::string& sessionID() const { return sessionID_; }

    // The bar's hit test: in mode 0 every point goes to the panel (converted from `bar`'s
    // coordinates), wherever it lies; nullopt in mode 1, where the bar tests as usual.
    [[nodiscard]] std::optional<std::shared_ptr<ui::View>> routeTouch(
        const ui::View& bar, ui::Point p) const;

    // 1 idle; 0 from the start of a recording until it is sent, cancelled or found too short.
    [[nodiscard]] unsigned mode() const { return mode_; }
    [[nodiscard]] double time4Audio() const { return time4Audio_; }
    // The length of a recording that the time limit stopped; 0 otherwise.
    [[nodiscard]] double maxTime4Audio() const { return maxTime4Audio_; }
    [[nodiscard]] const std::string& audioName() const { return audioName_; }
    [[nodiscard]] const std::string& audioPath() const { return audioPath_; }
    [[nodiscard]] const std::shared_ptr<device::AudioRecorder>& audioRecorder() const
    {
        return audioRecorder_;
    }
    [[nodiscard]] const std::shared_ptr<device::AudioPlayer>& audioPlayer() const
    {
        return audioPlayer_;
    }

    // Overrides of AudioPanelDelegate:
    std::optional<bool> audioPanelShouldBeginTrack(JTAudioMessagePanel&) override { return true; }
    void audioPanelTriggerFailure(JTAudioMessagePanel&) override;
    void audioPanelDidStart(JTAudioMessagePanel&) override;
    void audioPanelDidFinish(JTAudioMessagePanel&) override;
    void audioPanelWillSend(JTAudioMessagePanel&) override;
    void audioPanelWillCancel(JTAudioMessagePanel&) override;
    void audioPanelDidChangeAreaSize(JTAudioMessagePanel&, ui::Size size) override;
    void audioPanelDidPlay(JTAudioMessagePanel&) override;
    void audioPanelDidPause(JTAudioMessagePanel&) override;

    // Overrides of AudioIndicatorDelegate:
    std::optional<std::int64_t> voicePowerNow() override;
    void audioIndicatorDidTimeout(JTAudioIndicator&) override;

    // Overrides of device::AudioPlayerDelegate:
    void audioPlayerDidFinishPlaying(device::AudioPlayer& player, bool successfully) override;

private:
    void observeApplication();
    void changeViewWithMode(unsigned mode);
    void toast(const std::string& message);
    // <Documents>/usersCache/<uid>/<corp>/IM_Cache/<session>/<name>.wav; empty when the user,
    // corp or session id cannot name a folder.
    [[nodiscard]] std::string recordingPath(const std::string& name) const;
    // The seconds of sound the recording's file holds; 0 when it does not decode.
    [[nodiscard]] double fileSeconds() const;
    void stopRecorder();
    void stopPlayer();

    std::weak_ptr<JTVoiceRecordingHost> host_;
    std::weak_ptr<JTAudioMessagePanel> panel_;
    std::string sessionID_;
    unsigned mode_ = 1;
    std::shared_ptr<device::AudioRecorder> audioRecorder_;
    std::shared_ptr<device::AudioPlayer> audioPlayer_;
    std::string audioName_;
    std::string audioPath_;
    double time4Audio_ = 0;
    double maxTime4Audio_ = 0;
};
