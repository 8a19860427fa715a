// The group facade against the IM stand-in on loopback: the local checks and their order,
// every group request with the server's state codes, each call answered by its own reply,
// time-outs on the TestClock, group creation (a new group, a refusal, no answer, an answer
// naming no group, a dropped connection), the room list and the group-event receiver. Real
// waits are for socket I/O only and end on what arrived; every case then runs the clock past
// every time-out, so a second report would show.
#include "app/EIM_XMPP/NRIMGroupManager.h"

#include "tests/app/EIM_XMPP/ImSessionFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace imsession;
using Members = NRIMGroupManager::Members;

// What one call reported: codes and values in the order they came.
struct Calls {
    // What the error block was given. Requests that return no data report success here too, as
    // code 0, so an empty list means "no report yet" for them.
    std::vector<int> codes;
    // Texts the success callbacks made from the data they received. A query that succeeds adds
    // here and leaves codes empty.
    std::vector<std::string> values;
    // Adds both lists, so a wait for count() > 0 ends on a success as well as on a failure.
    [[nodiscard]] std::size_t count() const { return codes.size() + values.size(); }
};

// Adds the group facade and makers of users and groups to the session fixture. The fixture alone
// does not sign in: a test calls loggedIn() itself, which lets a test start from the signed-out
// state.
class GroupManagerSessionTest : public XMPPManagerSessionTest {
protected:
    void SetUp() override
    {
        XMPPManagerSessionTest::SetUp();
        groups_ = NRIMGroupManager::defaultManager();
    }

    void TearDown() override
    {
        // Drops reply rules a test did not use up, then gives up the facade before the base class
        // takes the session down.
        server().clearReplyRules();
        groups_.reset();
        XMPPManagerSessionTest::TearDown();
    }

    // A registered user of this test.
    std::string newUser()
    {
        // The counter is shared with newGroup and user_ is appended, so names differ within a
        // test: a first user gets "p1" plus user_, a group made next gets "g2" plus user_.
        std::string name = "p" + std::to_string(++made_) + user_;
        EXPECT_TRUE(server().addUser({ name + "#" + kKey, kPassword, name + " nick", "", "" }));
        return name;
    }

    // A group on the stand-in; its owner and members are user names.
    std::string newGroup(const std::string& owner, std::vector<std::string> members = {},
        const std::string& name = "Team")
    {
        std::string id = "g" + std::to_string(++made_) + user_;
        for (auto& m : members)
            m += std::string("#") + kKey;
        EXPECT_TRUE(
            server().addGroup({ id, kKey, name, owner + "#" + kKey, std::move(members), {} }));
        return id;
    }

    // The block keeps a reference, so the Calls object must outlive any report that may still
    // come. settle() helps with that: it runs the time-outs while the object is still in scope.
    NRIMGroupManager::ErrorBlock record(Calls& calls)
    {
        return [&calls](NRIMError e) { calls.codes.push_back(e.code()); };
    }

    // Waits for the first report, then runs the clock past every time-out.
    void settle(const Calls& calls)
    {
        // If nothing is reported, this ASSERT ends only settle(); the calling test goes on and its
        // comparison of the codes fails as well.
        ASSERT_TRUE(waitUntil([&] { return calls.count() > 0; }));
        // This run comes before the caller compares, so a repeated report would show as a second
        // entry in the lists.
        clock_->runFor(MucRoomTimeout() + 5);
        clock_->runUntilIdle();
    }

    // The limit for creating a group, in seconds. The NoAnswer creation case counts on the same
    // 60.
    static double MucRoomTimeout() { return 60; }

    // The group requests the server received since the last clearReceived().
    static std::vector<std::string> groupRequestsReceived()
    {
        std::vector<std::string> out;
        for (const auto& r : server().received())
            if (r.channel == "xmpp" && r.text.find("group.orbalt.test") != std::string::npos)
                out.push_back(r.text);
        return out;
    }

    std::shared_ptr<NRIMGroupManager> groups_;
    int made_ = 0;
};

// Only the user name is set; the other fields keep their defaults.
std::shared_ptr<UserModel> member(const std::string& userName)
{
    auto u = std::make_shared<UserModel>();
    u->userName = userName;
    return u;
}

// Local checks ---------------------------------------------------------------------------------

