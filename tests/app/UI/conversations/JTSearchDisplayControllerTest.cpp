// The global search driven as a user would: a search bar on a screen inside a navigation
// controller, typed into on a headless window with the virtual clock, over a signed-in user's
// contacts store, current conversation store and task store written here. Taps reach a
// recording JTConversationNeighbours.
#include "app/UI/conversations/JTSearchDisplayController.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/engine/JTSessionDatabase.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/JTSearchDisplayCell.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/tasks/JTTaskDAO.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include "platform/device/Analytics.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The stores below are created for this user and corp, and FixedUser reports the same pair, so the
// search looks into the stores the fixture wrote. A conversation id is the contact's id and the
// corp's id joined by an underscore: contact 10003 in corp 1001 gives 10003_1001.
constexpr const char* kUser = "10001";
constexpr const char* kCorp = "1001";
constexpr const char* kWang = "10003_1001";
constexpr const char* kZhao = "10005_1001";

class FixedUser : public JTCurrentUserProvider {
public:
    [[nodiscard]] std::string userID() const override { return kUser; }
    [[nodiscard]] std::string corpID() const override { return kCorp; }
};

// What a tap asked for: the kind, the id, and for a chat the index its conversation carried.
struct Opened {
    std::string kind;
    std::string id;
    // Stays -1 for contacts and tasks, so one comparison covers all three kinds; a chat made
    // without a conversation also records -1, with an empty id.
    std::int64_t index = -1;
    friend bool operator==(const Opened&, const Opened&) = default;
};
void PrintTo(const Opened& o, std::ostream* os)
{
    *os << o.kind << " " << o.id << " #" << o.index;
}

// Stands in for the screens a tap leads to. Each factory method notes what it was asked for and
// hands back a new blank screen, so the controller has something to push and a test can compare
// both the request and the pushed object.
class RecordingNeighbours : public JTConversationNeighbours {
public:
    std::vector<Opened> opened;
    std::vector<std::shared_ptr<ui::ViewController>> screens;

    JTChatScreen makeChat(const std::shared_ptr<JTSessionInfo>& copy, std::int64_t) override
    {
        // The id and index are taken out of the copy at the moment of the call, so a later change
        // to the conversation cannot alter what was recorded.
        opened.push_back(
            { "chat", copy ? copy->sessionID : "", copy ? copy->msgCurrentIndex : -1 });
        return { screen(), nullptr };
    }
    std::shared_ptr<ui::ViewController> makeContactDetail(
        const std::shared_ptr<JTContacter>& contact) override
    {
        opened.push_back({ "contact", contact ? contact->contacterID : "" });
        return screen();
    }
    std::shared_ptr<ui::ViewController> makeTaskDiscussion(
        const std::shared_ptr<JTTaskInfo>& task) override
    {
        opened.push_back({ "task", task ? task->taskID : "" });
        return screen();
    }

private:
    std::shared_ptr<ui::ViewController> screen()
    {
        // The list holds a reference to each screen, so a test can ask whether the navigation
        // controller's top is the very object handed out, and the object lives on after it is
        // popped.
        screens.push_back(std::make_shared<ui::ViewController>());
        return screens.back();
    }
};

