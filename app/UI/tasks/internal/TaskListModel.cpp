// The task list's tabs and the row arithmetic of their changes. Main thread only; every
// operation changes the lists first and then answers the table rows to insert, delete or
// reload, so a table that re-reads its data source after each change sees a list that
// already holds it.
#include "app/UI/tasks/internal/TaskListModel.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace {

using Kind = TaskListRowChange::Kind;
constexpr unsigned kOngoing = JTTaskInfo::kListOngoing;
constexpr unsigned kStarred = JTTaskInfo::kListStarred;
constexpr unsigned kArchived = JTTaskInfo::kListArchived;

long indexIn(const TaskListModel::Tasks& list, const std::string& taskID)
{
    auto it = std::find_if(
        list.begin(), list.end(), [&](const auto& t) { return t && t->taskID == taskID; });
    return it == list.end() ? -1 : static_cast<long>(it - list.begin());
}

}  // namespace

// Whole list ----

TaskListModel::Lists::Lists(Tasks tasks)
{
    all_.reserve(tasks.size());
    for (auto& task : tasks) {
        // A list read twice from a store never holds one id twice; a damaged answer might.
        if (!task || byID_.count(task->taskID))
            continue;
        byID_[task->taskID] = task;
        all_.push_back(std::move(task));
    }
    for (const auto& task : all_) {
        if (task->isArchived()) {
            archive_.list.push_back(task);
            archive_.dict[task->taskID] = task;
            continue;
        }
        normal_.list.push_back(task);
        normal_.dict[task->taskID] = task;
        if (task->isStar()) {
            star_.list.push_back(task);
            star_.dict[task->taskID] = task;
        }
    }
}

const TaskListModel::Tasks& TaskListModel::Lists::list(unsigned tab) const
{
    return (tab == kArchived ? archive_ : tab == kStarred ? star_ : normal_).list;
}

void TaskListModel::replaceAll(Tasks tasks)
{
    (void)replaceAll(Lists(std::move(tasks)));
}

TaskListModel::Lists TaskListModel::replaceAll(Lists lists)
{
    std::swap(taskList_, lists.all_);
    std::swap(taskListDict_, lists.byID_);
    std::swap(normal_, lists.normal_);
    std::swap(star_, lists.star_);
    std::swap(archive_, lists.archive_);
    currentTask_.reset();
    return lists;
}

void TaskListModel::clear()
{
    (void)replaceAll(Lists {});
}

TaskListModel::TaskPtr TaskListModel::taskWithID(const std::string& taskID) const
{
    auto it = taskListDict_.find(taskID);
    return it == taskListDict_.end() ? nullptr : it->second;
}

TaskListModel::Tab& TaskListModel::tab(unsigned code)
{
    return code == kArchived ? archive_ : code == kStarred ? star_ : normal_;
}

const TaskListModel::Tab& TaskListModel::tab(unsigned code) const
{
    return code == kArchived ? archive_ : code == kStarred ? star_ : normal_;
}

const TaskListModel::Tasks& TaskListModel::list(unsigned tabCode) const
{
    return tab(tabCode).list;
}

long TaskListModel::rowCount(unsigned tabCode) const
{
    auto count = static_cast<long>(tab(tabCode).list.size());
    return tabCode == kOngoing && shouldCreate_ ? count + 1 : count;
}

bool TaskListModel::isCreateRow(unsigned tabCode, long row) const
{
    return tabCode == kOngoing && shouldCreate_ && row == 0;
}

TaskListModel::TaskPtr TaskListModel::taskAtRow(unsigned tabCode, long row) const
{
    if (isCreateRow(tabCode, row))
        return nullptr;
    long index = tabCode == kOngoing && shouldCreate_ ? row - 1 : row;
    const Tasks& l = tab(tabCode).list;
    if (index < 0 || index >= static_cast<long>(l.size()))
        return nullptr;
    return l[static_cast<std::size_t>(index)];
}

long TaskListModel::rowOf(unsigned tabCode, long index) const
{
    return tabCode == kOngoing && shouldCreate_ ? index + 1 : index;
}

bool TaskListModel::isCurrentTask(const std::string& taskID) const
{
    return currentTask_ && currentTask_->taskID == taskID;
}

// Create row ----

TaskListRowChanges TaskListModel::setShouldCreate(bool open)
{
    if (open == shouldCreate_)
        return {};
    shouldCreate_ = open;
    return { { kOngoing, open ? Kind::Insert : Kind::Delete, 0, true } };
}

// Row operations ----

unsigned TaskListModel::tabFor(const JTTaskInfo& task)
{
    if (task.isArchived())
        return kArchived;
    return task.isStar() ? kStarred : kOngoing;
}