TEST_F(GroupManagerSessionTest, ChecksRunInTheirOrderAndSendNothing)
{
    // Must come first: without a login these calls would report 57 before they looked at most of
    // their arguments.
    loggedIn();
    // Forgets the traffic of the login, so that the check at the end sees only what the cases
    // sent.
    server().clearReceived();
    const std::string own = user_;
    // Handing the group to oneself is refused with 45 even when the name differs in case, so the
    // comparison with the own name has to ignore case.
    std::string upperOwn = own;
    for (char& c : upperOwn)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string longName(51, 'a');
    const std::string reason51(51, 'r');
    auto g = groups_;
    struct Case {
        const char* name;
        std::function<void(NRIMGroupManager::ErrorBlock)> call;
        int code;
    };
    // Codes in this table: 4 for a missing argument or callback, 5 for an empty string, 27 for an
    // empty member list, 26 for a bad user name, 29 for a bad group name. Rows with two bad
    // arguments fix the order: removing a member checks the group first ("a-b" with "" gives 5,
    // not 26), while adding members checks the names first (a long name with "" gives 26, not 5).
    const std::vector<Case> cases = {
        { "DetailWithoutSuccessCallback",
            [g](auto e) { g->requestGroupDetailViaGroupId("1", nullptr, e); }, 4 },
        { "DetailEmptyId",
            [g](auto e) {
                g->requestGroupDetailViaGroupId(
                    "", [](auto) {}, e);
            },
            5 },
        { "OwnerMissingId",
            [g](auto e) {
                g->requestGroupMasterViaGroupId(
                    std::nullopt, [](auto) {}, e);
            },
            4 },
        { "ListWithoutSuccessCallback", [g](auto e) { g->RequestGroupListSuccess(nullptr, e); },
            4 },
        { "RemoveBadUser", [g](auto e) { g->removeGroupMemberUsername("a-b", "1", e); }, 26 },
        { "RemoveGroupBeforeUser", [g](auto e) { g->removeGroupMemberUsername("a-b", "", e); }, 5 },
        { "AddEmptyList", [g](auto e) { g->addGroupMembers(Members {}, "1", e); }, 27 },
        { "AddMissingGroup",
            [g](auto e) { g->addGroupMembers(Members { member("bob") }, std::nullopt, e); }, 4 },
        { "AddChecksMembersBeforeGroup",
            [g, longName](auto e) { g->addGroupMembers(Members { member(longName) }, "", e); },
            26 },
        { "HandOverToSelfInOtherCase",
            [g, upperOwn](auto e) { g->handOverGroupId("1", upperOwn, e); }, 45 },
        { "RenameIllegalName", [g](auto e) { g->modifyToNewGroupName("a\tb", "1", e); }, 29 },
        { "NicknameEmpty", [g](auto e) { g->modifyToNewNickname("", "1", e); }, 5 },
        { "SilenceEmptyGroup", [g](auto e) { g->setGroupMsgToBeSilent(true, "", e); }, 5 },
        { "ExitMissingGroup", [g](auto e) { g->ExitGroupViaGroupId(std::nullopt, e); }, 4 },
        { "AdminMissingList", [g](auto e) { g->setGroupAdmin(std::nullopt, "1", e); }, 4 },
        { "AdminEmptyList", [g](auto e) { g->cancelGroupAdmin(Members {}, "1", e); }, 27 },
        { "JoinReasonTooLong",
            [g, reason51](auto e) { g->requestJoinGroupViaGroupId("1", reason51, "n", false, e); },
            85 },
        { "RefuseReasonBeforeRequester",
            [g, reason51](auto e) { g->disagreeJoinGroupViaGroupId("1", "", reason51, e); }, 85 },
        { "CreateMemberNameBeforeGroupName",
            [g, longName](auto e) {
                // The group name is empty and the description missing as well, but the member's
                // name is what gets reported.
                g->createGroupWithName(
                    "", std::nullopt, Members { member(longName) }, [](auto) {}, e);
            },
            26 },
        { "CreateWithoutName",
            [g](auto e) {
                g->createGroupWithName(
                    std::nullopt, "d", {}, [](auto) {}, e);
            },
            4 },
        { "CreateIllegalName",
            [g](auto e) {
                g->createGroupWithName(
                    "a\nb", "d", {}, [](auto) {}, e);
            },
            29 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        // The list is compared right after the call, with no turn of the clock or wait in between,
        // so a report that came later would fail the case.
        c.call(record(calls));
        // Reported at once, on the caller's thread.
        EXPECT_EQ(calls.codes, std::vector<int> { c.code });
    }
    // Lets anything that a refused call had queued run before the server's list is read.
    clock_->runFor(XMPPManager::kReplyTimeoutSeconds + 1);
    clock_->runUntilIdle();
    EXPECT_TRUE(groupRequestsReceived().empty());
}

TEST_F(GroupManagerSessionTest, NetworkComesBeforeLoginAndArguments)
{
    auto g = groups_;
    Calls calls;
    // Not logged in: 57 before the argument checks, 4 for a missing success callback before it.
    g->requestGroupDetailViaGroupId(
        "", [](auto) {}, record(calls));
    g->requestGroupDetailViaGroupId("1", nullptr, record(calls));
    g->ExitGroupViaGroupId("", record(calls));
    // From here on the network answers first: the missing success callback that gave 4 just above
    // now gives 18.
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    clock_->runUntilIdle();
    g->requestGroupDetailViaGroupId("1", nullptr, record(calls));
    g->createGroupWithName(std::nullopt, std::nullopt, std::nullopt, nullptr, record(calls));
    // The first and third calls pass an empty id and still report 57, so the login is checked
    // before the arguments; the last two are the calls made without a network.
    EXPECT_EQ(calls.codes, (std::vector<int> { 57, 4, 57, 18, 18 }));

    // Without the required callback nothing is called at all.
    bool called = false;
    g->requestGroupDetailViaGroupId(
        "1", [&](auto) { called = true; }, nullptr);
    g->createGroupWithName(
        "n", "d", Members {}, [&](auto) { called = true; }, nullptr);
    EXPECT_FALSE(called);

    // The receiver stays registered whatever the registration answered.
    auto answer = g->moniterGroupChangeInfo([&](auto) { called = true; });
    ASSERT_TRUE(answer);
    // The network is still down, which explains the 18. A filled answer means an error; a
    // registration that works returns an empty one.
    EXPECT_EQ(answer->code(), 18);
    g->groupDidChange(std::make_shared<RoomInfoModel>());
    EXPECT_TRUE(called);
    // A missing receiver is noticed before the network is looked at: 4, although the network is
    // still down.
    answer = g->moniterGroupChangeInfo(nullptr);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code(), 4);
}

// Requests and their states --------------------------------------------------------------------

