// Switching corps, the corp account page, the member list and member editing against the
// stand-in.
#include "app/UI/corp/JTChangeCorpVC.h"
#include "app/UI/corp/JTChangeMemberInfoVC.h"
#include "app/UI/corp/JTCorpAccountVC.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/corp/JTCreateCorpVC.h"
#include "app/UI/corp/JTInviteFriendVC.h"
#include "app/UI/corp/JTSelectCorpVC.h"

#include "tests/app/UI/corp/CorpScreensTestSupport.h"

#include "app/contacts/JTContactsDatabase.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TableViewCell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace corpuitest {
namespace {

// Drives the corp account, switching, member list and member editing pages by tapping their rows
// and buttons. Results are checked in the view tree, in the requests the test server recorded, in
// the local stores and in the counters of posted notifications. A test that needs the server signs
// in first, opens its page and waits for loading to end before it touches a row. Leaving,
// dissolving and removing go through an alert, where button 1 confirms and button 0 cancels. Waits
// end on the first sign of a result, and the network is settled before exact counts are compared,
// so a second post or request would show.
class CorpAccountScreensTest : public CorpScreensTest {
protected:
    // Returns the page only after loading and layout are over, because the rows depend on the corp
    // info that loading brings and callers address them by index.
    std::shared_ptr<JTCorpAccountVC> openAccount()
    {
        auto page = std::make_shared<JTCorpAccountVC>();
        open(page);
        waitForLoading();
        settle();
        return page;
    }
    // Flattens the sections into one list, so a comparison checks order and text but not where a
    // section begins. A row without a cell gives "?", which fails the comparison instead of
    // crashing.
    std::vector<std::string> rowTexts(ui::TableView& table)
    {
        std::vector<std::string> out;
        for (long s = 0; s < table.numberOfSections(); ++s) {
            for (long r = 0; r < table.numberOfRowsInSection(s); ++r) {
                auto cell = table.cellForRowAtIndexPath({ s, r });
                out.push_back(cell ? cell->textLabel().text() : "?");
            }
        }
        return out;
    }
    // How many of the current corp's departments list `userID` in the store.
    static int departmentsListing(const std::string& userID)
    {
        auto store = JTContactsDatabase::create();
        if (!store)
            return -1;
        // Counts matches over all departments, so a person listed by two of them gives 2. The -1
        // for a store that did not open differs from 0, so a check for "no department" cannot pass
        // on a missing store.
        int n = 0;
        for (const auto& dept : store->getDeptsWithCorpID(currentCorp())) {
            for (const auto& c : store->getLocalContactsWithDeptID(dept->deptID))
                n += c->contacterID == userID ? 1 : 0;
        }
        return n;
    }
    // Returns void because the fatal assertions need it. They leave only this helper, so the
    // calling test records the failure but goes on with its next line.
    void tapRow(ui::TableView& table, ui::IndexPath path)
    {
        auto cell = table.cellForRowAtIndexPath(path);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(ui::drive::tap(*cell));
        settle();
    }
};

TEST_F(CorpAccountScreensTest, RowsFollowTheRole)
{
    struct Case {
        const char* phone;
        const char* password;
        std::vector<std::string> rows;
    };
    for (const Case& c :
        { Case { kZhangPhone, kZhangPassword, { "团队", "管理团队成员", "删除团队" } },
            Case { kLiPhone, kLiPassword, { "团队", "退出团队" } } }) {
        SCOPED_TRACE(c.phone);
        // Both accounts run in one test body, so each round starts signed out and takes nothing
        // over from the account before.
        servicetest::startSignedOut();
        // The assertions inside signIn end only signIn itself. This wrapper ends the test as well,
        // so no page is opened without a session.
        ASSERT_NO_FATAL_FAILURE(signIn(c.phone, c.password, "1001"));
        auto page = openAccount();
        EXPECT_EQ(rowTexts(*page->tableView()), c.rows);
        EXPECT_TRUE(ui::drive::findShownByText(*page->view(), "橙子科技有限公司"));
    }
}

TEST_F(CorpAccountScreensTest, LeavingTheOnlyCorpSignsOut)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kLiPhone, kLiPassword, "1001"));
    auto page = openAccount();
    // Section 0 has one row for a plain member and two for an administrator, so the row that
    // leaves or dissolves the corp is section 1, row 0 for both roles.
    tapRow(*page->tableView(), { 1, 0 });
    ASSERT_EQ(alertTitle(), JTCorpAccountVC::kExitQuestion);
    ui::AlertView::current()->dismissWithClickedButtonIndex(1);
    // Ends on an alert as well, so a refused departure reaches the counts below at once instead of
    // using up the whole wait.
    ASSERT_TRUE(wait([&] { return logoutPosts > 0 || ui::AlertView::current(); }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(logoutPosts, 1);
    EXPECT_EQ(changeCorpPosts, 0);
    EXPECT_EQ(received("DELETE /rizi_za/v1/user/corps/1001"), 1);
}

TEST_F(CorpAccountScreensTest, CancellingTheConfirmationChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kLiPhone, kLiPassword, "1001"));
    auto page = openAccount();
    tapRow(*page->tableView(), { 1, 0 });
    ui::AlertView::current()->dismissWithClickedButtonIndex(0);
    // Gives the page a chance to act on the answer before the zero count is taken.
    settle();
    EXPECT_EQ(received("DELETE"), 0);
    EXPECT_EQ(currentCorp(), "1001");
}

