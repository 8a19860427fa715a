/*
 * Draws the voice page and turns what the state machine reports into changes to labels, buttons,
 * images and layers. Taps travel from the buttons through weakly held targets to the action
 * methods, which pass them to the machine; its answers come back through the Host overrides. The
 * constructor builds the fixed views, and create() must then call wireUp() to give the buttons
 * their actions. Halo, ripples and ring share the big button's centre, so the order of the
 * subviews decides which of them is covered.
 */
#include "app/UI/urgent/JTJMXAudioRecordView.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/chat/JTAudioMessagePanel.h"
#include "app/UI/urgent/JTJMXRecordLayers.h"
#include "app/common/Alert.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <vector>

namespace {

const ui::Color kGrey = ui::Color::rgb(220, 220, 220);
const ui::Color kRed = ui::Color::rgb(255, 0, 0);
const ui::Color kHalo = ui::Color::rgb(245, 218, 33);
// The button spans y 168 to 268, so its centre is at 218. Halo, button and icon are all placed
// from these two values and move together.
constexpr double kButtonY = 168;
constexpr double kButtonSide = 100;

}  // namespace

// Two steps are needed because shared_from_this() has no owner until make_shared has returned. A
// view made by the constructor alone has buttons without actions.
std::shared_ptr<JTJMXAudioRecordView> JTJMXAudioRecordView::create(
    const ui::Rect& frame, std::filesystem::path folder)
{
    auto view = std::make_shared<JTJMXAudioRecordView>(frame, std::move(folder));
    view->wireUp();
    return view;
}

// The machine receives *this while the labels and buttons are still null, so it must not call the
// Host during its own creation.
JTJMXAudioRecordView::JTJMXAudioRecordView(const ui::Rect& frame, std::filesystem::path folder)
    : View(frame)
    , state_(JTJMXAudioRecordState::create(*this, std::move(folder), ui::Screen::bounds().width()))
{
    const double w = frame.width(), h = frame.height();
    const double s = double(layout::layoutScaleFactor());
    setBackgroundColor(ui::Color::white());

    // Only the width follows the scale factor. With w = 320 and s = 1 the label starts at x = 110
    // and is 100 wide; half the width is taken off the middle, so it stays centred for other
    // factors too.
    timeLabel_ = std::make_shared<ui::Label>(ui::Rect { w / 2 - 50 * s, 20, 100 * s, 10 });
    timeLabel_->setText(JTJMXAudioRecordState::clockText(0));
    timeLabel_->setFont(ui::Font::system(10));
    timeLabel_->setTextColor(kGrey);
    timeLabel_->setTextAlignment(ui::TextAlignment::Center);
    addSubview(timeLabel_);

    // Added before the button so that it lies beneath it.
    halo_ = JTIndicatorLayer::create(kHalo, false, { w / 2, kButtonY + kButtonSide / 2 });
    addSubview(halo_);

    recordBtn_ = std::make_shared<ui::Button>(
        ui::Rect { (w - kButtonSide) / 2, kButtonY, kButtonSide, kButtonSide });
    recordBtn_->setCornerRadius(kButtonSide / 2);
    recordBtn_->setClipsToBounds(true);
    recordBtn_->setBackgroundColor(ui::Color::rgb(245, 218, 34));
    addSubview(recordBtn_);

    // The icon is a sibling above the button, not its child, so it must refuse touches or it would
    // take the taps meant for the button. Its 40 points leave 30 above and 30 below within the
    // button's 100.
    icon_ = std::make_shared<ui::ImageView>(ui::Rect { w / 2 - 14, kButtonY + 30, 28, 40 });
    icon_->setImage(ui::Image::named("jmx_microphone"));
    icon_->setUserInteractionEnabled(false);
    addSubview(icon_);

    // Placed from the bottom edge: with h = 500 this button covers y 370 to 405 and the send
    // button 430 to 470. Both stay hidden until the machine asks for the controls.
    deleteBtn_ = std::make_shared<ui::Button>(ui::Rect { (w - 35) / 2, h - 130, 35, 35 });
    deleteBtn_->setBackgroundImage(ui::Image::named("jmx_delete"));
    deleteBtn_->setHidden(true);
    addSubview(deleteBtn_);

    sendBtn_ = std::make_shared<ui::Button>(ui::Rect { 10, h - 70, w - 20, 40 });
    sendBtn_->setTitle("发出");
    sendBtn_->setTitleColor(ui::Color::rgb(230, 103, 0));
    sendBtn_->setBackgroundColor(ui::Color::rgb(255, 228, 40));
    sendBtn_->titleLabel().setFont(ui::Font::system(16));
    sendBtn_->titleLabel().setTextAlignment(ui::TextAlignment::Center);
    sendBtn_->setCornerRadius(3);
    sendBtn_->setHidden(true);
    addSubview(sendBtn_);
}

JTJMXAudioRecordView::~JTJMXAudioRecordView() = default;

