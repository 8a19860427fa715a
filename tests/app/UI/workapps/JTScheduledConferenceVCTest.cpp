// The booking screen against the stand-in: its four modes, what each launch sends (POST, PUT,
// the instant POST of a finished conference), cancelling (DELETE, and its failure toast), the
// rows after picks, and removing participants.
#include "app/UI/workapps/JTScheduledConferenceVC.h"

#include "app/UI/workapps/JTTeleConferenceVC.h"
#include "tests/app/UI/workapps/ConferenceTestSupport.h"

#include "platform/foundation/Locale.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

namespace conferencetest {
namespace {

class JTScheduledConferenceVCTest : public ConferenceUiTest {
protected:
    void SetUp() override
    {
        ConferenceUiTest::SetUp();
        // The old zone is saved before the change, so TearDown can put it back even when the
        // assertion on the next line ends SetUp early.
        zone_ = foundation::TimeZone::current();
        ASSERT_TRUE(foundation::TimeZone::setCurrent("Asia/Shanghai"));
        // 2027-01-15 10:00:00 +08, a Friday.
        clock->setNow(1800000000 - 1800000000 % 86400 + 2 * 3600);
    }
    void TearDown() override
    {
        (void)foundation::TimeZone::setCurrent(zone_);
        // Base teardown runs last, mirroring the order of SetUp.
        ConferenceUiTest::TearDown();
    }
    // Opens the booking screen on top of a plain controller, so that leaving it can be seen as
    // top() no longer being the screen. Without info the screen starts as a new booking; with a
    // record, the record decides the mode.
    std::shared_ptr<JTScheduledConferenceVC> openBooking(
        std::optional<JTTeleConferenceInfo> info = std::nullopt)
    {
        auto list = std::make_shared<ui::ViewController>();
        open(list);
        auto screen = JTScheduledConferenceVC::create(std::move(info));
        nav->pushViewController(screen, false);
        settle();
        return screen;
    }
    // Reads a conference back through the app's own request and mapping, so the screen under test
    // gets the record the app would give it.
    JTTeleConferenceInfo detail(const std::string& id)
    {
        std::optional<JTTeleConferenceInfo> info;
        bool done = false;
        JTPlatformManager::getTeleConferenceInfo(
            id,
            [&](const foundation::Value& v) {
                info = JTTeleConferenceInfo::fromJSON(v);
                done = true;
            },
            [&](const JTError&) { done = true; });
        EXPECT_TRUE(wait([&] { return done; }));
        EXPECT_TRUE(info);
        // ASSERT macros cannot be used in a function that returns a value, so a failed read is
        // reported by the EXPECTs and an empty record lets the caller go on.
        return info.value_or(JTTeleConferenceInfo {});
    }
    // Works for refused launches too: when the screen turns the booking down itself nothing is
    // pending, and the wait ends at once. A failed ASSERT here leaves this helper but not the
    // calling test.
    void launch(JTScheduledConferenceVC& screen)
    {
        screen.createConference();
        ASSERT_TRUE(wait([&] { return screen.pendingRequests() == 0; }));
        settle();
    }
    // Together with the signed-in user this makes three participants, the smallest number the
    // screen accepts.
    void addTwo(JTScheduledConferenceVC& screen)
    {
        screen.participantsPicked({ conferencelook_person("13800000002", "李娜"),
            conferencelook_person("13800000003", "王强") });
    }
    // Fills in phone and name and leaves the rest of the contact at its defaults.
    static std::shared_ptr<PXContactUIModel> conferencelook_person(
        const std::string& phone, const std::string& name)
    {
        auto p = std::make_shared<PXContactUIModel>();
        p->phone = phone;
        p->name = name;
        return p;
    }
    // A one-time start tomorrow at 11:00.
    static JTSchedulePickerView::Pick tomorrowAt11() { return { 2027, 1, 16, 11, 0 }; }

