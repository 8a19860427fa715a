// The task list opened by name, over stand-in tasks written into the signed-in user's own task
// store (only where it holds none yet): full tabs, an empty corp, and the create panel open.
#include "app/UI/tasks/internal/TaskScreenParts.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/common/ScreenRegistry.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/tasks/JTTaskDAO.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr const char* kCorp = "1001";
// A corp of 张伟 for which nothing is stored.
constexpr const char* kEmptyCorp = "1002";

void ensureUser(const char* corp)
{
    if (JTUserInfoManager::shareInstance()->getUID().empty()) {
        auto user = std::make_shared<JTUserInfo>();
        user->userID = "10001";
        user->name = "张伟";
        user->phone = "13800000001";
        JTUserInfoManager::shareInstance()->setUserInfo(user);
    }
    JTProfile::shareInstance()->setCorpID(foundation::Value(corp));
}

void ensureColleagues()
{
    auto store = JTContactsDatabase::create();
    if (!store)
        return;
    struct Person {
        const char* id;
        const char* name;
    };
    // These ids are the ones the tasks below use as creators, entry authors and members. A row
    // finds its names by them, so an id added to the tasks needs a person here too.
    for (const Person& p :
        { Person { "10001", "张伟" }, Person { "10002", "李娜" }, Person { "10003", "王五" } }) {
        // A person already in the store is left untouched, so opening a screen again neither adds
        // duplicates nor overwrites real contacts.
        if (store->getLocalContacterWithContactID(p.id))
            continue;
        auto c = std::make_shared<JTContacter>();
        c->contacterID = p.id;
        c->corpID = 1001;
        c->name = p.name;
        (void)store->insertItemLocalContactData(c);
    }
}

struct Entry {
    const char* creator;
    const char* type;  // "0" written by a member, "1" a change of the task
    const char* contentType;
    const char* content;
    bool read;
};

struct StandInTask {
    const char* id;
    const char* creator;
    const char* name;
    const char* category;
    int count;
    std::vector<Entry> entries;  // newest first
};

// Fills the store once. The check and the records both use kCorp, whichever corp is being opened,
// so kEmptyCorp stays without tasks. One task already stored under kCorp is enough to skip the
// whole table.
void ensureTasks()
{
    auto store = JTTaskDAO::createWithUserID(JTUserInfoManager::shareInstance()->getUID());
    if (!store || !store->taskListWithCorpID(kCorp).empty())
        return;
    // The contents follow the formats JTTaskLogic reads. A type "1" entry holds one digit naming
    // the change, so "3" is shown as a change of members and "6" as archiving. Audio carries its
    // length in "l" (here 5), a picture its size in "w" and "h" (here 90 by 120).
    const std::vector<StandInTask> tasks {
        { "9101", "10002", "发布会筹备", "1", 6,
            { { "10002", "0", "text", "场地已经订好了，周五下午三点", false },
                { "10003", "0", "audio", "http://127.0.0.1/v.amr?l=5", false } } },
        { "9102", "10001", "第三季度销售总结与下季度目标的制定（请各部门负责人在周五前提交）", "0",
            3, { { "10002", "1", "text", "3", true } } },
        { "9103", "10003", "客户回访", "0", 0, {} },
        { "9104", "10001", "年会节目排练", "1", 12,
            { { "10003", "0", "picture", "http://127.0.0.1/p.jpg?h=120&w=90", false } } },
        { "9105", "10002", "办公室搬迁", "4", 8, { { "10002", "1", "text", "6", true } } },
        { "9106", "10001", "旧版官网下线", "5", 2, {} },
    };
    const auto now = static_cast<std::int64_t>(foundation::Clock::shared()->now() * 1000);
    JTTaskDAO::Tasks records;
    JTTaskDAO::Statuses statuses;
    // Each task is dated one minute before the previous one, which makes the table's order newest
    // first: 9101 gets `now`, 9102 gets now - 60000, and 9106 gets now - 300000.
    std::int64_t stamp = now;
    for (const auto& t : tasks) {
        auto r = std::make_shared<JTTaskInfo>();
        r->taskID = t.id;
        r->corpID = kCorp;
        r->creatorID = t.creator;
        r->name = t.name;
        r->category = t.category;
        // The count comes from the table and is independent of the entries stored: 9101 says 6 but
        // has two entries, 9103 says 0 and has none.
        r->statusCount = std::to_string(t.count);
        r->createTime = r->updateTime = std::to_string(stamp);
        r->lastReadTime = "0";
        r->membersID = foundation::Value(foundation::Array {
            foundation::Value("10001"), foundation::Value("10002"), foundation::Value("10003") });
        int n = 0;
        for (const auto& e : t.entries) {
            auto s = std::make_shared<JTTaskStatusInfo>();
            // The id doubles as the creation time below. Counting down by one millisecond keeps a
            // task's entries distinct and newest first, and cannot reach the next task's stamps
            // while a task has fewer than 60000 entries. 9101's two entries get now and now - 1.
            s->statusID = std::to_string(stamp - n);
            s->taskID = t.id;
            s->creatorID = e.creator;
            s->createTime = s->statusID;
            s->statusType = e.type;
            s->contentType = e.contentType;
            s->content = e.content;
            s->isRead = e.read ? "1" : "0";
            statuses.push_back(std::move(s));
            ++n;
        }
        records.push_back(std::move(r));
        stamp -= 60000;
    }
    (void)store->addOrUpdateTasks(records);
    (void)store->addOrUpdateStatusList(statuses);
}

// The user, the colleagues and the tasks are prepared before the controller exists, so whatever it
// reads from the stores is already there.
std::shared_ptr<JTMainTaskViewController> openList(ui::Window& window, const char* corp)
{
    ensureUser(corp);
    ensureColleagues();
    ensureTasks();
    auto list = JTMainTaskViewController::create();
    auto nav = ui::NavigationController::create(list);
    auto c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
    colorex::setNavigationBarBackGroundColor(
        *nav, ui::Color { c.red, c.green, c.blue, c.alpha }, false);
    nav->navigationBar()->titleColor = ui::Color::white();
    window.setRootViewController(nav);
    // The first load waits for the server; the picture shows what the store holds.
    if (auto store = JTTaskDAO::createWithUserID(JTUserInfoManager::shareInstance()->getUID()))
        list->showLoadedTasks(store->taskListWithCorpID(corp));
    return list;
}

// Finds the list again from the window alone, as the first controller of the root navigation
// stack. Gives nullptr when the root is something else or the stack is empty, so callers have to
// check.
std::shared_ptr<JTMainTaskViewController> listOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    if (!nav || nav->viewControllers().empty())
        return nullptr;
    return std::dynamic_pointer_cast<JTMainTaskViewController>(nav->viewControllers().front());
}

}  // namespace

void registerTaskListScreens(ScreenRegistry& registry)
{
    registry.add({ "task-list",
        "the task list: ongoing tasks with their latest entries, starred and archived ones",
        [](ui::Window& window) { (void)openList(window, kCorp); }, nullptr });
    registry.add({ "task-list-empty", "the task list of a corp without tasks",
        [](ui::Window& window) { (void)openList(window, kEmptyCorp); }, nullptr });
    // The opener drops the pointer openList returns, which is why the second callback looks the
    // list up through the window before it opens the panel.
    registry.add({ "task-list-create", "the task list with the create panel open",
        [](ui::Window& window) { (void)openList(window, kCorp); },
        [](ui::Window& window) {
            if (auto list = listOf(window))
                list->rightBtnPressed();
        } });
}
