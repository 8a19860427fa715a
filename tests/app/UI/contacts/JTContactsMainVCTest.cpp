// The older corp address book page against the stand-in platform server: the lettered list of
// every stored person once, the first section's shape, the row taps, and the server refresh
// that the conversation list's contact notices start (one at a time, held back through the
// fault proxy; failed or outlived, it still ends with "com.contact.shouldUpdate"; one answered
// with a bad stamp does not stop the next).
#include "app/UI/contacts/JTContactsMainVC.h"

#include "app/UI/contacts/JTCommonCellWithAvatarAndName.h"
#include "app/UI/contacts/JTContactsDetailVC.h"
#include "app/UI/contacts/JTContactsTableViewCell.h"
#include "app/UI/contacts/JTContactsVC.h"
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/common/JTAvatarImageView.h"
#include "tests/app/UI/contacts/ContactsTestSupport.h"
#include "tests/support/ApiClient.h"
#include "testservers/proxy/FaultProxy.h"

#include <string>
#include <vector>

namespace contactsuitest {
namespace {

using Strings = std::vector<std::string>;

class JTContactsMainVCTest : public ContactsUiTest {
protected:
    void SetUp() override
    {
        ContactsUiTest::SetUp();
        JTOlderContactsHooks::install({});
        // Pictures stay out of the way: only the page's own download may use the link.
        JTAvatarImageView::setLoader([](const NSUtil::AvatarContactPtr&, auto) {});
        foundation::NotificationCenter::defaultCenter().addObserver(this,
            JTContactsMainVC::kShouldUpdateNtf,
            [this](const foundation::Notification&) { ++shouldUpdates; });
    }
    void TearDown() override
    {
        page.reset();
        JTOlderContactsHooks::install({});
        JTAvatarImageView::setLoader(nullptr);
        ContactsUiTest::TearDown();
    }
    // Opens the page and waits for its first build.
    void openPage()
    {
        page = JTContactsMainVC::create();
        open(page);
        ASSERT_TRUE(wait([&] { return page->buildsApplied() >= 1; }));
        settle();
    }
    // "key: names" per lettered section, in order.
    Strings shownSections() const
    {
        Strings out;
        const auto& s = page->sections();
        for (std::size_t k = 0; k < s.keys.size(); ++k) {
            std::string line = s.keys[k] + ":";
            for (const auto& p : s.rows[k])
                line += " " + p->name;
            out.push_back(line);
        }
        return out;
    }
    void postNotice(const char* name = JTContactsMainVC::kSystemContactNtf)
    {
        foundation::NotificationCenter::defaultCenter().post(name);
    }
    // Resets every connection the proxy holds, again at each step of the wait (a cut can land
    // while the download is still connecting), until `done`.
    bool cutHeldRequestsUntil(faultproxy::FaultProxy& proxy, const std::function<bool()>& done)
    {
        return wait([&] {
            proxy.cutAll();
            return done();
        });
    }
    std::size_t contactDownloads() const { return requests("GET", "/corps/1001/contact").size(); }
    void routeThrough(faultproxy::FaultProxy& proxy)
    {
        auto set = std::make_shared<JTPlatformUrlObject>(*JTPlatformAPI::getPlatformUrl());
        set->platformUrl = "http://127.0.0.1:" + std::to_string(proxy.port()) + "/rizi_za/v1/";
        JTPlatformAPI::setPlatformUrl(set);
    }

    std::shared_ptr<JTContactsMainVC> page;
    int shouldUpdates = 0;
};

TEST_F(JTContactsMainVCTest, ListsEveryStoredPersonOnceInLetteredSections)
{
    signIn();
    openPage();
    // 张伟 is in both the own corp and the related corp 1002: listed once, with the own corp's
    // duty.
    EXPECT_EQ(shownSections(), (Strings { "C: 陈静", "L: 李娜 刘洋", "W: 王强", "Z: 张伟" }));
    auto table = page->contactsTableView();
    EXPECT_EQ(page->sectionIndexTitles(*table), (Strings { "C", "L", "W", "Z" }));
    auto zhang = std::dynamic_pointer_cast<JTContactsTableViewCell>(
        table->cellForRowAtIndexPath({ 4, 0 }));
    ASSERT_TRUE(zhang);
    EXPECT_EQ(zhang->contacter()->corpID, 1001);
    // Lines under every row but the last of its section.
    auto li = std::dynamic_pointer_cast<JTContactsTableViewCell>(
        table->cellForRowAtIndexPath({ 2, 0 }));
    auto liu = std::dynamic_pointer_cast<JTContactsTableViewCell>(
        table->cellForRowAtIndexPath({ 2, 1 }));
    ASSERT_TRUE(li && liu);
    EXPECT_FALSE(li->bottomLine().isHidden());
    EXPECT_TRUE(liu->bottomLine().isHidden());
}

TEST_F(JTContactsMainVCTest, PersonWithoutPinyinIsListedUnderNoPinyin)
{
    signIn();
    auto store = JTContactsDatabase::create();
    auto wang = store->getLocalContacterWithContactID("10003");
    ASSERT_TRUE(wang);
    wang->pinYin = "  ";
    ASSERT_TRUE(store->updateLocalContactData({ wang }));
    openPage();
    const Strings shown = shownSections();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "没有拼音: 王强"), shown.end());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "W: 王强"), shown.end());
}

