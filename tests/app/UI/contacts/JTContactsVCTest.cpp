// The department browser over the stand-in corp: sections with "部门" last, going down by a
// department row and up by the back button and the crumbs (one slide from the left), reloads
// on "com.contact.shouldUpdate", and older loads that never overwrite a newer department.
#include "app/UI/contacts/JTContactsVC.h"

#include "app/UI/contacts/JTCommonCellWithAvatarAndName.h"
#include "app/UI/contacts/JTContactsTableViewCell.h"
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "tests/app/UI/contacts/ContactsTestSupport.h"

#include <string>
#include <vector>

namespace contactsuitest {
namespace {

using Strings = std::vector<std::string>;

class JTContactsVCTest : public ContactsUiTest {
protected:
    void SetUp() override
    {
        ContactsUiTest::SetUp();
        JTOlderContactsHooks::install({});
        signIn();
    }
    void TearDown() override
    {
        browser.reset();
        ContactsUiTest::TearDown();
    }
    // Opens the browser at the root department under a blank first screen, so the back button
    // has somewhere to go.
    void openRoot()
    {
        browser = JTContactsVC::create(2001, { "橙子科技有限公司" });
        open(std::make_shared<ui::ViewController>());
        nav->pushViewController(browser, false);
        awaitLoads(1);
    }
    // Waits for the `n`-th answered load since the screen was made.
    void awaitLoads(long n)
    {
        ASSERT_TRUE(wait([&] { return browser->loadsApplied() >= n; }));
        ASSERT_TRUE(settleNetwork());
        EXPECT_EQ(browser->loadsApplied(), n) << "one answer per load";
        settle();
    }
    // "key: names" per section of the table the screen shows, from its rows.
    Strings shownSections()
    {
        Strings out;
        auto table = browser->contactsTableView();
        const auto& keys = browser->keyList();
        for (long s = 1; s < table->numberOfSections(); ++s) {
            std::string line = keys.at(static_cast<std::size_t>(s - 1)) + ":";
            for (long r = 0; r < table->numberOfRowsInSection(s); ++r) {
                auto cell = browser->cellForRow(*table, { s, r });
                if (auto person = std::dynamic_pointer_cast<JTContactsTableViewCell>(cell))
                    line += " " + person->nameLabel().text();
                else if (auto dept = std::dynamic_pointer_cast<JTCommonCellWithAvatarAndName>(cell))
                    line += " " + dept->nameLb()->text();
            }
            out.push_back(line);
        }
        return out;
    }
    void tapDepartment(const std::string& name)
    {
        auto table = browser->contactsTableView();
        const long s = table->numberOfSections() - 1;
        for (long r = 0; r < table->numberOfRowsInSection(s); ++r) {
            if (browser->list4Dept().at(static_cast<std::size_t>(r))->deptName == name) {
                browser->didSelectRow(*table, { s, r });
                return;
            }
        }
        ADD_FAILURE() << "no department row " << name;
    }
    // The breadcrumb the shown table carries as its first section header.
    std::shared_ptr<JTBreadCrumbNavigation> shownCrumbs()
    {
        return ui::drive::findOf<JTBreadCrumbNavigation>(*browser->contactsTableView());
    }
    Strings crumbTitles()
    {
        Strings out;
        auto bar = shownCrumbs();
        if (!bar)
            return out;
        for (const auto& crumb : bar->crumbs())
            out.push_back(crumb->currentTitle());
        return out;
    }