TEST_F(GroupManagerSessionTest, EachRequestReportsTheServersState)
{
    // Both users are on the server before the groups are made; outsider is registered but belongs
    // to no group, unlike "nobody", who is not registered at all.
    const std::string peer = newUser();
    const std::string outsider = newUser();
    loggedIn();
    const std::string me = user_;
    auto g = groups_;
    struct Case {
        const char* name;
        std::function<void(NRIMGroupManager::ErrorBlock)> call;
        int code;
    };
    // Each case on a group of its own: me the owner and peer a member, unless said otherwise.
    auto owned = [&] { return newGroup(me, { peer }); };
    // Called in the capture lists below, so the groups are made while the table is being built,
    // before the first request goes out. Each case can then change its group without touching
    // another's.
    auto peers = [&] { return newGroup(peer, { me }); };
    // 40 characters, 120 bytes in UTF-8. The facade lets the name through and the server refuses
    // it, so the 1005 shows a limit that is not checked locally.
    const std::string cjk40 = [] {
        std::string s;
        for (int i = 0; i < 40; ++i)
            s += "群";
        return s;
    }();
    // Codes from 1001 up are the server's and reach the caller unchanged: 1001 for a user who is
    // not in the group, 1002 for a member doing what needs the owner, 1003 for an unknown group,
    // 1007 for someone already in it, 1009 for an owner who leaves, 1010 where no invitation or
    // request is waiting, 1017 for an unregistered user.
    const std::vector<Case> cases = {
        { "RemoveMember", [&, id = owned()](auto e) { g->removeGroupMemberUsername(peer, id, e); },
            0 },
        { "RemoveNonMember",
            [&, id = owned()](auto e) { g->removeGroupMemberUsername(outsider, id, e); }, 1001 },
        { "RemoveAsMember",
            [&, id = peers()](auto e) { g->removeGroupMemberUsername(peer, id, e); }, 1002 },
        { "AddMember",
            [&, id = owned()](auto e) { g->addGroupMembers(Members { member(outsider) }, id, e); },
            0 },
        { "AddPresentMember",
            [&, id = owned()](auto e) { g->addGroupMembers(Members { member(peer) }, id, e); },
            1007 },
        { "AddUnregistered",
            [&, id = owned()](auto e) { g->addGroupMembers(Members { member("nobody") }, id, e); },
            1017 },
        { "RenameTooLongForTheServer",
            [&, id = owned()](auto e) { g->modifyToNewGroupName(cjk40, id, e); }, 1005 },
        { "Rename", [&, id = owned()](auto e) { g->modifyToNewGroupName("New name", id, e); }, 0 },
        { "Nickname", [&, id = owned()](auto e) { g->modifyToNewNickname("Boss", id, e); }, 0 },
        { "SilenceOn", [&, id = owned()](auto e) { g->setGroupMsgToBeSilent(true, id, e); }, 0 },
        { "SilenceOff", [&, id = peers()](auto e) { g->setGroupMsgToBeSilent(false, id, e); }, 0 },
        { "SilenceNoGroup", [&](auto e) { g->setGroupMsgToBeSilent(true, "missing" + me, e); },
            1003 },
        { "ExitAsMember", [&, id = peers()](auto e) { g->ExitGroupViaGroupId(id, e); }, 0 },
        { "ExitAsOwner", [&, id = owned()](auto e) { g->ExitGroupViaGroupId(id, e); }, 1009 },
        { "HandOver", [&, id = owned()](auto e) { g->handOverGroupId(id, peer, e); }, 0 },
        { "HandOverToNonMember", [&, id = owned()](auto e) { g->handOverGroupId(id, outsider, e); },
            1001 },
        { "Destroy", [&, id = owned()](auto e) { g->destroyGroupViaGroupId(id, e); }, 0 },
        { "DestroyAsMember", [&, id = peers()](auto e) { g->destroyGroupViaGroupId(id, e); },
            1002 },
        { "SetAdmin",
            [&, id = owned()](auto e) {
                // Naming the same user twice is no error; the next test looks at what is sent for
                // it.
                g->setGroupAdmin(Members { member(peer), member(peer) }, id, e);
            },
            0 },
        { "CancelAdmin",
            [&, id = owned()](auto e) { g->cancelGroupAdmin(Members { member(peer) }, id, e); },
            0 },
        { "AdminNonMember",
            [&, id = owned()](auto e) { g->setGroupAdmin(Members { member(outsider) }, id, e); },
            1001 },
        { "AcceptWithoutInvitation",
            [&, id = peers()](auto e) { g->acceptJoinInGroup(id, peer, e); }, 1010 },
        { "RefuseWithoutInvitation",
            [&, id = peers()](auto e) { g->refuseJoinInGroup(id, peer, e); }, 1010 },
        { "JoinForApproval",
            [&, id = newGroup(peer)](
                auto e) { g->requestJoinGroupViaGroupId(id, "  let me in\t", "Me", true, e); },
            0 },
        { "JoinAsMember",
            [&, id = peers()](auto e) { g->requestJoinGroupViaGroupId(id, {}, "Me", false, e); },
            1007 },
        { "AgreeWithoutRequest",
            [&, id = owned()](auto e) { g->agreeJoinGroupViaGroupId(id, outsider, e); }, 1010 },
        { "RefuseWithoutRequest",
            [&, id = owned()](auto e) { g->disagreeJoinGroupViaGroupId(id, outsider, "no", e); },
            1010 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        c.call(record(calls));
        // Each case is run to its end before the next one starts, so no late report can reach a
        // Calls object that has gone out of scope.
        settle(calls);
        EXPECT_EQ(calls.codes, std::vector<int> { c.code });
    }
}

TEST_F(GroupManagerSessionTest, RequestsCarryTheirArgumentsToTheServer)
{
    const std::string peer = newUser();
    loggedIn();
    const std::string id = newGroup(peer, { user_ });
    const std::string own = newGroup(user_, { peer });
    // One row: a call and the pieces of text its request must contain. The server's answer is not
    // compared here, so a row may ask for something the server would refuse, such as joining a
    // group one already owns.
    struct Case {
        const char* name;
        std::function<void(NRIMGroupManager::ErrorBlock)> call;
        std::vector<std::string> sent;  // texts the request must hold
    };
    auto g = groups_;
    const std::vector<Case> cases = {
        // Leaving and silence name the own bare address.
        { "Silence", [&](auto e) { g->setGroupMsgToBeSilent(true, id, e); },
            { "mucsilent", "silent=\"1\"", user_ + "#appk@orbalt.test\"" } },
        { "SetAdminSendsARepeatedUserOnce",
            [&](auto e) {
                g->setGroupAdmin(Members { member(peer), member(peer) }, own, e);
            },
            { "setadmin", peer + "#appk@orbalt.test" } },
        { "JoinReasonTrimmed",
            [&](auto e) { g->requestJoinGroupViaGroupId(own, "  hi there\t", "Me", false, e); },
            { "joingroup", "<joinreason>hi there</joinreason>" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the request of this case as the only one in the list, which the size check below
        // depends on.
        server().clearReceived();
        Calls calls;
        c.call(record(calls));
        settle(calls);
        auto sent = groupRequestsReceived();
        // An ASSERT, because sent[0] is read next. It also shows that one call makes one request.
        ASSERT_EQ(sent.size(), 1u);
        for (const auto& text : c.sent)
            EXPECT_NE(sent[0].find(text), std::string::npos) << text << " in " << sent[0];
        if (std::string(c.name) == "SetAdminSendsARepeatedUserOnce") {
            const std::string who = peer + "#appk@orbalt.test";
            // First and last position are equal only if the address occurs once; that it occurs at
            // all was shown by the loop above.
            EXPECT_EQ(sent[0].find(who), sent[0].rfind(who));
        }
    }
}

TEST_F(GroupManagerSessionTest, QueriesHandOverTheServersRecords)
{
    const std::string peer = newUser();
    loggedIn();
    const std::string id = newGroup(user_, { peer }, "Design");
    auto g = groups_;
    // Each query gets its own Calls, so an answer delivered to the wrong caller would show in the
    // wrong object.
    Calls detail, owner, members, name, unknownOwner, unknownName;
    g->requestGroupDetailViaGroupId(
        id,
        [&](auto room) {
            // Folds the room into one text, so a single comparison covers the name, the owner, and
            // the members with their order and nicknames.
            std::string text = room->roomName + " owner " + room->roomOwner->userName;
            for (const auto& m : room->roomMemberList)
                text += " " + m->userName + "/" + m->userNickName;
            detail.values.push_back(text);
        },
        record(detail));
    g->requestGroupMasterViaGroupId(
        id, [&](auto user) { owner.values.push_back(user->userName); }, record(owner));
    g->requestMembersViaGroupId(
        id,
        [&](auto list) {
            std::string text;
            for (const auto& u : list)
                text += u->userName + " ";
            members.values.push_back(text);
        },
        record(members));
    g->requestGroupNameViaGroupId(
        id, [&](auto room) { name.values.push_back(room->roomJid + " " + room->roomName); },
        record(name));
    // The prefix makes an id the server has no group for.
    g->requestGroupMasterViaGroupId(
        "none" + id, [&](auto) { unknownOwner.values.push_back("owner"); }, record(unknownOwner));
    g->requestGroupNameViaGroupId(
        "none" + id, [&](auto) { unknownName.values.push_back("name"); }, record(unknownName));
    const std::vector<const Calls*> all { &detail, &owner, &members, &name, &unknownOwner,
        &unknownName };
    // The six queries are under way together. This has to wait for all of them, because settle()
    // below watches only detail and then runs the clock, which would time out any query still
    // open.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(all.begin(), all.end(), [](const Calls* c) { return c->count() > 0; });
    }));
    settle(detail);
    EXPECT_EQ(detail.values,
        std::vector<std::string> { "Design owner " + user_ + " " + user_ + "/" + user_ + " nick "
            + peer + "/" + peer + " nick" });
    // The owner query hands over one user, and for this group it is the creator's plain name
    // without the key.
    EXPECT_EQ(owner.values, std::vector<std::string> { user_ });
    EXPECT_EQ(members.values, std::vector<std::string> { user_ + " " + peer + " " });
    EXPECT_EQ(name.values, std::vector<std::string> { id + " Design" });
    // The owner and name refusals have codes of their own whatever the server said.
    EXPECT_EQ(unknownOwner.codes, std::vector<int> { 42 });
    EXPECT_EQ(unknownName.codes, std::vector<int> { 87 });
    // A successful query reports through its success callback alone; the error block is not given
    // a 0 on top.
    for (const Calls* c : { &detail, &owner, &members, &name })
        EXPECT_TRUE(c->codes.empty());
}

