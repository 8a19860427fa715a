// The mailbox list against Dovecot on loopback, as a user drives it: pages of 25 and 7
// messages and an empty folder, offline pages from 23 cached headers and the one reload when
// the network returns, a pull after paging, swipe delete to the trash and for good, a refused
// delete, Dovecot killed while paging, a dropped cache, a message marked read elsewhere, a mail
// read, marked unread and read again through the viewer, a reply's and a forward's marks on
// their row while a pull is on its way, and lists of different folders and accounts open at
// once. Time runs on the test clock; network
// completions are awaited with the main run loop.
#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/JTMessageVC.h"

#include "app/common/Alert.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

#include "tests/app/UI/Mail_Nav/engine/MailEngineDovecotSupport.h"
#include "testservers/proxy/FaultProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using foundation::NetworkStatus;
using foundation::Reachability;

// The IMAP STORE commands the mail layer sends while it lives, from its debug lines (written on
// the sessions' threads).
class StoreCommands {
public:
    StoreCommands()
        : level_(foundation::logLevel())
    {
        foundation::setLogLevel(foundation::LogLevel::Debug);
        foundation::setLogSink(
            [this](foundation::LogLevel, std::string_view, std::string_view line) {
                if (line.starts_with("> ") && line.find(" STORE ") != std::string_view::npos) {
                    std::lock_guard lock(mutex_);
                    lines_.emplace_back(line);
                }
            });
    }
    ~StoreCommands()
    {
        foundation::setLogSink(nullptr);
        foundation::setLogLevel(level_);
    }
    StoreCommands(const StoreCommands&) = delete;
    StoreCommands& operator=(const StoreCommands&) = delete;
    [[nodiscard]] std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    foundation::LogLevel level_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class JTMailListVCDovecotTest : public mailtest::DovecotEngineTest {
protected:
    void SetUp() override
    {
        DovecotEngineTest::SetUp();
        if (HasFatalFailure())
            return;
        Reachability::setStatusOverride(NetworkStatus::ReachableViaWiFi);
        ui::Screen::setSize({ 375, 667 });
        ui::TextMeasurer::setShared(nullptr);
        ui::Application::reset();
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
        ASSERT_TRUE(signIn("bob"));
    }
    void TearDown() override
    {
        Alert::dismissLoadingView();
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        lists_.clear();
        window_.reset();
        ui::Application::reset();
        Reachability::setStatusOverride(std::nullopt);
        DovecotEngineTest::TearDown();
        // Other suites of this binary list the users' folders: leave them as they were, once no
        // session of the released engine can still reach them.
        if (dovecot_ && !dovecot_->isRunning())
            EXPECT_TRUE(dovecot_->start()) << dovecot_->failure();
        if (dovecot_ && dovecot_->isRunning()) {
            for (const auto& [owner, folder] : made_)
                EXPECT_EQ(dovecot_->removeFolder(owner, folder), "") << owner << "'s " << folder;
        }
    }

    static std::string user(const std::string& name)
    {
        return testsupport::DovecotServer::address(name);
    }
    // `count` short messages "note 1" .. "note <count>" in a new folder of bob's.
    void folderWith(const std::string& folder, int count, const std::string& owner = "bob")
    {
        freshFolder(owner, folder);
        made_.emplace_back(owner, folder);
        std::vector<std::string> messages;
        for (int i = 1; i <= count; ++i)
            messages.push_back(mailtest::plainMessage(i));
        ASSERT_TRUE(dovecot_->saveMessages(owner, folder, messages));
    }
    // Empties a folder that cannot be dropped (INBOX).
    void emptyFolder(const std::string& owner, const std::string& folder)
    {
        for (std::uint32_t uid :
            dovecot_->uids(owner, folder).value_or(std::vector<std::uint32_t> {}))
            ASSERT_TRUE(dovecot_->expunge(owner, folder, uid));
    }
    // The folder as the engine lists it (the account's list is loaded once).
    mail::ImapFolder folderNamed(const std::string& account, const std::string& path)
    {
        auto listed = [&] {
            for (const mail::ImapFolder& f :
                engine_->getFolderArray(account).value_or(std::vector<mail::ImapFolder> {})) {
                if (f.path == path)
                    return true;
            }
            return false;
        };
        if (!listed()) {
            const std::size_t before = postCount(mailntf::kLoadAllFolderSuccess);
            engine_->loadAllFolder(account);
            EXPECT_TRUE(waitForPost(mailntf::kLoadAllFolderSuccess, before + 1));
        }
        for (const mail::ImapFolder& f :
            engine_->getFolderArray(account).value_or(std::vector<mail::ImapFolder> {})) {
            if (f.path == path)
                return f;
        }
        ADD_FAILURE() << "no folder " << path;
        return {};
    }
    // Opens the list of `path` the way the home screen does: pushed in a navigation controller.
    // Unsettled, the list is as it opened: what the cache held, before the main loop could
    // hand it any answer.
    std::shared_ptr<JTMailListVC> open(const std::string& path, const std::string& account = {},
        bool previews = false, bool settled = true)
    {
        const std::string who = account.empty() ? user("bob") : account;
        std::optional<MailRowSources> sources;
        if (!previews)
            sources = MailRowSources {};
        auto list = std::make_shared<JTMailListVC>(who, folderNamed(who, path), sources);
        auto nav = std::make_shared<ui::NavigationController>(list);
        if (lists_.empty())
            window_->setRootViewController(nav);
        else
            (void)nav->view();
        window_->layoutIfNeeded();
        lists_.push_back(nav);
        if (settled)
            settle();
        return list;
    }
    [[nodiscard]] static std::vector<std::string> subjects(const JTMailListVC& list)
    {
        std::vector<std::string> out;
        for (const mail::ImapMessage& m : list.paging().rows())
            out.push_back(m.header.subject);
        return out;
    }
    [[nodiscard]] static std::vector<std::string> notes(int from, int to)
    {
        std::vector<std::string> out;
        for (int i = from; i >= to; --i)
            out.push_back("note " + std::to_string(i));
        return out;
    }
    // Taps "更多邮件" as a user does: the list scrolled to its footer first.
    // The tap alone: the button's state before the loop runs (a dead server's refusal may come
    // back within one settle).
    void tapMoreOnly(JTMailListVC& list)
    {
        auto table = list.mailTableView();
        table->setContentOffset({ 0, std::max(0.0, table->maximumOffset().y) });
        window_->layoutIfNeeded();
        ASSERT_TRUE(ui::drive::tap(*list.getMoreMailBtn()));
    }
    void tapMore(JTMailListVC& list)
    {
        tapMoreOnly(list);
        settle();
    }
    [[nodiscard]] static std::string toast()
    {
        auto label = Alert::labelView();
        return label ? label->text() : std::string();
    }
    [[nodiscard]] static std::string alertMessage()
    {
        auto alert = ui::AlertView::current();
        return alert && alert->isVisible() ? alert->message() : std::string();
    }
    static void closeAlert()
    {
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
    }
    // The rows are in and the refresh that follows an answer has ended.
    void finishRefresh() { clock_->runFor(JTMailListVC::kEndRefreshDelaySeconds + 0.5); }
    // Swipes row `row` open and taps its "删除".
    void swipeDelete(JTMailListVC& list, long row)
    {
        auto table = list.mailTableView();
        ASSERT_TRUE(table->openSwipeActions({ 0, row }));
        window_->layoutIfNeeded();
        ASSERT_TRUE(ui::drive::tapButton(*table, "删除"));
        settle();
    }
    // Waits until the engine dropped the UID from the cache: the server expunged it.
    [[nodiscard]] bool waitUntilUncached(
        const std::string& account, const std::string& folder, std::uint32_t uid)
    {
        return waitFor([&] {
            auto cached = engine_->loadLocalMessage(account, folder, uid + 1, 1);
            return cached.empty() || cached.front().uid != uid;
        });
    }

    std::shared_ptr<ui::Window> window_;
    std::vector<std::shared_ptr<ui::NavigationController>> lists_;
    std::vector<std::pair<std::string, std::string>> made_;
};

TEST_F(JTMailListVCDovecotTest, TwentyFiveMessagesPageNewestFirstThenTheToast)
{
    folderWith("Paging25", 25);
    // Not settled: the server's answer, handled on the main queue, would take the box away
    // first whenever it came back before the main thread looked.
    auto list = open("Paging25", {}, false, false);
    EXPECT_EQ(list->title(), "Paging25");
    // No cache: the first-load box while the folder is asked for.
    EXPECT_EQ(toast(), JTMailListVC::kFirstLoadText);
    EXPECT_FALSE(list->getMoreMailBtn()->isEnabled());

    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 1));
    EXPECT_EQ(subjects(*list), notes(25, 16));
    EXPECT_EQ(list->mailTableView()->numberOfRowsInSection(0), 10);
    EXPECT_FALSE(Alert::isAlertViewShowing());
    EXPECT_TRUE(list->getMoreMailBtn()->isEnabled());

    tapMoreOnly(*list);
    EXPECT_EQ(list->getMoreMailBtn()->currentTitle(), JTMailListVC::kLoadingTitle);
    EXPECT_FALSE(list->getMoreMailBtn()->isEnabled());
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 2));
    EXPECT_EQ(subjects(*list), notes(25, 6));
    EXPECT_EQ(list->getMoreMailBtn()->currentTitle(), JTMailListVC::kMoreTitle);

    tapMore(*list);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 3));
    EXPECT_EQ(subjects(*list), notes(25, 1));

    tapMore(*list);
    EXPECT_EQ(toast(), JTMailListVC::kNoMoreText);
    finishRefresh();
    EXPECT_EQ(postCount(mailntf::kFetchMessageSuccess), 3u);
    EXPECT_EQ(postCount(mailntf::kFetchMessageFail), 0u);
    EXPECT_EQ(list->mailTableView()->numberOfRowsInSection(0), 25);
}

