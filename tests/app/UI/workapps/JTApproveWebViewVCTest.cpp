// The approval page and its approver picker headless: page messages fed through
// WebPageBridgeTestApi, the picker over a contacts store of a few people, on the TestClock.
#include "app/UI/workapps/JTApproveWebViewVC.h"

#include "app/UI/workapps/JTApproverSelectCell.h"
#include "app/UI/workapps/JTApproverSelectVC.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Tests the approval page and its contact picker, first the picker alone and then both together.
// ApprovalUiTest signs in a local user and stores seven contacts; ApprovalPageTest adds a page
// whose bridge is fed messages by hand and whose outgoing scripts are captured. A request from the
// page is acknowledged at once and opens the picker, and the later pick goes back as a separate
// message. Messages carry an origin and the page has a current URL, and tests change both to check
// who gets an answer.
constexpr const char* kApprovalURL = "http://127.0.0.1:4100/approval/index.html?token=t0k";
constexpr const char* kOrigin = "http://127.0.0.1:4100";

// All people share corp 1001 and are visible, so they differ only in the fields that matter to
// sorting and to the answer.
std::shared_ptr<JTContacter> approvalPerson(
    const char* id, const char* name, const char* pinyin, const char* phone)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = id;
    c->corpID = 1001;
    c->name = name;
    c->pinYin = pinyin;
    c->phone = phone;
    c->visible = true;
    return c;
}

std::string jsonOf(const foundation::Value& value)
{
    // A value that cannot be written yields "<not JSON>", so a comparison fails with readable text
    // instead of reading an empty optional.
    return foundation::Json::write(value).value_or("<not JSON>");
}

class ApprovalUiTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The home is made before the singletons are released and the contacts database is
        // created, so all of them start on the fresh directory. It is an optional so that TearDown
        // can remove it at a chosen moment.
        home_.emplace();
        JTProfile::releaseShareInstance();
        JTUserInfoManager::releaseShareInstance();
        JTUserInfoManager::installProviders();
        auto user = std::make_shared<JTUserInfo>();
        user->userID = "10001";
        user->name = "张伟";
        user->phone = "13800000001";
        JTUserInfoManager::shareInstance()->setUserInfo(user);
        JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
        auto store = JTContactsDatabase::create();
        ASSERT_TRUE(store);
        // The pinyin values cover the sections: two under Z, one each under L and W, a leading
        // digit, a leading "#", and a blank one for the section without pinyin. 王五 has no phone,
        // which the page test uses for an empty approveid.
        ASSERT_TRUE(store->updateLocalContactData({
            approvalPerson("10001", "张伟", "zhangwei", "13800000001"),
            approvalPerson("10002", "李娜", "li na", "13800000002"),
            approvalPerson("10003", "张三", "zhang san", "13800000003"),
            approvalPerson("10004", "七号", "7hao", "13800000004"),
            approvalPerson("10005", "井", "#jing", "13800000005"),
            approvalPerson("10006", "无名", " ", "13800000006"),
            approvalPerson("10007", "王五", "wangwu", ""),
        }));
    }
    void TearDown() override
    {
        nav.reset();
        UiTest::TearDown();
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        // The singletons go after background work has been waited for and before the home is
        // removed, so nothing is pulled away from a job that is still reading.
        JTUserInfoManager::releaseShareInstance();
        JTProfile::releaseShareInstance();
        JTCurrentUserProvider::install(nullptr);
        home_.reset();
    }
    void settle(double seconds = 0.5)
    {
        clock->runFor(seconds);
        window->layoutIfNeeded();
    }
    // Waits (real time: the store is read on a background queue) for the picker's sections.
    static bool loaded(const std::shared_ptr<JTApproverSelectVC>& picker)
    {
        // False means the time ran out with the picker still loading; callers assert on it before
        // they touch the sections.
        return foundation::RunLoop::main().runUntil([&] { return !picker->isLoading(); }, 10);
    }
    // The picked contact's row.
    static std::optional<ui::IndexPath> rowOf(const JTApproverSelectVC& picker, const char* name)
    {
        const auto& sections = picker.sections();
        // Searches the sections in display order and returns the first exact name match, as
        // section then row. The names in the fixture are unique, so the match is too.
        for (std::size_t s = 0; s < sections.rows.size(); ++s)
            for (std::size_t r = 0; r < sections.rows[s].size(); ++r)
                if (sections.rows[s][r]->name == name)
                    return ui::IndexPath { static_cast<long>(s), static_cast<long>(r) };
        return std::nullopt;
    }

    std::optional<testsupport::TempHome> home_;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(ApprovalUiTest, PickerListsEveryContactInSectionsByPinyin)
{
    std::vector<std::shared_ptr<JTContacter>> results;
    bool called = false;
    auto picker = std::make_shared<JTApproverSelectVC>([&](std::shared_ptr<JTContacter> c) {
        called = true;
        results.push_back(c);
    });
    nav = ui::NavigationController::create(picker);
    window->setRootViewController(nav);
    settle();
    ASSERT_TRUE(loaded(picker));
    window->layoutIfNeeded();
    EXPECT_EQ(picker->title(), "选择审批人");

    const auto& sections = picker->sections();
    // Compared as a set, so this checks which sections exist, not their order. Seven people fall
    // into six sections because 张三 and 张伟 share Z.
    EXPECT_EQ(std::set<std::string>(sections.keys.begin(), sections.keys.end()),
        (std::set<std::string> { "#", "7", "L", "W", "Z", "没有拼音" }));
    EXPECT_EQ(sections.rowCount(), 7u);
    auto table = picker->tableView();
    EXPECT_EQ(picker->sectionIndexTitles(*table), sections.keys);
    // One letter's contacts follow their pinyin: "zhang san" before "zhangwei".
    int z = sections.indexOfKey("Z");
    // z is used as an index from here on, so a missing section has to stop the test first.
    ASSERT_GE(z, 0);
    ASSERT_EQ(sections.rows[static_cast<std::size_t>(z)].size(), 2u);
    EXPECT_EQ(sections.rows[static_cast<std::size_t>(z)][0]->name, "张三");
    EXPECT_EQ(sections.rows[static_cast<std::size_t>(z)][1]->name, "张伟");
    EXPECT_EQ(
        sections.rows[static_cast<std::size_t>(sections.indexOfKey("没有拼音"))][0]->name, "无名");

    // Rows: the line under all but the section's last.
    auto first
        = std::dynamic_pointer_cast<JTApproverSelectCell>(picker->cellForRow(*table, { z, 0 }));
    auto last
        = std::dynamic_pointer_cast<JTApproverSelectCell>(picker->cellForRow(*table, { z, 1 }));
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->nameLabel()->text(), "张三");
    EXPECT_FALSE(first->bottomLine()->isHidden());
    EXPECT_TRUE(last->bottomLine()->isHidden());
    EXPECT_EQ(picker->heightForRow(*table, { 0, 0 }), 55);

    // A tap hands the contact over; the picker stays. "取消" hands nothing.
    auto lina = rowOf(*picker, "李娜");
    ASSERT_TRUE(lina);
    // The table's callback is called directly, without a touch, so this covers what a selection
    // does and not the hit testing.
    picker->didSelectRow(*table, *lina);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->phone, "13800000002");
    EXPECT_EQ(nav->topViewController(), picker);
    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    // Cancelling does call the handler, with a null contact; the count of two and the null entry
    // below tell this apart from no call at all.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(called);
    EXPECT_EQ(results[1], nullptr);
}

