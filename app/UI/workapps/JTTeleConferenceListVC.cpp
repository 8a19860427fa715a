/*
 * Builds a two-button band above a table and keeps the table filled from the server's conference
 * list. The views are made in viewDidLoad, and viewWillAppear then sends the list request, whose
 * answer reaches the table through showItems. Requests share pending_, which goes up before the
 * call and comes down in whichever completion runs while the screen is alive. A tapped running row
 * and a newly created instant conference meet in openRunning, while other rows and the booking
 * button push JTScheduledConferenceVC. showItems uses table_ unchecked, so the view has to be
 * loaded first.
 */
#include "app/UI/workapps/JTTeleConferenceListVC.h"

#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/workapps/JTConferenceMembers.h"
#include "app/UI/workapps/JTScheduledConferenceParameters.h"
#include "app/UI/workapps/JTScheduledConferenceVC.h"
#include "app/UI/workapps/JTTeleConferenceCell.h"
#include "app/UI/workapps/JTTeleConferenceInfo.h"
#include "app/UI/workapps/JTTeleConferenceVC.h"
#include "app/UI/workapps/internal/ConferenceLook.h"
#include "app/account/JTProfile.h"
#include "app/common/Alert.h"
#include "app/common/JTNavigationStyle.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/NetworkState.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <utility>

using conferencelook::w;

namespace {

constexpr const char* kTag = "conference";
constexpr const char* kPage = "tel_conference";

// Host for the no-network toast of createInstant, which is shown just after the picker was
// dismissed; the other toasts here sit on the screen's own view.
std::shared_ptr<ui::View> keyWindow()
{
    return ui::Application::shared().keyWindow();
}

}  // namespace

std::shared_ptr<JTTeleConferenceListVC> JTTeleConferenceListVC::create()
{
    // The constructor is private, so make_shared cannot reach it. The object has to be owned by a
    // shared_ptr from the start, because the methods call shared_from_this.
    return std::shared_ptr<JTTeleConferenceListVC>(new JTTeleConferenceListVC());
}

void JTTeleConferenceListVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(conferencelook::skinColor("bgcor5"));
    initNavigationBar("随心议", "nav_bar_back", std::nullopt, std::nullopt, std::nullopt);
    buildBand();
    const ui::Size screen = ui::Screen::size();
    const double top = w(75);
    // The table stops 64 points short of the screen height, or 62 when that height is exactly 736:
    // a height of 667 gives a bottom of 603, and 736 gives 674. The band's w(75) is then taken off
    // to get the table's height.
    const double bottom = screen.height - (screen.height == 736 ? 62 : 64);
    table_ = std::make_shared<ui::TableView>(ui::Rect { 0, top, screen.width, bottom - top });
    table_->setBackgroundColor(ui::Color::clear());
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->registerCellFactory(JTTeleConferenceCell::kReuseIdentifier,
        [](const std::string&) { return std::make_shared<JTTeleConferenceCell>(); });
    // The table's roles are separate base classes of this screen, so the pointer from
    // shared_from_this needs a dynamic cast to reach them.
    table_->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
    table_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    view()->addSubview(table_);
    // Raised here and not in loadList, so the refreshes on later appearances run without a box.
    // The flag marks the box as the list's own until the first answer, good or bad, clears it.
    Alert::showLoadingView(view(), "正在获取会议列表");
    listLoadingShown_ = true;
}

void JTTeleConferenceListVC::buildBand()
{
    const ui::Size screen = ui::Screen::size();
    auto band = std::make_shared<ui::View>(ui::Rect { 0, 0, screen.width, w(75) });
    band->setBackgroundColor(ui::Color::white());
    band->setBorderWidth(0.5);
    band->setBorderColor(ui::Color::rgb(220, 220, 220));
    view()->addSubview(band);
    // The screen owns the buttons and the buttons own their actions, so a strong pointer in an
    // action would keep the screen alive for good.
    std::weak_ptr<JTTeleConferenceListVC> weak
        = std::static_pointer_cast<JTTeleConferenceListVC>(shared_from_this());
    // Builds one half of the band; x arrives already scaled, and the two halves together span
    // w(320). Capturing by reference works because the lambda runs only inside buildBand, while
    // the touch handler it installs copies weak and action by value.
    auto half = [&](double x, const char* icon, const char* title, auto action) {
        auto button = std::make_shared<ui::Button>(ui::Rect { x, 0, w(160), w(75) });
        auto image = std::make_shared<ui::ImageView>(conferencelook::skinIcon(icon));
        image->setFrame({ w(68), w(18), w(25), w(25) });
        // Neither the picture nor the label takes touches, so a tap on them counts as a tap on the
        // button beneath.
        image->setUserInteractionEnabled(false);
        button->addSubview(image);
        auto label = conferencelook::makeLabel({ w(52), w(48), w(60), w(15) },
            conferencelook::fontSize(11), conferencelook::skinColor("cor2"), title);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setUserInteractionEnabled(false);
        button->addSubview(label);
        button->addAction(
            [weak, action](ui::Control&) {
                // The locked pointer lives until the action returns, so the screen stays valid
                // even if the action moves away from it.
                if (auto self = weak.lock())
                    action(*self);
            },
            ui::ControlEvent::TouchUpInside);
        band->addSubview(button);
        return button;
    };
    instant_
        = half(0, "icon_act", "即时会议", [](JTTeleConferenceListVC& s) { s.instantConference(); });
    book_ = half(w(160), "icon_book", "预定会议",
        [](JTTeleConferenceListVC& s) { s.scheduledConference(); });
    // Added after both halves, so the divider is drawn on top of their shared edge.
    auto line = std::make_shared<ui::View>(ui::Rect { w(160), 0, 0.5, w(75) });
    line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    band->addSubview(line);
}

void JTTeleConferenceListVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    device::Analytics::shared()->beginPage(kPage);
    // Runs on each appearance without waiting for an earlier request, so several may be in flight.
    // Answers are shown in the order they arrive, and the last to arrive stays on the table.
    loadList();
}

void JTTeleConferenceListVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    device::Analytics::shared()->endPage(kPage);
}

void JTTeleConferenceListVC::leftBtnPressed()
{
    if (auto nav = navigationController())
        nav->dismissViewController(false);
}

// The list ----

void JTTeleConferenceListVC::loadList()
{
    std::weak_ptr<JTTeleConferenceListVC> weak
        = std::static_pointer_cast<JTTeleConferenceListVC>(shared_from_this());
    // Counted before the call, so a completion that runs at once still finds its own request to
    // take off.
    ++pending_;
    JTPlatformManager::getTeleconferenceList(
        conferencelook::myPhone(),
        [weak](const std::string& body) {
            auto self = weak.lock();
            if (!self)
                return;
            --self->pending_;
            // Only the list's own box: a refresh as the picker goes must not take away the
            // creation's box or its toast.
            if (std::exchange(self->listLoadingShown_, false))
                Alert::dismissLoadingView();
            self->showItems(JTTeleConferceItem::listFromJSON(foundation::Json::parse(body)));
        },
        [weak](const JTError&) {
            auto self = weak.lock();
            if (!self)
                return;
            --self->pending_;
            // Cleared without a dismiss call, because the toast on the next line takes the loading
            // box away. Rows from an earlier answer stay on the table.
            self->listLoadingShown_ = false;
            Alert::showPopInfoWithTimeout(self->view(), "电话会议列表获取失败");
        });
}

void JTTeleConferenceListVC::showItems(std::vector<JTTeleConferceItem> items)
{
    // The new items go in before the reload, since the reload asks numberOfRowsInSection and
    // cellForRow, and both read items_.
    items_ = std::move(items);
    table_->reloadData();
}

long JTTeleConferenceListVC::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(items_.size());
}

std::shared_ptr<ui::TableViewCell> JTTeleConferenceListVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<JTTeleConferenceCell>(
        table.dequeueReusableCell(JTTeleConferenceCell::kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<JTTeleConferenceCell>();
    // A row outside items_ gets its cell back without setView instead of reading past the end of
    // the list.
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < items_.size())
        cell->setView(items_[static_cast<std::size_t>(path.row)]);
    return cell;
}

std::optional<double> JTTeleConferenceListVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    return w(49);
}

void JTTeleConferenceListVC::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    // The sign is checked before the cast to an unsigned type; openRow then checks the upper end.
    if (path.row >= 0)
        openRow(static_cast<std::size_t>(path.row));
}

void JTTeleConferenceListVC::openRow(std::size_t row)
{
    if (row >= items_.size())
        return;
    // A copy, because a list refresh may replace items_ while the request is in flight. The
    // completion must work on the row that was tapped, not on whatever has that index later.
    const JTTeleConferceItem item = items_[row];
    std::weak_ptr<JTTeleConferenceListVC> weak
        = std::static_pointer_cast<JTTeleConferenceListVC>(shared_from_this());
    ++pending_;
    // The request counted above is one of the two below, and every completion takes it off again.
    if (item.status == kConferenceRunning) {
        JTPlatformManager::getConferenceToken(
            item.conf_id, conferencelook::myPhone(),
            [weak, item](const std::string& token) {
                auto self = weak.lock();
                if (!self)
                    return;
                --self->pending_;
                // Stored first, so the token is already in the profile when the running screen is
                // made.
                JTProfile::shareInstance()->setConferenceToken(token);
                // The user counts as the caller when the conference's creator has the user's own
                // phone number. That flag gives the running screen its end button, its add button
                // and its long presses.
                self->openRunning(
                    item.creator == conferencelook::myPhone(), item.creator, item.conf_id);
            },
            [weak](const JTError&) {
                foundation::logWarning(kTag, "获取电话会议token失败");
                if (auto self = weak.lock())
                    --self->pending_;
            });
        return;
    }
    // This box belongs to the detail request: success dismisses it, and failure replaces it with a
    // toast.
    Alert::showLoadingView(view(), "正在获取会议信息");
    JTPlatformManager::getTeleConferenceInfo(
        item.conf_id,
        [weak](const foundation::Value& detail) {
            auto self = weak.lock();
            if (!self)
                return;
            --self->pending_;
            Alert::dismissLoadingView();
            auto screen = JTScheduledConferenceVC::create(JTTeleConferenceInfo::fromJSON(detail));
            if (auto nav = self->navigationController())
                nav->pushViewController(screen, true);
        },
        [weak](const JTError&) {
            auto self = weak.lock();
            if (!self)
                return;
            --self->pending_;
            Alert::showPopInfoWithTimeout(self->view(), "获取会议信息失败");
        });
}

