/*
 * Turns a repeating timer into a moving level wave. Each tick fetches a level from the delegate,
 * puts it in the ring shared by all waves and asks for a redraw, which reads six levels back from
 * this view's head. One flag keeps adding and drawing from running inside each other.
 */
#include "app/UI/chat/JTVoiceWaveView.h"

#include "app/UI/chat/JTVoiceWaveViewShape.h"
#include "platform/ui/GraphicsContext.h"

#include <limits>

JTVoiceWaveView::JTVoiceWaveView(const ui::Rect& frame)
    : View(frame)
{
    setBackgroundColor(ui::Color::clear());
}

JTVoiceWaveView::~JTVoiceWaveView()
{
    stop();
}

void JTVoiceWaveView::start()
{
    stop();
    // The timer's block holds the view weakly, so a running timer does not keep it alive and the
    // destructor can stop the ticks.
    std::weak_ptr<JTVoiceWaveView> weak
        = std::static_pointer_cast<JTVoiceWaveView>(shared_from_this());
    timer_ = foundation::Timer::scheduled(kTickSeconds, true, [weak](foundation::Timer&) {
        if (auto self = weak.lock())
            self->updateWave();
    });
}

void JTVoiceWaveView::stop()
{
    if (!timer_)
        return;
    timer_->invalidate();
    timer_.reset();
}

bool JTVoiceWaveView::addVoicePower(std::int64_t level)
{
    if (isInUpdate_)
        return false;
    isInUpdate_ = true;
    JTVoiceWaveShared::add(head_, tail_, level);
    isInUpdate_ = false;
    return true;
}

void JTVoiceWaveView::updateWave()
{
    auto delegate = delegate_.lock();
    if (!delegate)
        return;
    auto level = delegate->voicePowerNow();
    if (!level)
        return;
    // 80 makes a crest of zero, whereas the raw maximum would be capped and give a huge one.
    addVoicePower(*level == std::numeric_limits<std::int64_t>::max() ? kSilentLevel : *level);
    setNeedsDisplay();
}

void JTVoiceWaveView::drawRect(ui::GraphicsContext& g, const ui::Rect&)
{
    if (isInUpdate_)
        return;
    isInUpdate_ = true;
    const ui::Size size = bounds().size;
    auto crests = JTVoiceWaveShared::nextCrests(head_, size.height);
    for (const auto& line : JTVoiceWaveShape::kLines) {
        g.strokePath(JTVoiceWaveShape::linePath(crests, size.width, size.height, line.percent),
            line.lineWidth, JTVoiceWaveShape::lineColor(line.alpha), ui::LineJoin::Round);
    }
    isInUpdate_ = false;
}
