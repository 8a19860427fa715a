// The contact selector driven as a user would, over the stand-in's corp 1001 (signed in as
// 10001) with a few people of our own added to the store.
#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/UI/contacts/JTContactGroupVC.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/common/JTAvatarImageView.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "tests/app/UI/contacts/ContactsTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace contactsuitest {
namespace {

using State = JTContactSelectorModel::SelectState;

std::shared_ptr<JTContacter> extra(const std::string& id, const std::string& name,
    const std::string& pinYin, const std::string& phone, bool visible = true)
{
    auto c = std::make_shared<JTContacter>();
    c->contacterID = id;
    c->corpID = 1001;
    c->name = name;
    c->pinYin = pinYin;
    c->phone = phone;
    c->visible = visible;
    auto m = std::make_shared<JTContacterDeptInfo>();
    m->corpID = 1001;
    m->belongDeptID = 2003;
    m->listPriority = 9;
    c->contacterDeptInfoArray = { m };
    return c;
}

class JTContactSelectorVCTest : public ContactsUiTest {
protected:
    // The base SetUp and signIn come first, so the people are added to the store of the signed-in
    // user. A failed ASSERT here keeps the test body from running, so no test works on a
    // half-filled store.
    void SetUp() override
    {
        ContactsUiTest::SetUp();
        signIn();
        auto store = JTContactsDatabase::create();
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->updateLocalContactData({
            extra("90001", "百分%之百", "baifenzhibai", "13600000011"),
            extra("90002", "下_划线", "xiahuaxian", "13600000012"),
            extra("90003", "奥'布莱恩", "aobulaien", "13600000013"),
            extra("80716", "消息网关", "xiaoxiwangguan", "13899999999"),
            extra("90004", "隐身人", "yinshenren", "13912345678", false),
        }));
    }

    // Makes the given picker the one that names, type, cellOf and tick work on, then waits for its
    // first listing. A later call replaces it, so a test that needs an earlier picker has to keep
    // the returned pointer.
    std::shared_ptr<JTContactSelectorVC> show(std::shared_ptr<JTContactSelectorVC> picker)
    {
        selector = std::move(picker);
        open(selector);
        settleList();
        return selector;
    }
    // Ends when the data queue's rebuilds have reached the main queue.
    void settleList()
    {
        ASSERT_TRUE(wait([&] { return !selector->model().isBusy(); }));
        settle();
    }
    // Flattens the model's sections in listed order. It reads the model and not the table, so rows
    // scrolled out of sight are included and the group row is not.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        const auto& model = selector->model();
        for (std::size_t k = 0; k < model.sections().rows.size(); ++k)
            for (std::size_t r = 0; r < model.sections().rows[k].size(); ++r)
                out.push_back(model.entryAt(k, r).name);
        return out;
    }
    // Replaces the search text through the field itself, as keystrokes would. The field must be
    // first responder before the window's typing can reach it. Old text is deleted first, so
    // successive calls do not add up, and an empty string just clears the search.
    void type(const std::string& text)
    {
        auto field = selector->contactsSelectedBar()->searchTextField();
        ASSERT_TRUE(field->becomeFirstResponder());
        while (!field->text().empty())
            field->deleteBackward();
        if (!text.empty()) {
            ASSERT_TRUE(window->typeText(text));
        }
        settleList();
    }
    // Finds the row by the name in the model, then fetches its live cell. Returns null when nobody
    // of that name is listed, for instance when a search hides the row. With duplicate names the
    // first one wins.
    std::shared_ptr<JTContactSelectorCell> cellOf(const std::string& name)
    {
        const auto& sections = selector->model().sections();
        for (std::size_t k = 0; k < sections.rows.size(); ++k)
            for (std::size_t r = 0; r < sections.rows[k].size(); ++r)
                if (selector->model().entryAt(k, r).name == name) {
                    auto table = selector->contactsTableView();
                    // The table's section 0 belongs to the group row and exists even when it has
                    // no rows, so model sections are shifted by one: the first person of the first
                    // letter, k = 0 and r = 0, is at path 1, 0.
                    ui::IndexPath path { static_cast<long>(k + 1), static_cast<long>(r) };
                    // The row is brought on screen and laid out before its cell is asked for,
                    // since a row out of view need not have one.
                    table->scrollToRow(path, ui::TableViewScrollPosition::Middle, false);
                    window->layoutIfNeeded();
                    return std::dynamic_pointer_cast<JTContactSelectorCell>(
                        table->cellForRowAtIndexPath(path));
                }
        return nullptr;
    }
    // Taps the row's select button, so a second call on the same name would toggle it back. A
    // failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    void tick(const std::string& name)
    {
        auto cell = cellOf(name);
        ASSERT_TRUE(cell) << name;
        ASSERT_TRUE(ui::drive::tap(cell->selectBtn())) << name;
        settle();
    }
    // Gives an empty set both for no map and for an empty map. A test that must tell a cancel from
    // an empty answer has to check has_value itself.
    static std::set<std::string> keys(const std::optional<JTContacterMap>& m)
    {
        std::set<std::string> out;
        if (m)
            for (const auto& [id, p] : *m)
                out.insert(id);
        return out;
    }

    std::shared_ptr<JTContactSelectorVC> selector;
};

