// The conference picker (the contacts root in select mode) driven as a user would against the
// stand-in platform server and the address-book stand-in: ticks across the phone book, the corp
// with its department drawer, the cards and a related corp, and what "全选" and "确定" do.
#include "app/UI/contacts/PXContactSelectVC.h"
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactSelectCell.h"
#include "app/UI/contacts/PXContactVC.h"
#include "app/UI/contacts/PXDepartmentVC.h"
#include "app/UI/contacts/PXRelateCorpListSelectorVC.h"
#include "app/common/JTAvatarImageView.h"
#include "tests/app/UI/contacts/ContactsTestSupport.h"

#include "platform/ui/TextField.h"

#include <string>
#include <vector>

namespace contactsuitest {
namespace {

using Tab = PXContactRootVC::Tab;
using RowState = PXContactSelectVC::RowState;

// One phone-book entry as the tests write it: fillBook stores the name as a first name without a
// last name, and gives the number the mobile label.
struct BookPerson {
    const char* name;
    const char* phone;
};

// A test signs in and then calls openPicker, which fills root; the helpers that read the picker
// (list, tapTab, addedNames, barNames) dereference root and so work only after that. A test that
// needs phone-book people calls fillBook before signing in, so the reading has finished when the
// picker opens. The ASSERT lines in the helpers return from the helper alone, and the test body
// goes on after them.
class PXContactSelectVCTest : public ContactsUiTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the lines below use server_, which this class
        // does not set up itself.
        ContactsUiTest::SetUp();
        // The address book is shared by the whole process, so people stored by an earlier test
        // would otherwise still be listed here.
        device::AddressBook::resetShared();
        // 王强 (10003) shows his numbers to this user; 李娜 (10002) does not.
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with 王强's
        // numbers in the wrong state; the server's own text is printed as the reason.
        ASSERT_TRUE(server_->setVisibleCode(1001, 10003, 5, &error)) << error;
    }
    void TearDown() override
    {
        ContactsUiTest::TearDown();
        // Reset once more on the way out, so that the people of this test do not reach a test that
        // uses another fixture.
        device::AddressBook::resetShared();
    }

