// The member grid over a room record and the contacts store: items for owner and member, members
// missing from the store, edit mode with its notifications, badges and jiggles, and removal.
#include "app/UI/chat/JTMemberManagerView.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/chat/JTMemberCollectionViewCell.h"
#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "tests/app/UI/chat/ChatTestSupport.h"

#include "platform/device/Analytics.h"
#include "platform/ui/AlertView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct DelegateLog : JTMemberManagerViewDelegate {
    std::vector<std::string> calls;
    void showContacterDetail(const std::shared_ptr<JTContacter>& c) override
    {
        calls.push_back("detail:" + (c ? c->contacterID : std::string("-")));
    }
    void addBuddyToGroup() override { calls.push_back("add"); }
    void groupMemberEditBegin() override { calls.push_back("begin"); }
    void groupMemberEditEnd() override { calls.push_back("end"); }
};

class MemberManagerViewTest : public chattest::ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        auto store = JTContactsDatabase::create(chattest::kUser, chattest::kCorp);
        ASSERT_NE(store, nullptr);
        for (auto [id, name] :
            { std::pair { "10001", "我" }, { "10005", "赵六" }, { "10007", "孙七" } }) {
            auto c = std::make_shared<JTContacter>();
            c->contacterID = id;
            c->corpID = 1001;
            c->name = name;
            ASSERT_TRUE(store->insertItemLocalContactData(c));
        }
    }

    // A room owned by `owner` with `members` (IM user names), owner first.
    static std::shared_ptr<RoomInfoModel> room(
        const std::string& owner, const std::vector<std::string>& members)
    {
        auto r = std::make_shared<RoomInfoModel>();
        r->roomJid = "2001";
        r->roomOwner = std::make_shared<RoomMemberModel>(owner, "");
        for (const auto& m : members)
            r->roomMemberList.push_back(std::make_shared<RoomMemberModel>(m, ""));
        return r;
    }

    std::shared_ptr<JTMemberManagerView> grid(const std::shared_ptr<RoomInfoModel>& r)
    {
        auto v = JTMemberManagerView::create(r, delegate, [this](const std::string& id, auto done) {
            removals.push_back(id);
            pending = std::move(done);
        });
        window->addSubview(v);
        v->layoutIfNeeded();
        return v;
    }

    static void tap(JTMemberManagerView& v, long item)
    {
        v.didSelectItem(*v.collectionView(), { 0, item });
    }

    static std::shared_ptr<JTMemberCollectionViewCell> cell(JTMemberManagerView& v, long item)
    {
        return std::static_pointer_cast<JTMemberCollectionViewCell>(
            v.collectionView()->cellForItemAtIndexPath({ 0, item }));
    }

    std::shared_ptr<DelegateLog> delegate = std::make_shared<DelegateLog>();
    std::vector<std::string> removals;
    std::function<void(bool)> pending;
};

TEST_F(MemberManagerViewTest, OwnerGetsAddAndRemoveOthersOnlyAdd)
{
    struct Case {
        const char* owner;
        std::vector<std::string> members;
        long members_shown;
        long items;
    };
    // 10004 is not in the contacts store: no item, not counted.
    for (const Case& c : {
             Case { "10001_1001", { "10001_1001", "10003_1001", "10005_1001" }, 3, 5 },
             Case { "10003_1001", { "10003_1001", "10001_1001", "10005_1001" }, 3, 4 },
             Case { "10001_1001",
                 { "10001_1001", "10004_1001", "10003_1001", "10005_1001", "10007_1001" }, 4, 6 },
             Case { "10001_1001", { "10001_1001" }, 1, 3 },
             Case { "nounderscore", { "nounderscore", "", "10003_1001" }, 1, 2 },
         }) {
        SCOPED_TRACE(c.owner + std::string(" ") + std::to_string(c.members.size()));
        auto v = grid(room(c.owner, c.members));
        EXPECT_EQ(v->numberOfItemsInSection(*v->collectionView(), 0), c.items);
        EXPECT_EQ(static_cast<long>(v->contacters().size()), c.members_shown);
        EXPECT_EQ(v->countText(), "群成员" + std::to_string(c.members_shown) + "人");
        // Sized to show every item without scrolling.
        EXPECT_GE(v->frame().size.height, 32 + 55);
        EXPECT_EQ(v->collectionView()->indexPathsForVisibleItems().size(), std::size_t(c.items));
        v->removeFromSuperview();
    }
}