// Compares the addresses of the listings, not their contents: two models that share one listing
// return the same sections object. The earlier pickers stay in local variables, so an old address
// is not freed and handed out again while it is being compared.
TEST_F(JTContactSelectorVCTest, AnOpeningReusesTheLastListingUntilTheStoreWrites)
{
    auto open = [&] {
        return show(JTContactSelectorVC::createWithSelectedArray({}, {}, {}, 199, true, nullptr));
    };
    auto first = open();
    const auto* firstSections = &first->model().sections();
    auto listed = names();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "新同事"), 0);

    auto second = open();
    EXPECT_EQ(&second->model().sections(), firstSections) << "nothing written: the same listing";

    auto store = JTContactsDatabase::create();
    ASSERT_TRUE(
        store->updateLocalContactData({ extra("90005", "新同事", "xintongshi", "13600000015") }));
    // The write between the openings must make the kept listing stale, so this picker gets a
    // different sections object that includes the new person.
    auto third = open();
    EXPECT_NE(&third->model().sections(), firstSections);
    listed = names();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "新同事"), 1) << "read again after a write";

    // Another corp's listing is never taken for this one's.
    auto other = JTContactSelectorVC::createWithSelectedArray({}, {}, {}, 199, true, nullptr);
    // The corp is set before show opens the picker, so its first listing is already for 1002. 新同事
    // was stored under 1001 only and must be missing, while 刘洋 shows that the other corp's people
    // were really read.
    other->model().selectorCorpID = "1002";
    show(other);
    listed = names();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "新同事"), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "刘洋"), 1);
}

TEST_F(JTContactSelectorVCTest, OpensForEachCaller)
{
    struct Case {
        const char* name;
        std::vector<std::string> disabled, essential;
        long limit;
        bool showGroup;
        State zhangState;
    };
    // 张伟 is 10001. He is Fixed when essential (first case) and when disabled (second case), and
    // free when he is in neither list (third case).
    for (const Case& c : std::vector<Case> {
             { "NewConversation", {}, { "10001" }, 199, true, State::Fixed },
             { "AddGroupMembers", { "10001", "10002" }, {}, 197, false, State::Fixed },
             { "Forwarding", {}, {}, 0, false, State::NotChosen },
         }) {
        SCOPED_TRACE(c.name);
        show(JTContactSelectorVC::createWithSelectedArray(
            {}, c.disabled, c.essential, c.limit, c.showGroup, nullptr));
        EXPECT_EQ(selector->title(), "选择联系人");
        EXPECT_EQ(selector->model().selectedLimit(), c.limit);
        auto table = selector->contactsTableView();
        // Without the group row the section stays and merely has no rows, which is what keeps the
        // shift in cellOf valid for every caller.
        EXPECT_EQ(table->numberOfRowsInSection(0), c.showGroup ? 1 : 0);
        // Everyone of the corp but the gateway, in lettered sections.
        auto listed = names();
        EXPECT_EQ(std::count(listed.begin(), listed.end(), "消息网关"), 0);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), "张伟"), 1);
        // The A section comes from 奥'布莱恩, whose pinyin aobulaien was added in SetUp. Removing that
        // person would change the first letter.
        EXPECT_EQ(selector->model().sections().keys.front(), "A");
        auto zhang = cellOf("张伟");
        ASSERT_TRUE(zhang);
        EXPECT_EQ(zhang->selectState(), c.zhangState);
        EXPECT_EQ(zhang->selectBtn().isEnabled(), c.zhangState != State::Fixed);
        auto right = selector->rightBarButton();
        ASSERT_TRUE(right);
        // Nobody has been ticked yet. Essential people alone do not enable the confirm button, as
        // the first case shows.
        EXPECT_FALSE(right->isEnabled());
    }
}