// Builds the whole scene for each test: user and neighbours installed, stores filled, then the
// screen opened with the controller on it. Tests mostly type through type(), which waits for the
// answer, and read the outcome as one string from sections(). The window and the clock are
// inherited from UiTest.
class JTSearchDisplayControllerTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        // The base comes first because open() needs its window. The user is installed before any
        // store is opened, and the stores are filled before the controller exists.
        UiTest::SetUp();
        JTCurrentUserProvider::install(std::make_shared<FixedUser>());
        device::Analytics::resetShared();
        JTConversationNeighbours::install(neighbours);
        writeStores();
        open();
    }
    void TearDown() override
    {
        // The controller and the window's root go first, while the neighbours, the user and the
        // shared stores are still there. The base is torn down last, since the window is used on
        // the next line.
        search.reset();
        window->setRootViewController(nullptr);
        JTConversationNeighbours::install(nullptr);
        JTSessionDatabase::releaseShareInstance();
        JTIMSessionDataBaseNew::releaseShareInstance();
        JTCurrentUserProvider::install(nullptr);
        UiTest::TearDown();
    }

    static std::shared_ptr<JTContacter> person(const char* id, const char* name, const char* phone)
    {
        auto c = std::make_shared<JTContacter>();
        c->contacterID = id;
        c->corpID = 1001;
        c->name = name;
        c->phone = phone;
        c->visible = true;
        return c;
    }
    static std::shared_ptr<JTTaskInfo> task(const char* id, const char* name)
    {
        auto t = std::make_shared<JTTaskInfo>();
        t->taskID = id;
        t->corpID = kCorp;
        t->creatorID = "10003";
        t->name = name;
        t->createTime = t->updateTime = "1800000000000";
        t->category = "0";
        return t;
    }

    // Contacts, two conversations with their messages, and tasks; names and texts hold the
    // characters a LIKE pattern or a quoted statement would misread.
    void writeStores()
    {
        auto contacts = JTContactsDatabase::create(kUser, kCorp);
        ASSERT_NE(contacts, nullptr);
        // 周_报 must not answer to 周报, so that search text expects no contact at all; 50%张 is there
        // for a bare percent sign. 王五 and 王小明 share their first character, which gives 王 two hits
        // in the contact section.
        for (const auto& c : { person("10003", "王五", "13800000003"),
                 person("10004", "王小明", "13800000004"), person("10005", "赵六", "13800000005"),
                 person("10006", "周_报", "13800000006"), person("10007", "50%张", "13800000007"),
                 person("10008", "O'Neil \"Q\"", "13800000008"),
                 person("10009", "小🎉", "13800000009") })
            ASSERT_TRUE(contacts->insertItemLocalContactData(c));

        auto store = JTIMSessionDataBaseNew::shareInstance();
        ASSERT_NE(store, nullptr);
        auto session = [](const char* id, const char* contact, const char* name) {
            auto s = std::make_shared<JTSessionInfo>();
            s->sessionID = s->buddyID = id;
            s->contacterID = contact;
            s->sessionName = name;
            return s;
        };
        ASSERT_TRUE(store->updateSessionTable(
            { session(kWang, "10003", "王五"), session(kZhao, "10005", "赵六") }));
        std::vector<std::shared_ptr<MessageModel>> messages;
        std::int64_t n = 0;
        // Numbers the messages across both conversations and puts each a second after the one
        // before, so the sixth is m6 at 1700000006. The #n beside each call below counts within
        // one conversation instead: 王总来电 is the fourth message added but #2 of its own
        // conversation, because 赵六's first came in between.
        auto add = [&](const char* peer, const char* text) {
            auto m = MessageModel::create();
            m->messageID = "m" + std::to_string(++n);
            m->from = peer;
            m->to = "10001_1001";
            m->msg = text;
            m->timeStamp = 1700000000 + n;
            messages.push_back(m);
        };
        add(kWang, "明天开会");  // #0 of 王五
        add(kWang, "王五的周报");  // #1
        add(kZhao, "下划线_a");  // #0 of 赵六
        add(kWang, "王总来电");  // #2
        add(kZhao, "完成50%了");  // #1
        add(kZhao, "他说\"好的\"，It's done 🎉");  // #2
        ASSERT_TRUE(store->updateMessageTable(messages));

        auto tasks = JTTaskDAO::create(kUser, kCorp);
        ASSERT_NE(tasks, nullptr);
        // t4 is there for the underscore: taken as a LIKE wildcard, n_a would match planxa as well
        // as plan_a, and the case expects t3 alone.
        ASSERT_TRUE(tasks->addOrUpdateTasks(
            { task("t1", "周报 王五"), task("t2", "王总的报销"), task("t3", "plan_a"),
                task("t4", "planxa"), task("t5", "50%进度"), task("t6", "it's \"ok\" 🎉") }));
    }

    // A screen under a navigation bar whose view begins below the bar, the search bar on top.
    void open()
    {
        contents = std::make_shared<ui::ViewController>();
        contents->edgesForExtendedLayout = ui::RectEdge::None;
        navigation = ui::NavigationController::create(contents);
        window->setRootViewController(navigation);
        bar = std::make_shared<ui::SearchBar>(ui::Rect { 0, 0, ui::Screen::size().width, 44 });
        contents->view()->addSubview(bar);
        search = JTSearchDisplayController::createWithSearchBar(bar, contents, 1, false);
        window->layoutIfNeeded();
    }

    // Adds to what the field already holds and does not clear it: type("王") followed by type("五")
    // searches for 王五. It returns once the search has been answered, so tests about the time in
    // between call typeText themselves.
    void type(const std::string& text)
    {
        if (!bar->searchField().isEditing()) {
            ASSERT_TRUE(ui::drive::tap(bar->searchField()));
        }
        ASSERT_TRUE(ui::drive::typeText(*window, text));
        // The stores are searched on the search queue; its sections land on main.
        ASSERT_TRUE(clock->runUntilIdle());
        window->layoutIfNeeded();
    }

    // "title: id id | title: id" of the sections found, a chat hit as its conversation#index.
    [[nodiscard]] std::string sections() const
    {
        std::string out;
        for (const auto& set : search->searchResultArray()) {
            out += (out.empty() ? "" : " | ") + set.title + ":";
            for (const auto& hit : set.resultObjectArray) {
                out += " ";
                // The kind of a hit is told by which pointer is set. The index comes from the hit,
                // not from its sessionInfo, because two hits can share one sessionInfo whose own
                // index moves when a row is tapped.
                if (hit.contacter)
                    out += hit.contacter->contacterID;
                else if (hit.sessionInfo)
                    out += hit.sessionInfo->sessionID + "#" + std::to_string(hit.msgCurrentIndex);
                else if (hit.taskInfo)
                    out += hit.taskInfo->taskID;
            }
        }
        return out;
    }
    [[nodiscard]] ui::TableView& table() const { return *search->searchResultsTableView(); }
    [[nodiscard]] std::vector<std::shared_ptr<JTSearchDisplayCell>> cells() const
    {
        std::vector<std::shared_ptr<JTSearchDisplayCell>> out;
        for (long s = 0; s < table().numberOfSections(); ++s)
            for (long r = 0; r < table().numberOfRowsInSection(s); ++r)
                out.push_back(std::dynamic_pointer_cast<JTSearchDisplayCell>(
                    table().cellForRowAtIndexPath({ s, r })));
        return out;
    }
    [[nodiscard]] std::vector<std::string> indexTitles() const
    {
        // Asks for titles only if the table really has an index view, so an index that is not on
        // screen reads as an empty list.
        return table().sectionIndexView()
            ? search->sectionIndexTitles(*search->searchResultsTableView())
            : std::vector<std::string> {};
    }

    testsupport::TempHome home;
    std::shared_ptr<RecordingNeighbours> neighbours = std::make_shared<RecordingNeighbours>();
    std::shared_ptr<ui::ViewController> contents;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::SearchBar> bar;
    std::shared_ptr<JTSearchDisplayController> search;
};

