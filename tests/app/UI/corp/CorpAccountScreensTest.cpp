// Switching corps, the corp account page, the member list and member editing against the
// stand-in.
#include "app/UI/corp/JTChangeCorpVC.h"
#include "app/UI/corp/JTChangeMemberInfoVC.h"
#include "app/UI/corp/JTCorpAccountVC.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/corp/JTSelectCorpVC.h"

#include "tests/app/UI/corp/CorpScreensTestSupport.h"

#include "app/contacts/JTContactsDatabase.h"

#include "platform/ui/TableViewCell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corpuitest {
namespace {

class CorpAccountScreensTest : public CorpScreensTest {
protected:
    std::shared_ptr<JTCorpAccountVC> openAccount()
    {
        auto page = std::make_shared<JTCorpAccountVC>();
        open(page);
        waitForLoading();
        settle();
        return page;
    }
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
        servicetest::startSignedOut();
        signIn(c.phone, c.password, "1001");
        auto page = openAccount();
        EXPECT_EQ(rowTexts(*page->tableView()), c.rows);
        EXPECT_TRUE(ui::drive::findShownByText(*page->view(), "橙子科技有限公司"));
    }
}

TEST_F(CorpAccountScreensTest, LeavingTheOnlyCorpSignsOut)
{
    signIn(kLiPhone, kLiPassword, "1001");
    auto page = openAccount();
    tapRow(*page->tableView(), { 1, 0 });
    ASSERT_EQ(alertTitle(), JTCorpAccountVC::kExitQuestion);
    ui::AlertView::current()->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(wait([&] { return logoutPosts > 0 || ui::AlertView::current(); }));
    EXPECT_EQ(logoutPosts, 1);
    EXPECT_EQ(changeCorpPosts, 0);
    EXPECT_EQ(received("DELETE /rizi_za/v1/user/corps/1001"), 1);
}

TEST_F(CorpAccountScreensTest, CancellingTheConfirmationChangesNothing)
{
    signIn(kLiPhone, kLiPassword, "1001");
    auto page = openAccount();
    tapRow(*page->tableView(), { 1, 0 });
    ui::AlertView::current()->dismissWithClickedButtonIndex(0);
    settle();
    EXPECT_EQ(received("DELETE"), 0);
    EXPECT_EQ(currentCorp(), "1001");
}

TEST_F(CorpAccountScreensTest, DissolvingOneOfTwoCorpsOffersThePicker)
{
    signIn(kZhangPhone, kZhangPassword, "1001");
    auto page = openAccount();
    tapRow(*page->tableView(), { 1, 0 });
    ASSERT_EQ(alertTitle(), JTCorpAccountVC::kDeleteQuestion);
    ui::AlertView::current()->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(wait([&] { return page->presentedViewController() != nullptr; }));
    settle();
    auto picker = std::dynamic_pointer_cast<JTSelectCorpVC>(page->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->corps());
    ASSERT_EQ(picker->corps()->size(), 1u);
    EXPECT_EQ((*picker->corps())[0]->corpID, "1002");
    ASSERT_TRUE(ui::drive::tap(*ui::drive::findShownByText(*picker->view(), "蓝海贸易有限公司")));
    ASSERT_TRUE(wait([&] { return changeCorpPosts > 0; }));
    EXPECT_EQ(currentCorp(), "1002");
    // 李娜 can no longer enter the dissolved corp.
    EXPECT_NE(
        other(kLiPhone, kLiPassword).post("user/login_corp", { { "corp_id", "1001" } }).status,
        200);
}