TEST_F(JTContactsMainVCTest, FirstSectionFollowsTheCorpsDepartments)
{
    struct Case {
        const char* name;
        bool withDepartments;
        Strings firstRows;
        bool inviteButton;
    };
    for (const Case& c : { Case { "departments", true, { "橙子科技有限公司", "我的群聊" }, false },
             Case { "none", false, { "我的群聊" }, true } }) {
        SCOPED_TRACE(c.name);
        signIn();
        if (!c.withDepartments) {
            ASSERT_TRUE(JTContactsDatabase::create()->deleteDeptsWithCorpID("1001"));
        }
        openPage();
        auto table = page->contactsTableView();
        Strings rows;
        for (long r = 0; r < table->numberOfRowsInSection(0); ++r) {
            auto cell = table->cellForRowAtIndexPath({ 0, r });
            ASSERT_TRUE(cell);
            if (auto dept = std::dynamic_pointer_cast<JTCommonCellWithAvatarAndName>(cell))
                rows.push_back(dept->nameLb()->text());
            else if (ui::drive::findShownByText(*cell, "我的群聊"))
                rows.push_back("我的群聊");
        }
        EXPECT_EQ(rows, c.firstRows);
        EXPECT_EQ(page->rightBarButton() != nullptr, c.inviteButton);
        page.reset();
    }
}

TEST_F(JTContactsMainVCTest, RowTapsOpenTheirScreens)
{
    signIn();
    bool groupsOpened = false;
    JTOlderContactsHooks hooks;
    hooks.groupChatsVC = [&] {
        groupsOpened = true;
        return std::make_shared<ui::ViewController>();
    };
    JTOlderContactsHooks::install(hooks);
    openPage();
    auto table = page->contactsTableView();

    page->didSelectRow(*table, { 0, 0 });
    settle();
    auto browser = std::dynamic_pointer_cast<JTContactsVC>(nav->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->deptID(), 2001);
    EXPECT_EQ(browser->path(), Strings { "橙子科技有限公司" });
    (void)nav->popViewController(false);
    settle();

    page->didSelectRow(*table, { 0, 1 });
    settle();
    EXPECT_TRUE(groupsOpened);
    (void)nav->popViewController(false);
    settle();

    page->didSelectRow(*table, { 3, 0 });
    settle();
    EXPECT_EQ(nav->topViewController()->className(), "JTContactsDetailVC");
    EXPECT_EQ(device::Analytics::shared()->events().back().name, "Check_ContacterInfo");
}

