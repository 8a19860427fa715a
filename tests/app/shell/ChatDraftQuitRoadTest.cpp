// Text typed in a chat and not sent survives the end of the program, as it survives leaving the
// chat: 张伟 launches the app, signs in, opens 李娜's row on the 消息 tab and types; the window is
// then closed, or the desktop sends SIGTERM, through the shell's own run of an SDL window (the
// dummy driver). The program's end is played out (screens, IM session and store let go) and
// the app is launched again on the same home: the row shows the draft and the chat's
// input holds the text.
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatToolbar.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSessionListCell.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/shell/MainNavigationController.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/ShellMain.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/support/RawXmppClient.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedSignal.h"

#include "platform/host/SdlHost.h"
#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/xmpp/Stream.h"

#include <csignal>
#include <functional>
#include <string>
#include <utility>

namespace shelltest {
namespace {

constexpr const char* kLiNode = "10002_1001#580426vk";
constexpr const char* kLiSession = "10002_1001";
constexpr const char* kDraft = "明天带上合同";

class ChatDraftQuitRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        // The launched app routes; the fixture's own router would answer the same events.
        router.reset();
        useStandInHosts({ "ORBALT_PLATFORMTESTAPIHOST" });
        installConversationNeighbours();
    }
    void TearDown() override
    {
        if (li_)
            li_->close();
        app_.reset();
        list_.reset();
        deadWindow_.reset();
        JTConversationNeighbours::install(nullptr);
        ShellRoutingTest::TearDown();
    }

    // The 消息 tab of the shown main screens, chosen as a user does, once the list is online.
    std::shared_ptr<JTSessionListVC> messagesTab()
    {
        EXPECT_NO_FATAL_FAILURE(openMessagesTab());
        auto tabs = shownTabBar();
        if (!tabs)
            return nullptr;
        nav_ = tabs->sessionNavController();
        return std::dynamic_pointer_cast<JTSessionListVC>(nav_->topViewController());
    }

