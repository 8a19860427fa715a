// The conversation list over a real engine logged in to the IM stand-in: rows from what peers
// sent, the network row, the title and its spinner, swipes and taps, badges, the work circle's
// badge and shortcut, the kick-off alert's buttons and the urgent-letter pile.
#include "tests/app/UI/conversations/JTSessionListVCTestSupport.h"

#include "app/UI/chat/model/JTChatModel.h"
#include "app/UI/conversations/JTSearchDisplayController.h"
#include "app/UI/conversations/internal/SessionListHeaderStrip.h"
#include "app/account/JTAccountNotifications.h"
#include "app/api/JTCredentialStore.h"
#include "app/common/JTImageBrowserVC.h"
#include "app/storage/UserFolders.h"
#include "tests/app/service/StandInPlatform.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SmallControls.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sessionlisttest {
namespace {

using enginetest::EngineSessionTest;

// The screen ----------------------------------------------------------------------------

TEST_F(SessionListTest, TheScreenIsBuiltAsTheLayoutSays)
{
    // Opens the list without waiting for a login, which the layout checks don't need.
    open();
    EXPECT_FALSE(list->hidesBottomBarWhenPushed);
    EXPECT_EQ(list->view()->backgroundColor(), ui::Color::white());
    EXPECT_EQ(list->navigationItem().leftBarButtonItem, nullptr);
    auto plus = list->rightBarButton();
    ASSERT_TRUE(plus);
    auto image = plus->imageForState(ui::ControlState::Normal);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->name(), "nav-bar_add");
    EXPECT_FALSE(image->isPlaceholder());

    // The strip's scale is the width over 320, here 1.171875, so the strip is 87.890625 high and
    // the table below it gets 667 - 64 - 49 - 87.890625 = 466.109375.
    double s = 375.0 / 320;
    EXPECT_EQ(list->classifyCollectionView()->frame(), (ui::Rect { 0, 0, 375, 75 * s }));
    EXPECT_EQ(list->classifyCollectionView()->superviewPtr(), list->view().get());
    auto t = table();
    EXPECT_EQ(t->frame(), (ui::Rect { 0, 75 * s, 375, 667 - 64 - 49 - 75 * s }));
    EXPECT_EQ(t->style(), ui::TableViewStyle::Plain);
    EXPECT_EQ(t->separatorStyle, ui::TableViewSeparatorStyle::None);
    EXPECT_TRUE(t->backgroundColor().isClear());
    ASSERT_TRUE(t->tableFooterView());
    EXPECT_EQ(t->tableFooterView()->frame().size, (ui::Size { 375, 0.01 }));

    // The search is made with its controller over the list, and shown nowhere.
    auto bar = list->searchBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->superviewPtr(), nullptr);
    EXPECT_EQ(bar->frame(), (ui::Rect { 0, 0, 375, 44 }));
    EXPECT_EQ(bar->placeholder(), "搜索：聊天记录, 联系人, 事儿");
    ASSERT_TRUE(list->searchDisplayController());
    EXPECT_EQ(list->searchDisplayController()->searchContentsController(), list);
    EXPECT_EQ(list->searchDisplayController()->searchType(), 0);
    EXPECT_FALSE(list->searchDisplayController()->uniqueSearch());
}

// Rows and the network ----------------------------------------------------------------------

TEST_F(SessionListTest, ReceivedConversationsFillTheSectionsNewestFirst)
{
    // Section 0 holds the network row, section 1 the pinned conversations and section 2 the rest.
    // The pinned one has the latest time here, so it would lead a list sorted by time alone.
    store({ conversation("10002_1001", JTSessionType::Single, 0, true, 1767225000),
        conversation("10004_1001", JTSessionType::Single, 1, false, 1767224000),
        conversation("10003_1001", JTSessionType::Single, 0, false, 1767223000) });
    openConnected();
    EXPECT_EQ(rows(0), 0);
    EXPECT_EQ(shownIDs(1), std::vector<std::string> { "10002_1001" });
    EXPECT_EQ(shownIDs(2), (std::vector<std::string> { "10004_1001", "10003_1001" }));

    // 王五 is listed below: his texts move him to the top of the others.
    auto wang = peer(kWangNode);
    sendText(*wang, "w1", "早");
    sendText(*wang, "w2", "下午开会");
    // The wait accepts two or more and the exact count is checked after the engine has settled.
    // Waiting for exactly two would let a third, wrongly counted, slip by unnoticed.
    ASSERT_TRUE(waitUntil([&] { return listedUnread("10003_1001") >= 2; }));
    ASSERT_TRUE(receiveSettled(*list->engine()));
    settle();
    EXPECT_EQ(listedUnread("10003_1001"), 2);
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 2);
    // One sound for each received text: two from these, and a third later from 赵六.
    EXPECT_EQ(neighbours->sounds, 2);
    EXPECT_EQ(shownIDs(2), (std::vector<std::string> { "10003_1001", "10004_1001" }));

    // 赵六 is new: his row comes in on top.
    auto zhao = peer(kZhaoNode);
    sendText(*zhao, "z1", "收到");
    ASSERT_TRUE(waitUntil([&] { return listedUnread("10005_1001") >= 1; }));
    ASSERT_TRUE(receiveSettled(*list->engine()));
    settle();
    EXPECT_EQ(store_->messageCountWithSession("10005_1001"), 1);
    EXPECT_EQ(shownIDs(1), std::vector<std::string> { "10002_1001" });
    EXPECT_EQ(shownIDs(2), (std::vector<std::string> { "10005_1001", "10003_1001", "10004_1001" }));
    auto zhaoRow = row(2, 0);
    ASSERT_TRUE(zhaoRow);
    // The row shows the very object the engine holds, not an equal one, so a change the engine
    // makes to the session is seen by the row.
    EXPECT_EQ(zhaoRow->sessionInfo(), list->engine()->isSessionExistWithID("10005_1001"));
    EXPECT_EQ(zhaoRow->sessionInfo()->sessionName, "赵六");
    EXPECT_EQ(zhaoRow->sessionInfo()->unReadCount, 1);
    // The sum is 1 stored unread for 10004, 2 new texts from 10003 and 1 from 10005.
    EXPECT_EQ(nav->tabBarItem().badgeValue, "4");
    EXPECT_EQ(ui::Application::shared().iconBadgeNumber(), 4);
    EXPECT_EQ(neighbours->sounds, 3);
}

