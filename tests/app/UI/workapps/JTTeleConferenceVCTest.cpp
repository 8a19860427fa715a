// The running conference screen on its own clock: the elapsed time, the tiles an online answer
// gives (host and member views), the notices, the network banner and leaving; the call-in
// screen beside it: its clock, its two detail requests a poll, its end button and "缩小".
#include "app/UI/workapps/JTTeleConferenceVC.h"
#include "app/service/JTConferenceNotifications.h"

#include "app/UI/workapps/JTTeleConferenceViewController.h"
#include "tests/app/UI/workapps/ConferenceTestSupport.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

namespace conferencetest {
namespace {

// Builds the server's online answer as JSON: the creator comes first and is online, then `members`
// further people. Each digit in `onlineOnes` marks the member of that index as online, so
// online(7, "13") gives eight entries with members 1 and 3 in the call. The lookup is a plain
// substring search and the phone ends in the index, so it is meant for indexes 0 to 9.
foundation::Value online(int members, const std::string& onlineOnes = "")
{
    std::string text = R"({"creator":"13800000001","members":[)"
                       R"({"phone":"13800000001","name":"张伟","type":"online"})";
    for (int i = 0; i < members; ++i) {
        const std::string phone = "1390000000" + std::to_string(i);
        const bool in = onlineOnes.find(std::to_string(i)) != std::string::npos;
        text += R"(,{"phone":")" + phone + R"(","name":"成员)" + std::to_string(i) + R"(","type":")"
            + (in ? "online" : "offline") + R"("})";
    }
    return foundation::Json::parse(text + "]}");
}

class JTTeleConferenceVCTest : public ConferenceUiTest {
protected:
    // Puts a plain controller under the conference screen, so that leaving has something to pop
    // back to. No network answer is needed: tests feed the screen through onlineAnswer() with the
    // list they want, and "77" only has to be some id.
    std::shared_ptr<JTTeleConferenceVC> openRunning(bool isCaller, bool memberIn = false)
    {
        auto list = std::make_shared<ui::ViewController>();
        open(list);
        auto screen = JTTeleConferenceVC::create(isCaller, memberIn, nullptr, "77");
        nav->pushViewController(screen, false);
        settle(0);
        return screen;
    }
};

TEST_F(JTTeleConferenceVCTest, ClockTextsOneTickASecond)
{
    signIn();
    auto screen = openRunning(true);
    // The elapsed-time label exists only once an answer with members has come in, so this precedes
    // the first look at it.
    screen->onlineAnswer(online(2));
    ASSERT_TRUE(screen->timeLabel());
    EXPECT_EQ(screen->timeLabel()->text(), "00:00:00");
    // 545 seconds are 9 minutes and 5 seconds, which checks the padding of both the minutes and
    // the seconds.
    clock->runFor(545);
    EXPECT_EQ(screen->timeLabel()->text(), "00:09:05");
    // A pick-up after a while restarts the timer without speeding the clock up.
    foundation::NotificationCenter::defaultCenter().post(kMeetingPickUpNtf);
    // The notice is posted exactly on a tick, so half a second later nothing may have been added.
    // After the full second the count is 546; an old timer still running beside the new one would
    // make it 547.
    clock->runFor(0.5);
    EXPECT_EQ(screen->ticks(), 545);
    clock->runFor(0.5);
    EXPECT_EQ(screen->ticks(), 546);
    // Runs on to tick 36000, ten full hours, where the hour field has two digits of its own.
    clock->runFor(36000 - 546);
    EXPECT_EQ(screen->timeLabel()->text(), "10:00:00");
}

