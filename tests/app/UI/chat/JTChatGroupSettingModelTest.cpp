// The group settings flows without the server: the refresh's merge for every answer the bridge
// can give, the member order and its duplicates, the add limits, rename input and hostile
// member lists. The bridge is a stand-in that answers at once, as the real one does on the main
// queue.
#include "app/UI/chat/model/JTChatGroupSettingModel.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/api/models/JTModels.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Kind = JTChatGroupSettingEvent::Kind;

std::shared_ptr<RoomMemberModel> member(const std::string& name)
{
    return std::make_shared<RoomMemberModel>(name, "");
}

std::vector<std::string> names(const RoomMemberList& list)
{
    std::vector<std::string> out;
    for (const auto& m : list)
        out.push_back(m->userName);
    return out;
}

NRIMError error(std::int32_t code, const std::string& text = {})
{
    NRIMError e(code);
    e.setDetailDescription(text);
    return e;
}

class GroupSettingModelTest : public chattest::ChatTest {
protected:
    // A stored group conversation "2001" whose cached record lists `members`, owner first.
    std::shared_ptr<JTSessionInfo> cached(const std::vector<std::string>& members)
    {
        auto s = session("2001", true);
        s->sessionName = "晚饭";
        s->roomInfoModel = std::make_shared<RoomInfoModel>();
        s->roomInfoModel->roomJid = "2001";
        if (!members.empty())
            s->roomInfoModel->roomOwner = member(members.front());
        for (const auto& m : members)
            s->roomInfoModel->roomMemberList.push_back(member(m));
        EXPECT_TRUE(updateLocalSave(s));
        return s;
    }

    std::shared_ptr<JTChatGroupSettingModel> open(const std::shared_ptr<JTSessionInfo>& s)
    {
        auto m = JTChatGroupSettingModel::create(s, bridge);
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

    [[nodiscard]] int count(Kind kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind;
        return n;
    }

    // The detail answer lists `members`, the first the owner, and names the group `name`.
    void answerWith(std::vector<std::string> members, std::string name = {})
    {
        bridge.getRoomInfo = [members, name](const std::string&, JTIM_SDK_Manager::RoomBlock ok,
                                 JTIM_SDK_Manager::ErrorBlock) {
            auto room = std::make_shared<RoomInfoModel>();
            room->roomJid = "2001";
            room->roomOwner = member(members.front());
            room->roomName = name;
            for (const auto& m : members)
                room->roomMemberList.push_back(member(m));
            ok(room);
        };
    }

    JTChatGroupSettingBridge bridge;
    std::vector<JTChatGroupSettingEvent> events;
};

// The refresh for each answer: what the grid shows, what is saved, and the header or toast.
struct RefreshCase {
    const char* name;
    // The detail answer (nullopt: the request fails with `failCode`).
    std::optional<std::string> owner;  // "" for an answer without an owner
    std::vector<std::string> admins;
    std::vector<std::string> members;
    std::int32_t failCode;
    // The owner request: nullopt fails it; not asked when the answer names the owner.
    std::optional<std::string> fetchedOwner;
    bool ownerAsked;
    std::vector<std::string> shown;  // the record's member list afterwards
    bool saved;
    Kind header;  // GridChanged, ErrorHeader or Toast
    const char* text;

    friend void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }
};

class GroupRefreshTest : public GroupSettingModelTest,
                         public testing::WithParamInterface<RefreshCase> { };

