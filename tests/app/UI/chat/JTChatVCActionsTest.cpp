// What the chat screen does with taps on its bubbles and on the pad's entries, and with the
// settings button of a group the user has left: a picture opens the browser, an avatar the
// contact page (or an alert), a link card the in-app web page for web addresses only; the
// urgent-letter entry goes through its installed views; the cloud history clears its mark once.
#include "app/UI/chat/JTChatVC.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/chat/JTChatMessageImageCell.h"
#include "app/UI/chat/JTChatMessageRichTextCell.h"
#include "app/UI/chat/JTChatToolbar.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/common/JTAvatarImageView.h"
#include "app/common/JTWebViewController.h"
#include "tests/app/UI/chat/JTChatVCTestSupport.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace chatmodeltest {
namespace {

// Each test stores its messages or session first and opens the screen afterwards, so the table
// already has its rows. Tests that loop over cases drop the chat at the end of each round, so the
// next openScreen() starts afresh.
class JTChatVCActionsTest : public ChatScreenTest {
protected:
    // The installed entry is static and outlives the test, while the function set by the
    // urgent-letter test refers to that test's local variables. It has to be removed before
    // another test can call it.
    void TearDown() override
    {
        JTChatVC::installUrgentLetterEntry(nullptr);
        ChatScreenTest::TearDown();
    }

