// The group settings flows over the real IM bridge against the IM stand-in on loopback: A is the
// signed-in 10001, B (10003) and C (10005) raw clients. What the stand-in and the peers received
// is checked, and what A stored.
#include "app/UI/chat/model/JTChatGroupSettingModel.h"

#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "tests/app/UI/chat/JTChatGroupSettingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace chatsettingtest {
namespace {

using Kind = JTChatGroupSettingEvent::Kind;

// Drives the model over the real bridge and records what it tells the screen. The tests share one
// pattern: put a group in place, open the model, act, wait with settle() for the first sign of an
// outcome, let the bridge or the clock run out, then compare the events, the record and the stored
// copy.
class GroupSettingEndToEndTest : public SettingsServerTest {
protected:
    // No bridge is passed, so the model takes its default one. The handler captures the fixture
    // and appends in arrival order, which lets a test check the first and the last event.
    std::shared_ptr<JTChatGroupSettingModel> open(const std::shared_ptr<JTSessionInfo>& s)
    {
        auto m = JTChatGroupSettingModel::create(s);
        m->setEventHandler([this](const JTChatGroupSettingEvent& e) { events.push_back(e); });
        return m;
    }

    [[nodiscard]] std::vector<std::string> toasts() const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.kind == Kind::Toast)
                out.push_back(e.text);
        return out;
    }

    // Looks at everything recorded so far, so an event from an earlier step counts too unless the
    // test clears the list in between.
    [[nodiscard]] bool has(Kind kind) const
    {
        return std::any_of(
            events.begin(), events.end(), [&](const auto& e) { return e.kind == kind; });
    }

    // Keeps the list's order, so comparing two results also compares member order. Entries are
    // dereferenced unchecked and must not be null.
    static std::vector<std::string> names(const RoomMemberList& list)
    {
        std::vector<std::string> out;
        for (const auto& m : list)
            out.push_back(m->userName);
        return out;
    }

    std::vector<JTChatGroupSettingEvent> events;
};

TEST_F(GroupSettingEndToEndTest, RefreshPutsTheOwnerAndAdminsInFrontOnce)
{
    // B owns the group and D is its admin, yet the list starts with the user and C. The merge has
    // to turn Me, C, B, D into B, D, Me, C: owner, admin, then the rest in their given order.
    auto s = group("2001", kB, { kMe, kC, kB, kD }, { kD });
    auto model = open(s);
    model->refresh();
    ASSERT_TRUE(settle([&] { return !events.empty(); }));
    // The wait above ends at the first event. Letting the bridge settle gives a surplus event time
    // to arrive, so that the exact count below means something.
    ASSERT_TRUE(bridge.settled(clock_));
    // One answer merged once: one new grid, one picture rebuild.
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(events.front().kind, Kind::GridChanged);
    EXPECT_EQ(events.back().kind, Kind::Refreshed);
    EXPECT_EQ(names(model->room()->roomMemberList), (std::vector<std::string> { kB, kD, kMe, kC }));
    EXPECT_FALSE(model->isOwner());
    EXPECT_EQ(
        names(stored("2001")->roomInfoModel->roomMemberList), names(model->room()->roomMemberList));
}

