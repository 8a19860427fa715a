// Corp membership end to end against the stand-ins, users taking turns in one process: an
// application that reaches the administrator's IM connection and is decided in his system
// conversation, a corp switch that keeps each corp's contacts in its own file, the member list
// over the corp's and a related corp's people, and the server going away mid-action.
#include "app/UI/corp/CorpChooser.h"
#include "app/UI/corp/JTChangeCorpVC.h"
#include "app/UI/corp/JTCorpAccountVC.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/corp/JTJoinCorpVC.h"
#include "app/UI/corp/JTSelectCorpVC.h"
#include "app/UI/corp/JTVerifyFriendCell.h"
#include "app/UI/corp/JTVerifyFriendVC.h"
#include "app/account/JTAccountNotifications.h"

#include "tests/app/UI/corp/CorpScreensTestSupport.h"
#include "tests/support/RawXmppClient.h"
#include "testservers/im/ImServer.h"
#include "testservers/platform/NoticeLink.h"

#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"

#include "platform/device/AddressBook.h"
#include "platform/ui/TableViewCell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corpuitest {
namespace {

// Sorted by bytes, since the store's order is not what these tests check. The expected lists are
// therefore written in UTF-8 order (张, 李, 王, 赵) and not by pinyin.
std::vector<std::string> namesIn(const JTContactsDatabase::Contacts& contacts)
{
    std::vector<std::string> names;
    for (const auto& c : contacts)
        names.push_back(c->name);
    std::sort(names.begin(), names.end());
    return names;
}

class CorpScenarioTest : public CorpScreensTest {
protected:
    // The conversation database is one shared instance for the process. It is released before the
    // base class takes its own state down, so the next test cannot pick up this one's user.
    void TearDown() override
    {
        JTIMSessionDataBaseNew::releaseShareInstance();
        CorpScreensTest::TearDown();
    }
    // Signs the current user out of the service layer's state, as logging out does.
    void signOut()
    {
        // The screens go first, so none of the old user's pages is still in the window when the
        // state under it is reset.
        window->setRootViewController(nullptr);
        nav.reset();
        JTIMSessionDataBaseNew::releaseShareInstance();
        servicetest::startSignedOut();
    }
    // "name state" per row of the applications page.
    std::vector<std::string> applicantRows(JTVerifyFriendVC& page)
    {
        std::vector<std::string> out;
        auto table = page.verifyTableView();
        // Cells are asked of the table afresh, so the text is what a row shows now. A missing cell
        // or one of another type gives "?", which fails the caller's comparison instead of
        // crashing. A row without a state label is not decided yet.
        for (long r = 0; r < table->numberOfRowsInSection(0); ++r) {
            auto cell = std::dynamic_pointer_cast<JTVerifyFriendCell>(
                table->cellForRowAtIndexPath({ 0, r }));
            if (!cell) {
                out.push_back("?");
                continue;
            }
            out.push_back(cell->nameLabel()->text() + " "
                + (cell->stateLabel() ? cell->stateLabel()->text() : "pending"));
        }
        return out;
    }
    std::shared_ptr<JTVerifyFriendCell> applicantRow(JTVerifyFriendVC& page, long index)
    {
        return std::dynamic_pointer_cast<JTVerifyFriendCell>(
            page.verifyTableView()->cellForRowAtIndexPath({ 0, index }));
    }
    // The wait ends at the first non-empty toast, so an old one still on screen would be taken for
    // the new. The text is copied and then the clock runs 1.5 seconds to let the toast go before
    // the next tap. A null button fails the expectation without being tapped.
    std::string tapAndToast(const std::shared_ptr<ui::Button>& button)
    {
        EXPECT_TRUE(button && ui::drive::tap(*button));
        wait([] { return toast() != ""; });
        std::string shown = toast();
        clock->runFor(1.5);
        window->layoutIfNeeded();
        return shown;
    }
    // Opens the member list and waits for its store read and server refresh.
    std::shared_ptr<JTCorpMemberVC> openMembers(foundation::Value admins)
    {
        auto list = std::make_shared<JTCorpMemberVC>(std::move(admins));
        open(list);
        wait([&] { return !list->isLoading(); });
        settle();
        return list;
    }
    // Goes section by section, so comparing the result checks the order of the sections and the
    // order inside them together.
    std::vector<std::string> memberNames(const JTCorpMemberVC& list)
    {
        std::vector<std::string> out;
        for (const auto& rows : list.sections().rows) {
            for (const auto& m : rows)
                out.push_back(m.row.name);
        }
        return out;
    }
};

TEST_F(CorpScenarioTest, AnApplicationReachesTheAdministratorAndIsDecidedInHisSystemConversation)
{
    imserver::ImServer im;
    std::string error;
    ASSERT_TRUE(im.start(&error)) << error;
    ASSERT_TRUE(im.addUser({ "10001_1001", "secret", "张伟", kZhangPhone, "" }));
    // Joins the two servers: a notice raised by the platform server is passed on as an IM message.
    // The lambda holds im by reference, so im has to outlive the notices.
    server_->setNoticeSink([&im](const platformserver::Notice& n) {
        // Only 张伟 has an IM account here; the others' notices are refused, which is fine.
        (void)im.sendNotice(
            platformserver::noticeNode(n, ""), imserver::NoticeKind::System, n.title, n.content);
    });
    // The account is user 10001 in corp 1001, joined by an underscore. He is online before the
    // application is made, so its notice finds a live connection.
    testsupport::RawXmppClient zhangIm("");
    ASSERT_TRUE(zhangIm.connect(im.xmppPort()));
    ASSERT_TRUE(zhangIm.login("10001_1001", "secret"));
    zhangIm.presence();

    // 赵磊's phone book knows 张伟 and 李娜: the match offers their corp.
    ASSERT_NO_FATAL_FAILURE(signIn(kZhaoPhone, kZhaoPassword, ""));
    auto book = device::AddressBook::shared();
    book->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    for (const char* phone : { "13800000001", "13800000002" }) {
        device::Person p;
        p.firstName = phone;
        p.phones = { { device::kPhoneMobileLabel, phone } };
        ASSERT_TRUE(book->addPerson(p));
    }
    std::vector<std::shared_ptr<JTRecommendCorpInfo>> matches;
    // Set on success and on failure, so the wait ends either way; after a failure matches is empty
    // and the size check reports it.
    bool matched = false;
    JTPlatformManager::getAddressBookMatch(
        kZhaoPhone,
        [&](const auto& corps) {
            matches = corps;
            matched = true;
        },
        [&](const std::optional<JTError>&) { matched = true; });
    ASSERT_TRUE(wait([&] { return matched; }));
    // 张伟 is in both corps, 李娜 only in 1001.
    ASSERT_EQ(matches.size(), 2u);
    // The order of the matches is not assumed. With exactly two of them, 1 - orange is the other
    // corp's row.
    const int orange = matches[0]->corpID == "1001" ? 0 : 1;
    EXPECT_EQ(matches[static_cast<std::size_t>(orange)]->count, 2);
    auto join = std::dynamic_pointer_cast<JTJoinCorpVC>(CorpChooser().makeJoinCorpScreen(matches));
    ASSERT_TRUE(join);
    open(join);
    EXPECT_TRUE(ui::drive::findShownByText(*join->view(), "橙子科技有限公司"));
    EXPECT_TRUE(ui::drive::findShownByText(*join->view(), "你有2个通讯录朋友已加入团队"));
    ASSERT_TRUE(ui::drive::tap(*join->applyButton(orange)));
    ASSERT_TRUE(wait([] { return ui::AlertView::current() != nullptr; }));
    EXPECT_EQ(alertTitle(), JTJoinCorpVC::kAppliedAlert);
    // Once the alert is closed the row must stay in its waiting state, disabled so the same
    // application cannot be sent twice, while the other corp can still be applied to.
    ui::AlertView::current()->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(ui::drive::textOf(*join->applyButton(orange)), JTJoinCorpVC::kWaitingTitle);
    EXPECT_FALSE(join->applyButton(orange)->isEnabled());
    EXPECT_TRUE(join->applyButton(1 - orange)->isEnabled());
    EXPECT_EQ(events(), std::vector<std::string> { "Apply_Join" });
    // Applying is not joining: no corp is entered, and the current corp stays "0", the value for a
    // user who has none.
    EXPECT_EQ(changeCorpPosts, 0);
    EXPECT_EQ(currentCorp(), "0");

    // The administrator's IM connection gets the "admin" notice.
    auto notice = zhangIm.waitFor([](const testsupport::XmlNode& n) {
        // Matched by the extension's namespace, so other stanzas on the connection are passed
        // over.
        return n.name == "message" && n.child("x", "jabber:x:SystemMessageExtention");
    });
    ASSERT_TRUE(notice);
    const auto* x = notice->child("x", "jabber:x:SystemMessageExtention");
    ASSERT_TRUE(x->child("title") && x->child("content"));
    EXPECT_EQ(x->child("title")->text, "赵磊申请加入橙子科技有限公司");
    // Compared as exact text, so the order of the keys and the quotes around the ids count as
    // well. "res_id" is the corp and "from" the applicant, 赵磊.
    EXPECT_EQ(x->child("content")->text,
        R"({"module":"admin","action":"apply","res_id":"1001","from":"10006"})");
    signOut();

    // 张伟 opens his system conversation: 刘洋 and 赵磊 wait; he approves one, refuses the other.
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    // The notice went to the raw client and not to the app, so the system conversation is saved
    // here by hand, with one unread message. It must be stored before the page opens, because
    // opening the page is what brings the count to 0 below.
    auto session = std::make_shared<JTSessionInfo>();
    session->sessionID = "10001_1001";
    session->sessionType = static_cast<std::int64_t>(JTSessionType::System);
    session->unReadCount = 1;
    ASSERT_TRUE(updateLocalSave(session));
    auto verify = std::make_shared<JTVerifyFriendVC>(session);
    open(verify);
    ASSERT_TRUE(wait([&] { return !verify->model()->isLoading(); }));
    settle();
    EXPECT_EQ(
        applicantRows(*verify), (std::vector<std::string> { "刘洋 pending", "赵磊 pending" }));
    EXPECT_EQ(JTIMSessionDataBaseNew::shareInstance()->sessionWithID("10001_1001")->unReadCount, 0);
    // Row 1 is decided before row 0. Rows keep their places after a decision, so index 0 is still
    // 刘洋 afterwards, and the toast uses the same words as the row's new state.
    EXPECT_EQ(tapAndToast(applicantRow(*verify, 1)->consentBtn()), "已同意");
    EXPECT_EQ(applicantRows(*verify), (std::vector<std::string> { "刘洋 pending", "赵磊 已同意" }));
    EXPECT_EQ(tapAndToast(applicantRow(*verify, 0)->refuseBtn()), "已拒绝");
    EXPECT_EQ(applicantRows(*verify), (std::vector<std::string> { "刘洋 已拒绝", "赵磊 已同意" }));
    // The decision is checked outside the page as well: the approved applicant has to turn up in
    // the member list.
    auto members = openMembers(foundation::Value(foundation::Array { foundation::Value(10001) }));
    auto names = memberNames(*members);
    EXPECT_NE(std::find(names.begin(), names.end(), "赵磊"), names.end());
    signOut();

    // 赵磊 again: his one corp is entered at once, and its contacts land in his store.
    ASSERT_NO_FATAL_FAILURE(signIn(kZhaoPhone, kZhaoPassword, ""));
    std::vector<std::shared_ptr<JTCorpInfo>> corps;
    bool listed = false;
    JTPlatformManager::getUserCorps(
        [&](const auto& list) {
            corps = list;
            listed = true;
        },
        [&](const JTError& e) {
            ADD_FAILURE() << e.displayText();
            listed = true;
        });
    ASSERT_TRUE(wait([&] { return listed; }));
    // A counter and not a flag, so a completion that ran twice would show. The network is left to
    // settle before it is compared with 1.
    int entered = 0;
    CorpChooser().processWithCorpArray(
        corps,
        [&] {
            ++entered;
            // The completion posts the change itself, which accounts for the one post counted
            // below.
            foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
        },
        [](const JTError& e) { ADD_FAILURE() << e.displayText(); });
    ASSERT_TRUE(wait([&] { return entered > 0; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(changeCorpPosts, 1);
    EXPECT_EQ(currentCorp(), "1001");
    // Comes after the corp is entered, since a store made without arguments belongs to the current
    // user and corp.
    ASSERT_NO_FATAL_FAILURE(syncContacts());
    EXPECT_EQ(namesIn(JTContactsDatabase::create()->getAllLocalContacterWithCorpID("1001")),
        (std::vector<std::string> { "张伟", "李娜", "王强", "赵磊" }));
}

TEST_F(CorpScenarioTest, SwitchingKeepsEachCorpInItsOwnFile)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    ASSERT_NO_FATAL_FAILURE(syncContacts());
    // Taken while 1001 is the current corp, to compare later with the path that explicit ids give.
    const std::string file1001 = JTContactsDatabase::create()->databasePath();
    auto page = std::make_shared<JTChangeCorpVC>();
    open(page);
    // Waits for at least two and checks for exactly two after the network is quiet, so a corp
    // added late would be noticed.
    ASSERT_TRUE(wait([&] { return page->corps().size() >= 2; }));
    ASSERT_TRUE(settleNetwork());
    ASSERT_EQ(page->corps().size(), 2u);
    settle();

    // What the late sync brings: 王强 renamed on the server by another session.
    auto admin = other(kZhangPhone, kZhangPassword);
    // The other session has to enter 1001 before it changes people there. The first sync is
    // already stored, so the local file still says 王强, and finding 王强强 in it at the end proves
    // that the late answer was written.
    ASSERT_EQ(admin.post("user/login_corp", { { "corp_id", "1001" } }).status, 200);
    ASSERT_EQ(
        admin.put("users", { { "users", R"([{"user_id":"10003","name":"王强强"}])" } }).status,
        200);
    // A sync of 1001 is on its way when the user switches: the server holds it until then. A
    // whole download, since an increment asked within the second of the last may answer 304.
    JTProfile::shareInstance()->setContactsTimeStamp(std::nullopt);
    // The hold is set before the request is made, and the switch waits until the server reports a
    // held one. Otherwise the sync could finish first and the test would pass without the overlap
    // it is about.
    server_->holdNextRequests("GET", "corps/1001/contact");
    bool synced = false;
    JTPlatformManager::getCorpContactsOnlineWithCorpID(
        "1001", [&] { synced = true; },
        [&](const JTError& e) {
            ADD_FAILURE() << "the late sync failed: " << e.displayText();
            synced = true;
        });
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() > 0; }));

