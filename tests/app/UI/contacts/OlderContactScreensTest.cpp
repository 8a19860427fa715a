// The older contact screens and their pieces: the breadcrumb, the phone-book list, row and
// detail page over the address-book stand-in, the department member list, its row and the corp
// contact detail page over the stand-in corp, the older root's tabs and the related-corp
// screen.
#include "app/UI/contacts/JTBreadCrumbNavigation.h"
#include "app/UI/contacts/JTContactsTableViewCell.h"
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/contacts/PXBaseContactVC.h"
#include "app/UI/contacts/PXContactDetailCells.h"
#include "app/UI/contacts/PXContactOldDetailVC.h"
#include "app/UI/contacts/PXContactOldVC.h"
#include "app/UI/contacts/PXContactVC.h"
#include "app/UI/contacts/PXContactsRootVC.h"
#include "app/UI/contacts/PXCorpContactDetailVC.h"
#include "app/UI/contacts/PXCorpContactVC.h"
#include "app/UI/contacts/PXDepartmentVC.h"
#include "app/UI/contacts/PXRelateContactVC.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "tests/app/UI/contacts/ContactsTestSupport.h"

#include "platform/ui/Text.h"

#include <string>
#include <vector>

namespace contactsuitest {
namespace {

using Strings = std::vector<std::string>;

class OlderContactScreensTest : public ContactsUiTest {
protected:
    // The base set-up runs first; the hooks are then emptied, so a test starts with none installed
    // and adds just what it needs.
    void SetUp() override
    {
        ContactsUiTest::SetUp();
        JTOlderContactsHooks::install({});
    }
    // Emptying the hooks here matters because a test may install a lambda that captures its own
    // locals by reference, as the share-page test does. Once the test body has returned, such a
    // hook would refer to a dead variable, so it is dropped before the base class tears down the
    // screens.
    void TearDown() override
    {
        JTOlderContactsHooks::install({});
        ContactsUiTest::TearDown();
    }
    // A phone book of three people read into memory.
    void fillPhoneBook()
    {
        auto book = device::AddressBook::shared();
        book->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
        // An ASSERT inside this lambda returns from the lambda only: a failed addPerson marks the
        // test as failed, but the people after it are still added.
        auto add = [&](const char* first, const char* last, std::vector<const char*> phones) {
            device::Person p;
            p.firstName = first;
            p.lastName = last;
            for (const char* n : phones)
                p.phones.push_back({ device::kPhoneMobileLabel, n });
            ASSERT_TRUE(book->addPerson(p));
        };
        // Added in the order Z, L, T, while the index is expected as L, T, Z, so the grouping
        // cannot just follow the order of the book. 张三 has a second number to show that the call
        // button leaves it alone, and Tom has no last name, so his group comes from the first
        // name.
        add("三", "张", { "13911110001", "6601" });
        add("四", "李", { "13911110002" });
        add("Tom", "", { "13911110003" });
        ASSERT_TRUE(book->save());
        PXContactManager::shareManager()->allContactsFromLocalADBook();
    }
    // Tells an open list to show one department. The id travels as an integer under "nodeID".
    // Callers read the list straight after this returns, so they rely on the list handling the
    // notice during the post.
    void postDepartment(std::int64_t id)
    {
        foundation::NotificationCenter::defaultCenter().post(kNotiRefreshCorpContactWithDepartment,
            {}, foundation::Dictionary { { "nodeID", foundation::Value(id) } });
    }
    // Keeps the order of the list, so comparisons with the result check the order as well as the
    // people.
    static Strings names(const PXCorpContactVC& list)
    {
        Strings out;
        for (const auto& c : list.departmentContactsArr())
            out.push_back(c->name);
        return out;
    }
};

// Breadcrumb -----------------------------------------------------------------------------------

struct CrumbDelegate : JTBreadCrumbNavigationDelegate {
    // Indexes in the order they were reported; comparing the whole vector also catches a crumb
    // that reports twice or not at all.
    std::vector<long> popped;
    void popToIndex(long index) override { popped.push_back(index); }
};

TEST_F(OlderContactScreensTest, BreadcrumbLaysOutItsPath)
{
    // Every character is 14 points wide: the arithmetic, not the glyphs.
    ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>());
    // Widths follow from the text: "two" is 3 characters with the added dot plus 2, so 5 * 14 =
    // 70. "wide" is 15 characters and a dot, then 14, so 30 * 14 = 420; on a screen 375 points
    // wide it would open at 420 - 375 = 45. A path that fits opens at 0.
    struct Case {
        const char* name;
        Strings path;
        Strings titles;
        double contentWidth;
        double offset;  // where it opens
    };
    const double w = ui::Screen::size().width;
    for (const Case& c : {
             // An empty path must give no crumbs, a zero content width and no reports to the
             // delegate.
             Case { "empty", {}, {}, 0, 0 },
             Case { "one", { "总部" }, { "总部" }, 28, 0 },
             Case { "two", { "总部", "研发" }, { "总部•", "研发" }, 70, 0 },
             // 30 characters of 14 points: wider than any screen, opened at its end.
             Case { "wide", { "一二三四五六七八九十一二三四五", "一二三四五六七八九十一二三四" },
                 { "一二三四五六七八九十一二三四五•", "一二三四五六七八九十一二三四" }, 420,
                 420 - w },
         }) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<CrumbDelegate>();
        auto bar = JTBreadCrumbNavigation::create({ 0, 0, w, 40 }, c.path, delegate);
        clock->runFor(1);  // the scroll to the end is animated
        Strings titles;
        // Holds the right edge of the crumb before, so the check on minX demands that the first
        // crumb starts at 0 and that the others follow without a gap or an overlap.
        double x = 0;
        for (const auto& crumb : bar->crumbs()) {
            titles.push_back(crumb->currentTitle());
            EXPECT_DOUBLE_EQ(crumb->frame().minX(), x);
            x = crumb->frame().maxX();
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_DOUBLE_EQ(bar->scrollView()->contentSize().width, c.contentWidth);
        EXPECT_DOUBLE_EQ(bar->scrollView()->contentOffset().x, c.offset);
        // The touch is sent to the control itself, so a crumb need not be in sight. The last crumb
        // is included: the bar reports it like the others and leaves it to the delegate to decide
        // whether it leads anywhere.
        for (std::size_t i = 0; i < bar->crumbs().size(); ++i)
            bar->crumbs()[i]->sendActions(ui::ControlEvent::TouchUpInside);
        std::vector<long> expected;
        for (std::size_t i = 0; i < c.path.size(); ++i)
            expected.push_back(static_cast<long>(i));
        EXPECT_EQ(delegate->popped, expected);
    }
    // The measurer is shared by the whole process, so leaving the fixed one in place would change
    // text widths in later tests. The checks above are EXPECTs, which do not return, so this line
    // is reached even when one of them fails.
    ui::TextMeasurer::setShared(nullptr);
}

TEST_F(OlderContactScreensTest, BaseContactListIsAnEmptyTableUnderASearchBar)
{
    auto screen = std::make_shared<PXBaseContactVC>();
    open(screen);
    auto table = screen->mainTableView();
    // The search bar is the table's header view, so it scrolls with the list instead of staying
    // fixed above it.
    EXPECT_EQ(table->tableHeaderView(), screen->searchBar());
    EXPECT_EQ(screen->searchBar()->placeholder(), "搜索");
    EXPECT_EQ(table->numberOfSections(), 0);
    EXPECT_EQ(table->superview(), screen->view());
}

// Phone book -----------------------------------------------------------------------------------

TEST_F(OlderContactScreensTest, PhoneBookIndexStartsWithTheSearchSymbol)
{
    fillPhoneBook();
    auto list = std::make_shared<PXContactOldVC>();
    open(list);
    auto table = list->mainTableView();
    // The index has four entries for three groups. The search symbol takes entry 0, so a letter at
    // entry i belongs to section i - 1: "L" is entry 1 and section 0.
    EXPECT_EQ(list->sectionIndexTitles(*table),
        (Strings { PXContactOldVC::kIndexSearchSymbol, "L", "T", "Z" }));
    // Starting away from the top makes the jump visible; from offset 0 a selection that did
    // nothing could pass as well.
    table->setContentOffset({ 0, 60 });
    // The first letter goes to the first group, not one below.
    table->selectSectionIndex(1);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->rectForHeaderInSection(0).y());
    // The search symbol goes back to the very top.
    table->setContentOffset({ 0, 60 });
    table->selectSectionIndex(0);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);

    // The call button dials the first number only.
    auto cell = std::dynamic_pointer_cast<PXContactOldCell>(table->cellForRowAtIndexPath({ 2, 0 }));
    ASSERT_TRUE(cell);
    // The book holds "三" as first name and "张" as last name; the row joins them with the last name
    // in front.
    EXPECT_EQ(cell->nameLabel().text(), "张三");
    ASSERT_TRUE(ui::drive::tap(cell->callBtn()));
    EXPECT_EQ(openedURLs(), Strings { "tel://13911110001" });
}

