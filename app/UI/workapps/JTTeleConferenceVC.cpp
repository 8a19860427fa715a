// The running conference screen. Workload: a one-second timer on the shared clock, an online-
// state request every other tick, and a tile layout after each answer that reuses at most five
// spare tiles. Call order: the screen is made by create(), its view loads when shown; every
// request's completion holds the screen weakly, so a screen that left answers nothing.
#include "app/UI/workapps/JTTeleConferenceVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/workapps/JTConferenceClock.h"
#include "app/UI/workapps/JTConferenceMembers.h"
#include "app/UI/workapps/JTConferenceTileWalk.h"
#include "app/UI/workapps/internal/ConferenceLook.h"
#include "app/account/JTProfile.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/models/JTModels.h"
#include "app/common/Alert.h"
#include "app/common/JTAvatarNewImageView.h"
#include "app/common/JTNavigationStyle.h"
#include "app/service/JTConferenceNotifications.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <utility>

using conferencelook::w;
using layout::scaled;

namespace {

constexpr const char* kTag = "conference";

std::string hostOf(std::string_view url)
{
    std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    return std::string(rest.substr(0, rest.find(':')));
}

// The screen's numbers: 0 none, 1 mobile data, 2 Wi-Fi.
int statusNumber(foundation::NetworkStatus status)
{
    switch (status) {
    case foundation::NetworkStatus::NotReachable:
        return 0;
    case foundation::NetworkStatus::ReachableViaWWAN:
        return 1;
    case foundation::NetworkStatus::ReachableViaWiFi:
        return 2;
    }
    // A value that matches none of the cases counts as no network.
    return 0;
}

}  // namespace

std::shared_ptr<JTTeleConferenceVC> JTTeleConferenceVC::create(bool isCaller, bool isMemberIn,
    std::shared_ptr<JTContacter> presentor, std::string conferenceID)
{
    // The fields are filled before the view loads, because buildViews reads isCaller_ and
    // presentor_ to decide what to build. A null presentor is allowed: the signed-in user is then
    // shown as host.
    std::shared_ptr<JTTeleConferenceVC> vc(new JTTeleConferenceVC());
    vc->isCaller_ = isCaller;
    vc->isMemberIn_ = isMemberIn;
    vc->presentor_ = std::move(presentor);
    vc->conferenceID_ = std::move(conferenceID);
    return vc;
}

// The handlers hold the screen weakly and would do nothing after this, but their entries were
// registered under this object's address and must not outlive it. reach_ is null when the view
// never loaded.
JTTeleConferenceVC::~JTTeleConferenceVC()
{
    stopTimer();
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (auto id : observations_)
        center.removeObservation(id);
    if (reach_)
        reach_->stopNotifier();
}

// Building ----

void JTTeleConferenceVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    // From here on the conference list refuses to start an instant conference. removeAllView and
    // viewDidDisappear set the status back.
    if (auto profile = JTProfile::shareInstance())
        profile->setTeleconferenceStatus(std::string(kConferenceInTag));
    // The views come before the observers, because updateWithReachability uses banner_ without a
    // check.
    buildViews();
    std::weak_ptr<JTTeleConferenceVC> weak
        = std::static_pointer_cast<JTTeleConferenceVC>(shared_from_this());
    auto& center = foundation::NotificationCenter::defaultCenter();
    observations_.push_back(
        center.addObserver(this, kMeetingPickUpNtf, [weak](const foundation::Notification&) {
            if (auto self = weak.lock())
                self->meetingPickUp();
        }));
    // An end announced by notification takes the same way out as an end by the host on this
    // screen.
    observations_.push_back(
        center.addObserver(this, kMeetingEndNtf, [weak](const foundation::Notification&) {
            if (auto self = weak.lock())
                self->removeAllView();
        }));
    // The clock runs from the start, before any pick-up.
    meetingPickUp();
    observeNetwork();
}

