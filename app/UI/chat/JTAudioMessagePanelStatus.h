// The hold-to-talk panel's state machine, without views: the status (idle, recording, playing,
// recorded), the 0.6-second long press, the drag towards the send or cancel button and the
// taps that end a recording. The panel view feeds it its touches in panel coordinates and
// shows what the Host is told. Main thread only; the long press runs on foundation::Clock.
#pragma once

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>

// What the panel reports to its delegate, in the delegate's declaration order.
enum class JTAudioPanelEvent {
    TriggerFailure,  // lifted on the microphone before the long press fired
    DidStart,  // recording state entered
    DidFinish,  // recording stopped by the user
    WillSend,
    WillCancel,
    DidChangeAreaSize,  // after expand or shrink
    DidPlay,
    DidPause,
};

enum class JTAudioPanelButton { None, Mike, Send, Cancel };

// What the microphone button shows.
enum class JTAudioPanelLook {
    Idle,  // disc and buttons hidden, the microphone
    Recording,  // disc and buttons shown, the stop picture
    Playing,  // the pause picture
    ReadyToPlay,  // the play picture
};

// Sizes of a panel w × h, in panel coordinates (the chat's is 160 × 160).
namespace JTAudioMessagePanelGeometry {
// Points from the bottom-right corner beyond which a drag sends or cancels.
inline constexpr double kDragThreshold = 90;
// The frame in the superview: origin = anchor − (w, h) + (30, 30).
[[nodiscard]] ui::Rect frame(ui::Size size, ui::Point anchor);
[[nodiscard]] ui::Rect mikeFrame(ui::Size size);
// The cancel button (left of the microphone) and the send button (above it) at rest.
[[nodiscard]] ui::Rect cancelFrame(ui::Size size);
[[nodiscard]] ui::Rect sendFrame(ui::Size size);
// The cancel button's centre x and the send button's centre y: 10 points further out while
// expanded.
[[nodiscard]] double cancelCenterX(bool expanded);
[[nodiscard]] double sendCenterY(bool expanded);
// Integer part of w − 60; the disc's radius at rest (10 more while expanded).
[[nodiscard]] std::int64_t originRadius(ui::Size size);
[[nodiscard]] ui::Point discCenter(ui::Size size);
// Inside the panel and no farther than w from its bottom-right corner.
[[nodiscard]] bool isInQuarterDisc(ui::Size size, ui::Point p);
}  // namespace JTAudioMessagePanelGeometry

class JTAudioMessagePanelStatus {
public:
    enum Status : unsigned { kIdle = 0, kRecording = 1, kPlaying = 2, kRecorded = 3 };

    // The panel's side: its delegate, the audio session and its looks.
    class Host {
    public:
        virtual ~Host() = default;
        // The delegate's answer to a finger on the microphone; true when it does not answer.
        virtual bool shouldBeginTrack() = 0;
        virtual void report(JTAudioPanelEvent event) = 0;
        // Asks the audio session; true only when the user has refused the microphone (an
        // answer still pending counts as not refused).
        virtual bool isMicrophoneRefused() = 0;
        virtual void showPermissionAlert() = 0;
        virtual void showLook(JTAudioPanelLook look) = 0;
        virtual void setHighlighted(JTAudioPanelButton button, bool highlighted) = 0;
        // Moves the buttons and the disc out (or back) over 0.25 s.
        virtual void setExpanded(bool expanded) = 0;
    };

    // `host` owns this machine and outlives it.
    JTAudioMessagePanelStatus(Host& host, ui::Size size);
    ~JTAudioMessagePanelStatus();
    JTAudioMessagePanelStatus(const JTAudioMessagePanelStatus&) = delete;
    JTAudioMessagePanelStatus& operator=(const JTAudioMessagePanelStatus&) = delete;

    // Touches ----------------------------------------------------------------------------------
    void touchDownMike();
    // Lifted inside the microphone.
    void touchUpMike();
    void touchUpCancel();
    void touchUpSend();
    // The pan recogniser moved (began or changed) or ended, the finger at `p`.
    void panChanged(ui::Point p);
    void panEnded(ui::Point p);
    // A touch that hit the panel itself ended at `p` (a tap elsewhere while recording).
    void touchEndedOnPanel(ui::Point p);

    // The owner ---------------------------------------------------------------------------------
    // A playback ended, or the time limit stopped the recording: ready to play (status 3).
    void finishPlaying();
    // Back to idle, e.g. after a recording found too short.
    void end();
    // Stops a running recording (status 1) as a release on the microphone would; otherwise
    // nothing.
    void finishRecording();

    [[nodiscard]] Status status() const { return status_; }
    [[nodiscard]] bool isBegin() const { return isBegin_; }
    [[nodiscard]] JTAudioPanelButton latestButton() const { return latest_; }
    [[nodiscard]] bool isLongPressPending() const { return timer_ != nullptr; }
    [[nodiscard]] ui::Size size() const { return size_; }

private:
    static constexpr double kLongPressSeconds = 0.6;

    void invalidateTimer();
    void triggerLongPress();
    void start();
    void finish();
    void play();
    void pause();
    void expand(bool expanded);
    // The target of a drag at `p` and whether it lies beyond the threshold.
    [[nodiscard]] JTAudioPanelButton targetAt(ui::Point p, bool& out) const;

    Host& host_;
    ui::Size size_;
    Status status_ = kIdle;
    bool isBegin_ = false;
    JTAudioPanelButton latest_ = JTAudioPanelButton::None;
    std::shared_ptr<foundation::Timer> timer_;
};
