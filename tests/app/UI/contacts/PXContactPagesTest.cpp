// The card list, the person page, the contact detail page and the phone-book tab, driven as a
// user would against the stand-in.
#include "app/UI/contacts/JTContactsDetailVC.h"
#include "app/UI/contacts/PXContactDetailCells.h"
#include "app/UI/contacts/PXContactDetailVC.h"
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactVC.h"
#include "app/common/JTAvatarImageView.h"
#include "tests/app/UI/contacts/ContactsTestSupport.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TabBarController.h"

#include <string>
#include <vector>

namespace contactsuitest {
namespace {

// Drives the card list, the two person pages and the phone-book tab through taps, and checks rows,
// frames, requests, opened URLs and notifications. Most tests sign in, take a person from the
// local store or build one by hand, open a page and read it back through the helpers here. The
// order of the set-up matters: cards, screen factories and a stopped server must be in place
// before the step that depends on them. Work that ends later is waited for, while the effects of a
// tap are often checked straight after it.
class PXContactPagesTest : public ContactsUiTest {
protected:
    void addCard(const std::string& name, const std::string& phone)
    {
        PXBCardParamModel card;
        card.name = name;
        card.bnew_phone = phone;
        card.duty = "经理";
        bool done = false;
        // Both callbacks set done, so a refused card ends the wait at once and is reported with
        // its own error text, not as a timeout.
        JTPlatformManager::confirmBCardInfoWithUserId(
            "10001", card, [&] { done = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
    }
    // Expects the test to have stored exactly two cards beforehand. The button with tag kTagBase +
    // 2 brings up the card list.
    std::shared_ptr<PXContactVC> openCards()
    {
        root = PXContactRootVC::create();
        open(root);
        root->btnClick(PXContactRootVC::kTagBase + 2);
        settle(1.2);
        auto cards = root->bCardContactVC();
        // The wait accepts two or more and the exact count follows once the network is quiet, so a
        // second load that appended its rows would show up as four.
        EXPECT_TRUE(wait([&] { return cards->listModel().fullList().size() >= 2; }));
        EXPECT_TRUE(settleNetwork());
        EXPECT_EQ(cards->listModel().fullList().size(), 2u);
        return cards;
    }
    // Reads the rows left after any search, whereas listModel().fullList() ignores the search.
    static std::vector<std::string> shownNames(PXContactVC& list)
    {
        std::vector<std::string> out;
        for (const auto& p : list.listModel().shownRows())
            out.push_back(p->name);
        return out;
    }
    // Puts the page on the second of four tabs, above an empty base page. A test can then see the
    // message button move the selection from tab 1 to tab 2.
    std::shared_ptr<PXContactDetailVC> openPage(std::shared_ptr<PXContactUIModel> model, bool corp)
    {
        auto tabs = std::make_shared<ui::TabBarController>();
        auto base = std::make_shared<ui::ViewController>();
        nav = ui::NavigationController::create(base);
        tabs->setViewControllers({ std::make_shared<ui::ViewController>(), nav,
            std::make_shared<ui::ViewController>(), std::make_shared<ui::ViewController>() });
        tabs->setSelectedIndex(1);
        window->setRootViewController(tabs);
        tabs_ = tabs;
        auto page = std::make_shared<PXContactDetailVC>(std::move(model), corp, false);
        nav->pushViewController(page, false);
        settle();
        return page;
    }
    // Turns each row into one string, label:value, followed by " call" and " sms" for the buttons
    // it shows, as in "短号:601 call". Cells of other kinds are passed over.
    static std::vector<std::string> rowTexts(PXContactDetailVC& page)
    {
        std::vector<std::string> out;
        auto table = page.tableView();
        for (long s = 0; s < table->numberOfSections(); ++s) {
            for (long r = 0; r < table->numberOfRowsInSection(s); ++r) {
                // Each row is scrolled to and laid out before its cell is asked for, so rows below
                // the visible part are read too.
                table->scrollToRow({ s, r });
                table->layoutIfNeeded();
                auto cell = table->cellForRowAtIndexPath({ s, r });
                if (auto row = std::dynamic_pointer_cast<PXContactPhoneMessageCell>(cell)) {
                    out.push_back(row->contentLabel().text() + ":"
                        + row->contentDetailTextField().text() + (row->isCallShown() ? " call" : "")
                        + (row->isMessageShown() ? " sms" : ""));
                } else if (auto dept
                    = std::dynamic_pointer_cast<PXContactDetailDepartmentCell>(cell)) {
                    out.push_back(
                        dept->contentLabel().text() + ":" + dept->contentDetailLabel().text());
                }
            }
        }
        return out;
    }
    std::shared_ptr<PXContactUIModel> colleague(const std::string& id)
    {
        // As the corp list makes it: from the listing that carries department and duty.
        std::shared_ptr<JTContacter> contacter;
        for (const auto& c :
            JTContactsDatabase::create()->getAllLocalContacterWithCorpIDByPriority("1001"))
            if (c->contacterID == id)
                contacter = c;
        // An ASSERT can't be used in a function that returns a value. The failure is recorded and
        // an empty model returned, so the caller has no null to follow.
        EXPECT_TRUE(contacter);
        if (!contacter)
            return std::make_shared<PXContactUIModel>();
        auto model = PXContactUIModel::modelWithJTContacter(*contacter);
        model->company = "橙子科技有限公司";
        return model;
    }

    std::shared_ptr<PXContactRootVC> root;
    std::shared_ptr<ui::TabBarController> tabs_;
};

TEST_F(PXContactPagesTest, CardsLoadOncePerAppearanceAndSwipeAway)
{
    signIn();
    addCard("孙丽", "13700000001");
    addCard("钱峰", "13700000002");
    // Forgets the requests made while adding the cards, so the count below covers the opening of
    // the list alone.
    server_->clearRecordedRequests();
    auto cards = openCards();
    EXPECT_EQ(shownNames(*cards), (std::vector<std::string> { "孙丽", "钱峰" }));
    EXPECT_EQ(requests("GET", "bizCard/10001/all").size(), 1u);
    EXPECT_EQ(
        cards->listModel().fullList()[0]->ID, PXContactUIModel::cardIDWithPhone("13700000001"));
    EXPECT_DOUBLE_EQ(cards->mainTableView()->rectForRow({ 0, 0 }).height(), 80);

    ASSERT_TRUE(cards->mainTableView()->openSwipeActions({ 0, 0 }));
    auto cell = cards->mainTableView()->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(ui::drive::tapButton(*cell, "删除"));
    // Stops at one row or fewer: if a single delete took both rows, the wait would still end and
    // the exact count below would fail.
    ASSERT_TRUE(wait([&] { return cards->listModel().fullList().size() <= 1; }));
    ASSERT_TRUE(settleNetwork());
    ASSERT_EQ(cards->listModel().fullList().size(), 1u) << "one row deleted, not two";
    auto deletes = requests("DELETE", "bizCard/10001/delete");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(shownNames(*cards), (std::vector<std::string> { "钱峰" }));
    // A later search does not bring it back.
    foundation::NotificationCenter::defaultCenter().post("NOTI_REFRESH_CONTACT_FOR_SEARCH", {},
        foundation::Dictionary { { "ContactVCType", 2 }, { "SearchBarText", "孙" } });
    // 钱峰 doesn't match 孙, so an empty result means that 孙丽 is gone from the full list too, not
    // just from the rows on show.
    EXPECT_TRUE(shownNames(*cards).empty());
}

TEST_F(PXContactPagesTest, CardDeleteThatFailsKeepsTheRow)
{
    signIn();
    addCard("孙丽", "13700000001");
    addCard("钱峰", "13700000002");
    auto cards = openCards();
    // The server goes down only after both cards have loaded, so the delete is the request that
    // fails.
    server_->stop();
    cards->deleteCardAt(0);
    // The expected outcome is no change, so there is nothing to wait for. The condition is never
    // true and the loop runs its full second, giving the failure time to arrive.
    foundation::RunLoop::main().runUntil([] { return false; }, 1.0);
    EXPECT_EQ(shownNames(*cards), (std::vector<std::string> { "孙丽", "钱峰" }));
}

TEST_F(PXContactPagesTest, CorpPageRowsSignatureAndInstantMessage)
{
    signIn();
    auto page = openPage(colleague("10001"), true);
    // Only the long number offers a text message; the short and fixed numbers offer a call, and
    // the other rows have no buttons.
    EXPECT_EQ(rowTexts(*page),
        (std::vector<std::string> { "长号:13800000001 call sms", "短号:601 call",
            "固话:075526000001 call", "邮箱:zhangwei@chengzi.example", "公司:橙子科技有限公司",
            "部门:橙子科技有限公司", "职位:总经理" }));
    // The signature may arrive after the page has opened, hence the wait.
    ASSERT_TRUE(wait([&] { return page->signLabel()->text() == "认真做事"; }));
    // 469 points: the page with the message button has a table 44 shorter than the phone-book
    // page, which hides the button and gets 513.
    EXPECT_DOUBLE_EQ(page->tableView()->frame().height(), 667 - 154 - 44);
    EXPECT_TRUE(ui::drive::isShown(*page->sendMessageBtn()));

    std::shared_ptr<JTContacter> posted;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, "CreateSessionWithContacterNtf", [&](const foundation::Notification& n) {
            posted = n.userInfo.get("userInfoKey").objectAs<JTContacter>();
        });
    ASSERT_TRUE(ui::drive::tap(*page->sendMessageBtn()));
    // Checked with no wait in between, so the notification has to be posted during the tap itself.
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->contacterID, "10001");
    EXPECT_EQ(tabs_->selectedIndex(), 2);
    EXPECT_EQ(
        foundation::UserDefaults::standard()->stringForKey("phoneForSendNews"), "13800000001");
}

TEST_F(PXContactPagesTest, InvisibleColleagueHasNoNumbersAndNoQRCode)
{
    signIn();
    int shares = 0;
    PXContactsScreenFactories factories {};
    // Counts the share pages asked for, so the test can tell a refused tap from one that shows the
    // toast and opens the page anyway.
    factories.personShare = [&](auto) {
        ++shares;
        return std::make_shared<ui::ViewController>();
    };
    PXContactsScreens::install(factories);
    auto page = openPage(colleague("10002"), true);
    // For a hidden person the number and mail rows are left out altogether, not shown empty;
    // company, department and job title remain.
    EXPECT_EQ(rowTexts(*page),
        (std::vector<std::string> { "公司:橙子科技有限公司", "部门:研发部", "职位:工程师" }));
    // The button stays tappable for a hidden person, and the refusal comes as a toast.
    ASSERT_TRUE(ui::drive::tap(*page->qrCodeBtn()));
    EXPECT_EQ(toast(), "权限不足");
    EXPECT_EQ(shares, 0);
}

TEST_F(PXContactPagesTest, VisibleColleagueQRCodeOpensTheSharePage)
{
    signIn();
    std::shared_ptr<JTUserInfo> shared;
    PXContactsScreenFactories factories {};
    factories.personShare = [&](std::shared_ptr<JTUserInfo> info) {
        // Keeps what the page hands over, so the fields can be compared with the stored person
        // after the push.
        shared = std::move(info);
        auto page = std::make_shared<ui::ViewController>();
        page->setTitle("share");
        return page;
    };
    PXContactsScreens::install(factories);
    auto page = openPage(colleague("10001"), true);
    ASSERT_TRUE(ui::drive::tap(*page->qrCodeBtn()));
    settle();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->userID, "10001");
    EXPECT_EQ(shared->name, "张伟");
    EXPECT_EQ(shared->phone, "13800000001");
    EXPECT_EQ(shared->company, "橙子科技有限公司");
    EXPECT_EQ(nav->topViewController()->title(), "share");
    EXPECT_TRUE(nav->topViewController()->hidesBottomBarWhenPushed);
    // An empty toast shows that the refusal given for hidden people was not raised here.
    EXPECT_EQ(toast(), "");
}

TEST_F(PXContactPagesTest, MessageToSomeoneNoLongerStoredPostsNothing)
{
    signIn();
    auto model = colleague("10001");
    // Only the phone is changed and the ID still belongs to a stored person, so the page must look
    // the member up by phone to find nobody.
    model->phone = "13999999999";
    auto page = openPage(model, true);
    int posts = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, "CreateSessionWithContacterNtf", [&](const foundation::Notification&) { ++posts; });
    ASSERT_TRUE(ui::drive::tap(*page->sendMessageBtn()));
    EXPECT_EQ(toast(), PXContactDetailVC::kMemberGoneText);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(tabs_->selectedIndex(), 1);
    // The number is not remembered either: a failed lookup must leave no trace for the messages
    // tab to pick up.
    EXPECT_FALSE(foundation::UserDefaults::standard()->stringForKey("phoneForSendNews"));
}