// The name under an avatar is as tall as its glyphs and ends inside its item, so neither the
// label nor the grid's edge cuts it.
TEST_F(MemberManagerViewTest, MemberNamesFitTheirItems)
{
    auto v = grid(room("10001_1001", { "10001_1001", "10003_1001" }));
    auto items = v->collectionView()->visibleCells();
    ASSERT_FALSE(items.empty());
    int named = 0;
    for (const auto& item : items) {
        auto cell = std::dynamic_pointer_cast<JTMemberCollectionViewCell>(item);
        if (!cell || cell->name().empty())
            continue;
        ++named;
        ui::Rect name = cell->nameLabel()->frame();
        SCOPED_TRACE(cell->name());
        EXPECT_GE(name.height(), std::ceil(cell->nameLabel()->font().lineHeight()));
        EXPECT_LE(name.maxY(), cell->bounds().height());
        EXPECT_GE(name.y(), 40);  // under the avatar
    }
    EXPECT_EQ(named, 2);
}

// A hostile detail of 5,000 entries, most unknown and some repeated: only known people, once each.
TEST_F(MemberManagerViewTest, HugeMemberListShowsKnownPeopleOnce)
{
    std::vector<std::string> members { "10001_1001" };
    for (int i = 0; i < 5000; ++i)
        members.push_back(i % 1000 == 0 ? "10005_1001" : std::to_string(200000 + i) + "_1001");
    auto v = grid(room("10001_1001", members));
    EXPECT_EQ(v->contacters().size(), 2u);
    EXPECT_EQ(v->countText(), "群成员2人");
    EXPECT_EQ(v->numberOfItemsInSection(*v->collectionView(), 0), 4);
}

TEST_F(MemberManagerViewTest, EditModeJigglesMembersButNeverTheOwnerOrTheTwoButtons)
{
    auto v = grid(room("10001_1001", { "10001_1001", "10003_1001", "10005_1001" }));
    chattest::ChatTest::Recorder posts({ kGroupMemberEditBeginNtf, kGroupMemberEditEndNtf });
    tap(*v, 4);  // the remove item
    ASSERT_TRUE(v->isEditing());
    EXPECT_EQ(delegate->calls, std::vector<std::string> { "begin" });
    struct Case {
        long item;
        bool jiggles;
    };
    for (Case c : { Case { 0, false }, Case { 1, true }, Case { 2, true }, Case { 3, false },
             Case { 4, false } }) {
        SCOPED_TRACE(c.item);
        auto cl = cell(*v, c.item);
        ASSERT_TRUE(cl);
        EXPECT_EQ(cl->isJiggling(), c.jiggles);
        EXPECT_EQ(cl->isBadgeShown(), c.jiggles);
    }
    // The jiggle: -a, +a, -a with a of 2.5, 3 or 3.5 degrees, 0.2 s a cycle, endless.
    const auto& jiggle
        = cell(*v, 1)->contentViewPtr()->animations().at(JTMemberCollectionViewCell::kJiggleKey);
    ASSERT_EQ(jiggle.values.size(), 3u);
    const double k = jiggle.values[1] * 360 / 3.14159265358979;
    EXPECT_TRUE(std::abs(k - 5) < 1e-6 || std::abs(k - 6) < 1e-6 || std::abs(k - 7) < 1e-6) << k;
    EXPECT_DOUBLE_EQ(jiggle.values[0], -jiggle.values[1]);
    EXPECT_DOUBLE_EQ(jiggle.values[2], -jiggle.values[1]);
    EXPECT_DOUBLE_EQ(jiggle.duration, 0.2);
    EXPECT_TRUE(std::isinf(jiggle.repeatCount));

    // Cells configured while the grid edits take its mode.
    v->collectionView()->reloadData();
    v->layoutIfNeeded();
    EXPECT_TRUE(cell(*v, 1)->isJiggling());
    EXPECT_FALSE(cell(*v, 0)->isJiggling());
    EXPECT_FALSE(cell(*v, 3)->isJiggling());

    // In edit mode the owner's item asks nothing and the add item does nothing.
    tap(*v, 0);
    tap(*v, 3);
    EXPECT_EQ(ui::AlertView::current(), nullptr);
    EXPECT_EQ(delegate->calls, std::vector<std::string> { "begin" });

    tap(*v, 4);
    EXPECT_FALSE(v->isEditing());
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "begin", "end" }));
    EXPECT_EQ(posts.posts,
        (std::vector<std::string> { "groupMemberEditBeginNtf:", "groupMemberEditEndNtf:" }));
    for (long i = 0; i < 5; ++i) {
        EXPECT_FALSE(cell(*v, i)->isJiggling()) << i;
        EXPECT_FALSE(cell(*v, i)->isBadgeShown()) << i;
    }
}

