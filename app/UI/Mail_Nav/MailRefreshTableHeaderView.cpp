// The refresh header's views over MailRefreshState: texts, the ring, the list's top inset and
// the deferred stop of the ring's turning (on the shared clock).
#include "app/UI/Mail_Nav/MailRefreshTableHeaderView.h"

#include "app/UI/Mail_Nav/CircleView.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <numbers>
#include <utility>

namespace {

// Shared by both labels, so the status line and the time line differ only in font and position.
const ui::Color kTextColor = ui::Color::rgb(87, 108, 137);

// Builds one centred line across the header. The flexible width lets the text stay centred when
// the list, and the header with it, changes width.
std::shared_ptr<ui::Label> headerLabel(const ui::Rect& frame, const ui::Font& font)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextColor(kTextColor);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    return label;
}

}  // namespace

MailRefreshTableHeaderView::MailRefreshTableHeaderView(const ui::Rect& frame)
    : View(frame)
{
    setBackgroundColor(ui::Color::rgb(226, 231, 237));
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    lastUpdatedLabel_ = headerLabel({ 0, 10, frame.width(), 20 }, ui::Font::system(12));
    addSubview(lastUpdatedLabel_);
    statusLabel_ = headerLabel({ 0, 28, frame.width(), 20 }, ui::Font::boldSystem(13));
    addSubview(statusLabel_);
    circleView_ = std::make_shared<CircleView>(ui::Rect { 16, 5, 35, 35 });
    addSubview(circleView_);
    setState(MailRefreshState::State::Normal);
}

// Cancels a stop that is still waiting; stopTimer_ is 0 when none is.
MailRefreshTableHeaderView::~MailRefreshTableHeaderView()
{
    if (stopTimer_ != 0) {
        if (auto clock = foundation::Clock::shared())
            clock->cancel(stopTimer_);
    }
}

// The locale is fixed whatever the device uses, and hh counts to twelve, so 14:05 ends the line as
// "02:05:下午".
std::string MailRefreshTableHeaderView::lastUpdatedText(
    foundation::Date date, std::string_view timeZone)
{
    // The zh_CN locale writes the half of the day as 上午 and 下午.
    return "最后更新: " + foundation::formatDate(date, "MM/dd/yyyy hh:mm:a", timeZone, "zh_CN");
}

void MailRefreshTableHeaderView::refreshLastUpdatedDate()
{
    // A delegate that is gone and one that gives no date are treated alike: the line is emptied
    // and the text kept in the defaults is left as it was.
    std::optional<foundation::Date> date;
    if (auto d = delegate_.lock())
        date = d->egoRefreshTableHeaderDataSourceLastUpdated(*this);
    if (!date) {
        lastUpdatedLabel_->setText("");
        return;
    }
    // What goes into the defaults is the finished text, not the date, so a reader of that key gets
    // a string with the prefix in it.
    const std::string text = lastUpdatedText(*date);
    lastUpdatedLabel_->setText(text);
    if (auto defaults = foundation::UserDefaults::standard()) {
        (void)defaults->setObject(foundation::Value(text), kLastRefreshKey);
        (void)defaults->synchronize();
    }
}

void MailRefreshTableHeaderView::setState(MailRefreshState::State state)
{
    // No list is at hand here, so an inset asked for by the state machine is dropped; the ring and
    // the texts still follow.
    apply(machine_.setState(state), nullptr);
}

bool MailRefreshTableHeaderView::ownerLoading()
{
    // Without a delegate the answer is false, so the header acts as if no refresh were running.
    auto d = delegate_.lock();
    return d && d->egoRefreshTableHeaderDataSourceIsLoading(*this);
}

// Carries out what the state machine decided. The machine has already moved on when this runs, so
// progress and state are read from it, while the effects only say which views need touching. A
// null scroll skips the inset.
void MailRefreshTableHeaderView::apply(
    const MailRefreshState::Effects& effects, ui::ScrollView* scroll)
{
    if (effects.progressChanged || effects.ringReset) {
        circleView_->setProgress(machine_.progress());
        circleView_->setNeedsDisplay();
    }
    if (effects.stateChanged) {
        statusLabel_->setText(MailRefreshState::statusText(machine_.state()));
        if (machine_.state() == MailRefreshState::State::Normal && effects.ringReset)
            refreshLastUpdatedDate();
        if (machine_.state() == MailRefreshState::State::Loading)
            startTurning();
    }
    if (effects.inset && scroll)
        scroll->contentInset.top = *effects.inset;
}