    // The phone book of the device, read by the contacts manager.
    void fillBook(const std::vector<BookPerson>& people)
    {
        auto book = device::AddressBook::shared();
        book->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
        for (const auto& person : people) {
            device::Person p;
            p.firstName = person.name;
            p.phones.push_back({ device::kPhoneMobileLabel, person.phone });
            ASSERT_TRUE(book->addPerson(p));
        }
        // All people are added first and saved once; the manager reads after that, so it finds the
        // complete book.
        ASSERT_TRUE(book->save());
        PXContactManager::shareManager()->allContactsFromLocalADBook();
        // The reading ends some time after the call returns. Without this wait the picker could
        // open on a phone book that is still empty or half read.
        ASSERT_TRUE(wait([] { return PXContactManager::shareManager()->completeReading(); }));
    }
    void addCard(const std::string& name, const std::string& phone)
    {
        PXBCardParamModel card;
        card.name = name;
        card.bnew_phone = phone;
        bool done = false;
        JTPlatformManager::confirmBCardInfoWithUserId(
            "10001", card, [&] { done = true; },
            [&](const JTError& e) {
                // The error path also sets done, so a refused card ends the wait at once and is
                // reported with the server's text instead of as a plain timeout.
                ADD_FAILURE() << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
    }

    // The picker as a conference screen opens it: the user fixed, the block recording.
    void openPicker()
    {
        auto store = JTContactsDatabase::create();
        ASSERT_TRUE(store);
        // The user is looked up in the local contacts by ID, so signIn has to come before
        // openPicker; every test here keeps that order.
        auto me = store->getLocalContacterWithContactID("10001");
        ASSERT_TRUE(me);
        root = PXContactRootVC::createSelector();
        // The fixed users and the block are set before the root is opened, so the lists already
        // know the user as fixed when they first show their rows.
        root->setdisEnableSelectedUsers({ PXContactUIModel::modelWithJTContacter(*me) },
            [this](const PXContactPickState::People& added) {
                ++finishCalls;
                // Keeps the address of the list the block receives, not a copy, so a test can
                // check that it is the picking's own list. The names are copied as well, as a
                // record of the moment of the call.
                finished = &added;
                finishedNames.clear();
                for (const auto& p : added)
                    finishedNames.push_back(p->name);
            });
        open(root);
    }
    std::shared_ptr<PXContactSelectVC> list(Tab tab) const { return root->selectListVC(tab); }
    void tapTab(Tab tab)
    {
        ASSERT_TRUE(ui::drive::tap(*root->switcherButton(tab)));
        // The tap only starts the change of tab; the pause lets it finish before a test looks at
        // the new tab's rows.
        settle(1.2);
    }
    // Returns the first row whose person has this name among the rows listed now. A search or a
    // department choice changes the listing, so a row number kept from before it may point to
    // someone else. A missing name is recorded as a failure and gives -1, where tap() stops.
    static long rowOf(PXContactSelectVC& l, const std::string& name)
    {
        for (long r = 0; r < l.rowCount(); ++r) {
            if (l.personAt(r)->name == name)
                return r;
        }
        ADD_FAILURE() << name << " is not listed";
        return -1;
    }
    // Names in the order the list shows them, so a comparison checks the order as well as the
    // content.
    static std::vector<std::string> names(PXContactSelectVC& l)
    {
        std::vector<std::string> out;
        for (long r = 0; r < l.rowCount(); ++r)
            out.push_back(l.personAt(r)->name);
        return out;
    }
    // A tap on the row's cell, as the user does.
    void tap(PXContactSelectVC& l, const std::string& name)
    {
        const long row = rowOf(l, name);
        ASSERT_GE(row, 0);
        // The row is brought into view and laid out first, because the tap goes to the real cell
        // and a row outside the visible part may have none.
        l.mainTableView()->scrollToRow({ 0, row }, ui::TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        auto cell = l.mainTableView()->cellForRowAtIndexPath({ 0, row });
        ASSERT_TRUE(cell);
        ASSERT_TRUE(ui::drive::tap(*cell));
        // Laid out again so that a cell looked up after the tap already shows the new state.
        window->layoutIfNeeded();
    }
    // Names in the order the people were added, which is also the order the block receives. The
    // fixed user is not among them.
    std::vector<std::string> addedNames() const
    {
        std::vector<std::string> out;
        for (const auto& p : root->pickState()->addedUsers())
            out.push_back(p->name);
        return out;
    }
    std::vector<std::string> barNames() const
    {
        std::vector<std::string> out;
        for (const auto& avatar : root->searchBar()->avatars())
            out.push_back(avatar->contacter() ? avatar->contacter()->name : "");
        // Sorted by bytes, so a test can name the people without relying on the bar's own order.
        // Expected lists must be written in that byte order: 乙, 刘洋, 名片人, 王强, 甲.
        std::sort(out.begin(), out.end());
        return out;
    }
    void dismissAlert()
    {
        // Does nothing when no alert is up, so a test that needs one must assert it beforehand.
        if (auto a = alert())
            a->dismissWithClickedButtonIndex(0);
    }

    std::shared_ptr<PXContactRootVC> root;
    int finishCalls = 0;
    // Null until the block has run. It points into the picker's state, so it may be read only
    // while that picker is alive.
    const PXContactPickState::People* finished = nullptr;
    std::vector<std::string> finishedNames;
};

TEST_F(PXContactSelectVCTest, SelectModeShowsThePickerLayout)
{
    signIn();
    openPicker();
    auto corp = list(Tab::Corp);
    ASSERT_TRUE(corp);
    EXPECT_EQ(root->corpContactType(), "enterpriseSelector");
    EXPECT_EQ(corp->contactType(), "enterpriseSelector");
    EXPECT_EQ(root->departmentVC()->contactType(), "enterpriseSelector");
    EXPECT_TRUE(root->navigationItem().leftBarButtonItem);
    EXPECT_TRUE(root->navigationItem().rightBarButtonItem) << "more: the related-corp chooser";
    // The area starts 50 points down and fills the rest of the 667-point screen: 667 - 50 = 617.
    EXPECT_EQ(root->enterpriseContactVC()->view()->frame(), (ui::Rect { 0, 50, 375, 617 }));
    // The button strip is laid out for a width of 320 and scaled to 375, so r is 1.171875. The
    // strip's 60 points become 70.3125, and the table keeps 667 - 50 - 44 - 70.3125 = 502.6875.
    const double r = 375.0 / 320;
    const double tableHeight = 667 - 50 - 44 - 60 * r;
    EXPECT_DOUBLE_EQ(corp->mainTableView()->frame().height(), tableHeight);
    EXPECT_EQ(corp->selectAllButton()->titleLabel().text(), "全选");
    EXPECT_DOUBLE_EQ(corp->selectAllButton()->frame().minX(), 47 * r);
    EXPECT_DOUBLE_EQ(corp->finishButton()->frame().minX(), 185 * r);
    EXPECT_TRUE(ui::drive::isShown(*corp->finishButton()));
    // The card tab offers no scan button in a picker.
    tapTab(Tab::Card);
    EXPECT_FALSE(root->navigationItem().rightBarButtonItem);
}

// Tries both ways of changing a state, a tap on the row and 全选, and expects the user's row to stay
// fixed after each.
TEST_F(PXContactSelectVCTest, TheUserIsFixedAndNeverChanges)
{
    signIn();
    openPicker();
    auto corp = list(Tab::Corp);
    const long me = rowOf(*corp, "张伟");
    EXPECT_EQ(corp->stateAt(me), RowState::Fixed);
    auto cell = std::dynamic_pointer_cast<PXContactSelectCell>(
        corp->mainTableView()->cellForRowAtIndexPath({ 0, me }));
    ASSERT_TRUE(cell);
    // stateAt gives the list's answer and the cell holds what is drawn; both are checked, since a
    // cell could show an outdated state.
    EXPECT_EQ(cell->state(), RowState::Fixed);
    tap(*corp, "张伟");
    EXPECT_EQ(corp->stateAt(me), RowState::Fixed);
    ASSERT_TRUE(ui::drive::tap(*corp->selectAllButton()));
    EXPECT_EQ(corp->stateAt(me), RowState::Fixed);
    EXPECT_EQ(addedNames(), (std::vector<std::string> { "李娜", "王强" }))
        << "全选 takes every colleague listed but the user, seen numbers or not";
}

// Hidden numbers affect only what the row shows. The tick is accepted like any other, and the
// number still travels with the record that is handed over.
TEST_F(PXContactSelectVCTest, AColleagueWhoseNumbersAreHiddenIsTickedWithTheNumberStillHidden)
{
    signIn();
    openPicker();
    auto corp = list(Tab::Corp);
    const long lina = rowOf(*corp, "李娜");
    ASSERT_FALSE(corp->personAt(lina)->visible) << "李娜 hides her numbers from this user";
    tap(*corp, "李娜");
    // An empty toast and no alert show that the tick went through without a refusal, before the
    // state itself is checked.
    EXPECT_EQ(toast(), "");
    EXPECT_FALSE(alert());
    EXPECT_EQ(corp->stateAt(lina), RowState::Chosen);
    auto cell = std::dynamic_pointer_cast<PXContactSelectCell>(
        corp->mainTableView()->cellForRowAtIndexPath({ 0, lina }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->state(), RowState::Chosen);
    EXPECT_TRUE(cell->phoneLabel().isHidden()) << "ticked, her number is still not shown";
    EXPECT_EQ(barNames(), (std::vector<std::string> { "李娜" }));

    // With 王强, three take part: the block gets both, her number with her for the server.
    tap(*corp, "王强");
    // 李娜, 王强 and the fixed user make three, the smallest number 确定 accepts, so the block runs.
    ASSERT_TRUE(ui::drive::tap(*corp->finishButton()));
    EXPECT_EQ(finishCalls, 1);
    EXPECT_EQ(finishedNames, (std::vector<std::string> { "李娜", "王强" }));
    ASSERT_TRUE(finished);
    // 李娜 was ticked first and so stands at the front. Her record carries the number although the
    // list shows it to nobody here.
    EXPECT_EQ(finished->front()->phone, "13800000002");
}

// A person can be added by 全选 or by a tap. The test takes 王强's record from the first way, removes
// him, adds him by tap and compares the two records.
TEST_F(PXContactSelectVCTest, SelectAllHandsOverTheRecordsATapWould)
{
    signIn();
    openPicker();
    auto corp = list(Tab::Corp);
    ASSERT_TRUE(ui::drive::tap(*corp->selectAllButton()));
    ASSERT_EQ(root->pickState()->addedCount(), 2u);
    // Index 1 is 王强, because 全选 adds in listed order and 李娜 comes before him. The handles are
    // copied now, since the next tap takes him out of the picking.
    const auto ticked = root->pickState()->addedUsers().at(1);
    const auto tickedEntry = root->pickState()->addedContacterDic()->at("10003");
    tap(*corp, "王强");
    ASSERT_EQ(root->pickState()->addedCount(), 1u);
    // The tap before this one removed him and brought the count from 2 to 1; this one adds him
    // again behind 李娜, so he is back at index 1.
    tap(*corp, "王强");
    const auto tapped = root->pickState()->addedUsers().at(1);
    // A member pointer lets one loop read the same field from both records. Each is also held
    // against the stored text, because two records that both lack a field would still be equal to
    // each other.
    struct Field {
        const char* name;
        std::string PXContactUIModel::*member;
        const char* stored;
    };
    for (const Field& f : std::vector<Field> { { "ID", &PXContactUIModel::ID, "10003" },
             { "name", &PXContactUIModel::name, "王强" },
             { "phone", &PXContactUIModel::phone, "13800000003" },
             { "shortPhone", &PXContactUIModel::shortPhone, "603" },
             { "company", &PXContactUIModel::company, "橙子科技有限公司" },
             { "department", &PXContactUIModel::department, "市场部" },
             { "duty", &PXContactUIModel::duty, "经理" },
             { "signature", &PXContactUIModel::signature, "市场就是战场" } }) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ((*ticked).*f.member, f.stored);
        EXPECT_EQ((*ticked).*f.member, (*tapped).*f.member);
    }
    EXPECT_EQ(ticked->visible, tapped->visible);
    EXPECT_EQ(tickedEntry->deptName, "市场部") << "the stored record, as the bar shows it";
    EXPECT_EQ(tickedEntry->corpID, 1001);
}

// One refused phone-book entry. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct RefusalCase {
    const char* name;
    const char* person;  // in the phone book
    const char* toast;
};

// The parameter interface is added separately because the base is an ordinary fixture; this way
// the refusal cases reuse its helpers.
class PXContactSelectRefusalTest : public PXContactSelectVCTest,
                                   public testing::WithParamInterface<RefusalCase> { };

TEST_P(PXContactSelectRefusalTest, ATickThatIsRefusedShowsWhy)
{
    const RefusalCase& c = GetParam();
    // Each case gets all three people and taps one of them. None has an 11-digit mobile number:
    // they hold 8, 3 and 12 digits.
    fillBook({ { "固话", "0755 2666" }, { "短号", "601" }, { "十二位", "138000000099" } });
    signIn();
    openPicker();
    tapTab(Tab::Personal);
    auto l = list(Tab::Personal);
    tap(*l, c.person);
    EXPECT_EQ(toast(), c.toast);
    // A refusal must leave no trace in any of the three places that show a tick: the row, the
    // shared picking and the bar.
    EXPECT_EQ(l->stateAt(rowOf(*l, c.person)), RowState::Free);
    EXPECT_TRUE(root->pickState()->addedUsers().empty());
    EXPECT_TRUE(root->searchBar()->avatars().empty());
}

INSTANTIATE_TEST_SUITE_P(, PXContactSelectRefusalTest,
    testing::Values(RefusalCase { "FixedLineNumber", "固话", "所选用户手机号码格式不正确" },
        RefusalCase { "ShortNumber", "短号", "所选用户手机号码格式不正确" },
        RefusalCase { "TwelveDigits", "十二位", "所选用户手机号码格式不正确" }),
    [](const auto& info) { return std::string(info.param.name); });

// The picking compares numbers, not names or tabs: 王强 of the corp and 王强手机 of the phone book share
// 13800000003, so the second tick is refused.
TEST_F(PXContactSelectVCTest, TheSameNumberInTwoTabsIsChosenOnce)
{
    fillBook({ { "王强手机", "13800000003" }, { "赵六", "13911110006" } });
    signIn();
    openPicker();
    tapTab(Tab::Personal);  // the phone book reads its states now, before the corp tick
    tapTab(Tab::Corp);
    tap(*list(Tab::Corp), "王强");
    tapTab(Tab::Personal);
    auto book = list(Tab::Personal);
    tap(*book, "王强手机");
    // A number already chosen brings up an alert, unlike a malformed number, which gives a toast.
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "");
    EXPECT_EQ(alert()->message(), "该用户所属号码已选");
    dismissAlert();
    // The refused row stays free although its number is chosen through the corp, because this tab
    // had read its states before that tick.
    EXPECT_EQ(book->stateAt(rowOf(*book, "王强手机")), RowState::Free);
    EXPECT_EQ(addedNames(), (std::vector<std::string> { "王强" }));
}

// One row for each way 全选 can treat a person: 甲 and 乙 are added, 固话 has no mobile number, 王强手机
// repeats a chosen number, and 我自己 has the number of the fixed user.
TEST_F(PXContactSelectVCTest, SelectAllSkipsInvalidDuplicateAndFixedRows)
{
    fillBook({ { "甲", "13911110001" }, { "固话", "0755 2666" }, { "王强手机", "13800000003" },
        { "我自己", "13800000001" }, { "乙", "13911110002" } });
    signIn();
    openPicker();
    // Ticked before the phone-book tab is first opened, so that tab reads 王强's number as chosen
    // from the start. In the test above the tab was opened first, and the same kind of row stayed
    // free.
    tap(*list(Tab::Corp), "王强");
    tapTab(Tab::Personal);
    auto book = list(Tab::Personal);
    // The second round presses 全选 again with everything eligible already chosen. The added list
    // must stay the same, so 全选 neither repeats people nor unticks them.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(ui::drive::tap(*book->selectAllButton()));
        EXPECT_EQ(addedNames(), (std::vector<std::string> { "王强", "甲", "乙" }))
            << "a second 全选 adds nothing";
    }
    struct Expect {
        const char* name;
        RowState state;
    };
    for (const auto& e : std::vector<Expect> { { "甲", RowState::Chosen },
             { "乙", RowState::Chosen }, { "固话", RowState::Free },
             { "王强手机", RowState::Chosen } /* his number is chosen, read when the tab opened */,
             { "我自己", RowState::Fixed } }) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(book->stateAt(rowOf(*book, e.name)), e.state);
    }
    // Three avatars for four rows that are chosen or fixed in the tab: 王强手机 stands for 王强, who is
    // there already, and the user has no avatar.
    EXPECT_EQ(barNames(), (std::vector<std::string> { "乙", "王强", "甲" }));
}