    // Whether a label under `root` shows `text`.
    static bool shows(ui::View& root, const std::string& text)
    {
        // The text must match exactly, and a label that is hidden doesn't count, so a pop-up that
        // has faded but still exists reads as gone.
        for (const auto& v : ui::drive::findAll(root, "Label"))
            if (auto label = std::dynamic_pointer_cast<ui::Label>(v);
                label && label->text() == text && ui::drive::isShown(*label))
                return true;
        return false;
    }
};

TEST_F(JTChatVCActionsTest, APictureTapOpensTheBrowserOverTheChat)
{
    auto s = single();
    auto folder = chatbubble::conversationFolder(s->sessionID);
    ASSERT_TRUE(folder);
    ASSERT_TRUE(foundation::FileManager::defaultManager().createDirectory(*folder));
    // A real JPEG is written to the conversation's folder before the screen opens. The message
    // carries just the file name "p.jpg"; the folder follows from the session.
    ui::ImageContext picture({ 120, 90 }, 1);
    picture.context().fillRect({ 0, 0, 120, 90 }, ui::Color::rgb(20, 120, 200));
    ASSERT_TRUE(foundation::FileManager::defaultManager()
                    .writeAtomically(std::filesystem::path(*folder) / "p.jpg",
                        *picture.makeImage()->encodeJPEG(0.9))
                    .ok());
    auto m = text("", false);
    m->messageID = "picture-1";
    m->fileType = MessageModel::kPicture;
    m->imageChatData = std::make_shared<ChatImageDataModel>();
    m->imageChatData->imageName = "p.jpg";
    m->imageChatData->width = "120";
    m->imageChatData->height = "90";
    ASSERT_TRUE(store_->updateMessageTable({ m }));
    openScreen(s);

    // The cast is a check as well: it gives null unless the stored message was laid out as a
    // picture cell.
    auto cell = std::dynamic_pointer_cast<JTChatMessageImageCell>(
        chat->chatTableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    cell->imageViewAction();
    clock_->runFor(1);
    // The browser is presented over the chat, not pushed, so it is looked for here and not at the
    // top of the navigation stack.
    auto shown = chat->presentedViewController();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->className(), "JTImageBrowserVC");
}

TEST_F(JTChatVCActionsTest, AnAvatarTapOpensTheContactOrSaysHeIsGone)
{
    struct Case {
        const char* name;
        const char* from;
        const char* screen;  // the top screen afterwards
        bool alert;
    };
    for (const Case& c : {
             Case { "Known", kKnown, "JTContactsDetailVC", false },
             Case { "NotInTheContacts", chattest::kStranger, "JTChatVC", true },
         }) {
        SCOPED_TRACE(c.name);
        // The session is named by the first five characters of the sender's id; an id like
        // "10003_1001" would give "10003". Each case thus gets its own conversation, and its
        // message is at row 0.
        auto s = single(std::string(c.from).substr(0, 5));
        auto m = text("你好", true);
        m->from = c.from;
        m->messageID = std::string("avatar-") + c.name;
        ASSERT_TRUE(store_->updateMessageTable({ m }));
        openScreen(s);
        auto cell = std::dynamic_pointer_cast<JTChatMessageBaseCell>(
            chat->chatTableView()->cellForRowAtIndexPath({ 0, 0 }));
        ASSERT_TRUE(cell && cell->avatarView());
        ASSERT_TRUE(ui::drive::tap(*cell->avatarView()));
        clock_->runFor(0.5);
        ASSERT_TRUE(nav->topViewController());
        EXPECT_EQ(nav->topViewController()->className(), c.screen);
        // Null when no alert is up, which is what the known contact expects.
        auto alert = ui::AlertView::current();
        EXPECT_EQ(alert != nullptr, c.alert);
        if (alert) {
            EXPECT_EQ(alert->message(), JTChatVC::kNotInContactsText);
            // The alert is not part of the chat's views, so it is closed by hand before the chat
            // is released.
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
        }
        clock_->runFor(0.5);
        chat.reset();
    }
}

TEST_F(JTChatVCActionsTest, ALinkCardOpensOnlyWebAddresses)
{
    struct Case {
        const char* name;
        const char* preview;
        const char* opened;  // null: nothing opens
    };
    for (const Case& c : {
             Case { "Https", "https://example.com/a", "https://example.com/a" },
             Case { "NoScheme", "example.com/a", "http://example.com/a" },
             Case { "Script", "javascript:alert(1)", nullptr },
             Case { "File", "file:///etc/passwd", nullptr },
         }) {
        SCOPED_TRACE(c.name);
        auto s = single();
        // The JSON is pasted together without escaping, so a preview added to the table must not
        // contain quotes or backslashes.
        auto m = text(std::string(R"({"subject":"方案","preview":")") + c.preview + R"("})", true);
        // All cases share one conversation, so each card needs its own id to be stored as a
        // further row. The newest is therefore read from the last row, not row 0.
        m->messageID = std::string("card-") + c.name;
        m->attribute = "richText";
        ASSERT_TRUE(store_->updateMessageTable({ m }));
        openScreen(s);
        // The cards of the earlier cases stay stored above this one.
        auto cell = std::dynamic_pointer_cast<JTChatMessageRichTextCell>(
            chat->chatTableView()->cellForRowAtIndexPath({ 0, rows() - 1 }));
        ASSERT_TRUE(cell);
        cell->messageTap();
        clock_->runFor(0.5);
        auto top = nav->topViewController();
        ASSERT_TRUE(top);
        if (!c.opened) {
            EXPECT_EQ(top->className(), "JTChatVC");
        } else {
            auto page = std::dynamic_pointer_cast<JTWebViewController>(top);
            ASSERT_TRUE(page) << top->className();
            EXPECT_EQ(page->request().url, c.opened);
            EXPECT_TRUE(page->isAlwaysRefesh());
            // Popped without animation, so the chat is on top again before it is released.
            nav->popViewController(false);
        }
        clock_->runFor(0.5);
        chat.reset();
    }
}

// A group whose member list no longer holds the user: the settings button says so and stays.
TEST_F(JTChatVCActionsTest, SettingsOfAGroupTheUserLeftShowThePopUpAndStay)
{
    struct Case {
        const char* name;
        bool member;
        const char* screen;
    };
    for (const Case& c : {
             Case { "Member", true, "JTChatGroupSettingVC" },
             Case { "NoLongerAMember", false, "JTChatVC" },
         }) {
        SCOPED_TRACE(c.name);
        auto g = std::make_shared<JTSessionInfo>();
        g->sessionID = "room@group.orbalt.test";
        g->buddyID = g->sessionID;
        g->sessionType = 1;
        g->sessionName = "研发群";
        g->roomInfoModel = std::make_shared<RoomInfoModel>();
        g->roomInfoModel->roomJid = g->sessionID;
        // Another member is in the list in both cases, so what differs is the user's own entry,
        // not whether the list is empty.
        g->roomInfoModel->roomMemberList.push_back(
            std::make_shared<RoomMemberModel>(kKnown, "王五"));
        if (c.member)
            g->roomInfoModel->roomMemberList.push_back(
                std::make_shared<RoomMemberModel>(kMe, "我"));
        ASSERT_TRUE(updateLocalSave(g));
        openScreen(g);
        clock_->runUntilIdle();
        EXPECT_EQ(chat->model()->isMember(), c.member);

        // Emptied right before the press, so events logged while the screen opened can't enter the
        // count.
        device::Analytics::resetShared();
        pressSettings("group_setting");
        clock_->runFor(0.3);
        ASSERT_TRUE(nav->topViewController());
        EXPECT_EQ(nav->topViewController()->className(), c.screen);
        auto events = device::Analytics::shared()->events();
        // Only an opened settings page counts as a use of the button.
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                      [](const auto& e) { return e.name == "Chat_Setting"; }),
            c.member ? 1 : 0);
        // 0.3 s after the press the pop-up is still up; the 2 s run below takes it past its end.
        EXPECT_EQ(shows(*chat->view(), JTChatVC::kNotMemberText), !c.member);
        clock_->runFor(2);
        EXPECT_FALSE(shows(*chat->view(), JTChatVC::kNotMemberText)) << "the pop-up goes";
        // A settings page was pushed for the member alone. Popping in the other case would act on
        // the chat itself.
        if (c.member)
            nav->popViewController(false);
        clock_->runFor(0.5);
        chat.reset();
    }
}