TEST_F(CorpAccountScreensTest, DissolvingOneOfTwoCorpsOffersThePicker)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    auto page = openAccount();
    tapRow(*page->tableView(), { 1, 0 });
    ASSERT_EQ(alertTitle(), JTCorpAccountVC::kDeleteQuestion);
    ui::AlertView::current()->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(wait([&] { return page->presentedViewController() != nullptr; }));
    settle();
    // Of 张伟's two corps, 1001 is dissolved, so the picker must hold 1002 alone. The type is
    // checked first because another presented page would have no corps to read.
    auto picker = std::dynamic_pointer_cast<JTSelectCorpVC>(page->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->corps());
    ASSERT_EQ(picker->corps()->size(), 1u);
    EXPECT_EQ((*picker->corps())[0]->corpID, "1002");
    ASSERT_TRUE(ui::drive::tap(*ui::drive::findShownByText(*picker->view(), "蓝海贸易有限公司")));
    ASSERT_TRUE(wait([&] { return changeCorpPosts > 0; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(changeCorpPosts, 1);
    EXPECT_EQ(currentCorp(), "1002");
    // 李娜 can no longer enter the dissolved corp.
    EXPECT_NE(
        other(kLiPhone, kLiPassword).post("user/login_corp", { { "corp_id", "1001" } }).status,
        200);
}

// Leaving or dissolving one of two corps: the picker offers the other, choosing it enters it
// with one notification, and the server tells the corp's other people.
struct DepartureCase {
    const char* name;
    const char* corp;  // 张伟's corp left
    const char* question;
    const char* otherCorp;
    std::vector<std::string> notices;  // "user corp content", sorted
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// testing::Test, and TestWithParam would bring in that base a second time.
class CorpDepartureTest : public CorpAccountScreensTest,
                          public testing::WithParamInterface<DepartureCase> { };

TEST_P(CorpDepartureTest, ThePickerEntersTheOtherCorpAndTheOthersHear)
{
    const DepartureCase& c = GetParam();
    // The sink and the test body both use the list, and the server may call the sink from a thread
    // of its own, so both sides take this lock.
    std::mutex mutex;
    std::vector<std::string> notices;
    server_->setNoticeSink([&](const platformserver::Notice& n) {
        std::lock_guard lock(mutex);
        notices.push_back(
            std::to_string(n.userId) + " " + std::to_string(n.corpId) + " " + n.content);
    });
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, c.corp));
    auto page = openAccount();
    tapRow(*page->tableView(), { 1, 0 });
    ASSERT_EQ(alertTitle(), c.question);
    ui::AlertView::current()->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(wait([&] { return page->presentedViewController() != nullptr; }));
    settle();
    auto picker = std::dynamic_pointer_cast<JTSelectCorpVC>(page->presentedViewController());
    ASSERT_TRUE(picker && picker->corps());
    ASSERT_EQ(picker->corps()->size(), 1u);
    EXPECT_EQ((*picker->corps())[0]->corpID, c.otherCorp);
    // Leaving alone announces nothing. The one notification comes from choosing the other corp, so
    // the count must still be 0 while the picker is up.
    EXPECT_EQ(changeCorpPosts, 0);
    ASSERT_TRUE(ui::drive::tap(*picker->tableView()->cellForRowAtIndexPath({ 0, 0 })));
    ASSERT_TRUE(wait([&] { return changeCorpPosts > 0; }));
    ASSERT_TRUE(settleNetwork());
    settle();
    EXPECT_EQ(changeCorpPosts, 1);
    EXPECT_EQ(logoutPosts, 0);
    EXPECT_EQ(currentCorp(), c.otherCorp);
    // The sink refers to the mutex and the list in this function, so it is taken off before they
    // go out of scope.
    server_->setNoticeSink(nullptr);
    std::lock_guard lock(mutex);
    // The order in which recipients are told is not part of the rule. Sorting puts the entry for
    // 10004 before the one for 10005, as the case lists them.
    std::sort(notices.begin(), notices.end());
    EXPECT_EQ(notices, c.notices);
}

// The prefix is empty, so the cases are told apart by the names the last argument returns. Leaving
// 1002 tells 10004 and 10005 that a contact changed, while dissolving 1001 tells 10002 and 10003
// that the corporation was deleted. Neither list has an entry for 10001, who acted. Content is
// compared as raw text, so the order of the JSON keys matters.
INSTANTIATE_TEST_SUITE_P(, CorpDepartureTest,
    testing::Values(DepartureCase { "Leaving", "1002", JTCorpAccountVC::kExitQuestion, "1001",
                        { R"(10004 1002 {"module":"contact","res_id":"1002"})",
                            R"(10005 1002 {"module":"contact","res_id":"1002"})" } },
        DepartureCase { "Dissolving", "1001", JTCorpAccountVC::kDeleteQuestion, "1002",
            { R"(10002 1001 {"module":"corporation","action":"DELETE","from":"10001","res_id":"1001"})",
                R"(10003 1001 {"module":"corporation","action":"DELETE","from":"10001","res_id":"1001"})" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorpAccountScreensTest, FailedCorpListAfterLeavingShowsThePickerThatLoadsItself)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1002"));
    auto page = openAccount();
    // Drops what the sign-in and the page itself requested, so the count below starts with the
    // tap.
    server_->clearRecordedRequests();
    // Hits the list request made after leaving. The picker's own request comes second and is
    // answered, which makes the two requests counted below.
    server_->refuseNextRequests("GET", "user/corps");
    tapRow(*page->tableView(), { 1, 0 });
    ui::AlertView::current()->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(wait([&] { return page->presentedViewController() != nullptr; }));
    auto picker = std::dynamic_pointer_cast<JTSelectCorpVC>(page->presentedViewController());
    ASSERT_TRUE(picker);
    // The dialog marks the end of the picker's own load. The request count and the list are read
    // only after it, as the picker was presented without a list.
    ASSERT_TRUE(wait([&] { return picker->dialogView() != nullptr; }));
    EXPECT_EQ(received("GET /rizi_za/v1/user/corps"), 2);
    EXPECT_EQ(picker->corps()->size(), 1u);
}

TEST_F(CorpAccountScreensTest, RenameIsStored)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    auto page = openAccount();
    tapRow(*page->tableView(), { 0, 0 });
    auto edit = top();
    // If the tap opened nothing, top() would still be the account page and the field search below
    // would run in the wrong view.
    ASSERT_NE(edit, page);
    auto field = ui::drive::findOf<ui::TextField>(*edit->view());
    ASSERT_TRUE(field);
    field->setText("橙子");
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    ASSERT_TRUE(wait([&] { return page->corpName() == "橙子"; }));
    // Read back through another account, so the new name must have reached the server and not just
    // this page.
    EXPECT_EQ(
        other(kLiPhone, kLiPassword).get("corps/1001").json()["corp_name"].asString(), "橙子");
}

TEST_F(CorpAccountScreensTest, SwitchingMarksAndEntersTheOtherCorp)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    auto page = std::make_shared<JTChangeCorpVC>();
    open(page);
    ASSERT_TRUE(wait([&] { return !page->corps().empty(); }));
    settle();
    auto& table = *page->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 2);
    // Row 0 is corp 1001, which was signed in to, and row 1 is 1002. The mark starts on row 0 and
    // has to be on row 1 after the switch.
    EXPECT_EQ(table.cellForRowAtIndexPath({ 0, 0 })->accessoryType,
        ui::TableViewCellAccessory::Checkmark);
    EXPECT_EQ(
        table.cellForRowAtIndexPath({ 0, 1 })->accessoryType, ui::TableViewCellAccessory::None);
    tapRow(table, { 0, 1 });
    ASSERT_TRUE(wait([&] { return changeCorpPosts > 0; }));
    ASSERT_TRUE(settleNetwork());
    settle();
    EXPECT_EQ(changeCorpPosts, 1);
    EXPECT_EQ(currentCorp(), "1002");
    EXPECT_EQ(table.cellForRowAtIndexPath({ 0, 1 })->accessoryType,
        ui::TableViewCellAccessory::Checkmark);
}