void JTTeleConferenceVC::buildViews()
{
    // The parts are stacked by reading the frame of the one above, so they must be built from top
    // to bottom. With a scale of 1, the banner covers 92 to 107, the avatar 147 to 222, the host's
    // name 232 to 250 and the caller's notice 310 to 440.
    const ui::Size screen = ui::Screen::size();
    auto root = view();
    background_ = std::make_shared<ui::ImageView>(ui::Image::named("callmeet_bg"));
    background_->setFrame({ 0, 0, screen.width, screen.height });
    root->addSubview(background_);

    banner_ = std::make_shared<ui::View>(ui::Rect { 0, scaled(92), screen.width, scaled(15) });
    auto broken = std::make_shared<ui::ImageView>(ui::Image::named("link_fail"));
    broken->setFrame({ scaled(100), 0, scaled(16), scaled(15.5f) });
    banner_->addSubview(broken);
    auto bannerText
        = conferencelook::makeLabel({ scaled(119), 0, screen.width - scaled(119), scaled(15) }, 15,
            ui::Color::white(), "链接失败，请检查网络设置");
    banner_->addSubview(bannerText);
    // Starts hidden; updateWithReachability shows it when the network goes and hides it when it
    // returns.
    banner_->setHidden(true);
    root->addSubview(banner_);

    const double side = scaled(75);
    const double avatarY = banner_->frame().maxY() + scaled(40);
    const ui::Rect avatarFrame { (screen.width - side) / 2, avatarY, side, side };
    const std::string hostID = presentor_ ? presentor_->contacterID : conferencelook::myID();
    avatar_ = JTAvatarNewImageView::createWithContacterID(avatarFrame, hostID);
    root->addSubview(avatar_);

    hostLabel_ = conferencelook::makeLabel(
        { scaled(36), avatarFrame.maxY() + scaled(10), screen.width - 2 * scaled(36), scaled(18) },
        12, ui::Color::white(),
        "主持人：" + (presentor_ ? presentor_->name : conferencelook::myName()));
    hostLabel_->setTextAlignment(ui::TextAlignment::Center);
    hostLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    hostLabel_->setNumberOfLines(1);
    root->addSubview(hostLabel_);

    // Only the caller gets this notice. It stays until the first online answer that brings
    // members, when onlineAnswer swaps it for the time label.
    if (isCaller_) {
        notice_ = conferencelook::makeLabel(
            { 0, hostLabel_->frame().maxY() + scaled(60), screen.width, scaled(130) }, 15,
            ui::Color::white(), "您将收到来自Orbalt的回拨电话\n接听后等待其他人员加入......");
        notice_->setTextAlignment(ui::TextAlignment::Center);
        notice_->setNumberOfLines(2);
        root->addSubview(notice_);
    }

    area_ = std::make_shared<ui::View>();
    area_->setBackgroundColor(ui::Color::clear());
    root->addSubview(area_);
    if (isCaller_) {
        // The y of 0 is a placeholder: placeArea, called at the end of this method, sets the real
        // position from the area's height.
        endButton_ = std::make_shared<ui::Button>(ui::Rect { w(105), 0, w(110), w(30) });
        endButton_->setTitle("取消会议");
        // The skin's "bgcor9" is a near white that white text would vanish on.
        endButton_->setTitleColor(ui::Color::rgb(235, 80, 70));
        endButton_->titleLabel().setFont(ui::Font::system(15));
        endButton_->setBackgroundColor(conferencelook::skinColor("bgcor9"));
        endButton_->setCornerRadius(w(5));
        std::weak_ptr<JTTeleConferenceVC> weak
            = std::static_pointer_cast<JTTeleConferenceVC>(shared_from_this());
        endButton_->addAction(
            [weak](ui::Control&) {
                if (auto self = weak.lock())
                    self->teleConferenceWillEnd();
            },
            ui::ControlEvent::TouchUpInside);
        // The button is a child of area_, so its frame is measured from the top of the area, like
        // the tiles' corners.
        area_->addSubview(endButton_);
    }
    placeArea();
}

