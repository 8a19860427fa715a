// The booking screen. Call order: made by create(), built when its view loads; every request's
// completion holds the screen weakly; pickers and pop-ups report through blocks that do too.
#include "app/UI/workapps/JTScheduledConferenceVC.h"

#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/workapps/JTConferenceTileWalk.h"
#include "app/UI/workapps/JTRepeatCyclePopView.h"
#include "app/UI/workapps/JTScheduledConferenceParameters.h"
#include "app/UI/workapps/JTTeleConferenceVC.h"
#include "app/UI/workapps/internal/ConferenceLook.h"
#include "app/common/Alert.h"
#include "app/common/EmotionTextEdit.h"
#include "app/common/JTNavigationStyle.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/NetworkState.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>

using conferencelook::w;

namespace {

constexpr const char* kTag = "conference";

// Reads the clock anew on each call, so the moment a picker opened with is not the one its pick is
// later checked against.
foundation::Date nowDate()
{
    return { foundation::Clock::shared()->now() };
}

}  // namespace

// Copies the record into working fields, which the user's edits then change, while info_ keeps the
// record as it came. Without a record the fields keep their initial values, and an empty info_ is
// what marks a new booking. No view is touched here.
std::shared_ptr<JTScheduledConferenceVC> JTScheduledConferenceVC::create(
    std::optional<JTTeleConferenceInfo> info)
{
    std::shared_ptr<JTScheduledConferenceVC> vc(new JTScheduledConferenceVC());
    if (info) {
        vc->conferenceID_ = info->conf_id;
        vc->status_ = info->status;
        vc->name_ = info->name;
        vc->type_ = static_cast<int>(info->type);
        for (const foundation::Value& day : info->point) {
            // The same filter as in openingCycleText(), so the weekdays sent for an unedited
            // record are those its row shows.
            if (day.isNumber() && !day.isBool())
                vc->point_.push_back(day.longLongValue());
        }
        vc->length_ = info->length;
        // The record's start is taken as seconds, the unit of foundation::Date, whereas requests
        // carry milliseconds.
        vc->start_ = foundation::Date { info->start_time };
    }
    // Moved last, since everything above still reads from it.
    vc->info_ = std::move(info);
    return vc;
}

// A finished conference is Finished whoever made it, so the status is tested before the creator.
// For a booked record the answer is settled only once viewDidLoad() has set isPresentor_.
JTScheduledConferenceVC::Mode JTScheduledConferenceVC::mode() const
{
    if (!info_)
        return Mode::NewBooking;
    if (status_ != 0)
        return Mode::Finished;
    return isPresentor_ ? Mode::BookedByMe : Mode::BookedByOther;
}

// The one test behind the cover, the row taps, the add button and the deletion of participants, so
// all of them open and close together.
bool JTScheduledConferenceVC::isEditable() const
{
    return status_ == 0 && isPresentor_;
}

void JTScheduledConferenceVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(conferencelook::skinColor("bgcor5"));
    // Must come before the navigation bar, the rows and the participants, which all depend on it.
    // A new booking belongs to the user; a record does when its creator is his phone number.
    isPresentor_ = !info_ || info_->creator == conferencelook::myPhone();
    // Cancelling needs a record to cancel, one that is still booked and was made by the user.
    const bool canCancel = info_ && status_ == 0 && isPresentor_;
    initNavigationBar("预定会议", "nav_bar_back", std::nullopt, std::nullopt,
        canCancel ? std::optional<std::string>("取消") : std::nullopt);
    const ui::Size screen = ui::Screen::size();
    // What is left under the bars: 736 - 62 = 674 on the one screen height, and for example 667 -
    // 64 = 603 on another.
    const double height = screen.height - (screen.height == 736 ? 62 : 64);
    scroll_ = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, screen.width, height });
    view()->addSubview(scroll_);
    buildRows();
    // The last row starts at 5 + 2 * 49 = 103 units and is 44 high, so this area begins at 147,
    // right below it. The cover in buildRows() has the same height.
    area_ = std::make_shared<ui::View>(ui::Rect { 0, w(147), screen.width, height - w(147) });
    area_->setBackgroundColor(ui::Color::clear());
    scroll_->addSubview(area_);

    if (!info_) {
        type_ = 1;
        // The user counts as the first participant, so two more are needed before bookingLaunch()
        // accepts the booking.
        participants_.push_back(conferencelook::me());
    } else {
        for (const foundation::Value& m : info_->members) {
            // A member's number may stand under either key; "number" is read only when "phone" is
            // empty.
            std::string phone = conferencelook::textOf(m["phone"]);
            if (phone.empty())
                phone = conferencelook::textOf(m["number"]);
            participants_.push_back(
                conferencelook::personForMember(phone, conferencelook::textOf(m["name"])));
        }
    }
    launch_ = std::make_shared<ui::Button>();
    launch_->setTitle(status_ != 0 ? "发起即时会议" : "预定会议");
    launch_->setTitleColor(ui::Color::white());
    launch_->titleLabel().setFont(ui::Font::system(conferencelook::fontSize(17)));
    launch_->setBackgroundColor(conferencelook::skinColor("bgcor6"));
    launch_->setCornerRadius(5);
    // The screen owns the button and the button owns this action, so a strong pointer would keep
    // the screen alive after it is closed.
    std::weak_ptr<JTScheduledConferenceVC> weak
        = std::static_pointer_cast<JTScheduledConferenceVC>(shared_from_this());
    launch_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->createConference();
        },
        ui::ControlEvent::TouchUpInside);
    area_->addSubview(launch_);
    // Comes last because it places launch_ and measures area_ and scroll_, which must all exist by
    // now.
    layoutArea();
}

// Makes the three rows from the state as it is at loading. Later changes go through setRowValue(),
// and the index r is at once the row's place, its tag offset and the number tapRow() receives.
void JTScheduledConferenceVC::buildRows()
{
    const ui::Size screen = ui::Screen::size();
    const char* const titles[] = { "开始时间", "会议周期", "会议名称" };
    foundation::Calendar calendar;
    // With no start yet, row 0 shows the current moment but start_ stays unset, so a one-time
    // booking is refused until the user picks a time.
    const std::string values[] = {
        jtconference::startRowText(start_.value_or(nowDate()), calendar, false),
        jtconference::openingCycleText(
            info_.has_value(), type_, info_ ? info_->point : foundation::Array {}),
        info_ ? info_->name : std::string("预定会议"),
    };
    std::weak_ptr<JTScheduledConferenceVC> weak
        = std::static_pointer_cast<JTScheduledConferenceVC>(shared_from_this());
    const ui::Color text = conferencelook::skinColor("cor2");
    const double font = conferencelook::fontSize(12);
    for (int r = 0; r < 3; ++r) {
        auto row
            = std::make_shared<ui::Button>(ui::Rect { 0, w(5 + 49.0 * r), screen.width, w(44) });
        row->setBackgroundColor(ui::Color::white());
        auto title = conferencelook::makeLabel({ w(16), 0, w(80), w(44) }, font, text, titles[r]);
        // The texts and the arrow lie on top of the row button; with touches off they let a tap
        // through to it.
        title->setUserInteractionEnabled(false);
        row->addSubview(title);
        auto value = conferencelook::makeLabel({ w(100), 0, w(180), w(44) }, font, text, values[r]);
        value->setTextAlignment(ui::TextAlignment::Right);
        value->setTag(kValueLabelTagBase + r);
        value->setUserInteractionEnabled(false);
        row->addSubview(value);
        auto arrow = std::make_shared<ui::ImageView>(conferencelook::skinIcon("jiantou"));
        arrow->setFrame({ w(295), w(14.5), w(10), w(15) });
        arrow->setUserInteractionEnabled(false);
        row->addSubview(arrow);
        row->addAction(
            [weak, r](ui::Control&) {
                if (auto self = weak.lock())
                    self->tapRow(r);
            },
            ui::ControlEvent::TouchUpInside);
        scroll_->addSubview(row);
        rows_[static_cast<std::size_t>(r)] = row;
        values_[static_cast<std::size_t>(r)] = value;
    }
    // Added after the rows so that it lies above them. It is decided once, at loading.
    if (!isEditable()) {
        // Swallows every touch, so no row can be changed.
        cover_ = std::make_shared<ui::View>(ui::Rect { 0, 0, screen.width, w(147) });
        cover_->setBackgroundColor(conferencelook::skinColor("cor1").withAlpha(0.1));
        scroll_->addSubview(cover_);
    }
}