void MailRefreshTableHeaderView::startTurning()
{
    // A stop left from the refresh before would fire within 0.2 s and remove the new rotation as
    // well, so it is cancelled first.
    if (stopTimer_ != 0) {
        if (auto clock = foundation::Clock::shared())
            clock->cancel(stopTimer_);
        stopTimer_ = 0;
    }
    ui::PropertyAnimation turn;
    turn.property = ui::PropertyAnimation::Property::Rotation;
    turn.from = 0;
    // One full circle in radians, so each repeat starts where the last one ended and no jump is
    // seen.
    turn.to = 2 * std::numbers::pi;
    turn.duration = 1;  // a turn a second
    // At a second a turn the ring turns for at most 250 seconds if nobody stops it.
    turn.repeatCount = 250;
    circleView_->addAnimation(kRotationKey, turn);
}

bool MailRefreshTableHeaderView::isRingTurning() const
{
    // Still true between the end of the refresh and the delayed stop, since the animation is only
    // removed then.
    return circleView_->animations().contains(kRotationKey);
}

void MailRefreshTableHeaderView::egoRefreshScrollViewWillBeginScroll(ui::ScrollView& scroll)
{
    apply(machine_.willBeginDragging(ownerLoading()), &scroll);
}

void MailRefreshTableHeaderView::egoRefreshScrollViewDidScroll(ui::ScrollView& scroll)
{
    // The delegate is asked only while a finger drags the list and the machine is not loading yet;
    // otherwise the short circuit passes false.
    const bool loading = machine_.state() != MailRefreshState::State::Loading && scroll.isDragging()
        && ownerLoading();
    apply(machine_.didScroll(
              scroll.contentOffset().y, scroll.isDragging(), loading, scroll.contentInset.top),
        &scroll);
}

void MailRefreshTableHeaderView::egoRefreshScrollViewDidEndDragging(ui::ScrollView& scroll)
{
    // A release that triggers no refresh returns before apply, so it changes no view here. When
    // one is triggered the delegate is told first, and the ring, text and inset follow after it
    // returns.
    const double y = scroll.contentOffset().y;
    MailRefreshState::Effects effects = machine_.didEndDragging(y, ownerLoading());
    if (!effects.triggerRefresh)
        return;
    if (auto d = delegate_.lock())
        d->egoRefreshTableHeaderDidTriggerRefresh(*this);
    apply(effects, &scroll);
    // The list springs back towards its old top right after this call; the header's 60
    // points are shown once that motion has started, from the main queue.
    auto weakScroll = std::static_pointer_cast<ui::ScrollView>(scroll.shared_from_this());
    // The posted task holds the list weakly, so a screen closed in between is not kept alive by
    // it.
    std::weak_ptr<ui::ScrollView> weak = weakScroll;
    foundation::RunLoop::main().post([weak] {
        auto s = weak.lock();
        // A user who has taken hold of the list again keeps control of it.
        if (!s || s->isDragging())
            return;
        // With an inset of 60 the target offset is -60: a list resting at 0 is above that and is
        // scrolled down to show the header, and one still moving is redirected there.
        if (s->contentOffset().y > -s->contentInset.top || s->isMoving())
            s->setContentOffset({ s->contentOffset().x, -s->contentInset.top }, true);
    });
}

void MailRefreshTableHeaderView::egoRefreshScrollViewDataSourceDidFinishedLoading(
    ui::ScrollView& scroll)
{
    // The inset goes first, so that 0 is the list's resting offset again. A list left at -60 then
    // glides to 0, but one under the finger is not moved.
    scroll.contentInset.top = 0;
    if (!scroll.isDragging() && scroll.contentOffset().y < 0)
        scroll.setContentOffset({ scroll.contentOffset().x, 0 }, true);
    auto clock = foundation::Clock::shared();
    if (!clock)
        return;
    // A second finish before the first stop has fired replaces it, so at most one stop is pending.
    if (stopTimer_ != 0)
        clock->cancel(stopTimer_);
    std::weak_ptr<CircleView> ring = circleView_;
    // shared_from_this needs the header to be owned by a shared_ptr when the refresh ends.
    auto self = std::static_pointer_cast<MailRefreshTableHeaderView>(shared_from_this());
    std::weak_ptr<MailRefreshTableHeaderView> weakSelf = self;
    stopTimer_ = clock->after(kStopDelaySeconds, [ring, weakSelf] {
        // The timer has fired, so its ID is forgotten; startTurning and the destructor then have
        // nothing to cancel.
        if (auto header = weakSelf.lock())
            header->stopTimer_ = 0;
        if (auto r = ring.lock())
            r->removeAllAnimations();
    });
}