struct TextCase {
    const char* name;
    const char* text;
    const char* sections;
};
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class JTSearchDisplayTextTest : public JTSearchDisplayControllerTest,
                                public ::testing::WithParamInterface<TextCase> { };

// Every kind that found something gets one section, in the order contacts, chat records,
// tasks; the text is matched as typed.
TEST_P(JTSearchDisplayTextTest, SectionsHoldWhatEachStoreFound)
{
    const TextCase& c = GetParam();
    type(c.text);
    EXPECT_EQ(sections(), c.sections);

    // The table shows exactly those sections and rows.
    const auto& found = search->searchResultArray();
    ASSERT_EQ(table().numberOfSections(), static_cast<long>(found.size()));
    std::vector<std::string> titles;
    for (std::size_t s = 0; s < found.size(); ++s) {
        titles.push_back(found[s].title);
        EXPECT_EQ(table().numberOfRowsInSection(long(s)), long(found[s].resultObjectArray.size()));
    }
    // An index only with two sections or more; the picture only with none.
    EXPECT_EQ(indexTitles(), found.size() >= 2 ? titles : std::vector<std::string> {});
    EXPECT_EQ(ui::drive::isShown(*search->placeHolderImageView()), found.empty());
    // The platform's own empty-result label never shows its text.
    EXPECT_FALSE(ui::drive::findShownByText(*window, ui::SearchDisplayController::kNoResultsText));
    EXPECT_EQ(search->noResultsLabel()->text(), "");
}