TEST_F(GroupManagerSessionTest, ConcurrentCallsEachGetTheirOwnAnswer)
{
    loggedIn();
    const std::string a = newGroup(user_, {}, "Alpha");
    const std::string b = newGroup(user_, {}, "Beta");
    // The first answers are held back, so the second call's answers arrive first.
    server().addReplyRule({ "P7gO9-Ios17", 300, false, 1 });
    // One rule for each kind of query, matched by the id in the request and used up by a single
    // answer. The queries for group a go out first and use up both, so the answers for b pass
    // without delay.
    server().addReplyRule({ "as176-1236", 300, false, 1 });
    auto g = groups_;
    Calls forA, forB;
    // The lambdas copy the pointer out of the structured binding, as the binding itself ends with
    // each turn of the loop while the answers come much later.
    for (auto [id, calls] : { std::pair { a, &forA }, std::pair { b, &forB } }) {
        g->requestGroupNameViaGroupId(
            id, [calls = calls](auto room) { calls->values.push_back(room->roomName); },
            record(*calls));
        g->requestGroupDetailViaGroupId(
            id, [calls = calls](auto room) { calls->values.push_back("detail " + room->roomName); },
            record(*calls));
    }
    // Two reports are expected per group, one for the name and one for the detail; waiting for one
    // would let the clock run while the held answers are still out.
    ASSERT_TRUE(waitUntil([&] { return forA.count() >= 2 && forB.count() >= 2; }));
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    clock_->runFor(XMPPManager::kReplyTimeoutSeconds * 2);
    clock_->runUntilIdle();
    // The order inside each list counts too: the name was asked for first and is delivered first.
    // If answers went to whichever call was waiting, "Beta" would turn up in the list for a.
    EXPECT_EQ(forA.values, (std::vector<std::string> { "Alpha", "detail Alpha" }));
    EXPECT_EQ(forB.values, (std::vector<std::string> { "Beta", "detail Beta" }));
}