TEST_F(SessionListTest, TheNetworkRowShowsWithoutNetworkButNotBetweenWifiAndMobile)
{
    openConnected();
    int notices = 0;
    auto watch = foundation::NotificationCenter::defaultCenter().addObserver(
        this, foundation::kReachabilityChangedNotification, [&](const foundation::Notification& n) {
            // Monitors for other hosts may post the same notification, so the host name picks out
            // the one whose changes are counted.
            auto monitor = n.object.objectAs<foundation::Reachability>();
            if (monitor && monitor->hostName() == "127.0.0.1")
                ++notices;
        });
    using foundation::NetworkStatus;

    // Mobile comes first and Wi-Fi second, so that both steps are real changes; the count of 2
    // after the loop confirms that neither was dropped as a repeat.
    for (NetworkStatus status :
        { NetworkStatus::ReachableViaWWAN, NetworkStatus::ReachableViaWiFi }) {
        foundation::Reachability::setStatusOverride(status);
        settle();
        EXPECT_EQ(rows(0), 0);
        // The IM library signs in again when the network's kind changes.
        EXPECT_TRUE(waitUntil([&] { return server_->isOnline(kMeNode); }));
    }
    EXPECT_EQ(notices, 2) << "both changes reached the list's monitor";

    foundation::Reachability::setStatusOverride(NetworkStatus::NotReachable);
    // Waits for the server to see the session go, so the row is looked at after the loss has
    // worked its way through and not in the middle of it.
    ASSERT_TRUE(waitUntil([&] { return !server_->isOnline(kMeNode); }));
    settle();
    ASSERT_EQ(rows(0), 1);
    auto cell = std::dynamic_pointer_cast<JTSessionListNetworkStatusCell>(
        table()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->label()->text(), "连接失败，请检查网络设置！");
    EXPECT_DOUBLE_EQ(table()->rectForRow({ 0, 0 }).height(), 30);

    foundation::Reachability::setStatusOverride(NetworkStatus::ReachableViaWWAN);
    ASSERT_TRUE(waitUntil([&] { return server_->isOnline(kMeNode); }));
    settle();
    EXPECT_EQ(rows(0), 0);
    // The callback counts into a local variable by reference, so it is taken off before that
    // variable goes out of scope.
    foundation::NotificationCenter::defaultCenter().removeObservation(watch);
}

// A picture another screen forwards (a picture object) or a chat forwards (its stored file's
// bytes) is encoded by the list's own encoder and goes out.
TEST_F(SessionListTest, AForwardedPictureIsEncodedAndKeptInTheConversationsFolder)
{
    store({ conversation("10003_1001", JTSessionType::Single, 0),
        conversation("10005_1001", JTSessionType::Single, 0) });
    openConnected();
    // Width and height differ on purpose, so the size check at the end would notice them swapped
    // as well as a scaled picture.
    auto picture = std::make_shared<ui::Image>(20, 10);
    auto storedBytes = picture->encodeJPEG(0.9);
    ASSERT_TRUE(storedBytes);
    struct Case {
        const char* name;
        const char* contactID;
        foundation::Value content;
    };
    // Each form of content goes to a different contact, so the second search cannot be satisfied
    // by the picture the first one sent.
    const Case cases[] = {
        { "picture object", "10003", foundation::Value(std::make_shared<JTImageValue>(picture)) },
        { "a chat's stored file", "10005",
            foundation::Value(std::make_shared<JTChatForwardPicture>(*storedBytes)) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto contact = std::make_shared<JTContacter>();
        contact->contacterID = c.contactID;
        contact->corpID = 1001;
        contact->name = c.contactID;
        foundation::Dictionary info;
        info.set("userInfoKey", foundation::Array { foundation::Value(contact) });
        info.set("messageContentKey", c.content);
        foundation::NotificationCenter::defaultCenter().post(
            kSendXmppImageWithContacterNtf, {}, std::move(info));

        // A conversation's ID is the contact's ID and the corp's ID joined by an underscore, here
        // "10003_1001".
        const std::string sessionID = std::string(c.contactID) + "_1001";
        std::shared_ptr<MessageModel> sent;
        // The message is written after the notification returns, so the store is asked repeatedly.
        // Messages of another type are skipped, and sent keeps the picture found for the checks
        // below.
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& m : store_->messagesWithSessionID(sessionID, 0, 10))
                if (m->fileType == MessageModel::kPicture)
                    sent = m;
            return sent != nullptr;
        }));
        ASSERT_TRUE(sent->imageChatData);
        ASSERT_FALSE(sent->imageChatData->imagePath.empty()) << "the picture was not encoded";
        // Reads the picture back from the stored path, which proves that a file was written there,
        // that it can be decoded, and that the 20 by 10 pixels were kept.
        auto kept = ui::Image::contentsOfFile(sent->imageChatData->imagePath);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->pixelWidth(), 20);
        EXPECT_EQ(kept->pixelHeight(), 10);
    }
}

// Title and spinner ------------------------------------------------------------------------

struct TitleCase {
    const char* name;
    // Used for the login the list starts when it opens: the right one settles on the plain title,
    // the wrong one on the disconnected title.
    const char* password;
    const char* settled;
};

class SessionListTitleTest : public SessionListTest,
                             public testing::WithParamInterface<TitleCase> { };