void JTTeleConferenceListVC::openRunning(
    bool isCaller, const std::string& creator, const std::string& conferenceID)
{
    // The second argument is isMemberIn, passed as true so that the running screen polls the
    // online state. The creator's number is turned into a contact, which the screen shows as host.
    auto screen = JTTeleConferenceVC::create(
        isCaller, true, conferencelook::contactWithPhone(creator), conferenceID);
    if (auto nav = navigationController())
        nav->pushViewController(screen, true);
}

void JTTeleConferenceListVC::scheduledConference()
{
    device::Analytics::shared()->event("icon_tel_reserve");
    // No detail is passed here, unlike in openRow, so the screen opens for a new booking.
    if (auto nav = navigationController())
        nav->pushViewController(JTScheduledConferenceVC::create(std::nullopt), true);
}

// The instant conference ----

void JTTeleConferenceListVC::instantConference()
{
    device::Analytics::shared()->event("icon_tel_now");
    auto profile = JTProfile::shareInstance();
    // JTTeleConferenceVC writes this status: the "in" tag when its view loads, the "out" tag when
    // it ends or leaves. It is tested before the picker opens, so nobody picks people for a
    // conference that cannot start.
    if (profile && profile->getTeleconferenceStatus() == kConferenceInTag) {
        Alert::showPopInfoWithTimeout(view(), "当前有一个电话会议，无法开启第二个会议");
        return;
    }
    auto me = conferencelook::me();
    if (me->phone.empty()) {
        // Nobody to call back: the signed-in user's own number is unknown.
        auto alert = std::make_shared<ui::AlertView>("", "通讯录获取失败",
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
        return;
    }
    auto picker = PXContactRootVC::createSelector();
    std::weak_ptr<JTTeleConferenceListVC> weak
        = std::static_pointer_cast<JTTeleConferenceListVC>(shared_from_this());
    picker->setdisEnableSelectedUsers({ me }, [weak, me](const PXContactPickState::People& added) {
        auto self = weak.lock();
        if (!self)
            return;
        // The user is put in front by hand, and the picked people follow in the picker's order.
        std::vector<std::shared_ptr<PXContactUIModel>> people { me };
        people.insert(people.end(), added.begin(), added.end());
        std::weak_ptr<JTTeleConferenceListVC> again = self;
        // The creation waits for the dismissal to finish, so its loading box and toasts appear
        // once the picker is gone. The screen may go away in between, hence the second weak
        // pointer.
        self->dismissViewController(false, [again, people] {
            if (auto s = again.lock())
                s->createInstant(people);
        });
    });
    presentViewController(JTNavigationStyle::navigationController(picker), true);
}

void JTTeleConferenceListVC::createInstant(
    const std::vector<std::shared_ptr<PXContactUIModel>>& people)
{
    // Tested before anything is counted or shown, so this early return has nothing to undo.
    if (!NSUtil::networkExist()) {
        Alert::showPopInfoWithTimeout(keyWindow(), "网络连接失败，请检查网络设置");
        return;
    }
    // All values travel as text, the numbers included. The start time is read here, after the
    // picking, so it is the moment of creation and not of the button tap.
    foundation::Dictionary parameters;
    parameters.set(
        "members", foundation::Value(jtconference::membersText(conferencelook::membersOf(people))));
    parameters.set("name", foundation::Value("即时会议"));
    parameters.set("type", foundation::Value("0"));
    parameters.set("length", foundation::Value(std::to_string(jtconference::kFiveHoursMs)));
    parameters.set("start_time",
        foundation::Value(jtconference::millisecondsText({ foundation::Clock::shared()->now() })));
    Alert::showLoadingView(view(), "正在创建电话会议");
    std::weak_ptr<JTTeleConferenceListVC> weak
        = std::static_pointer_cast<JTTeleConferenceListVC>(shared_from_this());
    ++pending_;
    JTPlatformManager::createTeleconference(
        parameters,
        [weak](const std::string& body) {
            auto self = weak.lock();
            if (!self)
                return;
            --self->pending_;
            Alert::dismissLoadingView();
            const foundation::Value answer = foundation::Json::parse(body);
            // The caller flag is simply true, since this user has just created the conference.
            // Creator and conference ID come from the server's answer.
            self->openRunning(true, conferencelook::textOf(answer["creator"]),
                conferencelook::textOf(answer["conf_id"]));
        },
        [weak](const JTError&) {
            auto self = weak.lock();
            if (!self)
                return;
            --self->pending_;
            // Also after a refused sign-in: the toast takes the loading box away.
            Alert::showPopInfoWithTimeout(self->view(), "创建会议已失败");
        });
}