std::optional<unsigned> TaskListModel::tabHolding(const std::string& taskID) const
{
    for (unsigned code : { kArchived, kStarred, kOngoing }) {
        if (tab(code).dict.count(taskID))
            return code;
    }
    return std::nullopt;
}

TaskListRowChanges TaskListModel::rowsOf(const std::string& taskID) const
{
    TaskListRowChanges changes;
    for (unsigned code : { kArchived, kStarred, kOngoing }) {
        long index = indexIn(tab(code).list, taskID);
        if (index >= 0)
            changes.push_back({ code, Kind::Reload, rowOf(code, index), false });
    }
    return changes;
}

void TaskListModel::insertAtTop(unsigned code, const TaskPtr& task, TaskListRowChanges& changes)
{
    Tab& t = tab(code);
    t.list.insert(t.list.begin(), task);
    t.dict[task->taskID] = task;
    changes.push_back({ code, Kind::Insert, rowOf(code, 0), true });
}

void TaskListModel::removeFromTabs(
    const std::string& taskID, bool animated, TaskListRowChanges& changes)
{
    while (auto code = tabHolding(taskID)) {
        Tab& t = tab(*code);
        t.dict.erase(taskID);
        long index = indexIn(t.list, taskID);
        if (index < 0)
            continue;
        // The row is named before the list shrinks, as the table still shows it there.
        changes.push_back({ *code, Kind::Delete, rowOf(*code, index), animated });
        t.list.erase(t.list.begin() + index);
    }
}

TaskListRowChanges TaskListModel::moveTask(const TaskPtr& held, const JTTaskInfo& values)
{
    assert(held && "a move needs the list's record");
    TaskListRowChanges changes;
    if (!held || taskWithID(held->taskID) != held)
        return changes;
    const std::string id = held->taskID;
    const bool wasArchived = held->isArchived();
    const bool wasStarred = held->isStar();
    const unsigned target = tabFor(values);
    const bool sameCategory = held->category == values.category;
    auto refresh = [&] {
        held->updateWithTask(values);
        held->taskID = id;
        return rowsOf(id);
    };
    if (sameCategory)
        return refresh();
    if (target == kStarred && !wasArchived && !wasStarred) {
        // An ongoing task gets its star: it stays in the ongoing tab and joins the starred.
        long i = indexIn(normal_.list, id);
        held->updateWithTask(values);
        held->taskID = id;
        insertAtTop(kStarred, held, changes);
        if (i >= 0)
            changes.push_back({ kOngoing, Kind::Reload, rowOf(kOngoing, i), false });
        return changes;
    }
    if (target == kOngoing && wasStarred) {
        // A starred task loses its star: it leaves the starred tab only.
        long i = indexIn(star_.list, id);
        long h = indexIn(normal_.list, id);
        held->updateWithTask(values);
        held->taskID = id;
        if (i >= 0) {
            star_.list.erase(star_.list.begin() + i);
            star_.dict.erase(id);
            changes.push_back({ kStarred, Kind::Delete, i, true });
        }
        if (h >= 0)
            changes.push_back({ kOngoing, Kind::Reload, rowOf(kOngoing, h), false });
        return changes;
    }
    // Already in the tab its new category names (an archived task's star bit, "01" for "1"):
    // only the record and its rows change, so the task never drops out of its tab.
    if (held->belongToType(target))
        return refresh();
    // Archiving or unarchiving: out of every tab, then in at the top of the new one.
    removeFromTabs(id, false, changes);
    held->updateWithTask(values);
    held->taskID = id;
    insertAtTop(target, held, changes);
    if (target == kStarred)
        insertAtTop(kOngoing, held, changes);
    return changes;
}

TaskListRowChanges TaskListModel::insertTask(const TaskPtr& task)
{
    if (!task || task->taskID.empty())
        return {};
    if (auto held = taskWithID(task->taskID))
        return moveTask(held, *task);
    taskList_.insert(taskList_.begin(), task);
    taskListDict_[task->taskID] = task;
    TaskListRowChanges changes;
    const unsigned target = tabFor(*task);
    insertAtTop(target, task, changes);
    if (target == kStarred)
        insertAtTop(kOngoing, task, changes);
    return changes;
}

TaskListRowChanges TaskListModel::deleteTask(const std::string& taskID)
{
    TaskListRowChanges changes;
    removeFromTabs(taskID, true, changes);
    taskListDict_.erase(taskID);
    long index = indexIn(taskList_, taskID);
    if (index >= 0)
        taskList_.erase(taskList_.begin() + index);
    if (isCurrentTask(taskID))
        currentTask_.reset();
    return changes;
}

TaskListRowChanges TaskListModel::applyStoredTask(const std::string& taskID, const TaskPtr& stored)
{
    if (taskID.empty() || !stored || stored->taskID != taskID)
        return {};
    auto held = taskWithID(taskID);
    if (!held)
        return {};
    return moveTask(held, *stored);
}