TEST_P(SessionListTitleTest, ConnectingShowsTheSpinnerRightOfTheTitleUntilTheLoginEnds)
{
    // Has to be set before open(), because the login starts from there with whatever password is
    // current.
    ImServiceSettings::current().imPassword = GetParam().password;
    open();
    foundation::RunLoop::main().drain();
    EXPECT_EQ(list->title(), "消息 (连接中)");
    auto spinner = list->loadingView();
    ASSERT_TRUE(spinner);
    auto bar = nav->navigationBar();
    EXPECT_EQ(spinner->superviewPtr(), bar.get());
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->bounds().size, (ui::Size { 30, 30 }));
    auto title = bar->titleLabel();
    EXPECT_EQ(title->text(), "消息 (连接中)");
    // The label may be wider than its text, so the text's right edge is worked out from the
    // label's middle plus half the measured width. The spinner's centre is 20 points further;
    // being 30 wide, it leaves a gap of 5 after the text.
    double textRight = title->frame().midX()
        + ui::TextMeasurer::shared().measure("消息 (连接中)", title->font()).width / 2;
    EXPECT_NEAR(spinner->center().x, textRight + 20, 1e-6);
    EXPECT_NEAR(spinner->center().y, title->frame().midY() - 7, 1e-6);

    // Waits for any change of title, not for the expected one, so a wrong outcome is reported as
    // the title actually shown and not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return list->title() != "消息 (连接中)"; }));
    EXPECT_EQ(list->title(), GetParam().settled);
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(spinner->isAnimating());
}