TEST_F(JTTeleConferenceVCTest, HostSeesTilesAddTileAndEndButton)
{
    signIn();
    auto screen = openRunning(true);
    // Before the first usable answer the host sees the notice in place of the clock, while the end
    // button is there from the start.
    EXPECT_TRUE(screen->noticeLabel());
    EXPECT_FALSE(screen->timeLabel());
    ASSERT_TRUE(screen->endButton());

    // An answer without members changes nothing.
    screen->onlineAnswer(foundation::Json::parse(R"({"creator":"13800000001","members":[]})"));
    EXPECT_TRUE(screen->noticeLabel());

    screen->onlineAnswer(online(7, "13"));
    EXPECT_FALSE(screen->noticeLabel()) << "the call-back notice goes for good";
    // The answer lists eight people, but the creator gets no tile, so tile i stands for member i.
    // That is why tiles 1 and 3 are the ones in the call for "13".
    ASSERT_EQ(screen->tiles().size(), 7u);
    ASSERT_TRUE(screen->listHasAddTile());
    // Five a row: tiles 0-4 on the first, 5-6 and the add tile on the second.
    const double firstRow = screen->tiles()[0]->frame().y();
    // Rows are told apart by their y alone: tile 4 is the last of the first five, and tile 5 has
    // to start lower.
    EXPECT_EQ(screen->tiles()[4]->frame().y(), firstRow);
    EXPECT_GT(screen->tiles()[5]->frame().y(), firstRow);
    EXPECT_EQ(screen->addButton()->frame().y(), screen->tiles()[5]->frame().y());
    // Tags count up from kTileTagBase, and longPressParticipant() takes such a tag to find its
    // person.
    EXPECT_EQ(screen->tiles()[0]->tag(), JTTeleConferenceVC::kTileTagBase);
    EXPECT_TRUE(screen->tiles()[1]->inCalling());
    EXPECT_FALSE(screen->tiles()[2]->inCalling());
    EXPECT_TRUE(screen->tiles()[0]->longPressEnable());
    EXPECT_FALSE(screen->tiles()[0]->deleteEnable());
    // A member without a contact keeps the answer's name.
    EXPECT_EQ(screen->tiles()[6]->participant()->name, "成员6");

    // Eight members: no add tile; polls reuse the tiles, keeping at most five spare.
    screen->onlineAnswer(online(8));
    EXPECT_EQ(screen->tiles().size(), 8u);
    EXPECT_FALSE(screen->listHasAddTile());
    EXPECT_FALSE(screen->addButton()->superview());
    // Going from eight tiles to one frees seven, of which five are kept for reuse and two are
    // dropped.
    screen->onlineAnswer(online(1));
    EXPECT_EQ(screen->tiles().size(), 1u);
    EXPECT_EQ(screen->spareTileCount(), 5u);
    // The host alone: only the add tile.
    screen->onlineAnswer(online(0));
    // A list holding just the creator still counts as an answer and clears the tiles, unlike the
    // empty list earlier, which was ignored.
    EXPECT_TRUE(screen->tiles().empty());
    EXPECT_TRUE(screen->listHasAddTile());
}

TEST_F(JTTeleConferenceVCTest, MemberSeesNoAddTileNoEndButtonAndCannotLongPress)
{
    signIn();
    auto screen = openRunning(false);
    EXPECT_FALSE(screen->noticeLabel());
    EXPECT_FALSE(screen->endButton());
    screen->onlineAnswer(online(3, "0"));
    EXPECT_EQ(screen->tiles().size(), 3u);
    EXPECT_FALSE(screen->listHasAddTile());
    EXPECT_FALSE(screen->tiles()[0]->longPressEnable());
    // Calls the handler directly, past the tile's switched-off gesture, so the handler itself has
    // to turn a member away without raising an alert.
    screen->longPressParticipant(JTTeleConferenceVC::kTileTagBase);
    EXPECT_FALSE(ui::AlertView::current());
    // The host alone gives a member no tiles.
    screen->onlineAnswer(online(0));
    EXPECT_TRUE(screen->tiles().empty());
}

TEST_F(JTTeleConferenceVCTest, PickerConfirmedWithoutNewPeopleSendsAnEmptyList)
{
    signIn();
    const std::string id = serverConference();
    auto list = std::make_shared<ui::ViewController>();
    open(list);
    auto screen = JTTeleConferenceVC::create(true, true, nullptr, id);
    nav->pushViewController(screen, false);
    // Steps one second at a time and settles the network after each, so that the poll due within
    // these two seconds is answered before the list is read.
    for (int i = 0; i < 2; ++i) {
        clock->runFor(1);
        settleNetwork();
    }
    // The creator is left out here: the array holds the two other members, whom the picker then
    // shows as already chosen.
    ASSERT_EQ(screen->hasSelectPartMArray().size(), 2u);
    // Polling has filled the record by now; clearing it leaves the add request as the one to look
    // for.
    server_->clearRecordedRequests();
    screen->addNewMemberToConference();
    settle();
    // The user and the two members are fixed: three people, enough to finish.
    ASSERT_TRUE(answerPicker(*screen, {}));
    settleNetwork();
    auto added = requests("POST", "teleconfs/" + id + "/members");
    ASSERT_EQ(added.size(), 1u);
    // An empty choice is still posted, with the member list as the JSON text "[]" and not as a
    // missing field.
    EXPECT_EQ(field(added[0], "members"), "[]");
}