// Each text is traced against writeStores. 王 is in two contact names, in messages #1 and #2 of
// 10003_1001 but not in #0, and in tasks t1 and t2. A lone percent sign, underscore or quote
// expects one hit per kind: a percent sign read as a wildcard would match everything, and an
// unescaped quote could break the statement. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(, JTSearchDisplayTextTest,
    ::testing::Values(TextCase { "AllThreeKindsInOrder", "王",
                          "联系人: 10003 10004 | 聊天记录: 10003_1001#1 "
                          "10003_1001#2 | 事儿: t1 t2" },
        TextCase { "OneHitOfEach", "王五", "联系人: 10003 | 聊天记录: 10003_1001#1 | 事儿: t1" },
        TextCase { "OnlyTasks", "plan", "事儿: t3 t4" },
        TextCase { "OnlyContacts", "赵", "联系人: 10005" },
        TextCase { "ChatRecordsAndTasks", "周报", "聊天记录: 10003_1001#1 | 事儿: t1" },
        TextCase { "Nothing", "没有这个人", "" },
        TextCase { "PercentIsPlain", "%", "联系人: 10007 | 聊天记录: 10005_1001#1 | 事儿: t5" },
        TextCase { "UnderscoreIsPlain", "_", "联系人: 10006 | 聊天记录: 10005_1001#0 | 事儿: t3" },
        TextCase { "UnderscoreBetweenLetters", "n_a", "事儿: t3" },
        TextCase { "SingleQuote", "'", "联系人: 10008 | 聊天记录: 10005_1001#2 | 事儿: t6" },
        TextCase { "DoubleQuote", "\"", "联系人: 10008 | 聊天记录: 10005_1001#2 | 事儿: t6" },
        TextCase { "Emoji", "🎉", "联系人: 10009 | 聊天记录: 10005_1001#2 | 事儿: t6" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTSearchDisplayControllerTest, EachKeystrokeSearchesAgainAndReplacesTheSections)
{
    // The text grows from 王 to 王五 to 王五x and is then cut back to 王五, so the number of sections
    // goes 3, 3, 0, 3 and the picture comes and goes with it.
    type("王");
    EXPECT_EQ(table().numberOfSections(), 3);
    type("五");
    EXPECT_EQ(sections(), "联系人: 10003 | 聊天记录: 10003_1001#1 | 事儿: t1");
    type("x");
    EXPECT_EQ(sections(), "");
    EXPECT_EQ(table().numberOfSections(), 0);
    EXPECT_TRUE(ui::drive::isShown(*search->placeHolderImageView()));
    window->pressBackspace();
    ASSERT_TRUE(clock->runUntilIdle());
    window->layoutIfNeeded();
    EXPECT_EQ(table().numberOfSections(), 3);
    EXPECT_FALSE(ui::drive::isShown(*search->placeHolderImageView()));

    // Three typed characters and one backspace make four searches, each recorded once; deleting
    // counts like typing.
    auto events = device::Analytics::shared()->events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                  [](const auto& e) { return e.name == "Contact_Search"; }),
        4);
}

