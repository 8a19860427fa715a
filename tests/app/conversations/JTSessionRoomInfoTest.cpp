// Loading a group conversation's room record: every request ends in exactly one block, on the
// virtual clock a silent source is cut off after 30 s, a busy conversation asks nothing more,
// and the owner and administrators lead the member list.
#include "app/conversations/JTSessionRoomInfo.h"

#include "app/api/models/JTSessionInfo.h"
#include "tests/app/conversations/ConversationsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace conversationstest {
namespace {

// Runs the room-loading functions against a scripted source that holds callbacks instead of
// answering. A load leaves a request in rooms_; the test then calls its success or failure, or
// moves clock_ forward until the time-out fires, and load() records the outcome in successes_ and
// errors_. A record without an owner leads to a second request, kept in ownerRequests, before the
// load can end. Results are then read from the session, its member list and the stored row.
constexpr const char* kRoom = "room1@conference.im";

// Keeps every request so the test answers it (or never does).
class ScriptedRooms : public JTRoomInfoSource {
public:
    struct Request {
        std::string roomJid;
        RoomSuccess success;
        Failure failure;
    };
    struct OwnerRequest {
        std::string roomJid;
        OwnerSuccess success;
        Failure failure;
    };
    std::vector<Request> requests;
    // Kept apart from requests because an owner request can arrive while a callback held in
    // requests is still running; a push into the same vector could move that callback away under
    // it.
    std::vector<OwnerRequest> ownerRequests;

    void getRoomInfo(const std::string& roomJid, RoomSuccess success, Failure failure) override
    {
        // The callbacks are kept after the call returns, so a test can answer late, even after the
        // time-out.
        requests.push_back({ roomJid, std::move(success), std::move(failure) });
    }
    void getRoomAdmin(const std::string& roomJid, OwnerSuccess success, Failure failure) override
    {
        ownerRequests.push_back({ roomJid, std::move(success), std::move(failure) });
    }
};

// Every call makes a new object, so two members named "O" are equal by userName only and never by
// pointer.
std::shared_ptr<RoomMemberModel> member(const char* name)
{
    return std::make_shared<RoomMemberModel>(name, std::string());
}

class RoomInfoTest : public SignedInTest {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        JTRoomInfoSource::install(rooms_);
        session_ = std::make_shared<JTSessionInfo>(std::string(kRoom));
        // Starts as temporary, so a test can tell whether a room record was applied: success
        // clears the flag, and failure leaves it.
        session_->isTmp = true;
    }
    void TearDown() override
    {
        JTRoomInfoSource::install(nullptr);
        SignedInTest::TearDown();
    }
    // Both blocks only record, which lets a test check that one ran and the other did not, or that
    // neither has run yet.
    void load()
    {
        loadRoomInfo(
            session_, [this](const auto&) { ++successes_; },
            [this](const NRIMError& e) { errors_.push_back(e.detailDescription()); });
    }
    // Needs session_->roomInfoModel to be set, so call it only after a record has reached the
    // session.
    [[nodiscard]] std::vector<std::string> memberNames() const
    {
        std::vector<std::string> names;
        for (const auto& m : session_->roomInfoModel->roomMemberList)
            names.push_back(m->userName);
        return names;
    }

    std::shared_ptr<ScriptedRooms> rooms_ = std::make_shared<ScriptedRooms>();
    std::shared_ptr<JTSessionInfo> session_;
    int successes_ = 0;
    std::vector<std::string> errors_;
};

TEST_F(RoomInfoTest, ASilentSourceFailsAfterThirtySecondsAndALateAnswerIsDropped)
{
    load();
    ASSERT_EQ(rooms_->requests.size(), 1u);
    EXPECT_TRUE(session_->isLoading);
    // 29.9 s is just inside the limit, and the further 0.2 s brings the total to 30.1 s, just past
    // it.
    clock_->runFor(29.9);
    EXPECT_EQ(successes_ + errors_.size(), 0u);
    clock_->runFor(0.2);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(successes_, 0);
    EXPECT_FALSE(session_->isLoading);
    // A time-out counts as a failed attempt, just as a failure reported by the source does.
    EXPECT_EQ(session_->limitCount, 1);

    auto room = std::make_shared<RoomInfoModel>();
    room->roomOwner = member("10001_1001");
    // The record has an owner, so in time it would have loaded; now it must neither run a block
    // nor clear isTmp.
    rooms_->requests[0].success(room);
    clock_->runFor(60);
    EXPECT_EQ(errors_.size(), 1u);
    EXPECT_EQ(successes_, 0);
    EXPECT_TRUE(session_->isTmp);
}

TEST_F(RoomInfoTest, ABusyConversationMakesNoSecondRequest)
{
    load();
    load();
    EXPECT_EQ(rooms_->requests.size(), 1u);
    rooms_->requests[0].failure(NRIMError(1));
    // Two load() calls but one error: the call made while busy runs neither of its blocks.
    EXPECT_EQ(errors_.size(), 1u);
    load();  // no longer busy
    EXPECT_EQ(rooms_->requests.size(), 2u);
}