TEST_F(JTTeleConferenceVCTest, EndNoticePopsAndClearsTheMark)
{
    signIn();
    auto screen = openRunning(true);
    // Opening the screen is enough to set the mark and start the timer; no answer has been fed in
    // yet. Both have to be undone on the way out.
    EXPECT_EQ(JTProfile::shareInstance()->getTeleconferenceStatus(), "conferenceInTag");
    EXPECT_TRUE(screen->isTimerRunning());
    foundation::NotificationCenter::defaultCenter().post(kMeetingEndNtf);
    settle();
    EXPECT_NE(top(), screen);
    EXPECT_FALSE(screen->isTimerRunning());
    EXPECT_EQ(JTProfile::shareInstance()->getTeleconferenceStatus(), "conferenceOutTag");
}

TEST_F(JTTeleConferenceVCTest, BannerShowsOnlyAfterTheNetworkWasLost)
{
    signIn();
    auto screen = openRunning(true);
    ASSERT_TRUE(screen->linkFailBanner());
    EXPECT_TRUE(screen->linkFailBanner()->isHidden());
    // A reachable status with no loss before it must not bring up the banner, nor count as a
    // recovery.
    screen->updateWithReachability(2);
    EXPECT_TRUE(screen->linkFailBanner()->isHidden());
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    // The override only changes what is reported, so the clock has to run on before the screen can
    // have noticed. The same wait follows the return of the network.
    clock->runFor(2.5);
    EXPECT_FALSE(screen->linkFailBanner()->isHidden());
    EXPECT_EQ(screen->networkStatus(), 0);
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWWAN);
    clock->runFor(2.5);
    EXPECT_TRUE(screen->linkFailBanner()->isHidden());
    EXPECT_EQ(screen->networkStatus(), 1);
}

TEST_F(JTTeleConferenceVCTest, FailedPollsOnlyLogAndTheNextOneRecovers)
{
    signIn();
    const std::string id = serverConference();
    auto list = std::make_shared<ui::ViewController>();
    open(list);
    auto screen = JTTeleConferenceVC::create(true, true, nullptr, id);
    nav->pushViewController(screen, false);
    // Set up before the clock moves, so the refusals meet the very first two polls.
    server_->refuseNextRequests("GET", "teleconfs/online/" + id, 2);
    // Polls come every second tick, so four seconds use up both refusals, and the two seconds
    // after the checks carry the third poll, which succeeds.
    for (int i = 0; i < 4; ++i) {
        clock->runFor(1);
        settleNetwork();
    }
    EXPECT_TRUE(screen->tiles().empty()) << "two refused polls change nothing";
    EXPECT_TRUE(screen->noticeLabel());
    clock->runFor(1);
    settleNetwork();
    clock->runFor(1);
    settleNetwork();
    EXPECT_EQ(screen->tiles().size(), 2u);
    EXPECT_FALSE(screen->noticeLabel());
}

// The call-in screen ----

class JTTeleConferenceViewControllerTest : public ConferenceUiTest {
protected:
    // Presents the screen modally inside its own navigation controller over a base controller, so
    // isOpen() can turn false when it dismisses itself. The settle lets appearance work finish,
    // including a close made while coming into view.
    std::shared_ptr<JTTeleConferenceViewController> present(const std::string& id)
    {
        auto base = std::make_shared<ui::ViewController>();
        open(base);
        auto screen = JTTeleConferenceViewController::create(id);
        base->presentViewController(ui::NavigationController::create(screen), false);
        settle();
        return screen;
    }
};