    std::shared_ptr<JTContactsVC> browser;
};

TEST_F(JTContactsVCTest, DepartmentsComeLastAfterThePeople)
{
    openRoot();
    EXPECT_EQ(shownSections(), (Strings { "Z: 张伟", "部门: 研发部 市场部" }));
    EXPECT_EQ(
        browser->sectionIndexTitles(*browser->contactsTableView()), (Strings { "Z", "部门" }));

    tapDepartment("研发部");
    awaitLoads(2);
    EXPECT_EQ(shownSections(), (Strings { "L: 李娜", "部门: 前端组" }));
    tapDepartment("前端组");
    awaitLoads(3);
    // No sub-departments: no "部门" section and no index entry for it.
    EXPECT_EQ(shownSections(), Strings { "L: 李娜" });
    EXPECT_EQ(browser->sectionIndexTitles(*browser->contactsTableView()), Strings { "L" });
}

TEST_F(JTContactsVCTest, GoesDownAndBackUp)
{
    openRoot();
    auto first = browser->contactsTableView();
    tapDepartment("研发部");
    // The new list slides in from the right over the old one, which goes when the slide ends.
    auto second = browser->contactsTableView();
    ASSERT_NE(first, second);
    ASSERT_EQ(second->animations().count("push"), 1u);
    EXPECT_DOUBLE_EQ(second->animations().at("push").from, ui::Screen::size().width);
    EXPECT_TRUE(first->superview());
    awaitLoads(2);
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(browser->path(), (Strings { "橙子科技有限公司", "研发部" }));
    EXPECT_EQ(browser->deptIDPath(), (std::vector<std::int64_t> { 2001, 2002 }));
    EXPECT_EQ(crumbTitles(), (Strings { "橙子科技有限公司•", "研发部" }));

    // Back: one level up, sliding from the left.
    browser->leftBtnPressed();
    awaitLoads(3);
    EXPECT_EQ(browser->deptID(), 2001);
    EXPECT_EQ(browser->view()->animations().at("pop").from, -ui::Screen::size().width);
    EXPECT_EQ(shownSections(), (Strings { "Z: 张伟", "部门: 研发部 市场部" }));
    EXPECT_EQ(nav->topViewController(), browser);

    // Back at the first department leaves the screen.
    browser->leftBtnPressed();
    settle();
    EXPECT_NE(nav->topViewController(), browser);
}

TEST_F(JTContactsVCTest, FirstCrumbThreeLevelsDownGoesStraightBackWithOneSlide)
{
    openRoot();
    tapDepartment("研发部");
    awaitLoads(2);
    tapDepartment("前端组");
    awaitLoads(3);
    browser->view()->removeAllAnimations();

    auto bar = shownCrumbs();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->crumbs().size(), 3u);
    ASSERT_TRUE(ui::drive::tap(*bar->crumbs()[0]));
    awaitLoads(4);
    EXPECT_EQ(browser->path(), Strings { "橙子科技有限公司" });
    EXPECT_EQ(browser->deptIDPath(), std::vector<std::int64_t> { 2001 });
    EXPECT_EQ(browser->view()->animations().size(), 1u);
    EXPECT_EQ(shownSections(), (Strings { "Z: 张伟", "部门: 研发部 市场部" }));
}

TEST_F(JTContactsVCTest, CrumbsThatGoNowhereChangeNothing)
{
    struct Case {
        const char* name;
        int levelsDown;
        long crumb;
    };
    for (const Case& c : { Case { "only level", 0, 0 }, Case { "shown department", 2, 2 },
             Case { "past the end", 1, 5 } }) {
        SCOPED_TRACE(c.name);
        openRoot();
        const char* depts[] = { "研发部", "前端组" };
        for (int i = 0; i < c.levelsDown; ++i) {
            tapDepartment(depts[i]);
            awaitLoads(2 + i);
        }
        const Strings path = browser->path();
        const long loads = browser->loadsApplied();
        browser->popToIndex(c.crumb);
        settle();
        EXPECT_EQ(browser->path(), path);
        EXPECT_EQ(browser->loadsApplied(), loads);
        browser.reset();
    }
}

TEST_F(JTContactsVCTest, ShouldUpdateNoticeReloadsTheDepartment)
{
    openRoot();
    auto store = JTContactsDatabase::create();
    auto zhang = store->getLocalContacterWithContactID("10001");
    ASSERT_TRUE(zhang);
    zhang->name = "张伟伟";
    // Written back with his memberships of the corp, which a write replaces.
    for (const auto& m : store->getBelongDeptIDsWithContactID("10001")) {
        if (m->corpID == 1001)
            zhang->contacterDeptInfoArray.push_back(m);
    }
    ASSERT_TRUE(store->updateLocalContactData({ zhang }));
    foundation::NotificationCenter::defaultCenter().post(JTContactsVC::kShouldUpdateNtf);
    awaitLoads(2);
    EXPECT_EQ(shownSections().front(), "Z: 张伟伟");
}

TEST_F(JTContactsVCTest, AnOlderLoadNeverReplacesANewerDepartment)
{
    openRoot();
    // Three loads queued at once: only the last one's department may show.
    browser->refreshView();
    tapDepartment("研发部");
    awaitLoads(3);
    EXPECT_EQ(browser->deptID(), 2002);
    EXPECT_EQ(shownSections(), (Strings { "L: 李娜", "部门: 前端组" }));
}

TEST_F(JTContactsVCTest, PersonRowOpensThePersonPage)
{
    openRoot();
    browser->didSelectRow(*browser->contactsTableView(), { 1, 0 });
    settle();
    EXPECT_EQ(nav->topViewController()->className(), "JTContactsDetailVC");
}

}  // namespace
}  // namespace contactsuitest