INSTANTIATE_TEST_SUITE_P(, SessionListTitleTest,
    testing::Values(TitleCase { "Connected", kPassword, "消息" },
        TitleCase { "Refused", "wrong", "消息 (未连接)" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionListTest, TheSpinnerComesBackOnAppearingWhileDisconnected)
{
    openConnected();
    ASSERT_TRUE(server_->kickOff(kMeNode));
    ASSERT_TRUE(waitUntil([&] { return ui::AlertView::current() != nullptr; }));
    ASSERT_TRUE(list->engine()->isDisConnect());
    // Removed without pressing a button, so no new login begins and the engine stays disconnected
    // for the rest of the test.
    ui::AlertView::current()->removeFromSuperview();
    auto spinner = list->loadingView();
    EXPECT_TRUE(spinner->isHidden()) << "the title stays as it was";

    nav->pushViewController(std::make_shared<NamedScreen>("Other"), false);
    settle();
    EXPECT_TRUE(spinner->isHidden());
    // Coming back is what shows the spinner again. The kick-off alone left it hidden, so the state
    // is looked at when the list appears and not only when the connection changes.
    nav->popViewController(false);
    settle();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(spinner->isAnimating());
    nav->pushViewController(std::make_shared<NamedScreen>("Other"), false);
    settle();
    EXPECT_TRUE(spinner->isHidden()) << "leaving hides it while disconnected";
}

// Swipes -----------------------------------------------------------------------------------

TEST_F(SessionListTest, RowsCarryTheSwipeButtonsOfTheirKind)
{
    auto mail = JTSessionInfo::createMailSession();
    mail->unReadCount = 3;
    // Later than the 1767225200 of the unpinned person, which puts mail in row 0 of section 2 and
    // that person in row 1. The pinned conversation is alone in section 1.
    mail->timeStampSort = 1767225300;
    store({ conversation("10003_1001", JTSessionType::Single, 7, true),
        conversation("10005_1001", JTSessionType::Single, 0, false, 1767225200), mail });
    openConnected();
    struct Want {
        long section, row;
        std::vector<std::string> titles;
        std::vector<ui::Color> colours;
    };
    const ui::Color red = ui::Color::rgb(242, 104, 97), green = ui::Color::rgb(115, 191, 130),
                    grey = ui::Color::rgb(191, 191, 191);
    for (const Want& w : { Want { 1, 0, { "删除", "标记已读", "取消置顶" }, { red, green, grey } },
             Want { 2, 0, { "置顶" }, { grey } },
             Want { 2, 1, { "删除", "标记未读", "置顶" }, { red, green, grey } } }) {
        SCOPED_TRACE(std::to_string(w.section) + "," + std::to_string(w.row));
        auto cell = row(w.section, w.row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->buttonTitles(), w.titles);
        std::vector<ui::Color> colours;
        std::vector<std::string> shown;
        auto buttons = ui::drive::findAllOf<ui::Button>(*cell->buttonContentView());
        // The search returns the buttons in the order of the view tree, which need not be the
        // order of the titles. The tags give the titles' order, so the two lists can be compared
        // entry by entry.
        std::sort(buttons.begin(), buttons.end(),
            [](const auto& a, const auto& b) { return a->tag() < b->tag(); });
        for (const auto& b : buttons) {
            colours.push_back(b->backgroundColor());
            shown.push_back(b->currentTitle());
        }
        EXPECT_EQ(shown, w.titles);
        EXPECT_EQ(colours, w.colours);
    }
}

TEST_F(SessionListTest, OneSwipeClosesTheOthersAndDraggingClosesAll)
{
    store({ conversation("10003_1001", JTSessionType::Single, 1, false, 1767225300),
        conversation("10005_1001", JTSessionType::Single, 0, false, 1767225200) });
    openConnected();
    // Both rows are fetched before the swipes, so the same cells are looked at before and after,
    // and a freshly made closed cell cannot pass for one that was closed.
    auto first = row(2, 0), second = row(2, 1);
    ASSERT_TRUE(first && second);
    swipeOpen(2, 0);
    ASSERT_TRUE(first->swipeLeft());
    swipeOpen(2, 1);
    EXPECT_FALSE(first->swipeLeft());
    EXPECT_TRUE(second->swipeLeft());

    // Calls the list's scroll callback directly, the one a finger drag would reach, so no gesture
    // has to be played.
    list->scrollViewWillBeginDragging(*table());
    settle();
    EXPECT_FALSE(second->swipeLeft());
}

// One button press: the conversation it starts from, the button's title, and where the
// conversation should be afterwards on the screen and in the store.
struct ButtonCase {
    const char* name;
    // A function and not a session, because the parameters are built when the tests are
    // registered, before a fixture is set up. Each test also gets its own session, so changes made
    // by one press don't reach another case.
    std::shared_ptr<JTSessionInfo> (*make)();
    const char* button;
    // After the press: where the conversation is listed ("" for gone) and its unread count.
    long section;
    std::int64_t unread;
    bool stored;
};

class SessionListButtonTest : public SessionListTest,
                              public testing::WithParamInterface<ButtonCase> { };

TEST_P(SessionListButtonTest, EachSwipeButtonReachesTheEngine)
{
    const ButtonCase& c = GetParam();
    auto subject = c.make();
    // The second conversation has an old time, so the subject stands first in its section and row
    // 0 is the one to swipe.
    store({ subject, conversation("10005_1001", JTSessionType::Single, 0, false, 1767220000) });
    openConnected();
    // The section before the press follows from the pin, while c.section is the one expected after
    // it.
    long section = subject->isTop ? 1 : 2;
    ASSERT_EQ(shownIDs(section).front(), subject->sessionID);
    swipeOpen(section, 0);
    auto cell = row(section, 0);
    ASSERT_TRUE(cell && cell->swipeLeft());
    auto button = ui::drive::findShownByText(*cell->buttonContentView(), c.button);
    ASSERT_TRUE(button);
    ASSERT_TRUE(ui::drive::tap(*button));
    // Lets the work the press has queued run to its end, because the checks look at the store as
    // well as at the rows.
    clock_->runUntilIdle();
    settle();

    auto listed = list->engine()->isSessionExistWithID(subject->sessionID);
    // Section 0 never lists conversations, so it stands for "deleted". The session must then be
    // gone from the engine and from both sections, since a row left in either would point to
    // something that no longer exists.
    if (c.section == 0) {
        EXPECT_EQ(listed, nullptr);
        for (long s : { 1L, 2L }) {
            auto ids = shownIDs(s);
            EXPECT_EQ(std::count(ids.begin(), ids.end(), subject->sessionID), 0);
        }
    } else {
        ASSERT_NE(listed, nullptr);
        EXPECT_EQ(shownIDs(c.section).front(), subject->sessionID);
        EXPECT_EQ(listed->unReadCount, c.unread);
        for (long s : { 1L, 2L })
            for (long r = 0; r < rows(s); ++r)
                EXPECT_FALSE(row(s, r)->swipeLeft()) << "every row closes after a press";
    }
    EXPECT_EQ(store_->sessionWithID(subject->sessionID) != nullptr, c.stored);
}

std::shared_ptr<JTSessionInfo> unreadSeven()
{
    return SessionListTest::conversation("10003_1001", JTSessionType::Single, 7);
}
std::shared_ptr<JTSessionInfo> readOne()
{
    return SessionListTest::conversation("10003_1001", JTSessionType::Single, 0);
}
std::shared_ptr<JTSessionInfo> pinnedOne()
{
    return SessionListTest::conversation("10003_1001", JTSessionType::Single, 2, true);
}
// The sort time is set because it has to beat the other conversation's 1767220000; the test
// expects mail in the first row of section 2 before it is pinned.
std::shared_ptr<JTSessionInfo> mailOne()
{
    auto mail = JTSessionInfo::createMailSession();
    mail->unReadCount = 3;
    mail->timeStampSort = 1767225300;
    return mail;
}

// Marking as read takes 7 to 0, and marking as unread takes 0 to 1. Pinning and unpinning move the
// row and leave the count alone: 2 stays 2, and mail keeps its 3. Deleting is the one case that
// also leaves the store.
INSTANTIATE_TEST_SUITE_P(, SessionListButtonTest,
    testing::Values(ButtonCase { "MarkRead", unreadSeven, "标记已读", 2, 0, true },
        ButtonCase { "MarkUnread", readOne, "标记未读", 2, 1, true },
        ButtonCase { "Pin", readOne, "置顶", 1, 0, true },
        ButtonCase { "Unpin", pinnedOne, "取消置顶", 2, 2, true },
        ButtonCase { "PinMail", mailOne, "置顶", 1, 3, true },
        ButtonCase { "Delete", unreadSeven, "删除", 0, 0, false }),
    [](const auto& info) { return std::string(info.param.name); });

// Taps -------------------------------------------------------------------------------------

TEST_F(SessionListTest, TapsOpenWhatTheKindOfRowAsksFor)
{
    auto mail = JTSessionInfo::createMailSession();
    mail->unReadCount = 3;
    mail->timeStampSort = 1767225300;
    auto system = conversation("orbalt.test", JTSessionType::System, 1, false, 1767225200);
    auto wang = conversation("10003_1001", JTSessionType::Single, 4, false, 1767225100);
    store({ mail, system, wang });
    // Marks an unread mention of this conversation before the list opens. Opening the chat has to
    // remove it, which is checked at the end.
    foundation::UserDefaults::standard()->setObject(foundation::Value("Yes"), "10003_1001");
    openConnected();
    ASSERT_EQ(
        shownIDs(2), (std::vector<std::string> { mail->sessionID, "orbalt.test", "10003_1001" }));
    // The row's place is asked for at each tap, as the table may have changed since the last one,
    // and its middle is converted from the table's coordinates to the window's.
    auto tapRow = [&](long r) {
        ui::Rect f = table()->rectForRow({ 2, r });
        ui::drive::tapAt(*window, table()->convertPointTo({ f.midX(), f.midY() }, nullptr));
        settle();
    };

    tapRow(0);  // mail: nothing
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(neighbours->chats.empty());
    EXPECT_EQ(list->engine()->isSessionExistWithID(mail->sessionID)->unReadCount, 3);

    tapRow(1);  // system messages: the join applications
    ASSERT_EQ(neighbours->joinApplications.size(), 1u);
    EXPECT_EQ(neighbours->joinApplications[0]->sessionID, "orbalt.test");
    EXPECT_EQ(nav->topViewController()->className(), "JoinApplications");
    EXPECT_EQ(list->systemSessionVC(), nav->topViewController());
    EXPECT_TRUE(neighbours->chats.empty());
    nav->popViewController(false);
    settle();
    EXPECT_EQ(list->systemSessionVC(), nullptr) << "held weakly";

    // 1 from the system messages and 4 from the person. The 3 unread mails are left out of the
    // tab's sum.
    EXPECT_EQ(nav->tabBarItem().badgeValue, "5");
    tapRow(2);  // a person: the chat, unread and mention cleared
    ASSERT_EQ(neighbours->chats.size(), 1u);
    auto chat = neighbours->chats[0];
    EXPECT_EQ(chat->copy->sessionID, "10003_1001");
    EXPECT_NE(chat->copy, list->engine()->isSessionExistWithID("10003_1001")) << "a copy";
    EXPECT_EQ(neighbours->timeDifferences, std::vector<std::int64_t> { 0 });
    EXPECT_EQ(nav->topViewController(), chat);
    EXPECT_EQ(list->engine()->chatVC(), chat);
    EXPECT_EQ(list->engine()->isSessionExistWithID("10003_1001")->unReadCount, 0);
    EXPECT_TRUE(foundation::UserDefaults::standard()->objectForKey("10003_1001").isNil());
    // Opening the chat took its 4 off the 5, which leaves the system conversation's 1. That one
    // was opened too, but it kept its unread count.
    EXPECT_EQ(nav->tabBarItem().badgeValue, "1");
}

TEST_F(SessionListTest, ChatsAskedForElsewhereOpenOnTheMessagesTab)
{
    auto group = conversation("g4001#appk@group.orbalt.test", JTSessionType::Group, 0);
    store({ conversation("10003_1001", JTSessionType::Single, 0), group });
    openConnected();
    // Starts on another tab, so the switch to tab 1 is the request's doing and not where the test
    // happened to begin.
    tabs->setSelectedIndex(0);
    auto wang = std::make_shared<JTContacter>();
    wang->contacterID = "10003";
    wang->corpID = 1001;
    wang->name = "王五";
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto ask = [&](const char* name, foundation::Value who) {
        foundation::Dictionary info;
        info.set(kUserInfoKey, std::move(who));
        center.post(name, {}, std::move(info));
        clock_->runUntilIdle();
        settle();
    };

    ask(kCreateSessionWithContacterNtf, foundation::Value(wang));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    ASSERT_EQ(neighbours->chats.size(), 1u);
    auto wangChat = neighbours->chats[0];
    EXPECT_EQ(wangChat->sessionID(), "10003_1001");
    EXPECT_EQ(nav->topViewController(), wangChat);

    // The same person again while another screen covers his chat: back to that chat.
    nav->pushViewController(std::make_shared<NamedScreen>("Above"), false);
    ask(kCreateSessionWithContacterNtf, foundation::Value(wang));
    // The count of chats stays at 1: the open chat is found again and uncovered, not made a second
    // time with a fresh copy of the session.
    EXPECT_EQ(neighbours->chats.size(), 1u);
    EXPECT_EQ(nav->topViewController(), wangChat);

    // A group: the stack goes back to the list first, then its chat opens.
    ask(kCreateSessionWithGroupNtf, foundation::Value(group));
    ASSERT_EQ(neighbours->chats.size(), 2u);
    EXPECT_EQ(neighbours->chats[1]->sessionID(), group->sessionID);
    // Just the list and the group's chat are left, so the person's chat was taken off the stack
    // and going back from the group leads to the list.
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->viewControllers()[1], neighbours->chats[1]);
}

TEST_F(SessionListTest, ConferenceScreensArePresentedOverTheList)
{
    openConnected();
    EXPECT_EQ(list->engineOpenConference("c1"), nullptr) << "the neighbours' handle, none here";
    auto shown
        = std::dynamic_pointer_cast<ui::NavigationController>(list->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->viewControllers().front()->className(), "Conference");
    // The first presentation has to be gone before the next, so that the screen found afterwards
    // is the member conference's own.
    list->dismissViewController(false);
    settle();

    list->engineOpenMemberConference(std::make_shared<JTContacter>(), "c2");
    shown = std::dynamic_pointer_cast<ui::NavigationController>(list->presentedViewController());
    ASSERT_TRUE(shown);
    // The conference list lies under the member conference in one navigation controller, so going
    // back from the conference leads to the list of them.
    ASSERT_EQ(shown->viewControllers().size(), 2u);
    EXPECT_EQ(shown->viewControllers()[0]->className(), "ConferenceList");
    EXPECT_EQ(shown->viewControllers()[1]->className(), "MemberConference");
    EXPECT_EQ(neighbours->conferences, (std::vector<std::string> { "c1", "member c2" }));
}

TEST_F(SessionListTest, ClosingTheScreenStopsItsEngineAndTheLettersVoice)
{
    openConnected();
    // Kept here on purpose: the engine outlives the screen, so its state after the screen has gone
    // can still be read.
    auto engine = list->engine();
    auto spinner = list->loadingView();
    ASSERT_TRUE(spinner->superviewPtr());
    // The window, the tab controller, the navigation controller and the fixture's own pointer each
    // keep the screen alive. All four have to let go before the weak pointer can expire.
    window->setRootViewController(nullptr);
    tabs.reset();
    nav.reset();
    std::weak_ptr<JTSessionListVC> gone = list;
    list.reset();
    // Destruction is what stops the engine and the voice and takes the spinner off the bar, so the
    // checks below mean nothing unless the screen is really gone.
    ASSERT_TRUE(gone.expired());
    EXPECT_TRUE(engine->isStopped());
    EXPECT_EQ(neighbours->voiceStops, 1);
    EXPECT_EQ(spinner->superviewPtr(), nullptr);
    // The engine held the screen weakly: what it draws now reaches nobody.
    ui::Application::shared().setIconBadgeNumber(7);
    engine->updateBadgeValue();
    // 7 is a marker that matches no unread sum here. Had the engine still reached the screen, the
    // call would have written its own number over it.
    EXPECT_EQ(ui::Application::shared().iconBadgeNumber(), 7);
}

// Badges -----------------------------------------------------------------------------------

struct BadgeCase {
    std::int64_t unread;
    const char* tab;
};

class SessionListBadgeTest : public SessionListTest,
                             public testing::WithParamInterface<BadgeCase> { };

TEST_P(SessionListBadgeTest, TheTabShowsTheSumUpTo99AndTheIconTheSum)
{
    const BadgeCase& c = GetParam();
    // With 0 unread nothing is stored, so that case also covers an empty list.
    if (c.unread > 0)
        store({ conversation("10003_1001", JTSessionType::Single, c.unread) });
    // A leftover number that is none of the expected ones. The case with 0 unread can then pass
    // only if the icon is really written, not if it is just left alone.
    ui::Application::shared().setIconBadgeNumber(42);
    open();
    // The stored list is read on the engine's writer queue; the badges follow it.
    clock_->runUntilIdle();
    ASSERT_EQ(list->engine()->loadsInFlight(), 0);
    EXPECT_EQ(nav->tabBarItem().badgeValue, c.tab);
    EXPECT_EQ(ui::Application::shared().iconBadgeNumber(), c.unread);
}

// The tab stops at "99+" while the icon gets the full number: 100 unread show as "99+" on the tab
// and as 100 on the icon. 99 and 100 are the two sides of that limit.
INSTANTIATE_TEST_SUITE_P(, SessionListBadgeTest,
    testing::Values(BadgeCase { 0, "" }, BadgeCase { 5, "5" }, BadgeCase { 99, "99" },
        BadgeCase { 100, "99+" }, BadgeCase { 1000000000, "99+" }),
    [](const auto& info) { return "Unread" + std::to_string(info.param.unread); });

// Work circle ------------------------------------------------------------------------------

TEST_F(SessionListTest, TheWorkCircleBadgeShowsCommentsPlusLikes)
{
    open();
    settle();
    // Requests are collected and not answered, so the test decides when each answer comes and with
    // what numbers.
    ASSERT_EQ(neighbours->unreadRequests.size(), 1u) << "asked on appearing";
    auto tip = list->tip();
    ASSERT_TRUE(tip);
    struct Case {
        std::int64_t comments, likes;
        bool shown;
        const char* text;
    };
    // The middle case hides the badge again after it was shown, and the last one brings it back.
    // 70 + 40 is 110, which is drawn as "99+" while notifyNumber keeps the full 110.
    for (const Case& c :
        { Case { 5, 3, true, "8" }, Case { 0, 0, false, "" }, Case { 70, 40, true, "99+" } }) {
        SCOPED_TRACE(c.text);
        neighbours->unreadRequests.back()(JTWorkCircleUnread { c.comments, c.likes });
        EXPECT_EQ(tip->isHidden(), !c.shown);
        EXPECT_EQ(tip->currentTitle(), c.text);
        EXPECT_EQ(list->notifyNumber(), c.comments + c.likes);
    }
    // A failed request changes nothing.
    neighbours->unreadRequests.back()(std::nullopt);
    EXPECT_FALSE(tip->isHidden());
    EXPECT_EQ(tip->currentTitle(), "99+");
}

TEST_F(SessionListTest, TheShortcutsOpenMyGroupsAndOneWorkCircleTimeline)
{
    open();
    settle();
    // Gives the badge a count of 3 first. Without it, the 0 and the hidden badge after the tap
    // would prove nothing.
    neighbours->unreadRequests.back()(JTWorkCircleUnread { 2, 1 });
    auto strip = list->classifyCollectionView();
    ASSERT_TRUE(ui::drive::tap(*strip->cellForItemAtIndexPath({ 0, 0 })));
    settle();
    EXPECT_EQ(neighbours->myGroups, 1);
    EXPECT_EQ(nav->topViewController()->className(), "MyGroups");
    nav->popViewController(false);
    settle();

    ASSERT_TRUE(ui::drive::tap(*strip->cellForItemAtIndexPath({ 0, 1 })));
    EXPECT_EQ(list->notifyNumber(), 0);
    // A second tap while the timeline is already on top pushes nothing more.
    list->classifyCollectionView()->delegate()->didSelectItem(*strip, { 0, 1 });
    settle();
    EXPECT_EQ(neighbours->timelines, 1);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController()->className(), "WorkCircleTimeline");
    EXPECT_TRUE(list->tip()->isHidden()) << "the count was read";
}

