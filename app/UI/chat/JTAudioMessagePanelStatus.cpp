// The panel's status machine. Status 0 idle → (long press, microphone not refused) 1 recording
// → (release) 3 recorded ⇄ 2 playing; send, cancel, a drag past the threshold or a tap outside
// the quarter disc ends any of them back to 0. The long-press timer is the only timer; the
// destructor invalidates it, so its block never sees a dead machine.
#include "app/UI/chat/JTAudioMessagePanelStatus.h"

#include <cmath>

namespace JTAudioMessagePanelGeometry {

// Puts the bottom right corner 30 points past the anchor on both axes. Size 200 x 200 at anchor
// (300, 500) gives the origin (130, 330) and the corner (330, 530).
ui::Rect frame(ui::Size size, ui::Point anchor)
{
    return { anchor.x - size.width + 30, anchor.y - size.height + 30, size.width, size.height };
}

ui::Rect mikeFrame(ui::Size size)
{
    // 52 less the side of 45 leaves a margin of 7 to the right and bottom edges.
    return { size.width - 52, size.height - 52, 45, 45 };
}

ui::Rect cancelFrame(ui::Size size)
{
    // The offset of 8 roughly centres the 30-point button on the 45-point microphone's row;
    // sendFrame does the same for its column.
    return { 40, mikeFrame(size).y() + 8, 30, 30 };
}

ui::Rect sendFrame(ui::Size size)
{
    return { mikeFrame(size).x() + 8, 40, 30, 30 };
}

// 15 is half the button's width, so the left edge sits at 40 at rest, matching cancelFrame, and at
// 30 when expanded.
double cancelCenterX(bool expanded)
{
    return 15 + (expanded ? 30 : 40);
}

double sendCenterY(bool expanded)
{
    return 15 + (expanded ? 30 : 40);
}

std::int64_t originRadius(ui::Size size)
{
    return static_cast<std::int64_t>(size.width - 60);
}

// For a square panel this is the anchor in panel coordinates: width 200 gives radius 140 and
// centre (170, 170), so the disc ends 30 points from the left and top edges. Both coordinates come
// from the width.
ui::Point discCenter(ui::Size size)
{
    auto r = double(originRadius(size));
    return { r + 30, r + 30 };
}

bool isInQuarterDisc(ui::Size size, ui::Point p)
{
    if (p.x < 0 || p.y < 0 || p.x > size.width || p.y > size.height)
        return false;
    // The distance is taken from the bottom right corner, not from discCenter. In a 200 x 200
    // panel (60, 60) lies about 198 away and is inside, while (50, 50) lies about 212 away and is
    // outside.
    return std::hypot(size.width - p.x, size.height - p.y) <= size.width;
}

}  // namespace JTAudioMessagePanelGeometry

// Only a reference to the host is kept, so the host must outlive the machine; the panel ensures
// this by holding it as a member.
JTAudioMessagePanelStatus::JTAudioMessagePanelStatus(Host& host, ui::Size size)
    : host_(host)
    , size_(size)
{
}

JTAudioMessagePanelStatus::~JTAudioMessagePanelStatus()
{
    invalidateTimer();
}

void JTAudioMessagePanelStatus::invalidateTimer()
{
    if (!timer_)
        return;
    timer_->invalidate();
    timer_.reset();
}

// Long press ---------------------------------------------------------------------------------

void JTAudioMessagePanelStatus::touchDownMike()
{
    if (!host_.shouldBeginTrack())
        return;
    // A timer left from an earlier press goes first, so two can never run at once.
    invalidateTimer();
    // Capturing `this` is safe: the destructor invalidates the timer.
    timer_ = foundation::Timer::scheduled(
        kLongPressSeconds, true, [this](foundation::Timer&) { triggerLongPress(); });
    latest_ = JTAudioPanelButton::Mike;
}

void JTAudioMessagePanelStatus::triggerLongPress()
{
    // Dropping the timer on its first firing makes one press trigger at most one start.
    invalidateTimer();
    start();
}

void JTAudioMessagePanelStatus::touchUpMike()
{
    invalidateTimer();
    latest_ = JTAudioPanelButton::None;
    // Reached when the finger lifts before the long press fires, and also when start() stopped at
    // a refused microphone.
    if (!isBegin_) {
        host_.report(JTAudioPanelEvent::TriggerFailure);
        return;
    }
    switch (status_) {
    case kRecorded:
        play();
        break;
    case kPlaying:
        pause();
        break;
    case kRecording:
        finish();
        break;
    case kIdle:
        break;
    }
}

// Transitions --------------------------------------------------------------------------------

void JTAudioMessagePanelStatus::start()
{
    // A long press on a recorded or playing message ends here, and the release then toggles
    // playback as a short tap does.
    if (status_ != kIdle)
        return;
    // Asked before anything changes, so a refusal leaves the machine idle.
    if (host_.isMicrophoneRefused()) {
        host_.showPermissionAlert();
        return;
    }
    host_.showLook(JTAudioPanelLook::Recording);
    isBegin_ = true;
    status_ = kRecording;
    host_.report(JTAudioPanelEvent::DidStart);
}