TEST_F(JTContactSelectorVCTest, CustomedListTakesADisabledSet)
{
    // The caller's list, not the store's corp: the disabled person shows chosen and greyed,
    // cannot be ticked and is not handed back; the others are picked as usual.
    auto me = extra("10001", "张伟", "zhangwei", "13800000001");
    auto disabled = std::make_shared<JTContacterMap>();
    (*disabled)["10001"] = me;
    std::vector<std::optional<JTContacterMap>> answers;
    show(JTContactSelectorVC::createWithCustomedArray(
        { me, extra("11", "甲", "jia", "13600000021"), extra("12", "乙", "yi", "13600000022") }, 10,
        false, [&](std::optional<JTContacterMap> m) { answers.push_back(std::move(m)); },
        disabled));
    auto listed = names();
    std::sort(listed.begin(), listed.end());
    // This is the byte order of std::sort on UTF-8, not the order on screen: 乙 starts with E4, 张
    // with E5 and 甲 with E7.
    EXPECT_EQ(listed, (std::vector<std::string> { "乙", "张伟", "甲" }));
    auto zhang = cellOf("张伟");
    ASSERT_TRUE(zhang);
    EXPECT_EQ(zhang->selectState(), State::Fixed);
    EXPECT_FALSE(zhang->selectBtn().isEnabled());
    EXPECT_FALSE(selector->rightBarButton()->isEnabled());
    tick("甲");
    ASSERT_TRUE(ui::drive::tap(*selector->rightBarButton()));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(keys(answers[0]), (std::set<std::string> { "11" }));

    // Without a set nobody is greyed.
    show(JTContactSelectorVC::createWithCustomedArray({ me }, 10, false, nullptr));
    ASSERT_TRUE(cellOf("张伟"));
    EXPECT_EQ(cellOf("张伟")->selectState(), State::NotChosen);
}

TEST_F(JTContactSelectorVCTest, UnknownIdsAreLeftOut)
{
    // Ids the store does not know are dropped without an error: of the two chosen ids only 10002
    // remains, and the only essential id leaves an empty map, not a null one.
    show(JTContactSelectorVC::createWithSelectedArray(
        { "10002", "77777" }, {}, { "88888" }, 0, false, nullptr));
    EXPECT_EQ(selector->model().selectedDic()->size(), 1u);
    EXPECT_TRUE(selector->model().essentialSelectedDic()->empty());
}

