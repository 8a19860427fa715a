// The task member screens against the stand-in platform server: adding people sends only the
// newly ticked ids, removing is the creator's (the delete list), each accepted change posts
// "com.task.memberDidChange" once, refusals show "请求失败"; and the selection row.
#include "app/UI/tasks/JTMemberViewController.h"
#include "app/UI/contacts/JTContactSelectorCell.h"
#include "app/UI/tasks/JTDeleteMemberViewController.h"
#include "app/UI/tasks/JTTaskMemberCell4Add.h"
#include "tests/app/UI/tasks/TaskDetailTestSupport.h"

#include "platform/foundation/Json.h"

namespace {

using taskdetailtest::PostCounter;
using taskdetailtest::TaskDetailTest;
using tasklogictest::kTask;

// Each test calls open() first, because the other helpers work on the screen it leaves in screen_.
// Taps go through the real buttons. Results are checked in three places: the screen's model, the
// requests the server recorded, and the member list a second user gets from the server.
class JTMemberViewControllerTest : public TaskDetailTest {
protected:
    // Gets the screen from the link registered in TaskDetailLinks, so the registration is covered
    // too. Waiting for the model to stop being busy, then running the clock and the layout, leaves
    // the contact rows ready to be looked up. The checks are EXPECT because gtest allows ASSERT
    // only in functions returning void.
    std::shared_ptr<JTMemberViewController> open(const std::shared_ptr<JTTaskInfo>& task)
    {
        auto link = TaskDetailLinks::shared().members;
        EXPECT_TRUE(link);
        screen_ = std::dynamic_pointer_cast<JTMemberViewController>(link(task));
        EXPECT_TRUE(screen_);
        push(screen_);
        EXPECT_TRUE(wait([&] { return !screen_->model().isBusy(); }));
        clock_->runUntilIdle();
        window->layoutIfNeeded();
        return screen_;
    }
    // Finds a row by its displayed name and takes the first match. Returns null when no name
    // matches or the cell is of another type, so callers must check.
    std::shared_ptr<JTContactSelectorCell> cellOf(const std::string& name)
    {
        const auto& sections = screen_->model().sections();
        for (std::size_t k = 0; k < sections.rows.size(); ++k)
            for (std::size_t r = 0; r < sections.rows[k].size(); ++r)
                if (screen_->model().entryAt(k, r).name == name) {
                    auto table = screen_->contactsTableView();
                    // The table has one section ahead of the model's, hence k + 1: the model's
                    // rows[0][2] sits at path { 1, 2 }.
                    ui::IndexPath path { static_cast<long>(k + 1), static_cast<long>(r) };
                    // Scrolling and a layout pass come before the cell is asked for, since a table
                    // keeps cells just for rows in view.
                    table->scrollToRow(path, ui::TableViewScrollPosition::Middle, false);
                    window->layoutIfNeeded();
                    return std::dynamic_pointer_cast<JTContactSelectorCell>(
                        table->cellForRowAtIndexPath(path));
                }
        return nullptr;
    }
    // Taps the select button of the named person. A failed ASSERT here ends this helper, not the
    // test that called it.
    void tick(const std::string& name)
    {
        auto cell = cellOf(name);
        ASSERT_TRUE(cell) << name;
        ASSERT_TRUE(ui::drive::tap(cell->selectBtn())) << name;
        clock_->runUntilIdle();
    }
    // The member ids of the task as the server answers 张伟.
    std::vector<std::string> serverMembers(const std::string& task)
    {
        // A separate login reads the task, so the result shows what the server stored and not what
        // the app under test keeps in memory. The corp is chosen before the task is requested.
        auto zhang = otherUser(servicetest::kZhangPhone, servicetest::kZhangPassword);
        EXPECT_EQ(zhang.post("user/login_corp", { { "corp_id", "1001" } }).status, 200);
        auto answer = zhang.get("tasks/" + task);
        EXPECT_EQ(answer.status, 200) << answer.body;
        const auto json = answer.json();
        std::vector<std::string> out;
        for (const auto& id : json["members"].items())
            out.push_back(id.asString());
        return out;
    }
    // Taps the bottom button, so it needs a screen from open() on which that button is visible.
    // The clock runs until idle before the top of the navigation stack is read, so the push has
    // finished by then.
    std::shared_ptr<JTDeleteMemberViewController> openDeleteList()
    {
        EXPECT_FALSE(screen_->bottomBtn()->isHidden());
        EXPECT_TRUE(ui::drive::tap(*screen_->bottomBtn()));
        clock_->runUntilIdle();
        auto list
            = std::dynamic_pointer_cast<JTDeleteMemberViewController>(nav->topViewController());
        EXPECT_TRUE(list);
        window->layoutIfNeeded();
        return list;
    }

