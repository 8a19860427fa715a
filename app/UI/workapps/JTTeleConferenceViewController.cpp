// The call-in conference screen. Workload: a one-second timer after the pick-up and two detail
// requests every other tick; completions hold the screen weakly.
#include "app/UI/workapps/JTTeleConferenceViewController.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/workapps/JTConferenceClock.h"
#include "app/UI/workapps/JTTeleConferenceVC.h"
#include "app/UI/workapps/internal/ConferenceLook.h"
#include "app/common/JTAvatarNewImageView.h"
#include "app/service/JTConferenceNotifications.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/NetworkState.h"

#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <utility>

using layout::scaled;

namespace {
constexpr const char* kTag = "conference";
}

std::shared_ptr<JTTeleConferenceViewController> JTTeleConferenceViewController::create(
    std::string conferenceID)
{
    // The constructor is private, so std::make_shared cannot reach it. The object must be held by
    // a shared_ptr before it loads, because viewDidLoad and the timer call shared_from_this.
    std::shared_ptr<JTTeleConferenceViewController> vc(new JTTeleConferenceViewController());
    vc->conferenceID_ = std::move(conferenceID);
    return vc;
}

JTTeleConferenceViewController::~JTTeleConferenceViewController()
{
    // A late callback would find its weak pointer empty, but the pending timer and the
    // observations would still sit in the shared clock and notification centre, so both are
    // withdrawn here.
    stopTimer();
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (auto id : observations_)
        center.removeObservation(id);
}

void JTTeleConferenceViewController::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar("Orbalt电话会议", std::nullopt, std::nullopt, "缩小", std::nullopt);
    const ui::Size screen = ui::Screen::size();
    auto root = view();
    auto background = std::make_shared<ui::ImageView>(ui::Image::named("callmeet_bg"));
    background->setFrame({ 0, 0, screen.width, screen.height });
    root->addSubview(background);

    const double side = scaled(75);
    const ui::Rect avatarFrame { (screen.width - side) / 2, scaled(150), side, side };
    root->addSubview(
        JTAvatarNewImageView::createWithContacterID(avatarFrame, conferencelook::myID()));
    // Each block is placed from the maxY of the one above it, so moving the avatar also moves the
    // host line and the notice. The host line keeps scaled(36) free on both sides and cuts a long
    // name at its tail.
    hostLabel_ = conferencelook::makeLabel(
        { scaled(36), avatarFrame.maxY() + scaled(10), screen.width - 2 * scaled(36), scaled(18) },
        12, ui::Color::white(), "主持人：" + conferencelook::myName());
    hostLabel_->setTextAlignment(ui::TextAlignment::Center);
    hostLabel_->setNumberOfLines(1);
    hostLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    root->addSubview(hostLabel_);
    notice_ = conferencelook::makeLabel(
        { 0, hostLabel_->frame().maxY() + scaled(60), screen.width, scaled(130) }, 15,
        ui::Color::white(), "您将收到来自Orbalt的回拨电话\n接听后等待其他人员加入......");
    notice_->setTextAlignment(ui::TextAlignment::Center);
    notice_->setNumberOfLines(2);
    root->addSubview(notice_);

    // The observer holds the screen weakly, since a strong capture would keep it alive for as long
    // as it stays registered, and the destructor that unregisters it would not run.
    std::weak_ptr<JTTeleConferenceViewController> weak
        = std::static_pointer_cast<JTTeleConferenceViewController>(shared_from_this());
    observations_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
        this, kMeetingPickUpNtf, [weak](const foundation::Notification&) {
            if (auto self = weak.lock())
                self->meetingPickUp();
        }));
    // Set at load, which comes before viewWillAppear, so a close made there for want of a network
    // is not overwritten.
    isOpen_ = true;
}

void JTTeleConferenceViewController::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    // Checked on each appearance, not just the first. The screen leaves without animation, as it
    // is not yet fully shown.
    if (NSUtil::networkType() == NSUtil::kNetworkTypeNone)
        close(false);
}

// Swaps the waiting notice for the clock and the end button, then starts the timer. It may run
// again: the notice is already gone, the label and button are made only once, and ticks_ is not
// reset, so the clock goes on from where it was. It does not set isMemberIn_; unless setIsMemberIn
// has made that true, the clock runs but nothing is polled.
void JTTeleConferenceViewController::meetingPickUp()
{
    foundation::logInfo(kTag, std::to_string(isMemberIn_ ? 1 : 0) + ":接入电话会议");
    if (notice_) {
        notice_->removeFromSuperview();
        notice_.reset();
    }
    const ui::Size screen = ui::Screen::size();
    if (!timeLabel_) {
        timeLabel_ = conferencelook::makeLabel({ (screen.width - 100) / 2, 5, 100, 20 }, 16,
            ui::Color::rgb(92, 154, 254), jtconference::runningClockText(0));
        timeLabel_->setTextAlignment(ui::TextAlignment::Center);
        view()->addSubview(timeLabel_);
    }
    if (!endButton_) {
        // On a 667-point-high screen bottom is 603 and the button's top is 523 - scaled(40); at a
        // height of 736 the deduction is 62, which gives 674 and 594 - scaled(40).
        const double bottom = screen.height - (screen.height == 736 ? 62 : 64);
        endButton_ = std::make_shared<ui::Button>(
            ui::Rect { (screen.width - 80) / 2, bottom - scaled(40) - 80, 80, 80 });
        endButton_->setBackgroundColor(ui::Color::rgb(235, 60, 50));
        // The screen owns the button and the button owns this action, so a strong capture would be
        // a cycle that keeps both alive.
        std::weak_ptr<JTTeleConferenceViewController> weak
            = std::static_pointer_cast<JTTeleConferenceViewController>(shared_from_this());
        endButton_->addAction(
            [weak](ui::Control&) {
                if (auto self = weak.lock())
                    self->teleConferenceWillEnd();
            },
            ui::ControlEvent::TouchUpInside);
        view()->addSubview(endButton_);
    }
    startTimer();
}