TEST_F(JTContactsMainVCTest, TwoNoticesInARowStartOneDownload)
{
    signIn();
    faultproxy::FaultProxy proxy("127.0.0.1", static_cast<std::uint16_t>(server_->port()));
    ASSERT_TRUE(proxy.start());
    routeThrough(proxy);
    openPage();
    // The proxy holds the first download back until the link is cut.
    proxy.setMode(faultproxy::Mode::BlackHole);
    postNotice();
    EXPECT_TRUE(JTContactsMainVC::isRefreshing());
    postNotice(JTContactsMainVC::kSystemContactUserNtf);
    ASSERT_TRUE(wait([&] { return proxy.connectionCount() >= 1; }));
    settle();
    EXPECT_EQ(shouldUpdates, 0);
    ASSERT_TRUE(cutHeldRequestsUntil(proxy, [&] { return shouldUpdates >= 1; }));
    settle();
    // A second download would have been held back too, and ended beside the first.
    EXPECT_EQ(shouldUpdates, 1);
    EXPECT_FALSE(JTContactsMainVC::isRefreshing());

    // Once it ended, the next notice downloads again.
    proxy.setMode(faultproxy::Mode::Pass);
    postNotice();
    ASSERT_TRUE(wait([&] { return shouldUpdates >= 2; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(shouldUpdates, 2);
    EXPECT_EQ(contactDownloads(), 1u);
    proxy.stop();
}

TEST_F(JTContactsMainVCTest, RefreshRereadsTheStoreWhenTheDownloadWorks)
{
    signIn();
    openPage();
    ASSERT_TRUE(JTContactsDatabase::create()->deleteItemLocalContactData("10003"));
    postNotice();
    ASSERT_TRUE(wait([&] { return shouldUpdates >= 1; }));
    ASSERT_TRUE(wait([&] { return page->buildsApplied() >= 2; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(shouldUpdates, 1);
    EXPECT_EQ(shownSections(), (Strings { "C: 陈静", "L: 李娜 刘洋", "Z: 张伟" }));
}

// One refresh answered with a Last-Modified that is no stamp (a server fault) ends as an
// unchanged book; the refreshes after it still bring what changed since.
TEST_F(JTContactsMainVCTest, AnswerWithABadStampDoesNotStopLaterRefreshes)
{
    signIn();
    openPage();
    const Strings before = shownSections();
    server_->answerNextRequests(
        "GET", "corps/1001/contact", 304, "", 1, { { "Last-Modified", "not a stamp" } });
    postNotice();
    ASSERT_TRUE(wait([&] { return shouldUpdates >= 1; }));
    ASSERT_TRUE(settleNetwork());
    settle();
    EXPECT_EQ(shownSections(), before);

    // 李娜 takes another name on her own phone; the next notice brings it.
    auto li = platformserver::test::signedInClient(server_->port(), "13800000002", "lina-pass2");
    ASSERT_EQ(li.put("user", { { "name", "李丽娜" } }).status, 200);
    postNotice();
    ASSERT_TRUE(wait([&] { return shouldUpdates >= 2; }));
    ASSERT_TRUE(settleNetwork());
    settle();
    EXPECT_EQ(shouldUpdates, 2);
    EXPECT_EQ(shownSections(), (Strings { "C: 陈静", "L: 李丽娜 刘洋", "W: 王强", "Z: 张伟" }));
    const auto downloads = requests("GET", "/corps/1001/contact");
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[1].status, 200);
}

TEST_F(JTContactsMainVCTest, FailedOrCutRefreshLeavesTheListAndStillPosts)
{
    struct Case {
        const char* name;
        bool cut;  // the link is cut while the download is held back; else the server refuses
        const char* removed;  // taken out of the store behind the page's back
    };
    signIn();
    for (const Case& c : { Case { "refused", false, "10003" }, Case { "cut", true, "10002" } }) {
        SCOPED_TRACE(c.name);
        // A proxy of its own per case, so no kept-alive link of the last case is reused.
        faultproxy::FaultProxy proxy("127.0.0.1", static_cast<std::uint16_t>(server_->port()));
        ASSERT_TRUE(proxy.start());
        routeThrough(proxy);
        shouldUpdates = 0;
        openPage();
        const Strings before = shownSections();
        // A person gone from the store disappears only if the page rereads it: a failure must
        // not.
        ASSERT_TRUE(JTContactsDatabase::create()->deleteItemLocalContactData(c.removed));
        if (c.cut)
            proxy.setMode(faultproxy::Mode::BlackHole);
        else
            server_->refuseNextRequests("GET", "corps/1001/contact");
        postNotice();
        if (c.cut) {
            ASSERT_TRUE(wait([&] { return proxy.connectionCount() >= 1; }));
            ASSERT_TRUE(cutHeldRequestsUntil(proxy, [&] { return shouldUpdates >= 1; }));
        }
        ASSERT_TRUE(wait([&] { return shouldUpdates >= 1; }));
        EXPECT_FALSE(JTContactsMainVC::isRefreshing());
        proxy.setMode(faultproxy::Mode::Pass);  // a second download would get through
        ASSERT_TRUE(settleNetwork());
        EXPECT_EQ(shouldUpdates, 1);
        settle();
        EXPECT_EQ(shownSections(), before);
        page.reset();
        proxy.stop();
    }
}

TEST_F(JTContactsMainVCTest, RefreshOutlivingItsPageStillEnds)
{
    signIn();
    faultproxy::FaultProxy proxy("127.0.0.1", static_cast<std::uint16_t>(server_->port()));
    ASSERT_TRUE(proxy.start());
    routeThrough(proxy);
    openPage();
    proxy.setMode(faultproxy::Mode::BlackHole);
    postNotice();
    ASSERT_TRUE(JTContactsMainVC::isRefreshing());
    window->setRootViewController(nullptr);
    nav.reset();
    std::weak_ptr<JTContactsMainVC> gone = page;
    page.reset();
    ASSERT_TRUE(gone.expired());
    ASSERT_TRUE(wait([&] { return proxy.connectionCount() >= 1; }));
    ASSERT_TRUE(cutHeldRequestsUntil(proxy, [&] { return shouldUpdates >= 1; }));
    EXPECT_FALSE(JTContactsMainVC::isRefreshing());
    proxy.setMode(faultproxy::Mode::Pass);  // a second download would get through
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(shouldUpdates, 1);
    proxy.stop();
}

}  // namespace
}  // namespace contactsuitest