void JTTeleConferenceVC::placeArea()
{
    const ui::Size screen = ui::Screen::size();
    // The area begins under the lowest thing present: the time label once it exists, else the
    // notice. Without either, it begins where the notice would have ended, so everyone starts with
    // the same layout: with a scale of 1, 250 + 60 + 130 = 440.
    double top = timeLabel_ ? timeLabel_->frame().maxY()
        : notice_           ? notice_->frame().maxY()
                            : hostLabel_->frame().maxY() + scaled(60) + scaled(130);
    // The view starts under the navigation bar; its bottom is the screen's less the bar.
    double bottom = screen.height - (screen.height == 736 ? 62 : 64);
    // The height is held at 0 or more for a screen whose bottom edge lies above the computed top.
    area_->setFrame({ 0, top, screen.width, std::max(0.0, bottom - top) });
    // Measured up from the area's bottom. With a scale of 1, a 667-point screen and the time label
    // ending at 270, the area is 603 - 270 = 333 high; the button then sits at 218 and ends at
    // 248, leaving 85 below it.
    if (endButton_)
        endButton_->setFrame({ w(105), area_->frame().height() - w(115), w(110), w(30) });
}

// Clock and polling ----

void JTTeleConferenceVC::meetingPickUp()
{
    foundation::logInfo(kTag, std::to_string(isMemberIn_ ? 1 : 0) + ":接入电话会议");
    // Called once from viewDidLoad and again for each pick-up notification. A repeat call drops
    // the current one-second wait and begins a new one, but ticks_ keeps its value.
    startTimer();
}

void JTTeleConferenceVC::startTimer()
{
    // One timer at a time; the count goes on from where it stood.
    stopTimer();
    std::weak_ptr<JTTeleConferenceVC> weak
        = std::static_pointer_cast<JTTeleConferenceVC>(shared_from_this());
    // The clock fires once per call, so the handler arms the next second itself.
    timer_ = foundation::Clock::shared()->after(1.0, [weak] {
        if (auto self = weak.lock()) {
            // This timer has already fired; forgetting its id keeps the stopTimer call inside
            // startTimer from cancelling it again.
            self->timer_ = 0;
            // The next tick is armed before this tick's work, so a stop made during that work also
            // cancels it. In the other order the stop would be undone straight away.
            self->startTimer();
            self->updateSeconds();
        }
    });
}

void JTTeleConferenceVC::stopTimer()
{
    // An id of 0 means no timer is waiting, so stopping twice does nothing the second time.
    if (timer_ != 0)
        foundation::Clock::shared()->cancel(timer_);
    timer_ = 0;
}

void JTTeleConferenceVC::updateSeconds()
{
    // Counts even while there is no label, so a label made later shows the time since the screen
    // loaded: one made after tick 2 is set to 3 seconds by the next tick.
    ++ticks_;
    if (timeLabel_)
        timeLabel_->setText(jtconference::runningClockText(ticks_));
    // Requests go out on ticks 2, 4, 6 and so on, and only when the screen was created with
    // isMemberIn true.
    if (isMemberIn_ && ticks_ % 2 == 0)
        getDataOnline();
}

void JTTeleConferenceVC::getDataOnline()
{
    std::weak_ptr<JTTeleConferenceVC> weak
        = std::static_pointer_cast<JTTeleConferenceVC>(shared_from_this());
    // A failure is only logged: the tiles stay as they are, and the next even tick asks again.
    JTPlatformManager::getOnlineTeleConferenceInfo(
        conferenceID_,
        [weak](const foundation::Value& answer) {
            if (auto self = weak.lock())
                self->onlineAnswer(answer);
        },
        [](const JTError&) { foundation::logWarning(kTag, "获取在线会议详情失败"); });
}