TEST_F(PXContactSelectVCTest, SelectAllOverASearchTicksOnlyWhatIsListed)
{
    fillBook({ { "甲一", "13911110001" }, { "甲二", "13911110002" }, { "乙", "13911110003" } });
    signIn();
    openPicker();
    tapTab(Tab::Personal);
    auto field = root->searchBar()->searchTextField();
    // Typed text goes to the field that has the focus, so the field must take it before typeText.
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(window->typeText("甲"));
    // The keyboard covers the buttons until the user ends typing.
    field->resignFirstResponder();
    settle();
    auto book = list(Tab::Personal);
    auto listed = names(*book);
    // Sorted on a copy, because this check is about who is listed; the last check compares the
    // unsorted order with the order of adding.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string> { "甲一", "甲二" }));
    ASSERT_TRUE(ui::drive::tap(*book->selectAllButton()));
    EXPECT_EQ(addedNames(), names(*book)) << "in the order listed";
}

// The fixed user counts towards the three participants but is missing from the list handed over.
// With 王强 there are two and 确定 refuses; with 甲 there are three, and the list holds two names.
TEST_F(PXContactSelectVCTest, FinishNeedsThreeParticipantsAndHandsTheSharedList)
{
    fillBook({ { "甲", "13911110001" } });
    signIn();
    openPicker();
    auto corp = list(Tab::Corp);
    tap(*corp, "王强");
    // The user and one colleague: too few.
    ASSERT_TRUE(ui::drive::tap(*corp->finishButton()));
    EXPECT_EQ(toast(), "参会人员不足3人");
    EXPECT_EQ(finishCalls, 0);
    settle(1.5);
    tapTab(Tab::Personal);
    tap(*list(Tab::Personal), "甲");
    // Pressed in the phone-book tab although 王强 was ticked in the corp tab: each list has its own
    // button, but all of them count the shared picking.
    ASSERT_TRUE(ui::drive::tap(*list(Tab::Personal)->finishButton()));
    EXPECT_EQ(finishCalls, 1);
    // Compares addresses, so a copy with equal content would fail.
    EXPECT_EQ(finished, &root->pickState()->addedUsers()) << "the shared list itself";
    EXPECT_EQ(finishedNames, (std::vector<std::string> { "王强", "甲" }))
        << "in the order added, without the fixed user";
}