// The "+" menu ---------------------------------------------------------------------------

TEST_F(SessionListTest, ThePlusButtonShowsOneMenuWhoseChoicesReachTheEngine)
{
    openConnected();
    // Takes a fresh list of events at each call, so the same counter can be used after each press
    // of the button: 1 after the first, 2 after the second.
    auto countEvents = [] {
        auto all = device::Analytics::shared()->events();
        return std::count_if(
            all.begin(), all.end(), [](const auto& e) { return e.name == "Ready_Communication"; });
    };
    auto plus = list->rightBarButton();
    ASSERT_TRUE(plus);
    ASSERT_TRUE(ui::drive::tap(*plus));
    settle(1);
    EXPECT_EQ(countEvents(), 1);
    auto menu = list->sessionFunctionView();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->superviewPtr(), window.get());

    // Without the user's own contact the picker cannot open.
    ASSERT_TRUE(ui::drive::tap(*menu->createSessionBtn()));
    settle(1);
    EXPECT_EQ(menu->superviewPtr(), nullptr) << "the list closes the menu first";
    auto missing = ui::AlertView::current();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->tag(), 10000);
    EXPECT_EQ(missing->message(), "通讯录获取失败");
    // Clears the alert away and lets go of it, so the second attempt starts without an alert on
    // the screen.
    missing->removeFromSuperview();
    missing.reset();

    // Puts the user's own contact into the database while the list stays open. The next press
    // finds it, so the lookup is made at each press and a failed one is not remembered.
    auto me = std::make_shared<JTContacter>();
    me->contacterID = "10001";
    me->corpID = 1001;
    me->name = "张伟";
    ASSERT_TRUE(JTContactsDatabase::create(enginetest::kUser, enginetest::kCorp)
                    ->insertItemLocalContactData(me));
    ASSERT_TRUE(ui::drive::tap(*plus));
    settle(1);
    EXPECT_EQ(countEvents(), 2);
    EXPECT_EQ(list->sessionFunctionView(), menu) << "made once";
    ASSERT_TRUE(ui::drive::tap(*menu->createSessionBtn()));
    settle(1);
    ASSERT_EQ(neighbours->pickers.size(), 1u);
    EXPECT_EQ(neighbours->pickers[0].presenter, list);
    EXPECT_EQ(neighbours->pickers[0].limit, 199);
    // The user himself comes as the one disabled entry, keyed by his contact ID, so he cannot be
    // picked for his own new conversation.
    ASSERT_EQ(neighbours->pickers[0].disabled.size(), 1u);
    EXPECT_EQ(neighbours->pickers[0].disabled.begin()->first, "10001");

    // The conference choice opens the conference list over the list.
    ASSERT_TRUE(ui::drive::tap(*plus));
    settle(1);
    // Calls the menu choice's handler directly, with the menu open, as the handler itself also has
    // to close the menu before the conference list is presented.
    list->teleconference();
    settle(1);
    EXPECT_EQ(menu->superviewPtr(), nullptr);
    EXPECT_EQ(neighbours->conferenceLists, 1);
    auto shown
        = std::dynamic_pointer_cast<ui::NavigationController>(list->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->viewControllers().front()->className(), "ConferenceList");
}