TEST_F(JTMailListVCDovecotTest, SevenMessagesAreOnePageAndAnEmptyFolderShowsNothing)
{
    folderWith("Seven", 7);
    auto seven = open("Seven");
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 1));
    EXPECT_EQ(subjects(*seven), notes(7, 1));
    tapMore(*seven);
    EXPECT_EQ(toast(), JTMailListVC::kNoMoreText);
    finishRefresh();
    EXPECT_EQ(postCount(mailntf::kFetchMessageSuccess), 1u);

    folderWith("Nothing", 0);
    posted_.clear();
    lists_.clear();
    auto empty = open("Nothing");
    ASSERT_TRUE(waitFor([&] {
        return postCount(mailntf::kFetchMessageSuccess) + postCount(mailntf::kFetchMessageFail)
            >= 1;
    }));
    finishRefresh();
    EXPECT_EQ(empty->paging().size(), 0u);
    EXPECT_TRUE(empty->getMoreMailBtn()->isEnabled());
    EXPECT_FALSE(Alert::isAlertViewShowing());
    tapMore(*empty);
    EXPECT_EQ(toast(), JTMailListVC::kNoMoreText);
}

TEST_F(JTMailListVCDovecotTest, OfflineTheCachePagesThenTheNetworksReturnReloadsOnce)
{
    folderWith("Cached23", 23);
    // The engine caches every header of the folder, as earlier visits would have.
    engine_->loadMessage(user("bob"), "Cached23", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 1));
    posted_.clear();

    Reachability::setStatusOverride(NetworkStatus::NotReachable);
    auto list = open("Cached23");
    EXPECT_EQ(subjects(*list), notes(23, 14));
    EXPECT_EQ(alertMessage(), JTMailListVC::kNetworkAlertText);
    EXPECT_EQ(ui::AlertView::current()->buttonTitleAtIndex(0), "确定");
    closeAlert();
    EXPECT_TRUE(list->getMoreMailBtn()->isEnabled());

    tapMore(*list);
    EXPECT_EQ(subjects(*list), notes(23, 4));
    EXPECT_EQ(alertMessage(), "");
    tapMore(*list);
    EXPECT_EQ(subjects(*list), notes(23, 1));
    EXPECT_EQ(alertMessage(), JTMailListVC::kNetworkAlertText);
    closeAlert();
    tapMore(*list);
    EXPECT_EQ(list->paging().size(), 23u);
    EXPECT_EQ(alertMessage(), JTMailListVC::kNetworkAlertText);
    closeAlert();
    // Nothing was asked of the server while offline.
    EXPECT_EQ(postCount(mailntf::kLoadFolderInfoSuccess) + postCount(mailntf::kLoadFolderInfoFail)
            + postCount(mailntf::kFetchMessageSuccess) + postCount(mailntf::kFetchMessageFail),
        0u);

    // The network returns: one folder reload, answered by a sync of the newest page.
    ASSERT_TRUE(dovecot_->saveMessage("bob", "Cached23", mailtest::plainMessage(24)));
    Reachability::setStatusOverride(NetworkStatus::ReachableViaWiFi);
    clock_->runFor(2.5);
    ASSERT_TRUE(waitForPost(mailntf::kSyncMessageSuccess, 1));
    finishRefresh();
    EXPECT_EQ(postCount(mailntf::kLoadFolderInfoSuccess), 1u);
    EXPECT_EQ(subjects(*list), notes(24, 15));
    EXPECT_TRUE(list->getMoreMailBtn()->isEnabled());

    // A second loss and return does nothing.
    Reachability::setStatusOverride(NetworkStatus::NotReachable);
    clock_->runFor(2.5);
    Reachability::setStatusOverride(NetworkStatus::ReachableViaWiFi);
    clock_->runFor(2.5);
    settle();
    EXPECT_EQ(postCount(mailntf::kLoadFolderInfoSuccess), 1u);
}