TEST_F(PXContactPagesTest, SignatureFallsBackToTheStoredOne)
{
    signIn();
    auto model = colleague("10001");
    model->signature = "本地签名";
    // Stopped before the page opens, so its request for the signature fails. The local text
    // differs from the server's 认真做事, which shows where the label got it.
    server_->stop();
    auto page = openPage(model, true);
    ASSERT_TRUE(wait([&] { return page->signLabel()->text() == "本地签名"; }));
}

// One phone-book person and the rows expected for it, in the format of rowTexts. An empty email
// means no mail row.
struct BookPageCase {
    const char* name;
    std::vector<std::string> phones;
    std::string email;
    std::vector<std::string> rows;
};

class PXContactBookPageTest : public PXContactPagesTest,
                              public testing::WithParamInterface<BookPageCase> { };

TEST_P(PXContactBookPageTest, PhoneBookEntryRows)
{
    const BookPageCase& c = GetParam();
    signIn();
    auto model = std::make_shared<PXContactUIModel>();
    model->name = "张三";
    model->allPhones = c.phones;
    // MailOnly has no numbers, and reading phones[0] of an empty vector would be undefined.
    model->phone = c.phones.empty() ? "" : c.phones[0];
    model->email = c.email;
    model->visible = true;
    auto page = openPage(model, false);
    EXPECT_EQ(rowTexts(*page), c.rows);
    EXPECT_FALSE(ui::drive::isShown(*page->sendMessageBtn()));
    EXPECT_FALSE(ui::drive::isShown(*page->qrCodeBtn()));
    EXPECT_DOUBLE_EQ(page->tableView()->frame().height(), 667 - 154);
}