TEST_F(GroupManagerSessionTest, UnansweredRequestsReportTheTimeOutOnce)
{
    loggedIn();
    const std::string id = newGroup(user_);
    auto g = groups_;
    struct Case {
        // Text that occurs in the request's id. It picks the answer to swallow and also recognises
        // the request when it reaches the server.
        const char* replyId;
        std::function<void(NRIMGroupManager::ErrorBlock)> call;
    };
    const std::vector<Case> cases = {
        { "C4EW4-99", [&](auto e) { g->setGroupMsgToBeSilent(true, id, e); } },
        { "KNOoY-4", [&](auto e) { g->RequestGroupListSuccess([](auto) {}, e); } },
        { "P7gO9-Ios17",
            [&](auto e) {
                g->requestGroupDetailViaGroupId(
                    id, [](auto) {}, e);
            } },
        { "KNOoY-Ios6",
            [&](auto e) {
                g->requestMembersViaGroupId(
                    id, [](auto) {}, e);
            } },
        { "Y2V8D-88", [&](auto e) { g->modifyToNewNickname("n", id, e); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replyId);
        server().clearReceived();
        // Swallows one answer to this id, so nothing but the time-out can end the call.
        server().addReplyRule({ c.replyId, 0, true, 1 });
        Calls calls;
        c.call(record(calls));
        // The clock is virtual but the socket is real. Without this wait the time-out could be run
        // before the request had left.
        ASSERT_TRUE(server().waitForReceived(
            [&](const imserver::Received& r) {
                return r.text.find(c.replyId) != std::string::npos;
            },
            std::chrono::seconds(10)));
        // Stops one second short of the limit, where nothing may have been reported; the 2 seconds
        // below go one past it, where 65 must come.
        clock_->runFor(XMPPManager::kReplyTimeoutSeconds - 1);
        clock_->runUntilIdle();
        EXPECT_EQ(calls.count(), 0u) << "reported before its time";
        clock_->runFor(2);
        // Runs on well beyond the time-out, so a second report for the same request would make the
        // list longer than the single 65.
        settle(calls);
        EXPECT_EQ(calls.codes, std::vector<int> { 65 });
        EXPECT_TRUE(calls.values.empty());
    }
}

// Renames ----------------------------------------------------------------------------------------

TEST_F(GroupManagerSessionTest, ARenameIsSettledByItsReplyOrByTheRenameAnswer)
{
    loggedIn();
    // The manager beneath the facade. Calling its reportOwnRenameResult directly plays the arrival
    // of a rename answer, at a moment the test chooses.
    auto hub = XMPPManager::defaultManager();
    auto g = groups_;
    // The reply settles it; the answer message that follows finds no rename waiting.
    const std::string first = newGroup(user_);
    Calls byReply;
    g->modifyToNewGroupName("Renamed", first, record(byReply));
    settle(byReply);
    // The rename has been taken off the waiting list by its reply, so this late answer must add no
    // second 0.
    hub->reportOwnRenameResult(NRIMError(0), first);
    EXPECT_EQ(byReply.codes, std::vector<int> { 0 });

    // No reply: the answer message settles it, and the time-out does not report again.
    const std::string second = newGroup(user_);
    const std::string third = newGroup(user_);
    // Swallows two replies, one for each rename below, so both stay open until an answer message
    // or the time-out ends them.
    server().addReplyRule({ "snn-iOS", 0, true, 2 });
    Calls forSecond, forThird;
    g->modifyToNewGroupName("Two", second, record(forSecond));
    g->modifyToNewGroupName("Three", third, record(forThird));
    // Answered before the run loop turns, so nothing from the server comes in between.
    hub->reportOwnRenameResult(NRIMError(28), third);
    // The rename started last is settled first and the older one stays open: waiting renames are
    // found by their group, not by their age.
    EXPECT_EQ(forThird.codes, std::vector<int> { 28 });
    EXPECT_TRUE(forSecond.codes.empty());
    // An answer that names no group cannot be told apart: it settles nothing.
    hub->reportOwnRenameResult(NRIMError(0), "");
    EXPECT_TRUE(forSecond.codes.empty());
    hub->reportOwnRenameResult(NRIMError(0), second);
    // Also carries the clock past the time-out of the third rename, so the last check shows that
    // one was not reported again either.
    settle(forSecond);
    EXPECT_EQ(forSecond.codes, std::vector<int> { 0 });
    EXPECT_EQ(forThird.codes, std::vector<int> { 28 });
}

TEST_F(GroupManagerSessionTest, ARenameAnswerSettlesOnlyTheRenameOfItsOwnGroup)
{
    loggedIn();
    auto g = groups_;
    // The server refuses the rename of a group that does not exist and sends no answer
    // message for it; the other group's rename is answered. With the replies withheld, only
    // an answer message or the time-out can settle either.
    const std::string missing = "9" + newGroup(user_);
    const std::string renamed = newGroup(user_);
    // Both replies are swallowed. Otherwise the server's refusal of the missing group would settle
    // that rename before the other group's answer could be mistaken for it.
    server().addReplyRule({ "snn-iOS", 0, true, 2 });
    Calls forMissing, forRenamed;
    // Started first on purpose: an answer handed to the oldest waiting rename would end this one
    // with 0 instead of leaving it to time out.
    g->modifyToNewGroupName("One", missing, record(forMissing));
    g->modifyToNewGroupName("Two", renamed, record(forRenamed));
    // Waits for the answered rename only. Its run of the clock then brings the other one to its
    // time-out, which is where the 65 comes from without a wait of its own.
    settle(forRenamed);
    EXPECT_EQ(forRenamed.codes, std::vector<int> { 0 });
    EXPECT_EQ(forMissing.codes, std::vector<int> { 65 }) << "the other group's answer settled it";
}

TEST_F(GroupManagerSessionTest, TheRenameAnswerMessageReportsAcceptedOrRefused)
{
    loggedIn();
    auto g = groups_;
    // The types the group-event receiver was given; kept across the cases and emptied at the start
    // of each.
    std::vector<int> events;
    (void)g->moniterGroupChangeInfo([&](auto r) { events.push_back(r->groupType); });
    struct Case {
        const char* name;
        bool refused;  // the answer comes back as an error message
        std::vector<int> codes;
        // An accepted rename is also delivered to the receiver as an event of type 4. A refused
        // one changes nothing in the group and delivers no event.
        std::vector<int> events;
    };
    for (const Case& c :
        { Case { "Accepted", false, { 0 }, { 4 } }, Case { "Refused", true, { 28 }, {} } }) {
        SCOPED_TRACE(c.name);
        events.clear();
        // With the IQ reply withheld, only the answer message can settle the rename in time.
        server().addReplyRule({ "snn-iOS", 0, true, 1 });
        // The server answers a group it does not know with no message; the refusal is sent
        // as the server's error answer would be.
        const std::string id = c.refused ? "9" + newGroup(user_) : newGroup(user_);
        Calls calls;
        g->modifyToNewGroupName("Renamed", id, record(calls));
        if (c.refused) {
            // The refusal may be sent only once the server holds the request; sent earlier, it
            // could find no rename waiting and settle nothing.
            ASSERT_TRUE(server().waitForReceived(
                [&](const imserver::Received& r) {
                    return r.text.find("snn-iOS") != std::string::npos;
                },
                std::chrono::seconds(10)));
            // The sender's address names the group, and the error type marks the message as a
            // refusal. Together they are what must lead to the waiting rename and to code 28.
            ASSERT_TRUE(server().sendStanza(node_,
                "<message type='error' from='" + id + "#appk@group.orbalt.test/" + user_
                    + " Me'><x xmlns='set-natural-name'>Renamed</x></message>"));
        }
        // Ends on what arrives over the socket. Only one virtual second is run afterwards, so the
        // report cannot be the time-out's.
        ASSERT_TRUE(waitUntil([&] { return calls.count() > 0; }));
        // Well before the request's time-out.
        clock_->runFor(1);
        clock_->runUntilIdle();
        EXPECT_EQ(calls.codes, c.codes);
        EXPECT_EQ(events, c.events);
        // Now the time-out of the withheld reply goes by; the codes must still be the same.
        clock_->runFor(XMPPManager::kReplyTimeoutSeconds + 5);
        clock_->runUntilIdle();
        EXPECT_EQ(calls.codes, c.codes) << "reported again";
        // A rule left over from this case would otherwise add to the one the next case sets.
        server().clearReplyRules();
    }
}

// Creation -------------------------------------------------------------------------------------

struct CreationCase {
    const char* name;
    std::string groupName;
    bool holdAnswer;  // the server's own answer is swallowed
    std::string answer;  // sent instead, "$ID" standing for the request's id
    // Takes the client offline once its request has reached the server, so the loss of the
    // connection is what ends the call.
    bool dropConnection;
    double secondsAfter;  // virtual time run once the request reached the server
    // Empty for a success: creation hands the new room to the success callback and does not report
    // a 0.
    std::vector<int> codes;
    // Whether a room must be handed over; the test then asks the server for that room as well.
    bool created;
};

void PrintTo(const CreationCase& c, std::ostream* os)
{
    *os << c.name;
}

// Inherits the makers and settle() from the session fixture. It is a class of its own because
// TEST_P needs the parameter interface, which the TEST_F cases do not.
class GroupCreationTest : public GroupManagerSessionTest,
                          public testing::WithParamInterface<CreationCase> { };

TEST_P(GroupCreationTest, ReportsOnceWithTheOutcome)
{
    const CreationCase& c = GetParam();
    const std::string peer = newUser();
    loggedIn();
    server().clearReceived();
    // Has to be in place before the call, or the server's own answer could get out first.
    if (c.holdAnswer)
        server().addReplyRule({ "createroom", 0, true, 1 });
    Calls calls;
    std::shared_ptr<RoomInfoModel> created;
    // The member list names the own user on purpose; the checks on the request below show that the
    // facade takes that entry out.
    groups_->createGroupWithName(
        c.groupName, "about", Members { member(peer), member(user_) },
        [&](auto room) {
            created = room;
            calls.values.push_back(room->roomName);
        },
        record(calls));
    std::string request;
    // The predicate copies the matching request as it finds it, because its members and its id are
    // needed below.
    ASSERT_TRUE(server().waitForReceived(
        [&](const imserver::Received& r) {
            if (r.text.find("createroom") == std::string::npos)
                return false;
            request = r.text;
            return true;
        },
        std::chrono::seconds(10)));
    // The own user is the owner, never a member; the peer is a member.
    EXPECT_NE(request.find(peer + "#appk@orbalt.test/"), std::string::npos);
    // The leading ">" limits the search to text inside elements, so the own address in an
    // attribute is not counted.
    const std::string own = ">" + user_ + "#appk@orbalt.test/";
    ASSERT_NE(request.find(own), std::string::npos);
    // Equal first and last positions mean one occurrence, the owner's, even though the caller
    // listed the own user among the members.
    EXPECT_EQ(request.find(own), request.rfind(own)) << request;
    if (!c.answer.empty()) {
        std::smatch id;
        // Takes the first id attribute, in either kind of quotes. The answer must repeat this id,
        // since that is how it is matched to the waiting request.
        ASSERT_TRUE(std::regex_search(request, id, std::regex("id=[\"']([^\"']+)[\"']")));
        // The dollar sign is escaped because a bare one is the end anchor in a regular expression
        // and the placeholder would not be found.
        std::string answer = std::regex_replace(c.answer, std::regex("\\$ID"), id[1].str());
        ASSERT_TRUE(server().sendStanza(node_, answer));
    }
    if (c.dropConnection)
        common_->goOffLine();
    // Used by NoAnswer with 60: 59 seconds pass without a report, and the 2 below bring the total
    // to 61, past the limit, for code 65. The cases with 0 skip this and get just the 2 seconds,
    // so their codes cannot come from the 60-second limit.
    if (c.secondsAfter > 1) {
        clock_->runFor(c.secondsAfter - 1);
        clock_->runUntilIdle();
        EXPECT_EQ(calls.count(), 0u) << "reported before its time";
    }
    clock_->runFor(2);
    settle(calls);
    EXPECT_EQ(calls.codes, c.codes);
    if (c.created) {
        ASSERT_TRUE(created);
        EXPECT_EQ(calls.values, std::vector<std::string> { c.groupName });
        // The new room must carry an id, cut off before the "#key" part. That is the form the
        // other calls take, and the detail query below uses it as it is.
        EXPECT_FALSE(created->roomJid.empty());
        EXPECT_EQ(created->roomJid.find('#'), std::string::npos);
        // The group exists on the server under that id.
        Calls detail;
        groups_->requestGroupDetailViaGroupId(
            created->roomJid, [&](auto room) { detail.values.push_back(room->roomName); },
            record(detail));
        settle(detail);
        EXPECT_EQ(detail.values, std::vector<std::string> { c.groupName });
    } else {
        // A failed creation must not hand over a room as well as the code.
        EXPECT_TRUE(calls.values.empty());
    }
}

// The same 40 characters as in the rename test. As the name of a new group it also passes the
// local check and is refused by the server with 1005.
const std::string kCjk40 = [] {
    std::string s;
    for (int i = 0; i < 40; ++i)
        s += "群";
    return s;
}();

// The first two rows let the server answer for itself; the others swallow its answer. An error
// without a code and a result that names no group both end as 31, silence as 65, and a lost
// connection as 56.
INSTANTIATE_TEST_SUITE_P(, GroupCreationTest,
    testing::Values(CreationCase { "Created", "Launch", false, "", false, 0, {}, true },
        CreationCase { "RefusedWithTheServersCode", kCjk40, false, "", false, 0, { 1005 }, false },
        CreationCase { "RefusedWithoutACode", "Launch", true,
            "<iq type='error' id='$ID' from='group.orbalt.test'><error type='cancel'/></iq>", false,
            0, { 31 }, false },
        CreationCase { "ResultNamingNoGroup", "Launch", true,
            "<iq type='result' id='$ID' from='group.orbalt.test'/>", false, 0, { 31 }, false },
        CreationCase { "NoAnswer", "Launch", true, "", false, 60, { 65 }, false },
        CreationCase { "ConnectionDropped", "Launch", true, "", true, 0, { 56 }, false }),
    [](const auto& info) { return std::string(info.param.name); });

// Room list and events
// -----------------------------------------------------------------------------

TEST_F(GroupManagerSessionTest, TheRoomListFollowsTheListAndTheEvents)
{
    const std::string peer = newUser();
    loggedIn();
    const std::string a = newGroup(user_, { peer }, "A");
    const std::string b = newGroup(peer, { user_ }, "B");
    auto hub = XMPPManager::defaultManager();
    // The order of the room list is not part of what is tested, so both sides of a comparison are
    // sorted first.
    auto sorted = [](std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    // Renders each room as "id=name", which shows in one comparison both which rooms are held and
    // which record each entry has.
    auto names = [&](const std::vector<std::shared_ptr<RoomInfoModel>>& list) {
        std::vector<std::string> out;
        for (const auto& r : list)
            out.push_back(r->roomJid + "=" + r->roomName);
        return sorted(out);
    };
    std::vector<std::shared_ptr<RoomInfoModel>> handed;
    Calls list;
    groups_->RequestGroupListSuccess(
        [&](auto rooms) {
            handed = rooms;
            list.values.push_back("list");
        },
        record(list));
    settle(list);
    ASSERT_EQ(list.values.size(), 1u);
    EXPECT_EQ(names(handed), (std::vector<std::string> { a + "=A", b + "=B" }));
    // The answer to the list request fills the hub's own list too, not just the one handed to the
    // caller.
    EXPECT_EQ(names(hub->roomArray()), names(handed));

    // The app's records and the hub's are apart.
    handed[0]->roomName = "changed by the app";
    // Taken after the app's change, so the next check shows the hub kept "A". The same copy is
    // compared again at the end, to show that events replace entries and do not edit records
    // already handed out.
    auto kept = hub->roomArray();
    EXPECT_EQ(names(kept), (std::vector<std::string> { a + "=A", b + "=B" }));

    std::vector<int> delivered;
    (void)groups_->moniterGroupChangeInfo([&](auto r) { delivered.push_back(r->groupType); });
    // Gives the hub an event without going through the server. The name "event N" shows in the
    // list which event an entry came from, and who is the user that left or was removed.
    auto event = [&](int type, const std::string& room, const std::string& who = {}) {
        auto r = std::make_shared<RoomInfoModel>();
        r->groupType = type;
        r->roomJid = room;
        r->roomName = "event " + std::to_string(type);
        r->exitgroupname = who;
        hub->reportGroupEvent(r);
    };
    // One event and the whole list expected after it. The rows build on each other, so one cannot
    // be moved or dropped without changing those that follow.
    struct Step {
        int type;
        std::string room, who;
        std::vector<std::string> after;
    };
    const std::string c = "created" + user_;
    // Type 4 replaces a room's record or adds a missing one, and 0 adds one. Types 2 and 3 remove
    // the room only when who is the own user: b stays when the peer leaves it and goes when the
    // own user does. Type 9 removes the room whoever ended it. In the last row a, removed by the 9
    // just before, comes back through a rename.
    for (const Step& s : {
             Step { 4, a, "", { a + "=event 4", b + "=B" } },
             Step { 0, c, "", { a + "=event 4", b + "=B", c + "=event 0" } },
             Step { 2, b, peer, { a + "=event 4", b + "=B", c + "=event 0" } },
             Step { 3, c, peer, { a + "=event 4", b + "=B", c + "=event 0" } },
             Step { 2, b, user_, { a + "=event 4", c + "=event 0" } },
             Step { 3, c, user_, { a + "=event 4" } },
             Step { 0, b, "", { a + "=event 4", b + "=event 0" } },
             Step { 9, a, peer, { b + "=event 0" } },
             Step { 4, a, "", { a + "=event 4", b + "=event 0" } },
         }) {
        SCOPED_TRACE(std::to_string(s.type) + " " + s.room + " " + s.who);
        event(s.type, s.room, s.who);
        EXPECT_EQ(names(hub->roomArray()), sorted(s.after));
    }
    // The list handed out before never changed.
    EXPECT_EQ(names(kept), (std::vector<std::string> { a + "=A", b + "=B" }));
    // The receiver got each of the nine events in order, including the two that left the list
    // unchanged.
    EXPECT_EQ(delivered, (std::vector<int> { 4, 0, 2, 3, 2, 3, 0, 9, 4 }));
}

TEST_F(GroupManagerSessionTest, EveryEventReachesTheReceiverWithItsShieldFlag)
{
    loggedIn();
    const std::string own = user_ + "#appk@orbalt.test";
    const std::string group = "g" + user_ + "#appk@group.orbalt.test";
    struct Case {
        const char* x;
        const char* sender;  // the resource of the own user, or another user's address
        // -1 means the type is not compared; only the newowner rows name one.
        int type;
        bool shield;
    };
    const std::string item
        = "<item jid='bob#appk@orbalt.test' nick='Bob'><actor jid='" + own + "' nick='Me'/></item>";
    // The rows differ only in namespace and sender, so the expected shield flag depends on those
    // two alone.
    std::vector<Case> cases;
    // These nine are shielded only when sent by the own user's Smack resource. The own user on
    // another resource and another user are both let through unshielded.
    for (const char* ns : { "roomcreated", "exited", "bekicked", "set-natural-name",
             "ownerbehandover", "roomdestroyed", "nicknamechanged", "beadmin", "admincanceled" }) {
        cases.push_back({ ns, "Smack", -1, true });
        cases.push_back({ ns, "Other", -1, false });
        cases.push_back({ ns, "peer", -1, false });
    }
    // Not shielded even when they come from the own user's Smack resource, so one sender is enough
    // to test.
    for (const char* ns : { "newmember", "inviting", "invitationaccepted", "invitationdeclined",
             "joinrequest", "beapproved", "berefused" })
        cases.push_back({ ns, "Smack", -1, false });
    // newowner differs from the rest: it is shielded from either resource of the own user, and
    // only another user's is not.
    cases.push_back({ "newowner", "Smack", 17, true });
    cases.push_back({ "newowner", "Other", 17, true });
    cases.push_back({ "newowner", "peer", 17, false });

    std::vector<std::shared_ptr<RoomInfoModel>> delivered;
    // An empty answer means the receiver was registered without an error, as the user is signed in
    // and the network is up.
    EXPECT_FALSE(groups_->moniterGroupChangeInfo([&](auto r) { delivered.push_back(r); }));
    auto hub = XMPPManager::defaultManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " from " + c.sender);
        const std::string sender = std::string(c.sender) == "peer" ? "peer#appk@orbalt.test/Smack"
                                                                   : own + "/" + c.sender;
        // Carries the child elements of the different events all at once, so one text serves each
        // namespace and the parser picks what that event uses.
        const std::string xml = "<message from='" + group + "' fromFullJID='" + sender
            + "' guid='7' sendtimestamp='1'><x xmlns='" + c.x + "'><groupname>N</groupname>"
            + "<invite from='bob#appk@orbalt.test' nick='Bob'/>"
            + "<accept from='bob#appk@orbalt.test' nick='Bob'/>"
            + "<decline from='bob#appk@orbalt.test' nick='Bob'/>" + item + "<actor jid='" + own
            + "' nick='Me'/></x></message>";
        auto stanza = xmpp::XmlElement::parse(xml);
        ASSERT_TRUE(stanza);
        // The record is handed to the hub by hand below, so the test of the sender's address is
        // made here separately.
        ASSERT_TRUE(hub->isGroupServiceAddress(stanza->attribute("from")));
        auto record = RoomInfoModel::parsedByMessageForMoniterGroup(*stanza);
        ASSERT_TRUE(record);
        delivered.clear();
        hub->reportGroupEvent(record);
        ASSERT_EQ(delivered.size(), 1u);
        // Compares pointers: the receiver is given the very record that was reported, not a copy.
        EXPECT_EQ(delivered[0], record);
        // Only the part before the key is left of the group's address.
        EXPECT_EQ(delivered[0]->roomJid, "g" + user_);
        EXPECT_EQ(delivered[0]->isShield, c.shield);
        if (c.type >= 0) {
            EXPECT_EQ(delivered[0]->groupType, c.type);
        }
    }
}

