// The corp's transition page. Its count-down is a chain of one-second calls on the clock; each
// call holds the page, so a started page lives until the count reaches 0 even when its owner
// let it go, and the completion runs at most once (skip forgets it).
#include "app/shell/JTTransitionalPageView.h"

#include "app/Categories/ui/LayoutScale.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

using layout::widthScaled;

constexpr double kTickSeconds = 1;

}  // namespace

// Keeping the texts does not show them: setView() works from its own arguments, so until it is
// called the page has the default picture, an empty logo view and no slogan.
std::shared_ptr<JTTransitionalPageView> JTTransitionalPageView::create(
    std::string backImageURL, std::string logoURL, std::string slogan, const ui::Rect& frame)
{
    // The page has to be owned by a shared_ptr before its count-down starts, because
    // scheduleTick() calls shared_from_this().
    auto page = std::make_shared<JTTransitionalPageView>(frame);
    page->backImageURL_ = std::move(backImageURL);
    page->logoURL_ = std::move(logoURL);
    page->sloganText_ = std::move(slogan);
    return page;
}

JTTransitionalPageView::JTTransitionalPageView(const ui::Rect& frame)
    : ui::View(frame)
{
    // No shared_ptr owns the page yet at this point, so nothing in build() may use
    // weak_from_this(); the skip buttons need it and can only be made later, in
    // removeOutDelayed().
    build();
}

JTTransitionalPageView::~JTTransitionalPageView()
{
    stopTimer();
}

std::string JTTransitionalPageView::defaultPictureName(double height)
{
    // Only exact heights match: 667 gives transition_750_1334, while 480 or 812 falls through to
    // transition_640_960.
    if (height == 568)
        return "transition_640_1136";
    if (height == 667)
        return "transition_750_1334";
    if (height == 736)
        return "transition_1242_2208";
    return "transition_640_960";
}

void JTTransitionalPageView::build()
{
    backImageDefault_ = ui::Image::named(defaultPictureName(ui::Screen::bounds().size.height));
    backImageView_ = std::make_shared<ui::ImageView>(bounds());
    backImageView_->setImage(backImageDefault_);
    addSubview(backImageView_);

    // The radius of 37.5 is half the side of 75, which makes the clipped logo a circle. On a
    // 320-point screen its centre is at 122.5 + 37.5 = 160, the middle of the width.
    const double side = widthScaled(75);
    logoImageView_ = std::make_shared<ui::ImageView>(
        ui::Rect { widthScaled(122.5), widthScaled(125), side, side });
    logoImageView_->setCornerRadius(widthScaled(37.5));
    logoImageView_->setClipsToBounds(true);
    backImageView_->addSubview(logoImageView_);

    sloganLabel_ = std::make_shared<ui::Label>();
    sloganLabel_->setTextColor(ui::Color::white());
    backImageView_->addSubview(sloganLabel_);
}

void JTTransitionalPageView::setView(
    const std::string& backImageURL, const std::string& logoURL, const std::string& slogan)
{
    ui::ImageLoadOptions retry;
    retry.retryFailed = true;
    // An empty address skips the load and clears nothing, so a picture set by an earlier call
    // stays.
    if (!backImageURL.empty())
        ui::setImageWithURL(*backImageView_, backImageURL, backImageDefault_, nullptr, retry);
    if (!logoURL.empty())
        ui::setImageWithURL(*logoImageView_, logoURL, nullptr, nullptr, retry);

    sloganLabel_->setFont(ui::Font::system(std::floor(widthScaled(22))));
    sloganLabel_->setText(slogan);
    // The huge limits let the label report its natural size. The frame then fixes that size and
    // the centre places it: on a 320-point screen the logo ends at 125 + 75 = 200, so the text's
    // top is at 295 whatever its height.
    const ui::Size text = sloganLabel_->sizeThatFits({ 1e6, 1e6 });
    const ui::Rect logo = logoImageView_->frame();
    sloganLabel_->setFrame({ 0, 0, text.width, text.height });
    sloganLabel_->setCenter({ logo.origin.x + logo.size.width / 2,
        logo.origin.y + logo.size.height + widthScaled(95) + text.height / 2 });
}