// Each number gets its own row in the given order, with mail last. The names become part of the
// test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, PXContactBookPageTest,
    testing::Values(
        BookPageCase { "ThreeNumbersAndMail", { "1", "2", "3" }, "a@b.c",
            { "手机号:1 call sms", "手机号:2 call sms", "手机号:3 call sms", "邮箱:a@b.c" } },
        BookPageCase { "NumbersOnly", { "1" }, "", { "手机号:1 call sms" } },
        BookPageCase { "MailOnly", {}, "a@b.c", { "邮箱:a@b.c" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PXContactPagesTest, PageCallAndSmsDialOnlyDialableText)
{
    signIn();
    auto model = colleague("10001");
    // Only the digits may reach the URL: 138;x?a=1 loses ";x?a=" and leaves 1381 for both the call
    // and the message.
    model->phone = "138;x?a=1";
    auto page = openPage(model, true);
    auto row = std::dynamic_pointer_cast<PXContactPhoneMessageCell>(
        page->tableView()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(row);
    ASSERT_TRUE(ui::drive::tap(row->callBtn()));
    ASSERT_TRUE(ui::drive::tap(row->messageBtn()));
    EXPECT_EQ(openedURLs(), (std::vector<std::string> { "tel://1381", "sms://1381" }));
}

TEST_F(PXContactPagesTest, ContactDetailGeometryAt375)
{
    signIn();
    auto store = JTContactsDatabase::create();
    auto page
        = std::make_shared<JTContactsDetailVC>(store->getLocalContacterWithContactID("10001"));
    // A page is put below the detail page so that the stack has something to pop back to when the
    // message button is tapped.
    open(std::make_shared<ui::ViewController>());
    nav->pushViewController(page, false);
    settle();
    // Centred across the screen: (375 - 75) / 2 = 150.
    EXPECT_EQ(page->avatarView()->frame(), (ui::Rect { 150, 30, 75, 75 }));
    EXPECT_DOUBLE_EQ(page->titleLabel()->frame().minY(), 125);
    EXPECT_DOUBLE_EQ(page->detailLabel()->frame().minY(), 155);
    // The button ends at 320 + 40 = 360, which leaves 15 points to the right edge.
    EXPECT_EQ(page->phoneButton()->frame(), (ui::Rect { 320, 234.5, 40, 40 }));
    EXPECT_DOUBLE_EQ(page->messageButton()->frame().minY(), 329);
    EXPECT_DOUBLE_EQ(page->taskButton()->frame().minY(), 409);
    // The content, 509 high, is shorter than the 603 points of the scroll view checked next, so
    // the whole page fits at this size.
    EXPECT_DOUBLE_EQ(page->scrollView()->contentSize().height, 509);
    EXPECT_DOUBLE_EQ(page->scrollView()->frame().height(), 667 - 64);

    std::shared_ptr<JTContacter> posted;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, "CreateSessionWithContacterNtf", [&](const foundation::Notification& n) {
            posted = n.userInfo.get("userInfoKey").objectAs<JTContacter>();
        });
    ASSERT_TRUE(ui::drive::tap(*page->phoneButton()));
    EXPECT_EQ(openedURLs(), (std::vector<std::string> { "tel:13800000001" }));
    ASSERT_TRUE(ui::drive::tap(*page->messageButton()));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->contacterID, "10001");
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "outside the messages tab the stack pops";
}

TEST_F(PXContactPagesTest, InvisibleContactDetailKeepsTheButtonsInPlace)
{
    signIn();
    auto store = JTContactsDatabase::create();
    auto page
        = std::make_shared<JTContactsDetailVC>(store->getLocalContacterWithContactID("10002"));
    open(page);
    EXPECT_FALSE(ui::drive::isShown(*page->detailLabel()));
    EXPECT_FALSE(ui::drive::isShown(*page->phoneButton()));
    // The same 329 as for a visible person: hiding the number and the call button must not pull
    // the lower buttons up.
    EXPECT_DOUBLE_EQ(page->messageButton()->frame().minY(), 329);
}

TEST_F(PXContactPagesTest, SearchOfOneCorpGivesPersonModels)
{
    signIn();
    auto store = JTContactsDatabase::create();
    struct Case {
        const char* text;
        const char* corp;
        std::vector<std::string> ids;
    };
    // Person 10001 is found in corp 1002 as well as listed in 1001, while 10002 is found only in
    // 1001. The last case searches by number instead of name.
    for (const Case& c :
        std::vector<Case> { { "李", "1001", { "10002" } }, { "张", "1002", { "10001" } },
            { "李", "1002", {} }, { "13800000004", "1002", { "10004" } } }) {
        SCOPED_TRACE(std::string(c.text) + " in " + c.corp);
        std::vector<std::string> ids;
        for (const auto& m : PXContactUIModel::searchContactWithText(c.text, c.corp, store))
            ids.push_back(m->ID);
        EXPECT_EQ(ids, c.ids);
    }
    // A missing store gives an empty result, even for a search that finds someone when the store
    // is there.
    EXPECT_TRUE(PXContactUIModel::searchContactWithText("李", "1001", nullptr).empty());
}

TEST_F(PXContactPagesTest, RefusedPhoneBookAlertsWithTheAppName)
{
    signIn();
    // The refusal is set before the page exists, so its first look at the phone book already meets
    // it.
    device::AddressBook::shared()->setAuthorizationStatus(device::AuthorizationStatus::Denied);
    auto rootVC = PXContactRootVC::create();
    open(rootVC);
    rootVC->btnClick(PXContactRootVC::kTagBase);
    settle(1.2);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "提示");
    EXPECT_EQ(
        alert()->message(), "请到\"设置->隐私->通讯录\"功能中，找到应用程序\"Orbalt\"开启权限");
    // No access leaves a list without sections, not one with an empty section.
    EXPECT_EQ(rootVC->personalContactVC()->listModel().numberOfSections(), 0);
}

