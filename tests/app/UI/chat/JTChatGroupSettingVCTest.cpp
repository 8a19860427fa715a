// The group settings screen on a navigation stack over the IM stand-in: leaving through the
// sheet as a member and as the owner, the grid's items for owner and member, edit mode with its
// "完成" button and the rows it blocks, the add item of a full group, the group picture built
// off the main thread, and the rows, switches, sheets, edit page and grid items driven by taps.
#include "app/UI/chat/JTChatGroupSettingVC.h"

#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/UI/contacts/JTContactsDetailVC.h"
#include "app/common/Alert.h"
#include "app/common/JTAvatarNewImageView.h"
#include "app/common/JTSaveImage.h"
#include "app/common/JTTextFiledVC.h"
#include "tests/app/UI/chat/JTChatGroupSettingTestSupport.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SmallControls.h"
#include "platform/ui/TableViewCell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace chatsettingtest {
namespace {

// Counts the calls instead of setting a flag, so a test can tell a cancelled sheet (still 0) from
// a confirmed one (exactly 1).
struct ClearLog : JTChatSettingDelegate {
    int clears = 0;
    void sessionClear() override { ++clears; }
};

class GroupSettingScreenTest : public SettingsServerTest {
protected:
    void SetUp() override
    {
        SettingsServerTest::SetUp();
        // The base set-up here stores the contacts 10005 and 10007, so the signed-in user's own
        // row is added for the grid to find.
        ASSERT_TRUE(JTContactsDatabase::create(kUser, kCorp)
                        ->insertItemLocalContactData(contact("10001", "我")));
    }

    // Puts the screen for `s` on a fresh stack and window root, so a test that loops over cases
    // can call it once per case. `root`, `nav` and `cachedGrid` then belong to the latest call;
    // checks on an earlier screen need their own reference.
    std::shared_ptr<JTChatGroupSettingVC> push(const std::shared_ptr<JTSessionInfo>& s)
    {
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window->setRootViewController(nav);
        auto vc = JTChatGroupSettingVC::create(s);
        vc->setDelegate(clears);
        nav->pushViewController(vc, false);
        // Read before the loop runs again, so this is whatever grid the screen has at push time,
        // possibly null. `refreshed` compares against it, and holding the pointer keeps a later
        // grid from being given the same address.
        cachedGrid = vc->memberManagerView();
        window->layoutIfNeeded();
        return vc;
    }

    // Waits for the refresh to replace the cached grid with one over the server's answer (the
    // cached members' grid comes off main too, so a new grid alone does not tell).
    bool refreshed(JTChatGroupSettingVC& vc, std::size_t members)
    {
        return settle([&] {
            auto grid = vc.memberManagerView();
            return vc.model()->refreshesShown() > 0 && grid && grid != cachedGrid
                && grid->contacters().size() == members;
        });
    }

    // Depth-first search below `v`; `v` itself is not tested. Null means no sheet is up, which the
    // tests also use as the proof that a tap was blocked or a sheet has gone.
    static std::shared_ptr<ui::ActionSheet> sheetIn(const ui::View& v)
    {
        for (const auto& sub : v.subviews()) {
            if (auto sheet = std::dynamic_pointer_cast<ui::ActionSheet>(sub))
                return sheet;
            if (auto found = sheetIn(*sub))
                return found;
        }
        return nullptr;
    }

    // Empty both when there is no toast label and when its text is empty, so callers can wait for
    // a non-empty result without a null check.
    static std::string toastText()
    {
        auto label = Alert::labelView();
        return label ? label->text() : std::string();
    }

