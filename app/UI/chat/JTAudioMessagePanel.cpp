// The hold-to-talk panel's views over its status machine: the disc, the cancel and send
// buttons and the microphone, the pan recogniser and the hit-test rule that lets a tap
// anywhere else cancel a recording. Button actions and the recogniser hold the panel weakly.
#include "app/UI/chat/JTAudioMessagePanel.h"

#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/account/JTProfile.h"
#include "platform/device/AudioSession.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/DiscView.h"
#include "platform/ui/GestureRecognizer.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

namespace geometry = JTAudioMessagePanelGeometry;

// Shared by the button move and the disc's radius change in setExpanded, so both end together.
constexpr double kExpandSeconds = 0.25;

// Without a profile the disc takes a fixed blue; otherwise the skin's colour is copied channel by
// channel into the ui type.
ui::Color discColor()
{
    auto profile = JTProfile::shareInstance();
    if (!profile)
        return ui::Color::rgb(58, 150, 236);
    auto c = profile->getSkinColorWithType("bgcor6");
    return ui::Color { c.red, c.green, c.blue, c.alpha };
}

// The held look of a button without a pressed picture: its picture darkened by 15 % where it
// is drawn. The button's own dimming would shade its whole square around the round picture and
// leave the picture itself as it was.
std::shared_ptr<ui::Image> dimmed(const std::shared_ptr<ui::Image>& image)
{
    if (!image)
        return nullptr;
    auto out = image->withScale(image->scale());
    std::uint8_t* p = out->pixels();
    // The stride counts any padding at the end of a row, so the loop may scale padding bytes too,
    // which never show.
    const std::size_t bytes = std::size_t(out->stride()) * std::size_t(out->pixelHeight());
    // Premultiplied ARGB32: darkening the colour bytes keeps the alpha and so the shape.
    for (std::size_t i = 0; i < bytes; i += 4) {
        // A pixel is one native 32-bit word with alpha in its top byte: the last of the four bytes
        // on a little-endian machine, the first on a big-endian one.
        const std::size_t alpha = i + (std::endian::native == std::endian::little ? 3 : 0);
        for (std::size_t c = i; c < i + 4; ++c) {
            if (c != alpha)
                p[c] = static_cast<std::uint8_t>(p[c] * 85 / 100);
        }
    }
    return out;
}

// Both states are replaced together, so a change of look cannot leave the previous look's pressed
// picture behind the new normal one.
void setImages(
    ui::Button& button, std::shared_ptr<ui::Image> normal, std::shared_ptr<ui::Image> highlighted)
{
    button.setImage(std::move(normal), ui::ControlState::Normal);
    button.setImage(std::move(highlighted), ui::ControlState::Highlighted);
}

}  // namespace

// Two steps are needed because wireUp calls shared_from_this, which works only once a shared_ptr
// owns the panel.
std::shared_ptr<JTAudioMessagePanel> JTAudioMessagePanel::create(ui::Size size, ui::Point anchor)
{
    auto panel = std::make_shared<JTAudioMessagePanel>(size, anchor);
    panel->wireUp();
    return panel;
}

// The status machine gets *this while the panel is still being built. That works because its
// constructor only stores the reference and calls nothing on the host.
JTAudioMessagePanel::JTAudioMessagePanel(ui::Size size, ui::Point anchor)
    : View(geometry::frame(size, anchor))
    , status_(*this, size)
    , anchor_(anchor)
    , originFrame_(geometry::frame(size, anchor))
    , originRadius_(geometry::originRadius(size))
{
    setClipsToBounds(true);

    // Added before the buttons so that they lie over it; with interaction off, the disc is a mere
    // backdrop.
    backLayer_ = std::make_shared<ui::DiscView>(ui::Rect { 0, 0, size.width, size.height });
    backLayer_->setDiscCenter(geometry::discCenter(size));
    backLayer_->setRadius(double(originRadius_));
    backLayer_->setFillColor(discColor());
    backLayer_->setUserInteractionEnabled(false);
    backLayer_->setHidden(true);
    addSubview(backLayer_);

    cancelBtn_ = std::make_shared<ui::Button>(geometry::cancelFrame(size));
    setImages(*cancelBtn_, chatbubble::skinImage("voice_delete_nm"),
        chatbubble::skinImage("voice_delete_pre"));
    cancelBtn_->setHidden(true);
    addSubview(cancelBtn_);

    sendBtn_ = std::make_shared<ui::Button>(geometry::sendFrame(size));
    setImages(
        *sendBtn_, chatbubble::skinImage("voice_send_nm"), chatbubble::skinImage("voice_send_pre"));
    sendBtn_->setHidden(true);
    addSubview(sendBtn_);

    mikeBtn_ = std::make_shared<ui::Button>(geometry::mikeFrame(size));
    addSubview(mikeBtn_);
    // Must come last: showLook dereferences the disc and all three buttons. It also gives the
    // microphone its first pictures.
    showLook(JTAudioPanelLook::Idle);
}