    // 李娜's row of the list, once it is listed and drawn.
    std::shared_ptr<JTSessionListCell> liRow(JTSessionListVC& list)
    {
        auto& table = *list.sessionTableView();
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
            row.reset();
            return false;
        }));
        return row;
    }

    // The chat opened from `row`.
    std::shared_ptr<JTChatVC> openChat(JTSessionListCell& row)
    {
        EXPECT_TRUE(ui::drive::tap(row));
        std::shared_ptr<JTChatVC> chat;
        EXPECT_TRUE(settle([&] {
            chat = std::dynamic_pointer_cast<JTChatVC>(nav_->topViewController());
            return static_cast<bool>(chat);
        }));
        clock->runFor(0.5);  // the push has ended
        window->layoutIfNeeded();
        return chat;
    }

    // From the launch to 李娜's chat with `kDraft` typed in its input.
    void typeADraftToLi()
    {
        ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_, "test"));
        list_ = messagesTab();
        auto list = list_;
        ASSERT_TRUE(list);
        ASSERT_NO_FATAL_FAILURE(connectImPeer(li_, kLiNode));
        li_->send("<message type='chat' id='li-hello' to='" + imNode()
            + "@orbalt.test'><body>在吗</body></message>");
        auto row = liRow(*list);
        ASSERT_TRUE(row);
        auto chat = openChat(*row);
        ASSERT_TRUE(chat);
        ASSERT_TRUE(ui::drive::tap(*chat->toolbar()->inputTextView()));
        window->typeText(kDraft);
        ASSERT_EQ(chat->toolbar()->inputTextView()->text(), kDraft);
    }

    // What the end of the process does to this one: its window goes with its screens as they
    // are (no screen leaves), nothing of it answers any more, and the IM session and the
    // conversation store let go. The next launch has a window of its own.
    void endTheProcess()
    {
        ASSERT_TRUE(list_);
        list_->engine()->stop();
        list_.reset();
        app_.reset();
        nav_.reset();
        TYDrawerSliderVCTestApi::reset();
        deadWindow_ = std::exchange(window, std::make_shared<ui::Window>());
        window->makeKeyAndVisible();
        li_->close();
        li_.reset();
        NRIMCommon::defaultManager()->goOffLine();
        clock->runFor(5);
        ASSERT_TRUE(wait([&] { return !imServer().isOnline(imNode()); }));
        NRIMCommon::releaseDefaultManager();
        NRIMRoster::releaseDefaultManager();
        NRIMPushNotification::releaseDefaultManager();
        XMPPManager::releaseDefaultManager();
        NRIMPersonal::releaseShareInstance();
        // The next launch reads the conversations from the file. The profile, the user holder
        // and the defaults they hold stay: letting them go is signing out.
        JTIMSessionDataBaseNew::releaseShareInstance();
    }

    // The next launch on the same home: signed in already, straight to the main screens.
    void launchAgain()
    {
        app_ = AppDelegate::create("test");
        ASSERT_TRUE(app_->didFinishLaunching(window));
        // The corp's transition page covers the screens until its countdown ends.
        ASSERT_TRUE(settle([&] {
            return app_->router()->route() == AppRouter::Route::Main && shownTabBar();
        })) << static_cast<int>(app_->router()->route());
        clock->runFor(JTTransitionalPageView::kCountdownSeconds + 1);
        window->layoutIfNeeded();
    }

    // After the quit: the next launch lists the draft in 李娜's row and her chat holds it.
    void expectTheDraftKept()
    {
        ASSERT_NO_FATAL_FAILURE(endTheProcess());
        ASSERT_NO_FATAL_FAILURE(launchAgain());
        auto list = messagesTab();
        ASSERT_TRUE(list);
        auto row = liRow(*list);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->sessionInfo()->sessionDetailText, std::string("[草稿]") + kDraft);
        EXPECT_EQ(row->summaryLabel()->emoticonText(), std::string("[草稿]") + kDraft);
        auto chat = openChat(*row);
        ASSERT_TRUE(chat);
        EXPECT_EQ(chat->toolbar()->inputTextView()->text(), kDraft);
    }

    // Leaves the chat with `kDraft` typed (the draft is stored) and opens it again: the input
    // holds the draft once more.
    std::shared_ptr<JTChatVC> leaveAndReopenWithTheDraft()
    {
        EXPECT_TRUE(nav_->popViewController(true));
        clock->runFor(0.5);
        auto row = liRow(*list_);
        EXPECT_TRUE(row);
        if (!row)
            return nullptr;
        EXPECT_EQ(row->sessionInfo()->sessionDetailText, std::string("[草稿]") + kDraft);
        auto chat = openChat(*row);
        EXPECT_TRUE(chat);
        if (chat)
            EXPECT_EQ(chat->toolbar()->inputTextView()->text(), kDraft);
        return chat;
    }

    // After a kill: the next launch shows no draft in 李娜's row and an empty input in her chat.
    void expectNoDraftAfterAKill()
    {
        ASSERT_NO_FATAL_FAILURE(endTheProcess());
        ASSERT_NO_FATAL_FAILURE(launchAgain());
        auto list = messagesTab();
        ASSERT_TRUE(list);
        auto row = liRow(*list);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->sessionInfo()->sessionDetailText.find("[草稿]"), std::string::npos)
            << row->sessionInfo()->sessionDetailText;
        EXPECT_TRUE(row->sessionInfo()->sessionDraftText.empty());
        auto chat = openChat(*row);
        ASSERT_TRUE(chat);
        EXPECT_EQ(chat->toolbar()->inputTextView()->text(), "");
    }

    std::shared_ptr<AppDelegate> app_;
    std::shared_ptr<JTSessionListVC> list_;  // of the first run
    std::shared_ptr<ui::Window> deadWindow_;  // the first run's, as it was when it ended
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<testsupport::RawXmppClient> li_;
    // The window's quit without a display.
    testsupport::ScopedEnv driver_ { "SDL_VIDEODRIVER", "dummy" };
};