TEST_F(CorpAccountScreensTest, FailedCorpListAfterLeavingShowsThePickerThatLoadsItself)
{
    signIn(kZhangPhone, kZhangPassword, "1002");
    auto page = openAccount();
    server_->clearRecordedRequests();
    server_->refuseNextRequests("GET", "user/corps");
    tapRow(*page->tableView(), { 1, 0 });
    ui::AlertView::current()->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(wait([&] { return page->presentedViewController() != nullptr; }));
    auto picker = std::dynamic_pointer_cast<JTSelectCorpVC>(page->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(wait([&] { return picker->dialogView() != nullptr; }));
    EXPECT_EQ(received("GET /rizi_za/v1/user/corps"), 2);
    EXPECT_EQ(picker->corps()->size(), 1u);
}

TEST_F(CorpAccountScreensTest, RenameIsStored)
{
    signIn(kZhangPhone, kZhangPassword, "1001");
    auto page = openAccount();
    tapRow(*page->tableView(), { 0, 0 });
    auto edit = top();
    ASSERT_NE(edit, page);
    auto field = ui::drive::findOf<ui::TextField>(*edit->view());
    ASSERT_TRUE(field);
    field->setText("橙子");
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    ASSERT_TRUE(wait([&] { return page->corpName() == "橙子"; }));
    EXPECT_EQ(
        other(kLiPhone, kLiPassword).get("corps/1001").json()["corp_name"].asString(), "橙子");
}

TEST_F(CorpAccountScreensTest, SwitchingMarksAndEntersTheOtherCorp)
{
    signIn(kZhangPhone, kZhangPassword, "1001");
    auto page = std::make_shared<JTChangeCorpVC>();
    open(page);
    ASSERT_TRUE(wait([&] { return !page->corps().empty(); }));
    settle();
    auto& table = *page->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 2);
    EXPECT_EQ(table.cellForRowAtIndexPath({ 0, 0 })->accessoryType,
        ui::TableViewCellAccessory::Checkmark);
    EXPECT_EQ(
        table.cellForRowAtIndexPath({ 0, 1 })->accessoryType, ui::TableViewCellAccessory::None);
    tapRow(table, { 0, 1 });
    ASSERT_TRUE(wait([&] { return changeCorpPosts > 0; }));
    settle();
    EXPECT_EQ(currentCorp(), "1002");
    EXPECT_EQ(table.cellForRowAtIndexPath({ 0, 1 })->accessoryType,
        ui::TableViewCellAccessory::Checkmark);
}

TEST_F(CorpAccountScreensTest, RefusedSwitchKeepsTheMark)
{
    signIn(kZhangPhone, kZhangPassword, "1001");
    auto page = std::make_shared<JTChangeCorpVC>();
    open(page);
    ASSERT_TRUE(wait([&] { return !page->corps().empty(); }));
    settle();
    server_->refuseNextRequests("POST", "user/login_corp");
    tapRow(*page->tableView(), { 0, 1 });
    ASSERT_TRUE(wait([] { return ui::AlertView::current() != nullptr; }));
    EXPECT_EQ(changeCorpPosts, 0);
    EXPECT_EQ(currentCorp(), "1001");
    EXPECT_EQ(page->tableView()->cellForRowAtIndexPath({ 0, 0 })->accessoryType,
        ui::TableViewCellAccessory::Checkmark);
}

TEST_F(CorpAccountScreensTest, MemberListGroupsEditsAndRemoves)
{
    signIn(kZhangPhone, kZhangPassword, "1001");
    syncContacts();
    {
        auto store = JTContactsDatabase::create();
        ASSERT_TRUE(store);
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
    ASSERT_TRUE(edit->delMemberView());
    // Her whole record, though the list itself reads only names.
    EXPECT_EQ(edit->phoneTextField()->text(), kLiPhone);
    EXPECT_EQ(edit->emailTextField()->text(), "lina@chengzi.example");
    edit->nameTextField()->setText("李娜娜");
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    ASSERT_TRUE(wait([&] { return top() == list; }));
    settle();
    ASSERT_TRUE(wait([&] { return !list->isLoading(); }));
    settle();
    EXPECT_TRUE(ui::drive::findShownByText(*list->view(), "李娜娜"));

    // Remove 王强.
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
    EXPECT_EQ(alertTitle(), JTChangeMemberInfoVC::removalQuestion("橙子科技有限公司"));
    ui::AlertView::current()->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(wait([&] { return top() == list; }));
    settle();
    ASSERT_TRUE(wait([&] { return !list->isLoading(); }));
    settle();
    EXPECT_FALSE(ui::drive::findShownByText(*list->view(), "王强"));
    EXPECT_EQ(received("DELETE /rizi_za/v1/corps/1001/users/10003"), 1);
}

TEST_F(CorpAccountScreensTest, AdministratorPageHasNoRemoveRow)
{
    auto self = std::make_shared<JTContacter>();
    self->contacterID = "10001";
    self->name = "张伟";
    auto page = std::make_shared<JTChangeMemberInfoVC>(self, true);
    open(page);
    EXPECT_FALSE(page->delMemberView());
    page->nameTextField()->setText(std::string(30, 'x'));
    page->textFieldDidChange();
    EXPECT_EQ(page->nameTextField()->text(), std::string(20, 'x'));
}

}  // namespace
}  // namespace corpuitest
