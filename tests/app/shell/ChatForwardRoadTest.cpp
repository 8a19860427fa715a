// "转发" from a chat, from the launch on: 张伟 signs in, opens 李娜's row on the 消息 tab, long
// presses her message and chooses "转发". The people picker comes in a navigation of its own
// with its bar ("选择联系人", "取消", "确定") and 张伟 himself ticked and fixed; "取消" leads back
// to the chat, and a second "转发" with 王强 ticked and "确定" forwards the text to him.
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/contacts/JTContactSelectorCell.h"
#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSessionListCell.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/JTContactSelector.h"
#include "app/common/JTNavigationStyle.h"
#include "app/shell/NavigationBarStyle.h"
#include "app/shell/PlatformServices.h"
#include "tests/app/shell/ContactPickerRoadSupport.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/support/RawXmppClient.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <string>

namespace shelltest {
namespace {

constexpr const char* kLiNode = "10002_1001#580426vk";
constexpr const char* kLiSession = "10002_1001";
constexpr const char* kWangNode = "10003_1001#580426vk";

class ChatForwardRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        router.reset();
        useStandInHosts({ "ORBALT_PLATFORMTESTAPIHOST" });
        installConversationNeighbours();
        // As the shell installs them at start-up: the people picker and the bars' look.
        installContactPicker();
        JTNavigationStyle::install(&applyNavigationBarStyle);
    }
    void TearDown() override
    {
        for (auto* peer : { &li_, &wang_ })
            if (*peer)
                (*peer)->close();
        if (list_)
            list_->engine()->stop();
        app_.reset();
        list_.reset();
        JTConversationNeighbours::install(nullptr);
        JTContactSelector::install(nullptr);
        JTNavigationStyle::install(nullptr);
        ShellRoutingTest::TearDown();
    }

    // From the launch to 李娜's chat, her message "在吗" shown in it.
    std::shared_ptr<JTChatVC> openLisChat()
    {
        EXPECT_NO_FATAL_FAILURE(launchAndLogIn(app_, "test"));
        EXPECT_NO_FATAL_FAILURE(openMessagesTab());
        auto tabs = shownTabBar();
        if (!tabs)
            return nullptr;
        nav_ = tabs->sessionNavController();
        list_ = std::dynamic_pointer_cast<JTSessionListVC>(nav_->topViewController());
        if (!list_)
            return nullptr;
        EXPECT_NO_FATAL_FAILURE(connectImPeer(li_, kLiNode));
        EXPECT_NO_FATAL_FAILURE(connectImPeer(wang_, kWangNode));
        if (!li_ || !wang_)
            return nullptr;
        li_->send("<message type='chat' id='li-hello' to='" + imNode()
            + "@orbalt.test'><body>在吗</body></message>");
        auto& table = *list_->sessionTableView();
        std::shared_ptr<JTSessionListCell> row;
        EXPECT_TRUE(settle([&] {
            window->layoutIfNeeded();
            for (long r = 0; r < table.numberOfRowsInSection(JTSessionListVC::kNormalSection);
                 ++r) {
                row = std::dynamic_pointer_cast<JTSessionListCell>(
                    table.cellForRowAtIndexPath({ JTSessionListVC::kNormalSection, r }));
                if (row && row->sessionInfo() && row->sessionInfo()->sessionID == kLiSession)
                    return true;
            }
            return false;
        }));
        if (!row)
            return nullptr;
        EXPECT_TRUE(ui::drive::tap(*row));
        std::shared_ptr<JTChatVC> chat;
        EXPECT_TRUE(settle([&] {
            chat = std::dynamic_pointer_cast<JTChatVC>(nav_->topViewController());
            return chat && chat->chatTableView()->numberOfRowsInSection(0) >= 1;
        }));
        clock->runFor(0.5);
        window->layoutIfNeeded();
        return chat;
    }

    // A long press on the chat's first bubble and "转发" on the sheet; the picker that opens.
    std::shared_ptr<JTContactSelectorVC> forwardFirstBubble(JTChatVC& chat)
    {
        auto cell = std::dynamic_pointer_cast<JTChatMessageTextCell>(
            chat.chatTableView()->cellForRowAtIndexPath({ 0, 0 }));
        EXPECT_TRUE(cell);
        if (!cell)
            return nullptr;
        auto label = cell->textLabelView();
        ui::drive::longPress(*window,
            label->convertPointTo(
                { label->bounds().width() / 2, label->bounds().height() / 2 }, nullptr),
            1.0);
        clock->runFor(0.5);
        EXPECT_TRUE(ui::drive::tapButton(*window, "转发"));
        std::shared_ptr<JTContactSelectorVC> picker;
        EXPECT_TRUE(settle([&] { return (picker = listedPickerOver(chat)) != nullptr; }))
            << "the picker comes in a navigation of its own";
        clock->runFor(1);
        window->layoutIfNeeded();
        return picker;
    }

    // The picker's row of `contacterID`, scrolled into view.
    static std::shared_ptr<JTContactSelectorCell> rowOf(
        JTContactSelectorVC& picker, const std::string& contacterID)
    {
        return pickerRow(
            picker, [&](const JTContacter& person) { return person.contacterID == contacterID; });
    }

    std::shared_ptr<AppDelegate> app_;
    std::shared_ptr<JTSessionListVC> list_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<testsupport::RawXmppClient> li_, wang_;
};

TEST_F(ChatForwardRoadTest, ThePickerHasItsBarCancelLeadsBackAndConfirmForwards)
{
    auto chat = openLisChat();
    ASSERT_TRUE(chat);
    auto picker = forwardFirstBubble(*chat);
    ASSERT_TRUE(picker);
    auto bar = picker->navigationController()->navigationBar();
    ASSERT_TRUE(bar && ui::drive::isShown(*bar));
    EXPECT_TRUE(ui::drive::findShownByText(*bar, "选择联系人"));
    EXPECT_TRUE(ui::drive::findShownByText(*bar, "取消"));
    EXPECT_TRUE(ui::drive::findShownByText(*bar, "确定"));
    auto me = rowOf(*picker, "10001");
    ASSERT_TRUE(me) << "the user is listed";
    EXPECT_EQ(me->selectState(), JTContactSelectorModel::SelectState::Fixed);
    EXPECT_FALSE(me->selectBtn().isEnabled());

    ASSERT_TRUE(ui::drive::tapButton(*bar, "取消"));
    clock->runFor(1);
    EXPECT_EQ(chat->presentedViewController(), nullptr);
    EXPECT_EQ(nav_->topViewController(), chat);

    // Again, with 王强 ticked and "确定": he gets the text.
    picker = forwardFirstBubble(*chat);
    ASSERT_TRUE(picker);
    auto wang = rowOf(*picker, "10003");
    ASSERT_TRUE(wang);
    ASSERT_TRUE(ui::drive::tap(wang->selectBtn()));
    bar = picker->navigationController()->navigationBar();
    ASSERT_TRUE(ui::drive::tapButton(*bar, "确定(1)"));
    ASSERT_TRUE(settle([&] { return chat->presentedViewController() == nullptr; }));
    ASSERT_TRUE(settleNetwork());
    clock->runUntilIdle();
    auto got = wang_->waitFor([](const testsupport::XmlNode& n) {
        return n.name == "message" && n.child("body") && n.child("body")->text == "在吗";
    });
    EXPECT_TRUE(got) << "王强 got the forwarded text";
}

}  // namespace
}  // namespace shelltest