TEST_F(JTMailListVCDovecotTest, OpeningOverACacheShowsItThenTheServersNewestPage)
{
    folderWith("Warm", 12);
    engine_->loadMessage(user("bob"), "Warm", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 1));
    ASSERT_TRUE(dovecot_->saveMessage("bob", "Warm", mailtest::plainMessage(13)));
    posted_.clear();

    auto list = open("Warm", {}, false, false);
    // The cached rows at once, the header loading over them, no first-load box.
    EXPECT_EQ(subjects(*list), notes(12, 3));
    EXPECT_EQ(list->refreshHeaderView()->state(), MailRefreshState::State::Loading);
    EXPECT_TRUE(list->isReloading());
    EXPECT_NE(toast(), JTMailListVC::kFirstLoadText);
    settle();

    ASSERT_TRUE(waitForPost(mailntf::kSyncMessageSuccess, 1));
    EXPECT_EQ(subjects(*list), notes(13, 4));
    finishRefresh();
    EXPECT_FALSE(list->isReloading());
    EXPECT_FALSE(list->refreshHeaderView()->isRingTurning());
    EXPECT_EQ(list->mailTableView()->contentInset.top, 0);
}

TEST_F(JTMailListVCDovecotTest, APullAfterPagingKeepsOnlyTheNewestPage)
{
    folderWith("Pull", 25);
    auto list = open("Pull");
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 1));
    finishRefresh();
    tapMore(*list);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 2));
    finishRefresh();
    ASSERT_EQ(list->paging().size(), 20u);

    // Back to the top, then a finger pulls the list far down and lets go.
    auto table = list->mailTableView();
    table->setContentOffset({ 0, 0 });
    window_->layoutIfNeeded();
    const ui::Point finger { 187, 200 };
    window_->touchDown(1, finger);
    for (int i = 1; i <= 10; ++i)
        window_->touchMove(1, { finger.x, finger.y + 30.0 * i });
    EXPECT_EQ(list->refreshHeaderView()->statusLabel()->text(), "释放 刷新");
    window_->touchUp(1, { finger.x, finger.y + 300 });
    settle();
    EXPECT_TRUE(list->isReloading());
    EXPECT_EQ(list->refreshHeaderView()->statusLabel()->text(), "加载中...");
    EXPECT_EQ(table->contentInset.top, 60);
    EXPECT_FALSE(list->getMoreMailBtn()->isEnabled());

    ASSERT_TRUE(waitForPost(mailntf::kSyncMessageSuccess, 1));
    EXPECT_EQ(subjects(*list), notes(25, 16));
    clock_->runFor(0.49);
    EXPECT_TRUE(list->isReloading());
    clock_->runFor(0.02);
    EXPECT_FALSE(list->isReloading());
    EXPECT_TRUE(list->refreshHeaderView()->isRingTurning());
    clock_->runFor(0.2);
    EXPECT_FALSE(list->refreshHeaderView()->isRingTurning());
    EXPECT_EQ(list->refreshHeaderView()->statusLabel()->text(), "加载中...");
}