    // Replaced by each open(). Holding it here keeps the screen alive after it leaves the
    // navigation stack, so a test can still compare against it.
    std::shared_ptr<JTMemberViewController> screen_;
};

TEST_F(JTMemberViewControllerTest, AddingLiNaSendsOnlyHerIdAndAnnouncesOnce)
{
    auto task = createTask("发布会筹备");
    ASSERT_TRUE(task);
    ASSERT_EQ(task->creatorID, "10001");
    // Counting starts before the screen opens, so a post made merely by opening it would also
    // break the exact count below.
    PostCounter changed(taskntf::kMemberDidChange);
    open(task);
    EXPECT_EQ(screen_->title(), "选择成员");
    // Alone in his task: nobody to remove.
    EXPECT_TRUE(screen_->bottomBtn()->isHidden());
    tick("李娜");
    // Drops what opening the screen sent, leaving just the requests caused by the tap on the bar
    // button.
    server_->clearRecordedRequests();
    ASSERT_TRUE(ui::drive::tap(*screen_->rightBarButton()));
    ASSERT_TRUE(wait([&] { return changed.count > 0; }));
    // The first post ends the wait above. Settling the network afterwards gives a second PUT or
    // post time to show up before the exact counts are checked.
    ASSERT_TRUE(networkSettled());

    auto puts = requests("PUT", "tasks/" + task->taskID);
    ASSERT_EQ(puts.size(), 1u);
    // The members field is itself JSON text. Parsing and writing it again evens out the spacing,
    // so it can be compared as a string. 10001 is already a member and must not be sent.
    EXPECT_EQ(foundation::Json::write(foundation::Json::parse(field(puts[0], "members"))),
        R"(["10002"])");
    EXPECT_EQ(field(puts[0], "category"), "<absent>");
    EXPECT_EQ(changed.count, 1);
    auto answered = changed.last.object.objectAs<JTTaskInfo>();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->taskID, task->taskID);
    EXPECT_NE(nav->topViewController(), screen_);
    // Only 10002 was sent, yet both ids must be there: the server adds to the list and does not
    // replace it.
    auto members = serverMembers(task->taskID);
    EXPECT_NE(std::find(members.begin(), members.end(), "10002"), members.end());
    EXPECT_NE(std::find(members.begin(), members.end(), "10001"), members.end());
}

TEST_F(JTMemberViewControllerTest, ARefusedAdditionKeepsTheScreenAndItsChoice)
{
    auto task = createTask("发布会筹备");
    ASSERT_TRUE(task);
    PostCounter changed(taskntf::kMemberDidChange);
    open(task);
    tick("李娜");
    // Set after the screen has loaded and the row is ticked, and limited to PUT on this task, so
    // the refusal meets the save and not the loading.
    server_->refuseNextRequests("PUT", "tasks/" + task->taskID);
    ASSERT_TRUE(ui::drive::tap(*screen_->rightBarButton()));
    ASSERT_TRUE(wait([&] { return toast() == "请求失败"; }));
    clock_->runUntilIdle();
    EXPECT_EQ(changed.count, 0);
    EXPECT_EQ(nav->topViewController(), screen_);
    // The choice is keyed by contact id and survives the refusal, so the user can tap again
    // without picking her a second time.
    EXPECT_TRUE(screen_->model().selectedDic()->contains("10002"));
    EXPECT_EQ(serverMembers(task->taskID), std::vector<std::string> { "10001" });
}