TEST_F(JTContactSelectorVCTest, LimitCountsChosenAndEssentialOnce)
{
    struct Case {
        const char* name;
        long limit;
        std::vector<std::string> essential;
        std::vector<std::string> ticks;
        std::size_t chosenAfter;
        bool alerted;
    };
    // The essential person takes one place. With a limit of 3, 李娜 and 王强 fill it (1 + 2 = 3),
    // which is still allowed; 百分%之百 would be the fourth and is refused, leaving 2 chosen. A limit
    // of 0 means no limit, so four ticks beside the essential person all pass.
    for (const Case& c : std::vector<Case> {
             { "FourthRefused", 3, { "10001" }, { "李娜", "王强", "百分%之百" }, 2, true },
             { "ThirdFits", 3, { "10001" }, { "李娜", "王强" }, 2, false },
             { "NoLimit", 0, { "10001" }, { "李娜", "王强", "百分%之百", "下_划线" }, 4, false },
         }) {
        SCOPED_TRACE(c.name);
        show(JTContactSelectorVC::createWithSelectedArray(
            {}, {}, c.essential, c.limit, false, nullptr));
        for (const auto& n : c.ticks)
            tick(n);
        // selectedDic holds only the people ticked; the essential ones are kept apart in
        // essentialSelectedDic, hence 2 and not 3 in the first two cases.
        EXPECT_EQ(selector->model().selectedDic()->size(), c.chosenAfter);
        auto shown = alert();
        EXPECT_EQ(static_cast<bool>(shown), c.alerted);
        if (shown) {
            EXPECT_EQ(shown->message(), "最多选择3人");
            // The alert is closed before the next case, which expects none to be showing.
            shown->dismissWithClickedButtonIndex(0);
            // The refused row shows unticked again.
            EXPECT_EQ(cellOf(c.ticks.back())->selectState(), State::NotChosen);
        }
    }
    // An essential person who is also chosen counts once.
    auto model = JTContactSelectorModel::create(nullptr, nullptr, nullptr, 2);
    auto a = extra("1", "a", "a", "1");
    auto b = extra("2", "b", "b", "2");
    (*model->essentialSelectedDic())["1"] = a;
    EXPECT_EQ(
        model->selectChanged(a, State::Chosen), JTContactSelectorModel::ToggleResult::Applied);
    // Person 1 is both essential and chosen. Counted twice he would already fill the limit of 2
    // and b would be refused; counted once there is room, and the total becomes 2.
    EXPECT_EQ(
        model->selectChanged(b, State::Chosen), JTContactSelectorModel::ToggleResult::Applied);
    EXPECT_EQ(model->countTowardsLimit(), 2u);
}

TEST_F(JTContactSelectorVCTest, ConfirmAddsTheEssentialPeopleAndCancelGivesNothing)
{
    std::vector<std::optional<JTContacterMap>> answers;
    show(JTContactSelectorVC::createWithSelectedArray({}, {}, { "10002" }, 0, false,
        [&](std::optional<JTContacterMap> m) { answers.push_back(std::move(m)); }));
    tick("张伟");
    auto right = selector->rightBarButton();
    ASSERT_TRUE(right);
    EXPECT_TRUE(right->isEnabled());
    // The number on the button counts only the ticked people: 张伟 makes 1, although the answer will
    // also carry the essential 10002.
    EXPECT_EQ(right->titleForState(ui::ControlState::Normal), "确定(1)");
    ASSERT_TRUE(ui::drive::tap(*right));
    // The same picker is tapped again after confirming, so one run gives both answers in order:
    // first the confirmed map, then the cancel.
    ASSERT_TRUE(ui::drive::tap(*selector->leftBarButton()));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(keys(answers[0]), (std::set<std::string> { "10001", "10002" }));
    // Cancel is an empty optional, not an empty map, so a caller can tell giving up from choosing
    // nobody.
    EXPECT_FALSE(answers[1].has_value());
}

TEST_F(JTContactSelectorVCTest, ConfirmHandsOverWholeRecords)
{
    // Rows list only names; whoever is ticked, from the list or from a search, is handed over
    // with the record the store holds.
    struct Case {
        const char* name;
        const char* typed;  // "" ticks from the list
        const char* id;
        const char* phone;
    };
    for (const Case& c : std::vector<Case> {
             { "张伟", "", "10001", "13800000001" },
             { "百分%之百", "", "90001", "13600000011" },
             { "张伟", "zw", "10001", "13800000001" },
             { "奥'布莱恩", "'", "90003", "13600000013" },
         }) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.typed);
        std::vector<std::optional<JTContacterMap>> answers;
        show(JTContactSelectorVC::createWithSelectedArray({}, {}, {}, 0, false,
            [&](std::optional<JTContacterMap> m) { answers.push_back(std::move(m)); }));
        // An empty string is recognised by its first character; then the search is skipped and the
        // tick goes to the full list.
        if (*c.typed)
            type(c.typed);
        tick(c.name);
        ASSERT_TRUE(ui::drive::tap(*selector->rightBarButton()));
        ASSERT_EQ(answers.size(), 1u);
        // Stops here when the answer is missing or lacks the id, since reading the optional or
        // calling at below would otherwise fail outright.
        ASSERT_TRUE(answers[0] && answers[0]->count(c.id));
        const auto& person = answers[0]->at(c.id);
        EXPECT_EQ(person->name, c.name);
        EXPECT_EQ(person->phone, c.phone);
        EXPECT_EQ(person->corpID, 1001);
    }
}