TEST_P(GroupRefreshTest, MergesTheAnswerAndSavesOnlyAKnownOwner)
{
    const RefreshCase& c = GetParam();
    auto s = cached({ "10001_1001", "10003_1001" });
    bool askedOwner = false;
    bridge.getRoomInfo = [&](const std::string& jid, JTIM_SDK_Manager::RoomBlock ok,
                             JTIM_SDK_Manager::ErrorBlock fail) {
        EXPECT_EQ(jid, "2001");
        if (!c.owner) {
            fail(error(c.failCode));
            return;
        }
        auto room = std::make_shared<RoomInfoModel>();
        room->roomJid = "2001";
        room->roomOwner = member(*c.owner);
        for (const auto& a : c.admins)
            room->adminList.push_back(member(a));
        for (const auto& m : c.members)
            room->roomMemberList.push_back(member(m));
        ok(room);
    };
    bridge.getRoomAdmin = [&](const std::string& jid, JTIM_SDK_Manager::UserBlock ok,
                              JTIM_SDK_Manager::ErrorBlock fail) {
        EXPECT_EQ(jid, "2001");
        askedOwner = true;
        if (!c.fetchedOwner) {
            fail(error(1003));
            return;
        }
        auto u = std::make_shared<UserModel>();
        u->userName = *c.fetchedOwner;
        ok(u);
    };
    auto model = open(s);
    model->refresh();
    // The members' people are read, and the record saved, on the settings' work queue.
    clock_->runUntilIdle();

    EXPECT_EQ(askedOwner, c.ownerAsked);
    EXPECT_EQ(names(model->room()->roomMemberList), c.shown);
    // A merged record also asks for the group's picture.
    std::vector<Kind> kinds;
    for (const auto& e : events)
        kinds.push_back(e.kind);
    const std::vector<Kind> merged { Kind::GridChanged, Kind::Refreshed };
    const std::vector<Kind> other { c.header };
    EXPECT_EQ(kinds, c.header == Kind::GridChanged ? merged : other);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].text, c.text);
    auto kept = JTIMSessionDataBaseNew::shareInstance()->sessionWithID("2001");
    ASSERT_TRUE(kept && kept->roomInfoModel);
    const std::vector<std::string> before { "10001_1001", "10003_1001" };
    EXPECT_EQ(names(kept->roomInfoModel->roomMemberList), c.saved ? c.shown : before);
}