    // Zone in force before the test, held from SetUp to TearDown.
    std::string zone_;
};

// Walks one screen through two local refusals, a server refusal and a success. Requests pile up
// over the test, so the counts and indexes of posts include the earlier launches.
TEST_F(JTScheduledConferenceVCTest, NewBookingPostsWhatTheRowsSay)
{
    signIn();
    auto screen = openBooking();
    EXPECT_EQ(screen->mode(), JTScheduledConferenceVC::Mode::NewBooking);
    EXPECT_FALSE(screen->cover());
    ASSERT_EQ(screen->participants().size(), 1u);
    EXPECT_EQ(screen->participants()[0]->phone, kZhangPhone);
    EXPECT_FALSE(screen->tiles()[0]->deleteEnable()) << "the user cannot take himself out";
    EXPECT_EQ(screen->rowValue(1), "仅一次");
    EXPECT_EQ(screen->rowValue(2), "预定会议");
    EXPECT_EQ(screen->launchButton()->titleForState(ui::ControlState::Normal), "预定会议");

    // Two people: refused by the screen, nothing sent.
    screen->participantsPicked({ conferencelook_person("13800000002", "李娜") });
    // The picked person is added to the user already in the list, which makes two.
    launch(*screen);
    EXPECT_EQ(toast(), "参会人员不足3人");
    // Never picked a start: refused.
    screen->participantsPicked({ conferencelook_person("13800000003", "王强") });
    EXPECT_EQ(screen->countLabel()->text(), "参与成员 (3)");
    // The previous message is dismissed before relaunching, so the toast checked next belongs to
    // the new launch.
    Alert::dismissLoadingView();
    launch(*screen);
    EXPECT_EQ(toast(), "日期设置不能早于当前时间");
    // Covers both launches so far: neither refusal reached the server.
    EXPECT_TRUE(requests("POST", "teleconfs").empty());

    Alert::dismissLoadingView();
    screen->startPicked(tomorrowAt11());
    EXPECT_EQ(screen->rowValue(0), "2027年01月16日 周六 11:00");
    // A name confirmed empty goes empty; the stand-in refuses it, and the screen stays.
    screen->nameConfirmed("");
    launch(*screen);
    auto posts = requests("POST", "teleconfs");
    ASSERT_EQ(posts.size(), 1u);
    // An empty value means the key was sent; a missing key would read as <absent>, as the
    // repeating test relies on.
    EXPECT_EQ(field(posts[0], "name"), "");
    EXPECT_EQ(toast(), "预定会议已失败");
    EXPECT_EQ(top(), screen);

    Alert::dismissLoadingView();
    screen->nameConfirmed("产品评审");
    launch(*screen);
    posts = requests("POST", "teleconfs");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(field(posts[1], "type"), "1");
    EXPECT_EQ(field(posts[1], "name"), "产品评审");
    // A one-time booking still sends the weekday list, but empty.
    EXPECT_EQ(field(posts[1], "point"), "[]");
    // Five hours in milliseconds: 5 * 3600 * 1000.
    EXPECT_EQ(field(posts[1], "length"), "18000000");
    // 11:00 on 16 January at +08 is 03:00 UTC, second 1800068400, sent in milliseconds.
    EXPECT_EQ(field(posts[1], "start_time"), "1800068400000");
    EXPECT_NE(top(), screen) << "booked: back to the list";
}

// For a repeating booking the start is a time of day, not a date, and the chosen weekdays go out
// as point.
TEST_F(JTScheduledConferenceVCTest, RepeatingBookingSendsTheTimeOfDayAndItsWeekdays)
{
    signIn();
    auto screen = openBooking();
    addTwo(*screen);
    screen->repeatChosen(2, 1, { 1, 2, 3, 4, 5 });
    EXPECT_EQ(screen->rowValue(1), "周一至周五(周期)");
    // The picked day is a Saturday, outside the chosen weekdays. That does not matter, because
    // start_time takes just the 9:30 from it.
    screen->startPicked({ 2027, 1, 16, 9, 30 });
    launch(*screen);
    auto posts = requests("POST", "teleconfs");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(field(posts[0], "type"), "2");
    EXPECT_EQ(field(posts[0], "point"), "[1,2,3,4,5]");
    // 09:30 at +08 is 01:30 UTC, which is 5400 seconds after midnight, or 5400000 milliseconds.
    // Another zone would give another number, hence the fixed one in SetUp.
    EXPECT_EQ(field(posts[0], "start_time"), "5400000");
    // The name was never confirmed, so the default shown in the row is sent.
    EXPECT_EQ(field(posts[0], "name"), "预定会议");
    // The two dates are checked for presence alone; field() gives <absent> for a key that was not
    // sent.
    EXPECT_NE(field(posts[0], "start_date"), "<absent>");
    EXPECT_NE(field(posts[0], "end_date"), "<absent>");
}

// The same record goes through an update and then a cancel, each with a refusal first.
TEST_F(JTScheduledConferenceVCTest, BookedByMeUpdatesAndCancels)
{
    signIn();
    // Type 1 is a one-time booking, and the start is in milliseconds. The record comes back with
    // the name 周会, three members and a length of one hour.
    const std::string id = serverConference("1", "1800090000000");
    auto screen = openBooking(detail(id));
    EXPECT_EQ(screen->mode(), JTScheduledConferenceVC::Mode::BookedByMe);
    EXPECT_FALSE(screen->cover());
    EXPECT_TRUE(screen->rightBarButton());
    EXPECT_EQ(screen->rowValue(2), "周会");
    ASSERT_EQ(screen->participants().size(), 3u);
    // Other members can be taken out, unlike the user's own tile in a new booking.
    EXPECT_TRUE(screen->tiles()[1]->deleteEnable());
    // Taking one out leaves two: refused.
    screen->deleteParticipant(JTScheduledConferenceVC::kTileTagBase + 2);
    EXPECT_EQ(screen->participants().size(), 2u);
    launch(*screen);
    EXPECT_EQ(toast(), "参会人员不足3人");
    Alert::dismissLoadingView();
    screen->participantsPicked({ conferencelook_person("13800000003", "王强") });
    screen->nameConfirmed("改期周会");
    launch(*screen);
    auto puts = requests("PUT", "teleconfs/" + id);
    // A single PUT after two launches shows that the launch with two people sent nothing.
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(field(puts[0], "name"), "改期周会");
    // One hour, against the five hours a new booking sends.
    EXPECT_EQ(field(puts[0], "length"), "3600000") << "a record keeps its length";
    EXPECT_EQ(field(puts[0], "start_time"), "1800090000000");

    // Cancel: asked, then DELETE; its failure has its own toast.
    auto again = openBooking(detail(id));
    // Has to be set before the button is pressed. It refuses the first DELETE and lets the second
    // through.
    server_->refuseNextRequests("DELETE", "teleconfs/" + id);
    again->rightBtnPressed();
    EXPECT_EQ(ui::AlertView::current()->message(), "确定取消当前预定会议?");
    ASSERT_TRUE(press("确定"));
    ASSERT_TRUE(wait([&] { return again->pendingRequests() == 0; }));
    EXPECT_EQ(toast(), "取消会议已失败");
    EXPECT_EQ(top(), again);
    Alert::dismissLoadingView();
    again->rightBtnPressed();
    ASSERT_TRUE(press("确定"));
    ASSERT_TRUE(wait([&] { return again->pendingRequests() == 0; }));
    settle();
    // The refused DELETE is recorded as well, so both attempts count.
    EXPECT_EQ(requests("DELETE", "teleconfs/" + id).size(), 2u);
    EXPECT_NE(top(), again);
}

// Mode follows the creator in the record passed in, compared with the signed-in user.
TEST_F(JTScheduledConferenceVCTest, SomeoneElsesBookingIsReadOnly)
{
    signIn();
    const std::string id = serverConference("1", "1800090000000");
    JTTeleConferenceInfo info = detail(id);
    // Changed in the local copy alone; the server still has the signed-in user as creator.
    info.creator = "13800000002";
    auto screen = openBooking(info);
    EXPECT_EQ(screen->mode(), JTScheduledConferenceVC::Mode::BookedByOther);
    ASSERT_TRUE(screen->cover());
    EXPECT_FALSE(screen->addButton());
    EXPECT_FALSE(screen->rightBarButton());
    for (const auto& tile : screen->tiles())
        EXPECT_FALSE(tile->deleteEnable());
    screen->tapRow(0);
    // A picker opened by the tap would be the window's last subview, as the topmost one.
    EXPECT_FALSE(window->subviews().back()->className() == "JTSchedulePickerView");
}

// A finished record serves as a template: launching makes a new conference and leaves the old one
// ended.
TEST_F(JTScheduledConferenceVCTest, FinishedConferenceStartsAnInstantOneWithTheSameMembers)
{
    signIn();
    const std::string id = serverConference();
    // Ended on the server before the detail is read, so the record arrives already finished.
    ASSERT_TRUE(server_->conferenceEnd(std::stoll(id)));
    auto screen = openBooking(detail(id));
    // Drops what the setup sent, so posts[0] is the launch's own request.
    server_->clearRecordedRequests();
    EXPECT_EQ(screen->mode(), JTScheduledConferenceVC::Mode::Finished);
    EXPECT_EQ(screen->launchButton()->titleForState(ui::ControlState::Normal), "发起即时会议");
    ASSERT_TRUE(screen->cover());
    launch(*screen);
    auto posts = requests("POST", "teleconfs");
    ASSERT_GE(posts.size(), 1u);
    EXPECT_EQ(field(posts[0], "type"), "0");
    EXPECT_EQ(field(posts[0], "length"), "18000000");
    // Compared as exact text, so member order and key order count too: the user first, then the
    // others, with empty strings for a missing email or sms.
    EXPECT_EQ(field(posts[0], "members"),
        R"([{"name":"张伟","phone":"13800000001","email":"zhangwei@chengzi.example","sms":""},)"
        R"({"name":"李娜","phone":"13800000002","email":"lina@chengzi.example","sms":""},)"
        R"({"name":"王强","phone":"13800000003","email":"","sms":""}])");
    auto running = std::dynamic_pointer_cast<JTTeleConferenceVC>(top());
    ASSERT_TRUE(running);
    // A new id shows that the old conference was not simply reopened.
    EXPECT_NE(running->conferenceID(), id);
}

TEST_F(JTScheduledConferenceVCTest, NameAlertRefusesEmojiAndKeepsWhatWasTyped)
{
    signIn();
    auto screen = openBooking();
    screen->tapRow(2);
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "会议名称");
    ASSERT_TRUE(alert->textField());
    // The field and its alert are kept in variables because AlertView::current() will return the
    // refusal once that one is on top.
    auto field = alert->textField();
    field->setText("周会");
    // An emoji typed into the field is refused with its own alert.
    EXPECT_EQ(screen->shouldChangeCharacters(*field, { 2, 0 }, "\xF0\x9F\x98\x80"), false);
    auto refusal = ui::AlertView::current();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message(), "会议名称不能包含表情");
    refusal->dismissWithClickedButtonIndex(0);
    // With no emoji the screen gives no verdict at all, neither true nor false, which is why the
    // expected value is nullopt.
    EXPECT_EQ(screen->shouldChangeCharacters(*field, { 2, 0 }, "二"), std::nullopt);
    ASSERT_EQ(alert->buttonTitleAtIndex(1), "确定");
    // Confirmed through the kept pointer, after the refusal has been dismissed. The text set
    // before the refusal must still be there.
    alert->dismissWithClickedButtonIndex(1);
    EXPECT_EQ(screen->rowValue(2), "周会");
    EXPECT_EQ(screen->conferenceName(), "周会");
    // "取消" changes nothing.
    screen->tapRow(2);
    ui::AlertView::current()->textField()->setText("别的");
    ASSERT_TRUE(press("取消"));
    EXPECT_EQ(screen->rowValue(2), "周会");
}

TEST_F(JTScheduledConferenceVCTest, ServerFailuresKeepTheScreenWithItsToast)
{
    signIn();
    auto screen = openBooking();
    addTwo(*screen);
    screen->startPicked(tomorrowAt11());
    // The input is complete here, so the launch passes the screen's own checks and the failure
    // comes from the server.
    server_->refuseNextRequests("POST", "teleconfs");
    launch(*screen);
    EXPECT_EQ(toast(), "预定会议已失败");
    EXPECT_EQ(top(), screen);
    // The picked people survive the failure, so the booking can be launched again without picking
    // them anew.
    EXPECT_EQ(screen->participants().size(), 3u);
}

}  // namespace
}  // namespace conferencetest