// A detail answer without its owner's name sends the owner request; the link is cut (fault
// proxy) while it is on its way: the grid shows the fresh members, nothing is saved and no
// message claims anything.
TEST_F(GroupSettingEndToEndTest, LinkCutDuringTheOwnerRequestSavesNothing)
{
    auto s = group("2001", kMe, { kMe, kB, kC });
    // The stored copy knows only the user: a save would write the three.
    s->roomInfoModel->roomMemberList = { std::make_shared<RoomMemberModel>(kMe, "") };
    ASSERT_TRUE(updateLocalSave(s));

    auto calls = JTChatGroupSettingBridge::standard();
    // The init-capture copies the real call before the member is overwritten, so the wrapper
    // reaches the original and not itself.
    calls.getRoomInfo = [real = calls.getRoomInfo](const std::string& jid,
                            JTIM_SDK_Manager::RoomBlock ok, JTIM_SDK_Manager::ErrorBlock fail) {
        real(
            jid,
            [ok](std::shared_ptr<RoomInfoModel> room) {
                // The owner object stays and just its name is emptied; that is what makes the
                // model ask for the owner separately.
                if (room && room->roomOwner)
                    room->roomOwner->userName.clear();
                ok(std::move(room));
            },
            std::move(fail));
    };
    bridge.server().addReplyRule({ "getroomowner", 0, true, -1 });
    // Built directly and not through open(), because the altered calls have to be handed in.
    auto model = JTChatGroupSettingModel::create(s, calls);
    model->setEventHandler([this](const JTChatGroupSettingEvent& e) { events.push_back(e); });
    model->refresh();
    // The cut must wait until the owner request has gone out. Any earlier and the detail request
    // could fail instead, which is a different path with no fresh members to show.
    ASSERT_TRUE(settle([&] { return !sentByMe({ "getroomowner" }).empty(); }));
    bridge.proxy().cutAll();

    ASSERT_TRUE(settle([&] { return has(Kind::GridChanged); }, 120));
    // Time runs on after the grid has shown, so a late second grid, a toast or a delayed save
    // would be caught by the checks below.
    clock_->runFor(120);
    clock_->runUntilIdle();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                  [](const auto& e) { return e.kind == Kind::GridChanged; }),
        1);
    EXPECT_TRUE(toasts().empty());
    EXPECT_FALSE(has(Kind::ErrorHeader));
    EXPECT_EQ(names(model->room()->roomMemberList).size(), 3u);
    // The grid holds three members while the stored copy still holds the one written above; a save
    // would have made them equal.
    EXPECT_EQ(
        names(stored("2001")->roomInfoModel->roomMemberList), std::vector<std::string> { kMe });
}