TEST_F(JTContactSelectorVCTest, SearchGoesToTheStoreAndTakesTextLiterally)
{
    show(JTContactSelectorVC::createWithSelectedArray({}, {}, {}, 0, false, nullptr));
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    // In SQL LIKE, % and _ are wildcards, and a quote ends a string, so each must find just the
    // one name containing it, not everybody or an error. 1360000001 is the common start of the
    // three numbers ending in 11, 12 and 13. The gateway's number also starts with 138, yet that
    // search does not bring it up. The invisible person is still found by pinyin.
    for (const Case& c : std::vector<Case> {
             { "张", { "张伟" } },
             { "zw", { "张伟" } },
             // 李娜 and 王强 may not have their numbers shown, so "138" finds only 张伟.
             { "138", { "张伟" } },
             { "1360000001", { "百分%之百", "下_划线", "奥'布莱恩" } },
             { "%", { "百分%之百" } },
             { "_", { "下_划线" } },
             { "'", { "奥'布莱恩" } },
             { "xiaoxi", {} },  // the gateway is never listed
             { "13912345678", {} },  // an invisible person is not found by his number
             { "yinshen", { "隐身人" } },
         }) {
        SCOPED_TRACE(c.text);
        type(c.text);
        auto got = names();
        // Both sides are sorted, so the cases check who is found and not in what order.
        std::sort(got.begin(), got.end());
        auto want = c.names;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        // The placeholder picture appears exactly when a search finds nobody.
        EXPECT_EQ(selector->placeHolderImageView()->isHidden(), !c.names.empty());
    }
    // The name's first occurrence of the typed text is drawn blue.
    type("伟");
    auto cell = cellOf("张伟");
    ASSERT_TRUE(cell && cell->nameLabel().attributedText());
    // Positions count characters, not bytes: 0 is 张 and 1 is 伟, so only the second is blue.
    EXPECT_EQ(cell->nameLabel().attributedText()->colorAt(1), ui::Color::rgb(92, 154, 254));
    EXPECT_NE(cell->nameLabel().attributedText()->colorAt(0), ui::Color::rgb(92, 154, 254));
}

TEST_F(JTContactSelectorVCTest, OnlyTheNewestSearchApplies)
{
    show(JTContactSelectorVC::createWithSelectedArray({}, {}, {}, 0, false, nullptr));
    std::vector<std::size_t> applied;
    auto& model = selector->model();
    auto previous = model.onSectionsChanged;
    // Wraps the page's own handler to record the row count at every change. The page's handler
    // must still be called, or the table would no longer follow the model.
    model.onSectionsChanged = [&] {
        applied.push_back(model.sections().rowCount());
        previous();
    };
    // Three keystrokes before the main queue runs: only the last one's hits may show.
    model.search("1");
    model.search("13");
    // The searches go straight to the model because type waits for each result, which would leave
    // nothing to overtake.
    model.search("百");
    settleList();
    ASSERT_FALSE(applied.empty());
    // Only 百分%之百 matches the last text, so the final listing has one row. Earlier changes may only
    // be empty ones: 1 and 13 both occur in 张伟's number 13800000001, so a stale result would show
    // at least one row.
    EXPECT_EQ(applied.back(), 1u);
    for (std::size_t i = 0; i + 1 < applied.size(); ++i)
        EXPECT_EQ(applied[i], 0u) << "a stale search result was shown";
}