INSTANTIATE_TEST_SUITE_P(, GroupRefreshTest,
    testing::Values(
        // The stand-in lists the owner and admins among the members: each shows once, in front.
        RefreshCase { "AnswerWithOwner", "10001_1001", { "10005_1001", "10007_1001" },
            { "10003_1001", "10001_1001", "10005_1001", "10007_1001", "10003_1001" }, 0,
            std::nullopt, false, { "10001_1001", "10007_1001", "10005_1001", "10003_1001" }, true,
            Kind::GridChanged, "" },
        RefreshCase { "OwnerFetched", "", {}, { "10003_1001", "10001_1001" }, 0, "10001_1001", true,
            { "10001_1001", "10003_1001" }, true, Kind::GridChanged, "" },
        RefreshCase { "OwnerFetchFails", "", {}, { "10003_1001", "10005_1001" }, 0, std::nullopt,
            true, { "10003_1001", "10005_1001" }, false, Kind::GridChanged, "" },
        RefreshCase { "EmptyGroup", "", {}, {}, 0, std::nullopt, false,
            { "10001_1001", "10003_1001" }, false, Kind::ErrorHeader, "群成员为空" },
        RefreshCase { "NoLongerMember", std::nullopt, {}, {}, 1001, std::nullopt, false,
            { "10001_1001", "10003_1001" }, false, Kind::Toast, "你已不是该群成员" },
        RefreshCase { "OtherFailure", std::nullopt, {}, {}, 8, std::nullopt, false,
            { "10001_1001", "10003_1001" }, false, Kind::ErrorHeader, "网络加载失败，请稍后重试" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupSettingModelTest, ARefreshReadsThePeopleAndSavesOffMain)
{
    auto s = cached({ "10001_1001", "10003_1001" });
    answerWith({ "10001_1001", "10003_1001", "10005_1001" });
    auto model = open(s);
    model->refresh();

    // The answer came at once and is merged on main; nothing else ran there.
    EXPECT_EQ(model->room()->roomMemberList.size(), 3u);
    EXPECT_TRUE(events.empty()) << "the grid was told before its people were read";
    EXPECT_FALSE(model->people());
    // (The stored row is not looked at here: the work queue may already have saved it.)

    clock_->runUntilIdle();
    EXPECT_EQ(count(Kind::GridChanged), 1);
    EXPECT_EQ(count(Kind::Refreshed), 1);
    ASSERT_TRUE(model->people());
    auto kept = JTIMSessionDataBaseNew::shareInstance()->sessionWithID("2001");
    ASSERT_TRUE(kept && kept->roomInfoModel);
    EXPECT_EQ(names(kept->roomInfoModel->roomMemberList),
        (std::vector<std::string> { "10001_1001", "10003_1001", "10005_1001" }));
}

TEST_F(GroupSettingModelTest, ASaveOnMainAfterTheRefreshIsNotUndoneByIt)
{
    auto s = cached({ "10001_1001", "10003_1001" });
    answerWith({ "10001_1001", "10003_1001" }, "晚饭");
    bridge.modifyGroupName
        = [](const std::string&, const std::string&, JTIM_SDK_Manager::VoidBlock ok,
              JTIM_SDK_Manager::ErrorBlock) { ok(); };
    auto model = open(s);
    // The refresh's read and save wait until the rename has saved on main.
    auto work = JTChatGroupSettingModel::workQueueForTesting();
    foundation::DispatchSemaphore hold(0);
    work->async([&hold] { hold.wait(); });
    model->refresh();
    ASSERT_TRUE(model->rename("夜宵"));
    hold.signal();
    // The refresh's work has run, then its answers on main.
    work->sync([] {});
    clock_->runUntilIdle();
    ASSERT_TRUE(model->people()) << "the refresh's work did not run";

    auto kept = JTIMSessionDataBaseNew::shareInstance()->sessionWithID("2001");
    ASSERT_TRUE(kept && kept->roomInfoModel);
    EXPECT_EQ(kept->sessionName, "夜宵");
    EXPECT_EQ(kept->roomInfoModel->roomName, "夜宵");
}

// The record's cached members show before the server answers; their people are read off main.
TEST_F(GroupSettingModelTest, TheCachedMembersPeopleAreReadOffMainBeforeTheirGridShows)
{
    auto model = open(cached({ "10001_1001", "10003_1001" }));
    auto work = JTChatGroupSettingModel::workQueueForTesting();
    foundation::DispatchSemaphore hold(0);
    work->async([&hold] { hold.wait(); });
    ASSERT_TRUE(model->showCachedMembers());
    // Nothing read on main while the work queue is held. Only main's queue is run: waiting for
    // the queues to go idle would wait out its real-time limit on the held one.
    foundation::RunLoop::main().drain();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(model->people());

    hold.signal();
    work->sync([] {});
    clock_->runUntilIdle();
    EXPECT_EQ(count(Kind::GridChanged), 1);
    EXPECT_EQ(count(Kind::Refreshed), 0);
    EXPECT_TRUE(model->people());

    EXPECT_FALSE(open(cached({}))->showCachedMembers()) << "an empty list has nothing to show";
}

// A refresh that merged before the cached members' people came back: only its grid shows.
TEST_F(GroupSettingModelTest, ARefreshMergedFirstDropsTheCachedGrid)
{
    auto s = cached({ "10001_1001", "10003_1001" });
    answerWith({ "10001_1001", "10003_1001", "10005_1001" });
    auto model = open(s);
    auto work = JTChatGroupSettingModel::workQueueForTesting();
    foundation::DispatchSemaphore hold(0);
    work->async([&hold] { hold.wait(); });
    ASSERT_TRUE(model->showCachedMembers());
    model->refresh();
    hold.signal();
    work->sync([] {});
    clock_->runUntilIdle();

    EXPECT_EQ(count(Kind::GridChanged), 1);
    EXPECT_EQ(count(Kind::Refreshed), 1);
    EXPECT_EQ(model->memberCount(), 3u);
}

// The picker's limit for a group of `members`: 199 minus the count, never 0.
TEST_F(GroupSettingModelTest, AddLimitLeavesRoomForTheCapAndRefusesAFullGroup)
{
    struct Case {
        int members;
        std::optional<int> limit;
    };
    for (Case c : { Case { 2, 197 }, Case { 150, 49 }, Case { 198, 1 }, Case { 199, std::nullopt },
             Case { 200, std::nullopt }, Case { 5000, std::nullopt } }) {
        SCOPED_TRACE(c.members);
        std::vector<std::string> list;
        for (int i = 0; i < c.members; ++i)
            list.push_back(std::to_string(20000 + i) + "_1001");
        events.clear();
        bool called = false;
        bridge.addGroupMembers = [&](auto&&...) { called = true; };
        auto model = open(cached(list));
        EXPECT_EQ(model->addLimit(), c.limit);
        // Adding one more than the limit never reaches the server.
        std::vector<std::shared_ptr<JTContacter>> picks;
        for (int i = 0; i < c.limit.value_or(0) + 1; ++i) {
            auto p = std::make_shared<JTContacter>();
            p->contacterID = std::to_string(30000 + i);
            picks.push_back(p);
        }
        model->addMembers(picks);
        EXPECT_FALSE(called);
        EXPECT_EQ(toasts().back(), "群人数已达上限");
    }
}

TEST_F(GroupSettingModelTest, RenameRefusesEmptyAndOverlongNames)
{
    struct Case {
        std::string name;
        bool sent;
    };
    for (const Case& c : { Case { "", false }, Case { std::string(20, 'a'), true },
             Case { std::string(21, 'a'), false },
             Case { "二十个字二十个字二十个字二十个字二十个字", true },
             Case { "二十个字二十个字二十个字二十个字二十个字多", false } }) {
        SCOPED_TRACE(c.name);
        int sent = 0;
        bridge.modifyGroupName = [&](auto&&...) { ++sent; };
        auto model = open(cached({ "10001_1001" }));
        EXPECT_EQ(model->rename(c.name), c.sent);
        EXPECT_EQ(sent, c.sent ? 1 : 0);
    }
}

// Member records from outside: names without "_", empty names and a huge list.
TEST_F(GroupSettingModelTest, OddMemberNamesAreKeptOutOfTheGrid)
{
    RoomInfoModel room;
    room.roomOwner = member("10001_1001");
    room.roomMemberList = { member("nounderscore"), member(""), nullptr, member("_1001"),
        member("10003_1001"), member("10001_1001") };
    JTChatGroupSettingModel::orderMembers(room);
    EXPECT_EQ(names(room.roomMemberList),
        (std::vector<std::string> { "10001_1001", "nounderscore", "_1001", "10003_1001" }));
    EXPECT_EQ(JTChatGroupSettingModel::contactIDOf("nounderscore"), "");
    EXPECT_EQ(JTChatGroupSettingModel::contactIDOf("_1001"), "");
    EXPECT_EQ(JTChatGroupSettingModel::contactIDOf("10003_1001_x"), "10003");

    RoomInfoModel big;
    big.roomOwner = member("10001_1001");
    for (int i = 0; i < 5000; ++i)
        big.roomMemberList.push_back(member(std::to_string(100000 + i % 2500) + "_1001"));
    JTChatGroupSettingModel::orderMembers(big);
    EXPECT_EQ(big.roomMemberList.size(), 2501u);
}

// A server answer that arrives after the screen closed changes nothing.
TEST_F(GroupSettingModelTest, LateAnswerAfterTheScreenClosedIsIgnored)
{
    JTIM_SDK_Manager::VoidBlock late;
    bridge.exitGroup = [&](const std::string&, JTIM_SDK_Manager::VoidBlock ok,
                           JTIM_SDK_Manager::ErrorBlock) { late = std::move(ok); };
    auto s = cached({ "10003_1001", "10001_1001" });
    auto model = open(s);
    model->leave();
    model.reset();
    ASSERT_TRUE(late);
    late();
    EXPECT_TRUE(events.empty());
    EXPECT_NE(JTIMSessionDataBaseNew::shareInstance()->sessionWithID("2001"), nullptr);
}

}  // namespace