TEST_F(MemberManagerViewTest, TapsOutsideEditModeGoToTheDelegate)
{
    device::Analytics::resetShared();
    auto v = grid(room("10003_1001", { "10003_1001", "10001_1001" }));
    tap(*v, 1);
    tap(*v, 2);  // the add item; no remove item for a member
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "detail:10001", "add" }));
    EXPECT_FALSE(v->isEditing());
    ASSERT_EQ(device::Analytics::shared()->events().size(), 1u);
    EXPECT_EQ(device::Analytics::shared()->events()[0].name, "Add_Member");

    // The delegate is gone: nothing happens and nothing is recorded.
    delegate.reset();
    tap(*v, 0);
    tap(*v, 2);
    EXPECT_EQ(device::Analytics::shared()->events().size(), 1u);
    device::Analytics::resetShared();
}

// The member after one missing from the contacts store goes, from both lists, and edit mode stays.
TEST_F(MemberManagerViewTest, ConfirmedRemovalDropsExactlyThatMember)
{
    auto r = room("10001_1001", { "10001_1001", "10004_1001", "10005_1001", "10007_1001" });
    auto v = grid(r);
    tap(*v, 4);  // the remove item: n = 3 (10004 is missing)
    ASSERT_TRUE(v->isEditing());
    tap(*v, 1);
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "赵六");
    EXPECT_EQ(alert->message(), "确定移除成员？");
    alert->dismissWithClickedButtonIndex(1);
    ASSERT_EQ(removals, std::vector<std::string> { "10005" });
    ASSERT_TRUE(pending);
    pending(true);
    ASSERT_EQ(v->contacters().size(), 2u);
    EXPECT_EQ(v->contacters()[0]->contacterID, "10001");
    EXPECT_EQ(v->contacters()[1]->contacterID, "10007");
    EXPECT_EQ(v->countText(), "群成员2人");
    EXPECT_EQ(v->numberOfItemsInSection(*v->collectionView(), 0), 4);
    EXPECT_TRUE(v->isEditing());
    EXPECT_TRUE(cell(*v, 1)->isJiggling());
}

TEST_F(MemberManagerViewTest, CancelledOrRefusedRemovalKeepsTheMember)
{
    auto v = grid(room("10001_1001", { "10001_1001", "10005_1001" }));
    tap(*v, 3);
    tap(*v, 1);
    ASSERT_TRUE(ui::AlertView::current());
    ui::AlertView::current()->dismissWithClickedButtonIndex(0);
    EXPECT_TRUE(removals.empty());
    tap(*v, 1);
    ui::AlertView::current()->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(pending);
    pending(false);
    EXPECT_EQ(v->contacters().size(), 2u);
    EXPECT_EQ(v->countText(), "群成员2人");
}

}  // namespace

// A group of 300 known people: the grid is as high as all its items, but only the part the
// screen shows has cells, wherever the host scrolls to.
TEST_F(MemberManagerViewTest, ALargeGroupHasCellsForTheShownPartOnly)
{
    auto store = JTContactsDatabase::create(chattest::kUser, chattest::kCorp);
    JTContactsDatabase::Contacts people;
    std::vector<std::string> members { "10001_1001" };
    for (int i = 0; i < 300; ++i) {
        auto c = std::make_shared<JTContacter>();
        c->contacterID = std::to_string(300000 + i);
        c->corpID = 1001;
        c->name = "成员" + std::to_string(i);
        people.push_back(c);
        members.push_back(c->contacterID + "_1001");
    }
    ASSERT_TRUE(store->updateLocalContactData(people));
    auto v = grid(room("10001_1001", members));
    ASSERT_EQ(v->contacters().size(), 301u);
    const long items = v->numberOfItemsInSection(*v->collectionView(), 0);
    // Six items a row, 65 points a row, under the 32-point header.
    const double whole = v->frame().height();
    EXPECT_GE(whole, 32 + 51 * 65 - 10);

    struct Case {
        double top;
        long first, last;  // items that must have cells
    };
    const double screen = 667;
    for (Case c : { Case { 0, 0, 5 }, Case { 1300, 120, 125 },
             Case { whole - screen, items - 1, items - 1 } }) {
        SCOPED_TRACE(c.top);
        v->showPart(c.top, screen);
        const auto shown = v->collectionView()->indexPathsForVisibleItems();
        // At most the rows that meet the part, partly shown ones at both ends included.
        EXPECT_LE(shown.size(), std::size_t(6 * (screen / 65 + 2)));
        EXPECT_TRUE(cell(*v, c.first));
        EXPECT_TRUE(cell(*v, c.last));
        // The cells sit where the whole grid puts them, in the host's coordinates.
        auto placed = v->collectionView()->convertRectTo(cell(*v, c.first)->frame(), v.get());
        EXPECT_GE(placed.minY(), c.top - 65);
        EXPECT_LE(placed.maxY(), c.top + screen + 65);
    }
    EXPECT_FALSE(cell(*v, 0)) << "the top row left the screen and keeps no cell";
}