    // Row 1 is corp 1002, the one the user is not in yet.
    auto cell = page->tableView()->cellForRowAtIndexPath({ 0, 1 });
    ASSERT_TRUE(cell);
    ASSERT_TRUE(ui::drive::tap(*cell));
    ASSERT_TRUE(wait([&] { return changeCorpPosts > 0; }));
    EXPECT_EQ(changeCorpPosts, 1);
    EXPECT_EQ(currentCorp(), "1002");
    settle();
    EXPECT_EQ(page->tableView()->cellForRowAtIndexPath({ 0, 1 })->accessoryType,
        ui::TableViewCellAccessory::Checkmark);
    // Shows that the switch was complete while the sync of 1001 was still open. After the release
    // the answer arrives with 1002 as the current corp.
    EXPECT_FALSE(synced);
    server_->releaseHeldRequests();
    ASSERT_TRUE(wait([&] { return synced; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(changeCorpPosts, 1) << "the late sync enters no corp";
    EXPECT_EQ(received("GET /rizi_za/v1/corps/1001/contact"), 2)
        << "the first sync and the late one";

    // The late 1001 sync wrote 1001's file only; 1002's holds 1002's people once it syncs.
    auto store1002 = JTContactsDatabase::create();
    ASSERT_TRUE(store1002);
    // The path has a folder for the user and one for the corp inside it, which is what keeps the
    // files apart. generic_string() gives forward slashes on every platform.
    EXPECT_TRUE(std::filesystem::path(store1002->databasePath())
                    .generic_string()
                    .ends_with("usersCache/10001/1002/ContactsCache/UserCache.db"));
    // Checked before 1002 has synced, so a row found here could only have come from the wrong
    // corp.
    EXPECT_TRUE(store1002->getAllLocalContacter().empty());  // nothing of 1001 landed here
    ASSERT_NO_FATAL_FAILURE(syncContacts());
    EXPECT_EQ(namesIn(JTContactsDatabase::create()->getAllLocalContacterWithCorpID("1002")),
        (std::vector<std::string> { "刘洋", "张伟", "陈静" }));
    ASSERT_TRUE(std::filesystem::exists(file1001));
    // With explicit ids the store of a corp that is not the current one can be opened.
    auto store1001 = JTContactsDatabase::create("10001", "1001");
    ASSERT_TRUE(store1001);
    EXPECT_EQ(store1001->databasePath(), file1001);
    EXPECT_EQ(namesIn(store1001->getAllLocalContacterWithCorpID("1001")),
        (std::vector<std::string> { "张伟", "李娜", "王强强" }));
    // 10003 was synced for 1001 only, so the current store, 1002's, must not know him.
    EXPECT_FALSE(JTContactsDatabase::create()->getLocalContacterWithContactID("10003"));
}

TEST_F(CorpScenarioTest, MemberListOrdersTitlesHidesTheGatewayAndListsRelatedPeople)
{
    ASSERT_NO_FATAL_FAILURE(signIn(kZhangPhone, kZhangPassword, "1001"));
    ASSERT_NO_FATAL_FAILURE(syncContacts());
    // The related corp's people are downloaded before the list opens, so they are in the store
    // when it is read.
    bool downloaded = false;
    JTPlatformManager::getRelateCorpContactsWithCorpID(
        "1001", "1002", false, [&] { downloaded = true; },
        [&](const JTError& e) {
            ADD_FAILURE() << e.displayText();
            downloaded = true;
        });
    ASSERT_TRUE(wait([&] { return downloaded; }));
    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(store);
    // The ASSERT inside returns from the lambda and not from the test; a person who was not stored
    // shows up as a difference in the lists below.
    auto add = [&](const char* id, const char* name, const char* pinyin) {
        auto c = std::make_shared<JTContacter>();
        c->contacterID = id;
        c->name = name;
        c->pinYin = pinyin;
        c->corpID = 1001;
        ASSERT_TRUE(store->insertItemLocalContactData(c));
    };
    // Stored like a person of the corp, with a name and pinyin that would give him a title X, so
    // it is the list that has to leave the gateway out.
    add(CorpMemberSections::kGatewayID, "消息网关", "XiaoXiWangGuan");
    add("20001", "8号仓", "8haocang");
    add("20002", "#同事", "#tongshi");
    add("20003", "无名", "");
    add("20004", "alice", "alice");

    auto list = openMembers(foundation::Value(foundation::Array { foundation::Value(10001) }));
    // 张伟 is the admin and leaves his letter, so there is no Z. "8haocang" gives the title "8", the
    // empty pinyin gives the one for people without pinyin, and "alice" in small letters gives
    // "A".
    EXPECT_EQ(list->sections().titles,
        (std::vector<std::string> { "#", "8", "创建者", "没有拼音", "A", "C", "L", "W" }));
    EXPECT_EQ(list->membersTableView()->numberOfSections(), 8);
    // 张伟 belongs to both corps, yet he may appear once only, under the admin title.
    auto names = memberNames(*list);
    EXPECT_EQ(std::count(names.begin(), names.end(), "消息网关"), 0);
    // 刘洋 and 陈静 come from the downloaded related corp.
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "#同事", "8号仓", "张伟", "无名", "alice", "陈静", "李娜", "刘洋", "王强" }));
}