TEST_F(CorpAccountScreensTest, TheCurrentCorpEntersAgain)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    auto page = std::make_shared<JTChangeCorpVC>();
    open(page);
    ASSERT_TRUE(wait([&] { return !page->corps().empty(); }));
    settle();
    // A corp entry made by the sign-in must not be counted as one made by the tap.
    server_->clearRecordedRequests();
    tapRow(*page->tableView(), { 0, 0 });
    ASSERT_TRUE(wait([&] { return changeCorpPosts > 0; }));
    ASSERT_TRUE(settleNetwork());
    settle();
    EXPECT_EQ(changeCorpPosts, 1);
    auto logins = requests("POST /rizi_za/v1/user/login_corp");
    // Tapping the corp already entered is not skipped: it sends one login_corp with corp_id 1001
    // and posts one notification, just as a real switch does.
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].formFields, (platformserver::Fields { { "corp_id", "1001" } }));
    EXPECT_EQ(currentCorp(), "1001");
    EXPECT_EQ(page->tableView()->cellForRowAtIndexPath({ 0, 0 })->accessoryType,
        ui::TableViewCellAccessory::Checkmark);
}

TEST_F(CorpAccountScreensTest, TheCreateRowRecordsAndOpensTheCreatePage)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    auto page = std::make_shared<JTChangeCorpVC>();
    open(page);
    ASSERT_TRUE(wait([&] { return !page->corps().empty(); }));
    settle();
    // The corps fill section 0, so the row that creates a new one is the first of section 1.
    tapRow(*page->tableView(), { 1, 0 });
    EXPECT_TRUE(std::dynamic_pointer_cast<JTCreateCorpVC>(top()));
    // The whole list is compared, so an event recorded twice or one from another step fails the
    // test too.
    EXPECT_EQ(events(), std::vector<std::string> { "Begin_To_CreatCorp" });
    EXPECT_EQ(changeCorpPosts, 0);
}