TEST_F(JTMailListVCDovecotTest, SwipeDeleteInTheInboxMovesExactlyThatMessageToTheTrash)
{
    emptyFolder("bob", "INBOX");
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(dovecot_->saveMessage("bob", "INBOX", mailtest::plainMessage(i)));
    const std::size_t trashBefore
        = dovecot_->uids("bob", "Deleted Messages").value_or(std::vector<std::uint32_t> {}).size();
    auto list = open("INBOX");
    EXPECT_EQ(list->title(), "收件箱");
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 1));
    ASSERT_EQ(subjects(*list), notes(3, 1));
    const std::uint32_t uid = list->paging().rows()[1].uid;

    swipeDelete(*list, 1);
    // Gone at once, before the server answers.
    EXPECT_EQ(subjects(*list), (std::vector<std::string> { "note 3", "note 1" }));
    EXPECT_EQ(list->mailTableView()->numberOfRowsInSection(0), 2);

    ASSERT_TRUE(waitUntilUncached(user("bob"), "INBOX", uid));
    std::vector<std::uint32_t> left
        = dovecot_->uids("bob", "INBOX").value_or(std::vector<std::uint32_t> {});
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(std::count(left.begin(), left.end(), uid), 0);
    std::vector<std::uint32_t> trash
        = dovecot_->uids("bob", "Deleted Messages").value_or(std::vector<std::uint32_t> {});
    ASSERT_EQ(trash.size(), trashBefore + 1);
    auto copied = dovecot_->messageData("bob", "Deleted Messages", trash.back());
    ASSERT_TRUE(copied);
    EXPECT_NE(copied->find("Subject: note 2"), std::string::npos);
    EXPECT_EQ(postCount(mailntf::kDeleteMessageFail), 0u);
    // The inbox and the trash as other suites expect them.
    emptyFolder("bob", "INBOX");
    EXPECT_TRUE(dovecot_->expunge("bob", "Deleted Messages", trash.back()));
}