// Declared ahead because FaultCase names the fixture in its function type, while the fixture takes
// FaultCase as its parameter.
class CorpServerGoneTest;

// The name becomes the end of the test's name, so it must be unique and made of letters, digits or
// underscores, as GoogleTest asks.
struct FaultCase {
    const char* name;
    // Signs in, opens the screen, stops the server, acts and checks what is left.
    std::function<void(CorpServerGoneTest&)> act;
};

// The cases are lambdas outside the class and cannot reach protected members, so the ones they use
// are made public here. A new case that needs another member needs another using line.
class CorpServerGoneTest : public CorpScenarioTest,
                           public ::testing::WithParamInterface<FaultCase> {
public:
    using CorpScenarioTest::alertTitle;
    using CorpScenarioTest::changeCorpPosts;
    using CorpScenarioTest::currentCorp;
    using CorpScenarioTest::logoutPosts;
    using CorpScenarioTest::nav;
    using CorpScenarioTest::open;
    using CorpScenarioTest::server_;
    using CorpScenarioTest::settle;
    using CorpScenarioTest::signIn;
    using CorpScenarioTest::wait;
    using CorpScenarioTest::window;
};

TEST_P(CorpServerGoneTest, TheActionFailsWithAnAlertAndChangesNothing)
{
    // An ASSERT that fails in a case leaves its lambda only. Nothing follows the call, so no later
    // step runs on a broken state.
    GetParam().act(*this);
}