TEST_F(PXContactPagesTest, GrantWhileTheTabIsClosedFillsIt)
{
    signIn();
    auto book = device::AddressBook::shared();
    device::Person p;
    p.firstName = "三";
    p.lastName = "张";
    p.phones = { { device::kPhoneMobileLabel, "13911110001" } };
    // Access is granted just to put the person into the book. It is then set back to undecided,
    // with a yes prepared, so that the manager goes through the question itself.
    book->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    ASSERT_TRUE(book->addPerson(p));
    ASSERT_TRUE(book->save());
    book->setAuthorizationStatus(device::AuthorizationStatus::NotDetermined);
    book->setAccessAnswer(true);
    auto manager = PXContactManager::shareManager();  // asks at once; the answer starts a reading
    // Both conditions are needed: a finished reading might have found nobody, and a first person
    // might show up before the reading is over.
    ASSERT_TRUE(wait([&] { return manager->completeReading() && manager->personsCount() >= 1; }));
    // Lets everything still pending run out before the page is made, so the list can't be filled
    // by a late notice and must take what the manager already holds.
    ASSERT_TRUE(clock->runUntilIdle());
    EXPECT_EQ(manager->personsCount(), 1);
    auto rootVC = PXContactRootVC::create();
    open(rootVC);
    rootVC->btnClick(PXContactRootVC::kTagBase);
    settle(1.2);
    auto& list = rootVC->personalContactVC()->listModel();
    ASSERT_EQ(list.numberOfSections(), 1);
    // 张 is filed under Z, by its pinyin zhang.
    EXPECT_EQ(list.sectionTitle(0), "Z");
    // The index has one entry more than the list has sections: the search entry stands first, so
    // index positions are one ahead of section numbers.
    EXPECT_EQ(list.sectionIndexTitles(),
        (std::vector<std::string> { PXContactListModel::kSearchIndexTitle, "Z" }));
}

}  // namespace
}  // namespace contactsuitest