// Reports nothing, since the owner calls it when playback has ended; finish() adds the DidFinish
// event for the user's own release.
void JTAudioMessagePanelStatus::finishPlaying()
{
    host_.showLook(JTAudioPanelLook::ReadyToPlay);
    status_ = kRecorded;
}

void JTAudioMessagePanelStatus::finish()
{
    finishPlaying();
    host_.report(JTAudioPanelEvent::DidFinish);
}

void JTAudioMessagePanelStatus::finishRecording()
{
    if (status_ != kRecording)
        return;
    invalidateTimer();
    finish();
}

void JTAudioMessagePanelStatus::play()
{
    host_.showLook(JTAudioPanelLook::Playing);
    status_ = kPlaying;
    host_.report(JTAudioPanelEvent::DidPlay);
}

void JTAudioMessagePanelStatus::pause()
{
    host_.showLook(JTAudioPanelLook::ReadyToPlay);
    status_ = kRecorded;
    host_.report(JTAudioPanelEvent::DidPause);
}

// Silent as well: each caller inside the machine reports whether the recording is sent or
// cancelled.
void JTAudioMessagePanelStatus::end()
{
    host_.showLook(JTAudioPanelLook::Idle);
    isBegin_ = false;
    status_ = kIdle;
}

void JTAudioMessagePanelStatus::touchUpCancel()
{
    invalidateTimer();
    if (!isBegin_)
        return;
    // The machine is idle before the delegate hears of it, so a status query from the callback
    // gives 0.
    end();
    host_.report(JTAudioPanelEvent::WillCancel);
}

void JTAudioMessagePanelStatus::touchUpSend()
{
    invalidateTimer();
    if (!isBegin_)
        return;
    end();
    host_.report(JTAudioPanelEvent::WillSend);
}

// Drag ---------------------------------------------------------------------------------------

JTAudioPanelButton JTAudioMessagePanelStatus::targetAt(ui::Point p, bool& out) const
{
    // Distances run from the bottom right corner and lose their fractions. With size 200 x 200,
    // the point (60, 180) gives dx 140 and dy 20, about 141 in all; if that reaches the threshold,
    // the larger dx picks Cancel. Equal distances pick Cancel too.
    auto dx = static_cast<std::int64_t>(size_.width - p.x);
    auto dy = static_cast<std::int64_t>(size_.height - p.y);
    float distance = std::sqrt(float(dx * dx + dy * dy));
    out = distance >= float(JTAudioMessagePanelGeometry::kDragThreshold);
    if (!out)
        return JTAudioPanelButton::None;
    return dx < dy ? JTAudioPanelButton::Send : JTAudioPanelButton::Cancel;
}

void JTAudioMessagePanelStatus::expand(bool expanded)
{
    // The move must precede the report, because the host computes the reported area from the
    // buttons' new frames.
    host_.setExpanded(expanded);
    host_.report(JTAudioPanelEvent::DidChangeAreaSize);
}

void JTAudioMessagePanelStatus::panChanged(ui::Point p)
{
    // A finger that moves before the long press fires starts nothing.
    invalidateTimer();
    if (!isBegin_)
        return;
    bool out = false;
    JTAudioPanelButton target = targetAt(p, out);
    // Clearing before setting keeps the highlight on when the finger stays over the same target.
    if (latest_ != JTAudioPanelButton::None)
        host_.setHighlighted(latest_, false);
    if (target != JTAudioPanelButton::None)
        host_.setHighlighted(target, true);
    // Expansion follows only the change between no target and some target; sliding from Send to
    // Cancel moves the highlight alone.
    if (target != JTAudioPanelButton::None && latest_ == JTAudioPanelButton::None)
        expand(true);
    else if (target == JTAudioPanelButton::None && latest_ != JTAudioPanelButton::None)
        expand(false);
    latest_ = target;
}

void JTAudioMessagePanelStatus::panEnded(ui::Point p)
{
    invalidateTimer();
    if (!isBegin_)
        return;
    expand(false);
    bool out = false;
    JTAudioPanelButton target = targetAt(p, out);
    // Beyond the threshold the target is Send or Cancel, never None, so everything but Send means
    // cancel.
    if (out) {
        end();
        host_.report(target == JTAudioPanelButton::Send ? JTAudioPanelEvent::WillSend
                                                        : JTAudioPanelEvent::WillCancel);
    } else if (status_ == kRecorded) {
        play();
    } else {
        finish();
    }
    // The highlight is removed after the transition, and clearing latest_ lets the next drag start
    // without a target.
    if (latest_ != JTAudioPanelButton::None)
        host_.setHighlighted(latest_, false);
    latest_ = JTAudioPanelButton::None;
}

void JTAudioMessagePanelStatus::touchEndedOnPanel(ui::Point p)
{
    bool inside = p.x >= 0 && p.y >= 0 && p.x <= size_.width && p.y <= size_.height;
    if (inside && JTAudioMessagePanelGeometry::isInQuarterDisc(size_, p))
        return;
    // Unlike touchUpCancel, this reports before end(), so the delegate still sees the status that
    // is being cancelled.
    host_.report(JTAudioPanelEvent::WillCancel);
    end();
}