TEST_F(JTTeleConferenceViewControllerTest, ClockStartsAtThePickUpAndPollsTwiceOnEvenTicks)
{
    signIn();
    const std::string id = serverConference();
    auto screen = present(id);
    ASSERT_TRUE(screen->isOpen());
    EXPECT_TRUE(screen->noticeLabel());
    EXPECT_FALSE(screen->endButton());
    clock->runFor(3);
    EXPECT_EQ(screen->ticks(), 0) << "no clock before a pick-up";

    // The member flag is set before the notice is posted, so the pick-up finds it in place when it
    // swaps the notice for the clock.
    screen->setIsMemberIn(true);
    foundation::NotificationCenter::defaultCenter().post(kMeetingPickUpNtf);
    EXPECT_FALSE(screen->noticeLabel());
    ASSERT_TRUE(screen->timeLabel());
    EXPECT_EQ(screen->timeLabel()->text(), "00:00:00");
    server_->clearRecordedRequests();
    clock->runFor(1);
    settleNetwork();
    // The starting text is padded, but the running one is not: one second reads "0:0:1".
    EXPECT_EQ(screen->timeLabel()->text(), "0:0:1");
    // Tick 1 is odd and sends nothing; tick 2 sends both detail requests, and the network is
    // settled twice before they are counted.
    EXPECT_TRUE(requests("GET", "teleconfs/" + id).empty());
    clock->runFor(1);
    settleNetwork();
    settleNetwork();
    EXPECT_EQ(requests("GET", "teleconfs/" + id).size(), 2u);
    // This list includes the creator, so the same server conference that gives the other screen
    // two people gives three here.
    EXPECT_EQ(screen->conferenceMemberList().size(), 3u);
    // A second pick-up keeps one tick a second.
    foundation::NotificationCenter::defaultCenter().post(kMeetingPickUpNtf);
    // 2 + 3659 = 3661 seconds, one hour, one minute and one second. Two timers at once would have
    // reached 7320 and read "2:2:0".
    clock->runFor(3659);
    EXPECT_EQ(screen->timeLabel()->text(), "1:1:1");
}

TEST_F(JTTeleConferenceViewControllerTest, EndButtonBeforeAnyMembersLeavesWithoutARequest)
{
    signIn();
    auto screen = present("9999");
    // Picks up by direct call and never runs the clock, so no poll has filled the member list when
    // the end button is used.
    screen->meetingPickUp();
    ASSERT_TRUE(screen->endButton());
    server_->clearRecordedRequests();
    screen->teleConferenceWillEnd();
    settle();
    EXPECT_FALSE(ui::AlertView::current());
    EXPECT_FALSE(screen->isOpen());
    EXPECT_TRUE(server_->recordedRequests().empty());
}

TEST_F(JTTeleConferenceViewControllerTest, EndAsAMemberIsRefusedAndTheScreenStays)
{
    signIn();
    const std::string id = serverConference();
    auto screen = present(id);
    // Another host's conference: the server refuses this user's end.
    server_->clearRecordedRequests();
    // The stored conference token is replaced just before the call, so the end request goes out
    // with one the server does not accept. It is sent once, and the refusal leaves the screen
    // open.
    JTCredentialStore::setConferenceToken(std::string("not-a-token"));
    screen->endConference();
    settleNetwork();
    EXPECT_EQ(requests("DELETE", "teleconfs/online/" + id).size(), 1u);
    EXPECT_TRUE(screen->isOpen());
}

TEST_F(JTTeleConferenceViewControllerTest, MinimiseClosesTheScreenAndItsClock)
{
    signIn();
    auto screen = present("1");
    // The clock has to be running first, or the later check that closing stops it would prove
    // nothing.
    screen->meetingPickUp();
    EXPECT_TRUE(screen->isTimerRunning());
    screen->leftBtnPressed();
    settle();
    EXPECT_FALSE(screen->isOpen());
    EXPECT_FALSE(screen->isTimerRunning());
    EXPECT_EQ(JTProfile::shareInstance()->getTeleconferenceStatus(), "conferenceOutTag")
        << "the call-in screen never holds the mark";
}

TEST_F(JTTeleConferenceViewControllerTest, NoNetworkWhenItComesIntoViewClosesIt)
{
    signIn();
    // Set before presenting, because the screen looks at the network as it comes into view and
    // closes itself within present().
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    auto screen = present("1");
    EXPECT_FALSE(screen->isOpen());
}

}  // namespace
}  // namespace conferencetest