// A keystroke reads no store on the main thread: it returns with the old sections still shown,
// and only the newest text's sections land, once the search queue answers.
TEST_F(JTSearchDisplayControllerTest, KeystrokesSearchOffMainAndOnlyTheNewestTextLands)
{
    type("王");
    ASSERT_EQ(table().numberOfSections(), 3);
    // typeText is called directly because type() would run the clock and let the answer in. Two
    // characters start two searches, for 王五 and 王五x. The first would find three sections and the
    // second finds none, so an outdated answer that landed would show up in the checks below.
    ASSERT_TRUE(ui::drive::typeText(*window, "五x"));
    EXPECT_EQ(
        sections(), "联系人: 10003 10004 | 聊天记录: 10003_1001#1 10003_1001#2 | 事儿: t1 t2");
    EXPECT_EQ(table().numberOfSections(), 3);

    ASSERT_TRUE(clock->runUntilIdle());
    window->layoutIfNeeded();
    EXPECT_EQ(sections(), "");
    EXPECT_EQ(table().numberOfSections(), 0);
    EXPECT_TRUE(ui::drive::isShown(*search->placeHolderImageView()));
}

// A search still running when the user cancels lands nowhere.
TEST_F(JTSearchDisplayControllerTest, ASearchEndedBeforeItsAnswerShowsNothing)
{
    // The clock is not run between the keystroke and the cancel button, so the search for 王 is
    // still unanswered when it is ended; running the clock afterwards gives a late answer its
    // chance to land.
    ASSERT_TRUE(ui::drive::tap(bar->searchField()));
    ASSERT_TRUE(ui::drive::typeText(*window, "王"));
    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    ASSERT_TRUE(clock->runUntilIdle());
    EXPECT_EQ(sections(), "");
    EXPECT_FALSE(search->isActive());
}

TEST_F(JTSearchDisplayControllerTest, RowsHeadersAndLines)
{
    type("王");
    EXPECT_EQ(table().separatorStyle, ui::TableViewSeparatorStyle::None);
    EXPECT_EQ(table().backgroundColor(), ui::Color::rgb(235, 235, 235));
    const char* titles[] = { "联系人", "聊天记录", "事儿" };
    for (long s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        ui::Rect header = table().rectForHeaderInSection(s);
        EXPECT_EQ(header.height(), 20);
        EXPECT_EQ(table().rectForFooterInSection(s).height(), 0);
        long rows = table().numberOfRowsInSection(s);
        ASSERT_EQ(rows, 2);
        for (long r = 0; r < rows; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(table().rectForRow({ s, r }).height(), 55);
            auto cell = std::dynamic_pointer_cast<JTSearchDisplayCell>(
                table().cellForRowAtIndexPath({ s, r }));
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->reuseIdentifier(), "searchResultCell");
            // A line under every row but the last of its section.
            EXPECT_EQ(cell->bottomLine()->isHidden(), r == rows - 1);
            // The name is drawn whole, though its label is only as high as its font.
            const ui::Label& name = *cell->nameLabel();
            // The first height is what one line takes within the label's bounds, the second what
            // the text needs with room to spare; a name cut off by its low label would make them
            // differ by more than a point.
            EXPECT_NEAR(name.textRectForBounds(name.bounds(), 1).height(),
                name.sizeThatFits({ name.bounds().width(), 1000 }).height, 1.0);
        }
        // The header: a grey strip with the title at (20, 4.5), 11 points high.
        auto shown = ui::drive::findShownByText(*window, titles[s]);
        ASSERT_NE(shown, nullptr);
        auto* label = dynamic_cast<ui::Label*>(shown.get());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->frame(), (ui::Rect { 20, 4.5, ui::Screen::size().width, 11 }));
        EXPECT_EQ(label->textColor(), ui::Color::rgb(102, 102, 102));
        EXPECT_EQ(label->font().pointSize(), 11);
        EXPECT_GT(label->textRectForBounds(label->bounds(), 1).height(), 11);
        auto strip = label->superview();
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->frame(), header);
        EXPECT_EQ(strip->backgroundColor(), ui::Color::rgb(235, 235, 235));
    }
}