TEST_F(JTMemberViewControllerTest, RemoveMembersIsOfferedToTheCreatorWithSomeoneToRemove)
{
    struct Case {
        const char* creator;
        std::vector<const char*> members;
        bool shown;
    };
    // The signed-in user is 10001. The button needs him as creator and a second member as well:
    // row two has nobody else, row three has another creator, row four has none.
    const Case cases[] = {
        { "10001", { "10001", "10002" }, true },
        { "10001", { "10001" }, false },
        { "10002", { "10001", "10002" }, false },
        { "", { "10001", "10002" }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.creator) + " with " + std::to_string(c.members.size()));
        // The task is built by hand, so each pairing of creator and members can be tried without
        // setting it up on the server.
        auto task = std::make_shared<JTTaskInfo>();
        task->taskID = kTask;
        task->creatorID = c.creator;
        foundation::Array ids;
        for (const char* id : c.members)
            ids.push_back(foundation::Value(id));
        task->membersID = foundation::Value(std::move(ids));
        open(task);
        EXPECT_EQ(!screen_->bottomBtn()->isHidden(), c.shown);
    }
}

TEST_F(JTMemberViewControllerTest, RemovingTheLastMemberLeavesTheCreatorRowAndAnnouncesOnce)
{
    auto task = store()->taskWithID(kTask);
    ASSERT_TRUE(task);
    PostCounter changed(taskntf::kMemberDidChange);
    open(task);
    auto list = openDeleteList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->creator());
    EXPECT_EQ(list->creator()->name, "张伟");
    // The task has two members, but the creator is held apart in creator(), which leaves one in
    // the list.
    ASSERT_EQ(list->memberList().size(), 1u);
    auto table = list->contentView();
    // Section 0 holds the creator's row and section 1 the removable members. The creator's option
    // button is hidden, so he cannot be removed.
    ASSERT_EQ(table->numberOfSections(), 2);
    auto creatorRow
        = std::dynamic_pointer_cast<JTTaskDeleteMemberCell>(table->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(creatorRow);
    EXPECT_TRUE(creatorRow->optionButton()->isHidden());
    auto herRow
        = std::dynamic_pointer_cast<JTTaskDeleteMemberCell>(table->cellForRowAtIndexPath({ 1, 0 }));
    ASSERT_TRUE(herRow);
    EXPECT_EQ(herRow->nameLabel()->text(), "李娜");
    EXPECT_EQ(herRow->phoneLabel()->text(), "");

    server_->clearRecordedRequests();
    ASSERT_TRUE(ui::drive::tap(*herRow->optionButton()));
    ASSERT_TRUE(wait([&] { return changed.count > 0; }));
    ASSERT_TRUE(networkSettled());

    auto puts = requests("PUT", std::string("tasks/") + kTask);
    ASSERT_EQ(puts.size(), 1u);
    // The id sent is the one that leaves, not the list that remains.
    EXPECT_EQ(foundation::Json::write(foundation::Json::parse(field(puts[0], "members"))),
        R"(["10002"])");
    EXPECT_EQ(changed.count, 1);
    EXPECT_TRUE(list->memberList().empty());
    // With nobody left to remove, the member section goes away as a whole, taking the table from
    // two sections to one.
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    // The member screen underneath must forget her too, although the delete list sent the request.
    EXPECT_FALSE(screen_->model().essentialSelectedDic()->contains("10002"));
    EXPECT_EQ(serverMembers(kTask), std::vector<std::string> { "10001" });
}

TEST_F(JTMemberViewControllerTest, ARefusedRemovalKeepsTheRow)
{
    auto task = store()->taskWithID(kTask);
    ASSERT_TRUE(task);
    PostCounter changed(taskntf::kMemberDidChange);
    open(task);
    auto list = openDeleteList();
    ASSERT_TRUE(list);
    auto herRow = std::dynamic_pointer_cast<JTTaskDeleteMemberCell>(
        list->contentView()->cellForRowAtIndexPath({ 1, 0 }));
    ASSERT_TRUE(herRow);
    server_->refuseNextRequests("PUT", std::string("tasks/") + kTask);
    ASSERT_TRUE(ui::drive::tap(*herRow->optionButton()));
    ASSERT_TRUE(wait([&] { return toast() == "请求失败"; }));
    clock_->runUntilIdle();
    EXPECT_EQ(changed.count, 0);
    // The row may go only after the server accepts. A refusal leaves the list, the table's
    // sections and the screen underneath as they were.
    EXPECT_EQ(list->memberList().size(), 1u);
    EXPECT_EQ(list->contentView()->numberOfSections(), 2);
    EXPECT_TRUE(screen_->model().essentialSelectedDic()->contains("10002"));
}

