// The recording indicator's views over its clock. The wave's timer is the only clock: each
// level question moves the running time on by 0.2 s, so the label, the warning and the
// time-out follow the ticks the wave actually made.
#include "app/UI/chat/JTAudioIndicator.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/account/JTProfile.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

#include <limits>

namespace {

// The time's grey; on the strip it is swapped for the grey that reads there (see setGreyText).
const ui::Color kGrey = ui::Color::rgb(153, 153, 153);
const ui::Color kWarning = ui::Color::rgb(255, 0, 0);

ui::Color stripColor()
{
    auto profile = JTProfile::shareInstance();
    if (!profile)
        return ui::Color::rgb(58, 150, 236);
    auto c = profile->getSkinColorWithType("bgcor6");
    return ui::Color { c.red, c.green, c.blue, c.alpha };
}

}  // namespace

std::shared_ptr<JTAudioIndicator> JTAudioIndicator::create(
    const ui::Rect& frame, std::int64_t xBoundary4Content)
{
    auto indicator = std::make_shared<JTAudioIndicator>(frame, xBoundary4Content);
    indicator->voiceIndicator_->setDelegate(
        std::static_pointer_cast<VoiceWaveViewDelegate>(indicator));
    return indicator;
}

JTAudioIndicator::JTAudioIndicator(const ui::Rect& frame, std::int64_t xBoundary4Content)
    : View(frame)
    , xBoundary4Content_(xBoundary4Content)
{
    setBackgroundColor(ui::Color::white());
    setBorderWidth(1);
    setBorderColor(ui::Color::rgb(220, 220, 220));

    const double h = frame.height();
    contentView_ = std::make_shared<ui::View>();
    contentView_->setBackgroundColor(stripColor());
    contentView_->setCornerRadius(h / 2);
    contentView_->setClipsToBounds(true);
    addSubview(contentView_);

    voiceIndicator_
        = std::make_shared<JTVoiceWaveView>(ui::Rect { 0, 0, double(xBoundary4Content), h });
    contentView_->addSubview(voiceIndicator_);

    timeLb_ = std::make_shared<ui::Label>();
    timeLb_->setFont(ui::Font::system(12));
    timeLb_->setTextAlignment(ui::TextAlignment::Center);
    timeLb_->setText("0:00");
    contentView_->addSubview(timeLb_);
    setGreyText();
    layoutSubviews();
}

void JTAudioIndicator::layoutSubviews()
{
    const double h = bounds().height();
    const auto width = double(xBoundary4Content_);
    contentView_->setFrame({ 0, 0, width, h });
    auto wave = voiceIndicator_->bounds().size;
    voiceIndicator_->setCenter({ width - wave.width / 2, h / 2 });
    timeLb_->setFrame({ width - 100, 0, 100, h });
}

void JTAudioIndicator::setXBoundary4Content(std::int64_t x)
{
    if (x == xBoundary4Content_)
        return;
    xBoundary4Content_ = x;
    // The changes run before animate() returns, so `this` cannot be gone.
    ui::View::animate(duration_, [this] { layoutSubviews(); });
}

// Clock --------------------------------------------------------------------------------------

std::optional<std::int64_t> JTAudioIndicator::voicePowerNow()
{
    constexpr std::int64_t kNothing = std::numeric_limits<std::int64_t>::max();
    auto tick = clock_.tick();
    if (tick.timedOut) {
        finish();
        if (auto delegate = delegate_.lock())
            delegate->audioIndicatorDidTimeout(*this);
        return kNothing;
    }
    if (tick.grewTo)
        updateTimeLb(*tick.grewTo);
    auto delegate = delegate_.lock();
    if (!delegate)
        return kNothing;
    return delegate->voicePowerNow().value_or(kNothing);
}

void JTAudioIndicator::updateTimeLb(std::int64_t seconds)
{
    auto text = clock_.textFor(seconds);
    timeLb_->setText(text.text);
    if (!text.isWarning)
        return;
    timeLb_->setTextColor(kWarning);
    if (auto delegate = delegate_.lock())
        delegate->audioIndicatorWillOvertime(*this, text.secondsLeft);
}

void JTAudioIndicator::setGreyText()
{
    // A mid grey has the lightness of every skin's strip (blue, green, gold alike) and vanishes
    // on it; the text takes the grey or white that reads on the strip shown.
    timeLb_->setTextColor(colorex::readableTextColor(kGrey, contentView_->backgroundColor()));
}

// Modes --------------------------------------------------------------------------------------

void JTAudioIndicator::start()
{
    voiceIndicator_->start();
    updateTimeLb(static_cast<std::int64_t>(clock_.performTime));
}

void JTAudioIndicator::finish()
{
    clock_.finish();
    voiceIndicator_->stop();
    setGreyText();
    updateTimeLb(static_cast<std::int64_t>(clock_.recordTime));
}

void JTAudioIndicator::pause()
{
    updateTimeLb(static_cast<std::int64_t>(clock_.recordTime));
    voiceIndicator_->stop();
}

void JTAudioIndicator::stop()
{
    clock_.is4Record = true;
    voiceIndicator_->stop();
    clock_.stop();
    setGreyText();
    updateTimeLb(0);
}