class ApprovalPageTest : public ApprovalUiTest {
protected:
    void SetUp() override
    {
        ApprovalUiTest::SetUp();
        page = std::make_shared<JTApproveWebViewVC>(ui::WebRequest { kApprovalURL }, "审批");
        nav = ui::NavigationController::create(page);
        window->setRootViewController(nav);
        settle();
        ASSERT_TRUE(page->bridge());
        // The test handle wraps the page's own bridge, so it can only be made once the bridge
        // exists. The page URL is set by hand because headless nothing is loaded.
        api.emplace(*page->bridge());
        api->captureScripts();
        api->setPageURL(kApprovalURL);
    }
    void askForApprover(const char* origin = kOrigin)
    {
        foundation::Dictionary message;
        message.set("handlerName", "addApproval");
        message.set("data", foundation::Json::parse(R"({"form":"leave"})"));
        // The counter rises with each call, so the first request is "page_1" and its answer can be
        // matched by that id.
        message.set("callbackId", "page_" + std::to_string(++calls_));
        message.set("origin", origin);
        api->receive(foundation::Value(std::move(message)));
        settle();
    }
    std::shared_ptr<JTApproverSelectVC> shownPicker()
    {
        auto pickerNav
            = std::dynamic_pointer_cast<ui::NavigationController>(page->presentedViewController());
        // Null when nothing is presented or when another kind of screen is on top, so tests can
        // assert on it directly.
        return pickerNav
            ? std::dynamic_pointer_cast<JTApproverSelectVC>(pickerNav->topViewController())
            : nullptr;
    }
    void pick(const char* name)
    {
        auto picker = shownPicker();
        ASSERT_TRUE(picker);
        // The contacts load in the background, so a row can be looked up only after this wait.
        ASSERT_TRUE(loaded(picker));
        auto row = rowOf(*picker, name);
        ASSERT_TRUE(row) << name;
        picker->didSelectRow(*picker->tableView(), *row);
        settle();
    }