TEST_F(GroupSettingEndToEndTest, RenameReachesTheOtherMembers)
{
    auto s = group("2001", kMe, { kMe, kB });
    // B has to be connected before the rename, since the test ends by reading the message B
    // receives.
    auto b = peer(kB);
    ASSERT_TRUE(b);
    auto model = open(s);
    // The return value says just that the name was accepted for sending; the outcome arrives later
    // as a toast.
    ASSERT_TRUE(model->rename("周末聚餐"));
    ASSERT_TRUE(settle([&] { return !toasts().empty(); }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(toasts(), std::vector<std::string> { "修改成功" });
    EXPECT_TRUE(has(Kind::NameChanged));
    // The name is kept twice, on the conversation and on its group record, and a rename has to
    // update both.
    EXPECT_EQ(stored("2001")->sessionName, "周末聚餐");
    EXPECT_EQ(stored("2001")->roomInfoModel->roomName, "周末聚餐");
    auto got = b->waitFor([](const testsupport::XmlNode& n) {
        return n.name == "message" && chattest::mentions(n, "周末聚餐");
    });
    EXPECT_TRUE(got);
}

// B renames: the list (here its stand-in, which posts what the list posts) stores the name and
// tells the screen, whose name row reloads.
TEST_F(GroupSettingEndToEndTest, ARenameByAnotherMemberReloadsTheNameRow)
{
    auto s = group("2001", kB, { kMe, kB });
    auto b = peer(kB);
    ASSERT_TRUE(b);
    JTIM_SDK_Manager::moniterGroupChangeInfo([](const std::shared_ptr<RoomInfoModel>& event) {
        if (!event || event->roomName.empty())
            return;
        foundation::Dictionary info;
        info.set(
            kUserInfoKey, foundation::Value(std::static_pointer_cast<foundation::Object>(event)));
        foundation::NotificationCenter::defaultCenter().post(kGroupChangeNameNtf, {}, info);
    });
    auto model = open(s);
    // Observing starts before B sends, otherwise the notification could be posted with nobody
    // listening.
    model->observeNameChanges();
    b->send("<iq type='set' id='rn1' to='2001#" + ImServiceSettings::current().appKey
        + "@group.orbalt.test'><query xmlns='setnaturalname'><x "
          "xmlns='set-natural-name'>新名字</x></query></iq>");
    // Waiting for the server's own result first separates a refused rename from a screen that was
    // not told.
    auto answer = b->waitForId("rn1");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->attr("type"), "result");
    ASSERT_TRUE(settle([&] { return has(Kind::NameChanged); }));
    // The handler was set through a static call and would outlive this test, so it is taken out
    // again.
    JTIM_SDK_Manager::moniterGroupChangeInfo(nullptr);
}

TEST_F(GroupSettingEndToEndTest, AddingTwoMembersListsAndStoresThem)
{
    auto s = group("2001", kMe, { kMe, kB });
    auto c = peer(kC);
    ASSERT_TRUE(c);
    auto model = open(s);
    model->addMembers({ contact("10005", "赵六"), contact("10007", "孙七") });
    ASSERT_TRUE(settle([&] { return !toasts().empty(); }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(toasts(), std::vector<std::string> { "添加群成员成功" });
    EXPECT_TRUE(has(Kind::GridChanged));
    // New members go to the end in the order they were picked: 10005 becomes the third entry and
    // 10007 the fourth.
    auto want = std::vector<std::string> { kMe, kB, kC, kD };
    EXPECT_EQ(names(model->room()->roomMemberList), want);
    EXPECT_EQ(names(stored("2001")->roomInfoModel->roomMemberList), want);
    EXPECT_TRUE(c->waitFor([](const testsupport::XmlNode& n) { return n.name == "message"; }));
    // The server agrees: its detail now lists them.
    events.clear();
    // With the list emptied just before, the wait below can end only on an event that came after
    // the add was checked.
    model->refresh();
    ASSERT_TRUE(settle([&] { return !events.empty(); }));
    auto refreshed = names(model->room()->roomMemberList);
    // Both sides are sorted because this check is about who is in the group, not about the order a
    // refresh gives them.
    std::sort(refreshed.begin(), refreshed.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(refreshed, want);
}

TEST_F(GroupSettingEndToEndTest, OwnerRemovesAMemberWhoIsTold)
{
    auto s = group("2001", kMe, { kMe, kB, kC });
    auto c = peer(kC);
    ASSERT_TRUE(c);
    auto model = open(s);
    ASSERT_TRUE(model->isOwner());
    // Takes the bare contact ID, whereas the member lists hold full user names.
    model->removeMember("10005");
    ASSERT_TRUE(settle([&] { return !toasts().empty(); }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(toasts(), std::vector<std::string> { "移除群成员成功" });
    auto want = std::vector<std::string> { kMe, kB };
    EXPECT_EQ(names(model->room()->roomMemberList), want);
    EXPECT_EQ(names(stored("2001")->roomInfoModel->roomMemberList), want);
    // Any message will not do here: the one that tells C of the removal is known by a child in the
    // "bekicked" namespace.
    EXPECT_TRUE(c->waitFor([](const testsupport::XmlNode& n) {
        return n.name == "message"
            && std::any_of(n.children.begin(), n.children.end(),
                [](const auto& x) { return x.ns == "bekicked"; });
    }));
}

TEST_F(GroupSettingEndToEndTest, LeavingAGroupAnotherOwnsRemovesTheConversation)
{
    auto s = group("2001", kB, { kMe, kB });
    // Created before leave() so that the exit notification is logged when it is posted, along with
    // the session it carries.
    PostLog exits({ kExitGroupSessionNtf }, "exit_session");
    auto model = open(s);
    model->leave();
    // Waits for either outcome, so a refusal ends the wait at once and fails on the checks below
    // instead of running into the time limit.
    ASSERT_TRUE(settle([&] { return has(Kind::Left) || !toasts().empty(); }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_TRUE(has(Kind::Left));
    EXPECT_TRUE(toasts().empty());
    ASSERT_EQ(exits.posts.size(), 1u);
    // Compares pointers: the notification must carry the very session object the model was opened
    // with.
    EXPECT_EQ(exits.sessions[0], s);
    EXPECT_EQ(stored("2001"), nullptr);
    EXPECT_EQ(sentByMe({ "xmlns=\"exit\"" }).size(), 1u);
}

// The owner may not leave (the server answers 1009): the conversation and the screen stay and
// the user reads the server's reason.
TEST_F(GroupSettingEndToEndTest, OwnerLeavingIsRefusedAndEverythingStays)
{
    auto s = group("2001", kMe, { kMe, kB });
    PostLog exits({ kExitGroupSessionNtf }, "exit_session");
    auto model = open(s);
    model->leave();
    ASSERT_TRUE(settle([&] { return has(Kind::Left) || !toasts().empty(); }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_FALSE(has(Kind::Left));
    ASSERT_EQ(toasts().size(), 1u);
    // The wording belongs to the server, so the test asks only that there is some.
    EXPECT_FALSE(toasts()[0].empty());
    EXPECT_TRUE(exits.posts.empty());
    EXPECT_NE(stored("2001"), nullptr);
}

// The stand-in goes away while a request waits: one failure message each, nothing saved.
struct FaultCase {
    const char* name;
    std::function<void(JTChatGroupSettingModel&)> act;
    const char* op;  // what the request carries, to wait for it
    // The stand-in ends before the request: its answer to a rename comes as a message too,
    // which no reply rule holds back.
    bool stopFirst;

    // GoogleTest finds this by argument lookup and prints the case's name in failure messages.
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class GroupSettingFaultTest : public GroupSettingEndToEndTest,
                              public testing::WithParamInterface<FaultCase> { };

// Each action has two ways to meet the dead server. Rename finds it already stopped; the others
// are sent, seen to arrive, and lose the server before an answer comes.
TEST_P(GroupSettingFaultTest, ServerGoneGivesOneFailureAndSavesNothing)
{
    const FaultCase& c = GetParam();
    auto s = group("2001", kMe, { kMe, kB, kC });
    PostLog exits({ kExitGroupSessionNtf }, "exit_session");
    auto model = open(s);
    if (c.stopFirst) {
        bridge.server().stop();
        c.act(*model);
    } else {
        // The rule goes in before the action, so that the answer cannot slip out before the server
        // is stopped.
        bridge.server().addReplyRule({ c.op, 0, true, -1 });
        c.act(*model);
        // Stopping before the request has arrived would test an unsent request instead of an
        // unanswered one.
        ASSERT_TRUE(bridge.server().waitForReceived(
            [&](const imserver::Received& r) { return r.text.find(c.op) != std::string::npos; },
            std::chrono::seconds(10)));
        bridge.server().stop();
    }
    ASSERT_TRUE(settle([&] { return !toasts().empty(); }, 120));
    // Keeps the clock going after the first toast, so a second report of the same failure would
    // break the count of one.
    clock_->runFor(120);
    clock_->runUntilIdle();
    EXPECT_EQ(toasts().size(), 1u);
    EXPECT_FALSE(has(Kind::Left));
    EXPECT_TRUE(exits.posts.empty());
    auto kept = stored("2001");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->sessionName, "晚饭");
    // Shows a wrongly saved change either way: Add would leave a fourth member here and Remove
    // would leave two.
    EXPECT_EQ(
        names(kept->roomInfoModel->roomMemberList), (std::vector<std::string> { kMe, kB, kC }));
}

// The prefix is empty, so tests are told apart by the case name alone, as in
// ServerGoneGivesOneFailureAndSavesNothing/Rename.
INSTANTIATE_TEST_SUITE_P(, GroupSettingFaultTest,
    testing::Values(
        FaultCase { "Rename", [](auto& m) { (void)m.rename("新名字"); }, "setnaturalname", true },
        FaultCase { "Add", [](auto& m) { m.addMembers({ contact("10007", "孙七") }); }, "addmember",
            false },
        FaultCase { "Remove", [](auto& m) { m.removeMember("10005"); }, "kickout", false },
        FaultCase { "Leave", [](auto& m) { m.leave(); }, "exit", false }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chatsettingtest