TEST_F(JTMailListVCDovecotTest, SwipeDeleteInJunkDeletesForGood)
{
    folderWith("Junk", 2);
    const std::size_t trashBefore
        = dovecot_->uids("bob", "Deleted Messages").value_or(std::vector<std::uint32_t> {}).size();
    auto list = open("Junk");
    EXPECT_EQ(list->title(), "垃圾箱");
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 1));
    const std::uint32_t uid = list->paging().rows()[0].uid;
    swipeDelete(*list, 0);
    EXPECT_EQ(subjects(*list), (std::vector<std::string> { "note 1" }));
    ASSERT_TRUE(waitUntilUncached(user("bob"), "Junk", uid));
    EXPECT_EQ(dovecot_->uids("bob", "Junk").value_or(std::vector<std::uint32_t> {}).size(), 1u);
    EXPECT_EQ(
        dovecot_->uids("bob", "Deleted Messages").value_or(std::vector<std::uint32_t> {}).size(),
        trashBefore);
}

TEST_F(JTMailListVCDovecotTest, ARefusedDeleteBringsTheRowBack)
{
    folderWith("Refused", 3);
    auto list = open("Refused");
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 1));
    finishRefresh();
    // The server goes away between the swipe and the deletion.
    dovecot_->kill();
    swipeDelete(*list, 1);
    // The refusal of a dead server may come back while the swipe still settles, so only the end
    // is certain here; the row leaving at once is the other swipe tests' case.
    ASSERT_TRUE(waitForPost(mailntf::kDeleteMessageFail, 1));
    EXPECT_EQ(subjects(*list), notes(3, 1));
    EXPECT_EQ(list->mailTableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(toast(), JTMailListVC::kDeleteFailedText);
    EXPECT_EQ(list->paging().deletedCount(), 0);
}

TEST_F(JTMailListVCDovecotTest, DovecotKilledWhilePagingEndsTheSpinner)
{
    folderWith("Killed", 25);
    auto list = open("Killed");
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 1));
    finishRefresh();
    dovecot_->kill();
    tapMoreOnly(*list);
    EXPECT_EQ(list->getMoreMailBtn()->currentTitle(), JTMailListVC::kLoadingTitle);
    EXPECT_FALSE(list->getMoreMailBtn()->isEnabled());
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageFail, 1));
    // Another request of the engine may fail first; the list answers only its own.
    ASSERT_TRUE(waitFor([&] { return list->getMoreMailBtn()->isEnabled(); }));
    settle();
    EXPECT_EQ(list->getMoreMailBtn()->currentTitle(), JTMailListVC::kMoreTitle);
    EXPECT_EQ(list->paging().size(), 10u);
    finishRefresh();
    EXPECT_FALSE(list->isReloading());
}