// Gives empty text for a row outside 0 to 2, or when the rows are not built yet.
std::string JTScheduledConferenceVC::rowValue(int row) const
{
    return row >= 0 && row < 3 && values_[static_cast<std::size_t>(row)]
        ? values_[static_cast<std::size_t>(row)]->text()
        : std::string();
}

// Has no checks of its own: the row must be 0 to 2 and the view loaded.
void JTScheduledConferenceVC::setRowValue(int row, const std::string& text)
{
    values_[static_cast<std::size_t>(row)]->setText(text);
}

// Rebuilds the participant tiles from participants_ and moves everything below them. It must run
// after each change to that list, because the count, the tiles and their tags come from it. The
// count label, the add button and the launch button are kept and only updated.
void JTScheduledConferenceVC::layoutArea()
{
    for (auto& tile : tiles_)
        tile->removeFromSuperview();
    tiles_.clear();
    if (!count_) {
        count_ = conferencelook::makeLabel({ w(12), w(15), w(200), w(18) },
            conferencelook::fontSize(15), conferencelook::skinColor("cor9"));
        area_->addSubview(count_);
    }
    count_->setText("参与成员 (" + std::to_string(participants_.size()) + ")");
    const bool editable = isEditable();
    // An editable screen needs one place more for the add button, which takes the last corner.
    // Four participants then ask for five corners.
    const std::size_t items = participants_.size() + (editable ? 1 : 0);
    auto corners = jtconference::walkTiles(
        items, area_->frame().width(), conferencelook::widthScale(), jtconference::bookingWalk());
    std::weak_ptr<ParticipantDelegate> delegate
        = std::dynamic_pointer_cast<ParticipantDelegate>(shared_from_this());
    const std::string mine = conferencelook::myPhone();
    const ui::Size tileSize { w(38.4), w(61.4) };
    for (std::size_t i = 0; i < participants_.size(); ++i) {
        auto tile = std::make_shared<JTTeleParticipantView>(
            ui::Rect { corners[i], tileSize }, participants_[i]);
        // The tag carries the index into participants_, which deleteParticipant() works back from,
        // so the third tile has kTileTagBase + 2.
        tile->setTag(kTileTagBase + static_cast<long>(i));
        tile->setParticipantDelegate(delegate);
        // The user can never take himself out.
        tile->setDeleteEnable(editable && participants_[i]->phone != mine);
        tile->setInCalling(true);
        area_->addSubview(tile);
        tiles_.push_back(tile);
    }
    // The launch button stays at 259 units until the last tile or add button ends below 189. From
    // there it keeps 70 units under it: an end at 200 puts the button at 270.
    double launchTop = w(259);
    if (editable) {
        if (!addButton_) {
            addButton_ = std::make_shared<ui::Button>();
            addButton_->setBackgroundImage(conferencelook::skinIcon("conference_add"));
            addButton_->setCornerRadius(w(38.4) / 2);
            addButton_->setClipsToBounds(true);
            std::weak_ptr<JTScheduledConferenceVC> weak
                = std::static_pointer_cast<JTScheduledConferenceVC>(shared_from_this());
            addButton_->addAction(
                [weak](ui::Control&) {
                    if (auto self = weak.lock())
                        self->addParticipants();
                },
                ui::ControlEvent::TouchUpInside);
            area_->addSubview(addButton_);
        }
        addButton_->setFrame({ corners.back(), { w(38.4), w(38.4) } });
        launchTop = std::max(launchTop, addButton_->frame().maxY() + w(70));
    } else if (!tiles_.empty()) {
        launchTop = std::max(launchTop, tiles_.back()->frame().maxY() + w(70));
    }
    launch_->setFrame({ w(100), launchTop, w(110), w(30) });
    // The area fills at least the part of the scroll view below the rows. With the launch button
    // at 259 it needs 259 + 30 + 70 = 359 units, and anything beyond the visible part makes the
    // content scroll.
    const double visible = scroll_->frame().height() - area_->frame().y();
    const double height = std::max(visible, launch_->frame().maxY() + w(70));
    area_->setFrame({ 0, area_->frame().y(), area_->frame().width(), height });
    scroll_->setContentSize({ scroll_->frame().width(), area_->frame().maxY() });
}