// Rows are made new for every keystroke; the table's reuse pool must not keep the old ones.
TEST_F(JTSearchDisplayControllerTest, RowsOfEarlierKeystrokesAreLetGo)
{
    type("王");
    // Weak pointers, since strong ones would themselves keep the rows alive and the check at the
    // end could not succeed.
    std::vector<std::weak_ptr<ui::TableViewCell>> earlier;
    for (const auto& cell : table().visibleCells())
        earlier.push_back(cell);
    ASSERT_EQ(earlier.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        // Each round makes two searches, 王五 and then 王 again. type() waits for the first, but the
        // answer to the backspace is left pending until the next round types, and after the last
        // round until the clock is run below.
        type("五");
        window->pressBackspace();
    }
    window->layoutIfNeeded();
    ASSERT_TRUE(clock->runUntilIdle());
    for (const auto& cell : earlier)
        EXPECT_TRUE(cell.expired());
    EXPECT_EQ(table().visibleCells().size(), 6u);
}

TEST_F(JTSearchDisplayControllerTest, ATapOpensWhatTheHitIs)
{
    type("王");
    struct Case {
        ui::IndexPath row;
        Opened opened;
    };
    // Both chat hits lie in one conversation, which each tap points at its own message.
    for (const Case& c :
        { Case { { 0, 1 }, { "contact", "10004" } }, Case { { 1, 1 }, { "chat", kWang, 2 } },
            Case { { 1, 0 }, { "chat", kWang, 1 } }, Case { { 2, 0 }, { "task", "t1" } } }) {
        SCOPED_TRACE(
            c.opened.kind + " " + std::to_string(c.row.section) + "." + std::to_string(c.row.row));
        neighbours->opened.clear();
        auto cell = table().cellForRowAtIndexPath(c.row);
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(ui::drive::tap(*cell));
        // An ASSERT, because screens.back() in the next check needs at least one screen to have
        // been made.
        ASSERT_EQ(neighbours->opened, std::vector<Opened> { c.opened });
        // Pushed on the searching screen's navigation controller.
        EXPECT_EQ(navigation->topViewController(), neighbours->screens.back());
        (void)navigation->popViewController(false);
        clock->runFor(1);
        window->layoutIfNeeded();
    }
    // The chat gets a copy: the hit's conversation keeps the index of the last chat tap.
    const auto& chats = search->searchResultArray()[1].resultObjectArray;
    // Both hits hold the same object. The rows were tapped with index 2 first and 1 second, so 1
    // is what remains, and both hits see it.
    EXPECT_EQ(chats[0].sessionInfo, chats[1].sessionInfo);
    EXPECT_EQ(chats[0].sessionInfo->msgCurrentIndex, 1);
}