    // The page beneath the settings screen; finding it on top again is how a test knows the screen
    // was left.
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<JTMemberManagerView> cachedGrid;
    std::shared_ptr<ClearLog> clears = std::make_shared<ClearLog>();
};

// Touches on the rows and their switches, through the window as a finger would.

// The switch in the row titled `title`.
std::shared_ptr<ui::Switch> switchOfRow(ui::View& root, const std::string& title)
{
    // The title label and the switch are separate views of one cell, so the search climbs from the
    // label to its cell and then looks down from there. A title that is not shown gives null and
    // skips the loop.
    auto label = ui::drive::findShownByText(root, title);
    for (auto v = label; v; v = v->superview()) {
        if (auto cell = std::dynamic_pointer_cast<ui::TableViewCell>(v))
            return ui::drive::findOf<ui::Switch>(*cell);
    }
    return nullptr;
}

// False when the title is not shown as well as when the tap fails, so one assertion covers both.
bool tapRow(ui::View& root, const std::string& title)
{
    auto label = ui::drive::findShownByText(root, title);
    return label && ui::drive::tap(*label);
}

TEST_F(GroupSettingScreenTest, MemberLeavesThroughTheSheetAndGoesBackToTheList)
{
    auto s = group("2001", kB, { kMe, kB });
    auto vc = push(s);
    ASSERT_TRUE(tapRow(*window, "删除并退出"));
    // The sheet's button has the same title as the row beneath it, so the sheet is fetched first
    // and the tap below is searched for inside it.
    auto sheet = sheetIn(*window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()), "删除并退出");
    ASSERT_TRUE(ui::drive::tapButton(*sheet, "删除并退出"));
    // Leaving needs the server's answer and may wait on timers, so up to two virtual seconds are
    // allowed before the list must be on top.
    ASSERT_TRUE(settle([&] { return nav->topViewController() == root; }, 2));
    EXPECT_EQ(stored("2001"), nullptr);
}

TEST_F(GroupSettingScreenTest, OwnersLeaveIsRefusedAndTheScreenStays)
{
    auto s = group("2001", kMe, { kMe, kB });
    auto vc = push(s);
    vc->leaveTapped();
    auto sheet = sheetIn(*window);
    ASSERT_TRUE(sheet);
    sheet->dismissWithClickedButtonIndex(sheet->destructiveButtonIndex());
    // The refusal arrives as a toast after the server round trip; checking the stack before it
    // shows would pass without proving anything.
    ASSERT_TRUE(settle([&] { return !toastText().empty(); }));
    EXPECT_EQ(nav->topViewController(), vc);
    EXPECT_NE(stored("2001"), nullptr);
    // Cancelling the sheet does nothing.
    vc->leaveTapped();
    auto again = sheetIn(*window);
    ASSERT_TRUE(again);
    again->dismissWithClickedButtonIndex(again->cancelButtonIndex());
    clock_->runUntilIdle();
    // The one exit stanza is the refused first attempt. A count of 2 would mean the cancelled
    // sheet had sent a request too.
    EXPECT_EQ(sentByMe({ "xmlns=\"exit\"" }).size(), 1u);
}

TEST_F(GroupSettingScreenTest, OwnerSeesAddAndRemoveMemberSeesAdd)
{
    struct Case {
        const char* owner;
        long items;
    };
    // Three members plus add and remove make 5 items for the owner; without remove, a plain member
    // has 4.
    for (Case c : { Case { kMe, 5 }, Case { kB, 4 } }) {
        SCOPED_TRACE(c.owner);
        auto s = group(c.owner == std::string(kMe) ? "2001" : "2002", c.owner, { kMe, kB, kC });
        auto vc = push(s);
        ASSERT_TRUE(refreshed(*vc, 3));
        auto& grid = *vc->memberManagerView();
        EXPECT_EQ(grid.numberOfItemsInSection(*grid.collectionView(), 0), c.items);
        // The owner leads the grid whatever the member order. The second case is the telling one:
        // kB stands second in the list passed in but must come first here.
        EXPECT_EQ(
            grid.contacters().front()->contacterID, JTChatGroupSettingModel::contactIDOf(c.owner));
        EXPECT_EQ(vc->tableView()->tableHeaderView(), vc->memberManagerView());
    }
}