// Rows ----

void JTScheduledConferenceVC::tapRow(int row)
{
    // The cover stops touches only, so a direct call is turned away here.
    if (!isEditable())
        return;
    std::weak_ptr<JTScheduledConferenceVC> weak
        = std::static_pointer_cast<JTScheduledConferenceVC>(shared_from_this());
    const ui::Rect bounds { { 0, 0 }, ui::Screen::size() };
    // The answers of both sheets arrive later through weak pointers and are dropped if the screen
    // has gone by then. If the user cancels, no block runs and the row keeps its value.
    if (row == 0) {
        JTSchedulePickerView::create(bounds, nowDate(), foundation::Calendar(),
            [weak](const JTSchedulePickerView::Pick& pick) {
                if (auto self = weak.lock())
                    self->startPicked(pick);
            })
            ->show();
    } else if (row == 1) {
        JTRepeatCyclePopView::create(bounds,
            [weak](int type, int choice, const std::vector<std::int64_t>& days) {
                if (auto self = weak.lock())
                    self->repeatChosen(type, choice, days);
            })
            ->show();
    } else if (row == 2) {
        auto alert = std::make_shared<ui::AlertView>("会议名称", " ",
            std::weak_ptr<ui::AlertViewDelegate> {}, "取消", std::vector<std::string> { "确定" });
        alert->alertViewStyle = ui::AlertViewStyle::PlainTextInput;
        alert->setTag(kNameAlertTag);
        const long cancel = alert->cancelButtonIndex();
        // The handler is stored in the alert itself, so a strong pointer to the alert would make
        // it its own owner.
        std::weak_ptr<ui::AlertView> weakAlert = alert;
        alert->handler = [weak, weakAlert, cancel](long index) {
            auto self = weak.lock();
            auto shown = weakAlert.lock();
            // Any button other than the cancel one confirms, provided that the screen, the alert
            // and its text field are all still there.
            if (self && shown && index != cancel && shown->textField())
                self->nameConfirmed(shown->textField()->text());
        };
        alert->show();
        // Makes this screen judge each edit of the name, in shouldChangeCharacters().
        if (auto field = alert->textField())
            field->setDelegate(
                std::dynamic_pointer_cast<ui::TextFieldDelegate>(shared_from_this()));
    }
}

// Stores the start and shows the stored value, not the raw pick: at 10:30, picking 09:00 today
// shows tomorrow at 09:00. When the fields make no date, the earlier start and its text both stay.
void JTScheduledConferenceVC::startPicked(const JTSchedulePickerView::Pick& pick)
{
    foundation::Calendar calendar;
    auto start = jtconference::pickedStart(
        pick.year, pick.month, pick.day, pick.hour, pick.minute, nowDate(), calendar);
    if (!start) {
        foundation::logWarning(kTag, "picked start makes no date");
        return;
    }
    start_ = start;
    setRowValue(0, jtconference::startRowText(*start_, calendar, true));
}

// The type and weekdays go into the next request, while the choice serves only for the row's text.
// Choosing once brings an empty list and so clears weekdays from an earlier choice.
void JTScheduledConferenceVC::repeatChosen(
    int type, int choice, const std::vector<std::int64_t>& weekdays)
{
    type_ = type;
    point_ = weekdays;
    setRowValue(1, jtconference::chosenCycleText(choice));
}