// Goes through both ways to remove a person, a second tap on the row and a tap on the avatar in
// the bar. Each must free the row and update the picking and the bar together.
TEST_F(PXContactSelectVCTest, UntickAndBarTapRemoveThePerson)
{
    fillBook({ { "甲", "13911110001" }, { "乙", "13911110002" } });
    signIn();
    openPicker();
    tapTab(Tab::Personal);
    auto book = list(Tab::Personal);
    tap(*book, "甲");
    tap(*book, "乙");
    EXPECT_EQ(barNames(), (std::vector<std::string> { "乙", "甲" }));
    tap(*book, "甲");
    EXPECT_EQ(book->stateAt(rowOf(*book, "甲")), RowState::Free);
    EXPECT_EQ(addedNames(), (std::vector<std::string> { "乙" }));
    // With one avatar left, index 0 can only be 乙, so the tap below is sure to hit the intended
    // person.
    ASSERT_EQ(root->searchBar()->avatars().size(), 1u);
    root->searchBar()->tapAvatar(0);
    EXPECT_EQ(book->stateAt(rowOf(*book, "乙")), RowState::Free);
    EXPECT_TRUE(addedNames().empty());
    // The picking keeps the people in a list and the contact records in a dictionary; an entry
    // left in either would make the two disagree.
    EXPECT_TRUE(root->pickState()->addedContacterDic()->empty());
    EXPECT_TRUE(root->searchBar()->avatars().empty());
}

