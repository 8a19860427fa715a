// The @-member selector: over the IM stand-in (the user never listed, members missing from the
// contacts store left out, taps and "取消" handed back without closing), and over a bridge that
// fails (the toast and the failure picture); "@" typed in a group chat, a member tapped.
#include "app/UI/chat/JTGroupChatSelectorVC.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/Model/UserModel.h"
#include "app/UI/chat/JTChatToolbar.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/chat/model/JTChatModel.h"
#include "app/api/models/JTModels.h"
#include "app/common/Alert.h"
#include "tests/app/UI/chat/JTChatGroupSettingTestSupport.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace chatsettingtest {
namespace {

std::set<std::string> ids(const std::vector<std::shared_ptr<JTContacter>>& list)
{
    std::set<std::string> out;
    for (const auto& c : list)
        out.insert(c->contacterID);
    return out;
}

class GroupChatSelectorTest : public SettingsServerTest {
protected:
    std::shared_ptr<JTGroupChatSelectorVC> show(const std::shared_ptr<JTSessionInfo>& s,
        JTChatGroupSettingBridge b = JTChatGroupSettingBridge::standard())
    {
        auto vc = JTGroupChatSelectorVC::create(
            s, JTGroupChatSelectorVC::kMentionTitle, true,
            [this](const std::shared_ptr<JTContacter>& c) {
                picks.push_back(c ? c->contacterID : "nil");
            },
            std::move(b));
        nav = std::make_shared<ui::NavigationController>(vc);
        window->setRootViewController(nav);
        window->layoutIfNeeded();
        return vc;
    }

    std::shared_ptr<ui::NavigationController> nav;
    std::vector<std::string> picks;
};

TEST_F(GroupChatSelectorTest, ListsKnownMembersButNeverTheUser)
{
    // A owns the group; 10004 and 10006 are members the contacts store does not know.
    for (const char* user : { "10004_1001", "10006_1001" })
        ASSERT_TRUE(bridge.server().addUser(
            { node(user), ImServiceSettings::current().imPassword, user, "", "" }));
    // Of the five members the user is dropped, and the two accounts added above have no stored
    // contact, which leaves two. kC is in both lists passed here, and the row count of 2 below
    // shows that it is not listed twice.
    auto s = group("2001", kMe, { kMe, kB, "10004_1001", kC, "10006_1001" }, { kC });
    auto vc = show(s);
    // Waiting for a failure as well ends the wait early when the request fails, and the checks
    // below then show which of the two happened.
    ASSERT_TRUE(settle([&] { return !vc->members().empty() || vc->showsFailure(); }));
    EXPECT_EQ(ids(vc->members()), (std::set<std::string> { "10003", "10005" }));
    EXPECT_FALSE(vc->showsFailure());
    EXPECT_EQ(vc->tableView()->numberOfRowsInSection(0), 2);

    // A tap hands that member back, "取消" hands back nothing; the screen stays.
    window->layoutIfNeeded();
    // The second member is tapped, so a screen that handed back the first one whatever was touched
    // would fail.
    auto row = ui::drive::findShownByText(*vc->view(), vc->members()[1]->name);
    ASSERT_TRUE(row);
    ASSERT_TRUE(ui::drive::tap(*row));
    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[0], vc->members()[1]->contacterID);
    EXPECT_EQ(picks[1], "nil");
    EXPECT_EQ(nav->topViewController(), vc);
}

// "@" typed in a group chat opens the selector over the stand-in's group; a tap on a member
// puts his token at the cursor.
TEST_F(GroupChatSelectorTest, AtInAGroupChatPicksAMemberByTouchIntoTheText)
{
    auto s = group("2001", kMe, { kMe, kB, kC });
    auto list = ui::NavigationController::create(std::make_shared<ui::ViewController>());
    window->setRootViewController(list);
    auto chat = JTChatVC::create(JTSessionInfo::createWithSession(*s));
    list->pushViewController(chat, false);
    clock_->runUntilIdle();
    clock_->runFor(0.5);
    chat->toolbar()->switchInputType(1);
    clock_->runFor(0.5);
    // Other text goes in first, so the "@" arrives in the middle of a message and the token must
    // land after "晚上", not replace it.
    ASSERT_TRUE(window->typeText("晚上"));
    ASSERT_TRUE(window->typeText("@"));

    std::shared_ptr<JTGroupChatSelectorVC> selector;
    ASSERT_TRUE(settle(
        [&] {
            // The chat presents the selector inside a navigation controller, so it is reached
            // through the top controller. Until that is up, selector is set back to null on each
            // poll, and the wait goes on until members have loaded too.
            auto shown = std::dynamic_pointer_cast<ui::NavigationController>(
                chat->presentedViewController());
            selector = shown
                ? std::dynamic_pointer_cast<JTGroupChatSelectorVC>(shown->topViewController())
                : nullptr;
            return selector && !selector->members().empty();
        },
        2));
    window->layoutIfNeeded();
    auto row = ui::drive::findShownByText(*selector->view(), "赵六");
    ASSERT_TRUE(row);
    ASSERT_TRUE(ui::drive::tap(*row));
    ASSERT_TRUE(settle([&] { return !chat->presentedViewController(); }, 2));
    const std::string text = chat->toolbar()->inputTextView()->text();
    // rfind with position 0 can match only at the start, so this is a "starts with" check: the
    // token and its closing space must follow "晚上", and any text after them is accepted.
    EXPECT_EQ(text.rfind("晚上@赵六 ", 0), 0u) << text;
    // The visible token is not enough; the chat's model must also hold one entry for the mentioned
    // person.
    EXPECT_EQ(chat->model()->atUserDict().size(), 1u);
}