INSTANTIATE_TEST_SUITE_P(, CorpServerGoneTest,
    ::testing::Values(
        FaultCase { "CorpLogin",
            [](CorpServerGoneTest& t) {
                // Signed in without a corp, so the current corp is "0" and a login that went
                // through by mistake would change it.
                ASSERT_NO_FATAL_FAILURE(t.signIn(kZhangPhone, kZhangPassword, ""));
                t.open(std::make_shared<ui::ViewController>());
                int entered = 0;
                auto picker = std::make_shared<JTSelectCorpVC>(JTSelectCorpVC::CorpList { [] {
                    auto c = std::make_shared<JTCorpInfo>();
                    c->corpID = "1002";
                    c->corpName = "蓝海贸易有限公司";
                    return c;
                }() },
                    [&] { ++entered; });
                picker->show(t.nav->topViewController());
                t.settle();
                // Stopped once the picker is up and not earlier, since signing in needs the
                // server. The tap's corp login is then what meets the dead connection.
                t.server_->stop();
                ASSERT_TRUE(ui::drive::tap(
                    *ui::drive::findShownByText(*picker->view(), "蓝海贸易有限公司")));
                ASSERT_TRUE(t.wait([] { return ui::AlertView::current() != nullptr; }));
                EXPECT_EQ(entered, 0);
                EXPECT_EQ(t.changeCorpPosts, 0);
                EXPECT_EQ(t.currentCorp(), "0");
            } },
        FaultCase { "Application",
            [](CorpServerGoneTest& t) {
                ASSERT_NO_FATAL_FAILURE(t.signIn(kZhaoPhone, kZhaoPassword, ""));
                // The match is made by hand, so the case needs neither a phone book nor a match
                // from the server.
                auto match = std::make_shared<JTRecommendCorpInfo>();
                match->corpID = "1001";
                match->corpName = "橙子科技有限公司";
                match->count = 2;
                auto join = std::make_shared<JTJoinCorpVC>(JTJoinCorpVC::RecommendList { match });
                t.open(join);
                t.server_->stop();
                ASSERT_TRUE(ui::drive::tap(*join->applyButton(0)));
                ASSERT_TRUE(t.wait([] { return ui::AlertView::current() != nullptr; }));
                // Success raises an alert too, so an alert alone proves nothing: its title has to
                // differ. The button must stay enabled without the waiting title, so the user can
                // apply again.
                EXPECT_NE(t.alertTitle(), JTJoinCorpVC::kAppliedAlert);
                EXPECT_NE(ui::drive::textOf(*join->applyButton(0)), JTJoinCorpVC::kWaitingTitle);
                EXPECT_TRUE(join->applyButton(0)->isEnabled());
                EXPECT_EQ(t.changeCorpPosts, 0);
                EXPECT_EQ(t.currentCorp(), "0");
            } },
        FaultCase { "Leave",
            [](CorpServerGoneTest& t) {
                ASSERT_NO_FATAL_FAILURE(t.signIn(kLiPhone, kLiPassword, "1001"));
                auto page = std::make_shared<JTCorpAccountVC>();
                t.open(page);
                // The page loads before the server stops; otherwise a failed load could be taken
                // for the failed leave.
                ASSERT_TRUE(t.wait([&] { return !page->isLoading(); }));
                t.settle();
                t.server_->stop();
                auto cell = page->tableView()->cellForRowAtIndexPath({ 1, 0 });
                ASSERT_TRUE(cell && ui::drive::tap(*cell));
                t.settle();
                ASSERT_EQ(t.alertTitle(), JTCorpAccountVC::kExitQuestion);
                // Button 1 confirms leaving, and only then is the server asked.
                ui::AlertView::current()->dismissWithClickedButtonIndex(1);
                // The question is an alert itself, so waiting for just any alert could end on it.
                // The wait looks for one with another title.
                ASSERT_TRUE(t.wait([] {
                    auto alert = ui::AlertView::current();
                    return alert && alert->title() != JTCorpAccountVC::kExitQuestion;
                }));
                // A failed leave keeps the user where he was: still signed in, still in 1001, and
                // with no screen presented over the page.
                EXPECT_EQ(t.logoutPosts, 0);
                EXPECT_EQ(t.changeCorpPosts, 0);
                EXPECT_EQ(t.currentCorp(), "1001");
                EXPECT_FALSE(t.nav->presentedViewController());
            } }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corpuitest