TEST_F(GroupSettingScreenTest, EditModeShowsDoneAndBlocksTheRows)
{
    auto s = group("2001", kMe, { kMe, kB, kC });
    auto vc = push(s);
    ASSERT_TRUE(refreshed(*vc, 3));
    auto grid = vc->memberManagerView();
    // With three members at 0 to 2 and the add item at 3, item 4 is the remove item, which starts
    // edit mode.
    grid->didSelectItem(*grid->collectionView(), { 0, 4 });
    ASSERT_TRUE(vc->isEditing());
    ASSERT_TRUE(vc->rightBarButton());
    EXPECT_EQ(vc->rightBarButton()->titleLabel().text(), "完成");
    EXPECT_FALSE(vc->willSelectRow(*vc->tableView(), { 2, 0 }));
    // Called directly, past the row selection, to show that the handler itself refuses while
    // editing. The same call after "完成" must open the sheet.
    vc->clearTapped();
    EXPECT_EQ(sheetIn(*window), nullptr);

    vc->rightBtnPressed();
    // Edit mode is held by both the screen and the grid, so both are checked; one left on would
    // keep rows blocked or the grid in its remove state.
    EXPECT_FALSE(vc->isEditing());
    EXPECT_FALSE(grid->isEditing());
    EXPECT_FALSE(vc->rightBarButton());
    EXPECT_TRUE(vc->willSelectRow(*vc->tableView(), { 2, 0 }));
    vc->clearTapped();
    auto sheet = sheetIn(*window);
    ASSERT_TRUE(sheet);
    sheet->dismissWithClickedButtonIndex(sheet->destructiveButtonIndex());
    EXPECT_EQ(clears->clears, 1);
}

TEST_F(GroupSettingScreenTest, FullGroupRefusesTheAddItem)
{
    // A plus 198 others gives 199 members, which already counts as full. The numbers 20000 to
    // 20197 are distinct, so no two entries could merge and lower the count.
    std::vector<std::string> members { kMe };
    for (int i = 0; i < 198; ++i)
        members.push_back(std::to_string(20000 + i) + "_1001");
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = "2003";
    s->sessionType = 1;
    s->roomInfoModel = std::make_shared<RoomInfoModel>();
    s->roomInfoModel->roomOwner = std::make_shared<RoomMemberModel>(kMe, "");
    for (const auto& m : members)
        s->roomInfoModel->roomMemberList.push_back(std::make_shared<RoomMemberModel>(m, ""));
    // Not on the stand-in: the refresh fails and the cached 199 stay.
    auto vc = push(s);
    vc->addBuddyToGroup();
    EXPECT_EQ(toastText(), "群人数已达上限");
    EXPECT_EQ(vc->presentedViewController(), nullptr);
}

// After a refresh the group's picture is composed from the first members with pictures and kept
// in the conversation's folder; with no member picture nothing is written.
TEST_F(GroupSettingScreenTest, RefreshStoresTheGroupPictureOnlyWhenAMemberHasOne)
{
    int loads = 0;
    // Answers at once with a picture for whoever is asked about, so the count shows how many
    // requests were made, not how many members have a picture.
    JTAvatarNewImageView::setLoader([&](const NSUtil::AvatarContactPtr& c, auto done) {
        ++loads;
        done(ui::Image::placeholder({ 40, 40 }, "avatar"), c, true);
    });
    for (bool withPicture : { false, true }) {
        SCOPED_TRACE(withPicture);
        auto b = contact("10003", "王五");
        // This time stamp is what marks a member as having a picture. B's row alone changes
        // between the rounds, yet with it set all three members are asked for.
        b->avatarUpdateTime = withPicture ? 1500000000 : 0;
        ASSERT_TRUE(JTContactsDatabase::create(kUser, kCorp)->updateLocalContactData({ b }));
        // A separate group per round gives each its own picture path, so a file from one round
        // cannot decide the other.
        const std::string id = withPicture ? "2005" : "2004";
        auto vc = push(group(id, kMe, { kMe, kB, kC }));
        // Drops requests made while the screen was being pushed, so the count covers what follows.
        loads = 0;
        ASSERT_TRUE(refreshed(*vc, 3));
        auto path = JTSaveImage::imagePath(id);
        ASSERT_TRUE(path);
        if (withPicture) {
            // The three members' pictures are asked for and the composite is written.
            ASSERT_TRUE(settle([&] { return std::filesystem::exists(*path); }));
            EXPECT_EQ(loads, 3);
        } else {
            // The decision is made as the refresh lands: nothing asked, nothing written.
            clock_->runUntilIdle();
            EXPECT_EQ(loads, 0);
            EXPECT_FALSE(std::filesystem::exists(*path));
        }
    }
    JTAvatarNewImageView::setLoader(nullptr);
}