// Arms a single one-second shot that arms its successor when it fires. Cancelling first keeps at
// most one shot pending, so a second pick-up does not make the clock run at double speed.
void JTTeleConferenceViewController::startTimer()
{
    stopTimer();
    std::weak_ptr<JTTeleConferenceViewController> weak
        = std::static_pointer_cast<JTTeleConferenceViewController>(shared_from_this());
    timer_ = foundation::Clock::shared()->after(1.0, [weak] {
        if (auto self = weak.lock()) {
            // The shot that has just fired is forgotten first, so startTimer does not cancel a
            // spent ID. The next one is armed before the update; the other way round, a stop made
            // during the update would be undone.
            self->timer_ = 0;
            self->startTimer();
            self->updateSeconds();
        }
    });
}

void JTTeleConferenceViewController::stopTimer()
{
    // Zero means no timer, which is also what isTimerRunning tests. Repeated calls do nothing, so
    // close, viewDidDisappear and the destructor can each stop it.
    if (timer_ != 0)
        foundation::Clock::shared()->cancel(timer_);
    timer_ = 0;
}

void JTTeleConferenceViewController::updateSeconds()
{
    // Time is counted in ticks and not read from a clock, so late shots make the display lag.
    // While the user is in, polls go out at ticks 2, 4, 6 and so on.
    ++ticks_;
    if (timeLabel_)
        timeLabel_->setText(jtconference::callInClockText(ticks_));
    if (isMemberIn_ && ticks_ % 2 == 0)
        getDataOnline();
}

// First half of a poll: its answer replaces the member list, and only then does the second request
// go out. A failure keeps the old list and skips the second request.
void JTTeleConferenceViewController::getDataOnline()
{
    std::weak_ptr<JTTeleConferenceViewController> weak
        = std::static_pointer_cast<JTTeleConferenceViewController>(shared_from_this());
    JTPlatformManager::getTeleConferenceInfo(
        conferenceID_,
        [weak](const foundation::Value& detail) {
            auto self = weak.lock();
            if (!self)
                return;
            // An answer without a members array empties the list, and teleConferenceWillEnd then
            // closes without asking.
            self->members_
                = detail["members"].isArray() ? detail["members"].array() : foundation::Array {};
            self->refreshTeleConferenceVC();
        },
        [](const JTError&) { foundation::logWarning(kTag, "获取会议详情失败"); });
}

// Second half of a poll. Unlike the first, it takes over only a non-empty list, so an empty answer
// here leaves what getDataOnline has just stored.
void JTTeleConferenceViewController::refreshTeleConferenceVC()
{
    std::weak_ptr<JTTeleConferenceViewController> weak
        = std::static_pointer_cast<JTTeleConferenceViewController>(shared_from_this());
    JTPlatformManager::getTeleConferenceInfo(
        conferenceID_,
        [weak](const foundation::Value& detail) {
            auto self = weak.lock();
            if (self && detail["members"].isArray() && !detail["members"].array().empty())
                self->members_ = detail["members"].array();
        },
        [](const JTError&) { foundation::logWarning(kTag, "获取会议详情失败"); });
}

void JTTeleConferenceViewController::teleConferenceWillEnd()
{
    // With no members known, as before the first answer, the screen closes at once: no question is
    // asked and no end request is sent.
    if (members_.empty()) {
        close(true);
        return;
    }
    auto alert = std::make_shared<ui::AlertView>("提示", "确定要挂断电话",
        std::weak_ptr<ui::AlertViewDelegate> {}, "取消", std::vector<std::string> { "确定" });
    alert->setTag(kEndAlertTag);
    std::weak_ptr<JTTeleConferenceViewController> weak
        = std::static_pointer_cast<JTTeleConferenceViewController>(shared_from_this());
    // Read before the handler is made, so the handler captures a plain number. Capturing the alert
    // in its own handler would make it own itself.
    const long cancel = alert->cancelButtonIndex();
    alert->handler = [weak, cancel](long index) {
        if (auto self = weak.lock(); self && index != cancel)
            self->endConference();
    };
    alert->show();
}

// The screen closes only when the server confirms. After a failure the screen and its timer stay
// as they are, and the user can press the button again.
void JTTeleConferenceViewController::endConference()
{
    std::weak_ptr<JTTeleConferenceViewController> weak
        = std::static_pointer_cast<JTTeleConferenceViewController>(shared_from_this());
    JTPlatformManager::endTeleConference(
        conferenceID_,
        [weak] {
            if (auto self = weak.lock())
                self->close(true);
        },
        [](const JTError&) { foundation::logWarning(kTag, "结束会议失败"); });
}

void JTTeleConferenceViewController::leftBtnPressed()
{
    close(true);
}

void JTTeleConferenceViewController::close(bool animated)
{
    // The state changes before the dismissal, so isOpen() already answers false while the screen
    // is still going away. viewDidDisappear then repeats both steps without effect.
    isOpen_ = false;
    stopTimer();
    // The screen is the root of the navigation controller the list presented.
    if (auto nav = navigationController())
        nav->dismissViewController(animated);
    else
        dismissViewController(animated);
}

void JTTeleConferenceViewController::viewDidDisappear(bool animated)
{
    RXBaseViewController::viewDidDisappear(animated);
    // Something presented over this screen also makes it disappear, but it is coming back, so the
    // clock and the polling go on.
    if (presentedViewController())
        return;
    // Dismissed by someone else: gone all the same.
    isOpen_ = false;
    stopTimer();
}
