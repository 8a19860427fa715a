// The one-to-one settings screen: the clear sheet (cancel keeps the history, the destructive
// button empties it and tells the chat screen), the peer button for a peer who left the team,
// the switches writing through to the conversation, and the header's buttons; every one driven
// by taps through the window.
#include "app/UI/chat/JTChatSettingVC.h"

#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/UI/contacts/JTContactsDetailVC.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/TableViewCell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Plays the chat screen behind the settings and counts how often it is told that the history was
// cleared.
struct ClearLog : JTChatBuddySessionSetting {
    int clears = 0;
    void sessionClear() override { ++clears; }
};

// Searches the view tree depth first and returns the first action sheet, or null when there is
// none. The test uses both results: a sheet must be up after the row is tapped and gone after one
// of its buttons is.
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

// A switch has no text of its own, so it is found through its row's title: from the label up
// through the superviews to the enclosing cell, then down to the switch in that cell. If the title
// is not shown, the loop never starts and the result is null.
std::shared_ptr<ui::Switch> switchOfRow(ui::View& root, const std::string& title)
{
    auto label = ui::drive::findShownByText(root, title);
    for (auto v = label; v; v = v->superview()) {
        if (auto cell = std::dynamic_pointer_cast<ui::TableViewCell>(v))
            return ui::drive::findOf<ui::Switch>(*cell);
    }
    return nullptr;
}

// Holds the conversation, the navigation stack and the two logs, so a test can follow a tap from
// the window to the session object, the database, the bridge and the delegate. `push` has to run
// first, because `chat` and `nav` are null until then.
class ChatSettingScreenTest : public chattest::ChatTest {
protected:
    std::shared_ptr<JTChatSettingVC> push(const std::string& contacterID)
    {
        // The session id is the contact id plus "_1001", so push("10003") opens conversation
        // "10003_1001". That is also the user id the silence log is expected to show.
        chat = session(contacterID + "_1001");
        chat->contacterID = contacterID;
        // The check is non-fatal because a fatal gtest assertion returns without a value and would
        // not compile in a function that returns the screen.
        EXPECT_TRUE(updateLocalSave(chat));
        // One message goes into the history, which gives the clear test something to keep or
        // delete.
        add(chat, text("你好", true));
        JTChatSettingBridge b;
        // The bridge records the request instead of sending it. `std::to_string` turns the bool
        // into 0 or 1, so silencing is logged as "1 10003_1001".
        b.setBuddySessionSilence = [this](bool silent, const std::string& user) {
            silences.push_back(std::to_string(silent) + " " + user);
        };
        auto vc = JTChatSettingVC::create(chat, b);
        vc->setDelegate(log);
        // The settings screen is pushed over an empty root without animation and laid out at once,
        // so its rows and buttons have their frames before the first tap.
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window->setRootViewController(nav);
        nav->pushViewController(vc, false);
        window->layoutIfNeeded();
        return vc;
    }

    // The header's peer button (0) and add button (1).
    static std::shared_ptr<ui::Button> headerButton(const JTChatSettingVC& vc, std::size_t i)
    {
        // Buttons are told apart only by their order in the table header, so a new button placed
        // before these would shift the indexes. An index past the end gives null.
        auto buttons = ui::drive::findAllOf<ui::Button>(*vc.tableView()->tableHeaderView());
        return i < buttons.size() ? buttons[i] : nullptr;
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
    // Both cases run on the same screen, and their order matters: cancel must leave the one
    // message, which the destructive pass then removes. The other way round there would be nothing
    // left to keep. The delegate count likewise goes from 0 to 1.
    for (Case c : { Case { false, 1, 0 }, Case { true, 0, 1 } }) {
        SCOPED_TRACE(c.destructive);
        auto row = ui::drive::findShownByText(*window, "清空聊天记录");
        ASSERT_TRUE(row);
        ASSERT_TRUE(ui::drive::tap(*row));
        auto sheet = sheetIn(*window);
        ASSERT_TRUE(sheet);
        // The destructive button has the same text as the table row, so the tap is looked up
        // inside the sheet and not in the whole window.
        ASSERT_TRUE(ui::drive::tapButton(*sheet, c.destructive ? "清空聊天记录" : "取消"));
        // The sheet must be gone before the next pass, which searches the window for that shared
        // text again.
        EXPECT_FALSE(sheetIn(*window));
        EXPECT_EQ(storedMessages(), c.left);
        EXPECT_EQ(log->clears, c.clears);
        EXPECT_EQ(vc->isClear(), c.destructive);
    }
}

TEST_F(ChatSettingScreenTest, PeerWhoLeftTheTeamAlerts)
{
    auto vc = push("10004");  // not in the contacts store
    auto peer = headerButton(*vc, 0);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(ui::drive::tap(*peer));
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "该同事已不在团队中");
    // The alert takes the place of the details screen: the settings screen is still on top of the
    // stack.
    EXPECT_EQ(nav->topViewController(), vc);
}

TEST_F(ChatSettingScreenTest, SwitchesWriteThroughToTheOpenConversation)
{
    auto vc = push("10003");
    for (const char* row : { "静音聊天", "置顶聊天" }) {
        SCOPED_TRACE(row);
        auto sw = switchOfRow(*window, row);
        ASSERT_TRUE(sw);
        ASSERT_TRUE(ui::drive::tap(*sw));
        // A new conversation has both switches off, so a single tap has to turn each one on.
        EXPECT_TRUE(sw->isOn());
    }
    EXPECT_TRUE(chat->isSilence);
    EXPECT_TRUE(chat->isTop);
    // Two switches were tapped but the bridge was called once: silence goes through it, while
    // pinning does not use this callback.
    EXPECT_EQ(silences, std::vector<std::string> { "1 10003_1001" });
    // The row is read back from the database, since the checks above only show that the object in
    // memory changed.
    auto stored = JTIMSessionDataBaseNew::shareInstance()->sessionWithID(chat->sessionID);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isSilence);
    EXPECT_TRUE(stored->isTop);
}

TEST_F(ChatSettingScreenTest, HeaderButtonsOpenThePeerAndThePicker)
{
    auto vc = push("10003");
    ASSERT_TRUE(ui::drive::tap(*headerButton(*vc, 0)));
    // The clock runs until nothing is pending, so a transition started by the tap is over before
    // the stack is inspected.
    clock_->runUntilIdle();
    EXPECT_TRUE(std::dynamic_pointer_cast<JTContactsDetailVC>(nav->topViewController()));
    // The details screen is popped and the window laid out again, because the second header button
    // can only be tapped once the settings screen is back in view.
    nav->popViewController(false);
    window->layoutIfNeeded();

    ASSERT_TRUE(ui::drive::tap(*headerButton(*vc, 1)));
    clock_->runUntilIdle();
    // The picker is presented over the settings screen inside a navigation controller of its own,
    // so it is found through `presentedViewController` and not on `nav`.
    auto presented
        = std::dynamic_pointer_cast<ui::NavigationController>(vc->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(std::dynamic_pointer_cast<JTContactSelectorVC>(presented->topViewController()));
}

}  // namespace