TEST_F(CorpAccountScreensTest, RefusedSwitchKeepsTheMark)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    auto page = std::make_shared<JTChangeCorpVC>();
    open(page);
    ASSERT_TRUE(wait([&] { return !page->corps().empty(); }));
    settle();
    // Armed only after the sign-in, which could otherwise use up the refusal with an entry request
    // of its own.
    server_->refuseNextRequests("POST", "user/login_corp");
    tapRow(*page->tableView(), { 0, 1 });
    // The alert is the sign that the refusal has been handled. Without waiting for it, the
    // unchanged values below would prove nothing.
    ASSERT_TRUE(wait([] { return ui::AlertView::current() != nullptr; }));
    EXPECT_EQ(changeCorpPosts, 0);
    EXPECT_EQ(currentCorp(), "1001");
    EXPECT_EQ(page->tableView()->cellForRowAtIndexPath({ 0, 0 })->accessoryType,
        ui::TableViewCellAccessory::Checkmark);
}

TEST_F(CorpAccountScreensTest, MemberListGroupsEditsAndRemoves)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    ASSERT_NO_FATAL_FAILURE(syncContacts());
    {
        auto store = JTContactsDatabase::create();
        ASSERT_TRUE(store);
        // Stored as a contact of the corp, so its absence from the list shows that the list leaves
        // it out. Its pinYin would otherwise call for a section X.
        auto gateway = std::make_shared<JTContacter>();
        gateway->contacterID = CorpMemberSections::kGatewayID;
        gateway->name = "消息网关";
        gateway->pinYin = "XiaoXi";
        gateway->corpID = 1001;
        ASSERT_TRUE(store->insertItemLocalContactData(gateway));
    }
    foundation::Array admins { foundation::Value("10001") };
    auto list = std::make_shared<JTCorpMemberVC>(foundation::Value(admins));
    open(list);
    ASSERT_TRUE(wait([&] { return !list->isLoading(); }));
    settle();
    // 张伟 (10001) is in the given administrators and goes under 创建者, so no Z section appears. 李娜
    // falls under L and 王强 under W.
    EXPECT_EQ(list->sections().titles, (std::vector<std::string> { "创建者", "L", "W" }));
    EXPECT_FALSE(ui::drive::findShownByText(*list->view(), "消息网关"));

    // Rename 李娜 from her row's edit button.
    auto rows = ui::drive::findAllOf<JTCorpMemberCell>(*list->membersTableView());
    std::shared_ptr<JTCorpMemberCell> li;
    for (const auto& r : rows)
        if (r->contacter()->name == "李娜")
            li = r;
    ASSERT_TRUE(li);
    ASSERT_TRUE(ui::drive::tap(*li->editButton()));
    settle();
    auto edit = std::dynamic_pointer_cast<JTChangeMemberInfoVC>(top());
    ASSERT_TRUE(edit);
    // 李娜 is not among the administrators given to the list, so her page must offer removal.
    ASSERT_TRUE(edit->delMemberView());
    // Her whole record, though the list itself reads only names.
    EXPECT_EQ(edit->phoneTextField()->text(), kLiPhone);
    EXPECT_EQ(edit->emailTextField()->text(), "lina@chengzi.example");
    edit->nameTextField()->setText("李娜娜");
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    ASSERT_TRUE(wait([&] { return top() == list; }));
    settle();
    // The list loads again when it comes back on top, so the new name is looked for only after
    // that load.
    ASSERT_TRUE(wait([&] { return !list->isLoading(); }));
    settle();
    EXPECT_TRUE(ui::drive::findShownByText(*list->view(), "李娜娜"));

    // Remove 王强.
    EXPECT_GT(departmentsListing("10003"), 0);
    // The cells are collected again because the reload may have rebuilt them, and the earlier ones
    // could show old contacts.
    rows = ui::drive::findAllOf<JTCorpMemberCell>(*list->membersTableView());
    std::shared_ptr<JTCorpMemberCell> wang;
    for (const auto& r : rows)
        if (r->contacter()->name == "王强")
            wang = r;
    ASSERT_TRUE(wang);
    ASSERT_TRUE(ui::drive::tap(*wang->editButton()));
    settle();
    edit = std::dynamic_pointer_cast<JTChangeMemberInfoVC>(top());
    ASSERT_TRUE(edit);
    ASSERT_TRUE(ui::drive::tap(*edit->delMemberView()));
    // The question names the corp, so the text is built with the same function the page offers and
    // compared as a whole.
    EXPECT_EQ(alertTitle(), JTChangeMemberInfoVC::removalQuestion("橙子科技有限公司"));
    ui::AlertView::current()->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(wait([&] { return top() == list; }));
    settle();
    ASSERT_TRUE(wait([&] { return !list->isLoading(); }));
    settle();
    EXPECT_FALSE(ui::drive::findShownByText(*list->view(), "王强"));
    EXPECT_EQ(received("DELETE /rizi_za/v1/corps/1001/users/10003"), 1);
    // His memberships went with his row: no department of the corp lists him any more.
    EXPECT_EQ(departmentsListing("10003"), 0);
}