TEST_F(OlderContactScreensTest, DeniedPhoneBookShowsTheAlertAndAnEmptyList)
{
    // The refusal has to be in place before the screen opens, since opening it is what brings up
    // the alert.
    device::AddressBook::shared()->setAuthorizationStatus(device::AuthorizationStatus::Denied);
    auto list = std::make_shared<PXContactOldVC>();
    open(list);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "提示");
    EXPECT_EQ(list->mainTableView()->numberOfSections(), 0);
}

TEST_F(OlderContactScreensTest, RefilledRowDrawsItsOwnPersonsPicture)
{
    auto withPicture = std::make_shared<PXContactModel>();
    withPicture->fullName = "张三";
    withPicture->headImage = ui::Image::named("music_icon");
    auto without = std::make_shared<PXContactModel>();
    without->fullName = "李四";
    // The row is first filled from a person with a picture, so that the refill below has something
    // stale to get rid of.
    auto cell = PXContactOldCell::create(withPicture, {}, "contactCellID", true);
    EXPECT_EQ(cell->iconImageView().image(), withPicture->headImage);
    // The new person has no picture, so the row must fall back to some other image: neither the
    // old picture nor an empty view will do. Passing false also hides the bottom line.
    cell->reusedWithContactModel(without, {}, false);
    ASSERT_TRUE(cell->iconImageView().image());
    EXPECT_NE(cell->iconImageView().image(), withPicture->headImage);
    EXPECT_EQ(cell->nameLabel().text(), "李四");
    EXPECT_TRUE(cell->bottomLine().isHidden());
    // The name stops 10 points before the call button.
    EXPECT_DOUBLE_EQ(cell->nameLabel().frame().maxX() + 10, cell->callBtn().frame().minX());
}