void JTTeleConferenceVC::onlineAnswer(const foundation::Value& answer)
{
    if (!answer.isDictionary()) {
        foundation::logWarning(kTag, "online state is not an object");
        return;
    }
    // Set before the tiles are rebuilt, because updateConferenceParticipants uses it to leave the
    // creator out.
    creatorNum_ = conferencelook::textOf(answer["creator"]);
    const foundation::Value& members = answer["members"];
    // An answer without members keeps the present tiles, and before the first full answer it also
    // keeps the notice.
    if (!members.isArray() || members.array().empty())
        return;
    members_.clear();
    // Entries that are not objects are skipped, so later code can read phone, name and type from
    // each member.
    for (const foundation::Value& m : members.array()) {
        if (m.isDictionary())
            members_.push_back(m);
    }
    if (notice_) {
        notice_->removeFromSuperview();
        notice_.reset();
    }
    // Made before the tiles, so the placeArea call in updateConferenceParticipants already puts
    // the area under it.
    makeTimeLabel();
    updateConferenceParticipants();
}

void JTTeleConferenceVC::makeTimeLabel()
{
    // Later answers keep the same label, and with it the running time it shows.
    if (timeLabel_)
        return;
    const double width = ui::Screen::size().width;
    // Taller than the 13 points of the design, which would cut the 16-point digits.
    const double height = w(20);
    // The label is placed by its centre, so its height can change without moving the text. With a
    // scale of 1, the host's name ends at 250, the centre is 260 and the label covers 250 to 270.
    const double centreY = hostLabel_->frame().maxY() + scaled(10);
    timeLabel_ = conferencelook::makeLabel({ 0, centreY - height / 2, width, height }, 16,
        ui::Color::rgb(92, 154, 254), jtconference::runningClockText(0));
    timeLabel_->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(timeLabel_);
}

// Tiles ----