TEST_F(JTMailListVCDovecotTest, ADroppedCacheEmptiesTheRowsBeforeTheAnswer)
{
    folderWith("Renumbered", 4);
    engine_->loadMessage(user("bob"), "Renumbered", 0, 0);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 1));
    // The folder is made again under a new UIDVALIDITY with other messages.
    ASSERT_TRUE(dovecot_->recreateFolder("bob", "Renumbered"));
    for (int i = 5; i <= 6; ++i)
        ASSERT_TRUE(dovecot_->saveMessage("bob", "Renumbered", mailtest::plainMessage(i)));
    posted_.clear();

    // The rows as the answer comes, before the list takes it: observers run in the order they
    // were added, and the list adds its own only once the folder's info is in. The answer may
    // follow that info within one turn of the loop, so no later look can see the gap.
    std::shared_ptr<JTMailListVC> list;
    std::optional<std::vector<std::string>> rowsAtTheAnswer;
    auto& center = foundation::NotificationCenter::defaultCenter();
    const auto watch = center.addObserver(
        this, mailntf::kFetchMessageSuccess, [&](const foundation::Notification&) {
            if (list && !rowsAtTheAnswer)
                rowsAtTheAnswer = subjects(*list);
        });
    list = open("Renumbered", {}, false, false);
    EXPECT_EQ(subjects(*list), notes(4, 1));
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 1));
    center.removeObservation(watch);
    const foundation::Notification* info = last(mailntf::kLoadFolderInfoSuccess);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->userInfo[mailntf::kCacheResetKey].boolValue());
    EXPECT_EQ(rowsAtTheAnswer, std::vector<std::string> {});
    EXPECT_EQ(subjects(*list), notes(6, 5));
}

TEST_F(JTMailListVCDovecotTest, AMessageMarkedReadElsewhereLosesItsDot)
{
    folderWith("Unread", 2);
    auto list = open("Unread", {}, true);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 1));
    finishRefresh();
    auto cell = std::dynamic_pointer_cast<JTMailListCell>(
        list->mailTableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->shownMarks().unread);
    // The viewer holds its own copy of the message and stores \Seen.
    auto copy = std::make_shared<mail::ImapMessage>(cell->message());
    engine_->storeMessageFlags(user("bob"), "Unread", copy,
        static_cast<int>(mail::StoreFlagsKind::Add), mail::MessageFlagSeen);
    settle();
    EXPECT_FALSE(cell->shownMarks().unread);
    auto other = std::dynamic_pointer_cast<JTMailListCell>(
        list->mailTableView()->cellForRowAtIndexPath({ 0, 1 }));
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->shownMarks().unread);
    // The previews came through the engine.
    ASSERT_TRUE(waitFor([&] { return cell->plainTextBodyLabel()->attributedText().has_value(); }));
    EXPECT_EQ(cell->plainTextBodyLabel()->attributedText()->string(), "body 2");
}

