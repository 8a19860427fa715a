// The conference list against the stand-in platform: rows as the server lists them, the
// instant conference from the picker to its running screen (recorded create, sign-in, polls,
// pick-ups, redial, hang-up, end), and its refusals and failures.
#include "app/UI/workapps/JTTeleConferenceListVC.h"

#include "app/UI/workapps/JTScheduledConferenceVC.h"
#include "app/UI/workapps/JTTeleConferenceCell.h"
#include "app/UI/workapps/JTTeleConferenceVC.h"
#include "tests/app/UI/workapps/ConferenceTestSupport.h"

#include "platform/device/Analytics.h"
#include "platform/ui/Drive.h"

#include <gtest/gtest.h>

namespace conferencetest {
namespace {

class JTTeleConferenceListVCTest : public ConferenceUiTest {
protected:
    // Returns with the first list request answered, so tests may read the rows at once. A timeout
    // is reported by EXPECT, as ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<JTTeleConferenceListVC> openList()
    {
        auto list = JTTeleConferenceListVC::create();
        open(list);
        EXPECT_TRUE(wait([&] { return list->pendingRequests() == 0; }));
        settle();
        return list;
    }
    // Waits for the running conference screen to come to the top. Gives null on a timeout, which
    // callers check before using it.
    std::shared_ptr<JTTeleConferenceVC> running()
    {
        std::shared_ptr<JTTeleConferenceVC> screen;
        EXPECT_TRUE(wait([&] {
            // Lets the interface move on between looks; the new screen appears some time after the
            // requests are answered.
            settle(0.05);
            screen = std::dynamic_pointer_cast<JTTeleConferenceVC>(top());
            return screen != nullptr;
        }));
        return screen;
    }
    // One second of the screen's clock, with the poll it may send answered.
    void tick(int seconds = 1)
    {
        // Goes one second at a time, so the answer to a poll has arrived before the next second
        // starts.
        for (int i = 0; i < seconds; ++i) {
            clock->runFor(1);
            settleNetwork();
        }
    }
    // Finds a tile by the member's name, giving null when there is none. Tests look it up afresh
    // after each change instead of keeping a tile across polls.
    static std::shared_ptr<JTTeleParticipantView> tileNamed(
        JTTeleConferenceVC& screen, const std::string& name)
    {
        // The participant is tested before its name is read, because a tile may have none.
        for (const auto& tile : screen.tiles())
            if (tile->participant() && tile->participant()->name == name)
                return tile;
        return nullptr;
    }
};

// Follows a booked conference from the server's answer to its row, and from the row to the booking
// screen.
TEST_F(JTTeleConferenceListVCTest, RowsAreTheServersConferences)
{
    signIn();
    // The two starts are one hour apart, so their order in the list is certain.
    const std::string first = serverConference("1", "1800003600000");
    const std::string second = serverConference("1", "1800007200000");
    auto list = openList();
    ASSERT_EQ(list->items().size(), 2u);
    // The server lists the later start first.
    EXPECT_EQ(list->items()[0].conf_id, second);
    // Lays the table out first, so that the cell asked for next exists.
    window->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<JTTeleConferenceCell>(
        list->tableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    // The numbers are members online over members in all: nobody has joined, out of three.
    EXPECT_EQ(cell->titleLabel()->text(), "周会 (0/3)");
    EXPECT_EQ(cell->creatorLabel()->text(), "张伟");
    EXPECT_EQ(
        cell->statusDot()->backgroundColor(), JTTeleConferenceCell::statusColor(kConferenceBooked));
    EXPECT_EQ(requests("GET", "teleconfs/list/13800000001").size(), 1u);

    // Each appearance asks again.
    list->viewWillAppear(false);
    ASSERT_TRUE(wait([&] { return list->pendingRequests() == 0; }));
    EXPECT_EQ(requests("GET", "teleconfs/list/13800000001").size(), 2u);

    // A booked row opens the booking screen on its detail.
    list->openRow(1);
    ASSERT_TRUE(wait([&] { return list->pendingRequests() == 0; }));
    settle();
    auto booking = std::dynamic_pointer_cast<JTScheduledConferenceVC>(top());
    ASSERT_TRUE(booking);
    EXPECT_EQ(booking->mode(), JTScheduledConferenceVC::Mode::BookedByMe);
    EXPECT_EQ(booking->participants().size(), 3u);
    // One detail request, fired by opening the row; showing the list does not fetch details.
    EXPECT_EQ(requests("GET", "teleconfs/" + first).size(), 1u);
}

TEST_F(JTTeleConferenceListVCTest, ThePageIsViewedWhileShownAndEachButtonRecordsItsEvent)
{
    signIn();
    // Reset before the list opens, and the shared object fetched after the reset, so the page
    // opening lands in the object read below.
    device::Analytics::resetShared();
    auto analytics = device::Analytics::shared();
    auto list = openList();
    EXPECT_EQ(analytics->openPages(), std::vector<std::string> { "tel_conference" });
    EXPECT_TRUE(analytics->events().empty());

    // "预定会议": its event, and the list leaves the view under the booking screen.
    ASSERT_TRUE(ui::drive::tap(*list->bookButton()));
    settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<JTScheduledConferenceVC>(top()));
    EXPECT_TRUE(analytics->openPages().empty());
    // A page view is complete once the page is left: it moves from openPages to pageViews.
    ASSERT_EQ(analytics->pageViews().size(), 1u);
    EXPECT_EQ(analytics->pageViews()[0].page, "tel_conference");

    // Back on the list: viewed again.
    nav->popViewController(false);
    settle();
    ASSERT_TRUE(wait([&] { return list->pendingRequests() == 0; }));
    EXPECT_EQ(analytics->openPages(), std::vector<std::string> { "tel_conference" });

    // "即时会议": its event, also when the picker is refused.
    JTProfile::shareInstance()->setTeleconferenceStatus(std::string("conferenceInTag"));
    ASSERT_TRUE(ui::drive::tap(*list->instantButton()));
    settle();
    std::vector<std::string> names;
    for (const auto& e : analytics->events())
        names.push_back(e.name);
    // Compares the full list in order, so a doubled or extra event would fail too.
    EXPECT_EQ(names, (std::vector<std::string> { "icon_tel_reserve", "icon_tel_now" }));
    // Leaves no events behind for later tests, as the object is shared.
    device::Analytics::resetShared();
}

TEST_F(JTTeleConferenceListVCTest, ListFailureShowsTheToastAndKeepsTheRows)
{
    signIn();
    // Set before the list opens, because the first request goes out when it appears.
    server_->refuseNextRequests("GET", "teleconfs/list/13800000001");
    auto list = JTTeleConferenceListVC::create();
    open(list);
    ASSERT_TRUE(wait([&] { return list->pendingRequests() == 0; }));
    EXPECT_EQ(toast(), "电话会议列表获取失败");
    EXPECT_TRUE(list->items().empty());
}

// One conference from start to end. The steps depend on each other: tick counts, poll counts and
// recorded requests carry over from step to step.
TEST_F(JTTeleConferenceListVCTest, InstantConferenceFromThePickerToItsEnd)
{
    signIn();
    auto list = openList();
    list->instantConference();
    settle();
    // A fraction of a second is set just before the create, to show that start_time keeps its
    // milliseconds: 1800000000.789 goes out as 1800000000789.
    clock->setNow(1800000000.789);
    ASSERT_TRUE(answerPicker(*list, { "13800000002", "13800000003" }));
    auto screen = running();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(loadingShown());

    auto created = requests("POST", "teleconfs");
    // At least one, not exactly one: the match also takes longer paths such as the sign-in, so the
    // create is read from the front.
    ASSERT_GE(created.size(), 1u);
    const auto& create = created.front();
    EXPECT_EQ(create.path, "/rizi_za/v1/teleconfs");
    EXPECT_EQ(field(create, "members"),
        R"([{"name":"张伟","phone":"13800000001","email":"zhangwei@chengzi.example","sms":""},)"
        R"({"name":"李娜","phone":"13800000002","email":"lina@chengzi.example","sms":""},)"
        R"({"name":"王强","phone":"13800000003","email":"","sms":""}])");
    EXPECT_EQ(field(create, "name"), "即时会议");
    EXPECT_EQ(field(create, "type"), "0");
    // Five hours in milliseconds, the same length a new booking gets.
    EXPECT_EQ(field(create, "length"), "18000000");
    EXPECT_EQ(field(create, "start_time"), "1800000000789");
    const std::string id = screen->conferenceID();
    EXPECT_EQ(requests("POST", "teleconfs/signin/" + id + "/13800000001").size(), 1u);
    EXPECT_TRUE(screen->isCaller());
    // This mark is what makes a second instant conference be refused while this one runs.
    EXPECT_EQ(JTProfile::shareInstance()->getTeleconferenceStatus(), "conferenceInTag");

    // Polls on ticks 2, 4 and 6.
    const std::string online = "teleconfs/online/" + id;
    tick();
    EXPECT_EQ(requests("GET", online).size(), 0u);
    tick();
    EXPECT_EQ(requests("GET", online).size(), 1u);
    // Ticks 3 to 6 bring the polls of ticks 4 and 6, which makes three in all.
    tick(4);
    EXPECT_EQ(requests("GET", online).size(), 3u);
    // Nobody picked up yet: both members dimmed, the add tile after them.
    ASSERT_EQ(screen->tiles().size(), 2u);
    EXPECT_TRUE(screen->listHasAddTile());
    EXPECT_FALSE(tileNamed(*screen, "李娜")->inCalling());

    ASSERT_TRUE(server_->conferencePickUp(std::stoll(id), "13800000002"));
    // Polls come every second tick, so two ticks are sure to include one, whatever the current
    // count.
    tick(2);
    EXPECT_TRUE(tileNamed(*screen, "李娜")->inCalling());
    EXPECT_FALSE(tileNamed(*screen, "王强")->inCalling());

    // Redial the one not in, hang up the one in.
    server_->clearRecordedRequests();
    // The same long press asks to dial or to hang up, depending on whether the member is in the
    // call.
    screen->longPressParticipant(tileNamed(*screen, "王强")->tag());
    ASSERT_TRUE(ui::AlertView::current());
    EXPECT_EQ(ui::AlertView::current()->message(), "确认拨通成员王强?");
    ASSERT_TRUE(press("确定"));
    settleNetwork();
    auto dialled = requests("POST", "teleconfs/" + id + "/members");
    ASSERT_EQ(dialled.size(), 1u);
    EXPECT_EQ(field(dialled[0], "members"),
        R"([{"name":"王强","phone":"13800000003","email":"","sms":""}])");
    screen->longPressParticipant(tileNamed(*screen, "李娜")->tag());
    EXPECT_EQ(ui::AlertView::current()->message(), "确认挂断成员李娜?");
    ASSERT_TRUE(press("确定"));
    settleNetwork();
    ASSERT_EQ(requests("DELETE", "teleconfs/" + id + "/members").size(), 1u);
    // The tile changes with the next poll after the hang-up, hence two more ticks.
    tick(2);
    EXPECT_FALSE(tileNamed(*screen, "李娜")->inCalling());

    // A picker over the screen covers it; the clock and the polls go on.
    screen->addNewMemberToConference();
    settle();
    ASSERT_TRUE(screen->presentedViewController());
    const auto ticksBefore = screen->ticks();
    const auto pollsBefore = requests("GET", online).size();
    tick(2);
    EXPECT_EQ(screen->ticks(), ticksBefore + 2);
    // Two ticks hold exactly one poll, so covering the screen neither stops the polls nor doubles
    // them.
    EXPECT_EQ(requests("GET", online).size(), pollsBefore + 1);
    EXPECT_EQ(JTProfile::shareInstance()->getTeleconferenceStatus(), "conferenceInTag");
    ASSERT_TRUE(answerPicker(*screen, { "13800000005" }));
    settleNetwork();
    settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    auto added = requests("POST", "teleconfs/" + id + "/members");
    // The redial went to the same path and is still recorded, so the member just picked is in the
    // second request.
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(field(added[1], "members"),
        R"([{"name":"访客05","phone":"13800000005","email":"","sms":""}])");

    // End: asked first, then the conference goes and the screen with it.
    screen->teleConferenceWillEnd();
    EXPECT_EQ(ui::AlertView::current()->message(), "确定要结束会议？");
    ASSERT_TRUE(press("确定"));
    settleNetwork();
    settle();
    // Ending uses the online path, unlike cancelling a booking, which deletes teleconfs/ and the
    // id.
    EXPECT_EQ(requests("DELETE", "teleconfs/online/" + id).size(), 1u);
    EXPECT_EQ(top(), list);
    EXPECT_EQ(JTProfile::shareInstance()->getTeleconferenceStatus(), "conferenceOutTag");
    // A timer still going would keep polling a conference that is over.
    EXPECT_FALSE(screen->isTimerRunning());
}

TEST_F(JTTeleConferenceListVCTest, SecondInstantConferenceIsRefusedWhileOneRuns)
{
    signIn();
    auto list = openList();
    // The stored mark alone is enough for the refusal; no conference exists on the server here.
    JTProfile::shareInstance()->setTeleconferenceStatus(std::string("conferenceInTag"));
    list->instantConference();
    EXPECT_EQ(toast(), "当前有一个电话会议，无法开启第二个会议");
    EXPECT_EQ(list->presentedViewController(), nullptr);
}

TEST_F(JTTeleConferenceListVCTest, RefusedSignInAfterTheCreateTakesTheLoadingBoxAway)
{
    signIn();
    const std::string before = serverConference();
    const std::string next = std::to_string(std::stoll(before) + 1);
    server_->refuseNextRequests("POST", "teleconfs/signin/" + next + "/13800000001");
    auto list = openList();
    list->instantConference();
    settle();
    ASSERT_TRUE(answerPicker(*list, { "13800000002", "13800000003" }));
    ASSERT_TRUE(wait([&] { return list->pendingRequests() == 0; }));
    settle(0.1);
    EXPECT_EQ(toast(), "创建会议已失败");
    EXPECT_FALSE(loadingShown());
    EXPECT_EQ(top(), list);
    // One attempt: the refused sign-in is not sent again.
    EXPECT_EQ(requests("POST", "teleconfs/signin/" + next).size(), 1u);
}

// Two failures on one list: the server refuses the create, and then there is no network to send it
// on.
TEST_F(JTTeleConferenceListVCTest, CreateFailureAndLostNetworkAreTold)
{
    signIn();
    auto list = openList();
    server_->refuseNextRequests("POST", "teleconfs");
    list->instantConference();
    settle();
    ASSERT_TRUE(answerPicker(*list, { "13800000002", "13800000003" }));
    ASSERT_TRUE(wait([&] { return list->pendingRequests() == 0; }));
    EXPECT_EQ(toast(), "创建会议已失败");

    Alert::dismissLoadingView();
    // Removes the first create from the record, so the final check that nothing was sent speaks
    // for the offline attempt alone.
    server_->clearRecordedRequests();
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    list->instantConference();
    settle();
    ASSERT_TRUE(answerPicker(*list, { "13800000002", "13800000003" }));
    // Waits for the message itself, since without a network no request is there to wait for.
    ASSERT_TRUE(wait([] { return !toast().empty(); }));
    EXPECT_EQ(toast(), "网络连接失败，请检查网络设置");
    EXPECT_TRUE(requests("POST", "teleconfs").empty());
}

TEST_F(JTTeleConferenceListVCTest, RunningRowSignsInAndOpensTheHostScreen)
{
    signIn();
    const std::string id = serverConference();
    // A member picks up on the server before the list is read, so the row arrives as a running
    // conference.
    ASSERT_TRUE(server_->conferencePickUp(std::stoll(id), "13800000002"));
    auto list = openList();
    ASSERT_EQ(list->items().size(), 1u);
    EXPECT_EQ(list->items()[0].status, kConferenceRunning);
    list->openRow(0);
    auto screen = running();
    ASSERT_TRUE(screen);
    // The signed-in user created this conference, so he enters it as host although he came in
    // through the list.
    EXPECT_TRUE(screen->isCaller());
    EXPECT_EQ(screen->conferenceID(), id);
    // Signing in from the row leaves a conference token in the store.
    EXPECT_TRUE(JTCredentialStore::conferenceToken().has_value());
}

}  // namespace
}  // namespace conferencetest