void JTTeleConferenceVC::updateConferenceParticipants()
{
    // people_, members_ and tiles_ are rebuilt together, so one index means the same person in all
    // three. The tile's tag carries that index back to longPressParticipant, and
    // addNewMemberToConference reads people_.
    people_.clear();
    // The creator is already shown as host above the area and gets no tile.
    std::erase_if(members_, [&](const foundation::Value& m) {
        return conferencelook::textOf(m["phone"]) == creatorNum_;
    });
    // Counted after the creator was taken out, so the creator does not use up a place. At exactly
    // kMaxMembersWithAdd members the add button is still there; with one more it goes.
    hasAdd_ = isCaller_ && members_.size() <= kMaxMembersWithAdd;
    // Puts the end button back at its normal place on every round, so the shift at the end of this
    // method does not add up from poll to poll.
    placeArea();
    // Every tile goes to the spares first, and the loop below takes back as many as it needs. A
    // poll with the same number of members therefore creates no views.
    for (auto& tile : tiles_) {
        tile->removeFromSuperview();
        spares_.push_back(tile);
    }
    tiles_.clear();

    // The add button takes one more place after the last member: three members and the button make
    // four items, the tiles use corners 0 to 2 and the button the last one.
    const std::size_t items = members_.size() + (hasAdd_ ? 1 : 0);
    auto corners = jtconference::walkTiles(
        items, area_->frame().width(), conferencelook::widthScale(), jtconference::runningWalk());
    const ui::Size tileSize { w(38.4), w(61.4) };
    std::weak_ptr<ParticipantDelegate> delegate
        = std::dynamic_pointer_cast<ParticipantDelegate>(shared_from_this());
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const foundation::Value& m = members_[i];
        auto person = conferencelook::personForMember(
            conferencelook::textOf(m["phone"]), conferencelook::textOf(m["name"]));
        people_.push_back(person);
        std::shared_ptr<JTTeleParticipantView> tile;
        // A spare tile kept the delegate it was given when made, so only a new tile needs it set.
        if (!spares_.empty()) {
            tile = spares_.back();
            spares_.pop_back();
            tile->setFrame({ corners[i], tileSize });
            tile->setView(person);
        } else {
            tile = std::make_shared<JTTeleParticipantView>(
                ui::Rect { corners[i], tileSize }, person);
            tile->setParticipantDelegate(delegate);
        }
        // A reused tile may last have stood for someone else, so tag, delete, long press, name
        // colour and calling state are set again for new and old tiles alike.
        tile->setTag(kTileTagBase + static_cast<long>(i));
        tile->setDeleteEnable(false);
        tile->setLongPressEnable(isCaller_);
        // White like the host's name: black names would vanish on the dark backdrop.
        tile->setNameColor(ui::Color::white());
        // Only the exact text "online" counts as being in the call.
        tile->setInCalling(conferencelook::textOf(m["type"]) == "online");
        area_->addSubview(tile);
        tiles_.push_back(tile);
    }
    if (hasAdd_) {
        // Made once and kept, also while it is off the screen, so its action is attached a single
        // time.
        if (!addButton_) {
            addButton_ = std::make_shared<ui::Button>();
            addButton_->setBackgroundImage(conferencelook::skinIcon("conference_add"));
            addButton_->setCornerRadius(w(38.4) / 2);
            addButton_->setClipsToBounds(true);
            std::weak_ptr<JTTeleConferenceVC> weak
                = std::static_pointer_cast<JTTeleConferenceVC>(shared_from_this());
            addButton_->addAction(
                [weak](ui::Control&) {
                    if (auto self = weak.lock())
                        self->addNewMemberToConference();
                },
                ui::ControlEvent::TouchUpInside);
        }
        addButton_->setFrame({ corners.back(), { w(38.4), w(38.4) } });
        area_->addSubview(addButton_);
    } else if (addButton_) {
        addButton_->removeFromSuperview();
    }
    // Cut only after the tiles in use were taken out. Going from 12 members to 3 leaves 9 spares,
    // and those beyond the limit are released.
    if (spares_.size() > kMaxSpareTiles)
        spares_.resize(kMaxSpareTiles);
    // On a short screen two rows of tiles reach the button's place: it moves below them.
    if (endButton_ && !corners.empty()) {
        // With a scale of 1 and a last corner at y 150, the rows end at 150 + 61.4 + 10 = 221.4,
        // so a button at 218 moves down to 221.4. A button that is already lower stays where it
        // is.
        const double rowsBottom = corners.back().y + tileSize.height + w(10);
        ui::Rect f = endButton_->frame();
        if (f.y() < rowsBottom)
            endButton_->setFrame({ f.x(), rowsBottom, f.width(), f.height() });
    }
}

void JTTeleConferenceVC::longPressParticipant(long tag)
{
    if (!isCaller_)
        return;
    // The tag is turned back into a list index: kTileTagBase + 2 means members_[2]. The range
    // check covers a tag that no longer fits the present list.
    const long index = tag - kTileTagBase;
    if (index < 0 || static_cast<std::size_t>(index) >= members_.size())
        return;
    const foundation::Value& member = members_[static_cast<std::size_t>(index)];
    // The phone number is kept, not the index, because a poll may reorder or shorten members_
    // while the alert is open.
    longPressPhone_ = conferencelook::textOf(member["phone"]);
    const std::string name = conferencelook::textOf(member["name"]);
    // Online members are offered a hang-up, all others a call. The alert's tag fixes that choice
    // at the moment of the press, even if a poll changes the member's state before the answer.
    const bool online = conferencelook::textOf(member["type"]) == "online";
    const long alertTag = online ? kHangUpAlertTag : kDialAlertTag;
    auto alert = std::make_shared<ui::AlertView>("",
        (online ? "确认挂断成员" : "确认拨通成员") + name + "?",
        std::weak_ptr<ui::AlertViewDelegate> {}, "取消", std::vector<std::string> { "确定" });
    alert->setTag(alertTag);
    std::weak_ptr<JTTeleConferenceVC> weak
        = std::static_pointer_cast<JTTeleConferenceVC>(shared_from_this());
    // Read out beforehand and captured as a number; capturing the alert in its own handler would
    // make it own itself.
    const long cancel = alert->cancelButtonIndex();
    alert->handler = [weak, alertTag, cancel](long index) {
        if (auto self = weak.lock(); self && index != cancel)
            self->alertAnswered(alertTag, index);
    };
    alert->show();
}