// Calling this again restarts the count at kCountdownSeconds and replaces the completion; the
// earlier one is dropped without running. The buttons are made on the first call and reused.
void JTTransitionalPageView::removeOutDelayed(std::function<void()> completion)
{
    currentSecond_ = kCountdownSeconds;
    removeFinished_ = std::move(completion);
    if (!skipBtn_) {
        skipBtn_ = std::make_shared<ui::Button>(
            ui::Rect { widthScaled(225), widthScaled(13), widthScaled(82), widthScaled(25) });
        skipBtn_->setBackgroundImage(ui::Image::named("btn_pass_1"));
        skipBtn_->titleLabel().setFont(ui::Font::system(std::floor(widthScaled(10))));
        // The page owns the buttons and they own this action, so a strong capture would be a cycle
        // that keeps the page alive for good.
        std::weak_ptr<ui::View> weakSelf = weak_from_this();
        auto skip = [weakSelf](ui::Control&) {
            if (auto self = std::static_pointer_cast<JTTransitionalPageView>(weakSelf.lock()))
                self->skipClick();
        };
        skipBtn_->addAction(skip, ui::ControlEvent::TouchUpInside);
        addSubview(skipBtn_);
        // Over the visible button and larger, so a tap near it skips too.
        skipAreaBtn_ = std::make_shared<ui::Button>(
            ui::Rect { widthScaled(215), widthScaled(3), widthScaled(102), widthScaled(45) });
        // The area reaches 10 design points past the button on each side: 215 to 317 by 3 to 48
        // around 225 to 307 by 13 to 38.
        skipAreaBtn_->addAction(skip, ui::ControlEvent::TouchUpInside);
        addSubview(skipAreaBtn_);
    }
    updateSkipTitle();
    // The old call is cancelled before clock_ is assigned, since its id belongs to the clock that
    // issued it.
    stopTimer();
    clock_ = foundation::Clock::shared();
    scheduleTick();
}

void JTTransitionalPageView::scheduleTick()
{
    auto clock = clock_.lock();
    if (!clock)
        return;
    auto self = std::static_pointer_cast<JTTransitionalPageView>(shared_from_this());
    timer_ = clock->after(kTickSeconds, [self] {
        // This call has fired, so its id is cleared first; otherwise stopTimer() in
        // updateSeconds() would cancel a spent id.
        self->timer_ = 0;
        self->updateSeconds();
        if (self->currentSecond_ > 0)
            self->scheduleTick();
    });
}

void JTTransitionalPageView::stopTimer()
{
    if (auto clock = clock_.lock(); clock && timer_)
        clock->cancel(timer_);
    timer_ = 0;
}

void JTTransitionalPageView::updateSkipTitle()
{
    char title[64];
    // A count of 2 reads "还有2秒 跳过". The buffer fits any count: 16 bytes of UTF-8 text, at most 20
    // for the number, and the terminator.
    std::snprintf(title, sizeof title, "还有%lld秒 跳过", static_cast<long long>(currentSecond_));
    skipBtn_->setTitle(title);
}

void JTTransitionalPageView::updateSeconds()
{
    // Before removeOutDelayed() the count is 0, so a stray call ends here and never reaches
    // updateSkipTitle() while skipBtn_ is still null.
    if (currentSecond_ <= 0)
        return;
    // From 2, the first tick shows 1 and returns below; the second reaches 0, removes the page and
    // runs the completion.
    --currentSecond_;
    updateSkipTitle();
    if (currentSecond_ > 0)
        return;
    stopTimer();
    removeFromSuperview();
    // The member is emptied before the call, so neither a later tick nor a skip can run the same
    // completion again.
    if (auto finished = std::exchange(removeFinished_, nullptr))
        finished();
}

void JTTransitionalPageView::skipClick()
{
    removeFromSuperview();
    // The timer runs on to 0 and then finds nothing to run.
    if (auto finished = std::exchange(removeFinished_, nullptr))
        finished();
}
