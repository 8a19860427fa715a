// The state of the task list: every task of the signed-in user's corp, by id, and the three
// tabs (ongoing, starred, archived) that share those records, with the create row at the top
// of the ongoing tab while it is open. Each operation changes the lists and answers the row
// changes the tables must make, in table rows (the create row counted).
//
// Main thread only: loads and live updates build their results on the task work queue and
// hand them here whole, so the tables never read a list that a worker is changing.
#pragma once

#include "app/api/models/JTModels.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One row change of one tab's table. `tab` is a list code of JTTaskInfo (kList…).
struct TaskListRowChange {
    enum class Kind { Insert, Delete, Reload };
    unsigned tab = JTTaskInfo::kListOngoing;
    Kind kind = Kind::Reload;
    long row = 0;
    // Inserts come in from the top, deletes go out to the left; moves without animation.
    bool animated = true;

    friend bool operator==(const TaskListRowChange&, const TaskListRowChange&) = default;
};
using TaskListRowChanges = std::vector<TaskListRowChange>;

class TaskListModel {
public:
    using TaskPtr = std::shared_ptr<JTTaskInfo>;
    using Tasks = std::vector<TaskPtr>;

private:
    struct Tab {
        Tasks list;
        std::map<std::string, TaskPtr> dict;
    };

public:
    // A loaded list (the store's order, newest first) parted into the tabs, made on any thread:
    // a load parts its thousands of tasks off main and the model takes them whole.
    class Lists {
    public:
        Lists() = default;
        explicit Lists(Tasks tasks);
        [[nodiscard]] std::size_t size() const { return all_.size(); }
        // The tab's tasks in row order, the create row not counted.
        [[nodiscard]] const Tasks& list(unsigned tab) const;

    private:
        friend class TaskListModel;
        Tasks all_;
        std::map<std::string, TaskPtr> byID_;
        Tab normal_, star_, archive_;
    };

    TaskListModel() = default;
    TaskListModel(const TaskListModel&) = delete;
    TaskListModel& operator=(const TaskListModel&) = delete;

    // Whole list ---------------------------------------------------------------------------------
    // Takes a freshly loaded list (the store's order, newest first) and parts it into the tabs;
    // the open task is forgotten.
    void replaceAll(Tasks tasks);
    // The same for a list parted already; answers the lists it held, for the caller to free
    // where their size costs nothing.
    [[nodiscard]] Lists replaceAll(Lists lists);
    // Nothing left: no tasks, no open task (a corp switch or a logout).
    void clear();

    [[nodiscard]] const Tasks& tasks() const { return taskList_; }
    [[nodiscard]] TaskPtr taskWithID(const std::string& taskID) const;
    // The tab's tasks in row order, the create row not counted.
    [[nodiscard]] const Tasks& list(unsigned tab) const;
    // The tab's table rows: its tasks, plus the create row in the ongoing tab while it is open.
    [[nodiscard]] long rowCount(unsigned tab) const;
    // The task a table row shows; nullptr for the create row or a row out of range.
    [[nodiscard]] TaskPtr taskAtRow(unsigned tab, long row) const;
    [[nodiscard]] bool isCreateRow(unsigned tab, long row) const;

    // Create row
    // -----------------------------------------------------------------------------------
    [[nodiscard]] bool shouldCreate() const { return shouldCreate_; }
    // Opens or closes the create row: row 0 of the ongoing table comes or goes.
    TaskListRowChanges setShouldCreate(bool open);

    // The task whose discussion was opened from the list
    // --------------------------------------------
    [[nodiscard]] const TaskPtr& currentTask() const { return currentTask_; }
    void setCurrentTask(TaskPtr task) { currentTask_ = std::move(task); }
    [[nodiscard]] bool isCurrentTask(const std::string& taskID) const;

    // Row operations
    // ------------------------------------------------------------------------------- Gives `held`
    // (the list's record) the values of `values` and moves it to the tab its new category belongs
    // to. A record the list does not hold is left alone; a category that changes without changing
    // the tab only refreshes the task's rows.
    TaskListRowChanges moveTask(const TaskPtr& held, const JTTaskInfo& values);
    // A new task at the top of its tab (and of the ongoing tab when starred); under the create
    // row while it is open. A task the list holds already is moved instead.
    TaskListRowChanges insertTask(const TaskPtr& task);
    // The task's rows in every tab, and the task itself, go.
    TaskListRowChanges deleteTask(const std::string& taskID);
    // Every row that shows the task, reloaded.
    [[nodiscard]] TaskListRowChanges rowsOf(const std::string& taskID) const;
    // The task as the store holds it now: the list's record takes its values. Nothing for a
    // task the store lacks (nullptr) or the list does not hold.
    TaskListRowChanges applyStoredTask(const std::string& taskID, const TaskPtr& stored);

private:
    Tab& tab(unsigned code);
    [[nodiscard]] const Tab& tab(unsigned code) const;
    // The tab a task's category puts it in.
    [[nodiscard]] static unsigned tabFor(const JTTaskInfo& task);
    // The first tab holding the id, searched archived, starred, ongoing.
    [[nodiscard]] std::optional<unsigned> tabHolding(const std::string& taskID) const;
    // The table row of a tab's list index.
    [[nodiscard]] long rowOf(unsigned tab, long index) const;
    void insertAtTop(unsigned tab, const TaskPtr& task, TaskListRowChanges& changes);
    // Removes the task from every tab holding it; `taskList_` keeps it.
    void removeFromTabs(const std::string& taskID, bool animated, TaskListRowChanges& changes);

    Tasks taskList_;
    std::map<std::string, TaskPtr> taskListDict_;
    Tab normal_, star_, archive_;
    bool shouldCreate_ = false;
    TaskPtr currentTask_;
};