void JTTeleConferenceVC::alertAnswered(long tag, long)
{
    // Ending concerns the whole conference, so it is dealt with before a member is looked up.
    if (tag == kEndAlertTag) {
        endConference();
        return;
    }
    // The last member with that number, as the list stands now: the polls may have moved it.
    const foundation::Value* found = nullptr;
    for (const foundation::Value& m : members_) {
        if (conferencelook::textOf(m["phone"]) == longPressPhone_)
            found = &m;
    }
    // The member left the list while the alert was open, so there is nobody to hang up or call.
    if (!found)
        return;
    sendOne(*found, tag == kHangUpAlertTag);
}

void JTTeleConferenceVC::sendOne(const foundation::Value& member, bool hangUp)
{
    const std::string name = conferencelook::textOf(member["name"]);
    // One person is sent in the same text form as a whole group of invited people, here with an
    // empty third field.
    const std::string text = jtconference::membersText(
        { { name, conferencelook::textOf(member["phone"]), std::string() } });
    if (hangUp) {
        // The completions copy the name, because member points into members_, which the next poll
        // clears. They only write to the log; the tile changes when a later poll reports the new
        // state.
        JTPlatformManager::hangUpConferenceMemeber(
            text, conferenceID_, [name] { foundation::logInfo(kTag, "挂断" + name + "成功"); },
            [name](const JTError&) { foundation::logWarning(kTag, "挂断" + name + "失败"); });
    } else {
        JTPlatformManager::addConferenceMember(
            text, conferenceID_, [name] { foundation::logInfo(kTag, "拨打" + name + "成功"); },
            [name](const JTError&) { foundation::logWarning(kTag, "拨打" + name + "失败"); });
    }
}

void JTTeleConferenceVC::addNewMemberToConference()
{
    // The user is added by hand: the add button is there for the caller only, and the creator was
    // taken out of the list people_ was built from.
    std::vector<std::shared_ptr<PXContactUIModel>> fixed { conferencelook::me() };
    fixed.insert(fixed.end(), people_.begin(), people_.end());
    auto picker = PXContactRootVC::createSelector();
    std::weak_ptr<JTTeleConferenceVC> weak
        = std::static_pointer_cast<JTTeleConferenceVC>(shared_from_this());
    picker->setdisEnableSelectedUsers(fixed, [weak](const PXContactPickState::People& added) {
        auto self = weak.lock();
        if (!self)
            return;
        const std::string text = jtconference::membersText(conferencelook::membersOf(added));
        // The picker closes without waiting for the server. New people get their tiles from a
        // later poll, not from this request's answer.
        self->dismissViewController(false);
        foundation::logInfo(kTag, "添加参会人员");
        JTPlatformManager::addConferenceMember(
            text, self->conferenceID_, [] { foundation::logInfo(kTag, "添加成功"); },
            [](const JTError&) { foundation::logWarning(kTag, "添加失败"); });
    });
    presentViewController(JTNavigationStyle::navigationController(picker), true);
}

// Ending ----