// Kick-off ---------------------------------------------------------------------------------

class SessionListKickOffTest : public SessionListTest {
protected:
    // Prepares what signing in again needs beyond the base fixture: a platform server to answer, a
    // saved phone number and a saved password. The password is one the platform refuses, so
    // pressing the button leads to the error and never to a new session. The observer counts the
    // sign-outs posted.
    void SetUp() override
    {
        SessionListTest::SetUp();
        std::string error;
        platform_ = servicetest::startStandInPlatform(error);
        ASSERT_NE(platform_, nullptr) << error;
        ASSERT_TRUE(foundation::UserDefaults::standard()->setObject(
            foundation::Value("13800000001"), kJTSaveLoginPhoneKey));
        JTCredentialStore::setSavedLoginPassword("not-the-password");
        watch_ = foundation::NotificationCenter::defaultCenter().addObserver(this,
            kJTTokenExpiredNotification, [this](const foundation::Notification&) { ++logouts; });
    }
    // The observer goes first, because its callback holds this fixture. The saved password is
    // cleared so later tests don't find it, and the platform address is reset before the server it
    // belongs to is destroyed.
    void TearDown() override
    {
        foundation::NotificationCenter::defaultCenter().removeObservation(watch_);
        JTCredentialStore::setSavedLoginPassword(std::nullopt);
        SessionListTest::TearDown();
        JTPlatformAPI::setPlatformUrl(nullptr);
        platform_.reset();
    }