JTAudioMessagePanel::~JTAudioMessagePanel() = default;

// Connects the controls to the status machine. The panel owns its buttons and recogniser, which
// own these closures, so a strong pointer in them would form a cycle and keep the panel alive.
void JTAudioMessagePanel::wireUp()
{
    std::weak_ptr<JTAudioMessagePanel> weak
        = std::static_pointer_cast<JTAudioMessagePanel>(shared_from_this());
    // Turns a parameterless step of the status machine into a button action that does nothing once
    // the panel is gone.
    auto on = [weak](void (JTAudioMessagePanelStatus::*step)()) {
        return [weak, step](ui::Control&) {
            if (auto self = weak.lock())
                (self->status_.*step)();
        };
    };
    // The microphone needs both ends of a touch: the press arms the long-press timer, the release
    // disarms it and acts on the current status.
    mikeBtn_->addTarget(
        weak, on(&JTAudioMessagePanelStatus::touchDownMike), ui::ControlEvent::TouchDown);
    mikeBtn_->addTarget(
        weak, on(&JTAudioMessagePanelStatus::touchUpMike), ui::ControlEvent::TouchUpInside);
    cancelBtn_->addTarget(
        weak, on(&JTAudioMessagePanelStatus::touchUpCancel), ui::ControlEvent::TouchUpInside);
    sendBtn_->addTarget(
        weak, on(&JTAudioMessagePanelStatus::touchUpSend), ui::ControlEvent::TouchUpInside);

    pan_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        auto self = weak.lock();
        if (!self)
            return;
        // The machine measures drags from the panel's bottom right corner, so the point must be in
        // the panel's own coordinates.
        ui::Point p = g.locationInView(self.get());
        // A cancelled pan is handled like a lifted finger, so the drag's highlight and expansion
        // are undone in that case too.
        if (g.state() == ui::GestureState::Ended || g.state() == ui::GestureState::Cancelled)
            self->status_.panEnded(p);
        else
            self->status_.panChanged(p);
    });
    addGestureRecognizer(pan_);
}

void JTAudioMessagePanel::setAnchor(ui::Point anchor)
{
    if (anchor == anchor_)
        return;
    anchor_ = anchor;
    // Only the position changes; originFrame_ keeps the frame from construction.
    setFrame(geometry::frame(bounds().size, anchor));
}

// Follows the cancel button's current frame instead of a stored flag. With a width of 200 the
// button's left edge is at 40 at rest, giving 200 - 40 + 10 = 170; expanded it is at 30, giving
// 180.
std::int64_t JTAudioMessagePanel::xAreaSize() const
{
    return static_cast<std::int64_t>(bounds().width() - cancelBtn_->frame().x() + 10);
}

// The vertical counterpart, read from the top edge of the send button.
std::int64_t JTAudioMessagePanel::yAreaSize() const
{
    return static_cast<std::int64_t>(bounds().height() - sendBtn_->frame().y() + 10);
}

// Touches ------------------------------------------------------------------------------------

std::shared_ptr<ui::View> JTAudioMessagePanel::hitTest(ui::Point p)
{
    if (isHidden() || !isUserInteractionEnabled() || alpha() < 0.01)
        return nullptr;
    if (status_.isBegin()) {
        // Points beyond the panel's bounds count as outside the disc as well. Returning the panel
        // itself sends the touch to touchesEnded, which leads to the cancel.
        if (!geometry::isInQuarterDisc(bounds().size, p))
            return shared_from_this();
        return View::hitTest(p);
    }
    // At rest the panel's frame still covers a large area around the button, so touches there must
    // fall through to the views below.
    if (!mikeBtn_->frame().contains(p))
        return nullptr;
    return View::hitTest(p);
}

void JTAudioMessagePanel::touchesEnded(const ui::Touches& touches)
{
    // Only the first touch decides; the check protects front() on an empty set.
    if (!touches.empty())
        status_.touchEndedOnPanel(touches.front()->locationIn(this));
    View::touchesCancelled(touches);
}

// Host ---------------------------------------------------------------------------------------

bool JTAudioMessagePanel::shouldBeginTrack()
{
    auto delegate = delegate_.lock();
    // Only an explicit false refuses the press; a missing delegate and an unanswered question both
    // let it go on.
    if (!delegate)
        return true;
    return delegate->audioPanelShouldBeginTrack(*this).value_or(true);
}