void JTTeleConferenceVC::teleConferenceWillEnd()
{
    auto alert = std::make_shared<ui::AlertView>("提示", "确定要结束会议？",
        std::weak_ptr<ui::AlertViewDelegate> {}, "取消", std::vector<std::string> { "确定" });
    alert->setTag(kEndAlertTag);
    std::weak_ptr<JTTeleConferenceVC> weak
        = std::static_pointer_cast<JTTeleConferenceVC>(shared_from_this());
    const long cancel = alert->cancelButtonIndex();
    // Confirming leads through alertAnswered to endConference; cancelling leaves the conference as
    // it is.
    alert->handler = [weak, cancel](long index) {
        if (auto self = weak.lock(); self && index != cancel)
            self->alertAnswered(kEndAlertTag, index);
    };
    alert->show();
}

void JTTeleConferenceVC::endConference()
{
    std::weak_ptr<JTTeleConferenceVC> weak
        = std::static_pointer_cast<JTTeleConferenceVC>(shared_from_this());
    // The screen closes only once the server has confirmed the end. After a failure the timer and
    // the polling go on, and the host can press the button again.
    JTPlatformManager::endTeleConference(
        conferenceID_,
        [weak] {
            foundation::logInfo(kTag, "主持人结束会议");
            if (auto self = weak.lock())
                self->removeAllView();
        },
        [](const JTError&) { foundation::logWarning(kTag, "主持人结束会议失败"); });
}

void JTTeleConferenceVC::removeAllView()
{
    // May run twice for one ending, from the host's own request and from the end notification.
    // Stopping the timer and writing the status can both be repeated without further effect.
    stopTimer();
    if (auto profile = JTProfile::shareInstance())
        profile->setTeleconferenceStatus(std::string(kConferenceOutTag));
    // Pops only while this screen is on top; otherwise the pop would take away whatever screen had
    // been pushed over it or was left after it.
    if (auto nav = navigationController(); nav && nav->topViewController().get() == this)
        nav->popViewController(true);
}

void JTTeleConferenceVC::viewDidDisappear(bool animated)
{
    RXBaseViewController::viewDidDisappear(animated);
    // A picker or an alert presented over the screen covers it; the conference goes on.
    auto nav = navigationController();
    // The picker may be presented by this screen or by its navigation controller, so both are
    // asked.
    if (presentedViewController() || (nav && nav->presentedViewController()))
        return;
    // Reached when the screen really leaves, for example by going back without ending the
    // conference. The polling stops, and the list may start an instant conference again.
    stopTimer();
    if (auto profile = JTProfile::shareInstance())
        profile->setTeleconferenceStatus(std::string(kConferenceOutTag));
}

// Network banner ----

void JTTeleConferenceVC::observeNetwork()
{
    std::string host;
    if (auto set = JTPlatformAPI::getPlatformUrl())
        host = hostOf(set->platformUrl);
    reach_ = foundation::Reachability::withHostName(host);
    std::weak_ptr<JTTeleConferenceVC> weak
        = std::static_pointer_cast<JTTeleConferenceVC>(shared_from_this());
    // The last argument limits the observer to changes reported by this screen's own monitor, so
    // other monitors do not move the banner.
    observations_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
        this, foundation::kReachabilityChangedNotification,
        [weak](const foundation::Notification& n) {
            auto self = weak.lock();
            auto monitor = n.object.objectAs<foundation::Reachability>();
            if (self && monitor)
                self->updateWithReachability(statusNumber(monitor->currentReachabilityStatus()));
        },
        foundation::Value(std::static_pointer_cast<foundation::Object>(reach_))));
    // Started after the observer is in place, so the first change is not missed.
    reach_->startNotifier();
}

void JTTeleConferenceVC::updateWithReachability(int status)
{
    // Acts only when the state crosses between no network and some network. In the run 1, 2, 0, 0,
    // 2, the change from 1 to 2 does nothing, the first 0 shows the banner, the second 0 does
    // nothing and the last 2 hides it.
    if (status == 0 && networkStatus_ != 0) {
        networkStatus_ = 0;
        banner_->setHidden(false);
    } else if (status != 0 && networkStatus_ == 0) {
        networkStatus_ = status;
        banner_->setHidden(true);
    }
}