TEST_F(JTSearchDisplayControllerTest, ATapWithoutAScreenToOpenPushesNothing)
{
    JTConversationNeighbours::install(nullptr);  // the logging stand-in opens nothing
    type("王五");
    // 王五 finds one hit of each kind, so section 2 row 0 is task t1.
    ASSERT_TRUE(ui::drive::tap(*table().cellForRowAtIndexPath({ 2, 0 })));
    // contents alone is left on the stack: with no screen made, nothing is pushed.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(JTSearchDisplayControllerTest, EndingTheSearchCallsTheOwnersBlock)
{
    int calls = 0;
    search->changeTableViewFrame = [&] { ++calls; };
    type("王");
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(table().superview(), nullptr);
    EXPECT_EQ(bar->text(), "");

    // Without a block the search ends all the same.
    search->changeTableViewFrame = nullptr;
    type("王");
    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    EXPECT_FALSE(search->isActive());
}

TEST_F(JTSearchDisplayControllerTest, NobodySignedInFindsNothing)
{
    JTCurrentUserProvider::install(nullptr);
    // writeStores opened the shared store while the user was signed in, so it has to be released
    // too, or the search could still be handed that open instance.
    JTIMSessionDataBaseNew::releaseShareInstance();
    type("王");
    EXPECT_EQ(sections(), "");
    EXPECT_TRUE(ui::drive::isShown(*search->placeHolderImageView()));
}

TEST_F(JTSearchDisplayControllerTest, KeepsWhatItWasMadeWith)
{
    EXPECT_EQ(search->searchType(), 1);
    EXPECT_FALSE(search->uniqueSearch());
    // 7 and true differ from what open() passes, so the two controllers together show that the
    // arguments are kept and are not fixed values. Nothing is typed into this one, so its results
    // are empty.
    auto other = JTSearchDisplayController::createWithSearchBar(
        std::make_shared<ui::SearchBar>(), contents, 7, true);
    EXPECT_EQ(other->searchType(), 7);
    EXPECT_TRUE(other->uniqueSearch());
    EXPECT_EQ(other->searchResultsTitle, "");
    EXPECT_TRUE(other->searchResultArray().empty());
}

struct SizeCase {
    double width, height;
};
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height;
}

class JTSearchDisplaySizeTest : public JTSearchDisplayControllerTest,
                                public ::testing::WithParamInterface<SizeCase> {
protected:
    void SetUp() override
    {
        // The base has already opened a screen at the default size. That one is thrown away and
        // open() is called again at the new size; the stores stay as written. Screen size and
        // window frame are set separately, and both before open(), which takes the bar's width
        // from the screen.
        JTSearchDisplayControllerTest::SetUp();
        // The screen size is read when the controller is made.
        search.reset();
        window->setRootViewController(nullptr);
        ui::Screen::setSize({ GetParam().width, GetParam().height });
        window->setFrame(ui::Screen::bounds());
        open();
    }
};

TEST_P(JTSearchDisplaySizeTest, ThePictureIsCentredAndNotScaled)
{
    const SizeCase& c = GetParam();
    const auto& picture = search->placeHolderImageView();
    // Centred across the width with a fixed top and size: x is 67.5 at a width of 375, 87 at 414
    // and 40 at 320.
    EXPECT_EQ(picture->frame(), (ui::Rect { (c.width - 240) / 2, 75, 240, 382 }));
    EXPECT_EQ(picture->superview(), search->searchResultsTableView());
    ASSERT_NE(picture->image(), nullptr);
    EXPECT_EQ(picture->image(), ui::Image::namedIfExists("search_noting"));

    std::string size = std::to_string(int(c.width)) + "x" + std::to_string(int(c.height));
    type("王");
    // Avatars arrive on the main queue.
    ASSERT_TRUE(clock->runUntilIdle());
    saveArtifact(*window, "search-results-" + size, "global-search");
    type("x");
    EXPECT_TRUE(ui::drive::isShown(*picture));
    saveArtifact(*window, "search-nothing-" + size, "global-search");
}

INSTANTIATE_TEST_SUITE_P(, JTSearchDisplaySizeTest,
    ::testing::Values(SizeCase { 375, 667 }, SizeCase { 414, 736 }, SizeCase { 320, 568 }),
    [](const auto& info) {
        // The casts drop the decimals: std::to_string on a double gives 375.000000, and a dot is
        // not allowed in a GoogleTest name.
        return std::to_string(int(info.param.width)) + "x" + std::to_string(int(info.param.height));
    });

}  // namespace