TEST_F(PXContactSelectVCTest, DepartmentDrawerNarrowsTheCorpList)
{
    signIn();
    openPicker();
    ASSERT_TRUE(ui::drive::tap(*root->expandBtn()));
    settle();
    auto tree = root->departmentVC()->treeTableView();
    // Taps a point in the window, 40 points from the cell's left edge and at half its height,
    // instead of the cell itself. The touch therefore has to find its way through whatever lies on
    // top, the open drawer included.
    auto tapTreeRow = [&](long row) {
        auto cell = tree->cellForRowAtIndexPath({ 0, row });
        ASSERT_TRUE(cell);
        ui::drive::tapAt(
            *window, cell->convertPointTo({ 40, cell->bounds().height() / 2 }, nullptr));
        settle();
    };
    auto corp = list(Tab::Corp);
    tapTreeRow(2);  // 市场部
    EXPECT_EQ(names(*corp), (std::vector<std::string> { "王强" }));
    // The narrowed list holds 王强 alone, so he is row 0 here. In the full list he is row 2, and the
    // check there shows that the tick belongs to the person and not to the row.
    corp->tapRow(0);
    EXPECT_EQ(corp->stateAt(0), RowState::Chosen);
    tapTreeRow(0);
    EXPECT_EQ(names(*corp), (std::vector<std::string> { "张伟", "李娜", "王强" }));
    EXPECT_EQ(corp->stateAt(2), RowState::Chosen) << "states follow the shared picking";
    // The browse root's corp list ignores the picker's drawer.
    EXPECT_EQ(addedNames(), (std::vector<std::string> { "王强" }));
}