    // Uses EXPECT and not ASSERT, since ASSERT can only leave a function that returns nothing. The
    // result may therefore be null, and the callers check it before reading from it.
    std::shared_ptr<ui::AlertView> kickedOff()
    {
        openConnected();
        EXPECT_TRUE(server_->kickOff(kMeNode));
        EXPECT_TRUE(waitUntil([&] { return ui::AlertView::current() != nullptr; }));
        return ui::AlertView::current();
    }

    std::unique_ptr<platformserver::PlatformServer> platform_;
    foundation::ObservationID watch_ {};
    int logouts = 0;
};

TEST_F(SessionListKickOffTest, TheAlertOffersSigningOutOrIn)
{
    auto alert = kickedOff();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), 30000);
    EXPECT_EQ(alert->title(), "");
    // Looks for a part of the message, so wording around that phrase may differ without breaking
    // the test.
    EXPECT_NE(alert->message().find("在另一台设备登录"), std::string::npos);
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "退出");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "重新登录");
}

TEST_F(SessionListKickOffTest, SigningOutPostsTheLogout)
{
    auto alert = kickedOff();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(ui::drive::tapButton(*window, "退出"));
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(list->engine()->isShowAlert());
}

TEST_F(SessionListKickOffTest, ARefusedReloginShowsTheErrorWhoseButtonSignsOut)
{
    auto alert = kickedOff();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(ui::drive::tapButton(*window, "重新登录"));
    ASSERT_TRUE(Alert::labelView());
    EXPECT_EQ(Alert::labelView()->text(), "正在登录");
    // Pressing the button shows the loading box at once; nobody is signed out while the answer is
    // still on its way.
    EXPECT_EQ(logouts, 0);

    // Waits for an alert other than the first. Because alert still owns the first one, its address
    // cannot be reused and the comparison is reliable.
    ASSERT_TRUE(waitUntil([&] {
        auto shown = ui::AlertView::current();
        return shown && shown != alert;
    }));
    auto failed = ui::AlertView::current();
    EXPECT_EQ(failed->tag(), 90000);
    EXPECT_FALSE(failed->title().empty());
    EXPECT_EQ(failed->message(), "");
    ASSERT_EQ(failed->numberOfButtons(), 1);
    EXPECT_EQ(failed->buttonTitleAtIndex(0), "确定");
    EXPECT_FALSE(Alert::isAlertViewShowing()) << "the loading box went first";
    ASSERT_TRUE(ui::drive::tapButton(*window, "确定"));
    // The failure alone signs nobody out. The single logout comes from pressing its button.
    EXPECT_EQ(logouts, 1);
}

// Removed from the corp, or the corp dissolved: the server's notice, the alert, sign-out.
struct SignOutCase {
    // Names the test case; the other fields are the raw notice the server sends and the exact
    // texts the alert has to show for it.
    const char* name;
    const char* notice;
    const char* title;
    const char* message;
    const char* button;
};

class SessionListSignOutTest : public SessionListTest,
                               public testing::WithParamInterface<SignOutCase> { };

TEST_P(SessionListSignOutTest, TheAlertsButtonDeletesTheCorpsFolderAndSignsOut)
{
    const SignOutCase& c = GetParam();
    auto docs = NSUtil::userDocumentsDir(enginetest::kUser, enginetest::kCorp);
    ASSERT_TRUE(docs);
    // Puts a nested folder inside, so that the check at the end proves the whole tree is deleted
    // and not just an empty folder.
    std::filesystem::create_directories(*docs + "/IM_Cache/10003_1001");
    int logouts = 0;
    auto watch = foundation::NotificationCenter::defaultCenter().addObserver(
        this, kJTTokenExpiredNotification, [&](const foundation::Notification&) { ++logouts; });
    openConnected();
    // The notice goes through the server as a system message, so the engine has to read its JSON
    // and choose the alert itself; the test calls no handler directly.
    ASSERT_TRUE(server_->sendNotice(kMeNode, imserver::NoticeKind::System, "通知", c.notice));
    ASSERT_TRUE(waitUntil([&] { return ui::AlertView::current() != nullptr; }));
    auto alert = ui::AlertView::current();
    EXPECT_EQ(alert->tag(), 0);
    EXPECT_EQ(alert->title(), c.title);
    EXPECT_EQ(alert->message(), c.message);
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), c.button);
    // Showing the alert signs nobody out yet; that waits for the button.
    EXPECT_EQ(logouts, 0);
    // Drops the test's own hold on the alert, so that pressing the button can release it.
    alert.reset();

    ASSERT_TRUE(ui::drive::tapButton(*window, c.button));
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(std::filesystem::exists(*docs));
    foundation::NotificationCenter::defaultCenter().removeObservation(watch);
}