TEST_F(JTMailListVCDovecotTest, AMailMarkedUnreadIsMarkedReadWhenOpenedAgain)
{
    folderWith("Reread", 1);
    const auto saved = dovecot_->uids("bob", "Reread");
    ASSERT_TRUE(saved && saved->size() == 1u);
    const std::uint32_t uid = saved->front();
    auto seen = [&] {
        auto flags = dovecot_->flags("bob", "Reread", uid);
        return flags && std::find(flags->begin(), flags->end(), "\\Seen") != flags->end();
    };
    StoreCommands stores;
    auto list = open("Reread", {}, true);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 1));
    finishRefresh();
    auto nav = list->navigationController();
    ASSERT_TRUE(nav);
    auto table = list->mailTableView();
    auto row = [&] {
        window_->layoutIfNeeded();
        return std::dynamic_pointer_cast<JTMailListCell>(table->cellForRowAtIndexPath({ 0, 0 }));
    };
    // The row tapped; the viewer that slid in once its body has come.
    auto openRow = [&]() -> std::shared_ptr<JTMessageVC> {
        auto cell = row();
        if (!cell || !ui::drive::tap(*cell))
            return nullptr;
        clock_->runFor(1);
        settle();
        auto viewer = std::dynamic_pointer_cast<JTMessageVC>(nav->topViewController());
        if (viewer && !waitFor([&] { return viewer->htmlBody() != nullptr; }))
            return nullptr;
        return viewer;
    };
    auto back = [&] {
        nav->popViewController(true);
        clock_->runFor(1);
        settle();
    };
    // 标记, then the sheet's entry `title`.
    auto mark = [&](JTMessageVC& viewer, const std::string& title) {
        ASSERT_TRUE(ui::drive::tap(*viewer.markButton()));
        settle();
        auto sheet = viewer.shownSheet();
        ASSERT_TRUE(sheet);
        for (long i = 0; i < sheet->numberOfButtons(); ++i) {
            if (sheet->buttonTitleAtIndex(i) == title) {
                sheet->dismissWithClickedButtonIndex(i);
                settle();
                return;
            }
        }
        FAIL() << "no entry " << title;
    };
    auto pull = [&] {
        table->setContentOffset({ 0, 0 });
        window_->layoutIfNeeded();
        const ui::Point finger { 187, 200 };
        window_->touchDown(1, finger);
        for (int i = 1; i <= 10; ++i)
            window_->touchMove(1, { finger.x, finger.y + 30.0 * i });
        window_->touchUp(1, { finger.x, finger.y + 300 });
        settle();
    };

    // Read the first time: marked read, with one store.
    ASSERT_TRUE(row()->shownMarks().unread);
    auto viewer = openRow();
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(waitFor(seen));
    EXPECT_EQ(stores.lines().size(), 1u);
    // 标记未读 takes the server's flag away; back in the list the dot is there again.
    ASSERT_NO_FATAL_FAILURE(mark(*viewer, "标记未读"));
    ASSERT_TRUE(waitFor([&] { return !seen(); }));
    back();
    EXPECT_TRUE(row()->shownMarks().unread);
    // Opened again: read again.
    viewer = openRow();
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(waitFor(seen));
    EXPECT_EQ(stores.lines().size(), 3u);
    back();
    EXPECT_FALSE(row()->shownMarks().unread);

    // The list refreshed: its rows are the server's, read.
    pull();
    ASSERT_TRUE(waitForPost(mailntf::kSyncMessageSuccess, 1));
    finishRefresh();
    ASSERT_EQ(list->paging().size(), 1u);
    ASSERT_TRUE(list->paging().rows().front().flags & mail::MessageFlagSeen);
    // Read already: opening stores nothing.
    viewer = openRow();
    ASSERT_TRUE(viewer);
    settle();
    EXPECT_EQ(stores.lines().size(), 3u);
    ASSERT_NO_FATAL_FAILURE(mark(*viewer, "标记未读"));
    ASSERT_TRUE(waitFor([&] { return !seen(); }));
    back();
    EXPECT_TRUE(row()->shownMarks().unread);
    // Unread by the latest flags though the row's copy says read: opening reads it, once.
    viewer = openRow();
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(waitFor(seen));
    EXPECT_EQ(stores.lines().size(), 5u);
    back();
    EXPECT_FALSE(row()->shownMarks().unread);
    for (const std::string& line : stores.lines())
        EXPECT_NE(line.find("\\Seen"), std::string::npos) << line;
}