TEST_F(JTChatVCActionsTest, TheUrgentLetterEntryShowsItsIntroductionOnceThenItsComposer)
{
    auto defaults = foundation::UserDefaults::standard();
    // The stored "JMX" value decides between introduction and composer, so it is cleared to make
    // the next call the first one.
    defaults->removeObjectForKey("JMX");
    std::vector<bool> asked;
    // Stands in for the installed views and notes which one was asked for. The host comes as a
    // weak pointer, so a view that keeps it doesn't keep the chat alive.
    JTChatVC::installUrgentLetterEntry(
        [&](bool introduction, const std::shared_ptr<JTSessionInfo>& session,
            std::weak_ptr<JTChatVC> host) {
            asked.push_back(introduction);
            EXPECT_EQ(session->sessionID, kKnown);
            EXPECT_EQ(host.lock(), chat);
            return std::make_shared<ui::View>(ui::Rect { 0, 0, 375, 300 });
        });
    auto s = single();
    openScreen(s);

    chat->sendSecret(nullptr);
    ASSERT_EQ(asked, std::vector<bool> { true });
    EXPECT_EQ(defaults->stringForKey("JMX").value_or(""), "YES");
    EXPECT_EQ(defaults->stringForKey("SessionID").value_or(""), kKnown);
    EXPECT_FALSE(chat->backView()) << "the introduction has no backing view";

    // "JMX" is now "YES", so the same call asks for the composer, and this time puts it in a
    // backing view on the window.
    chat->sendSecret(nullptr);
    ASSERT_EQ(asked, (std::vector<bool> { true, false }));
    ASSERT_TRUE(chat->backView());
    EXPECT_EQ(chat->backView()->superview().get(), static_cast<ui::View*>(window.get()));
    ASSERT_EQ(chat->backView()->subviews().size(), 1u);
    // The view was made at y 0 and is 300 high, so a bottom edge at 667 means the chat moved it
    // down to y 367.
    EXPECT_DOUBLE_EQ(chat->backView()->subviews()[0]->frame().maxY(), 667);

    // JMXClosed() clears the chat's own pointer; this copy lets the test see that the view really
    // left the window.
    auto back = chat->backView();
    chat->JMXClosed();
    EXPECT_FALSE(chat->backView());
    EXPECT_FALSE(back->superview()) << "the composer left the window with its backing view";
    chat->JMXClosed();  // closing twice is harmless
    EXPECT_FALSE(chat->backView());
}

// With no entry installed there is nothing to show. "JMX" must stay unset, or a user would miss
// the introduction once the entry is installed.
TEST_F(JTChatVCActionsTest, WithoutUrgentLettersTheEntryChangesNothing)
{
    auto defaults = foundation::UserDefaults::standard();
    defaults->removeObjectForKey("JMX");
    auto s = single();
    openScreen(s);
    auto before = window->subviews().size();
    chat->sendSecret(nullptr);
    EXPECT_EQ(window->subviews().size(), before);
    EXPECT_TRUE(defaults->objectForKey("JMX").isAbsent()) << "the introduction is still unseen";
}

TEST_F(JTChatVCActionsTest, TheCloudHistoryClearsItsMarkOnce)
{
    auto defaults = foundation::UserDefaults::standard();
    defaults->removeObjectForKey("History_Msg");
    // Has to be listening before the first showHistory(), since it counts the posts of both
    // openings.
    Recorder posts({ kJMXTrackPointRemoveNtf });
    auto s = single();
    openScreen(s);
    // The mark is put on the pad by hand, as pointer and as subview, because opening the history
    // has to clear both.
    chat->actionPad()->history_Msg_new = std::make_shared<ui::ImageView>();
    chat->actionPad()->addSubview(chat->actionPad()->history_Msg_new);
    // Keeps the view alive after the pad drops it, so its superview can still be checked.
    auto mark = chat->actionPad()->history_Msg_new;

    chat->showHistory();
    clock_->runFor(0.5);
    EXPECT_EQ(defaults->stringForKey("History_Msg").value_or(""), "YES");
    EXPECT_FALSE(chat->actionPad()->history_Msg_new);
    EXPECT_FALSE(mark->superview());
    EXPECT_EQ(posts.posts.size(), 1u);
    ASSERT_TRUE(nav->topViewController());
    EXPECT_EQ(nav->topViewController()->className(), "JTHistoryChatVC");

    // Back to the chat, so the second opening starts from the same screen as the first but with
    // the mark gone and "History_Msg" already "YES".
    nav->popViewController(false);
    clock_->runFor(0.5);
    chat->showHistory();
    clock_->runFor(0.5);
    EXPECT_EQ(posts.posts.size(), 1u) << "a second opening posts nothing";
}

}  // namespace
}  // namespace chatmodeltest