// The picture is built off the main thread; when its member pictures come back after the
// screen has closed, or after the owner removed a member, nothing is stored.
TEST_F(GroupSettingScreenTest, GroupPictureOffMainIsDroppedWhenStale)
{
    // The loader is called off the main thread while the test reads `held` on it, so both sides
    // take this lock.
    std::mutex mutex;
    std::vector<std::function<void()>> held;
    std::atomic<bool> loadedOnMain = false;
    JTAvatarNewImageView::setLoader([&](const NSUtil::AvatarContactPtr& c, auto done) {
        // Once true it stays true, so a single request from the main thread fails the check later.
        loadedOnMain = loadedOnMain || foundation::RunLoop::isMainThread();
        std::lock_guard lock(mutex);
        // Keeps the answer back instead of giving it, so the test can make the picture stale first
        // and deliver it afterwards.
        held.push_back([c, done] { done(ui::Image::placeholder({ 40, 40 }, "avatar"), c, true); });
    });
    auto heldCount = [&] {
        std::lock_guard lock(mutex);
        return held.size();
    };
    auto b = contact("10003", "王五");
    b->avatarUpdateTime = 1500000000;
    ASSERT_TRUE(JTContactsDatabase::create(kUser, kCorp)->updateLocalContactData({ b }));

    enum class Then { Closed, MemberRemoved };
    for (Then then : { Then::Closed, Then::MemberRemoved }) {
        SCOPED_TRACE(then == Then::Closed ? "closed" : "member removed");
        const std::string id = then == Then::Closed ? "2006" : "2007";
        auto vc = push(group(id, kMe, { kMe, kB, kC }));
        ASSERT_TRUE(refreshed(*vc, 3));
        ASSERT_TRUE(settle([&] { return heldCount() >= 3; }));
        // The wait above ends at three or more; running the loop once more lets a surplus request
        // turn up before the exact count is checked.
        clock_->runUntilIdle();
        ASSERT_EQ(heldCount(), 3u) << "one picture request per member shown";
        EXPECT_FALSE(loadedOnMain);
        if (then == Then::Closed) {
            nav->popViewController(false);
            // Popping releases the stack's reference and this drops the test's own, so neither
            // keeps the closed screen alive when the answers arrive.
            vc.reset();
        } else {
            bool removed = false;
            // Takes the contact number without the corporation suffix: "10005", not kC's
            // "10005_1001". The answers stay held until the server has confirmed the removal.
            vc->model()->removeMember("10005", [&](bool ok) { removed = ok; });
            ASSERT_TRUE(settle([&] { return removed; }));
        }
        std::vector<std::function<void()>> now;
        {
            std::lock_guard lock(mutex);
            // Swapped out under the lock but run after it is released, since a callback that asked
            // for another picture would lock the mutex again and hang. It also empties `held`, so
            // the next round counts from zero.
            now.swap(held);
        }
        for (auto& f : now)
            f();
        clock_->runUntilIdle();
        clock_->runUntilIdle();
        auto path = JTSaveImage::imagePath(id);
        ASSERT_TRUE(path);
        EXPECT_FALSE(std::filesystem::exists(*path));
    }
    JTAvatarNewImageView::setLoader(nullptr);
}

TEST_F(GroupSettingScreenTest, SwitchTouchesPinAndSilenceAndAreStored)
{
    // Listening starts before the group is stored and the screen pushed, so the count of 2 below
    // also shows that neither of those posts an edit.
    PostLog edits({ "Session_Edit" }, "sessionEdit");
    auto s = group("2001", kMe, { kMe, kB });
    auto vc = push(s);
    ASSERT_TRUE(refreshed(*vc, 2));
    for (const char* row : { "置顶聊天", "静音聊天" }) {
        SCOPED_TRACE(row);
        auto sw = switchOfRow(*window, row);
        ASSERT_TRUE(sw);
        EXPECT_FALSE(sw->isOn());
        ASSERT_TRUE(ui::drive::tap(*sw));
        EXPECT_TRUE(sw->isOn());
    }
    // `s` is the object handed to the screen and is changed in place; the copy read back below
    // shows that the change reached the database as well.
    EXPECT_TRUE(s->isTop);
    EXPECT_TRUE(s->isSilence);
    EXPECT_EQ(edits.posts.size(), 2u);
    auto kept = stored("2001");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isTop);
    EXPECT_TRUE(kept->isSilence);

    // Off again by touch.
    ASSERT_TRUE(ui::drive::tap(*switchOfRow(*window, "置顶聊天")));
    EXPECT_FALSE(s->isTop);
    EXPECT_FALSE(stored("2001")->isTop);
}