// Adds one person each from the corp, the phone book, the cards and a related corp, then expects a
// single list in the order of the ticks. All four numbers differ, so none is refused as already
// chosen.
TEST_F(PXContactSelectVCTest, TicksAcrossTabsAndARelatedCorpEndInOneList)
{
    fillBook({ { "甲", "13911110001" } });
    signIn();
    addCard("名片人", "13911119999");
    openPicker();
    tap(*list(Tab::Corp), "王强");
    tapTab(Tab::Personal);
    tap(*list(Tab::Personal), "甲");
    tapTab(Tab::Card);
    auto cards = list(Tab::Card);
    // The cards come from the server. The first wait ends as soon as one row is there; letting the
    // network settle before the exact count means a late answer that doubles the card would still
    // be noticed.
    ASSERT_TRUE(wait([&] { return cards->rowCount() >= 1; }));
    ASSERT_TRUE(settleNetwork());
    ASSERT_EQ(cards->rowCount(), 1);
    tap(*cards, "名片人");
    tapTab(Tab::Corp);

    // The chooser lists the downloaded related corp and opens its root on the same picking.
    root->enterpriseRightBarBtnClick();
    settle();
    auto chooser = std::dynamic_pointer_cast<PXRelateCorpListSelectorVC>(nav->topViewController());
    ASSERT_TRUE(chooser);
    ASSERT_EQ(chooser->hasDownLoadCorpsArray().size(), 1u);
    EXPECT_EQ(chooser->hasDownLoadCorpsArray()[0].id, 1002);
    ASSERT_TRUE(ui::drive::tap(*chooser->corpsTableView()->cellForRowAtIndexPath({ 0, 0 })));
    settle();
    auto related = std::dynamic_pointer_cast<PXContactRootVC>(nav->topViewController());
    ASSERT_TRUE(related);
    // Both roots hold the same picking object, and that is how a tick in the related corp reaches
    // the first root's bar and the final list.
    EXPECT_EQ(related->pickState(), root->pickState());
    EXPECT_TRUE(related->switcherButton(Tab::Personal)->isHidden());
    EXPECT_FALSE(related->navigationItem().leftBarButtonItem);
    EXPECT_FALSE(related->navigationItem().rightBarButtonItem);
    auto relatedCorp = related->selectListVC(Tab::Corp);
    EXPECT_EQ(relatedCorp->contactType(), "relateEnterpriseSelector");
    EXPECT_EQ(relatedCorp->stateAt(rowOf(*relatedCorp, "张伟")), RowState::Fixed)
        << "the user's number is fixed in every corp";
    // Counted before the tap, so the check below measures just the one avatar that 刘洋 adds.
    const auto firstBar = root->searchBar()->avatars().size();
    relatedCorp->tapRow(rowOf(*relatedCorp, "刘洋"));
    EXPECT_EQ(root->searchBar()->avatars().size(), firstBar + 1)
        << "the hidden first root's bar follows the related corp's ticks";

    nav->popToRootViewController(true);
    settle();
    EXPECT_EQ(barNames(), (std::vector<std::string> { "刘洋", "名片人", "王强", "甲" }));
    ASSERT_TRUE(ui::drive::tap(*list(Tab::Corp)->finishButton()));
    EXPECT_EQ(finishCalls, 1);
    // The order of the ticks across tabs and corps, whereas the bar's names above are in sorted
    // order.
    EXPECT_EQ(finishedNames, (std::vector<std::string> { "王强", "甲", "名片人", "刘洋" }));
}