void JTAudioMessagePanel::report(JTAudioPanelEvent event)
{
    // The locked pointer keeps the delegate alive until its callback has returned, even if the
    // callback drops the last other owner.
    auto delegate = delegate_.lock();
    if (!delegate)
        return;
    switch (event) {
    case JTAudioPanelEvent::TriggerFailure:
        delegate->audioPanelTriggerFailure(*this);
        break;
    case JTAudioPanelEvent::DidStart:
        delegate->audioPanelDidStart(*this);
        break;
    case JTAudioPanelEvent::DidFinish:
        delegate->audioPanelDidFinish(*this);
        break;
    case JTAudioPanelEvent::WillSend:
        delegate->audioPanelWillSend(*this);
        break;
    case JTAudioPanelEvent::WillCancel:
        delegate->audioPanelWillCancel(*this);
        break;
    case JTAudioPanelEvent::DidChangeAreaSize:
        // The sizes are read at this moment, so setExpanded has to have moved the buttons before
        // the event is reported.
        delegate->audioPanelDidChangeAreaSize(*this, { double(xAreaSize()), double(yAreaSize()) });
        break;
    case JTAudioPanelEvent::DidPlay:
        delegate->audioPanelDidPlay(*this);
        break;
    case JTAudioPanelEvent::DidPause:
        delegate->audioPanelDidPause(*this);
        break;
    }
}

bool JTAudioMessagePanel::isMicrophoneRefused()
{
    // A decided user answers before the request returns; an open prompt answers later, and
    // then the recorder decides, so only a refusal given by now counts.
    auto answer = std::make_shared<std::optional<bool>>();
    device::AudioSession::shared()->requestRecordPermission(
        [answer](bool granted) { *answer = granted; });
    // The first star reaches the optional, the second its value; has_value() must come first,
    // since an open prompt leaves the optional empty.
    return answer->has_value() && !**answer;
}

void JTAudioMessagePanel::showPermissionAlert()
{
    // The alert only informs: its delegate is empty, so nobody is told when the button is tapped.
    auto alert = std::make_shared<ui::AlertView>("", kRefusedMessage,
        std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    alert->show();
}

// Changes pictures and visibility only; the machine sets its status itself. The disc and the side
// buttons show in every look but Idle.
void JTAudioMessagePanel::showLook(JTAudioPanelLook look)
{
    bool shown = look != JTAudioPanelLook::Idle;
    backLayer_->setHidden(!shown);
    cancelBtn_->setHidden(!shown);
    sendBtn_->setHidden(!shown);
    switch (look) {
    case JTAudioPanelLook::Idle:
        setImages(*mikeBtn_, ui::Image::named("icon_voice"), ui::Image::named("voice_press"));
        break;
    case JTAudioPanelLook::Recording:
        setImages(*mikeBtn_, ui::Image::named("停止按钮"), dimmed(ui::Image::named("停止按钮")));
        break;
    case JTAudioPanelLook::Playing:
        setImages(*mikeBtn_, ui::Image::named("暂停"), ui::Image::named("暂停press"));
        break;
    case JTAudioPanelLook::ReadyToPlay:
        setImages(*mikeBtn_, chatbubble::skinImage("voice_play_nm"),
            chatbubble::skinImage("voice_play_pre"));
        break;
    }
}

// Mike arrives here when the machine clears the highlight of the button pressed first; a drag
// target is only ever Send or Cancel.
void JTAudioMessagePanel::setHighlighted(JTAudioPanelButton button, bool highlighted)
{
    switch (button) {
    case JTAudioPanelButton::Mike:
        mikeBtn_->setHighlighted(highlighted);
        break;
    case JTAudioPanelButton::Send:
        sendBtn_->setHighlighted(highlighted);
        break;
    case JTAudioPanelButton::Cancel:
        cancelBtn_->setHighlighted(highlighted);
        break;
    case JTAudioPanelButton::None:
        break;
    }
}

// Positions are absolute, not steps, so repeating the same value moves nothing further. Cancel
// slides along x and send along y, each keeping its other coordinate.
void JTAudioMessagePanel::setExpanded(bool expanded)
{
    // The changes run before animate() returns, so `this` cannot be gone.
    ui::View::animate(kExpandSeconds, [this, expanded] {
        auto c = cancelBtn_->center();
        cancelBtn_->setCenter({ geometry::cancelCenterX(expanded), c.y });
        auto s = sendBtn_->center();
        sendBtn_->setCenter({ s.x, geometry::sendCenterY(expanded) });
    });
    // The disc grows by the same 10 points that the buttons move outwards: for a width of 200 its
    // radius goes from 140 to 150.
    backLayer_->animateRadius(double(originRadius_ + (expanded ? 10 : 0)), kExpandSeconds);
}