// One way the room and owner requests can go, with what the screen must then show. When roomFails
// is set, ownerFails has no effect, because the owner is not asked for.
struct FailCase {
    const char* name;
    bool roomFails;
    bool ownerFails;
    bool failure;  // the toast and the picture
    std::set<std::string> listed;

    // gtest finds this by name and prints the case's name in its messages instead of the raw bytes
    // of the struct.
    friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
};

class GroupChatSelectorBridgeTest : public chattest::ChatTest,
                                    public testing::WithParamInterface<FailCase> { };

TEST_P(GroupChatSelectorBridgeTest, OwnerlessAnswersAskForTheOwner)
{
    const FailCase& c = GetParam();
    int ownerRequests = 0;
    // Both requests are answered inside the call itself, so no server is needed and each case runs
    // the same way every time.
    JTChatGroupSettingBridge b;
    b.getRoomInfo = [&](const std::string&, JTIM_SDK_Manager::RoomBlock ok,
                        JTIM_SDK_Manager::ErrorBlock fail) {
        if (c.roomFails) {
            fail(NRIMError(8));
            return;
        }
        auto room = std::make_shared<RoomInfoModel>();
        // The room names no owner, and its one member is the user, who is left out. So 10003 can
        // get into the list only through the owner's answer.
        room->roomMemberList = { std::make_shared<RoomMemberModel>("10001_1001", "") };
        ok(room);
    };
    b.getRoomAdmin = [&](const std::string&, JTIM_SDK_Manager::UserBlock ok,
                         JTIM_SDK_Manager::ErrorBlock fail) {
        ++ownerRequests;
        if (c.ownerFails) {
            fail(NRIMError(8));
            return;
        }
        auto u = std::make_shared<UserModel>();
        u->userName = "10003_1001";
        ok(u);
    };
    std::vector<std::string> picks;
    auto vc = JTGroupChatSelectorVC::create(
        session("2001", true), "请选择@的人", true,
        [&](const std::shared_ptr<JTContacter>& p) { picks.push_back(p ? p->contacterID : "nil"); },
        b);
    auto nav = std::make_shared<ui::NavigationController>(vc);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    clock_->runUntilIdle();

    // A failed room request must stop there, with no owner request. In the other two cases the
    // count is exactly 1, so a failed owner request is not repeated either.
    EXPECT_EQ(ownerRequests, c.roomFails ? 0 : 1);
    EXPECT_EQ(vc->showsFailure(), c.failure);
    // The label may be null when no toast was shown, so it is tested first. The comparison works
    // both ways: a successful case must not show this toast.
    EXPECT_EQ(
        Alert::labelView() && Alert::labelView()->text() == JTGroupChatSelectorVC::kFailedToast,
        c.failure);
    EXPECT_EQ(ids(vc->members()), c.listed);
    // Leaving hands back "nil" once in every case, also after a failure, so the opener gets its
    // answer.
    vc->leftBtnPressed();
    EXPECT_EQ(picks, std::vector<std::string> { "nil" });
}

// A failed owner request fails the whole list even though the room answered: OwnerFetchFails
// expects the toast and no rows. The case names become part of the test names, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, GroupChatSelectorBridgeTest,
    testing::Values(FailCase { "OwnerFetched", false, false, false, { "10003" } },
        FailCase { "OwnerFetchFails", false, true, true, {} },
        FailCase { "RoomFails", true, false, true, {} }),
    [](const auto& info) { return std::string(info.param.name); });

// The user is given as a bare id while the room holds account names, so "10001_1001" must match
// "10001". Traced through: the owner is the user and is dropped, 10003 comes in as admin and is
// not repeated as member, "bad", the empty name and the null entry give nothing, and 10005 comes
// last. The result is compared as a vector, so the admin must come before the member.
TEST(GroupChatSelectorIDsTest, EachMemberOnceWithoutTheUser)
{
    RoomInfoModel room;
    room.roomOwner = std::make_shared<RoomMemberModel>("10001_1001", "");
    room.adminList = { std::make_shared<RoomMemberModel>("10003_1001", "") };
    room.roomMemberList = { std::make_shared<RoomMemberModel>("10001_1001", ""),
        std::make_shared<RoomMemberModel>("10003_1001", ""),
        std::make_shared<RoomMemberModel>("bad", ""), std::make_shared<RoomMemberModel>("", ""),
        nullptr, std::make_shared<RoomMemberModel>("10005_1001", "") };
    EXPECT_EQ(JTGroupChatSelectorVC::contactIDs(room, "10001"),
        (std::vector<std::string> { "10003", "10005" }));
}

}  // namespace
}  // namespace chatsettingtest