TEST_F(GroupManagerSessionTest, TheServersEventsReachTheReceiverAndKeepTheRoomListCurrent)
{
    const std::string peer = newUser();
    loggedIn();
    auto g = groups_;
    auto hub = XMPPManager::defaultManager();
    std::vector<std::string> events;
    (void)g->moniterGroupChangeInfo([&](auto r) {
        // Type and shield flag in one text: "11 shield" for an own admin change, a plain "4" for a
        // rename.
        events.push_back(std::to_string(r->groupType) + (r->isShield ? " shield" : ""));
    });
    // Asks for the list anew on each call, because a list taken earlier does not follow later
    // events.
    auto inList = [&](const std::string& id) {
        auto rooms = hub->roomArray();
        return std::any_of(
            rooms.begin(), rooms.end(), [&](const auto& r) { return r->roomJid == id; });
    };
    // Runs one operation and waits for its result and the events it causes.
    auto step = [&](const char* what, std::function<void(NRIMGroupManager::ErrorBlock)> call,
                    std::vector<std::string> expected) {
        SCOPED_TRACE(what);
        events.clear();
        Calls calls;
        call(record(calls));
        // The reply and the event come separately, so the events are waited for first and the
        // reply inside settle().
        ASSERT_TRUE(waitUntil([&] { return events.size() >= expected.size(); }));
        settle(calls);
        EXPECT_EQ(calls.codes, std::vector<int> { 0 });
        // Compared after the clock has run on, so an event beyond those expected fails the step
        // too.
        EXPECT_EQ(events, expected);
    };

    std::string id;
    events.clear();
    g->createGroupWithName(
        "Events", "", Members { member(peer) }, [&](auto room) { id = room->roomJid; },
        [](NRIMError e) { ADD_FAILURE() << e.code(); });
    // Waits for both the room and its event without assuming which comes first.
    ASSERT_TRUE(waitUntil([&] { return !id.empty() && !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string> { "0 shield" });
    EXPECT_TRUE(inList(id));

    // The steps share one group, and their order matters. The peer must be a member to be made an
    // admin, is removed and then added again, and must be back in before the group is handed over,
    // since a non-member is refused with 1001. Leaving comes last, because an owner is refused
    // with 1009 and only the hand-over ends that role.
    step("set admin", [&](auto e) { g->setGroupAdmin(Members { member(peer) }, id, e); },
        { "11 shield" });
    step("cancel admin", [&](auto e) { g->cancelGroupAdmin(Members { member(peer) }, id, e); },
        { "12 shield" });
    step("nickname", [&](auto e) { g->modifyToNewNickname("Chief", id, e); }, { "10 shield" });
    // The own rename is answered by the reply and by the rename answer: one report, one event.
    step("rename", [&](auto e) { g->modifyToNewGroupName("Renamed", id, e); }, { "4" });
    auto rooms = hub->roomArray();
    auto renamed
        = std::find_if(rooms.begin(), rooms.end(), [&](const auto& r) { return r->roomJid == id; });
    // Must stop here if the room is missing, as the iterator is dereferenced next.
    ASSERT_NE(renamed, rooms.end());
    EXPECT_EQ((*renamed)->roomName, "Renamed");
    step("remove", [&](auto e) { g->removeGroupMemberUsername(peer, id, e); }, { "3 shield" });
    // No shield although the own user did it: adding a member arrives as newmember, which is one
    // of the unshielded events.
    step("add", [&](auto e) { g->addGroupMembers(Members { member(peer) }, id, e); }, { "1" });
    step("hand over", [&](auto e) { g->handOverGroupId(id, peer, e); }, { "8 shield" });
    step("exit", [&](auto e) { g->ExitGroupViaGroupId(id, e); }, { "2 shield" });
    // The own exit, once its event came back from the server, has taken the room out of the hub's
    // list.
    EXPECT_FALSE(inList(id));

    // Another member's change is not shielded; the same event from outside the group service
    // is not an event at all.
    const std::string group = id + "#appk@group.orbalt.test";
    const std::string x
        = "<x xmlns='newowner'><item jid='" + peer + "#appk@orbalt.test' nick='P'/>" + "</x>";
    events.clear();
    // Differs from the next message in its from address and guid only: this one comes from the
    // peer directly, the next from the group. It goes first, so that by the time the second has
    // been delivered this one has already been passed over.
    ASSERT_TRUE(server().sendStanza(node_,
        "<message from='" + peer + "#appk@orbalt.test/Smack' fromFullJID='" + peer
            + "#appk@orbalt.test/Smack' guid='11'>" + x + "</message>"));
    ASSERT_TRUE(server().sendStanza(node_,
        "<message from='" + group + "' fromFullJID='" + peer + "#appk@orbalt.test/Smack' guid='12'>"
            + x + "</message>"));
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
    clock_->runUntilIdle();
    // A single "17" without "shield": the message from the peer's own address gave no event, and
    // the one through the group counts as another member's change.
    EXPECT_EQ(events, std::vector<std::string> { "17" });
}

TEST_F(GroupManagerSessionTest, OnlyTheGroupServiceSendsGroupEvents)
{
    loggedIn();
    auto hub = XMPPManager::defaultManager();
    struct Case {
        const char* from;
        bool accepted;
    };
    // What an address needs to pass: a name before the "@" (the bare service is refused) and
    // exactly the service's domain after it, in upper or lower case and with or without a
    // resource. Sharing only the start of the domain is not enough, so a longer domain that begins
    // with the service's name is refused, as is an empty address.
    for (const Case& c : {
             Case { "g1#appk@group.orbalt.test", true },
             Case { "g1#appk@GROUP.orbalt.test/bob Bob", true },
             Case { "g1#appk@orbalt.test", false },
             Case { "bob#appk@orbalt.test/Smack", false },
             Case { "group.orbalt.test", false },
             Case { "g1#appk@group.evil.test", false },
             Case { "g1#appk@group.orbalt.test.evil.test", false },
             Case { "", false },
         }) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(hub->isGroupServiceAddress(c.from), c.accepted);
    }
}

}  // namespace