TEST_F(JTContactSelectorVCTest, BarLaysOutAvatarsAndAnAvatarTapRemovesThePerson)
{
    show(JTContactSelectorVC::createWithSelectedArray({}, {}, {}, 0, false, nullptr));
    auto bar = selector->contactsSelectedBar();
    tick("张伟");
    // With one avatar the field starts at 70 and takes the remaining 305 of a 375 wide bar.
    EXPECT_DOUBLE_EQ(bar->searchTextField()->frame().x(), 70);
    EXPECT_DOUBLE_EQ(bar->searchTextField()->frame().width(), 305);
    for (const char* n : { "李娜", "王强", "百分%之百", "下_划线", "奥'布莱恩" })
        tick(n);
    // With six avatars the scroll view is 281.25 wide, three quarters of 375. The offset of 3.75
    // shows that the avatars no longer fit and the view has scrolled along.
    EXPECT_DOUBLE_EQ(bar->scrollView()->frame().width(), 281.25);
    EXPECT_DOUBLE_EQ(bar->scrollView()->contentOffset().x, 3.75);
    // Searching hides 张伟's row; tapping his avatar still unchooses him.
    type("百");
    ASSERT_FALSE(bar->avatars().empty());
    std::size_t before = selector->model().selectedDic()->size();
    ASSERT_TRUE(ui::drive::tap(*bar->avatars().front()));
    settle();
    EXPECT_EQ(selector->model().selectedDic()->size(), before - 1);
}

TEST_F(JTContactSelectorVCTest, GroupPickClosesThePickerWithoutTheCallback)
{
    auto sessions = JTIMSessionDataBaseNew::shareInstance();
    ASSERT_TRUE(sessions);
    // Type 1 makes the session a group; the single chat below is changed to type 0 and must not be
    // listed. g3 has isInAddressBook 0 and is still expected, so that field does not filter this
    // list.
    auto group = [](std::string id, std::string name, bool top, std::int64_t kept) {
        auto s = std::make_shared<JTSessionInfo>();
        s->sessionID = std::move(id);
        s->sessionName = std::move(name);
        s->sessionType = 1;
        s->isTop = top;
        s->isInAddressBook = kept;
        return s;
    };
    auto single = group("peer", "李娜", false, 0);
    single->sessionType = 0;
    ASSERT_TRUE(sessions->updateSessionTable({ group("g1", "研发群", false, 1),
        group("g2", "置顶群", true, 1), group("g3", "闲聊群", false, 0), single }));

    int callbacks = 0;
    auto picker = JTContactSelectorVC::createWithSelectedArray(
        {}, {}, {}, 0, true, [&](auto) { ++callbacks; });
    auto host = std::make_shared<ui::ViewController>();
    open(host);
    // The picker is presented over a host instead of being opened with show, so that its closing
    // can be seen on the host. That is why selector is set by hand before settleList, which reads
    // it.
    auto pickerNav = ui::NavigationController::create(picker);
    host->presentViewController(pickerNav, false);
    selector = picker;
    settleList();

    // Section 0, row 0 is the group row, present because the picker was created with showGroup
    // true. Selecting it pushes the group list onto the picker's own navigation controller.
    selector->didSelectRow(*selector->contactsTableView(), { 0, 0 });
    settle();
    auto list = std::dynamic_pointer_cast<JTContactGroupVC>(pickerNav->topViewController());
    ASSERT_TRUE(list);
    auto sessionNames = [](const JTContactGroupVC::Sessions& s) {
        std::vector<std::string> out;
        for (const auto& x : s)
            out.push_back(x->sessionName);
        return out;
    };
    EXPECT_EQ(sessionNames(list->topGroupSessionArray()), std::vector<std::string> { "置顶群" });
    EXPECT_EQ(sessionNames(list->norGroupSessionArray()),
        (std::vector<std::string> { "研发群", "闲聊群" }));

    // The picked group travels by notification and not through the picker's callback. The observer
    // is added before the tap, since a notification posted earlier would be missed.
    std::shared_ptr<JTSessionInfo> posted;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kCreateSessionWithGroupNtf, [&](const foundation::Notification& n) {
            posted = n.userInfo.get(kUserInfoKey).template objectAs<JTSessionInfo>();
        });
    // The pinned groups form the first section, so its first row is g2, although g1 was stored
    // before it.
    auto cell = list->groupSessionTableView()->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(cell);
    ASSERT_TRUE(ui::drive::tap(*cell));
    settle();
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->sessionID, "g2");
    EXPECT_FALSE(host->presentedViewController());
    EXPECT_EQ(callbacks, 0);
}

}  // namespace
}  // namespace contactsuitest