TEST_F(ChatDraftQuitRoadTest, ClosingTheWindowKeepsTheTypedText)
{
    ASSERT_NO_FATAL_FAILURE(typeADraftToLi());
    {
        host::SdlHost sdl(window, "Orbalt");
        ASSERT_TRUE(sdl.open());
        ASSERT_TRUE(host::SdlHostTestApi::pushWindowClose());
        ASSERT_TRUE(runWindowUntilQuit(sdl));
    }
    expectTheDraftKept();
}

TEST_F(ChatDraftQuitRoadTest, TheDesktopsTermSignalKeepsTheTypedText)
{
    testsupport::ScopedDefaultSignal term(SIGTERM), hup(SIGHUP);
    ASSERT_NO_FATAL_FAILURE(typeADraftToLi());
    {
        host::SdlHost sdl(window, "Orbalt");
        ASSERT_TRUE(sdl.open());
        // The session's log-out: SIGTERM, and SIGHUP right after it.
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGHUP), 0);
        ASSERT_TRUE(runWindowUntilQuit(sdl));
    }
    expectTheDraftKept();
}

// The draft restored into the field is cleared by the user: a kill right after (no leaving)
// does not bring it back.
TEST_F(ChatDraftQuitRoadTest, ADraftClearedInTheFieldStaysGoneAfterAKill)
{
    ASSERT_NO_FATAL_FAILURE(typeADraftToLi());
    auto chat = leaveAndReopenWithTheDraft();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(ui::drive::tap(*chat->toolbar()->inputTextView()));
    ASSERT_TRUE(window->pressKey(ui::KeyCommand::SelectAll));
    ASSERT_TRUE(window->pressBackspace());
    ASSERT_EQ(chat->toolbar()->inputTextView()->text(), "");
    clock->runUntilIdle();
    expectNoDraftAfterAKill();
}

// The restored draft is sent with Return: a kill right after does not bring it back.
TEST_F(ChatDraftQuitRoadTest, ADraftSentFromTheFieldStaysGoneAfterAKill)
{
    ASSERT_NO_FATAL_FAILURE(typeADraftToLi());
    auto chat = leaveAndReopenWithTheDraft();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(ui::drive::tap(*chat->toolbar()->inputTextView()));
    ASSERT_TRUE(window->pressReturnKey());
    ASSERT_EQ(chat->toolbar()->inputTextView()->text(), "");
    // The server took it: the send went all the way.
    ASSERT_TRUE(settle([&] {
        for (const auto& m : chat->model()->messages())
            if (m->msg == kDraft && m->msgSendState == 0)
                return true;
        return false;
    }));
    clock->runUntilIdle();
    expectNoDraftAfterAKill();
}

// A message sent with Return just before the run's end, played as the shell plays it: 李娜 gets
// it once, and the app's IM connection has ended when the end returns (the server answered its
// close within the bound).
TEST_F(ChatDraftQuitRoadTest, AMessageSentRightBeforeTheEndArrivesOnce)
{
    ASSERT_NO_FATAL_FAILURE(typeADraftToLi());
    auto chat = std::dynamic_pointer_cast<JTChatVC>(nav_->topViewController());
    ASSERT_TRUE(chat);
    ASSERT_TRUE(window->pressReturnKey());
    ASSERT_EQ(chat->toolbar()->inputTextView()->text(), "");
    chat.reset();
    list_->engine()->stop();
    list_.reset();
    app_.reset();
    nav_.reset();
    endScreensAndServices(window);
    EXPECT_EQ(xmpp::Stream::connectionCount(), 0u);
    ASSERT_TRUE(wait([&] { return !imServer().isOnline(imNode()); }));
    // The app's stream has ended at the server: whatever it sent was routed before this barrier.
    auto got = li_->takeBeforeBarrier();
    ASSERT_TRUE(got);
    int copies = 0;
    for (const auto& stanza : *got) {
        const auto* body = stanza.child("body");
        copies += stanza.name == "message" && body && body->text == kDraft ? 1 : 0;
    }
    EXPECT_EQ(copies, 1);
}

}  // namespace
}  // namespace shelltest