INSTANTIATE_TEST_SUITE_P(, SessionListSignOutTest,
    testing::Values(
        SignOutCase { "Removed", R"({"module":"contact_user","action":"DELETE","res_id":"10001"})",
            "提示", "你已被管理员移出该团队，无法继续使用", "好的，知道了" },
        SignOutCase { "Dissolved", R"({"module":"corporation","action":"DELETE","from":"10002"})",
            "", "该团队已被管理员解散，无法继续使用", "知道了" }),
    [](const auto& info) { return std::string(info.param.name); });

// Urgent letters ---------------------------------------------------------------------------

class SessionListPileTest : public SessionListTest {
protected:
    // Builds a letter with its own ID and jid for each n, so several can be told apart. The
    // content is an empty JSON object held as a string: these tests check places and counts, not
    // text.
    std::shared_ptr<MessageModel> letter(int n)
    {
        auto m = MessageModel::create();
        m->messageID = "letter-" + std::to_string(n);
        m->from = "10003_1001";
        m->attribute = "jimao";
        m->timeStamp = static_cast<std::int64_t>(clock_->now());
        m->msg = R"({"jid":"j)" + std::to_string(n) + R"(","content":"{}"})";
        return m;
    }
    // Reads the current screen size, so the expected slots follow whatever size the fixture has
    // set.
    ui::Point slot(int k) const { return SessionListLetterPile::slotCentre(k, ui::Screen::size()); }
};

TEST_F(SessionListPileTest, FiveLettersStackThenACloseBringsTheNextBack)
{
    // Five unread to go with the five letters, so the count after the first close shows that a
    // close takes off exactly one.
    store({ conversation("10003_1001", JTSessionType::Single, 5) });
    openConnected();
    for (int n = 1; n <= 5; ++n)
        list->engine()->popUpJMXMessage(letter(n));
    auto& popups = neighbours->popups;
    ASSERT_EQ(popups.size(), 5u);
    ASSERT_EQ(list->letterPile().JMXNum(), 5);
    // The slot each pop-up was created in: its index, capped at 3, so the fourth and the fifth
    // both start in slot 3.
    const int madeAt[] = { 0, 1, 2, 3, 3 };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // made is the place a pop-up was created at, while centre is where the pile has moved it
        // since. The two differ for the older letters once the fifth has arrived.
        EXPECT_EQ(popups[i]->made, slot(madeAt[i]));
        EXPECT_EQ(popups[i]->view()->superviewPtr(), window.get());
        EXPECT_EQ(popups[i]->view()->frame(), ui::Screen::bounds());
    }
    EXPECT_EQ(window->subviews().back(), popups[4]->view()) << "the newest in front";
    const double W = 375, H = 667;
    // Fractions of the screen height for the four older letters once a fifth has arrived: 0.3333
    // and then 0.0222 more for each, all at mid-width. At 667 points the first stands at about
    // 222.3.
    const double heights[] = { 0.3333, 0.3555, 0.3777, 0.3999 };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(popups[i]->centre.x, 0.5 * W, 1e-9);
        EXPECT_NEAR(popups[i]->centre.y, heights[i] * H, 1e-9);
    }
    EXPECT_EQ(popups[4]->centre, slot(3));
    EXPECT_EQ(neighbours->sounds, 5);

    // Closes through the pop-up itself, so the whole chain is tested: the pile drops to four and
    // moves the newest left back to slot 3, and the session loses one unread, which takes the tab
    // from 5 to 4.
    popups[4]->close();
    EXPECT_EQ(list->letterPile().JMXNum(), 4);
    EXPECT_EQ(popups[3]->centre, slot(3));
    EXPECT_EQ(list->engine()->isSessionExistWithID("10003_1001")->unReadCount, 4);
    EXPECT_EQ(nav->tabBarItem().badgeValue, "4");
}

TEST_F(SessionListPileTest, OverAnOpenChatTheKeyboardGoesFirst)
{
    store({ conversation("10003_1001", JTSessionType::Single, 1) });
    openConnected();
    ui::Rect f = table()->rectForRow({ 2, 0 });
    // Opens the chat first, as the keyboard notice and the unchanged frame checked below belong to
    // a letter that arrives over a chat.
    ui::drive::tapAt(*window, table()->convertPointTo({ f.midX(), f.midY() }, nullptr));
    settle();
    ASSERT_EQ(neighbours->chats.size(), 1u);

    std::vector<bool> popupShownAtNotice;
    auto watch = foundation::NotificationCenter::defaultCenter().addObserver(
        this, "JMXHiddenKeyBoard", [&](const foundation::Notification&) {
            // Notes at the moment of the notice whether a pop-up is already on the screen. A final
            // list of exactly one false means that the notice came once and before the pop-up was
            // added.
            popupShownAtNotice.push_back(
                !neighbours->popups.empty() && neighbours->popups.back()->view()->superviewPtr());
        });
    list->engine()->popUpJMXMessage(letter(1));
    foundation::NotificationCenter::defaultCenter().removeObservation(watch);

    ASSERT_EQ(neighbours->popups.size(), 1u);
    EXPECT_EQ(popupShownAtNotice, std::vector<bool> { false });
    auto popup = neighbours->popups[0];
    EXPECT_EQ(popup->made, slot(0));
    // The pop-up is put in the window the chat is in, and the next check shows that it lies in
    // front of everything there.
    EXPECT_EQ(popup->view()->superviewPtr(), neighbours->chats[0]->view()->window());
    EXPECT_EQ(window->subviews().back(), popup->view());
    EXPECT_EQ(popup->view()->frame(), ui::Rect {}) << "over a chat the pop-up keeps its frame";
}

}  // namespace
}  // namespace sessionlisttest