TEST_F(PXContactSelectVCTest, CancelClosesWithoutAResult)
{
    signIn();
    auto presenter = std::make_shared<ui::ViewController>();
    open(presenter);
    // Built by hand instead of through openPicker, because cancelling closes a presented screen
    // and so needs one that presented it.
    root = PXContactRootVC::createSelector();
    // With no fixed users the block has one job here: to count calls, so that a result handed over
    // on cancel would be seen.
    root->setdisEnableSelectedUsers({}, [this](const auto&) { ++finishCalls; });
    auto pickerNav = ui::NavigationController::create(root);
    presenter->presentViewController(pickerNav, false);
    settle();
    auto cancel = root->navigationItem().leftBarButtonItem;
    ASSERT_TRUE(cancel && cancel->customView);
    ASSERT_TRUE(ui::drive::tap(*cancel->customView));
    settle(1);
    EXPECT_FALSE(presenter->presentedViewController());
    EXPECT_EQ(finishCalls, 0);
}

// Both roots live at the same time, each with a corp list of its own. The picker's search leaves
// one row in its list while the browse root still shows all three.
TEST_F(PXContactSelectVCTest, PickerSearchNeverFiltersTheBrowseRoot)
{
    signIn();
    auto browse = PXContactRootVC::create();
    (void)browse->view();
    openPicker();
    auto field = root->searchBar()->searchTextField();
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(window->typeText("王"));
    EXPECT_EQ(names(*list(Tab::Corp)), (std::vector<std::string> { "王强" }));
    EXPECT_EQ(browse->corpContactVC()->listModel().shownCount(), 3u);
}

}  // namespace
}  // namespace contactsuitest