TEST_F(CorpAccountScreensTest, RenamingHimselfUpdatesHisOwnRecord)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    ASSERT_NO_FATAL_FAILURE(syncContacts());
    // The administrator id is a number here and text in the other member list tests. The page must
    // recognise him either way, or it would offer to remove him.
    auto list = std::make_shared<JTCorpMemberVC>(
        foundation::Value(foundation::Array { foundation::Value(10001) }));
    open(list);
    ASSERT_TRUE(wait([&] { return !list->isLoading(); }));
    settle();
    std::shared_ptr<JTCorpMemberCell> self;
    for (const auto& r : ui::drive::findAllOf<JTCorpMemberCell>(*list->membersTableView()))
        if (r->contacter()->contacterID == "10001")
            self = r;
    ASSERT_TRUE(self);
    ASSERT_TRUE(ui::drive::tap(*self->editButton()));
    settle();
    auto edit = std::dynamic_pointer_cast<JTChangeMemberInfoVC>(top());
    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit->delMemberView());  // an administrator, himself included, stays
    edit->nameTextField()->setText("张伟伟");
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    ASSERT_TRUE(wait([&] { return top() == list; }));
    // Renaming himself has to reach two places: the signed-in user's own record, checked here, and
    // the server's member list, read next through 李娜's account.
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getName(), "张伟伟");
    EXPECT_NE(other(kLiPhone, kLiPassword).get("corps/1001/users?user_state=1").body.find("张伟伟"),
        std::string::npos);
}

