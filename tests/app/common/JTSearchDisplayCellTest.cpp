/*
 * Builds search result rows straight from hit records and checks the labels, highlight ranges,
 * avatars and bottom line they come out with, then sends a session through the keyed archive and
 * back. The hit's searchType decides which record a row reads: sessionInfo for 0, contacter for 1,
 * taskInfo for 2. The row tests share a fixture that installs a fixed user and an avatar loader,
 * both static state that teardown has to reset along with the remembered row contacts. The archive
 * test stands apart from the fixture and depends on the models being registered first.
 */
#include "app/common/JTSearchDisplayCell.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/JTAvatarImageView.h"
#include "app/common/JTGroupAvatarView.h"
#include "app/common/JTRowContacts.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/ui/TableView.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <string>
#include <vector>

namespace {

const ui::Color kHighlight = ui::Color::rgb(92, 154, 254);

// The corp ID agrees with corpID 12 of the person stored below and with the "7_12" session ID;
// change them together.
class FixedUser : public JTCurrentUserProvider {
public:
    std::string userID() const override { return "1001"; }
    std::string corpID() const override { return "12"; }
};

// The colour runs of a label's attributed text.
std::vector<foundation::TextRange> highlighted(const ui::Label& label)
{
    std::vector<foundation::TextRange> out;
    // A label without attributed text gives an empty list, just like one whose runs have other
    // colours, so an empty result does not tell the two apart.
    if (!label.attributedText())
        return out;
    for (const auto& run : label.attributedText()->runs())
        if (run.color && *run.color == kHighlight)
            out.push_back(run.range);
    return out;
}

class JTSearchDisplayCellTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        JTCurrentUserProvider::install(std::make_shared<FixedUser>());
        // This loader drops its completion, so no picture ever arrives and rows are checked as
        // they stand without one.
        JTAvatarImageView::setLoader(
            [](const NSUtil::AvatarContactPtr&, JTAvatarImageView::Completion) {});
    }
    void TearDown() override
    {
        // Remembered contacts outlive a cell, so without this a later test could be handed a
        // person read from this test's store.
        JTRowContacts::forget();
        JTAvatarImageView::setLoader(nullptr);
        JTCurrentUserProvider::install(nullptr);
        UiTest::TearDown();
    }
    testsupport::TempHome home;
};

TEST_F(JTSearchDisplayCellTest, ContactRowHighlightsTheFirstOccurrenceOnly)
{
    auto contact = std::make_shared<JTContacter>();
    contact->contacterID = "7";
    // The key occurs at 0 and again at 2. Highlighting both would add a { 2, 2 } run. Ranges count
    // characters, not UTF-8 bytes, or the first would be six long.
    contact->name = "张三张三";
    contact->phone = "13800001111";
    JTSearchResultObject hit;
    hit.searchType = 1;
    hit.searchKey = "张三";
    hit.contacter = contact;
    auto shared = std::make_shared<JTSearchDisplayCell>(
        ui::TableViewCellStyle::Default, "search", hit, true);
    JTSearchDisplayCell& cell = *shared;
    EXPECT_EQ(cell.nameLabel()->text(), "张三张三");
    EXPECT_EQ(highlighted(*cell.nameLabel()), (std::vector<foundation::TextRange> { { 0, 2 } }));
    // The phone does not contain the key: no highlight.
    EXPECT_EQ(cell.detailLabel()->text(), "13800001111");
    EXPECT_TRUE(highlighted(*cell.detailLabel()).empty());
    ASSERT_TRUE(cell.avatarImageView());
    // The numbers fit a row 55 points high: 7.5 + 40 + 7.5 centres the avatar, and 54.5 + 0.5 puts
    // the line on the bottom edge. They are read before the cell is given a frame.
    EXPECT_EQ(cell.avatarImageView()->frame(), (ui::Rect { 15, 7.5, 40, 40 }));
    EXPECT_FALSE(cell.bottomLine()->isHidden());
    EXPECT_EQ(cell.bottomLine()->frame(), (ui::Rect { 15, 54.5, 345, 0.5 }));

    cell.setFrame({ 0, 0, 375, JTSearchDisplayCell::kRowHeight });
    window->addSubview(shared);
    saveArtifact(*window, "search-cell", "common");
}

TEST_F(JTSearchDisplayCellTest, TaskRowHasOneCentredLine)
{
    auto task = std::make_shared<JTTaskInfo>();
    task->name = "周报提交";
    // No contact "404" is stored by this test, so the row must come out without a record of the
    // task's creator.
    task->creatorID = "404";
    JTSearchResultObject hit;
    hit.searchType = 2;
    hit.searchKey = "周报";
    hit.taskInfo = task;
    JTSearchDisplayCell cell(ui::TableViewCellStyle::Default, "search", hit, false);
    EXPECT_EQ(cell.nameLabel()->frame(), (ui::Rect { 70, 19, 240, 16 }));
    EXPECT_EQ(highlighted(*cell.nameLabel()), (std::vector<foundation::TextRange> { { 0, 2 } }));
    EXPECT_EQ(cell.detailLabel()->text(), "");
    EXPECT_TRUE(cell.bottomLine()->isHidden());
}