TEST_F(OlderContactScreensTest, PhoneBookDetailTypesNumbersByLength)
{
    struct Case {
        const char* number;
        const char* type;
    };
    // The limit lies between 6 and 7: up to six characters is "短号", seven or more "手机号", and an
    // empty number counts as short. The last case is six characters but 18 bytes in UTF-8, so it
    // comes out short only if characters are counted, not bytes.
    for (const Case& c : { Case { "123456", "短号" }, Case { "1234567", "手机号" },
             Case { "", "短号" }, Case { "六六六六六六", "短号" } }) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(PXContactOldDetailVC::numberType(c.number), c.type);
    }
}

TEST_F(OlderContactScreensTest, PhoneBookDetailRowsAndActions)
{
    struct Case {
        const char* name;
        Strings phones;
        Strings mails;
        Strings rows;  // "type value" per row
    };
    // Number rows come first, in stored order, followed by the mail row. That row stays even when
    // there is no address, which is why a person with nothing stored still has one row, "邮箱 " with
    // an empty value.
    for (const Case& c : {
             Case { "two numbers and mail", { "13911110001", "6601" }, { "a@x.cn" },
                 { "手机号 13911110001", "短号 6601", "邮箱 a@x.cn" } },
             Case { "no numbers, no mail", {}, {}, { "邮箱 " } },
         }) {
        SCOPED_TRACE(c.name);
        auto person = std::make_shared<PXContactModel>();
        person->fullName = "张三";
        foundation::Array phones, mails;
        for (const auto& p : c.phones)
            phones.emplace_back(p);
        for (const auto& m : c.mails)
            mails.emplace_back(m);
        // The page takes its rows from these two arrays in contactDict, not from separate fields
        // of the model.
        person->contactDict.set("phoneNums", foundation::Value(phones));
        person->contactDict.set("emailValues", foundation::Value(mails));
        auto page = std::make_shared<PXContactOldDetailVC>(person);
        open(page);
        auto table = page->tableView();
        Strings rows;
        for (long r = 0; r < table->numberOfRowsInSection(0); ++r) {
            auto cell = std::dynamic_pointer_cast<PXContactDetailPhoneCell>(
                table->cellForRowAtIndexPath({ 0, r }));
            ASSERT_TRUE(cell);
            rows.push_back(cell->contentTypeLabel().text() + " " + cell->contentLabel().text());
            // The mail row is recognised by being last. There is nothing to dial or text there, so
            // both of its buttons must be hidden, while number rows show both.
            const bool isMail = r + 1 == table->numberOfRowsInSection(0);
            EXPECT_EQ(cell->leftBtn().isHidden(), isMail);
            EXPECT_EQ(cell->rightBtn().isHidden(), isMail);
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(page->contactNameLabel()->text(), "张三");
        ASSERT_TRUE(page->avatarImageView()->image());
    }
    // The buttons hand on the number of their row, dialable characters only.
    auto person = std::make_shared<PXContactModel>();
    // The space, the slash, the question mark and the "x" must all go, which leaves 13911110001
    // for both addresses. The left button makes the "tel" address and the right one the "sms"
    // address.
    person->contactDict.set(
        "phoneNums", foundation::Value(foundation::Array { foundation::Value("139 1111/0001?x") }));
    auto page = std::make_shared<PXContactOldDetailVC>(person);
    open(page);
    auto cell = std::dynamic_pointer_cast<PXContactDetailPhoneCell>(
        page->tableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(ui::drive::tap(cell->leftBtn()));
    ASSERT_TRUE(ui::drive::tap(cell->rightBtn()));
    EXPECT_EQ(openedURLs(), (Strings { "tel://13911110001", "sms://13911110001" }));
}

TEST_F(OlderContactScreensTest, PhoneBookDetailQrButtonOpensTheSharePage)
{
    JTOlderContactsHooks hooks;
    auto share = std::make_shared<ui::ViewController>();
    // The hook hands back this very controller, so the test can tell by identity that the page on
    // top is the one the hook supplied.
    hooks.shareVC = [&] { return share; };
    JTOlderContactsHooks::install(hooks);
    // A blank first screen lies under the page, so the back button has somewhere to return to; at
    // the end it is the one controller left on the stack.
    open(std::make_shared<ui::ViewController>());
    auto page = std::make_shared<PXContactOldDetailVC>(std::make_shared<PXContactModel>());
    nav->pushViewController(page, false);
    settle();
    ASSERT_TRUE(ui::drive::tapButton(*nav->view(), "二维码"));
    settle();
    EXPECT_EQ(nav->topViewController(), share);
    (void)nav->popViewController(false);
    settle();
    ASSERT_TRUE(ui::drive::tapButton(*nav->view(), "返回"));
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// Corp members -----------------------------------------------------------------------------------

TEST_F(OlderContactScreensTest, MemberListFiltersByDirectMembership)
{
    signIn();
    auto list = std::make_shared<PXCorpContactVC>();
    open(list);
    // Before any department notice arrives, the list shows the whole corp.
    EXPECT_EQ(names(*list), (Strings { "张伟", "李娜", "王强" }));
    struct Step {
        std::int64_t dept;
        Strings shown;
    };
    // 李娜 appears under both 2002 and 2004, so one person can be a direct member of several
    // departments. An unknown id gives an empty list, not the previous one. The root 2001 comes
    // right after that empty result and must bring back all three, so filtering has to start from
    // the full list and not from what was last shown.
    for (const Step& step :
        { Step { 2002, { "李娜" } }, Step { 2004, { "李娜" } }, Step { 2003, { "王强" } },
            Step { 9999, {} }, Step { 2001, { "张伟", "李娜", "王强" } } }) {
        SCOPED_TRACE(step.dept);
        postDepartment(step.dept);
        EXPECT_EQ(names(*list), step.shown);
        EXPECT_EQ(
            list->tableView()->numberOfRowsInSection(0), static_cast<long>(step.shown.size()));
    }
    // Without a root department in the store, the root too counts direct members only.
    ASSERT_TRUE(JTContactsDatabase::create()->deleteDeptsWithCorpID("1001"));
    // With the departments deleted, 2001 is no longer known as the root and is filtered like any
    // other id. 张伟 is its one direct member, so 李娜 and 王强 drop out.
    postDepartment(2001);
    EXPECT_EQ(names(*list), Strings { "张伟" });

    list->tableView()->reloadData();
    list->didSelectRow(*list->tableView(), { 0, 0 });
    settle();
    auto detail = std::dynamic_pointer_cast<PXCorpContactDetailVC>(nav->topViewController());
    ASSERT_TRUE(detail);
    // "10001" is 张伟, the one person left in the list, so the tapped row and the opened page agree
    // on the person.
    EXPECT_EQ(detail->contacter()->contacterID, "10001");
}

TEST_F(OlderContactScreensTest, ContactRowShowsNumbersAndTheDutyOfTheCurrentCorp)
{
    signIn();
    auto info = [](std::int64_t corp, const char* duty) {
        auto m = std::make_shared<JTContacterDeptInfo>();
        m->corpID = corp;
        m->duty = duty;
        return m;
    };
    struct Case {
        const char* name;
        long long shortNum;
        std::vector<std::shared_ptr<JTContacterDeptInfo>> memberships;
        const char* first;
        const char* second;
        const char* duty;
    };
    // A short number of 0 means there is none: the phone then moves up to the first label and the
    // second is left empty. The signed-in corp is 1001, so a duty held in 1002 is passed over
    // wherever it stands in the list, and of two memberships in 1001 the later one gives the text.
    const std::vector<Case> cases {
        { "short number first", 601, { info(1001, "经理") }, "601", "13800000001", "经理" },
        { "phone alone", 0, { info(1001, "经理") }, "13800000001", "", "经理" },
        { "another corp's duty is not shown", 0, { info(1001, "经理"), info(1002, "顾问") },
            "13800000001", "", "经理" },
        { "the last membership in the corp", 0, { info(1001, "一"), info(1001, "二") },
            "13800000001", "", "二" },
        { "no membership here", 0, { info(1002, "顾问") }, "13800000001", "", "" },
    };
    // One row refilled through every case, as a reused row is.
    std::shared_ptr<JTContactsTableViewCell> row;
    // The order of the cases matters. "phone alone" follows a row with two numbers, so its empty
    // second label shows that the old number was cleared; "no membership here" follows the duty
    // "二", which must not linger.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto person = std::make_shared<JTContacter>();
        person->name = "张伟";
        person->phone = "13800000001";
        person->shortNum = c.shortNum;
        person->contacterDeptInfoArray = c.memberships;
        if (!row)
            row = std::make_shared<JTContactsTableViewCell>(
                person, ui::TableViewCellStyle::Default, "contacterCellIdentifier", true);
        else
            row->reusedWithContacter(person, false);
        EXPECT_EQ(row->shortNumLabel().text(), c.first);
        EXPECT_EQ(row->normalNumLabel().text(), c.second);
        EXPECT_EQ(row->dutyLabel().text(), c.duty);
    }
    // The row was created with its line shown and then refilled with false, so a refill must
    // update the line as well as the texts.
    EXPECT_TRUE(row->bottomLine().isHidden());
}

TEST_F(OlderContactScreensTest, CorpContactDetailRowsAndMessageButton)
{
    signIn();
    struct Case {
        const char* name;
        long long shortNum;
        const char* email;
        Strings rows;
    };
    // The short-number row exists only for a number other than 0, while the mail row stays even
    // with no address. Rows are therefore 3 for 601 and 2 for 0.
    for (const Case& c : {
             Case { "with short number", 601, "z@x.cn",
                 { "手机号 13800000001", "短号 601", "邮箱 z@x.cn" } },
             Case { "without short number or mail", 0, "", { "手机号 13800000001", "邮箱 " } },
         }) {
        SCOPED_TRACE(c.name);
        auto person = std::make_shared<JTContacter>();
        person->contacterID = "10001";
        person->name = "张伟";
        person->phone = "13800000001";
        person->shortNum = c.shortNum;
        person->email = c.email;
        person->corpName = "橙子科技有限公司";
        person->deptName = "研发部";
        person->duty = "工程师";
        auto page = std::make_shared<PXCorpContactDetailVC>(person);
        open(page);
        EXPECT_EQ(page->navigationItem().title, "个人详情");
        auto table = page->tableView();
        Strings rows;
        for (long r = 0; r < table->numberOfRowsInSection(0); ++r) {
            auto cell = std::dynamic_pointer_cast<PXContactDetailPhoneCell>(
                table->cellForRowAtIndexPath({ 0, r }));
            ASSERT_TRUE(cell);
            rows.push_back(cell->contentTypeLabel().text() + " " + cell->contentLabel().text());
        }
        EXPECT_EQ(rows, c.rows);
        Strings corpRows;
        // The second section has its company, department and duty rows at fixed places, so they
        // are read by index.
        for (long r = 0; r < 3; ++r) {
            auto cell = std::dynamic_pointer_cast<PXContactDetailDepartmentCell>(
                table->cellForRowAtIndexPath({ 1, r }));
            ASSERT_TRUE(cell);
            corpRows.push_back(
                cell->contentLabel().text() + " " + cell->contentDetailLabel().text());
        }
        EXPECT_EQ(corpRows, (Strings { "公司 橙子科技有限公司", "部门 研发部", "职位 工程师" }));

        std::shared_ptr<JTContacter> posted;
        // The observer writes to a local of this loop turn, so it is removed again right after the
        // tap. The notice must therefore be delivered during the tap itself; one posted later
        // would leave `posted` null.
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, kCreateSessionWithContacterNtf, [&](const foundation::Notification& n) {
                posted = n.userInfo[kUserInfoKey].objectAs<JTContacter>();
            });
        ASSERT_TRUE(ui::drive::tap(*page->sendMesgBtn()));
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        // Compares pointers: the message button must hand on the same person object the page was
        // made with, not one looked up again by id.
        EXPECT_EQ(posted, person);
    }
}

TEST_F(OlderContactScreensTest, CorpContactDetailDialsOnlyDialableCharacters)
{
    auto person = std::make_shared<JTContacter>();
    // Digits survive wherever they stand, so the 1 at the end of "y=1" is kept: 138, 0000, 0001
    // and 1 join up to 138000000011. Spaces, dashes, dots, slashes and letters are dropped, so
    // nothing in the number can add a path or a query to the address.
    person->phone = "138 0000-0001/../x?y=1";
    auto page = std::make_shared<PXCorpContactDetailVC>(person);
    open(page);
    auto cell = std::dynamic_pointer_cast<PXContactDetailPhoneCell>(
        page->tableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    // The row shows the number exactly as stored; only the address is cleaned.
    EXPECT_EQ(cell->contentLabel().text(), person->phone);
    ASSERT_TRUE(ui::drive::tap(cell->leftBtn()));
    ASSERT_TRUE(ui::drive::tap(cell->rightBtn()));
    EXPECT_EQ(openedURLs(), (Strings { "tel://138000000011", "sms://138000000011" }));
}

// Older root and related corp -------------------------------------------------------------------

TEST_F(OlderContactScreensTest, OlderRootSwitchesTabsWithAFlip)
{
    signIn();
    auto root = std::make_shared<PXContactsRootVC>();
    open(root);
    EXPECT_EQ(root->currentVC(), root->companyDeckVC());
    // The tab already shown does nothing.
    ASSERT_TRUE(ui::drive::tap(*root->tabButton(PXContactsRootVC::Tab::Corp)));
    EXPECT_FALSE(root->isSwitching());

    ASSERT_TRUE(ui::drive::tap(*root->tabButton(PXContactsRootVC::Tab::Personal)));
    EXPECT_TRUE(root->isSwitching());
    // Current only once the one-second flip has finished.
    clock->runFor(0.5);
    // Half a second in, the flip is still running and the old tab must remain the current one. The
    // next 0.6 seconds bring the total to 1.1, just past its end.
    EXPECT_EQ(root->currentVC(), root->companyDeckVC());
    clock->runFor(0.6);
    EXPECT_EQ(root->currentVC(), root->personalContactVC());

    ASSERT_TRUE(ui::drive::tap(*root->tabButton(PXContactsRootVC::Tab::Corp)));
    // Waits longer than the one-second flip, so the company tab is current again before its drawer
    // is used.
    settle(1.2);
    ASSERT_TRUE(ui::drive::tap(*root->expandButton()));
    settle();
    EXPECT_TRUE(root->companyDeckVC()->isLeftSideShowing());
    // The same button closes the drawer that it opened.
    ASSERT_TRUE(ui::drive::tap(*root->expandButton()));
    settle();
    EXPECT_FALSE(root->companyDeckVC()->isLeftSideShowing());
}

TEST_F(OlderContactScreensTest, RelatedCorpScreenListsTheCorpBesideItsDrawer)
{
    signIn();
    PXRelateCorpInfoModel corp;
    corp.id = 1002;
    corp.name = "蓝海贸易有限公司";
    // The second argument picks the kind of screen: 0 lists the corp's people, while 1, used in
    // the next test, makes no contact list at all.
    auto screen = PXRelateContactVC::create(corp, 0);
    open(screen);
    EXPECT_EQ(screen->navigationItem().title, "蓝海贸易有限公司");
    ASSERT_TRUE(screen->contactVC());
    auto names = [&] {
        Strings out;
        for (const auto& p : screen->contactVC()->listModel().fullList())
            out.push_back(p->name);
        return out;
    };
    Strings everyone = names();
    // Sorted so that the check covers who is listed and not the order. The sort compares UTF-8
    // bytes, which puts 刘 (E5 88) before 张 (E5 BC) and 陈 (E9). 李娜 and 王强 from the signed-in corp
    // are absent, so the people come from corp 1002.
    std::sort(everyone.begin(), everyone.end());
    EXPECT_EQ(everyone, (Strings { "刘洋", "张伟", "陈静" }));

    ASSERT_TRUE(ui::drive::tap(*screen->expandBtn()));
    settle();
    // The screen keeps its own note of the drawer besides the deck's state, and the two have to
    // agree after the tap.
    EXPECT_TRUE(screen->leftViewIsOpen());
    EXPECT_TRUE(screen->deckVC()->isLeftSideShowing());
    // Typing in the bar narrows nothing here.
    screen->textFieldTextDidChange("刘");
    // "刘" matches just one of the three names, so a filter at work here would leave 刘洋 alone.
    Strings after = names();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, everyone);
}

TEST_F(OlderContactScreensTest, RelatedCorpSelectKindShowsTheBarOverAnEmptyDrawer)
{
    signIn();
    PXRelateCorpInfoModel corp;
    corp.id = 1002;
    corp.name = "蓝海贸易有限公司";
    auto screen = PXRelateContactVC::create(corp, 1);
    open(screen);
    // No list controller exists for this kind, so code that handles both kinds must allow for a
    // null contactVC(). The bar is still on screen, and the centre view holds no table rows.
    EXPECT_FALSE(screen->contactVC());
    EXPECT_TRUE(ui::drive::isShown(*screen->searchBar()));
    EXPECT_TRUE(
        ui::drive::findAllOf<ui::TableViewCell>(*screen->deckVC()->centreViewController()->view())
            .empty());
}

}  // namespace
}  // namespace contactsuitest