TEST_F(RoomInfoTest, EveryFailedRequestReachesTheFailureBlock)
{
    // limitCount goes up with each failure but does not stop the next attempt: the fourth load
    // still sends a request and still reports its error.
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        load();
        ASSERT_EQ(rooms_->requests.size(), std::size_t(i));
        rooms_->requests.back().failure(NRIMError(1));
        EXPECT_EQ(errors_.size(), std::size_t(i));
        EXPECT_EQ(session_->limitCount, i);
        EXPECT_FALSE(session_->isLoading);
    }
    clock_->runFor(60);  // no time-out left behind fires a second block
    EXPECT_EQ(errors_.size(), 4u);
    EXPECT_EQ(successes_, 0);
}

TEST_F(RoomInfoTest, OwnerAndAdministratorsLeadTheMembersAndTheGroupIsSaved)
{
    load();
    auto room = std::make_shared<RoomInfoModel>();
    room->roomName = "项目组";
    room->roomOwner = member("O");
    room->adminList = { member("A1"), member("A2") };
    room->roomMemberList = { member("M1"), member("M2") };
    rooms_->requests[0].success(room);
    EXPECT_EQ(successes_, 1);
    EXPECT_TRUE(errors_.empty());
    // The administrators come out in reverse, as if each were put at the front in turn and the
    // owner last: M1 M2, then A1 M1 M2, then A2 A1 M1 M2, then O A2 A1 M1 M2.
    EXPECT_EQ(memberNames(), (std::vector<std::string> { "O", "A2", "A1", "M1", "M2" }));
    EXPECT_FALSE(session_->isTmp);
    EXPECT_EQ(session_->sessionName, "项目组");
    // The answer carried no roomJid; it is filled in from the id that was asked for.
    EXPECT_EQ(session_->roomInfoModel->roomJid, kRoom);
    auto stored = store_->sessionWithID(kRoom);
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->isTmp);
    EXPECT_EQ(stored->sessionName, "项目组");
    // Passes the 30 s limit to show that success also ends the time-out.
    clock_->runFor(60);
    EXPECT_EQ(successes_, 1);
    EXPECT_TRUE(errors_.empty());
}