TEST_F(JTMemberViewControllerTest, TheDeleteListLeavesOutUnknownIdsAndTheCreator)
{
    struct Case {
        std::string creator;
        std::vector<std::string> ids;
        bool hasCreator;
        std::vector<std::string> listed;
    };
    // 99999 is unknown to the store and is left out of the list. The order of the ids does not
    // matter. An empty creator empties the whole list, while an unknown one gives a null creator()
    // and still lists 10002.
    const Case cases[] = {
        { "10001", { "10001", "10002", "99999" }, true, { "10002" } },
        { "10001", { "10002", "10001" }, true, { "10002" } },
        { "", { "10001", "10002" }, false, {} },
        { "10001", {}, false, {} },
        // The creator unknown to the store: an empty person on his row.
        { "99999", { "99999", "10002" }, false, { "10002" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.creator + " / " + std::to_string(c.ids.size()));
        auto list = JTDeleteMemberViewController::create(c.creator, c.ids);
        EXPECT_EQ(static_cast<bool>(list->creator()), c.hasCreator);
        std::vector<std::string> listed;
        for (const auto& p : list->memberList())
            listed.push_back(p->contacterID);
        EXPECT_EQ(listed, c.listed);
    }
}

// Counts the taps the row reports, so a test can tell a reported tap from a mere change of status.
class RecordingCellDelegate : public TaskMemberCell4AddDelegate {
public:
    void taskMemberCell4AddDidTap(JTTaskMemberCell4Add&) override { ++taps; }
    int taps = 0;
};

TEST_F(JTMemberViewControllerTest, TheSelectionRowSwapsZeroAndOneAndLocksTwo)
{
    struct Case {
        unsigned long status;
        unsigned long after;
        bool enabled;
        int taps;
    };
    // A tap turns 0 into 1 and 1 into 0 with one report each. Status 2 disables the button, so the
    // tap leaves 2 in place and reports nothing.
    for (const Case& c :
        { Case { 0, 1, true, 1 }, Case { 1, 0, true, 1 }, Case { 2, 2, false, 0 } }) {
        SCOPED_TRACE(c.status);
        auto cell = std::make_shared<JTTaskMemberCell4Add>();
        auto delegate = std::make_shared<RecordingCellDelegate>();
        cell->setDelegate(delegate);
        auto person = std::make_shared<JTContacter>();
        person->contacterID = "10002";
        person->name = "李娜";
        person->phone = "13800000002";
        cell->setContacter(person);
        EXPECT_EQ(cell->phoneLabel()->text(), "13800000002");
        cell->setStatus(c.status);
        EXPECT_EQ(cell->selectButton()->isEnabled(), c.enabled);
        // The row needs a size and a place in the window before a tap can land on it.
        cell->setFrame({ 0, 100, 375, 55 });
        window->addSubview(cell);
        window->layoutIfNeeded();
        // A disabled button takes no tap.
        (void)ui::drive::tap(*cell->selectButton());
        EXPECT_EQ(cell->status(), c.after);
        EXPECT_EQ(delegate->taps, c.taps);
        // Taken out so that the next case's row, which gets the same frame, does not lie on top of
        // this one.
        cell->removeFromSuperview();
    }
    // Other values change neither the picture nor the button.
    auto cell = std::make_shared<JTTaskMemberCell4Add>();
    // 2 locks the button first, so the check after 7 shows that the lock was left alone.
    cell->setStatus(2);
    cell->setStatus(7);
    EXPECT_FALSE(cell->selectButton()->isEnabled());
}

}  // namespace
