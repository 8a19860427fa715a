// The one-to-one settings screen: the clear sheet (cancel keeps the history, the destructive
// button empties it and tells the chat screen), the peer button for a peer who left the team,
// and the switches writing through to the conversation.
#include "app/UI/chat/JTChatSettingVC.h"

#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct ClearLog : JTChatBuddySessionSetting {
    int clears = 0;
    void sessionClear() override { ++clears; }
};

std::shared_ptr<ui::ActionSheet> sheetIn(const ui::View& v)
{
    for (const auto& sub : v.subviews()) {
        if (auto sheet = std::dynamic_pointer_cast<ui::ActionSheet>(sub))
            return sheet;
        if (auto found = sheetIn(*sub))
            return found;
    }
    return nullptr;
}

class ChatSettingScreenTest : public chattest::ChatTest {
protected:
    std::shared_ptr<JTChatSettingVC> push(const std::string& contacterID)
    {
        chat = session(contacterID + "_1001");
        chat->contacterID = contacterID;
        EXPECT_TRUE(updateLocalSave(chat));
        addMessage(chat, text("你好", true));
        JTChatSettingBridge b;
        b.setBuddySessionSilence = [this](bool silent, const std::string& user) {
            silences.push_back(std::to_string(silent) + " " + user);
        };
        auto vc = JTChatSettingVC::create(chat, b);
        vc->setDelegate(log);
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window->setRootViewController(nav);
        nav->pushViewController(vc, false);
        window->layoutIfNeeded();
        return vc;
    }

    [[nodiscard]] std::int64_t storedMessages() const
    {
        return JTIMSessionDataBaseNew::shareInstance()->messageCountWithSession(chat->sessionID);
    }

    std::shared_ptr<JTSessionInfo> chat;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ClearLog> log = std::make_shared<ClearLog>();
    std::vector<std::string> silences;
};

TEST_F(ChatSettingScreenTest, ClearSheetCancelKeepsAndDestructiveEmpties)
{
    auto vc = push("10003");
    ASSERT_EQ(storedMessages(), 1);
    struct Case {
        bool destructive;
        std::int64_t left;
        int clears;
    };
    for (Case c : { Case { false, 1, 0 }, Case { true, 0, 1 } }) {
        SCOPED_TRACE(c.destructive);
        vc->didSelectRow(*vc->tableView(), { 1, 0 });
        auto sheet = sheetIn(*window);
        ASSERT_TRUE(sheet);
        sheet->dismissWithClickedButtonIndex(
            c.destructive ? sheet->destructiveButtonIndex() : sheet->cancelButtonIndex());
        EXPECT_EQ(storedMessages(), c.left);
        EXPECT_EQ(log->clears, c.clears);
        EXPECT_EQ(vc->isClear(), c.destructive);
    }
}

TEST_F(ChatSettingScreenTest, PeerWhoLeftTheTeamAlerts)
{
    auto vc = push("10004");  // not in the contacts store
    vc->peerTapped();
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "该同事已不在团队中");
    EXPECT_EQ(nav->topViewController(), vc);
}

TEST_F(ChatSettingScreenTest, SwitchesWriteThroughToTheOpenConversation)
{
    auto vc = push("10003");
    vc->switchAction(1, true);
    vc->switchAction(0, true);
    EXPECT_TRUE(chat->isSilence);
    EXPECT_TRUE(chat->isTop);
    EXPECT_EQ(silences, std::vector<std::string> { "1 10003_1001" });
    auto stored = JTIMSessionDataBaseNew::shareInstance()->sessionWithID(chat->sessionID);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isSilence);
    EXPECT_TRUE(stored->isTop);
}

}  // namespace
