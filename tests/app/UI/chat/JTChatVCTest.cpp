// The chat screen driven as a user would, over its model with sends the test answers by hand:
// opening, typing and Return, the keyboard and the pads moving bar and table, the long-press
// menu, the settings button, "@" and leaving back to the list. Time runs on the TestClock.
#include "app/UI/chat/JTChatVC.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/chat/JTChatGroupSettingVC.h"
#include "app/UI/chat/JTChatMessageBaseCell.h"
#include "app/UI/chat/JTChatRowMeasure.h"
#include "app/UI/chat/JTChatSettingVC.h"
#include "app/UI/chat/JTHistoryChatVC.h"
#include "app/api/models/JTModels.h"
#include "app/common/JTContactSelector.h"
#include "app/contacts/JTContactsDatabase.h"
#include "tests/app/UI/chat/JTChatVCTestSupport.h"

#include "platform/device/Pasteboard.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chatmodeltest {
namespace {

// Opens the screen on a prepared session, acts through the window, the bar or the model, and
// checks both what is on the screen and what leaves it: held sends, stored messages, posted
// notifications and the copy handed to the list. Rows meant to be there at opening are stored
// before openScreen; later ones come through the bar or receiveMessage. Animations and delayed
// work move only when clock_ is run, so most actions are followed by runFor or runUntilIdle before
// results are read. Tests that open several chats in a loop release the screen after each round.
class JTChatVCTest : public ChatScreenTest { };

TEST_F(JTChatVCTest, OpeningShowsTheStoredRowsAndScrollsToTheLast)
{
    auto s = single();
    for (int i = 0; i < 20; ++i)
        stored("第" + std::to_string(i) + "条", std::to_string(100 + i));
    openScreen(s);

    ASSERT_EQ(rows(), 20);
    EXPECT_EQ(chat->title(), "王五");
    auto table = chat->chatTableView();
    // The last row ends at the table's visible bottom.
    ui::Rect last = table->rectForRow({ 0, 19 });
    // maxY minus the offset is how far the row's foot lies below the table's top edge; at the
    // bottom of the list that equals the table's height.
    EXPECT_NEAR(last.maxY() - table->contentOffset().y, table->bounds().height(), 1.0);
    // Each row shows its message in the bubble of its kind.
    auto cell
        = std::dynamic_pointer_cast<JTChatMessageBaseCell>(table->cellForRowAtIndexPath({ 0, 19 }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->messageModel()->msg, "第19条");
    // Heights come from the row rules for this screen, measured as a row comes into view.
    table->scrollToRow({ 0, 5 }, ui::TableViewScrollPosition::Top, false);
    // The height is worked out again from the same message and session the screen used. This
    // checks that the table applies the row rule, not the rule's own numbers, so a change to the
    // rule moves both sides.
    JTChatRules::RowContext context;
    context.sessionID = s->sessionID;
    EXPECT_DOUBLE_EQ(table->rectForRow({ 0, 5 }).height(),
        JTChatRules::rowHeight(*chat->model()->messages()[5], false, context));
}

TEST_F(JTChatVCTest, OpeningFromTheSearchCentresItsRow)
{
    auto s = single();
    for (int i = 0; i < 30; ++i)
        stored("第" + std::to_string(i) + "条", std::to_string(100 + i));
    // A row index, set before opening because it decides the first scroll. Row 7 of 30 has enough
    // rows on both sides to be centred; a row near an end would be held back by the edge of the
    // content.
    s->msgCurrentIndex = 7;
    openScreen(s);

    auto table = chat->chatTableView();
    ui::Rect r = table->rectForRow({ 0, 7 });
    double middle = r.midY() - table->contentOffset().y;
    EXPECT_NEAR(middle, table->bounds().height() / 2, 1.0);
}

TEST_F(JTChatVCTest, TypingAndReturnSendsARowThatGoesFromSendingToSent)
{
    auto s = single();
    stored("在吗", "100");
    openScreen(s);
    ASSERT_EQ(rows(), 1);

    type("晚上见");
    ASSERT_TRUE(window->pressReturnKey());

    ASSERT_EQ(rows(), 2);
    // The send is held and not answered, which keeps the row in the sending state for the checks
    // that follow.
    ASSERT_EQ(held.sends.size(), 1u);
    EXPECT_EQ(held.sends[0].kind, "text");
    EXPECT_EQ(held.sends[0].record->msg, "晚上见");
    EXPECT_EQ(chat->toolbar()->inputTextView()->text(), "");
    auto cell = std::dynamic_pointer_cast<JTChatMessageBaseCell>(
        chat->chatTableView()->cellForRowAtIndexPath({ 0, 1 }));
    ASSERT_TRUE(cell);
    // State 1 is sending and goes with a visible spinner; after a successful result the state is 0
    // and both spinner and retry button are hidden.
    EXPECT_EQ(cell->messageModel()->msgSendState, 1);
    EXPECT_FALSE(cell->activityIndicatorView()->isHidden());

    // Created before the result is given, so the completion falls within its life.
    SendLog log;
    held.sends[0].progress(1.0);
    held.sends[0].result(true, held.sends[0].record);
    clock_->runUntilIdle();
    EXPECT_EQ(log.completions(), 1);
    EXPECT_EQ(chat->model()->messages().back()->msgSendState, 0);
    // Fetched anew, since the update may have given the row another cell than the one read before.
    cell = std::dynamic_pointer_cast<JTChatMessageBaseCell>(
        chat->chatTableView()->cellForRowAtIndexPath({ 0, 1 }));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->activityIndicatorView()->isHidden());
    EXPECT_TRUE(cell->msgRetryBtn()->isHidden());
}

TEST_F(JTChatVCTest, AnEmptyTextStaysInTheBarAndSendsNothing)
{
    openScreen(single());
    // Spaces alone count as empty. They stay in the box, whereas a text that was sent clears it.
    type("   ");
    ASSERT_TRUE(window->pressReturnKey());
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(held.sends.empty());
    EXPECT_EQ(chat->toolbar()->inputTextView()->text(), "   ");
}

TEST_F(JTChatVCTest, AnIncomingMessageWhileOpenBecomesARow)
{
    auto s = single();
    stored("在吗", "100");
    openScreen(s);
    auto m = MessageModel::create();
    m->from = kKnown;
    m->to = kMe;
    m->msg = "新消息";
    m->guid = "101";
    m->isRead = false;
    m->timeStamp = 1'600'000'100;
    chat->model()->receiveMessage(m);
    clock_->runUntilIdle();

    ASSERT_EQ(rows(), 2);
    auto cell = std::dynamic_pointer_cast<JTChatMessageBaseCell>(
        chat->chatTableView()->cellForRowAtIndexPath({ 0, 1 }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->messageModel()->msg, "新消息");
    // The same message again adds nothing.
    chat->model()->receiveMessage(m);
    // Runs the clock again, so a second row added with a delay would be counted too.
    clock_->runUntilIdle();
    EXPECT_EQ(rows(), 2);
}

// The keyboard and each pad lift the bar by their height and the table by the cover offset
// of the last row: just enough for it to end above the cover.
TEST_F(JTChatVCTest, CoversMoveTheBarAndTheTable)
{
    // One message leaves a wide gap under the last row, so a cover need not move the table; twenty
    // fill the table and leave none.
    struct Case {
        const char* name;
        int messages;
    };
    const Case cases[] = { { "FewRowsDoNotMoveTheTable", 1 }, { "ManyRowsMoveIt", 20 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two contacts keep the chats apart; with one, the second case would open with the row of
        // the first still in it.
        auto s = single(c.messages == 1 ? "10003" : "10005");
        for (int i = 0; i < c.messages; ++i)
            stored("第" + std::to_string(i) + "条", std::to_string(100 + i));
        openScreen(s);
        auto table = chat->chatTableView();
        auto bar = chat->toolbar();
        long last = rows() - 1;
        // Taken with nothing open. Every cover is measured against these two values and must
        // return to them when closed.
        double tableBottom = table->frame().maxY();
        double barBottom = bar->frame().maxY();

        // The covers differ only in how they open and how high they are, so one loop checks them
        // all. The lambdas capture `bar` by reference and are valid only within this round.
        struct Cover {
            const char* name;
            std::function<void()> open;
            std::function<void()> close;
            double height;
        };
        // The keyboard's height follows from the screen width, while the pads have fixed heights.
        double keyboard = ui::KeyboardView::heightForWidth(ui::Screen::size().width);
        const Cover covers[] = {
            { "keyboard", [&] { bar->switchInputType(1); }, [&] { chat->tapGestureAction(); },
                keyboard },
            { "plus pad", [&] { ASSERT_TRUE(ui::drive::tap(*bar->showPadBtn())); },
                [&] { chat->tapGestureAction(); }, JTChatVC::kActionPadHeight },
            { "emoticon pad", [&] { ASSERT_TRUE(ui::drive::tap(*bar->emotionBtn())); },
                [&] { chat->tapGestureAction(); }, JTChatVC::kEmotionPadHeight },
        };
        for (const Cover& cover : covers) {
            SCOPED_TRACE(cover.name);
            // The free space between the last row's foot and the table's bottom before the cover
            // opens: about 0 in a full chat, large in a chat with one row.
            double before
                = tableBottom - (table->rectForRow({ 0, last }).maxY() - table->contentOffset().y);
            cover.open();
            // Lets the half second of animation time pass, so the frames read below are final
            // ones.
            clock_->runFor(0.5);
            EXPECT_DOUBLE_EQ(bar->frame().maxY(), barBottom - cover.height);
            // The table moves only by the part of the cover that the gap does not absorb. For a
            // cover of 200, a gap of 0 gives 200, a gap of 150 gives 50, and a gap of 500 gives
            // -300, which is clamped to 0.
            double expected = std::clamp(cover.height - before, 0.0, cover.height);
            // Moving up is a negative ty, hence the sign.
            EXPECT_NEAR(-table->transform().ty, expected, 1.0);
            // The last row ends above the cover (or where it was, when it was already clear).
            EXPECT_LE(rowBottomOnScreen(last),
                tableBottom - cover.height + 1.0 + std::max(0.0, before - cover.height));
            cover.close();
            clock_->runFor(0.5);
            EXPECT_DOUBLE_EQ(bar->frame().maxY(), barBottom);
            // The lift must be gone completely, or the next cover would start from a shifted table
            // and its gap would be wrong.
            EXPECT_DOUBLE_EQ(table->transform().ty, 0);
        }
        chat.reset();
    }
}

TEST_F(JTChatVCTest, OpeningAPadOverTheKeyboardClosesTheKeyboardAndKeepsTheBarOverThePad)
{
    stored("在吗", "100");
    openScreen(single());
    type("a");
    clock_->runFor(0.5);
    // A precondition: without the keyboard up, the switch to the pad would not be tested at all.
    ASSERT_TRUE(chat->isKeyBoardShow());
    ASSERT_TRUE(ui::drive::tap(*chat->toolbar()->showPadBtn()));
    clock_->runFor(0.5);
    EXPECT_FALSE(chat->isKeyBoardShow());
    EXPECT_TRUE(chat->isActionPadShow());
    // Passes both when the window has no keyboard any more and when it has one that is not shown.
    EXPECT_FALSE(window->keyboard() && window->keyboard()->isShown());
    // The keyboard going down would lower the bar and the pad coming up raises it. The bar must
    // end on the pad's upper edge, and the pad on the view's lower edge, with no gap or overlap.
    EXPECT_DOUBLE_EQ(chat->toolbar()->frame().maxY(), chat->actionPad()->frame().y());
    EXPECT_DOUBLE_EQ(chat->actionPad()->frame().maxY(), chat->view()->bounds().height());
}

// The bar grows upwards line by line while a cover is up; its bottom stays on the cover.
TEST_F(JTChatVCTest, TheBarGrowsUpwardsOverACover)
{
    stored("在吗", "100");
    openScreen(single());
    auto bar = chat->toolbar();
    double barBottom = bar->frame().maxY();
    struct Cover {
        const char* name;
        std::function<void()> open;
        double height;
    };
    const Cover covers[] = {
        { "keyboard", [&] { bar->switchInputType(1); },
            ui::KeyboardView::heightForWidth(ui::Screen::size().width) },
        { "plus pad", [&] { chat->showActionPad(); }, JTChatVC::kActionPadHeight },
    };
    const char* lines[] = { "明天上午十点在三楼开会，", "请大家准时参加。",
        "议程：上周回顾，本周计划，", "项目进度与风险。" };
    for (const Cover& cover : covers) {
        SCOPED_TRACE(cover.name);
        // The first cover leaves four lines in the box. They are cleared and the bar resized
        // before the next cover opens, so both rounds start from the same height.
        bar->inputTextView()->setText("");
        bar->refreshToolbarSize();
        cover.open();
        clock_->runFor(0.5);
        std::string text;
        double height = bar->frame().height();
        for (const char* line : lines) {
            text += line;
            bar->inputTextView()->setText(text);
            bar->refreshToolbarSize();
            // The bottom is compared after each line, so growth can only show at the top edge.
            EXPECT_DOUBLE_EQ(bar->frame().maxY(), barBottom - cover.height);
            // Not strictly greater, because an added piece may still fit on the current line. That
            // the bar grew at all is checked once after the loop.
            EXPECT_GE(bar->frame().height(), height);
            height = bar->frame().height();
        }
        EXPECT_GT(height, JTChatVC::kBarHeight) << "it grew";
        chat->tapGestureAction();
        clock_->runFor(0.5);
    }
}

TEST_F(JTChatVCTest, TheLongPressMenuFollowsTheKindAndDeleteRemovesTheRow)
{
    auto s = single();
    auto keep = stored("留下", "100");
    auto drop = stored("删掉这条", "101");
    openScreen(s);
    ASSERT_EQ(rows(), 2);
    // Compares the whole list, so a missing, extra or reordered button fails.
    EXPECT_EQ(chat->menuButtons(1), (std::vector<std::string> { "转发", "拷贝", "删除" }));

    // The long press opens the sheet of the model's buttons.
    chat->showActionDelegate(chat->model()->messages()[1]);
    ASSERT_TRUE(ui::drive::tapButton(*window, "拷贝"));
    EXPECT_EQ(device::Pasteboard::general()->string(), "删掉这条");
    // The sheet is asked for again, one opening for each choice.
    chat->showActionDelegate(chat->model()->messages()[1]);
    ASSERT_TRUE(ui::drive::tapButton(*window, "删除"));
    clock_->runUntilIdle();

    ASSERT_EQ(rows(), 1);
    // The ID shows that the right row went; the count alone would also be satisfied by deleting
    // the other one.
    EXPECT_EQ(chat->model()->messages()[0]->messageID, keep->messageID);
    auto left = storedMessages(s->sessionID);
    // The store is checked as well, since a row removed only from the screen would come back at
    // the next opening.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->messageID, keep->messageID);
    (void)drop;
}

TEST_F(JTChatVCTest, LeavingHandsTheCopyWithItsDraftToTheList)
{
    auto s = single();
    stored("在吗", "100");
    openScreen(s);
    type("还没写完");
    nav->popViewController(false);
    clock_->runUntilIdle();

    ASSERT_EQ(delegate->handed.size(), 1u);
    EXPECT_EQ(delegate->handed[0]->sessionDraftText, "还没写完");
    // The draft field keeps the bare text, while the detail text shown for the session puts the
    // draft mark before it.
    EXPECT_EQ(delegate->handed[0]->sessionDetailText, "[草稿]还没写完");
    EXPECT_EQ(delegate->handed[0]->sessionID, s->sessionID);
}

TEST_F(JTChatVCTest, PushingSettingsDoesNotHandTheCopyBack)
{
    openScreen(single());
    chat->chatSettingPressed();
    clock_->runFor(0.5);
    EXPECT_TRUE(std::dynamic_pointer_cast<JTChatSettingVC>(nav->topViewController()));
    // The chat has left the screen here, but only because another one lies on top, so the list
    // must not get its copy yet.
    EXPECT_TRUE(delegate->handed.empty());
    nav->popViewController(false);
    clock_->runFor(0.5);
    EXPECT_EQ(nav->topViewController(), chat);
    nav->popViewController(false);
    clock_->runUntilIdle();
    // The screen disappears twice, once under the settings and once when popped. Only the second
    // time hands the copy over, so the count is 1.
    EXPECT_EQ(delegate->handed.size(), 1u);
}

TEST_F(JTChatVCTest, TheRightButtonAndThePadOpenTheirScreens)
{
    struct Case {
        const char* name;
        bool group;
        bool history;
        const char* screen;
    };
    const Case cases[] = {
        { "OneToOneSettings", false, false, "JTChatSettingVC" },
        { "GroupSettings", true, false, "JTChatGroupSettingVC" },
        { "CloudHistory", false, true, "JTHistoryChatVC" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = single();
        // Turns the one-to-one session into a group by its IDs and type 1; the type of the session
        // then decides which settings screen opens.
        if (c.group) {
            s->sessionID = "room@group.orbalt.test";
            s->buddyID = s->sessionID;
            s->sessionType = 1;
        }
        openScreen(s);
        if (c.history) {
            chat->showHistory();
        } else {
            pressSettings(c.group ? "group_setting" : "msg_contacts");
        }
        clock_->runFor(0.5);
        auto top = nav->topViewController();
        ASSERT_TRUE(top);
        EXPECT_EQ(top->className(), c.screen);
        EXPECT_TRUE(delegate->handed.empty()) << "a pushed screen gets no copy";
        nav->popViewController(false);
        clock_->runFor(0.5);
        chat.reset();
    }
}

TEST_F(JTChatVCTest, ForwardingATextPostsItForThePickedPeople)
{
    // The picker lists the user fixed: his own record is needed.
    auto contacts = JTContactsDatabase::create(kUser, kCorp);
    ASSERT_NE(contacts, nullptr);
    auto me = std::make_shared<JTContacter>();
    me->contacterID = kUser;
    me->corpID = 1001;
    me->name = "张伟";
    ASSERT_TRUE(contacts->insertItemLocalContactData(me));
    stored("转给你们", "100");
    openScreen(single());
    std::vector<JTContactSelectorRequest> requests;
    // Replaces the real picker: the request is kept so the test can answer it later, and an empty
    // controller stands in for the screen to be presented.
    JTContactSelector::install([&](JTContactSelectorRequest request) {
        requests.push_back(request);
        return std::make_shared<ui::ViewController>();
    });
    // Must exist before the forward, as it records the notifications the sending posts.
    SendLog log;
    chat->pressMenuButton(0, "转发");
    ASSERT_EQ(requests.size(), 1u);
    clock_->runFor(0.5);
    EXPECT_TRUE(chat->presentedViewController());
    auto c = std::make_shared<JTContacter>();
    c->contacterID = "10005";
    EXPECT_EQ(requests[0].disabled.count(kUser), 1u) << "the user himself is fixed";
    // The answer is a map from contact ID to contact. One picked person leads to exactly one
    // notification, and the picker is dismissed.
    requests[0].callBack(JTContacterMap { { "10005", c } });
    clock_->runFor(0.5);
    EXPECT_FALSE(chat->presentedViewController());
    EXPECT_EQ(log.names(), std::vector<std::string> { "SendXmppTextWithContacterNtf" });
    // Cancelled: nothing goes.
    chat->pressMenuButton(0, "转发");
    ASSERT_EQ(requests.size(), 2u);
    // No value means the picker was cancelled. It closes like before, but the log must stay at its
    // one entry.
    requests[1].callBack(std::nullopt);
    clock_->runFor(0.5);
    EXPECT_EQ(log.entries.size(), 1u);
    // The picker is installed for the whole process and its lambda refers to this test's
    // `requests`, so it is taken out before that vector is destroyed.
    JTContactSelector::install(nullptr);
}

TEST_F(JTChatVCTest, AtInAGroupOpensThePickerAndTheMemberGoesIntoTheBar)
{
    auto g = std::make_shared<JTSessionInfo>();
    g->sessionID = "room@group.orbalt.test";
    g->buddyID = g->sessionID;
    g->sessionType = 1;
    g->sessionName = "研发群";
    ASSERT_TRUE(updateLocalSave(g));
    openScreen(g);
    std::function<void(std::optional<JTChatMember>)> answer;
    int opened = 0;
    // Keeps the callback instead of calling it, so the test decides when the member is picked.
    chat->setMemberPicker([&](std::shared_ptr<JTSessionInfo>, auto picked) {
        ++opened;
        answer = std::move(picked);
        return std::make_shared<ui::ViewController>();
    });
    type("晚上");
    ASSERT_TRUE(window->typeText("@"));
    // ASSERT, because `answer` is still empty if the picker did not open, and calling an empty
    // std::function throws.
    ASSERT_EQ(opened, 1);
    answer(JTChatMember { "王五", "10003_1001" });
    clock_->runFor(0.5);
    std::string text = chat->toolbar()->inputTextView()->text();
    // rfind with position 0 is a test for the start of the text. The "@" already typed must not be
    // doubled: "晚上@" becomes "晚上@王五 ", with a space after the name.
    EXPECT_EQ(text.rfind("晚上@王五 ", 0), 0u) << text;
    EXPECT_EQ(chat->model()->atUserDict().size(), 1u);
}

TEST_F(JTChatVCTest, ARenamedGroupRenamesTheTitleOfItsOwnChatOnly)
{
    auto g = std::make_shared<JTSessionInfo>();
    g->sessionID = "room@group.orbalt.test";
    g->buddyID = g->sessionID;
    g->sessionType = 1;
    g->sessionName = "研发群";
    ASSERT_TRUE(updateLocalSave(g));
    openScreen(g);
    ASSERT_EQ(chat->title(), "研发群");
    struct Case {
        const char* roomJid;
        const char* name;
        const char* title;
    };
    // The order matters: the other group's rename comes first, while the title is still the old
    // name, so a screen that ignored the room ID would show 别的群 and fail.
    const Case cases[] = { { "other@group.orbalt.test", "别的群", "研发群" },
        { "room@group.orbalt.test", "新名字", "新名字" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roomJid);
        auto room = std::make_shared<RoomInfoModel>();
        room->roomJid = c.roomJid;
        room->roomName = c.name;
        foundation::Dictionary info;
        info.set("userInfoKey", foundation::Value(room));
        foundation::NotificationCenter::defaultCenter().post("groupChangeNameNtf", {}, info);
        clock_->runUntilIdle();
        EXPECT_EQ(chat->title(), c.title);
        // The session in the model must follow the title, and must equally stay as it was for the
        // other room.
        EXPECT_EQ(chat->model()->session()->sessionName, c.title);
    }
}

TEST_F(JTChatVCTest, AtInAOneToOneChatOpensNoPicker)
{
    openScreen(single());
    int opened = 0;
    chat->setMemberPicker([&](std::shared_ptr<JTSessionInfo>, auto) {
        ++opened;
        return std::make_shared<ui::ViewController>();
    });
    type("a");
    // Typed after another character, as in the group test, so the only difference is the kind of
    // chat. The "@" stays in the bar as plain text.
    ASSERT_TRUE(window->typeText("@"));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(chat->toolbar()->inputTextView()->text(), "a@");
}

TEST_F(JTChatVCTest, TheModelOutlivingTheScreenCallsNothingBack)
{
    openScreen(single());
    // This reference alone keeps the model alive once the screen is gone.
    std::shared_ptr<JTChatModel> model = chat->model();
    nav->popViewController(false);
    clock_->runUntilIdle();
    // Counted after the pop, because leaving hands over a copy itself; only copies handed over
    // later would count against the test.
    std::size_t handed = delegate->handed.size();
    // The navigation controller, the window's root and the test's own pointer are all let go, so
    // none of them keeps the screen alive.
    nav.reset();
    window->setRootViewController(nullptr);
    chat.reset();
    clock_->runUntilIdle();
    // A message for the dead screen's model changes its state only.
    auto m = MessageModel::create();
    m->from = kKnown;
    m->to = kMe;
    m->msg = "迟到的";
    model->receiveMessage(m);
    // With the screen gone, neither the message nor this leaving call may hand another copy to the
    // list. The clock then runs until idle, so delayed work would show up as well.
    model->willDisappear("", true);
    clock_->runUntilIdle();
    EXPECT_EQ(delegate->handed.size(), handed);
}

}  // namespace
}  // namespace chatmodeltest