void JTJMXAudioRecordView::wireUp()
{
    // The buttons belong to the view and keep their handlers, so a strong pointer here would form
    // a cycle and the view would never be freed.
    std::weak_ptr<JTJMXAudioRecordView> weak
        = std::static_pointer_cast<JTJMXAudioRecordView>(shared_from_this());
    // Makes a handler from a member function. The locked pointer keeps the view alive until the
    // action has returned.
    auto on = [weak](void (JTJMXAudioRecordView::*action)()) {
        return [weak, action](ui::Control&) {
            if (auto self = weak.lock())
                ((*self).*action)();
        };
    };
    recordBtn_->addTarget(
        weak, on(&JTJMXAudioRecordView::AudioRecordClick), ui::ControlEvent::TouchUpInside);
    deleteBtn_->addTarget(
        weak, on(&JTJMXAudioRecordView::deleteRecordedAudio), ui::ControlEvent::TouchUpInside);
    sendBtn_->addTarget(
        weak, on(&JTJMXAudioRecordView::JMXMessageWillSend), ui::ControlEvent::TouchUpInside);
}

int JTJMXAudioRecordView::rippleCount() const
{
    // The halo has the same class as the ripples, so isRipple() has to tell them apart.
    int n = 0;
    for (const auto& v : subviews())
        if (auto layer = std::dynamic_pointer_cast<JTIndicatorLayer>(v))
            n += layer->isRipple();
    return n;
}

int JTJMXAudioRecordView::dotCount() const
{
    int n = 0;
    for (const auto& v : subviews())
        n += std::dynamic_pointer_cast<JTJMXVoiceWaveLayer>(v) != nullptr;
    return n;
}

// Host ----------------------------------------------------------------------------------------

void JTJMXAudioRecordView::showIcon(JTJMXAudioRecordState::Icon icon)
{
    const char* name = icon == JTJMXAudioRecordState::Icon::Microphone ? "jmx_microphone"
        : icon == JTJMXAudioRecordState::Icon::Stop                    ? "jmx_stop"
                                                                       : "jmx_play";
    icon_->setImage(ui::Image::named(name));
}

void JTJMXAudioRecordView::setControlsShown(bool shown)
{
    deleteBtn_->setHidden(!shown);
    sendBtn_->setHidden(!shown);
}

void JTJMXAudioRecordView::setClock(const std::string& text, bool red)
{
    timeLabel_->setText(text);
    timeLabel_->setTextColor(red ? kRed : kGrey);
    timeLabel_->setNeedsDisplay();
}

void JTJMXAudioRecordView::setHaloShown(bool shown)
{
    halo_->setHidden(!shown);
}

void JTJMXAudioRecordView::startRipple()
{
    auto ripple = JTIndicatorLayer::create(kHalo, true, recordBtn_->center());
    // Under the button and, while playing, under the ring too.
    const ui::View* above = recordBtn_.get();
    // The ring sits below the button, so going below the ring puts the ripple under both. A ring
    // that has left the panel cannot serve as the reference view.
    if (ring_ && ring_->superview())
        above = ring_.get();
    insertSubviewBelow(ripple, above);
}

void JTJMXAudioRecordView::addDots(const std::vector<JTJMXAudioRecordState::Dot>& dots)
{
    // The screen's width, not the frame's, because the machine was created with that same measure.
    const double width = ui::Screen::bounds().width();
    for (const auto& d : dots)
        addSubview(JTJMXVoiceWaveLayer::create(d.opacity, d.radius, d.duration, d.position, width));
}

void JTJMXAudioRecordView::removeAnimations()
{
    // Each ripple and dot takes itself away when its animation is removed.
    auto children = subviews();
    // The loop runs over a copy of the list, since children leave the panel while it runs. Both
    // keys are tried on each child, so no type test is needed.
    for (const auto& v : children) {
        v->removeAnimation(JTIndicatorLayer::kRippleKey);
        v->removeAnimation(JTJMXVoiceWaveLayer::kWaveKey);
    }
}

void JTJMXAudioRecordView::setRingShown(bool shown)
{
    // An old ring goes even when a new one is wanted, so there is at most one and each showing
    // starts with a fresh view.
    if (ring_) {
        ring_->removeFromSuperview();
        ring_.reset();
    }
    if (!shown)
        return;
    // At 130 points against the button's 100, the ring shows 15 points all round from beneath it.
    ring_ = std::make_shared<JTProcessView>(ui::Rect { 0, 0, 130, 130 });
    ring_->setCenter(recordBtn_->center());
    insertSubviewBelow(ring_, recordBtn_.get());
}

void JTJMXAudioRecordView::setRingProgress(double progress)
{
    // Progress that arrives without a ring is dropped.
    if (ring_)
        ring_->setProcess(progress);
}

void JTJMXAudioRecordView::toast(const std::string& text)
{
    // The toast needs a window; a page that is not in one shows nothing.
    if (auto* w = window())
        Alert::showPopInfoWithTimeout(w->shared_from_this(), text);
}

void JTJMXAudioRecordView::showRefusedAlert()
{
    auto alert = std::make_shared<ui::AlertView>("", kRefusedMessage,
        std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    alert->show();
}

void JTJMXAudioRecordView::setSendEnabled(bool enabled)
{
    sendBtn_->setEnabled(enabled);
}

void JTJMXAudioRecordView::send(
    const std::string& path, const std::string& name, const std::string& length)
{
    // The composer is held weakly. If it is gone, the recording is handed to nobody.
    if (auto d = delegate_.lock())
        d->JMXAudioSend(path, name, length);
}