// A reply's send marks its source answered, a forward's forwarded, while a pull's page is on its
// way: that page, answered by the server before the mark, takes the mark from neither the row
// nor the rows the list shows after it.
TEST_F(JTMailListVCDovecotTest, AReplysAndAForwardsMarksStayOnTheirRowThroughAPull)
{
    folderWith("Replied", 2);
    faultproxy::FaultProxy proxy("127.0.0.1", dovecot_->imapsPort());
    ASSERT_TRUE(proxy.start());
    MailServiceSettings::current().imapHost
        = MailHostOverride { "127.0.0.1", proxy.port(), mail::ConnectionKind::Tls };
    ASSERT_TRUE(signIn("bob"));  // clients made now read through the proxy
    auto list = open("Replied", {}, true);
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 1));
    finishRefresh();
    auto table = list->mailTableView();
    auto row = [&] {
        window_->layoutIfNeeded();
        return std::dynamic_pointer_cast<JTMailListCell>(table->cellForRowAtIndexPath({ 0, 0 }));
    };
    ASSERT_TRUE(row());
    // The previews are in: nothing else is on its way when the pull starts.
    ASSERT_TRUE(waitFor([&] {
        auto other
            = std::dynamic_pointer_cast<JTMailListCell>(table->cellForRowAtIndexPath({ 0, 1 }));
        return row()->plainTextBodyLabel()->attributedText().has_value() && other
            && other->plainTextBodyLabel()->attributedText().has_value();
    }));
    ASSERT_EQ(row()->message().header.subject, "note 2");
    EXPECT_FALSE(row()->shownMarks().answered);
    EXPECT_FALSE(row()->shownMarks().forwarded);
    const std::uint32_t uid = row()->message().uid;

    mailrow::Marks expected = row()->shownMarks();
    std::size_t pulls = 0;
    for (int flag : { mail::MessageFlagAnswered, mail::MessageFlagForwarded }) {
        SCOPED_TRACE(flag);
        // The pull asks for the folder's count, then for its page: the page's answer is held
        // (armed here, before the list asks for the page as it takes the count).
        auto& center = foundation::NotificationCenter::defaultCenter();
        bool armed = false;
        const auto holdPage = center.addObserver(
            &proxy, mailntf::kLoadFolderInfoSuccess, [&](const foundation::Notification&) {
                if (!std::exchange(armed, true))
                    proxy.holdAfterBytes(faultproxy::Direction::ToClient, 0);
            });
        table->setContentOffset({ 0, 0 });
        window_->layoutIfNeeded();
        const ui::Point finger { 187, 200 };
        window_->touchDown(1, finger);
        for (int i = 1; i <= 10; ++i)
            window_->touchMove(1, { finger.x, finger.y + 30.0 * i });
        window_->touchUp(1, { finger.x, finger.y + 300 });
        ASSERT_TRUE(waitFor([&] { return proxy.isHolding(); }));
        center.removeObservation(holdPage);
        ASSERT_TRUE(list->isReloading());

        // The send's mark, on the composer's own copy of the message.
        auto source = std::make_shared<mail::ImapMessage>(row()->message());
        engine_->storeMessageFlags(
            user("bob"), "Replied", source, static_cast<int>(mail::StoreFlagsKind::Add), flag);
        settle();
        (flag == mail::MessageFlagAnswered ? expected.answered : expected.forwarded) = true;
        EXPECT_EQ(row()->shownMarks(), expected);

        proxy.releaseHold();
        ASSERT_TRUE(waitForPost(mailntf::kSyncMessageSuccess, ++pulls));
        finishRefresh();
        settle();
        ASSERT_TRUE(row());
        EXPECT_EQ(row()->message().uid, uid);
        EXPECT_EQ(row()->shownMarks(), expected);
        ASSERT_TRUE(waitFor([&] {
            auto flags = dovecot_->flags("bob", "Replied", uid);
            const char* name = flag == mail::MessageFlagAnswered ? "\\Answered" : "$Forwarded";
            return flags && std::find(flags->begin(), flags->end(), name) != flags->end();
        }));
    }
    // The list opened again reads both marks from the cache.
    auto again = open("Replied", {}, false, false);
    ASSERT_FALSE(again->paging().rows().empty());
    const mailrow::Marks cached = mailrow::marksFor(again->paging().rows().front());
    EXPECT_TRUE(cached.answered);
    EXPECT_TRUE(cached.forwarded);
}

TEST_F(JTMailListVCDovecotTest, ListsOfOtherFoldersAndAccountsNeverTakeEachOthersAnswers)
{
    folderWith("ListA", 3);
    folderWith("ListB", 5);
    folderWith("ListA", 2, "alice");
    ASSERT_TRUE(signIn("alice"));
    auto a = open("ListA");
    auto b = open("ListB");
    auto alices = open("ListA", user("alice"));
    ASSERT_TRUE(waitForPost(mailntf::kFetchMessageSuccess, 3));
    finishRefresh();
    EXPECT_EQ(subjects(*a), notes(3, 1));
    EXPECT_EQ(subjects(*b), notes(5, 1));
    EXPECT_EQ(subjects(*alices), notes(2, 1));
    EXPECT_EQ(a->paging().messageCount(), std::optional<int>(3));
    EXPECT_EQ(b->paging().messageCount(), std::optional<int>(5));
    EXPECT_EQ(alices->paging().messageCount(), std::optional<int>(2));
}

}  // namespace