TEST_F(GroupSettingScreenTest, ClearRowAsksThroughTheSheetButtons)
{
    auto vc = push(group("2001", kMe, { kMe, kB }));
    ASSERT_TRUE(refreshed(*vc, 2));
    struct Case {
        const char* button;
        int clears;
    };
    // Both rounds use one screen and one counter, so the expected values are running totals:
    // cancelling leaves 0, confirming makes it 1.
    for (Case c : { Case { "取消", 0 }, Case { "清空聊天记录", 1 } }) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(tapRow(*window, "清空聊天记录"));
        ASSERT_TRUE(sheetIn(*window));
        ASSERT_TRUE(ui::drive::tapButton(*window, c.button));
        clock_->runUntilIdle();
        EXPECT_EQ(clears->clears, c.clears);
        // The sheet must be gone before the next round, which looks up the row by a title the
        // sheet's button shares.
        EXPECT_FALSE(sheetIn(*window));
    }
}

TEST_F(GroupSettingScreenTest, RenameRowOpensTheEditPageWhoseSaveRenames)
{
    auto b = peer(kB);
    ASSERT_TRUE(b);
    auto s = group("2001", kMe, { kMe, kB });
    auto vc = push(s);
    ASSERT_TRUE(refreshed(*vc, 2));
    ASSERT_TRUE(tapRow(*window, "群聊名称"));
    clock_->runUntilIdle();
    auto page = std::dynamic_pointer_cast<JTTextFiledVC>(nav->topViewController());
    ASSERT_TRUE(page);
    // The tap gives the field the focus, as the typing below goes to the window and not to a named
    // field. The old name is kept, so typing "2" turns "晚饭" into "晚饭2".
    ASSERT_TRUE(ui::drive::tap(*page->textField()));
    ASSERT_TRUE(ui::drive::typeText(*window, "2"));
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    ASSERT_TRUE(settle([&] { return s->sessionName == "晚饭2"; }, 2));
    // The name changes before the page is known to have closed, so the return to the settings
    // screen gets a wait of its own.
    ASSERT_TRUE(settle([&] { return nav->topViewController() == vc; }, 2));
    // Lays the table out again so that the row's new text can be found as shown.
    window->layoutIfNeeded();
    EXPECT_TRUE(ui::drive::findShownByText(*window, "晚饭2"));
    EXPECT_EQ(stored("2001")->sessionName, "晚饭2");
}

TEST_F(GroupSettingScreenTest, GridTouchesAddEditAndOpenAMember)
{
    auto vc = push(group("2001", kMe, { kMe, kB, kC }));
    ASSERT_TRUE(refreshed(*vc, 3));
    auto grid = vc->memberManagerView();
    // Looks the cell up afresh at each use instead of keeping one across edit mode and page
    // changes. Items 0 to 2 are members, 3 is add and 4 is remove.
    auto item = [&](long i) { return grid->collectionView()->cellForItemAtIndexPath({ 0, i }); };

    // The remove item: edit mode and "完成", which a touch ends.
    ASSERT_TRUE(item(4));
    ASSERT_TRUE(ui::drive::tap(*item(4)));
    EXPECT_TRUE(vc->isEditing());
    ASSERT_TRUE(ui::drive::tapButton(*window, "完成"));
    EXPECT_FALSE(vc->isEditing());
    EXPECT_FALSE(grid->isEditing());

    // A member: his contact page.
    ASSERT_TRUE(ui::drive::tap(*item(1)));
    clock_->runUntilIdle();
    EXPECT_TRUE(std::dynamic_pointer_cast<JTContactsDetailVC>(nav->topViewController()));
    // The settings screen has to be on top again before its add item can be touched.
    nav->popViewController(false);

    // The add item: the people picker.
    ASSERT_TRUE(ui::drive::tap(*item(3)));
    clock_->runUntilIdle();
    // The picker is presented over the screen inside a navigation controller of its own, so it is
    // looked for there and not on `nav`.
    auto presented
        = std::dynamic_pointer_cast<ui::NavigationController>(vc->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(std::dynamic_pointer_cast<JTContactSelectorVC>(presented->topViewController()));
}

}  // namespace
}  // namespace chatsettingtest