// The server's detail lists the owner and the administrators among the members as well, each a
// record of its own: every IM user name is listed once, the owner and administrators first.
TEST_F(RoomInfoTest, EachMemberIsListedOnceWithTheOwnerAndAdministratorsFirst)
{
    struct Case {
        const char* name;
        bool refresh;  // getGroupSessionInfo rather than the receive path's load
        std::vector<const char*> admins;
        std::vector<const char*> members;
        std::vector<std::string> expected;
    };
    // Members already placed at the front are dropped from their later position, and of a repeated
    // member the first entry stays: M1 M2 M1 gives O M1 M2. In the refresh row, O A2 M1 A1 with
    // administrators A1 and A2 gives O A2 A1 M1.
    const Case cases[] = {
        { "OwnerAmongTheMembers", false, {}, { "M1", "O", "M2" }, { "O", "M1", "M2" } },
        { "OwnerAndAdministratorAmongTheMembers", false, { "A1" }, { "O", "A1", "M1" },
            { "O", "A1", "M1" } },
        { "AMemberListedTwice", false, {}, { "M1", "M2", "M1" }, { "O", "M1", "M2" } },
        { "RefreshOfAListedGroup", true, { "A1", "A2" }, { "O", "A2", "M1", "A1" },
            { "O", "A2", "A1", "M1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_ = std::make_shared<JTSessionInfo>(std::string(kRoom));
        // Cleared for each row, so that requests[0] is the request of this row and not of an
        // earlier one.
        rooms_->requests.clear();
        successes_ = 0;
        if (c.refresh) {
            getGroupSessionInfo(
                session_, kRoom, [this](const auto&) { ++successes_; }, nullptr);
        } else {
            load();
        }
        ASSERT_EQ(rooms_->requests.size(), 1u);
        auto room = std::make_shared<RoomInfoModel>();
        room->roomOwner = member("O");
        for (const char* a : c.admins)
            room->adminList.push_back(member(a));
        for (const char* m : c.members)
            room->roomMemberList.push_back(member(m));
        rooms_->requests[0].success(room);
        ASSERT_EQ(successes_, 1);
        EXPECT_EQ(memberNames(), c.expected);
        // All rows save to the same room id, so the stored member list must be replaced each time;
        // one that grew would fail from the second row on.
        auto stored = store_->sessionWithID(kRoom);
        ASSERT_TRUE(stored && stored->roomInfoModel);
        // The store keeps contact ids and reads them back with the corp.
        std::vector<std::string> storedNames, expectedStored;
        for (const auto& m : stored->roomInfoModel->roomMemberList)
            storedNames.push_back(m->userName);
        for (const auto& name : c.expected)
            expectedStored.push_back(name + "_" + kCorp);
        EXPECT_EQ(storedNames, expectedStored);
    }
}

TEST_F(RoomInfoTest, AFetchedRecordTouchesNoConversationOrStore)
{
    struct Case {
        const char* name;
        bool answered;
        std::vector<std::string> members;  // of the record handed over
        int failures;
    };
    for (const Case& c : { Case { "Answered", true, { "O", "A1", "M1" }, 0 },
             Case { "SilentFailsOnTheClock", false, {}, 1 } }) {
        SCOPED_TRACE(c.name);
        rooms_->requests.clear();
        std::vector<std::shared_ptr<RoomInfoModel>> got;
        int failures = 0;
        // Takes a room id and no session, so the merged record reaches the caller through the
        // block alone.
        fetchGroupRoomInfo(
            kRoom, [&](const auto& room) { got.push_back(room); },
            [&](const NRIMError&) { ++failures; });
        ASSERT_EQ(rooms_->requests.size(), 1u);
        if (c.answered) {
            auto room = std::make_shared<RoomInfoModel>();
            room->roomName = "项目组";
            room->roomOwner = member("O");
            room->adminList = { member("A1") };
            room->roomMemberList = { member("O"), member("M1"), member("A1") };
            rooms_->requests[0].success(room);
        }
        // Runs past the time-out while got and failures are still in scope, since the blocks hold
        // references to them.
        clock_->runFor(31);
        EXPECT_EQ(failures, c.failures);
        ASSERT_EQ(got.size(), c.answered ? 1u : 0u);
        if (c.answered) {
            std::vector<std::string> names;
            for (const auto& m : got[0]->roomMemberList)
                names.push_back(m->userName);
            EXPECT_EQ(names, c.members);
            EXPECT_EQ(got[0]->roomJid, kRoom);
        }
        // Holds for both rows: even an answered fetch leaves no conversation row behind.
        EXPECT_EQ(store_->sessionWithID(kRoom), nullptr);
    }
}

TEST_F(RoomInfoTest, ARoomWithoutOwnerAsksForIt)
{
    struct Case {
        const char* name;
        bool withMembers;
        // What the source does with the second request; EmptyAnswer is a success that carries a
        // null member.
        enum { Answer, EmptyAnswer, Fail, Silent } owner;
        int successes;
        const char* firstMember;  // "" when the room ends without members
    };
    // The owner "10009_1001" is listed as "10009", without the corp. In the Silent row the load
    // fails, yet M1 can be read, because the record is already on the session while the owner is
    // awaited.
    const Case cases[] = {
        { "AnsweredOwnerLeads", true, Case::Answer, 1, "10009" },
        { "NobodyNamedStillLoads", true, Case::EmptyAnswer, 1, "M1" },
        { "FailureTakesTheFirstMember", true, Case::Fail, 1, "M1" },
        { "FailureWithoutMembersFails", false, Case::Fail, 0, "" },
        { "SilenceEndsOnTheClock", true, Case::Silent, 0, "M1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_ = std::make_shared<JTSessionInfo>(std::string(kRoom));
        successes_ = 0;
        errors_.clear();
        rooms_->requests.clear();
        rooms_->ownerRequests.clear();
        load();
        auto room = std::make_shared<RoomInfoModel>();
        // The row without members still names an administrator, because a record with nobody in it
        // fails at once and the load would not get as far as asking for the owner.
        if (c.withMembers)
            room->roomMemberList = { member("M1"), member("M2") };
        else
            room->adminList = { member("A1") };
        rooms_->requests[0].success(room);
        ASSERT_EQ(rooms_->ownerRequests.size(), 1u);
        auto& ask = rooms_->ownerRequests[0];
        if (c.owner == Case::Answer)
            ask.success(member("10009_1001"));
        else if (c.owner == Case::EmptyAnswer)
            ask.success(nullptr);
        else if (c.owner == Case::Fail)
            ask.failure(NRIMError(1));
        // Ends the Silent row by time-out and, in the other rows, gives a leftover time-out the
        // chance to run a second block.
        clock_->runFor(31);
        EXPECT_EQ(successes_, c.successes);
        EXPECT_EQ(successes_ + errors_.size(), 1u) << "exactly one block";
        // Skipped for the row without members, as front() on an empty vector is undefined.
        if (*c.firstMember) {
            EXPECT_EQ(memberNames().front(), c.firstMember);
        }
        if (c.owner == Case::Fail && !c.withMembers) {
            EXPECT_EQ(errors_.front(), kRoomMissingText);
        }
    }
}

TEST_F(RoomInfoTest, AnEmptyRoomDoesNotExist)
{
    load();
    // The source reports success, but a record with no owner, administrators or members is turned
    // into a failure straight away, without the clock moving.
    rooms_->requests[0].success(std::make_shared<RoomInfoModel>());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], kRoomMissingText);
    EXPECT_EQ(store_->sessionWithID(kRoom), nullptr) << "nothing is saved";
}

}  // namespace
}  // namespace conversationstest
