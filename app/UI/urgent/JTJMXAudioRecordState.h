// The urgent-letter voice panel without its views: its four states (0 nothing recorded,
// 1 recording, 2 playing, 3 recorded), the 0.2-second clock with its label text, the ripple and
// voice-level timers, the recorder and the player, and the hand-over of a finished recording.
// The panel view feeds it the taps and shows what the Host is told. Main thread only; every
// timer runs on foundation::Clock and holds the machine weakly.
//
// Recordings are "<UUID>.wav" in the conversation folder given at creation. A recording that is
// deleted, too short (under a second on the clock) or abandoned is removed from disk. Without a
// recorder (microphone refused or its first prompt still open) the machine stays in state 0 and
// asks for the permission alert.
#pragma once

#include "platform/device/AudioPlayer.h"
#include "platform/device/AudioRecorder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTJMXAudioRecordState : public device::AudioPlayerDelegate,
                              public std::enable_shared_from_this<JTJMXAudioRecordState> {
public:
    enum State : int { kIdle = 0, kRecording = 1, kPlaying = 2, kRecorded = 3 };
    enum class Icon { Microphone, Stop, Play };

    static constexpr double kTick = 0.2;
    static constexpr double kLevelInterval = 0.5;
    static constexpr double kRecordingRippleInterval = 1.5;
    static constexpr double kPlayingRippleInterval = 1.0;
    static constexpr int kMaxSeconds = 60;
    static constexpr const char* kTooShortText = "录音时间太短";

    // One voice-level dot: its looks, its journey's length and where the panel places it.
    struct Dot {
        double radius = 0;
        double opacity = 0;
        double duration = 0;
        ui::Point position;
    };

    // The panel's side. The machine calls it on the main thread only.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void showIcon(Icon icon) = 0;
        // The delete and send buttons.
        virtual void setControlsShown(bool shown) = 0;
        virtual void setClock(const std::string& text, bool red) = 0;
        virtual void setHaloShown(bool shown) = 0;
        virtual void startRipple() = 0;
        virtual void addDots(const std::vector<Dot>& dots) = 0;
        // Every ripple and dot goes at once.
        virtual void removeAnimations() = 0;
        virtual void setRingShown(bool shown) = 0;
        virtual void setRingProgress(double progress) = 0;
        virtual void toast(const std::string& text) = 0;
        virtual void showRefusedAlert() = 0;
        virtual void setSendEnabled(bool enabled) = 0;
        // The recording's WAV path, its name and its length ("%f" of the clock's seconds).
        virtual void send(
            const std::string& path, const std::string& name, const std::string& length)
            = 0;
    };

    // `host` owns the machine and outlives it. `folder` is where recordings go; `screenWidth`
    // sets how many dots the first voice-level tick lays out.
    [[nodiscard]] static std::shared_ptr<JTJMXAudioRecordState> create(
        Host& host, std::filesystem::path folder, double screenWidth);
    JTJMXAudioRecordState(Host& host, std::filesystem::path folder, double screenWidth);
    ~JTJMXAudioRecordState() override;
    JTJMXAudioRecordState(const JTJMXAudioRecordState&) = delete;
    JTJMXAudioRecordState& operator=(const JTJMXAudioRecordState&) = delete;

    // The big button (AudioRecordClick).
    void bigButtonTapped();
    // deleteRecordedAudio.
    void deleteTapped();
    // JMXMessageWillSend: pauses, disables the send button and hands the recording over.
    void sendTapped();
    // stopAudioPlay: a recording stops and is kept, a playback pauses; else nothing.
    void stopFromOutside();
    // The composer closes: recording and playback stop, nothing is handed over; the recording
    // stays on disk for the composer to keep or remove.
    void close();
    // setSendButtonStatus.
    void setSendButtonStatus(bool enabled);
    // Stops, removes the recording's file and goes back to state 0 ("放弃").
    void discardRecording();

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] const std::string& audioName() const { return audioName_; }
    [[nodiscard]] const std::string& audioPath() const { return audioPath_; }
    [[nodiscard]] double performTime() const { return ticks_ * kTick; }
    [[nodiscard]] double recordTime() const { return recordTicks_ * kTick; }
    [[nodiscard]] std::int64_t levelTicks() const { return levelTicks_; }
    [[nodiscard]] bool isTimerRunning() const { return timer_ != nullptr; }
    [[nodiscard]] const std::shared_ptr<device::AudioRecorder>& recorder() const
    {
        return recorder_;
    }
    [[nodiscard]] const std::shared_ptr<device::AudioPlayer>& player() const { return player_; }

    // "00:05", "01:00": minutes and seconds of `seconds`.
    [[nodiscard]] static std::string clockText(std::int64_t seconds);
    // A new upper-case UUID text.
    [[nodiscard]] static std::string newName();
    // The looks of dot number `c` (radius, opacity).
    [[nodiscard]] static Dot dotLooks(std::int64_t c);

    // Overrides of AudioPlayerDelegate:
    void audioPlayerDidFinishPlaying(device::AudioPlayer& player, bool successfully) override;

private:
    bool audioBeginRecord();
    void audioStopRecord();
    void audioBeginPlay();
    void audioStopPlay();
    void startRipple();
    void voiceWaveTick();
    void timerUpdate();
    void updateTimeLabel(std::int64_t seconds);
    void setClock(const std::string& text, bool red);
    void stopTimers();
    void removeRecordingFile();
    [[nodiscard]] std::shared_ptr<foundation::Timer> repeating(
        double interval, void (JTJMXAudioRecordState::*step)());

    Host& host_;
    std::filesystem::path folder_;
    double screenWidth_;
    State state_ = kIdle;
    std::string audioName_;
    std::string audioPath_;
    std::int64_t ticks_ = 0;  // the clock in 0.2-second steps
    std::int64_t recordTicks_ = 0;
    std::int64_t levelTicks_ = 0;
    bool clockRed_ = false;
    std::shared_ptr<device::AudioRecorder> recorder_;
    std::shared_ptr<device::AudioPlayer> player_;
    std::shared_ptr<foundation::Timer> timer_;
    std::shared_ptr<foundation::Timer> rippleTimer_;
    std::shared_ptr<foundation::Timer> levelTimer_;
};