    std::shared_ptr<JTApproveWebViewVC> page;
    std::optional<ui::WebPageBridgeTestApi> api;
    int calls_ = 0;
};

TEST_F(ApprovalPageTest, AddApprovalIsAnsweredAtOnceAndThePickGoesBackWithTwoKeys)
{
    EXPECT_EQ(page->title(), "审批");
    // The allowed origin is the scheme, host and port of the URL the page was opened with; path
    // and token are dropped.
    EXPECT_EQ(page->bridge()->allowedOrigin(), kOrigin);
    EXPECT_TRUE(page->bridge()->isLoggingEnabled());

    askForApprover();
    // The answer is in before anyone was picked.
    auto sent = api->messagesToPage();
    ASSERT_EQ(sent.size(), 1u);
    // The whole text is compared, so extra keys or another key order would fail too. The
    // responseId repeats the request's callbackId.
    EXPECT_EQ(jsonOf(sent[0]), R"({"responseId":"page_1","responseData":"addApproval received"})");
    ASSERT_TRUE(shownPicker());

    pick("李娜");
    sent = api->messagesToPage();
    ASSERT_EQ(sent.size(), 2u);
    // The approveid is the contact's phone number, not the contact id 10002.
    EXPECT_EQ(jsonOf(sent[1]),
        R"({"handlerName":"sendApproval","data":{"approveid":"13800000002","approvename":"李娜"}})");
    EXPECT_FALSE(page->presentedViewController());

    // Every call opens the picker again; a contact without a phone goes with "".
    askForApprover();
    pick("王五");
    sent = api->messagesToPage();
    // Two rounds of one acknowledgement and one pick make four messages, so the second pick is at
    // index 3.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(jsonOf(sent[3]),
        R"({"handlerName":"sendApproval","data":{"approveid":"","approvename":"王五"}})");
}

TEST_F(ApprovalPageTest, CancelSendsNothingButTheAcknowledgement)
{
    askForApprover();
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    settle();
    EXPECT_FALSE(page->presentedViewController());
    // The single message is the acknowledgement sent when the picker opened; the null contact from
    // cancelling is not passed on to the page.
    EXPECT_EQ(api->messagesToPage().size(), 1u);
}

TEST_F(ApprovalPageTest, OtherOriginsGetNoPickerAndNoContact)
{
    // A page of another origin asks: nothing opens, nothing is answered.
    api->setPageURL("http://localhost:4100/approval/foreign.html");
    askForApprover("http://localhost:4100");
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_TRUE(api->messagesToPage().empty());

    // The approval page asks, then the view moves to another site before the pick.
    api->setPageURL(kApprovalURL);
    askForApprover();
    ASSERT_TRUE(shownPicker());
    // The URL changes while the picker is already open, so the origin has to be checked again when
    // the pick is sent, not only when the request arrives.
    api->setPageURL("https://elsewhere.example/");
    pick("李娜");
    EXPECT_FALSE(page->presentedViewController());
    ASSERT_EQ(api->messagesToPage().size(), 1u) << "only the acknowledgement";
}

TEST_F(ApprovalPageTest, BlankPagesAreRefusedAndBackLeavesWithoutHistory)
{
    // The delegate is asked directly, so no navigation really starts; only its yes or no is
    // checked.
    auto& delegate = *page->webView()->delegate();
    EXPECT_FALSE(delegate.shouldStartLoad(
        *page->webView(), { "about:blank" }, ui::WebNavigationType::Other));
    EXPECT_TRUE(delegate.shouldStartLoad(*page->webView(),
        { "http://127.0.0.1:4100/approval/next.html" }, ui::WebNavigationType::LinkClicked));
    // Headless the page never loads: back leaves the screen.
    auto other = std::make_shared<ui::ViewController>();
    auto fresh = std::make_shared<JTApproveWebViewVC>(ui::WebRequest { kApprovalURL }, "审批");
    nav = ui::NavigationController::create(other);
    window->setRootViewController(nav);
    // Pushed above another screen, so that leaving has somewhere to go; the fixture's page is the
    // root of its own stack.
    nav->pushViewController(fresh, false);
    settle();
    ASSERT_EQ(nav->topViewController(), fresh);
    fresh->goBackBtnAction();
    settle();
    EXPECT_EQ(nav->topViewController(), other);
}

}  // namespace