TEST_F(JTSearchDisplayCellTest, GroupConversationRowShowsTheMemberTriangle)
{
    auto session = std::make_shared<JTSessionInfo>("room@group");
    session->sessionName = "项目群";
    session->roomInfoModel = std::make_shared<RoomInfoModel>();
    JTSearchResultObject hit;
    hit.searchType = 0;
    hit.searchKey = "群";
    hit.detailText = "张三: 明天开会";
    hit.sessionInfo = session;
    JTSearchDisplayCell cell(ui::TableViewCellStyle::Default, "search", hit, true);
    EXPECT_TRUE(cell.groupAvatarView());
    EXPECT_FALSE(cell.avatarImageView());
    EXPECT_EQ(highlighted(*cell.nameLabel()), (std::vector<foundation::TextRange> { { 2, 1 } }));
    EXPECT_EQ(cell.detailLabel()->text(), "张三: 明天开会");
}

// Every keystroke builds its rows again: rows of the same person share one record read from
// the store, and a row built after the contacts changed shows the change.
TEST_F(JTSearchDisplayCellTest, RowsShareTheirPersonUntilTheContactsChange)
{
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    auto person = std::make_shared<JTContacter>();
    person->contacterID = "7";
    person->corpID = 12;
    person->name = "张三";
    ASSERT_TRUE(store->insertItemLocalContactData(person));
    auto task = std::make_shared<JTTaskInfo>();
    task->name = "周报";
    task->creatorID = "7";
    auto session = std::make_shared<JTSessionInfo>();
    session->sessionID = session->buddyID = "7_12";
    session->contacterID = "7";

    // The cell is gone when this returns, so two calls yielding the same record cannot owe it to a
    // living row. The hit carries both task and session, and the type alone decides whether
    // creatorID or contacterID leads to person "7".
    auto avatarOf = [&](std::uint64_t type) {
        JTSearchResultObject hit;
        hit.searchType = type;
        hit.searchKey = "周";
        hit.taskInfo = task;
        hit.sessionInfo = session;
        JTSearchDisplayCell cell(ui::TableViewCellStyle::Default, "search", hit, true);
        return cell.avatarImageView() ? cell.avatarImageView()->contacter() : nullptr;
    };
    for (std::uint64_t type :
        { std::uint64_t(JTSearchType::Session), std::uint64_t(JTSearchType::Task) }) {
        SCOPED_TRACE(type);
        JTRowContacts::forget();
        auto first = avatarOf(type);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->name, "张三");
        // Compares pointers: the second row must get the same object, not an equal copy.
        EXPECT_EQ(avatarOf(type), first);

        person->name = "张三丰";
        ASSERT_TRUE(store->insertItemLocalContactData(person));
        auto after = avatarOf(type);
        ASSERT_TRUE(after);
        // The old record is still held by first, so a newly read one cannot reuse its address and
        // the comparison is meaningful.
        EXPECT_NE(after, first);
        EXPECT_EQ(after->name, "张三丰");
        // Puts the old name back, because the next type in the loop again expects "张三" from its
        // first row.
        person->name = "张三";
        ASSERT_TRUE(store->insertItemLocalContactData(person));
    }
}

TEST_F(JTSearchDisplayCellTest, UnknownKindShowsEmptyLabels)
{
    JTSearchResultObject hit;
    hit.searchType = 9;
    JTSearchDisplayCell cell(ui::TableViewCellStyle::Default, "search", hit, true);
    EXPECT_EQ(cell.nameLabel()->text(), "");
    EXPECT_FALSE(cell.avatarImageView());
    EXPECT_FALSE(cell.groupAvatarView());
}

TEST(JTSessionInfoTest, ArchiveKeepsTheRoomAndItsMembers)
{
    registerJTModels();
    auto session = std::make_shared<JTSessionInfo>("room1");
    session->sessionName = "项目群";
    session->unReadCount = 3;
    session->isTop = true;
    session->roomInfoModel = std::make_shared<RoomInfoModel>();
    session->roomInfoModel->roomJid = "room1";
    session->roomInfoModel->roomMemberList = { std::make_shared<RoomMemberModel>("7_12", "张三") };
    auto message = std::make_shared<MessageModel>();
    session->messageArray.push_back(message);

    auto archived = foundation::ModelRegistry::shared().archiveDictionary(*session);
    // Pins the underscored key names themselves. A renamed key would still pass the round trip
    // below, since writing and reading would change together.
    EXPECT_TRUE(archived.contains("_sessionID"));
    EXPECT_TRUE(archived.contains("_roomInfoModel"));
    auto data = foundation::KeyedArchiver::archivedObject(session);
    ASSERT_TRUE(data);
    auto back = foundation::KeyedArchiver::unarchiveObject<JTSessionInfo>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sessionID, "room1");
    // The test does not set buddyID itself; it must come back equal to the ID given to the
    // constructor.
    EXPECT_EQ(back->buddyID, "room1");
    EXPECT_TRUE(back->isGroup());
    EXPECT_EQ(back->sessionName, "项目群");
    EXPECT_EQ(back->unReadCount, 3);
    EXPECT_TRUE(back->isTop);
    ASSERT_TRUE(back->roomInfoModel);
    ASSERT_EQ(back->roomInfoModel->roomMemberList.size(), 1u);
    EXPECT_EQ(back->roomInfoModel->roomMemberList[0]->userName, "7_12");
    EXPECT_EQ(back->messageArray.size(), 1u);
}

}  // namespace