// The refresh of every appearance ends on the main thread; a stamp that did not change must not
// cost it a settings write, whose flush to disk can stall it for tens of milliseconds.
TEST_F(CorpAccountScreensTest, AnUnchangedRefreshWritesNoSettings)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    // Makes the first contact request and stores its result, so the list's refresh below finds
    // nothing new.
    ASSERT_NO_FATAL_FAILURE(syncContacts());
    const auto settings
        = std::filesystem::path(foundation::AppHome::preferences()) / "orbalt.defaults";
    // The sign-in's own saves, made in the background, land first.
    foundation::UserDefaults::waitForBackgroundSaves();
    ASSERT_TRUE(std::filesystem::exists(settings));
    // Serves as a probe for writes as long as a save puts a new file in place of the old one,
    // which changes the inode. A save that rewrote the file in place would go unnoticed. A failed
    // stat gives 0.
    auto inode = [&] {
        struct stat st { };
        return ::stat(settings.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = inode();
    auto list = std::make_shared<JTCorpMemberVC>(
        foundation::Value(foundation::Array { foundation::Value("10001") }));
    open(list);
    ASSERT_TRUE(wait([&] { return !list->isLoading(); }));
    // One request came from syncContacts and the second is the list's refresh. Waiting for it
    // makes sure the refresh has really run, since a list that asked nothing would leave the
    // settings alone as well.
    ASSERT_TRUE(wait([&] { return received("GET /rizi_za/v1/corps/1001/contact") >= 2; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(received("GET /rizi_za/v1/corps/1001/contact"), 2);
    // A write started by the refresh may still be under way in the background, so it has to land
    // before the inodes are compared.
    foundation::UserDefaults::waitForBackgroundSaves();
    EXPECT_EQ(inode(), before);
}

TEST_F(CorpAccountScreensTest, AdministratorPageHasNoRemoveRow)
{
    auto self = std::make_shared<JTContacter>();
    self->contacterID = "10001";
    self->name = "张伟";
    // Built straight from a contact without signing in. The flag true marks him as an
    // administrator, which is what keeps the remove row away.
    auto page = std::make_shared<JTChangeMemberInfoVC>(self, true);
    open(page);
    EXPECT_FALSE(page->delMemberView());
    page->nameTextField()->setText(std::string(30, 'x'));
    // Called by hand because the length limit is applied here: of the 30 letters set above, the
    // first 20 stay. The letters are ASCII, so the case does not tell a limit in characters from
    // one in bytes.
    page->textFieldDidChange();
    EXPECT_EQ(page->nameTextField()->text(), std::string(20, 'x'));
}

TEST_F(CorpAccountScreensTest, AdministratorsAreFoundWhateverShapeTheirIdsTake)
{
    struct Case {
        const char* name;
        foundation::Value admins;
        bool admin;
    };
    // 李娜 (10002) is no administrator on the server; the answer under test makes her one.
    const std::vector<Case> cases {
        { "Numbers", foundation::Value(foundation::Array { foundation::Value(10002) }), true },
        { "Texts", foundation::Value(foundation::Array { foundation::Value("10002") }), true },
        { "Wide",
            foundation::Value(foundation::Array { foundation::Value(std::int64_t { 10002 }) }),
            true },
        { "Others", foundation::Value(foundation::Array { foundation::Value(10001) }), false },
        { "NotAList", foundation::Value("10002"), false },
        { "Absent", foundation::Value(), false },
    };
    ASSERT_NO_FATAL_FAILURE(signIn(kLiPhone, kLiPassword, "1001"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh page for each case, so that an administrator found in one round cannot carry
        // over into the next.
        auto page = std::make_shared<JTCorpAccountVC>();
        open(page);
        ASSERT_TRUE(wait([&] { return !page->isLoading(); }));
        // The server's own answer must have left her without the role, so that a later true can
        // only come from the info passed in below.
        ASSERT_FALSE(page->isAdmin());
        foundation::Dictionary info;
        info.set("corp_name", foundation::Value("橙子科技有限公司"));
        // Leaves the key out altogether for the "Absent" case, instead of storing an empty value
        // under it.
        if (!c.admins.isAbsent())
            info.set("admins", c.admins);
        // Hands the answer to the page directly, because the server would not send these shapes of
        // the list on request.
        page->showCorpInfo(foundation::Value(info));
        settle();
        EXPECT_EQ(page->isAdmin(), c.admin);
        // The row for managing members exists only for an administrator, so section 0 grows from 1
        // row to 2.
        EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), c.admin ? 2 : 1);
    }
}

TEST_F(CorpAccountScreensTest, TheAddMembersBarOpensTheInvitationPage)
{
    JTCorpMemberVC::setInviteScreenFactory([] { return std::make_shared<JTInviteFriendVC>(); });
    struct Reset {
        // The factory is static and would outlive this test. A destructor puts it back even when a
        // failed assertion leaves the function early.
        ~Reset() { JTCorpMemberVC::setInviteScreenFactory(nullptr); }
    } reset;
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    auto list = std::make_shared<JTCorpMemberVC>(
        foundation::Value(foundation::Array { foundation::Value("10001") }));
    open(list);
    ASSERT_TRUE(wait([&] { return !list->isLoading(); }));
    settle();
    auto bar = list->addMembersView();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isHidden());
    ASSERT_TRUE(ui::drive::findShownByText(*bar, "添加成员"));
    ASSERT_TRUE(ui::drive::tap(*bar));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<JTInviteFriendVC>(top()));
}

TEST_F(CorpAccountScreensTest, TheSearchBarKeepsTheGlobalSearchForTheScreensLife)
{
    int attached = 0;
    std::shared_ptr<ui::SearchBar> givenBar;
    std::weak_ptr<ui::ViewController> givenContents;
    std::weak_ptr<void> display;
    JTCorpMemberVC::setSearchAttacher(
        [&](std::shared_ptr<ui::SearchBar> bar, std::weak_ptr<ui::ViewController> contents) {
            ++attached;
            givenBar = std::move(bar);
            givenContents = std::move(contents);
            // A plain int stands in for the search display. The returned pointer is the only
            // strong reference left after this function, so the weak one tells exactly when the
            // screen lets go of it.
            auto made = std::make_shared<int>(1);
            display = made;
            return std::static_pointer_cast<void>(made);
        });
    struct Reset {
        // Declared after the locals that the attacher refers to, so it is destroyed before them
        // and the attacher is gone while they still exist.
        ~Reset() { JTCorpMemberVC::setSearchAttacher(nullptr); }
    } reset;
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    auto list = std::make_shared<JTCorpMemberVC>(
        foundation::Value(foundation::Array { foundation::Value("10001") }));
    open(list);
    ASSERT_TRUE(wait([&] { return !list->isLoading(); }));
    // Attaching happens once, with the list's own bar and the list itself as contents. The display
    // must already be held by someone, or it would have expired by now.
    EXPECT_EQ(attached, 1);
    EXPECT_EQ(givenBar, list->searchBar());
    EXPECT_EQ(givenContents.lock(), list);
    EXPECT_FALSE(display.expired());

    // Coming back from a pushed page attaches nothing new.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    settle();
    nav->popViewController(false);
    // Coming back makes the list load again, so the count is taken after that load, when a second
    // attachment would have happened.
    ASSERT_TRUE(wait([&] { return !list->isLoading(); }));
    EXPECT_EQ(attached, 1);

    // From here each strong reference the test can reach is dropped: the bar, the window's root,
    // the navigation controller and the list. One left behind could keep the screen alive and the
    // display with it.
    givenBar.reset();
    window->setRootViewController(nullptr);
    nav.reset();
    list.reset();
    EXPECT_TRUE(display.expired());
}

TEST_F(CorpAccountScreensTest, APoppedPageIsReleasedWithItsCells)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kLiPhone, kLiPassword, "1001"));
    // A plain page goes underneath, since the bottom page of a navigation stack cannot be popped.
    open(std::make_shared<ui::ViewController>());
    std::weak_ptr<JTCorpAccountVC> weak;
    std::vector<std::weak_ptr<ui::TableViewCell>> cells;
    {
        // The block ends the test's own reference to the page before the pop, so that afterwards
        // only a leak could keep it alive.
        auto page = std::make_shared<JTCorpAccountVC>();
        weak = page;
        nav->pushViewController(page, true);
        ASSERT_TRUE(wait([&] { return !page->isLoading(); }));
        settle();
        auto& table = *page->tableView();
        for (long s = 0; s < table.numberOfSections(); ++s)
            for (long r = 0; r < table.numberOfRowsInSection(s); ++r)
                if (auto cell = table.cellForRowAtIndexPath({ s, r }))
                    cells.push_back(cell);
        // Without cells the loop at the end would check nothing and still pass.
        ASSERT_FALSE(cells.empty());
    }
    nav->popViewController(true);
    // A request still under way may hold the page through its callback, so the network is settled
    // before the page is expected to be gone.
    ASSERT_TRUE(settleNetwork());
    settle();
    EXPECT_TRUE(weak.expired());
    // Cells are checked on their own, because one that is kept elsewhere could outlive the page
    // without holding it.
    for (const auto& cell : cells)
        EXPECT_TRUE(cell.expired());
}

}  // namespace
}  // namespace corpuitest