// Checks the whole text again, since the field's own check sees only the piece being inserted. A
// text with emoji leaves the previous name in place; an empty text is accepted and shown as it is.
void JTScheduledConferenceVC::nameConfirmed(const std::string& name)
{
    if (emotiontext::stringContainsEmoji(name))
        return;
    name_ = name;
    setRowValue(2, name);
}

// Returns false to refuse an edit that brings in emoji, after telling the user why. For other
// edits nullopt gives no ruling.
std::optional<bool> JTScheduledConferenceVC::shouldChangeCharacters(
    ui::TextField&, foundation::TextRange, const std::string& replacement)
{
    if (!emotiontext::stringContainsEmoji(replacement))
        return std::nullopt;
    auto alert = std::make_shared<ui::AlertView>("", "会议名称不能包含表情",
        std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    alert->show();
    return false;
}

// Participants ----

void JTScheduledConferenceVC::addParticipants()
{
    auto picker = PXContactRootVC::createSelector();
    std::weak_ptr<JTScheduledConferenceVC> weak
        = std::static_pointer_cast<JTScheduledConferenceVC>(shared_from_this());
    // The picker is told who already takes part, and participantsPicked() relies on it, as it
    // appends what it gets without looking for duplicates.
    picker->setdisEnableSelectedUsers(
        participants_, [weak](const PXContactPickState::People& added) {
            auto self = weak.lock();
            if (!self)
                return;
            // Copied before the dismissal, because `added` may belong to the picker, and the
            // dismissal can free that.
            const std::vector<std::shared_ptr<PXContactUIModel>> people(added.begin(), added.end());
            self->dismissViewController(false);
            self->participantsPicked(people);
        });
    presentViewController(JTNavigationStyle::navigationController(picker), true);
}

// New people go to the end, so the existing ones keep their indexes, and the layout then makes
// tiles for all of them.
void JTScheduledConferenceVC::participantsPicked(
    const std::vector<std::shared_ptr<PXContactUIModel>>& added)
{
    participants_.insert(participants_.end(), added.begin(), added.end());
    layoutArea();
}

// The index is valid only for the current layout. After the second of four people is removed, the
// third takes index 1, and layoutArea() hands out the tags afresh to match. Tags outside the list
// are ignored.
void JTScheduledConferenceVC::deleteParticipant(long tag)
{
    const long index = tag - kTileTagBase;
    if (!isEditable() || index < 0 || static_cast<std::size_t>(index) >= participants_.size())
        return;
    participants_.erase(participants_.begin() + index);
    layoutArea();
}

// Launch and cancel ----

void JTScheduledConferenceVC::createConference()
{
    // Tested before the booking itself, so without a network the user hears of that first, even if
    // the booking would be refused anyway.
    if (!NSUtil::networkExist()) {
        Alert::showPopInfoWithTimeout(
            ui::Application::shared().keyWindow(), "网络连接失败，请检查网络设置");
        return;
    }
    jtconference::BookingState state;
    state.hasRecord = info_.has_value();
    state.status = status_;
    state.name = name_;
    state.type = type_;
    state.point = point_;
    state.length = length_;
    state.start = start_;
    // A participant without a number counts as the screen shows him; the members text leaves
    // him out.
    state.participants = conferencelook::membersOf(participants_);
    // One reading of the clock serves the whole decision, so the start check, start_date and
    // end_date all refer to the same moment.
    jtconference::BookingLaunch launch
        = jtconference::bookingLaunch(state, nowDate(), foundation::Calendar());
    // A refusal ends here with nothing sent, before the loading view appears and before pending_
    // is raised.
    if (launch.refusal) {
        Alert::showPopInfoWithTimeout(view(), *launch.refusal);
        return;
    }
    Alert::showLoadingView(view(), launch.loadingText);
    std::weak_ptr<JTScheduledConferenceVC> weak
        = std::static_pointer_cast<JTScheduledConferenceVC>(shared_from_this());
    // Shared by all three calls. The text is copied into the block because `launch` is gone by the
    // time an answer comes. The screen stays open with its edits, so the user can try again.
    auto failed = [weak, text = launch.failureText](const JTError&) {
        if (auto self = weak.lock()) {
            --self->pending_;
            Alert::showPopInfoWithTimeout(self->view(), text);
        }
    };
    // Create and update end alike, by going back one screen; the answer's body is not read.
    auto booked = [weak](const std::string&) {
        if (auto self = weak.lock()) {
            --self->pending_;
            Alert::dismissLoadingView();
            self->popToList();
        }
    };
    // Raised before the request goes out, so a completion that runs at once still finds the count
    // it lowers.
    ++pending_;
    switch (launch.call) {
    case jtconference::BookingCall::Create:
        JTPlatformManager::createTeleconference(launch.parameters, booked, failed);
        break;
    case jtconference::BookingCall::Update:
        // Update is chosen only with a record, which is where create() took conferenceID_ from.
        JTPlatformManager::updateTeleconference(conferenceID_, launch.parameters, booked, failed);
        break;
    case jtconference::BookingCall::Instant:
        // Starting again sends a create request, so the old record is not updated. On success the
        // running conference is pushed on top of this screen, unlike the other two calls, which
        // leave it.
        JTPlatformManager::createTeleconference(
            launch.parameters,
            [weak](const std::string& body) {
                auto self = weak.lock();
                if (!self)
                    return;
                --self->pending_;
                Alert::dismissLoadingView();
                // The creator and the new conference's id come from the answer, not from info_,
                // which still describes the finished one.
                const foundation::Value answer = foundation::Json::parse(body);
                const std::string creator = conferencelook::textOf(answer["creator"]);
                auto running = JTTeleConferenceVC::create(true, true,
                    conferencelook::contactWithPhone(creator),
                    conferencelook::textOf(answer["conf_id"]));
                if (auto nav = self->navigationController())
                    nav->pushViewController(running, true);
            },
            failed);
        break;
    }
}

// Asks before cancelling. In this alert "取消" backs out and "确定" cancels the booking, so the
// handler compares with the cancel button's index and not with a title.
void JTScheduledConferenceVC::rightBtnPressed()
{
    auto alert = std::make_shared<ui::AlertView>("", "确定取消当前预定会议?",
        std::weak_ptr<ui::AlertViewDelegate> {}, "取消", std::vector<std::string> { "确定" });
    alert->setTag(kCancelAlertTag);
    std::weak_ptr<JTScheduledConferenceVC> weak
        = std::static_pointer_cast<JTScheduledConferenceVC>(shared_from_this());
    const long cancel = alert->cancelButtonIndex();
    alert->handler = [weak, cancel](long index) {
        if (auto self = weak.lock(); self && index != cancel)
            self->cancelBooking();
    };
    alert->show();
}

// Needs a record, as conferenceID_ names the booking to cancel. viewDidLoad() offers the button
// that leads here only when there is one.
void JTScheduledConferenceVC::cancelBooking()
{
    Alert::showLoadingView(view(), "正在取消预定会议");
    std::weak_ptr<JTScheduledConferenceVC> weak
        = std::static_pointer_cast<JTScheduledConferenceVC>(shared_from_this());
    ++pending_;
    JTPlatformManager::cancelBookTeleconference(
        conferenceID_,
        [weak](const std::string&) {
            // The locked pointer holds the screen until the block ends, so popping it off the
            // stack does not free it halfway.
            if (auto self = weak.lock()) {
                --self->pending_;
                self->popToList();
                Alert::dismissLoadingView();
            }
        },
        [weak](const JTError&) {
            if (auto self = weak.lock()) {
                --self->pending_;
                // The booking still stands after a failure, so the screen stays open.
                Alert::showPopInfoWithTimeout(self->view(), "取消会议已失败");
            }
        });
}

// Leaves at once without asking. Edits that were not sent are lost, but a request already under
// way is not called back.
void JTScheduledConferenceVC::leftBtnPressed()
{
    popToList();
}

// Goes back one level, to whatever lies beneath. Without a navigation controller, for instance
// when the screen has already been taken off, nothing happens.
void JTScheduledConferenceVC::popToList()
{
    if (auto nav = navigationController())
        nav->popViewController(true);
}
